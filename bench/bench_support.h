#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zentaro {
class FolderListing;
class NameList;
}  // namespace zentaro

namespace zentaro::bench {

/// A scratch folder in $ZENTARO_BENCH_DIR where that is set, else on a
/// RAM-backed file system where there is one (/dev/shm), else in $TMPDIR;
/// removed with its contents afterwards.
class BenchDir {
 public:
  BenchDir();
  ~BenchDir();
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// Camera-like names: IMG_000001.JPG ... in a shuffled creation order.
std::vector<std::string> photo_names(std::size_t count);

/// Creates empty files with these names in `folder`.
void create_files(const std::string& folder, const std::vector<std::string>& names);

/// Removes every entry of `folder` (not the folder itself).
void empty_folder(const std::string& folder);

/// A list file's text: `count` names, one per line, LF ends.
std::string name_list_text(std::size_t count);

/// The moves a run makes of `listing`'s rows and `names`: row k's file to
/// name k with the file's extension.
using RenamePairs = std::vector<std::pair<std::string, std::string>>;
RenamePairs rename_pairs(const FolderListing& listing, const NameList& names);

/// A run's floor: seconds a bare renameat2(RENAME_NOREPLACE) loop takes over
/// `pairs` in `folder`, the pairs worked out beforehand.
double bare_rename_seconds(const std::string& folder, const RenamePairs& pairs);

/// Mean nanoseconds per item: `seconds` spent over `iterations` runs of
/// `items` each.
inline double ns_per_item(double seconds, double iterations, std::size_t items) {
  return seconds / iterations / static_cast<double>(items) * 1e9;
}

using Clock = std::chrono::steady_clock;
inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace zentaro::bench
