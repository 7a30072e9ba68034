#pragma once

#include <QDialog>
#include <QFuture>

#include <optional>
#include <string>
#include <vector>

#include "core/collation.h"
#include "core/file_services.h"

class QComboBox;
class QCompleter;
class QLineEdit;
class QModelIndex;
class QToolButton;
class QTableView;

namespace zentaro::ui {

class Dialogs;
class FolderEntriesModel;
class PathCompletionModel;

/// The List command's open-file dialog, on the same folder listing as the
/// main window: a folder's subfolders, then its files, in one collation
/// order. Each folder is read when it is opened and never watched, so the
/// dialog costs nothing once it is gone. Its words are those of Qt's own file
/// dialog, in that dialog's translation contexts, so Qt's translations apply.
class OpenFileDialog : public QDialog {
  Q_OBJECT

 public:
  /// Shows the folder of `previous_choice` (an absolute path, empty the first
  /// time) with that path in the file-name field, which has the focus; without
  /// one, or when its folder is gone, `start_folder` (absolute; / when it is
  /// no folder) and an empty field. `files` and `dialogs` must outlive it.
  OpenFileDialog(FileServices& files, Dialogs& dialogs, const std::string& previous_choice,
                 const std::string& start_folder, QWidget* parent = nullptr);
  ~OpenFileDialog() override;

  /// The chosen file's absolute path, byte for byte as the file system spells
  /// it; nullopt unless the dialog ended by choosing a file.
  const std::optional<std::string>& chosen_path() const { return chosen_; }

  /// The folder shown.
  const std::string& folder() const;

  /// Shows `folder` (absolute, or relative to the folder shown). False, and
  /// nothing changes, when it is no folder.
  bool open_folder(const std::string& folder);

 public Q_SLOTS:
  /// Open: chooses the file named in the field, or goes to the folder named
  /// there; a name that does not exist is reported and the dialog stays. A
  /// typed leading "~" or "~user" names that home folder, as in a shell.
  void accept() override;
  void open_parent();  // Parent Directory
  void go_back();      // Back

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void show_folder(const std::string& folder);
  void activate(const QModelIndex& index);
  void current_row_changed(const QModelIndex& current);
  void choose(const std::string& path);
  void set_field(const std::string& bytes);
  std::string field_bytes() const;
  static std::string typed_path(const QString& text);
  std::string resolve(const std::string& path) const;
  void offer_completions(const QString& text);
  /// Reads another folder's names for the completions, on a worker.
  void read_completions(const std::string& in_folder);
  void rebuild_look_in();

  FileServices& files_;
  Dialogs& dialogs_;
  std::optional<std::string> chosen_;
  std::vector<std::string> back_history_;
  // The field's text as set by the dialog, and the bytes it stands for: a
  // name that is not valid text does not survive decoding and encoding.
  QString field_text_;
  std::string field_bytes_;
  // What the user typed, before the completion list replaced it.
  QString typed_;
  // Another folder's names, kept while the field completes in it.
  std::string completion_folder_;
  std::vector<std::string> completion_names_;
  QFuture<std::vector<std::string>> completion_reading_;

  FolderEntriesModel* entries_;
  PathCompletionModel* completions_;
  QComboBox* look_in_;
  QToolButton* back_button_;
  QToolButton* parent_button_;
  QTableView* entry_view_;
  QLineEdit* name_field_;
  QCompleter* completer_;
  QComboBox* file_types_;
};

}  // namespace zentaro::ui
