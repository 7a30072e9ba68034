#pragma once

#include <QDialog>
#include <QFuture>

#include <string>

#include "core/file_services.h"

class QComboBox;
class QLineEdit;
class QListView;
class QStringListModel;
class QTreeWidget;
class QTreeWidgetItem;

namespace zentaro::ui {

class Dialogs;

/// The folder chooser. Opening a folder in its tree copies its path into the
/// name field; the name field may be typed into, and on OK a path there that
/// is no folder yet is offered for creation (the caller creates it). The
/// chooser itself changes nothing outside: the caller reads where it ended.
/// A folder's files and subfolders are read on a worker: the chooser answers
/// meanwhile, and listed() says when they are in.
class FolderChooser : public QDialog {
  Q_OBJECT

 public:
  /// Opens with `start_folder` in the tree, or the root when that cannot be
  /// opened.
  FolderChooser(FileServices& files, Dialogs& dialogs, const std::string& start_folder,
                QWidget* parent = nullptr);
  /// A reading still under way is dropped.
  ~FolderChooser() override;

  /// Opens `folder` (an absolute path) in the tree. False, and nothing
  /// changes, when it is not a folder. Its path is shown at once; its files
  /// and subfolders once read.
  bool open_folder(const std::string& folder);

  /// Whether the opened folder's files and subfolders are shown (and not
  /// still being read).
  bool is_listed() const { return listed_; }

  /// The folder open in the tree: where the chooser ends, confirmed or not.
  const std::string& opened_folder() const { return opened_; }

  /// The name field's text, as a file-system path; a typed leading "~" or
  /// "~user" names that home folder, as in a shell.
  std::string directory_name() const;

  /// The same path resolved: a relative one counts from the opened folder,
  /// and "." and ".." are taken out. Empty for an empty field.
  std::string resolved_directory_name() const;

 public Q_SLOTS:
  void accept() override;

 Q_SIGNALS:
  /// The opened folder's files and subfolders are in.
  void listed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Reading;
  void read_opened_folder();
  void show_reading(Reading reading);
  void rebuild_tree();
  void rebuild_drives();
  void open_item(QTreeWidgetItem* item);
  void open_drive(int index);

  FileServices& files_;
  Dialogs& dialogs_;
  std::string opened_;
  QTreeWidgetItem* opened_item_ = nullptr;  // the subfolders go under it
  QFuture<void> reading_;
  bool listed_ = false;
  QLineEdit* name_edit_;
  QTreeWidget* tree_;
  QListView* file_view_;
  QStringListModel* file_model_;
  QComboBox* drives_;
};

}  // namespace zentaro::ui
