/*
 * Feeds a table view with one folder's subfolders and files, held as two sorted vectors that share
 * a single row numbering. Listing empties the table at once, reads and sorts on a worker, then
 * swaps the result in through the same reset path that emptied it. Painting pulls from there:
 * names come straight from the vectors, while the other columns go through a per-row cache filled
 * on demand. That cache is keyed by row number, so it lives no longer than the current set of
 * rows.
 */
#include "ui/browse/folder_entries_model.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QStyle>

#include "ui/common/async_task.h"
#include "ui/common/worker_pools.h"

namespace zentaro::ui {

FolderEntriesModel::FolderEntriesModel(FileServices& files, QObject* parent)
    : QAbstractTableModel(parent),
      files_(files),
      folder_icon_(QApplication::style()->standardIcon(QStyle::SP_DirIcon)),
      file_icon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

// Cancelling does not wait: the worker may still be inside its read, which is harmless to this
// object because its lambda captures the services and a copy of the path, not `this`.
FolderEntriesModel::~FolderEntriesModel() { reading_.cancel(); }

void FolderEntriesModel::list(const std::string& folder) {
  // The reading owns all it uses, so that a folder left before it is read
  // is dropped without waiting for it. The services outlive every dialog.
  FileServices* files = &files_;
  reading_.cancel();
  // Rows and folder_ change together, so details() can't join an old name to the new folder's path
  // while the reading runs.
  set_entries(folder, {});
  listed_ = false;
  reading_ = run_then(
      WorkerPools::instance().readings(),
      [files, folder](QPromise<FolderEntries>& promise) {
        // Cancellation can't interrupt this call; it is noticed at the checks between the steps.
        FolderEntries entries = files->list_entries(folder);
        // A reading nobody waits for any more is not sorted: in a folder of
        // a million files that is memory the rest of the window needs.
        if (promise.isCanceled()) return;
        const NameCollator collator;
        collator.sort(entries.folders);
        if (promise.isCanceled()) return;
        collator.sort(entries.files);
        promise.addResult(std::move(entries));
      },
      this,
      [this](FolderEntries entries) {
        // Raised before the reset, so that a slot reacting to modelReset already finds is_listed()
        // true.
        listed_ = true;
        set_entries(folder_, std::move(entries));
        Q_EMIT listed();
      });
}

void FolderEntriesModel::set_entries(const std::string& folder, FolderEntries entries) {
  beginResetModel();
  // Row 5 may be another entry after the reset, so cached details must go with the rows.
  details_.clear();
  folder_ = folder;
  folders_ = std::move(entries.folders);
  files_in_folder_ = std::move(entries.files);
  endResetModel();
}

// With 3 folders, row 5 is files_in_folder_[2]. A row past the end, or a negative one, which wraps
// to a huge index, makes at() throw.
const std::string& FolderEntriesModel::name(int row) const {
  const auto index = static_cast<std::size_t>(row);
  return index < folders_.size() ? folders_[index] : files_in_folder_.at(index - folders_.size());
}

// The inverse of name(): a linear search comparing exact bytes, folders first.
std::optional<int> FolderEntriesModel::row_of(const std::string& name) const {
  for (std::size_t i = 0; i < folders_.size(); ++i) {
    if (folders_[i] == name) return static_cast<int>(i);
  }
  for (std::size_t i = 0; i < files_in_folder_.size(); ++i) {
    if (files_in_folder_[i] == name) return static_cast<int>(folders_.size() + i);
  }
  return std::nullopt;
}

int FolderEntriesModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent has no rows.
  return parent.isValid() ? 0 : static_cast<int>(folders_.size() + files_in_folder_.size());
}

int FolderEntriesModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

const std::optional<EntryDetails>& FolderEntriesModel::details(int row) const {
  auto found = details_.find(row);
  if (found == details_.end()) {
    std::string path = folder();
    // The root already ends in a slash: "/" gives "/etc", "/home" gives "/home/etc".
    if (path.empty() || path.back() != '/') path += '/';
    path += name(row);
    // Read synchronously on the calling thread. An empty result is cached too, so a failed read
    // isn't repeated at every repaint. The returned reference survives later insertions, but not
    // set_entries().
    found = details_.emplace(row, files_.details(path)).first;
  }
  return found->second;
}

QVariant FolderEntriesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const int row = index.row();
  if (role == Qt::DecorationRole && index.column() == kName) {
    return is_folder(row) ? folder_icon_ : file_icon_;
  }
  if (role == Qt::TextAlignmentRole && index.column() == kSize) {
    return QVariant(Qt::AlignTrailing | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  // Returned before details() is reached, so showing names costs no file access.
  if (index.column() == kName) return QFile::decodeName(QByteArray::fromStdString(name(row)));

  // The words and formats of Qt's own file system model.
  const std::optional<EntryDetails>& entry = details(row);
  switch (index.column()) {
    case kSize:
      if (is_folder(row) || !entry) return QString();
      return QLocale::system().formattedDataSize(static_cast<qint64>(entry->size));
    case kType:
      if (is_folder(row)) {
        // Context, text and disambiguation together form the key into Qt's own translations;
        // changing one loses the translated word.
        return QCoreApplication::translate("QAbstractFileIconProvider", "Folder",
                                           "All other platforms");
      }
      if (entry && entry->kind == EntryDetails::Kind::kDanglingLink) {
        return QCoreApplication::translate("QAbstractFileIconProvider", "Shortcut",
                                           "All other platforms");
      }
      return QCoreApplication::translate("QAbstractFileIconProvider", "File");
    case kDateModified:
      if (!entry) return QString();
      return QLocale::system().toString(QDateTime::fromSecsSinceEpoch(entry->modified),
                                        QLocale::ShortFormat);
    default:
      return {};
  }
}

QVariant FolderEntriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
    // Row headers and other roles keep Qt's defaults, such as numbering from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
  }
  switch (section) {
    case kName:
      return QCoreApplication::translate("QFileSystemModel", "Name");
    case kSize:
      return QCoreApplication::translate("QFileSystemModel", "Size");
    case kType:
      return QCoreApplication::translate("QFileSystemModel", "Type", "All other platforms");
    case kDateModified:
      return QCoreApplication::translate("QFileSystemModel", "Date Modified");
    default:
      return {};
  }
}

Qt::ItemFlags FolderEntriesModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace zentaro::ui
