/*
 * Hands numbers to wording for grouping and decodes the result as UTF-8.
 */
#include "ui/common/number_text.h"

#include "wording/number_text.h"

namespace zentaro::ui {

QString grouped_number(std::uint64_t number) {
  return QString::fromStdString(wording::grouped_number(number));
}

}  // namespace zentaro::ui
