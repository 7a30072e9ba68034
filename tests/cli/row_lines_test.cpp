#include "cli/row_lines.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace zentaro::cli {
namespace {

struct JsonCase {
  const char* label;
  std::string name;
  std::string json;  // what append_json_name gives for the key "old"
};

void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.label; }

class JsonNames : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonNames, KeepEveryByte) {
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

TEST(ShownName, EscapesOnlyWhatWouldBreakTheLine) {
  EXPECT_EQ(shown_name("Фото 1.jpg"), "Фото 1.jpg");
  EXPECT_EQ(shown_name("a\nb\x1b[31m\x7f"), "a\\x0Ab\\x1B[31m\\x7F");
  EXPECT_EQ(shown_name("caf\xE9"), "caf\xE9");  // bytes as they are, for the terminal to show
}

TEST(PlanLine, SaysWhatTheTooltipSays) {
  EXPECT_EQ(plan_line("a.jpg", PlannedRow{"b.jpg", RowFate::kRenamed}), "a.jpg → b.jpg");
  EXPECT_EQ(plan_line("a.jpg", PlannedRow{"c.jpg", RowFate::kTakenByLaterFile}),
            "a.jpg: имя уже занято");
  EXPECT_EQ(plan_line("a.jpg", PlannedRow{"../x.jpg", RowFate::kOutsideFolder}),
            "a.jpg: вне папки");
}

struct ResultCase {
  const char* label;
  RowFate planned;
  int error;
  RowState result;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.label; }

class RowStates : public ::testing::TestWithParam<ResultCase> {};

TEST_P(RowStates, FollowThePlanAndTheMove) {
  const ResultCase& c = GetParam();
  RowOutcome outcome;
  outcome.error = c.error;
  EXPECT_EQ(row_state(PlannedRow{"x", c.planned}, outcome), c.result);
}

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
    void (*change)(Tally&);
    int status;
  };
  const Case cases[] = {
      {"all renamed", [](Tally&) {}, 0},
      {"unchanged names",
       [](Tally& t) {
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
    tally.files = tally.rows = tally.renamed = 5;
    c.change(tally);
    EXPECT_EQ(tally.status(), c.status);
  }
}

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
  EXPECT_EQ(summary_json(tally, true),
            R"({"kind":"summary","applied":true,"files":7,"rows":5,"renamed":2,"stayed":3,)"
            R"("unchanged":1,"not_reached":0,"extra_names":0,"interrupted":false,)"
            R"("reasons":{"taken":2,"unchanged":1},"status":1})");
}

}  // namespace
}  // namespace zentaro::cli
