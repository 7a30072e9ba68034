#pragma once

#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/name_list_loader.h"
#include "core/run_journal.h"

// The words for a failure of the work as a whole, in UTF-8: the window's
// messages are sentences, the command line's lines follow "zentaro: ".
namespace zentaro::wording {

/// The command line's line for a run or an undo refused because another is
/// under way in the folder.
inline constexpr const char* kRunUnderWayLine = "в папке уже идёт переименование";
/// The command line's line for work that ran out of memory.
inline constexpr const char* kOutOfMemoryLine = "недостаточно памяти";

/// `text` followed by ": " and the system's words for `error`; `text`
/// alone for 0.
std::string with_reason(std::string text, int error);

/// The window's message for a run or an undo that failed; empty for kNone.
std::string failure_message(const Failure& failure);

/// The command line's line for a run that failed.
std::string failure_line(const Failure& failure);

/// The command line's line for a folder that cannot be opened (`error`).
std::string unopened_folder_line(const std::string& folder, int error);

/// The window's message for a folder whose reading failed with `error`.
std::string unreadable_folder_message(const std::string& folder, int error);

/// The window's message for the files a run left at temporary names.
std::string left_at_temporary_message(const std::vector<std::string>& names);

/// The window's warning, and the command line's, that the journal did not
/// record how a run ended (`error`).
std::string run_unrecorded_message(int error);
std::string run_unrecorded_line(int error);

/// After a run that made the journal drop the oldest runs of its folder
/// that could still have been taken back; the window shows it as it is,
/// the command line after "предупреждение: ".
inline constexpr const char* kOldestRunsForgotten =
    "самые старые переименования в этой папке больше нельзя отменить";

/// The command line's line for a journal that an undo cannot use.
std::string journal_failure_line(const JournalError& error);

/// The command line's line for a list of names that cannot be read.
std::string list_failure_line(const LoadError& error);

}  // namespace zentaro::wording
