#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "core/file_services.h"
#include "core/folder_listing.h"

class QFileDialog;
class QKeyEvent;
class QListView;
class QPlainTextEdit;
class QPushButton;

namespace zentaro::ui {

class Dialogs;
class FolderListModel;
class PlainFileIcons;

/// The main window: the name editor on the left, the folder's files on the
/// right, and the List, Files and Rename commands.
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  /// Lists the current folder at once; `files` and `dialogs` must outlive it.
  MainWindow(FileServices& files, Dialogs& dialogs, QWidget* parent = nullptr);
  ~MainWindow() override;

  /// The window that F1 and the caption's help button show.
  void set_about_window(QWidget* about) { about_ = about; }

  const FolderListing& listing() const { return listing_; }

 public Q_SLOTS:
  void rename_files();  // Rename
  void choose_folder();  // Files
  void load_name_list();  // List

 Q_SIGNALS:
  /// The window was closed: the program ends.
  void closed();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  void FormKeyDown(QKeyEvent* event);
  bool FormKeyPress(QKeyEvent* event);
  void show_about();
  std::string editor_text() const;

  FileServices& files_;
  Dialogs& dialogs_;
  FolderListing listing_;
  FolderListModel* model_;
  QWidget* about_ = nullptr;
  std::unique_ptr<PlainFileIcons> icons_;

  QPlainTextEdit* name_editor_;
  QListView* file_list_;
  QPushButton* rename_button_;
  QPushButton* folder_button_;
  QPushButton* list_button_;
  QFileDialog* open_dialog_;
};

}  // namespace zentaro::ui
