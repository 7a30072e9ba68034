#pragma once

#include <string>

namespace zentaro {
enum class RowFate;
}

// The program's own texts that the core's failures carry or the window shows.
namespace zentaro::messages {

inline constexpr const char* kTooManyNames = "Число строк превышает количество файлов";
inline constexpr const char* kTextExceedsCapacity = "Text exceeds memo capacity";
/// The warning on a row whose file a run makes hidden.
inline constexpr const char* kBecomesHidden = "файл станет скрытым";
/// Followed by ": ", the folder and the system's words.
inline constexpr const char* kFolderStoppedAnswering = "Папка перестала отвечать";

/// After a run that made the journal drop the oldest runs of its folder
/// that could still have been taken back.
inline constexpr const char* kOldestRunsForgotten =
    "самые старые переименования в этой папке больше нельзя отменить";

/// "Cannot open file <path>".
inline std::string cannot_open_file(const std::string& path) { return "Cannot open file " + path; }

/// Why a planned row stays as it is, as the file list's tooltip and the
/// command line say it; empty for a row that is renamed.
const char* reason_text(RowFate fate);

}  // namespace zentaro::messages
