#pragma once

#include <cstddef>
#include <string>

#include "core/run_recovery.h"

// The words for taking a run back, in UTF-8: the window's messages and the
// command line's lines.
namespace zentaro::wording {

/// The window's question about a run that was cut short in `folder` after
/// `moved` of its `planned` moves.
std::string interrupted_run_question(const std::string& folder, std::size_t moved,
                                     std::size_t planned);

inline constexpr const char* kAlreadyTakenBackMessage = "Это переименование уже возвращено";
inline constexpr const char* kNewerRunStandsMessage =
    "В папке есть более позднее переименование: сначала отмените его";
/// The window's message for an undo that left `failed` of its `moves` files.
std::string undo_failed_message(std::size_t failed, std::size_t moves);

/// The window's warning, and the command line's, that the journal did not
/// record what an undo did (`error`).
std::string undo_unrecorded_message(int error);
std::string undo_unrecorded_line(int error);

/// Why the undo left a file where it is, as the command line says it.
const char* recovery_reason(const RecoveryProblem& problem);

inline constexpr const char* kAlreadyTakenBackLine = "уже возвращено";
/// The command line's line for a folder without a run to take back.
std::string nothing_to_undo_line(const std::string& folder);
/// The command line's line for a folder that is not the run's.
std::string wrong_folder_line(const std::string& folder);

}  // namespace zentaro::wording
