/*
 * Turns the counts of a plan or a run into a summary line and a 0 or 1 status, and words progress
 * counts. A caller fills in a Tally first; the number of rows that stayed is not stored but summed
 * from `stay_reasons` on each call, so that map must be complete before the summary or status is
 * asked for.
 */
#include "wording/run_summary.h"

#include "wording/row_text.h"

namespace zentaro::wording {
namespace {

void append_count(std::string& out, const char* label, std::size_t count) {
  out += label;
  out += std::to_string(count);
}

}  // namespace

std::size_t Tally::stayed() const {
  std::size_t count = 0;
  for (const auto& [reason, rows] : stay_reasons) count += rows;
  return count;
}

// Unchanged rows must be counted in both `unchanged` and `stay_reasons`. With 2 unchanged rows and
// 1 row whose name is taken, stayed() is 3, which differs from 2, so the status is 1. Files left
// without a name do not affect it.
int Tally::status() const {
  const bool only_unchanged = stayed() == unchanged;
  return only_unchanged && not_reached == 0 && extra_names == 0 && !interrupted ? 0 : 1;
}

std::string summary_line(const Tally& tally, bool applied) {
  std::string line;
  append_count(line, applied ? "Переименовано: " : "Будет переименовано: ", tally.renamed);
  append_count(line, " из ", tally.rows);
  if (tally.stayed() > 0) {
    append_count(line,
                 applied ? "; остались как есть: " : "; останутся как есть: ", tally.stayed());
    line += " (";
    bool first = true;
    // std::map iterates in key order, so the reasons come out in the same order whatever order the
    // rows were counted in.
    for (const auto& [reason, rows] : tally.stay_reasons) {
      if (!first) line += ", ";
      first = false;
      append_count(line, (reason + ": ").c_str(), rows);
    }
    line += ')';
  }
  if (tally.interrupted) append_count(line, "; остановлено, не пройдено: ", tally.not_reached);
  // The counts are unsigned, so the comparison also keeps the subtraction from wrapping round.
  if (tally.files > tally.rows) {
    append_count(line, "; файлов без нового имени: ", tally.files - tally.rows);
  }
  if (tally.extra_names > 0) {
    line += "; ";
    line += kTooManyNames;
    append_count(line, " (лишних строк: ", tally.extra_names);
    line += ')';
  }
  return line;
}

std::string count_text(WorkCount what, std::string_view done, std::string_view total) {
  std::string text;
  switch (what) {
    case WorkCount::kRenamed:
      text = "Переименовано ";
      break;
    case WorkCount::kTakenBack:
      text = "Возвращено прежних имён: ";
      break;
    case WorkCount::kDatesRead:
      text = "Прочитано дат: ";
      break;
    case WorkCount::kFileDataRead:
      text = "Прочитано файлов: ";
      break;
  }
  text += done;
  text += " из ";
  text += total;
  return text;
}

}  // namespace zentaro::wording
