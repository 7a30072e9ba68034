#include "core/photo_date.h"

#include <libexif/exif-data.h>

#include <array>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

namespace zentaro {
namespace {

constexpr std::string_view kExifHeader("Exif\0\0", 6);

bool is_tiff(std::string_view bytes) {
  return bytes.substr(0, 4) == std::string_view("II*\0", 4) ||
         bytes.substr(0, 4) == std::string_view("MM\0*", 4);
}

bool is_jpeg(std::string_view bytes) { return bytes.substr(0, 3) == "\xFF\xD8\xFF"; }

// An ISO base media file ("ftyp" box first), as HEIF and AVIF are.
bool is_heif(std::string_view bytes) { return bytes.size() >= 12 && bytes.substr(4, 4) == "ftyp"; }

struct FreeExif {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifPtr = std::unique_ptr<ExifData, FreeExif>;

// libexif takes a JPEG's first bytes or an EXIF block ("Exif\0\0" and a TIFF
// structure); the TIFF structure of a TIFF file or a HEIF item is wrapped in
// the latter.
ExifPtr load_exif(std::string_view head) {
  std::string wrapped;
  std::string_view block;
  if (is_jpeg(head)) {
    block = head;
  } else if (is_tiff(head)) {
    wrapped.reserve(kExifHeader.size() + head.size());
    wrapped.append(kExifHeader).append(head);
    block = wrapped;
  } else if (is_heif(head)) {
    // The Exif item's place is told by the "iloc" box; a camera or phone puts
    // it early in the file, and its TIFF header right after this signature.
    for (std::size_t at = head.find(kExifHeader); at != std::string_view::npos;
         at = head.find(kExifHeader, at + 1)) {
      if (is_tiff(head.substr(at + kExifHeader.size()))) {
        block = head.substr(at);
        break;
      }
    }
  }
  if (block.empty()) return nullptr;
  ExifPtr data(exif_data_new());
  if (!data) return nullptr;
  // Following the standard would "fix" the block by adding the mandatory
  // entries it lacks, a date among them, set to the current time.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(block.data()),
                      static_cast<unsigned int>(block.size()));
  return data;
}

std::string_view ascii_value(ExifData* data, ExifTag tag) {
  ExifEntry* entry = exif_data_get_entry(data, tag);
  if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data) return {};
  std::string_view text(reinterpret_cast<const char*>(entry->data), entry->size);
  std::size_t end = text.find('\0');
  if (end != std::string_view::npos) text = text.substr(0, end);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Part of a new name: a '/' would make it a path, a control character break
// its line.
std::string name_safe(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return safe;
}

// A SHORT or LONG count of pixels; 0 is what writers put when they do not know.
std::optional<std::uint32_t> dimension(ExifData* data, ExifTag tag) {
  ExifEntry* entry = exif_data_get_entry(data, tag);
  if (!entry || !entry->data || entry->components != 1) return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  std::uint32_t value = 0;
  if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
    value = exif_get_short(entry->data, order);
  } else if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
    value = exif_get_long(entry->data, order);
  } else {
    return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return value;
}

// Digits only, `count` of them; -1 when anything else is there.
int digits(std::string_view text, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// "123" after a date means .123 s.
std::int64_t sub_second_ns(std::string_view text) {
  std::int64_t ns = 0;
  std::size_t used = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (used == 9) break;
    ns = ns * 10 + (c - '0');
    ++used;
  }
  if (used == 0) return 0;
  for (; used < 9; ++used) ns *= 10;
  return ns;
}

std::optional<std::int64_t> taken_ns(ExifData* data, ExifTag date_tag, ExifTag offset_tag,
                                     ExifTag sub_second_tag) {
  std::optional<std::int64_t> seconds =
      exif_date_seconds(ascii_value(data, date_tag), ascii_value(data, offset_tag));
  if (!seconds) return std::nullopt;
  return *seconds * 1'000'000'000 + sub_second_ns(ascii_value(data, sub_second_tag));
}

}  // namespace

