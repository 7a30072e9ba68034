#include "ui/common/display_name.h"

#include <QChar>

#include "core/utf8.h"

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

}  // namespace

QString display_name(const std::string& bytes) {
  QString shown;
  shown.reserve(static_cast<qsizetype>(bytes.size()) + 2);
  shown += QChar(kFirstStrongIsolate);
  for (std::size_t i = 0; i < bytes.size();) {
    const zentaro::Utf8Char c = decode_utf8(bytes, i);
    if (c.code == kNotUtf8) {
      shown += QStringLiteral("⟨0x%1⟩").arg(hex(static_cast<unsigned char>(bytes[i]), 2));
    } else if (shown_as_mark(c.code)) {
      shown += QStringLiteral("⟨U+%1⟩").arg(hex(c.code, 4));
    } else {
      shown += QString::fromUcs4(&c.code, 1);
    }
    i += c.length;
  }
  shown += QChar(kPopDirectionalIsolate);
  return shown;
}

}  // namespace zentaro::ui
