#include "ui/common/display_name.h"

#include <QChar>

namespace zentaro::ui {
namespace {

constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopDirectionalIsolate = 0x2069;

bool shown_as_mark(char32_t c) {
  // The joiners shape Persian, Indic and emoji names; they cannot reorder text.
  if (c == 0x200C || c == 0x200D) return false;
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

QString hex(char32_t value, int digits) {
  return QString::number(static_cast<uint>(value), 16).toUpper().rightJustified(digits, u'0');
}

// The length of the well-formed UTF-8 sequence at `i`, 0 where there is none.
std::size_t sequence_length(const std::string& s, std::size_t i, char32_t& c) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  std::size_t length = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

QString display_name(const std::string& bytes) {
  QString shown;
  shown.reserve(static_cast<qsizetype>(bytes.size()) + 2);
  shown += QChar(kFirstStrongIsolate);
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c = 0;
    const std::size_t length = sequence_length(bytes, i, c);
    if (length == 0) {
      shown += QStringLiteral("⟨0x%1⟩").arg(hex(static_cast<unsigned char>(bytes[i]), 2));
      ++i;
      continue;
    }
    if (shown_as_mark(c)) {
      shown += QStringLiteral("⟨U+%1⟩").arg(hex(c, 4));
    } else {
      shown += QString::fromUcs4(&c, 1);
    }
    i += length;
  }
  shown += QChar(kPopDirectionalIsolate);
  return shown;
}

}  // namespace zentaro::ui
