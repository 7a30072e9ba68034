/*
 * Words one row of a rename plan, and the date that decided a row's place in the order.
 * append_plan_line() writes into the caller's string, so many rows can share one buffer, and
 * plan_line() wraps it for a single row. A renamed row shows its new name and any warnings;
 * another row shows reason_text() for its fate.
 */
#include "wording/row_text.h"

#include <ctime>

#include "core/batch_rename.h"
#include "core/new_name.h"
#include "core/shown_name.h"

namespace zentaro::wording {

const char* reason_text(RowFate fate) {
  switch (fate) {
    case RowFate::kTakenByStayingFile:
    case RowFate::kTakenByLaterFile:
      return "имя уже занято";
    case RowFate::kRepeated:
      return "имя повторяется";
    case RowFate::kUnchanged:
      return "имя не меняется";
    case RowFate::kInvalid:
      return "недопустимое имя";
    case RowFate::kOutsideFolder:
      return "вне папки";
    case RowFate::kNotWritable:
      return "нет прав на запись";
    case RowFate::kRenamed:
      break;
  }
  return "";
}

void append_plan_line(std::string& out, std::string_view old_name, const PlannedRow& row) {
  append_shown_name(out, old_name);
  if (row.fate == RowFate::kRenamed) {
    out += " → ";
    append_shown_name(out, row.new_name);
    if (becomes_hidden(old_name, row.new_name)) {
      out += " (";
      out += kBecomesHidden;
      out += ')';
    }
    if (!row.after.empty()) {
      out += kAfter;
      append_shown_name(out, row.after);
    }
    // Leaves here so that a renamed row gets no ": " and empty reason after it.
    return;
  }
  out += ": ";
  out += reason_text(row.fate);
  // The name is formed as the line followed by the file's own extension.
  const std::string_view line =
      std::string_view(row.new_name).substr(0, row.new_name.size() - extension_of(old_name).size());
  // Only the part before the extension is tested, so odd bytes in the file's existing extension do
  // not count. Names invalid for another reason are not shown.
  if (row.fate == RowFate::kInvalid && is_damaged_line(line)) {
    out += " (";
    append_shown_name(out, row.new_name);
    out += ')';
  }
}

// Division truncates toward zero, so a negative remainder takes one more second off:
// -1,500,000,000 ns gives -1 and then -2, while 1,500,000,000 ns gives 1.
std::string order_date_text(const FileDate& date, FileOrder by) {
  // Whole seconds, rounded down: a time before 1970 too.
  const std::int64_t seconds = date.ns / 1'000'000'000 - (date.ns % 1'000'000'000 < 0 ? 1 : 0);
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  // The "?" stays in the text when localtime_r() cannot convert the time.
  char shown[32] = "?";
  if (localtime_r(&time, &local)) std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M", &local);
  // `modified_instead` matters only when ordering by the date taken; any other order is worded as
  // a modification time.
  const bool taken = by == FileOrder::kTaken && !date.modified_instead;
  std::string text = taken ? "снято " : "изменено ";
  text += shown;
  if (by == FileOrder::kTaken && date.modified_instead) {
    text += " (нет даты съёмки — по дате изменения)";
  }
  return text;
}

std::string plan_line(std::string_view old_name, const PlannedRow& row) {
  std::string line;
  append_plan_line(line, old_name, row);
  return line;
}

}  // namespace zentaro::wording
