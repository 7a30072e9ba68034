/*
 * Feeds lists of command-line words to parse_arguments and compares the Arguments value that comes
 * back. Rows of one table go through a single parameterized test that looks at the mode, the error
 * text, the paths and the list of names. Two further tests build their own inputs for the order
 * and run switches and for the template with its counter. No state passes from one case to the
 * next, so rows can be added or moved freely. Error texts are compared whole, so rewording a
 * message means changing its row here too.
 */
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro::cli {
namespace {

using Mode = Arguments::Mode;
using Strings = std::vector<std::string>;

// One row of the table: the words given and what must come of them. In a row with Mode::kError the
// paths and names are filler, since the test returns before comparing them.
struct ParseCase {
  const char* label;
  // Starts at the first word after the program's name: {"--help"} is a complete input, and an
  // empty list asks for the window.
  Strings arguments;
  Mode mode;
  Strings paths;
  // An optional, so that a command line without --names differs from one whose value happens to be
  // an empty text.
  std::optional<std::string> names;
  // Compared in the other modes as well, where it has to be empty.
  std::string error;  // for kError
};

// GoogleTest finds this overload by the type of its argument and prints the label for a row,
// instead of dumping the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.label; }

class ParseArguments : public ::testing::TestWithParam<ParseCase> {};

// Mode and error are checked for each row. Both are EXPECT, so a row that fails with the wrong
// message still reports its mode too.
TEST_P(ParseArguments, ReadsModePathsAndList) {
  const ParseCase& c = GetParam();
  const Arguments parsed = parse_arguments(c.arguments);
  EXPECT_EQ(parsed.mode, c.mode);
  EXPECT_EQ(parsed.error, c.error);
  // A refused command line promises nothing about its paths or names, so a parser that had already
  // stored some of them before the error still passes.
  if (c.mode == Mode::kError) return;
  EXPECT_EQ(parsed.paths, c.paths);
  EXPECT_EQ(parsed.names, c.names);
}

const std::optional<std::string> kNoList;

// Words are judged from left to right, and the first one that settles the matter wins: --help
// before --bad gives help, --bad before --help gives the error, and --version before --help gives
// the version. The word after --names is its value whatever it looks like, so "--names --json d"
// reads a list called --json. With an equals sign the value starts after the first one:
// --names=a=b.txt gives a=b.txt. Labels become test names, so they must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseArguments,
    ::testing::Values(
        ParseCase{"window_nothing", {}, Mode::kWindow, {}, kNoList, ""},
        ParseCase{
            "window_folder", {"/home/u/Photos"}, Mode::kWindow, {"/home/u/Photos"}, kNoList, ""},
        ParseCase{"window_blanks_and_cyrillic",
                  {"/tmp/Фото 2024"},
                  Mode::kWindow,
                  {"/tmp/Фото 2024"},
                  kNoList,
                  ""},
        ParseCase{
            "window_files", {"a.jpg", "b.jpg"}, Mode::kWindow, {"a.jpg", "b.jpg"}, kNoList, ""},
        ParseCase{"window_lone_dash_is_a_name", {"-"}, Mode::kWindow, {"-"}, kNoList, ""},
        ParseCase{"window_dashed_name_after_end_of_options",
                  {"--", "--help"},
                  Mode::kWindow,
                  {"--help"},
                  kNoList,
                  ""},
        ParseCase{"help_long", {"--help"}, Mode::kHelp, {}, kNoList, ""},
        ParseCase{"help_short_after_a_folder", {"a", "-h"}, Mode::kHelp, {}, kNoList, ""},
        ParseCase{"help_before_a_bad_option", {"--help", "--bad"}, Mode::kHelp, {}, kNoList, ""},
        ParseCase{"version_first_wins", {"--version", "--help"}, Mode::kVersion, {}, kNoList, ""},
        ParseCase{"plan_folder",
                  {"--names", "list.txt", "photos"},
                  Mode::kPlan,
                  {"photos"},
                  "list.txt",
                  ""},
        ParseCase{"plan_value_after_equals",
                  {"photos", "--names=a=b.txt"},
                  Mode::kPlan,
                  {"photos"},
                  "a=b.txt",
                  ""},
        ParseCase{"plan_standard_input",
                  {"--names", "-", "--apply", "a", "b"},
                  Mode::kPlan,
                  {"a", "b"},
                  "-",
                  ""},
        ParseCase{"plan_dashed_list_is_a_value",
                  {"--names", "--json", "d"},
                  Mode::kPlan,
                  {"d"},
                  "--json",
                  ""},
        ParseCase{
            "undo_folder", {"--undo", "photos", "--json"}, Mode::kUndo, {"photos"}, kNoList, ""},
        ParseCase{"error_unknown_option",
                  {"--verbose"},
                  Mode::kError,
                  {},
                  kNoList,
                  "неизвестный параметр \u2068--verbose\u2069"},
        ParseCase{"error_qt_option",
                  {"-style", "fusion"},
                  Mode::kError,
                  {},
                  kNoList,
                  "неизвестный параметр \u2068-style\u2069"},
        ParseCase{"error_bad_option_before_help",
                  {"--bad", "--help"},
                  Mode::kError,
                  {},
                  kNoList,
                  "неизвестный параметр \u2068--bad\u2069"},
        ParseCase{"error_list_without_paths",
                  {"--names", "l"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--names нужна ПАПКА или ФАЙЛЫ, которые переименовать"},
        ParseCase{"error_names_without_value",
                  {"d", "--names"},
                  Mode::kError,
                  {},
                  kNoList,
                  "параметру \u2068--names\u2069 нужно значение"},
        ParseCase{"error_names_twice",
                  {"--names", "l", "--names", "m", "d"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--names указан дважды"},
        ParseCase{"error_apply_in_the_window",
                  {"--apply", "d"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--apply задаётся только с --names СПИСОК или --template ШАБЛОН"},
        ParseCase{"error_json_in_the_window",
                  {"d", "--json"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--json задаётся только с --names СПИСОК или --template ШАБЛОН"},
        ParseCase{"error_flag_with_a_value",
                  {"--apply=yes"},
                  Mode::kError,
                  {},
                  kNoList,
                  "параметр \u2068--apply\u2069 не принимает значения"},
        ParseCase{"error_unknown_order",
                  {"--names", "l", "--order", "size", "d"},
                  Mode::kError,
                  {},
                  kNoList,
                  "неизвестный порядок \u2068size\u2069 (name, natural, modified или taken)"},
        ParseCase{"error_undo_with_names",
                  {"--undo", "d", "--names", "l"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--undo и --names вместе не задаются"},
        ParseCase{"error_undo_with_a_path",
                  {"--undo", "d", "e"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--undo не принимает других путей (\u2068e\u2069)"},
        ParseCase{"error_undo_with_apply",
                  {"--undo", "d", "--apply"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--undo не задаётся с --apply, --order и --reverse"},
        ParseCase{"error_undo_with_chains",
                  {"--undo", "d", "--chains"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--undo и --chains вместе не задаются"},
        ParseCase{"error_chains_in_the_window",
                  {"--chains", "d"},
                  Mode::kError,
                  {},
                  kNoList,
                  "--chains задаётся только с --names СПИСОК или --template ШАБЛОН"}),
    [](const auto& info) { return std::string(info.param.label); });

// Sends each order through order_name and back through the parser, so the word that order_name
// gives has to be one that --order accepts. A new FileOrder value has to be added to the list by
// hand, as nothing here enumerates them.
TEST(ParseArguments, ReadsEveryOrderAndTheRunSwitches) {
  for (FileOrder order :
       {FileOrder::kName, FileOrder::kNatural, FileOrder::kModified, FileOrder::kTaken}) {
    // Adds the order's word to the failure messages of this pass, which would otherwise look alike
    // for all four.
    SCOPED_TRACE(order_name(order));
    const Arguments parsed = parse_arguments({"--names", "l", "--order", order_name(order),
                                              "--reverse", "--json", "--apply", "--chains", "d"});
    // Leaves the whole test when it fails, so the remaining orders are not tried: without a plan
    // the fields below say nothing.
    ASSERT_EQ(parsed.mode, Mode::kPlan);
    EXPECT_EQ(parsed.order, order);
    // Joined into one check, so a failure tells that a switch was lost but not which one.
    EXPECT_TRUE(parsed.reverse && parsed.json && parsed.apply && parsed.chains);
  }
  // The same command without the switches: each of them has to be off, and order has to test false
  // when --order is not given.
  const Arguments plain = parse_arguments({"--names", "l", "d"});
  EXPECT_FALSE(plain.order || plain.reverse || plain.json || plain.apply || plain.chains);
}

// Positions in the messages count characters from 1, not bytes: in "Горы {nn}" four letters and a
// blank come before the brace, which makes it character 6, though it is the tenth byte in UTF-8.
// The number 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and is
// refused like the malformed 2x rather than wrapped or clamped. A negative start such as "--start
// -5" is read as a value, not as an option.
TEST(ParseArguments, ReadsTheTemplateAndItsCounter) {
  const struct {
    const char* label;
    Strings arguments;
    std::string error;  // empty: a plan
    // Rows that leave out start and step expect 1 and 1 through these initializers, which are thus
    // the defaults the parser has to give.
    std::int64_t start = 1;
    std::int64_t step = 1;
  } cases[] = {
      {"defaults", {"--template", "{n}", "d"}, ""},
      {"start_and_step", {"--template={n:3}", "--start", "-5", "--step=10", "d"}, "", -5, 10},
      {"unknown_field",
       {"--template", "Горы {nn}", "d"},
       "в шаблоне неизвестное поле \u2068{nn}\u2069 (знак 6)"},
      {"bad_format",
       {"--template", "{taken:%B}", "d"},
       "в шаблоне неверный формат поля \u2068{taken:%B}\u2069 (знак 1)"},
      {"not_a_number",
       {"--template", "{n}", "--step", "2x", "d"},
       "параметру --step нужно целое число, а не \u20682x\u2069"},
      {"past_64_bits",
       {"--template", "{n}", "--start", "9223372036854775808", "d"},
       "параметру --start нужно целое число, а не \u20689223372036854775808\u2069"},
      {"counter_without_template",
       {"--names", "l", "--start", "2", "d"},
       "--start и --step задаются только с --template ШАБЛОН"},
      {"with_names",
       {"--names", "l", "--template", "{n}", "d"},
       "--names и --template вместе не задаются"},
      {"twice", {"--template", "{n}", "--template", "{n}", "d"}, "--template указан дважды"},
      {"without_paths",
       {"--template", "{n}"},
       "--template нужна ПАПКА или ФАЙЛЫ, которые переименовать"},
      {"with_undo", {"--undo", "d", "--template", "{n}"}, "--undo и --template вместе не задаются"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Arguments parsed = parse_arguments(c.arguments);
    // Checked before the rows part ways, so a plan row that is refused shows the parser's message
    // in the failure.
    EXPECT_EQ(parsed.error, c.error);
    // A refused row ends here: its start and step hold the initializers above and not
    // expectations.
    if (!c.error.empty()) continue;
    ASSERT_EQ(parsed.mode, Mode::kPlan);
    // A template takes the place of a list, so names must stay unset in such a plan.
    EXPECT_FALSE(parsed.names);
    EXPECT_EQ(parsed.start, c.start);
    EXPECT_EQ(parsed.step, c.step);
  }
}

}  // namespace
}  // namespace zentaro::cli
