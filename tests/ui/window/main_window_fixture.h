/*
 * Builds the surroundings a main window test runs in and reads back what the window shows.
 * init_test makes two empty scratch folders and a blank dialog script; the test then calls
 * make_window, which fills the folder before the window reads it. Tests go on changing files_ and
 * dialogs_ after that, and the window sees the change, as it works with these same objects. The
 * session does its work in the background, so a test calls idle before it compares results, and
 * cleanup_test takes the window down before its folders.
 */
#pragma once

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>
#include <QWhatsThis>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/run_journal.h"
#include "tests/support/gated_file_services.h"
#include "tests/support/scratch_dir.h"
#include "tests/ui/scripted_dialogs.h"
#include "ui/app/application.h"
#include "ui/browse/folder_chooser.h"
#include "ui/browse/open_file_dialog.h"
#include "ui/common/accessibility.h"
#include "ui/files/file_list_view.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/session/rename_session.h"
#include "ui/window/main_window.h"
#include "wording/row_text.h"

using zentaro::PosixFileServices;
using zentaro::testing::GatedFileServices;
using zentaro::testing::ScratchDir;
using zentaro::testing::ScriptedDialogs;
using zentaro::testing::write_file;
using zentaro::ui::FolderChooser;
using zentaro::ui::MainWindow;
using zentaro::ui::NameEditor;
using zentaro::ui::OpenFileDialog;

// What every test of the main window needs: a scratch folder, scripted
// dialogs, the window, and ways to read its controls.
class MainWindowFixture {
 protected:
  std::unique_ptr<ScratchDir> dir_;
  // The runs' journal, apart from the folder; undo takes runs back from it.
  std::unique_ptr<ScratchDir> state_;
  GatedFileServices files_;
  ScriptedDialogs dialogs_;
  // Declared last, so that it is destroyed before the files and dialogs it uses.
  std::unique_ptr<MainWindow> window_;

  template <typename T>
  T* control(const char* name) {
    // Both the type and the object name must match. A miss ends the program, so callers use the
    // pointer unchecked.
    T* found = window_->findChild<T*>(QLatin1String(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }

  QStringList rows() {
    QStringList names;
    auto* model = control<QListView>("file_list")->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      // Each name is shown isolated from its surroundings.
      QString shown = model->data(model->index(row, 0)).toString();
      names << shown.remove(QChar(0x2068)).remove(QChar(0x2069));
    }
    return names;
  }

  // A name as the file list shows it.
  static QString isolated(const QString& name) { return QChar(0x2068) + name + QChar(0x2069); }

  QString editor_text() {
    // The text is a view with no promised terminator, so its size goes along.
    std::string_view text = control<NameEditor>("name_editor")->names().text();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
  }

  QStringList on_disk() {
    QStringList names;
    for (const auto& [path, content] : zentaro::testing::snapshot(dir_->path())) {
      names << QString::fromStdString(path);
    }
    return names;
  }

  void type_names(const QStringList& lines) {
    auto* editor = control<NameEditor>("name_editor");
    for (int i = 0; i < lines.size(); ++i) {
      // Return goes between the lines only: {"a", "b"} is typed as a, Return, b.
      if (i > 0) QTest::keyClick(editor, Qt::Key_Return);
      QTest::keyClicks(editor, lines[i]);
    }
  }

  void make_window(const QStringList& file_names) {
    for (const QString& name : file_names) {
      // The content keeps the first name, which tells the files apart even after a rename.
      write_file(*dir_ / name.toStdString(), "content of " + name.toStdString());
    }
    window_ = std::make_unique<MainWindow>(
        files_, dialogs_, dir_->path(), std::make_shared<zentaro::RunJournal>(*state_ / "journal"));
    idle();
  }

  // Waits for the session's work (reading, run, undo) and a list's reading
  // to end.
  void idle() {
    // QTRY_VERIFY handles events while it polls, so queued results can arrive; a plain loop would
    // starve them.
    QTRY_VERIFY(!window_->session().busy() && !window_->reading_names() &&
                control<QWidget>("list_button")->isEnabled());
  }

  void init_test_case() { zentaro::ui::install_window_accessibility(); }

  void init_test() {
    dir_ = std::make_unique<ScratchDir>();
    state_ = std::make_unique<ScratchDir>();
    dialogs_ = ScriptedDialogs();
  }

  void cleanup_test() {
    // The window goes first, while the folder it lists and its journal still exist.
    window_.reset();
    dir_.reset();
    state_.reset();
    // A dialog or window left behind by the test shows up here.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
  }
};
