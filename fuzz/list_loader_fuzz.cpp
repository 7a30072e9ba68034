// The list-file decoding on any bytes: it either gives the editor valid UTF-8
// with LF breaks only and no zero character, within the capacity, or refuses
// with the capacity message.
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/name_list.h"
#include "core/name_list_loader.h"

namespace {

bool is_valid_utf8(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING ||
         U_SUCCESS(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the user's locale; C asks ICU's detector.
  static const char* const kLocales[] = {"ru_RU", "de_DE", "C",     "el_GR",
                                         "th_TH", "vi_VN", "he_IL", "en_US_POSIX"};
  const std::string locale = kLocales[data[0] % (sizeof kLocales / sizeof kLocales[0])];
  const zentaro::TextCapacity capacity{4096, 64};
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string text;
  try {
    text = zentaro::list_text_from_bytes(bytes, locale, capacity);
  } catch (const zentaro::LoadError& error) {
    if (std::string(error.what()) != zentaro::LoadError::kTooLargeMessage) std::abort();
    return 0;
  }
  if (text.size() > capacity.bytes) std::abort();
  std::size_t lines = 1;
  for (char c : text) {
    if (c == '\0' || c == '\r') std::abort();
    if (c == '\n') ++lines;
  }
  // A final break's empty line is no name: the loaded text fits the editor.
  if (!zentaro::NameList(text).fits(capacity) ||
      lines - (text.empty() || text.back() == '\n' ? 1 : 0) > capacity.lines) {
    std::abort();
  }
  if (text.find("\xE2\x80\xA8") != std::string::npos) std::abort();
  if (text.find("\xE2\x80\xA9") != std::string::npos) std::abort();
  // Bytes that are not UTF-8 stay only in a text read as UTF-8.
  std::size_t bom_size = 0;
  if (!is_valid_utf8(text) && zentaro::list_file_charset(bytes, locale, bom_size) != "UTF-8") {
    std::abort();
  }
  return 0;
}
