// The extension rule and the verdict on new names, on any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/batch_rename.h"
#include "core/new_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  // The extension is the name's tail from its last dot, or nothing.
  const std::string_view extension = zentaro::extension_of(name);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    if (!extension.empty()) std::abort();
  } else {
    if (extension != name.substr(dot)) std::abort();
    if (extension.find('.', 1) != std::string_view::npos) std::abort();
  }

  // A valid name never holds a byte that hides or breaks a line, never starts
  // at the root, and has no part above the name limit.
  constexpr std::size_t kNameMax = 255;
  const zentaro::NameVerdict verdict = zentaro::check_new_name(name, kNameMax);
  if (verdict == zentaro::NameVerdict::kValid) {
    if (name.empty() || name.front() == '/' || name.back() == '/') std::abort();
    for (unsigned char c : name) {
      if (c < 0x20 || c == 0x7F) std::abort();
    }
    if (name.find("\xE2\x80\xA8") != std::string_view::npos) std::abort();
    if (zentaro::has_overlong_part(name, kNameMax)) std::abort();
  }
  // A name that stays in the folder stays in it with an entry's extension
  // (which holds no '/') appended.
  if (verdict == zentaro::NameVerdict::kValid && !extension.empty() &&
      extension.find('/') == std::string_view::npos) {
    std::string with_extension(name);
    with_extension += extension;
    if (zentaro::check_new_name(with_extension, kNameMax * 2) ==
        zentaro::NameVerdict::kOutsideFolder) {
      std::abort();
    }
  }
  return 0;
}
