/*
 * Turns the command line's paths into the current folder and, where files were named, the
 * selection to list. enter_start_paths() resolves the paths, reports a mixed set, and then leaves
 * the folder change and its error box to enter_start_folder().
 */
#include "ui/app/command_line.h"

#include <QString>

#include "cli/start_paths.h"
#include "core/file_services.h"
#include "ui/common/dialogs.h"
#include "ui/common/display_name.h"

namespace zentaro::ui {
namespace {

// Isolated and marked, so that a right-to-left name cannot reorder the message.
QString decoded(const std::string& path) { return display_name(path); }

}  // namespace

bool enter_start_folder(const std::optional<std::string>& folder, FileServices& files,
                        Dialogs& dialogs, QWidget* parent) {
  // Without a folder the test stops at once: nothing is entered and the result is success.
  if (!folder || files.set_current_dir(*folder)) return true;
  dialogs.show_message(parent, QMessageBox::Critical,
                       QStringLiteral("Cannot open folder %1.").arg(decoded(*folder)));
  return false;
}

std::optional<std::vector<std::string>> enter_start_paths(const std::vector<std::string>& paths,
                                                          FileServices& files, Dialogs& dialogs,
                                                          QWidget* parent) {
  const cli::StartPaths start = cli::resolve_start_paths(files, paths);
  QString problem;
  switch (start.problem) {
    case cli::StartPaths::Problem::kNone:
      break;
    case cli::StartPaths::Problem::kSeveralFolders:
      problem = QStringLiteral("Файлы из разных папок: показана папка %1.");
      break;
    case cli::StartPaths::Problem::kFolderAmongFiles:
      problem = QStringLiteral("Среди файлов есть папка: показана папка %1.");
      break;
  }
  if (!problem.isEmpty()) {
    // Reads the folder unchecked, so every problem kind relies on start.folder being set. The
    // message does not end the work; the folder is still entered below.
    dialogs.show_message(parent, QMessageBox::Critical, problem.arg(decoded(*start.folder)));
  }
  // The selection is dropped on failure, because its bare names would otherwise be looked up in
  // the folder that stayed current.
  if (!enter_start_folder(start.folder, files, dialogs, parent)) return std::nullopt;
  return start.selection;
}

}  // namespace zentaro::ui
