#pragma once

#include <QAbstractTableModel>
#include <QFuture>
#include <QIcon>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/collation.h"
#include "core/file_services.h"

namespace zentaro::ui {

/// The entries of one folder for the open-file dialog: its subfolders, then
/// its files, each group in the listing's collation order. Names are kept as
/// the file system's bytes and decoded for display only. Size, type and date
/// are read when a view first asks for a row's, so listing costs what the
/// core's fill costs (the same enumeration and collation) and nothing per row.
class FolderEntriesModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kSize, kType, kDateModified, kColumnCount };

  explicit FolderEntriesModel(FileServices& files, QObject* parent = nullptr);
  /// A reading still under way is dropped.
  ~FolderEntriesModel() override;

  /// Lists `folder` (an absolute path). A folder that cannot be read lists
  /// nothing. It is read once, on a worker; nothing watches it afterwards.
  /// It lists nothing until listed() says its rows are there, and the window
  /// answers meanwhile.
  void list(const std::string& folder);

  /// Whether the rows are those of folder() (and not still being read).
  bool is_listed() const { return listed_; }

  const std::string& folder() const { return folder_; }

  /// The bare name in `row`, exactly as the file system spells it.
  const std::string& name(int row) const;
  bool is_folder(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < folders_.size();
  }

  /// The row of the entry named `name`, if it is listed.
  std::optional<int> row_of(const std::string& name) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 Q_SIGNALS:
  /// The rows of folder() are in.
  void listed();

 private:
  const std::optional<EntryDetails>& details(int row) const;
  void set_entries(const std::string& folder, FolderEntries entries);

  FileServices& files_;
  std::string folder_;
  std::vector<std::string> folders_;
  std::vector<std::string> files_in_folder_;
  QIcon folder_icon_;
  QIcon file_icon_;
  mutable std::unordered_map<int, std::optional<EntryDetails>> details_;
  QFuture<FolderEntries> reading_;
  bool listed_ = false;
};

}  // namespace zentaro::ui
