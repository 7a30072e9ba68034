#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// The mount points in a mount table (the text of /proc/self/mounts) that
/// hold real file systems: disks (sources under /dev) and network or FUSE
/// shares, not the kernel's virtual ones. "/" comes first, always; no
/// duplicates; octal escapes in paths (\040 for a blank) are decoded.
std::vector<std::string> real_mount_points(std::string_view table);

/// A path field of a mount table with its octal escapes decoded (\040 for a
/// blank, \011 tab, \012 newline, \134 backslash).
std::string unescape_mount_field(std::string_view field);

}  // namespace zentaro
