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

}  // namespace exif_fixture_detail

/// A TIFF structure: IFD0 holding only the pointer to an EXIF IFD with `dates`.
inline std::string exif_tiff(const ExifDates& dates) {
  using namespace exif_fixture_detail;
  const bool big = dates.big_endian;
  std::vector<std::pair<unsigned, std::string>> entries;
  if (!dates.original.empty()) entries.emplace_back(0x9003, dates.original);
  if (!dates.digitized.empty()) entries.emplace_back(0x9004, dates.digitized);
  if (!dates.offset_original.empty()) entries.emplace_back(0x9011, dates.offset_original);
  if (!dates.sub_second_original.empty()) entries.emplace_back(0x9291, dates.sub_second_original);

  constexpr std::size_t kIfd0 = 8;
  constexpr std::size_t kExifIfd = kIfd0 + 2 + 12 + 4;
  std::size_t data = kExifIfd + 2 + 12 * entries.size() + 4;
  std::string out(data, '\0');
  out[0] = out[1] = big ? 'M' : 'I';
  put16(out, 2, 42, big);
  put32(out, 4, kIfd0, big);
  put16(out, kIfd0, 1, big);
  put16(out, kIfd0 + 2, 0x8769, big);  // the EXIF IFD's place
  put16(out, kIfd0 + 4, 4, big);       // LONG
  put32(out, kIfd0 + 6, 1, big);
  put32(out, kIfd0 + 10, kExifIfd, big);
  put16(out, kExifIfd, static_cast<unsigned>(entries.size()), big);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = kExifIfd + 2 + 12 * i;
    const std::string& text = entries[i].second;
    const auto count = static_cast<std::uint32_t>(text.size() + 1);
    put16(out, at, entries[i].first, big);
    put16(out, at + 2, 2, big);  // ASCII
    put32(out, at + 4, count, big);
    if (count <= 4) {
      for (std::size_t c = 0; c < text.size(); ++c) out[at + 8 + c] = text[c];
    } else {
      put32(out, at + 8, static_cast<std::uint32_t>(out.size()), big);
      out.append(text).push_back('\0');
    }
  }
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
