#pragma once

#include <exception>
#include <optional>
#include <string>

#include "core/file_services.h"
#include "core/name_list.h"

namespace zentaro::ui {

class NameEditor;

/// A list file read for the names pane: its names, or the LoadError that
/// kept it out.
struct ReadNameList {
  std::optional<NameList> names;
  std::exception_ptr error;
};

/// The List command's reading and decoding, which touches no widget and so
/// may run on a worker; `files` must be safe to read from there.
ReadNameList read_name_list(FileServices& files, const std::string& path, TextCapacity capacity);

/// The List command's load: the list file at `path` becomes the whole text of
/// `editor`, as one step of its undo. Throws LoadError ("Cannot open file
/// ...", "Text exceeds memo capacity") and leaves the editor as it was.
void read_list_into_editor(FileServices& files, const std::string& path, NameEditor& editor);

/// Gives `read` to `editor` as read_list_into_editor does, throwing its error.
void show_read_list(ReadNameList read, NameEditor& editor);

}  // namespace zentaro::ui
