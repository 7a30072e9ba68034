/*
 * Picks the mount points of real file systems out of a mount table's text. real_mount_points takes
 * the table line by line, reads the first three fields as source, mount point and type, and keeps
 * the decoded point once if is_real_file_system accepts the source or the type.
 */
#include "core/mount_table.h"

#include <algorithm>

namespace zentaro {

std::string unescape_mount_field(std::string_view field) {
  std::string out;
  auto is_octal = [&](std::size_t at) { return field[at] >= '0' && field[at] <= '7'; };
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(i + 1) && is_octal(i + 2) &&
        is_octal(i + 3)) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. The digits are then skipped, so a decoded
      // backslash never begins another escape.
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

namespace {

bool is_real_file_system(std::string_view source, std::string_view type) {
  static constexpr std::string_view kNetwork[] = {"nfs", "nfs4", "cifs", "smb3", "9p", "virtiofs"};
  // Accepted before the type is looked at, so a "fuseblk" disk under /dev/ passes without the
  // "fuse." prefix.
  if (source.substr(0, 5) == "/dev/") return true;
  if (type.substr(0, 5) == "fuse.") return type != "fuse.portal" && type != "fuse.gvfsd-fuse";
  return std::find(std::begin(kNetwork), std::end(kNetwork), type) != std::end(kNetwork);
}

// The next blank-separated field of `line` from `at`.
std::string_view next_field(std::string_view line, std::size_t& at) {
  while (at < line.size() && line[at] == ' ') ++at;
  std::size_t end = line.find(' ', at);
  if (end == std::string_view::npos) end = line.size();
  std::string_view field = line.substr(at, end - at);
  at = end;
  return field;
}

}  // namespace

std::vector<std::string> real_mount_points(std::string_view table) {
  std::vector<std::string> points{"/"};
  while (!table.empty()) {
    std::size_t end = table.find('\n');
    std::string_view line = table.substr(0, end);
    table = end == std::string_view::npos ? std::string_view() : table.substr(end + 1);
    std::size_t at = 0;
    std::string_view source = next_field(line, at);
    // Decoded only after the split: a blank inside a path must still be "\040" while the fields
    // are cut.
    std::string point = unescape_mount_field(next_field(line, at));
    std::string_view type = next_field(line, at);
    // A blank line, or one with a single field, gives an empty point and is skipped.
    if (point.empty() || !is_real_file_system(source, type)) continue;
    if (std::find(points.begin(), points.end(), point) == points.end()) points.push_back(point);
  }
  return points;
}

}  // namespace zentaro
