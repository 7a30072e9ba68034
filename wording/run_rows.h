#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/run_recovery.h"

// The words for the rows a run or an undo went through, in UTF-8: the
// command line's lines of such rows, and the window's marks and messages,
// which list the same lines.
namespace zentaro::wording {

/// The reason of a row that a stopped run never reached.
inline constexpr const char* kNotReached = "не пройдено";

/// The file list's words for a row whose file the last run renamed from
/// `old_name`: "переименован из <old_name>".
std::string renamed_from_text(std::string_view old_name);

/// A row that stays, and why: "<old_name>: <reason>".
void append_row_reason_line(std::string& out, std::string_view old_name, std::string_view reason);

/// A file an undo could not put back: "<at> → <old_name>: <why>".
void append_undo_problem_line(std::string& out, std::string_view at, std::string_view old_name,
                              const RecoveryProblem& problem);

/// The window's message for a run that left `unrenamed` of the rows that
/// were to change as they were, or was stopped (`stopped`) with
/// `not_reached` of them left: how many the run renamed of `planned`, how
/// many it could not and how many it did not reach; a stopped run says so
/// on a line of its own first.
std::string run_left_rows_message(std::size_t renamed, std::size_t planned, std::size_t unrenamed,
                                  std::size_t not_reached, bool stopped);

/// The last line of a message's details cut after its first lines: how
/// many more there are.
std::string more_rows_line(std::size_t more);

}  // namespace zentaro::wording
