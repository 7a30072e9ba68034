#pragma once

#include <cstdint>
#include <string>

namespace zentaro::wording {

/// `number` as the window writes a count: digits in threes apart by a
/// no-break space from five digits on ("7736", "36 352", "100 000"), the
/// Russian way whatever the locale, since the sentence around it is Russian.
std::string grouped_number(std::uint64_t number);

}  // namespace zentaro::wording
