#pragma once

#include <cstddef>
#include <string_view>

namespace zentaro {

/// What can be told about a new name without touching the file system.
enum class NameVerdict {
  kValid,          ///< may be tried; the folder still decides
  kInvalid,        ///< never a usable name here
  kOutsideFolder,  ///< its `..` parts climb above the listed folder
};

/// Judges `relative_name`, a new name relative to the listed folder that may
/// name a place in a subfolder ("sub/x"). Invalid: empty, absolute, a last
/// part that is empty, "." or "..", a part longer than `name_max` bytes, or
/// any character that would not show as part of one line: a zero byte, C0
/// controls (tab, CR, LF, form feed...), DEL, C1 controls (NEL included),
/// U+2028 and U+2029. Bytes that are not UTF-8 are left to the file system.
/// Symbolic links are not seen here; the move catches those.
NameVerdict check_new_name(std::string_view relative_name, std::size_t name_max);

/// True when `line`, a line of the names without the file's extension,
/// holds a byte that is not UTF-8: only a damaged line of a list file does,
/// and what was meant there is a guess, so the plan and the run refuse it
/// as an invalid name. The extension is the file's own and may hold any byte.
bool is_damaged_line(std::string_view line);

/// True when `new_name` (relative to the folder) makes a hidden file of
/// `old_name`, which was not one: its last part starts with '.', a name that
/// file managers here do not show.
bool becomes_hidden(std::string_view old_name, std::string_view new_name);

/// The rules of check_new_name that keep a name inside the folder and make
/// it a path at all, without those on its characters: invalid when empty,
/// absolute, holding a zero byte, with a last part that is empty, "." or
/// "..", or a part longer than `name_max` bytes; outside when it climbs above.
NameVerdict check_relative_path(std::string_view relative_name, std::size_t name_max);

/// True when a part of `relative_name` between slashes is longer than
/// `name_max` bytes.
bool has_overlong_part(std::string_view relative_name, std::size_t name_max);

}  // namespace zentaro
