#include "ui/names/utf8_text.h"

#include <QByteArray>

#include "core/name_list.h"

namespace zentaro::ui {

Utf8Char decode_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0xFFFD, 1};
  }
  if (i + length > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = byte(i + k);
    if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

QString decode(std::string_view s) {
  QString out;
  out.reserve(static_cast<qsizetype>(s.size()));
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char c = decode_at(s, i);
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
