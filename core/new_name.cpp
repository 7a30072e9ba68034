#include "core/new_name.h"

namespace zentaro {
namespace {

// Characters that show no line of their own or none at all in the editor,
// yet would become part of the file name.
bool has_hidden_control(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (i + 1 < name.size()) {
      auto next = static_cast<unsigned char>(name[i + 1]);
      if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) return true;  // C1, NEL among them
      if (byte == 0xE2 && next == 0x80 && i + 2 < name.size()) {
        auto last = static_cast<unsigned char>(name[i + 2]);
        if (last == 0xA8 || last == 0xA9) return true;  // line and paragraph separators
      }
    }
  }
  return false;
}

}  // namespace

bool has_overlong_part(std::string_view relative_name, std::size_t name_max) {
  std::size_t start = 0;
  while (start <= relative_name.size()) {
    std::size_t slash = relative_name.find('/', start);
    if (slash == std::string_view::npos) slash = relative_name.size();
    if (slash - start > name_max) return true;
    start = slash + 1;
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
  if (has_overlong_part(relative_name, name_max)) return NameVerdict::kInvalid;
  // Depth below the folder as the parts are walked; the kernel resolves ".."
  // the same way, part by part, so one climb above the top leaves the folder
  // even when later parts come back down.
  std::size_t depth = 0;
  std::string_view last;
  std::size_t start = 0;
  while (start <= relative_name.size()) {
    std::size_t slash = relative_name.find('/', start);
    if (slash == std::string_view::npos) slash = relative_name.size();
    last = relative_name.substr(start, slash - start);
    if (last == "..") {
      if (depth == 0) return NameVerdict::kOutsideFolder;
      --depth;
    } else if (!last.empty() && last != ".") {
      ++depth;
    }
    start = slash + 1;
  }
  if (last.empty() || last == "." || last == "..") return NameVerdict::kInvalid;
  return NameVerdict::kValid;
}

}  // namespace zentaro
