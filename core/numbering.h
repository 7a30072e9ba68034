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
/// With `digits`, a number has at least that many digits, even where the
/// run of '#' is shorter ("#" with 2 digits gives "07").
///
/// Throws std::out_of_range, and gives nothing, when a number would not fit
/// in 64 bits.
std::vector<std::string> numbered_names(std::string_view pattern, std::int64_t start,
                                        std::int64_t step, std::size_t count,
                                        std::size_t digits = 0);

/// The digits a numbering writes unless told otherwise: the pattern's last
/// run of '#' where it is longer than one, which asks for that width; else as
/// many as the widest of the `count` numbers needs, so that "#" over 40
/// lines gives 01...40, names that sort in their order wherever text is
/// sorted. At least 1. Throws std::out_of_range as numbered_names does.
std::size_t default_digits(std::string_view pattern, std::int64_t start, std::int64_t step,
                           std::size_t count);

/// Where a numbered line's own text goes.
enum class NumberPlace {
  kInsteadOfText,  ///< the number, as the pattern gives it, is the whole line
  kBeforeText,     ///< the number, then the text
  kAfterText,      ///< the text, then the number
};

/// `numbered` (one of numbered_names') joined to a line's `text` as `place`
/// says, with a space between them where a letter or digit would otherwise
/// touch a letter or digit ("Горы" and "01" give "Горы 01", "IMG_" and "01"
/// give "IMG_01"), as a pattern without '#' gets its number. An empty text
/// gives `numbered` alone.
std::string with_number(std::string_view text, std::string_view numbered, NumberPlace place);

}  // namespace zentaro
