/*
 * Serves names to a completer as a flat list. The model holds pointers, not copies, and data()
 * reads through them at each call, so the strings must neither die nor move before the next
 * offer() or clear().
 */
#include "ui/browse/path_completion_model.h"

#include <QFile>

namespace zentaro::ui {

PathCompletionModel::PathCompletionModel(QObject* parent) : QAbstractListModel(parent) {}

void PathCompletionModel::offer(const QString& typed_folder,
                                std::vector<const std::string*> names) {
  beginResetModel();
  typed_folder_ = typed_folder;
  names_ = std::move(names);
  endResetModel();
}

void PathCompletionModel::clear() { offer(QString(), {}); }

int PathCompletionModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(names_.size());
}

QVariant PathCompletionModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  // Typed folder "src/" and name "main.cpp" give "src/main.cpp" for editing: the prefix must bring
  // its own slash.
  QString name = QFile::decodeName(QByteArray::fromStdString(*names_[index.row()]));
  return role == Qt::EditRole ? typed_folder_ + name : name;
}

}  // namespace zentaro::ui
