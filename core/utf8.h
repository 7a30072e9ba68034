#pragma once

#include <cstddef>
#include <string_view>

namespace zentaro {

/// One character of UTF-8 text, or a byte that starts none.
struct Utf8Char {
  /// The code point; kNotUtf8 for a byte that starts no well-formed sequence.
  char32_t code = 0;
  /// Bytes it takes: 1 to 4 (1 for a byte that is not UTF-8).
  std::size_t length = 1;
};

inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

/// The character that starts at byte `at` (< text.size()) of `text`, decoded
/// strictly: no overlong forms, no surrogates, nothing past U+10FFFF, no
/// sequence cut short.
Utf8Char decode_utf8(std::string_view text, std::size_t at);

/// True when the whole of `text` is well-formed UTF-8, as decode_utf8 reads it.
bool is_valid_utf8(std::string_view text);

}  // namespace zentaro
