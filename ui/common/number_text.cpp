#include "ui/common/number_text.h"

namespace zentaro::ui {

QString grouped_number(std::uint64_t number) {
  QString digits = QString::number(number);
  // A four-digit number stays whole, as Russian typesetting keeps it.
  if (digits.size() < 5) return digits;
  for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QChar(0x00A0));
  return digits;
}

}  // namespace zentaro::ui
