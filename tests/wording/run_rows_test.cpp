/*
 * Checks the texts for single rows and totals of a run: counts, old and new names, reasons, and
 * the date a file was ordered by.
 */
#include "wording/run_rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "wording/row_text.h"

namespace zentaro::wording {
namespace {

// The window's own tests read the plain cases; both counts together here.
TEST(RunRows, AStoppedRunWithRefusalsSaysBoth) {
  // The counts add up to the total: 10 renamed, 2 refused and 28 not reached make 40.
  EXPECT_EQ(run_left_rows_message(10, 40, 2, 28, true),
            "Переименование остановлено.\nПереименовано: 10 из 40; не удалось переименовать: 2; "
            "не пройдено: 28");
}

TEST(RunRows, LinesShowNamesAsTheListDoes) {
  EXPECT_EQ(renamed_from_text("IMG_0001.JPG"), "переименован из \u2068IMG_0001.JPG\u2069");
  std::string line;
  append_row_reason_line(line, "a\tb.txt", kNotReached);
  EXPECT_EQ(line, "\u2068a⟨U+0009⟩b.txt\u2069: не пройдено");
  // The append functions add to what the string already holds, so it is emptied between the two
  // checks.
  line.clear();
  append_undo_problem_line(line, "x.txt", "a.txt",
                           RecoveryProblem{0, RecoveryProblem::Reason::kOldNameTaken, 0, {}});
  EXPECT_EQ(line, "\u2068x.txt\u2069 → \u2068a.txt\u2069: прежнее имя занято");
  EXPECT_EQ(more_rows_line(12), "… и ещё 12");
}

// The date an order went by, in local time; a time before 1970 is rounded
// down like any other.
TEST(OrderDate, SaysWhichDateAndWhy) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  constexpr std::int64_t kSecond = 1'000'000'000;
  const std::int64_t may_first = 1619863200 * kSecond;  // 2021-05-01 10:00 UTC
  // Times are in nanoseconds and shown to the minute, so 59 seconds more still reads 10:00. For
  // -1, rounding down gives 23:59 on the last day of 1969, where cutting towards zero would give
  // 1970.
  const struct {
    FileDate date;
    FileOrder by;
    const char* text;
  } cases[] = {
      {{may_first, false}, FileOrder::kTaken, "снято 2021-05-01 10:00"},
      {{may_first + 59 * kSecond, false}, FileOrder::kModified, "изменено 2021-05-01 10:00"},
      {{may_first, true},
       FileOrder::kTaken,
       "изменено 2021-05-01 10:00 (нет даты съёмки — по дате изменения)"},
      {{-1, false}, FileOrder::kModified, "изменено 1969-12-31 23:59"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(order_date_text(c.date, c.by), c.text);
  }
}

}  // namespace
}  // namespace zentaro::wording
