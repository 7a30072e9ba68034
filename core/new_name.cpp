#include "core/new_name.h"

#include "core/relative_path.h"
#include "core/utf8.h"

namespace zentaro {
namespace {

// Characters that show no line of their own or none at all in the editor,
// yet would become part of the file name.
bool has_hidden_control(std::string_view name) {
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char c = decode_utf8(name, at);
    at += c.length;
    if (c.code < 0x20 || (c.code >= 0x7F && c.code <= 0x9F)) return true;  // C0, DEL, C1 (NEL)
    if (c.code == 0x2028 || c.code == 0x2029) return true;  // line and paragraph separators
  }
  return false;
}

}  // namespace

bool becomes_hidden(std::string_view old_name, std::string_view new_name) {
  const auto base = [](std::string_view name) {
    const auto slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
  };
  return base(new_name).starts_with('.') && !base(old_name).starts_with('.');
}

bool is_damaged_line(std::string_view line) { return !is_valid_utf8(line); }

bool has_overlong_part(std::string_view relative_name, std::size_t name_max) {
  PathWalker walk(relative_name);
  while (walk.next()) {
    if (walk.part().size() > name_max) return true;
  }
  return false;
}

NameVerdict check_new_name(std::string_view relative_name, std::size_t name_max) {
  if (has_hidden_control(relative_name)) return NameVerdict::kInvalid;
  return check_relative_path(relative_name, name_max);
}

NameVerdict check_relative_path(std::string_view relative_name, std::size_t name_max) {
  // A zero byte would end the name early on its way to the kernel.
  if (relative_name.empty() || relative_name.front() == '/' ||
      relative_name.find('\0') != std::string_view::npos) {
    return NameVerdict::kInvalid;
  }
  // A bare name, as nearly every move's: one part, no walk.
  if (relative_name.find('/') == std::string_view::npos) {
    if (relative_name == "..") return NameVerdict::kOutsideFolder;
    if (relative_name == "." || relative_name.size() > name_max) return NameVerdict::kInvalid;
    return NameVerdict::kValid;
  }
  if (has_overlong_part(relative_name, name_max)) return NameVerdict::kInvalid;
  PathWalker walk(relative_name);
  while (walk.next()) {
    if (walk.step() == PathStep::kClimbOut) return NameVerdict::kOutsideFolder;
  }
  if (walk.step() != PathStep::kDown) return NameVerdict::kInvalid;  // "", "." or ".." last
  return NameVerdict::kValid;
}

}  // namespace zentaro
