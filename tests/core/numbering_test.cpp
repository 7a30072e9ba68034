/*
 * Checks how a pattern with a run of # marks turns into a series of numbered names, and how a
 * number is joined to a line of text. numbered_names takes start, step and count and pads to the
 * run of marks or to a width the caller gives; default_digits works out a width from the same
 * arguments. Both refuse a series that leaves 64 bits. with_number joins a finished number to a
 * text. The functions are called with plain values, and the tests share no state.
 */
#include "core/numbering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace zentaro {
namespace {

using Names = std::vector<std::string>;

// Declared outside the test because the fixture takes it as its parameter type.
struct NumberingCase {
  const char* label;
  // The last run of # is the one replaced, so "№# ##" keeps its first mark and gives "№# 07".
  // Without a mark the number goes at the end, after a space if the pattern ends in a letter or
  // digit: "2024" gives "2024 1", but "IMG_" gives "IMG_5".
  std::string pattern;
  std::int64_t start;
  std::int64_t step;
  std::size_t count;
  Names names;
};

// GoogleTest finds this overload by argument lookup, so it has to stay in the namespace of
// NumberingCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.label; }

class Numbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(Numbering, GivesTheNames) {
  const NumberingCase& c = GetParam();
  // No width is passed, so the run of marks alone sets the padding: "p##" from 98 gives p98, p99
  // and then p100 in full.
  EXPECT_EQ(numbered_names(c.pattern, c.start, c.step, c.count), c.names);
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// The minus sign stands outside the padding, so "n##" counting down from 1 gives n01, n00, n-01.
// The range rows end exactly on the limits and must still pass. "\xFF" is split from "01" because
// a hex escape would swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Patterns, Numbering,
    ::testing::Values(
        NumberingCase{"padding/three", "Горы ###", 1, 1, 3, {"Горы 001", "Горы 002", "Горы 003"}},
        NumberingCase{"padding/wider_number_whole", "p##", 98, 1, 3, {"p98", "p99", "p100"}},
        NumberingCase{"padding/one_hash_no_padding", "#-x", 9, 1, 2, {"9-x", "10-x"}},
        NumberingCase{"place/middle", "a_##_b", 7, 1, 1, {"a_07_b"}},
        NumberingCase{"place/last_run_counts", "№# ##", 7, 1, 1, {"№# 07"}},
        NumberingCase{"place/only_hashes", "####", 42, 1, 1, {"0042"}},
        NumberingCase{"no_hash/after_a_space", "Горы", 1, 1, 2, {"Горы 1", "Горы 2"}},
        NumberingCase{"no_hash/digit_end_gets_a_space", "2024", 1, 1, 1, {"2024 1"}},
        NumberingCase{"no_hash/after_a_separator", "IMG_", 5, 1, 1, {"IMG_5"}},
        NumberingCase{"no_hash/after_a_space_already", "x ", 5, 1, 1, {"x 5"}},
        NumberingCase{"no_hash/empty", "", 1, 1, 2, {"1", "2"}},
        NumberingCase{"step/by_ten", "#", 0, 10, 3, {"0", "10", "20"}},
        NumberingCase{"step/zero", "#", 5, 0, 2, {"5", "5"}},
        NumberingCase{"step/down_through_zero", "n##", 1, -1, 3, {"n01", "n00", "n-01"}},
        NumberingCase{"step/negative_wide", "###", -1000, -1, 1, {"-1000"}},
        NumberingCase{"count/none", "###", 1, 1, 0, {}},
        NumberingCase{
            "range/highest", "#", kMax - 1, 1, 2, {"9223372036854775806", "9223372036854775807"}},
        NumberingCase{"range/lowest", "#", kMin, 1, 1, {"-9223372036854775808"}},
        NumberingCase{"bytes/not_utf8_kept",
                      "\xFF##",
                      1,
                      1,
                      1,
                      {"\xFF"
                       "01"}}),
    [](const auto& info) {
      // GoogleTest accepts letters, digits and underscores in a case name, so the slash is
      // replaced. Labels must stay distinct after that, or registration fails.
      std::string name = info.param.label;
      std::replace(name.begin(), name.end(), '/', '_');
      return name;
    });

// In step_too_large the numbers are 0, kMax and twice kMax, so it is the third that overflows.
// With a 64-bit size_t the last row must be refused before the list is built, since a list that
// long could not be held in memory.
TEST(NumberingRange, NumbersBeyondSixtyFourBitsAreRefused) {
  const struct {
    const char* label;
    std::int64_t start;
    std::int64_t step;
    std::size_t count;
  } cases[] = {
      {"past_highest", kMax, 1, 2},
      {"past_lowest", kMin, -1, 2},
      {"step_too_large", 0, kMax, 3},
      {"count_too_large", 0, 1, std::numeric_limits<std::size_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(numbered_names("#", c.start, c.step, c.count), std::out_of_range);
    EXPECT_THROW(default_digits("#", c.start, c.step, c.count), std::out_of_range);
  }
}

TEST(NumberingDigits, PadTheNumberBeyondTheRunOfHashes) {
  const struct {
    const char* label;
    std::string pattern;
    std::int64_t start;
    // A smallest width that competes with the run of marks, and the larger of the two wins: "###"
    // with 2 still gives 009. Zero asks for nothing beyond the run.
    std::size_t digits;
    Names names;
  } cases[] = {
      {"one_hash_two_digits", "Отпуск #", 9, 2, {"Отпуск 09", "Отпуск 10"}},
      {"longer_run_wins", "###", 9, 2, {"009", "010"}},
      {"no_hash_at_the_end", "Горы", 1, 3, {"Горы 001", "Горы 002"}},
      {"negative_sign_before_the_digits", "#", -1, 2, {"-01", "00"}},
      {"zero_is_the_run", "#", 9, 0, {"9", "10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(numbered_names(c.pattern, c.start, 1, 2, c.digits), c.names);
  }
}

// A run of two or more marks is taken as the width even if numbers outgrow it: "IMG_##" from 99 to
// 100 stays at 2. With one mark or none, the widest number decides, without its sign. That may be
// the first one: 1000 down to 960 needs 4 digits, while 5 and -5 need 1.
TEST(NumberingDigits, DefaultIsTheLongRunOrTheWidestNumber) {
  const struct {
    const char* label;
    std::string pattern;
    std::int64_t start;
    std::int64_t step;
    std::size_t count;
    std::size_t digits;
  } cases[] = {
      {"widest/forty_lines", "Отпуск #", 1, 1, 40, 2},
      {"widest/nine_lines", "#", 1, 1, 9, 1},
      {"widest/hundred_lines", "#", 1, 1, 100, 3},
      {"widest/counting_down_from_the_start", "#", 1000, -10, 5, 4},
      {"widest/negative_end", "#", 5, -10, 2, 1},
      {"widest/no_hash", "Горы", 1, 1, 12, 2},
      {"widest/no_lines", "#", 1, 1, 0, 1},
      {"run/longer_than_needed", "###", 1, 1, 40, 3},
      {"run/shorter_than_needed_stays", "IMG_##", 99, 1, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(default_digits(c.pattern, c.start, c.step, c.count), c.digits);
  }
}

// A space goes in where a letter or digit would touch another one. "Горы" and "01" are parted, but
// "IMG_" or "(01)" already bring a separator. Cyrillic letters must count as letters too, and a
// byte that is not UTF-8 is kept and gets no space.
TEST(NumberingWithText, JoinsTheNumberToTheLine) {
  const struct {
    const char* label;
    std::string text;
    std::string numbered;
    NumberPlace place;
    std::string line;
  } cases[] = {
      {"instead/the_number_alone", "Горы", "01", NumberPlace::kInsteadOfText, "01"},
      {"after/a_space_between_words", "Горы", "01", NumberPlace::kAfterText, "Горы 01"},
      {"after/no_space_after_a_separator", "IMG_", "01", NumberPlace::kAfterText, "IMG_01"},
      {"after/the_pattern_brings_its_own", "Горы", "(01)", NumberPlace::kAfterText, "Горы(01)"},
      {"before/a_space_between_words", "Горы", "01", NumberPlace::kBeforeText, "01 Горы"},
      {"before/the_pattern_separates", "Горы", "01 - ", NumberPlace::kBeforeText, "01 - Горы"},
      {"before/cyrillic_letters_touch", "альбом", "Снимок", NumberPlace::kBeforeText,
       "Снимок альбом"},
      {"empty_line/the_number_alone", "", "01", NumberPlace::kAfterText, "01"},
      {"bytes/not_utf8_kept", "\xFF", "1", NumberPlace::kAfterText,
       "\xFF"
       "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(with_number(c.text, c.numbered, c.place), c.line);
  }
}

}  // namespace
}  // namespace zentaro
