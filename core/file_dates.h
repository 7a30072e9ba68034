#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/photo_date.h"

namespace zentaro {

/// A file's time as an order by dates reads it.
struct FileDate {
  std::int64_t ns = 0;  ///< nanoseconds since the epoch
  /// Read for the date taken, the file had none: `ns` is its modification time.
  bool modified_instead = false;
};

/// What a name built from a file's own data may take from it.
struct FileFacts {
  std::optional<std::int64_t> modified_ns;
  PhotoFacts photo;
};

/// The times by which the files of one open folder are ordered
/// (FolderHandle::dates).
class FolderDates {
 public:
  virtual ~FolderDates() = default;

  /// Modification time of the file `name` (of what a link leads to; a
  /// dangling link's own), in nanoseconds since the epoch; nullopt when the
  /// entry is gone.
  virtual std::optional<std::int64_t> modified_ns(const std::string& name) = 0;

  /// When the photo `name` was taken (photo_taken_ns of its first
  /// kPhotoHeadBytes), read only when its name says it may hold EXIF
  /// (may_hold_exif); else, or without a date, its modification time, which
  /// FileDate::modified_instead then tells.
  virtual std::optional<FileDate> taken_date(const std::string& name) = 0;
  /// taken_date's time alone.
  std::optional<std::int64_t> taken_ns(const std::string& name) {
    const std::optional<FileDate> date = taken_date(name);
    return date ? std::optional<std::int64_t>(date->ns) : std::nullopt;
  }

  /// The file's modification time and, when `with_photo` and its name says
  /// it may hold EXIF, the photo_facts of its first kPhotoHeadBytes (read as
  /// taken_date reads them). What cannot be read is left empty.
  virtual FileFacts file_facts(const std::string& name, bool with_photo) = 0;
};

/// The times of the files in the folder open as `dirfd`, which stays open
/// while they are read: what a folder handle on this machine gives.
std::unique_ptr<FolderDates> dates_of_open_folder(int dirfd);

}  // namespace zentaro
