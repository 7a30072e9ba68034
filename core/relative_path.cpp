/*
 * Splits a path at its slashes and resolves "." and ".." on the text alone, keeping the plain
 * parts still in effect as a stack.
 */
#include "core/relative_path.h"

namespace zentaro {

bool PathWalker::next() {
  if (done_) return false;
  std::size_t slash = path_.find('/', start_);
  if (slash == std::string_view::npos) {
    slash = path_.size();
    // A trailing slash still yields one more, empty part: "a/" gives "a", then "".
    done_ = true;
  }
  part_ = path_.substr(start_, slash - start_);
  start_ = slash + 1;
  if (part_.empty() || part_ == ".") {
    step_ = PathStep::kStay;
  } else if (part_ != "..") {
    step_ = PathStep::kDown;
    plain_.push_back(part_);
  } else if (plain_.empty()) {
    // The walk goes on after a climb, and the ".." leaves no trace in plain_: "a/../../b" ends as
    // "b" with climbed_out_ set.
    step_ = PathStep::kClimbOut;
    climbed_out_ = true;
  } else {
    step_ = PathStep::kUp;
    plain_.pop_back();
  }
  return true;
}

std::string PathWalker::plain_path() const {
  std::string path;
  for (std::string_view part : plain_) {
    if (!path.empty()) path += '/';
    path.append(part);
  }
  return path;
}

PathEnd split_last_part(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {{}, path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string plain_relative_path(std::string_view relative_name) {
  PathWalker walk(relative_name);
  while (walk.next()) {
  }
  return walk.plain_path();
}

}  // namespace zentaro
