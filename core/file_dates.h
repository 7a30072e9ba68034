#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace zentaro {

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
  /// (may_hold_exif); else, or without a date, its modification time.
  virtual std::optional<std::int64_t> taken_ns(const std::string& name) = 0;
};

/// The times of the files in the folder open as `dirfd`, which stays open
/// while they are read: what a folder handle on this machine gives.
std::unique_ptr<FolderDates> dates_of_open_folder(int dirfd);

}  // namespace zentaro
