#include "core/name_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

std::vector<std::string> names_of(const NameList& list) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < list.count(); ++k) names.emplace_back(list.name(k));
  return names;
}

struct CountCase {
  const char* label;
  std::string text;
  std::string line_break;
  std::vector<std::string> names;
};

// Keeps test names readable in CTest.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.label; }

class NameListCounting : public ::testing::TestWithParam<CountCase> {};

TEST_P(NameListCounting, SplitsLinesAndDropsOneTrailingEmptyLine) {
  const CountCase& c = GetParam();
  NameList list(c.text, c.line_break);
  EXPECT_EQ(names_of(list), c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NameListCounting,
    ::testing::Values(
        CountCase{"empty", "", "\r\n", {}}, CountCase{"one_name_no_break", "a", "\r\n", {"a"}},
        CountCase{"one_trailing_break_is_no_name", "a\r\nb\r\n", "\r\n", {"a", "b"}},
        CountCase{
            "two_trailing_breaks_make_an_empty_name", "a\r\nb\r\n\r\n", "\r\n", {"a", "b", ""}},
        CountCase{"only_a_break_is_one_empty_name", "\r\n", "\r\n", {""}},
        CountCase{"blank_lines_inside_are_names", "a\r\n\r\nb", "\r\n", {"a", "", "b"}},
        CountCase{"blanks_are_kept", "  a \r\n\tb", "\r\n", {"  a ", "\tb"}},
        CountCase{"lone_lf_is_not_a_break_in_crlf_text", "a\nb\r\nc", "\r\n", {"a\nb", "c"}},
        CountCase{"lf_editor_same_rule", "a\nb\n\n", "\n", {"a", "b", ""}},
        CountCase{"lf_editor_empty", "", "\n", {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameList, CutsLongNamesAtCharacterLimitWithoutSplittingUtf8) {
  const std::string ascii(NameList::kMaxNameChars + 10, 'x');
  // Two-byte letters: the cut must land between characters, not bytes.
  std::string cyrillic;
  for (std::size_t i = 0; i < NameList::kMaxNameChars + 3; ++i) cyrillic += "ж";
  const std::string exact(NameList::kMaxNameChars, 'y');

  NameList list(ascii + "\r\n" + cyrillic + "\r\n" + exact, "\r\n");
  ASSERT_EQ(list.count(), 3u);
  EXPECT_EQ(list.name(0), std::string(NameList::kMaxNameChars, 'x'));
  EXPECT_EQ(list.name(1).size(), NameList::kMaxNameChars * 2);
  EXPECT_EQ(list.name(1).substr(0, 4), "жж");
  EXPECT_EQ(list.name(2), exact);
}

TEST(NameList, AsksBeyondTheCountFail) {
  NameList list("a\r\n", "\r\n");
  EXPECT_THROW(list.name(1), std::out_of_range);
}

}  // namespace
}  // namespace zentaro
