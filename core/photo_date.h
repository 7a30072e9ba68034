#pragma once

#include <cstdint>
#include <optional>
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

/// An EXIF date "YYYY:MM:DD HH:MM:SS" as seconds since the epoch: in UTC
/// shifted by `offset` ("+HH:MM" / "-HH:MM") when one is given, else in local
/// time. nullopt when malformed.
std::optional<std::int64_t> exif_date_seconds(std::string_view date, std::string_view offset = {});

}  // namespace zentaro
