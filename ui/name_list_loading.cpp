#include "ui/name_list_loading.h"

#include <QFile>
#include <QPlainTextEdit>

#include "core/name_list_loader.h"

namespace zentaro::ui {

void read_list_into_editor(FileServices& files, const std::string& path, QPlainTextEdit& editor) {
  // LF: the editor splits its text at LF and keeps CR LF pairs as a CR in the line.
  const std::string text = load_list_file(files, path, LineBreak::kLf);
  editor.setPlainText(QFile::decodeName(QByteArray::fromStdString(text)));
}

}  // namespace zentaro::ui
