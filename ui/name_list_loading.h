#pragma once

#include <string>

#include "core/file_services.h"

class QPlainTextEdit;

namespace zentaro::ui {

/// The List command's load: the list file at `path` becomes the whole text of
/// `editor`, its line breaks the editor's own. Throws LoadError ("Cannot open
/// file ...", "Text exceeds memo capacity") and leaves the editor as it was.
void read_list_into_editor(FileServices& files, const std::string& path, QPlainTextEdit& editor);

}  // namespace zentaro::ui
