#pragma once

#include <string>

#include "core/file_services.h"

namespace zentaro::ui {

class NameEditor;

/// The List command's load: the list file at `path` becomes the whole text of
/// `editor`, as one step of its undo. Throws LoadError ("Cannot open file
/// ...", "Text exceeds memo capacity") and leaves the editor as it was.
void read_list_into_editor(FileServices& files, const std::string& path, NameEditor& editor);

}  // namespace zentaro::ui
