/*
 * Pins down the text that the command line prints for rows and runs, together with the state and
 * exit status behind it. Names go through append_json_name for JSON and through shown_name for
 * people; plan_line builds a row's line, row_state joins the plan with the outcome of the move,
 * and Tally turns the counts into a status and a summary. The inputs are built in memory, so no
 * file is renamed to get them. Expected texts are written out in full, which makes a change of
 * wording show up here.
 */
#include "cli/row_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>

#include "core/shown_name.h"
#include "wording/row_text.h"
#include "wording/run_summary.h"

namespace zentaro::cli {
namespace {

// The command line's row lines and summary are worded with the window's.
using wording::plan_line;
using wording::summary_line;
using wording::Tally;

struct JsonCase {
  const char* label;
  // Raw bytes as a file system may hold them, not necessarily valid UTF-8.
  std::string name;
  std::string json;  // what append_json_name gives for the key "old"
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.label; }

class JsonNames : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonNames, KeepEveryByte) {
  // Starts empty, so the comparison also shows that nothing but the field itself is appended: no
  // brace and no comma before or after.
  std::string out;
  append_json_name(out, "old", GetParam().name);
  EXPECT_EQ(out, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JsonNames,
    ::testing::Values(
        JsonCase{"ascii", "a.jpg", R"("old":"a.jpg")"},
        JsonCase{"cyrillic_and_emoji", "Ёлка 🎄.jpg", R"("old":"Ёлка 🎄.jpg")"},
        JsonCase{"quote_and_backslash", "a\"b\\c", R"("old":"a\"b\\c")"},
        JsonCase{"controls_escaped", std::string("a\tb\nc\x1f", 6),
                 R"("old":"a\u0009b\u000ac\u001f")"},
        JsonCase{"latin1_byte", "caf\xE9", R"("old":"caf\ufffd","old_bytes":"Y2Fm6Q==")"},
        JsonCase{"cut_sequence", "\xD0", R"("old":"\ufffd","old_bytes":"0A==")"},
        JsonCase{"overlong_slash", "\xC0\xAF", R"("old":"\ufffd\ufffd","old_bytes":"wK8=")"},
        JsonCase{"surrogate", "\xED\xA0\x80", R"("old":"\ufffd\ufffd\ufffd","old_bytes":"7aCA")"},
        JsonCase{"past_the_last_code_point", "\xF4\x90\x80\x80",
                 R"("old":"\ufffd\ufffd\ufffd\ufffd","old_bytes":"9JCAgA==")"}),
    [](const auto& info) { return std::string(info.param.label); });

// The window's display_name is this same function: its table runs there.
TEST(ShownName, IsolatesAndMarksWhatWouldBreakOrReorderTheLine) {
  // Control and format characters are replaced by their code point, as in ⟨U+000A⟩, and a byte
  // that is not UTF-8 by its value, as in ⟨0xE9⟩, so the two cannot be mixed up. An empty name
  // still gets both isolating marks.
  const std::pair<std::string, std::string> cases[] = {
      {"Фото 1.jpg", "\u2068Фото 1.jpg\u2069"},
      {"a\nb\x1b[31m\x7f", "\u2068a⟨U+000A⟩b⟨U+001B⟩[31m⟨U+007F⟩\u2069"},
      {"rlo\u202Egpj.exe", "\u2068rlo⟨U+202E⟩gpj.exe\u2069"},
      {"caf\xE9", "\u2068caf⟨0xE9⟩\u2069"},
      {"\U000E0001x", "\u2068⟨U+E0001⟩x\u2069"},  // a format character past the BMP
      {"", "\u2068\u2069"},
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(zentaro::shown_name(name), shown) << shown;
}

// Builds the expected text by hand instead of calling shown_name, so an error there cannot hide
// itself. It escapes nothing: pass text such as "Море⟨0xFF⟩.JPG" with its marks already in place.
std::string isolated(const std::string& name) { return "\u2068" + name + "\u2069"; }

TEST(PlanLine, SaysWhatTheTooltipSays) {
  const struct {
    std::string old_name;
    // The third value, where given, is the file that has to move away first; it yields the "после"
    // part of the line.
    PlannedRow row;
    std::string line;
  } cases[] = {
      {"a.jpg", {"b.jpg", RowFate::kRenamed}, isolated("a.jpg") + " → " + isolated("b.jpg")},
      {"a.jpg", {"c.jpg", RowFate::kTakenByLaterFile}, isolated("a.jpg") + ": имя уже занято"},
      // group: a shift or a swap names the file that moves away first
      {"IMG_0002.jpg",
       {"Горы 02.jpg", RowFate::kRenamed, "IMG_0003.jpg"},
       isolated("IMG_0002.jpg") + " → " + isolated("Горы 02.jpg") + ", после " +
           isolated("IMG_0003.jpg")},
      {"a.jpg", {"../x.jpg", RowFate::kOutsideFolder}, isolated("a.jpg") + ": вне папки"},
      // group: what the window warns of, the command line says too
      {"IMG_2.JPG",
       {".JPG", RowFate::kRenamed},
       isolated("IMG_2.JPG") + " → " + isolated(".JPG") + " (файл станет скрытым)"},
      {"a.jpg",
       {"sub/.x.jpg", RowFate::kRenamed},
       isolated("a.jpg") + " → " + isolated("sub/.x.jpg") + " (файл станет скрытым)"},
      {".a.jpg", {".b.jpg", RowFate::kRenamed}, isolated(".a.jpg") + " → " + isolated(".b.jpg")},
      // group: a damaged line shows its bytes; the file's own extension does not count
      {"IMG_3.JPG",
       {"Море\xFF.JPG", RowFate::kInvalid},
       isolated("IMG_3.JPG") + ": недопустимое имя (" + isolated("Море⟨0xFF⟩.JPG") + ")"},
      {"a.j\xE9g",
       {"x\ty.j\xE9g", RowFate::kInvalid},
       isolated("a.j⟨0xE9⟩g") + ": недопустимое имя"},
  };
  for (const auto& c : cases) EXPECT_EQ(plan_line(c.old_name, c.row), c.line);
  // row_warning returns a C string, so EXPECT_STREQ compares the characters where EXPECT_EQ would
  // compare addresses.
  EXPECT_STREQ(row_warning("IMG_2.JPG", PlannedRow{".JPG", RowFate::kRenamed}), "hidden");
  // The new name is the same hidden one, but the row stays, so there is nothing to warn of and the
  // result is null.
  EXPECT_EQ(row_warning("IMG_2.JPG", PlannedRow{".JPG", RowFate::kTakenByStayingFile}), nullptr);
}

struct ResultCase {
  const char* label;
  RowFate planned;
  // An errno value from the move, or 0 when it succeeded.
  int error;
  RowState result;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.label; }

class RowStates : public ::testing::TestWithParam<ResultCase> {};

// Just the error is set in the outcome and the new name is a constant, so the state has to follow
// from the fate and the error alone.
TEST_P(RowStates, FollowThePlanAndTheMove) {
  const ResultCase& c = GetParam();
  RowOutcome outcome;
  outcome.error = c.error;
  EXPECT_EQ(row_state(PlannedRow{"x", c.planned}, outcome), c.result);
}

// An unchanged name stays even with error 0. Otherwise error 0 means renamed, even where the plan
// expected the name to be taken. An error makes a planned rename kFailed, while a row already
// planned to stay is kStayed.
INSTANTIATE_TEST_SUITE_P(
    Table, RowStates,
    ::testing::Values(
        ResultCase{"planned_and_done", RowFate::kRenamed, 0, RowState::kRenamed},
        ResultCase{"planned_and_refused", RowFate::kRenamed, EACCES, RowState::kFailed},
        ResultCase{"taken_and_refused", RowFate::kTakenByStayingFile, EEXIST, RowState::kStayed},
        ResultCase{"taken_but_freed_meanwhile", RowFate::kTakenByStayingFile, 0,
                   RowState::kRenamed},
        ResultCase{"unchanged_whatever_the_move_said", RowFate::kUnchanged, 0, RowState::kStayed}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Tally, StatusIsZeroOnlyWhenNothingButUnchangedNamesStays) {
  struct Case {
    const char* label;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    void (*change)(Tally&);
    int status;
  };
  const Case cases[] = {
      {"all renamed", [](Tally&) {}, 0},
      {"unchanged names",
       [](Tally& t) {
         // Unchanged names are entered twice, as a count and among the reasons. Here both are 2
         // and the status stays 0; a reason that the count does not cover, as in the next row,
         // makes it 1.
         t.unchanged = 2;
         t.stay_reasons["имя не меняется"] = 2;
       },
       0},
      {"a taken name", [](Tally& t) { t.stay_reasons["имя уже занято"] = 1; }, 1},
      {"a failed move", [](Tally& t) { t.stay_reasons["Permission denied"] = 1; }, 1},
      {"more names than files", [](Tally& t) { t.extra_names = 1; }, 1},
      {"stopped", [](Tally& t) { t.interrupted = true; }, 1},
      {"rows not reached", [](Tally& t) { t.not_reached = 3; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Tally tally;
    // A complete run of five files, whose status is 0. The changes leave renamed at 5, so a status
    // of 1 comes from the field they touch.
    tally.files = tally.rows = tally.renamed = 5;
    c.change(tally);
    EXPECT_EQ(tally.status(), c.status);
  }
}

// Of 7 files 5 have a row, which leaves 2 without a new name; 2 of the 5 rows are renamed and 3
// stay, 2 taken and 1 unchanged. The reasons are given in one order and expected in the sorted
// one.
TEST(SummaryLine, CountsTheRowsThatStayByReason) {
  Tally tally;
  tally.files = 7;
  tally.rows = 5;
  tally.renamed = 2;
  tally.unchanged = 1;
  tally.stay_reasons = {{"имя уже занято", 2}, {"имя не меняется", 1}};
  tally.stay_codes = {{"taken", 2}, {"unchanged", 1}};
  EXPECT_EQ(summary_line(tally, false),
            "Будет переименовано: 2 из 5; останутся как есть: 3 (имя не меняется: 1, имя уже "
            "занято: 2); файлов без нового имени: 2");
  // The JSON form takes its reasons from stay_codes instead of the Russian texts, and its status
  // is 1 because of the two taken names.
  EXPECT_EQ(summary_json(tally, true),
            R"({"kind":"summary","applied":true,"files":7,"rows":5,"renamed":2,"stayed":3,)"
            R"("unchanged":1,"not_reached":0,"extra_names":0,"interrupted":false,)"
            R"("reasons":{"taken":2,"unchanged":1},"status":1})");
}

}  // namespace
}  // namespace zentaro::cli
