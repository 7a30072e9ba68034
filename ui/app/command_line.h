#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zentaro {
class FileServices;
}

namespace zentaro::ui {

class Dialogs;

/// What the command line asks for.
struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kError };

  Action action = Action::kRun;
  /// The folder to list, byte for byte as given; none for the start folder.
  std::optional<std::string> folder;
  /// For kError: what was not understood, one line without a period.
  std::string error;
};

/// Reads the arguments that follow the program's name, left to right:
/// `--help` (or `-h`) and `--version` end the reading with that action; `--`
/// makes every later argument a folder, whatever it starts with; one other
/// argument is the folder. A second folder or an unknown option is kError.
/// Qt's own options are not read: the program takes none from the command line.
CommandLine parse_command_line(const std::vector<std::string>& arguments);

/// The text `--help` prints.
std::string usage_text();

/// The text `--version` prints: "zentaro" and the version.
std::string version_text();

/// Answers the command lines that need no window: prints the usage or the
/// version to `out` (exit status 0), or the error and a hint to `err` (2).
/// Nothing for kRun.
std::optional<int> answer_without_window(const CommandLine& command, std::FILE* out,
                                         std::FILE* err);

/// Makes `folder`, when given, the current folder, which the main window then
/// lists. One that cannot be entered is reported in the error box ("Cannot
/// open folder <path>.") and the current folder stays as it was.
void enter_start_folder(const std::optional<std::string>& folder, FileServices& files,
                        Dialogs& dialogs, QWidget* parent = nullptr);

}  // namespace zentaro::ui
