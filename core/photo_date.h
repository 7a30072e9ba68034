#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zentaro {

/// How many of a file's first bytes photo_taken_ns looks at.
inline constexpr std::size_t kPhotoHeadBytes = 64 * 1024;

/// True when a file named `name` may be a photo with an EXIF block: its
/// extension (any case) is one of JPEG, TIFF (and the raw formats built on
/// it) or HEIF.
bool may_hold_exif(std::string_view name);

/// The moment a photo was taken, from the EXIF block found in `head`, the
/// first bytes of a JPEG, TIFF or HEIF file: DateTimeOriginal, else
/// CreateDate (DateTimeDigitized), with their sub-seconds. Nanoseconds since
/// the epoch. A date without its zone offset (OffsetTimeOriginal,
/// OffsetTimeDigitized) is taken as this machine's local time, as the
/// camera's clock most likely was. nullopt when the bytes are of no such
/// file, hold no EXIF block within `head`, or no readable date (a blank or
/// all-zero date, as cameras with an unset clock write, counts as none).
std::optional<std::int64_t> photo_taken_ns(std::string_view head);

/// A date and time of day as a clock showed it, in no particular zone.
struct CivilTime {
  int year = 0;
  int month = 0;  ///< 1 to 12
  int day = 0;    ///< 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CivilTime&) const = default;
};

/// What the EXIF block of a photo's first bytes tells about it; what it does
/// not tell is left empty.
struct PhotoFacts {
  /// DateTimeOriginal, else CreateDate, as the camera's clock showed it.
  std::optional<CivilTime> taken;
  /// The camera's Make and Model, trailing blanks cut; a '/' or a control
  /// character in them is written '_', so that they never make a path or
  /// break a line.
  std::string make;
  std::string model;
  /// The picture's size in pixels: PixelXDimension and PixelYDimension, else
  /// ImageWidth and ImageLength.
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool operator==(const PhotoFacts&) const = default;
};

/// The facts of the EXIF block in `head`, as photo_taken_ns finds the block;
/// all empty where it finds none.
PhotoFacts photo_facts(std::string_view head);

/// An EXIF date "YYYY:MM:DD HH:MM:SS" (or with '-' between the date's parts)
/// as written; nullopt when malformed.
std::optional<CivilTime> exif_civil_time(std::string_view date);

/// An EXIF date "YYYY:MM:DD HH:MM:SS" as seconds since the epoch: in UTC
/// shifted by `offset` ("+HH:MM" / "-HH:MM") when one is given, else in local
/// time. nullopt when malformed.
std::optional<std::int64_t> exif_date_seconds(std::string_view date, std::string_view offset = {});

}  // namespace zentaro
