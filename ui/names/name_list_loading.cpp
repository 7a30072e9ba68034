#include "ui/names/name_list_loading.h"

#include "core/name_list_loader.h"
#include "ui/names/name_editor.h"

namespace zentaro::ui {

void read_list_into_editor(FileServices& files, const std::string& path, NameEditor& editor) {
  editor.load(NameList(load_list_file(files, path, {}, editor.capacity())));
}

}  // namespace zentaro::ui
