#pragma once

// Small photo files built byte by byte, for tests and benchmarks that need
// EXIF dates without photos from elsewhere.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zentaro::testing {

/// The EXIF entries a fixture carries (ASCII tags of the EXIF IFD); empty
/// ones are left out.
struct ExifDates {
  std::string original = {};             ///< DateTimeOriginal, "YYYY:MM:DD HH:MM:SS"
  std::string digitized = {};            ///< CreateDate (DateTimeDigitized)
  std::string offset_original = {};      ///< OffsetTimeOriginal, "+HH:MM"
  std::string sub_second_original = {};  ///< SubSecTimeOriginal, "123"
  bool big_endian = false;               ///< "MM" byte order instead of "II"
  std::string make = {};                 ///< Make (IFD0)
  std::string model = {};                ///< Model (IFD0)
  std::uint32_t width = 0;               ///< PixelXDimension, a LONG; 0 leaves it out
  std::uint16_t height = 0;              ///< PixelYDimension, a SHORT; 0 leaves it out
};

namespace exif_fixture_detail {

inline void put16(std::string& out, std::size_t at, unsigned value, bool big) {
  out[at] = static_cast<char>(big ? value >> 8 : value & 0xFF);
  out[at + 1] = static_cast<char>(big ? value & 0xFF : value >> 8);
}

inline void put32(std::string& out, std::size_t at, std::uint32_t value, bool big) {
  for (int i = 0; i < 4; ++i) {
    const int shift = big ? (3 - i) * 8 : i * 8;
    out[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> shift) & 0xFF);
  }
}

struct Entry {
  unsigned tag;
  unsigned type;  // 2 ASCII, 3 SHORT, 4 LONG
  std::string text = {};
  std::uint32_t number = 0;
};

// Writes one IFD of `entries` at `at`, ASCII values past 4 bytes appended to
// `out`.
inline void put_ifd(std::string& out, std::size_t at, const std::vector<Entry>& entries, bool big) {
  put16(out, at, static_cast<unsigned>(entries.size()), big);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t place = at + 2 + 12 * i;
    const Entry& entry = entries[i];
    put16(out, place, entry.tag, big);
    put16(out, place + 2, entry.type, big);
    if (entry.type != 2) {
      put32(out, place + 4, 1, big);
      if (entry.type == 3) {
        put16(out, place + 8, entry.number, big);
      } else {
        put32(out, place + 8, entry.number, big);
      }
      continue;
    }
    const auto count = static_cast<std::uint32_t>(entry.text.size() + 1);
    put32(out, place + 4, count, big);
    if (count <= 4) {
      for (std::size_t c = 0; c < entry.text.size(); ++c) out[place + 8 + c] = entry.text[c];
    } else {
      put32(out, place + 8, static_cast<std::uint32_t>(out.size()), big);
      out.append(entry.text).push_back('\0');
    }
  }
}

}  // namespace exif_fixture_detail

/// A TIFF structure: IFD0 holding the camera's make and model and the
/// pointer to an EXIF IFD with `dates` and the picture's size.
inline std::string exif_tiff(const ExifDates& dates) {
  using namespace exif_fixture_detail;
  const bool big = dates.big_endian;
  std::vector<Entry> ifd0;
  if (!dates.make.empty()) ifd0.push_back({0x010F, 2, dates.make});
  if (!dates.model.empty()) ifd0.push_back({0x0110, 2, dates.model});
  std::vector<Entry> exif;
  if (!dates.original.empty()) exif.push_back({0x9003, 2, dates.original});
  if (!dates.digitized.empty()) exif.push_back({0x9004, 2, dates.digitized});
  if (!dates.offset_original.empty()) exif.push_back({0x9011, 2, dates.offset_original});
  if (!dates.sub_second_original.empty()) {
    exif.push_back({0x9291, 2, dates.sub_second_original});
  }
  if (dates.width != 0) exif.push_back({0xA002, 4, {}, dates.width});
  if (dates.height != 0) exif.push_back({0xA003, 3, {}, dates.height});

  constexpr std::size_t kIfd0 = 8;
  const std::size_t exif_ifd = kIfd0 + 2 + 12 * (ifd0.size() + 1) + 4;
  ifd0.push_back({0x8769, 4, {}, static_cast<std::uint32_t>(exif_ifd)});  // the EXIF IFD's place
  std::string out(exif_ifd + 2 + 12 * exif.size() + 4, '\0');
  out[0] = out[1] = big ? 'M' : 'I';
  put16(out, 2, 42, big);
  put32(out, 4, kIfd0, big);
  put_ifd(out, kIfd0, ifd0, big);
  put_ifd(out, exif_ifd, exif, big);
  return out;
}

/// A JPEG file's head: SOI, a JFIF APP0, an APP1 Exif segment with `dates`,
/// then EOI; no EXIF segment at all when `with_exif` is false.
inline std::string exif_jpeg(const ExifDates& dates, bool with_exif = true) {
  using namespace exif_fixture_detail;
  std::string out("\xFF\xD8", 2);
  const std::string jfif("\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 18);
  out += jfif;
  if (with_exif) {
    const std::string tiff = exif_tiff(dates);
    std::string segment("\xFF\xE1\0\0Exif\0\0", 10);
    put16(segment, 2, static_cast<unsigned>(2 + 6 + tiff.size()), true);
    out += segment + tiff;
  }
  out += std::string("\xFF\xD9", 2);
  return out;
}

/// A HEIF file's head: its "ftyp" box, then an Exif item as HEIF stores it
/// (a four-byte offset, "Exif\0\0", the TIFF structure) inside an "mdat" box.
inline std::string exif_heif(const ExifDates& dates) {
  using namespace exif_fixture_detail;
  std::string out(
      "\0\0\0\x18"
      "ftypheic\0\0\0\0mif1heic",
      24);
  const std::string item = std::string(
                               "\0\0\0\x06"
                               "Exif\0\0",
                               10) +
                           exif_tiff(dates);
  std::string box("\0\0\0\0mdat", 8);
  put32(box, 0, static_cast<std::uint32_t>(8 + item.size()), true);
  return out + box + item;
}

}  // namespace zentaro::testing
