#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// The names a numbering pattern gives: `count` names, the first numbered
/// `start` and each next one `step` more (a negative step counts down).
///
/// The number takes the place of the pattern's last run of '#', written with
/// at least as many digits as the run is long: "Горы ###" gives "Горы 001";
/// a wider number is written whole ("Горы 1000"); a negative one gets its '-'
/// before the padded digits ("-01"). Any '#' before that run stays as it is
/// ("№# ##" gives "№# 07"), so the counter sits where names usually carry it,
/// at their end. A pattern without '#' gets the number at its end, after a
/// space when the pattern ends in a letter or digit ("Горы" gives "Горы 1",
/// "IMG_" gives "IMG_1", "" gives "1").
///
/// Throws std::out_of_range, and gives nothing, when a number would not fit
/// in 64 bits.
std::vector<std::string> numbered_names(std::string_view pattern, std::int64_t start,
                                        std::int64_t step, std::size_t count);

}  // namespace zentaro
