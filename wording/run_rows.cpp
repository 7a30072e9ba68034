/*
 * Builds lines about single rows of a run or an undo, and the message that counts them. The line
 * functions append to the caller's string, and the undo line reuses the row-reason line for its
 * second half.
 */
#include "wording/run_rows.h"

#include "core/shown_name.h"
#include "wording/number_text.h"
#include "wording/undo_text.h"

namespace zentaro::wording {

std::string renamed_from_text(std::string_view old_name) {
  std::string text = "переименован из ";
  append_shown_name(text, old_name);
  return text;
}

void append_row_reason_line(std::string& out, std::string_view old_name, std::string_view reason) {
  append_shown_name(out, old_name);
  out += ": ";
  out += reason;
}

void append_undo_problem_line(std::string& out, std::string_view at, std::string_view old_name,
                              const RecoveryProblem& problem) {
  append_shown_name(out, at);
  out += " → ";
  append_row_reason_line(out, old_name, recovery_reason(problem));
}

// With 3 renamed of 5, 1 unrenamed, 1 not reached and `stopped` set, the second line reads
// "Переименовано: 3 из 5; не удалось переименовать: 1; не пройдено: 1". A zero `unrenamed` is left
// out, but a stopped run states `not_reached` even when it is 0.
std::string run_left_rows_message(std::size_t renamed, std::size_t planned, std::size_t unrenamed,
                                  std::size_t not_reached, bool stopped) {
  std::string text = stopped ? "Переименование остановлено.\n" : "";
  text += "Переименовано: " + grouped_number(renamed) + " из " + grouped_number(planned);
  if (unrenamed > 0) text += "; не удалось переименовать: " + grouped_number(unrenamed);
  if (stopped) text += std::string("; ") + kNotReached + ": " + grouped_number(not_reached);
  return text;
}

std::string more_rows_line(std::size_t more) { return "… и ещё " + grouped_number(more); }

}  // namespace zentaro::wording
