#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zentaro {
class FileServices;
}

namespace zentaro::ui {

class Dialogs;

/// Makes `folder`, when given, the current folder, which the main window then
/// lists. One that cannot be entered is reported in the error box ("Cannot
/// open folder <path>.") and the current folder stays as it was: then false.
bool enter_start_folder(const std::optional<std::string>& folder, FileServices& files,
                        Dialogs& dialogs, QWidget* parent = nullptr);

/// Enters the folder that the command line's `paths` name, as
/// enter_start_folder does: one folder, or the folder of the files a file
/// manager handed over. Returns the files' bare names when files were given
/// (the window lists just those) and their folder was entered, else
/// nullopt. Files of more than one
/// folder, or a folder among several paths, are reported in the error box,
/// and the first path's folder is listed whole.
std::optional<std::vector<std::string>> enter_start_paths(const std::vector<std::string>& paths,
                                                          FileServices& files, Dialogs& dialogs,
                                                          QWidget* parent = nullptr);

}  // namespace zentaro::ui
