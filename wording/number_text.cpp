#include "wording/number_text.h"

namespace zentaro::wording {

std::string grouped_number(std::uint64_t number) {
  const std::string digits = std::to_string(number);
  // A four-digit number stays whole, as Russian typesetting keeps it.
  if (digits.size() < 5) return digits;
  constexpr const char* kNoBreakSpace = "\u00A0";
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += kNoBreakSpace;
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace zentaro::wording
