#pragma once

#include <atomic>
#include <cstddef>

namespace zentaro {

/// What the rows of a folder listing are ordered by.
enum class FileOrder {
  kName,      ///< alphabetical, case ignored, accents not
  kNatural,   ///< alphabetical, runs of digits by their value: "file2" before "file10"
  kModified,  ///< modification time, earliest first
  kTaken,     ///< the date a photo was taken (EXIF), else the modification time
};

/// The order of a listing's rows, which is also the order in which they pair
/// with names. Rows that the order finds equal are ordered by their names'
/// bytes, so the order is total; `reverse` turns that whole order round.
struct ListingOrder {
  FileOrder by = FileOrder::kName;
  bool reverse = false;
  bool operator==(const ListingOrder&) const = default;
};

/// True when the order needs more of each file than its name.
inline bool reads_files(const ListingOrder& order) {
  return order.by == FileOrder::kModified || order.by == FileOrder::kTaken;
}

/// Shared between a fill on another thread and whoever watches it. Only the
/// orders that read each file report progress and can be stopped.
struct FillControl {
  /// Files whose times are to be read; set before the first is read.
  std::atomic<std::size_t> total{0};
  /// Files whose times were read so far.
  std::atomic<std::size_t> done{0};
  /// Set to end the reading after the file under way.
  std::atomic<bool> stop{false};
};

}  // namespace zentaro
