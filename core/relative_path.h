#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// What one part of a relative path does to the place the walk has reached.
enum class PathStep {
  kStay,      ///< an empty part ("a//b", a trailing '/') or "."
  kDown,      ///< a name: into that entry
  kUp,        ///< "..": back to the folder above
  kClimbOut,  ///< ".." at the top: above the folder the path starts from
};

/// The one walk over a relative path's parts, as the kernel resolves them
/// beneath a folder: part by part, so that a single climb above the top
/// leaves it even when later parts come back down ("../top/x"). Every check
/// that keeps a file inside its folder walks a path with this.
class PathWalker {
 public:
  /// `path` must outlive the walker.
  explicit PathWalker(std::string_view path) : path_(path) {}

  /// Moves to the next part (of n + 1 parts for n slashes); false, with the
  /// last part still the current one, when none is left.
  bool next();

  /// The current part as written, and what it does.
  std::string_view part() const { return part_; }
  PathStep step() const { return step_; }

  /// The parts leading from the top to where the walk is, made plain
  /// ("sub/../x" gives {"x"}). A climb above the top leaves them as they are.
  const std::vector<std::string_view>& plain() const { return plain_; }
  /// plain() joined with '/'; "" at the top.
  std::string plain_path() const;
  /// True once a part has climbed above the top.
  bool climbed_out() const { return climbed_out_; }

 private:
  std::string_view path_;
  std::size_t start_ = 0;
  bool done_ = false;
  std::string_view part_;
  PathStep step_ = PathStep::kStay;
  std::vector<std::string_view> plain_;
  bool climbed_out_ = false;
};

/// A path split at its last '/': the folder part ("" when there is no '/')
/// and the last part.
struct PathEnd {
  std::string_view folder;
  std::string_view leaf;
};
PathEnd split_last_part(std::string_view path);

/// `relative_name` with its "." and ".." parts walked lexically ("sub/../x"
/// is "x"; a climb above the top is dropped); for names that check_new_name
/// finds valid.
std::string plain_relative_path(std::string_view relative_name);

}  // namespace zentaro
