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
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  /// Lists the current folder at once; `files` and `dialogs` must outlive it.
  TForm1(FileServices& files, Dialogs& dialogs, QWidget* parent = nullptr);
  ~TForm1() override;

  /// The window that F1 and the caption's help button show.
  void set_about_window(QWidget* about) { about_ = about; }

  const TFolderListing& listing() const { return listing_; }

 public Q_SLOTS:
  void Button1Click();  // Rename
  void Button2Click();  // Files
  void Button3Click();  // List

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
  TFolderListing listing_;
  FolderListModel* model_;
  QWidget* about_ = nullptr;
  std::unique_ptr<PlainFileIcons> icons_;

  QPlainTextEdit* Memo1;
  QListView* FileListBox1;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QFileDialog* OpenDialog1;
};

}  // namespace zentaro::ui
