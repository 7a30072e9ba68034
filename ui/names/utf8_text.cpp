/*
 * Maps UTF-8 byte offsets to UTF-16 units and back by walking the text one decoded character at a
 * time. The walks share one decoder, so damaged bytes count alike in each, and both index
 * functions cost time in proportion to the offset.
 */
#include "ui/names/utf8_text.h"

#include <QByteArray>

#include "core/name_list.h"
#include "core/utf8.h"

namespace zentaro::ui {

Utf8Char decode_at(std::string_view s, std::size_t i) {
  const zentaro::Utf8Char c = decode_utf8(s, i);
  return {c.code == kNotUtf8 ? char32_t(0xFFFD) : c.code, c.length};
}

QString decode(std::string_view s) {
  QString out;
  out.reserve(static_cast<qsizetype>(s.size()));
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_at(s, i);
    // U+1F600, for example, becomes the pair D83D DE00, which the index functions count as two
    // units.
    if (c.code >= 0x10000) {
      out += QChar(QChar::highSurrogate(c.code));
      out += QChar(QChar::lowSurrogate(c.code));
    } else {
      out += QChar(static_cast<char16_t>(c.code));
    }
    i += c.length;
  }
  return out;
}

qsizetype utf16_index(std::string_view s, std::size_t byte) {
  qsizetype units = 0;
  for (std::size_t i = 0; i < byte && i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // the common case, without a decode
      ++units;
      ++i;
      continue;
    }
    const Utf8Char c = decode_at(s, i);
    units += c.code >= 0x10000 ? 2 : 1;
    i += c.length;
  }
  return units;
}

std::size_t byte_index(std::string_view s, qsizetype units) {
  std::size_t i = 0;
  while (i < s.size() && units > 0) {
    const Utf8Char c = decode_at(s, i);
    // May reach -1: index 1 in a four-byte character takes away 2, and the loop ends at byte 4.
    units -= c.code >= 0x10000 ? 2 : 1;
    i += c.length;
  }
  return i;
}

std::size_t char_start(std::string_view s, std::size_t at) {
  if (at >= s.size()) return s.size();
  // A valid sequence begins with a lead byte, never a continuation byte, so
  // the one that covers `at` is found from at most three bytes back.
  for (std::size_t back = 3; back >= 1; --back) {
    // For the three-byte "€" and at = 2, back = 3 is skipped and back = 2 finds length 3, giving
    // 0.
    if (at >= back && decode_at(s, at - back).length > back) return at - back;
  }
  return at;
}

std::string entered_bytes(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (std::size_t zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
  normalize_line_breaks(bytes);
  return bytes;
}

}  // namespace zentaro::ui