bool may_hold_exif(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kExtensions = {
      "jpg", "jpeg", "jpe", "jfif", "tif",  "tiff", "dng", "nef",
      "cr2", "arw",  "pef", "srw",  "heic", "heif", "hif", "avif"};
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view extension = name.substr(dot + 1);
  for (std::string_view known : kExtensions) {
    if (extension.size() != known.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < known.size(); ++i) {
      char c = extension[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == known[i];
    }
    if (same) return true;
  }
  return false;
}

std::optional<CivilTime> exif_civil_time(std::string_view date) {
  // "YYYY:MM:DD HH:MM:SS"; some writers put '-' between the date's parts.
  if (date.size() != 19 || date[10] != ' ' || date[13] != ':' || date[16] != ':') {
    return std::nullopt;
  }
  if (date[4] != date[7] || (date[4] != ':' && date[4] != '-')) return std::nullopt;
  const CivilTime time{digits(date, 0, 4),  digits(date, 5, 2),  digits(date, 8, 2),
                       digits(date, 11, 2), digits(date, 14, 2), digits(date, 17, 2)};
  if (time.year < 1 || time.month < 1 || time.month > 12 || time.day < 1 || time.day > 31 ||
      time.hour < 0 || time.hour > 23 || time.minute < 0 || time.minute > 59 || time.second < 0 ||
      time.second > 60) {
    return std::nullopt;
  }
  return time;
}

std::optional<std::int64_t> exif_date_seconds(std::string_view date, std::string_view offset) {
  const std::optional<CivilTime> civil = exif_civil_time(date);
  if (!civil) return std::nullopt;
  const auto [year, month, day, hour, minute, second] = *civil;
  if (!offset.empty()) {
    if (offset.size() != 6 || (offset[0] != '+' && offset[0] != '-') || offset[3] != ':') {
      return std::nullopt;
    }
    const int offset_hours = digits(offset, 1, 2);
    const int offset_minutes = digits(offset, 4, 2);
    if (offset_hours < 0 || offset_hours > 23 || offset_minutes < 0 || offset_minutes > 59) {
      return std::nullopt;
    }
    const std::int64_t shift = (offset_hours * 60 + offset_minutes) * 60;
    const std::int64_t utc =
        days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second;
    return offset[0] == '+' ? utc - shift : utc + shift;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&local);
  // -1 is also one second before the epoch, a moment no photo was taken at.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

PhotoFacts photo_facts(std::string_view head) {
  PhotoFacts facts;
  ExifPtr data = load_exif(head);
  if (!data) return facts;
  facts.taken = exif_civil_time(ascii_value(data.get(), EXIF_TAG_DATE_TIME_ORIGINAL));
  if (!facts.taken) {
    facts.taken = exif_civil_time(ascii_value(data.get(), EXIF_TAG_DATE_TIME_DIGITIZED));
  }
  facts.make = name_safe(ascii_value(data.get(), EXIF_TAG_MAKE));
  facts.model = name_safe(ascii_value(data.get(), EXIF_TAG_MODEL));
  facts.width = dimension(data.get(), EXIF_TAG_PIXEL_X_DIMENSION);
  if (!facts.width) facts.width = dimension(data.get(), EXIF_TAG_IMAGE_WIDTH);
  facts.height = dimension(data.get(), EXIF_TAG_PIXEL_Y_DIMENSION);
  if (!facts.height) facts.height = dimension(data.get(), EXIF_TAG_IMAGE_LENGTH);
  return facts;
}

std::optional<std::int64_t> photo_taken_ns(std::string_view head) {
  ExifPtr data = load_exif(head);
  if (!data) return std::nullopt;
  if (auto original = taken_ns(data.get(), EXIF_TAG_DATE_TIME_ORIGINAL,
                               EXIF_TAG_OFFSET_TIME_ORIGINAL, EXIF_TAG_SUB_SEC_TIME_ORIGINAL)) {
    return original;
  }
  return taken_ns(data.get(), EXIF_TAG_DATE_TIME_DIGITIZED, EXIF_TAG_OFFSET_TIME_DIGITIZED,
                  EXIF_TAG_SUB_SEC_TIME_DIGITIZED);
}

}  // namespace zentaro
