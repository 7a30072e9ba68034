/*
 * Feeds a list view straight from a FolderListing held by reference, so a change to the rows has
 * to run inside update(), between the start and the end of a model reset.
 */
#include "ui/folder_list_model.h"

#include <QFile>
#include <QSize>

namespace zentaro::ui {

FolderListModel::FolderListModel(FolderListing& listing, QObject* parent)
    : QAbstractListModel(parent), listing_(listing) {}

int FolderListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(listing_.count());
}

QVariant FolderListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  if (role == Qt::DisplayRole) {
    return QFile::decodeName(QByteArray::fromStdString(listing_.entry(index.row())));
  }
  if (role == Qt::SizeHintRole) return QSize(1, kRowHeight);
  return {};
}

void FolderListModel::update(const std::function<void()>& change) {
  beginResetModel();
  // Ending the reset in a destructor closes it even when `change` throws.
  struct EndReset {
    FolderListModel* model;
    ~EndReset() { model->endResetModel(); }
  } end_reset{this};
  change();
}

}  // namespace zentaro::ui
