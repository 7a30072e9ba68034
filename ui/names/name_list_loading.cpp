/*
 * Splits loading into a read that holds any exception as a value and a hand-over that rethrows it
 * or fills the editor, so the two halves can run on different threads.
 */
#include "ui/names/name_list_loading.h"

#include <utility>

#include "core/name_list_loader.h"
#include "ui/names/name_editor.h"

namespace zentaro::ui {

ReadNameList read_name_list(FileServices& files, const std::string& path, TextCapacity capacity) {
  ReadNameList read;
  try {
    read.names.emplace(load_list_file(files, path, {}, capacity));
  } catch (...) {
    // Carried to the window's thread, which reports it as any command's error.
    read.error = std::current_exception();
  }
  return read;
}

void show_read_list(ReadNameList read, NameEditor& editor) {
  if (read.error) std::rethrow_exception(read.error);
  // The names are present here: a read without them carries an error.
  editor.load(std::move(*read.names));
}

void read_list_into_editor(FileServices& files, const std::string& path, NameEditor& editor) {
  show_read_list(read_name_list(files, path, editor.capacity()), editor);
}

}  // namespace zentaro::ui
