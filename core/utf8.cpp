/*
 * Turns bytes into code points one character at a time: the lead byte fixes the length, the
 * payload bits and the bounds of the second byte. A failure has length 1, so a caller that steps
 * by length resumes at the next byte.
 */
#include "core/utf8.h"

namespace zentaro {

Utf8Char decode_utf8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length;
  char32_t code;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
    if (first == 0xE0) low = 0xA0;   // overlong
    if (first == 0xED) high = 0x9F;  // surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
    if (first == 0xF0) low = 0x90;   // overlong
    if (first == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return {kNotUtf8, 1};
  }
  // The size test comes first, so byte(1) is never read past the end. E0 80 80 fails here, as 80
  // is below the low bound A0.
  if (text.size() - at < length || byte(1) < low || byte(1) > high) return {kNotUtf8, 1};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {kNotUtf8, 1};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  return {code, length};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8(text, at);
    if (c.code == kNotUtf8) return false;
    at += c.length;
  }
  return true;
}

}  // namespace zentaro
