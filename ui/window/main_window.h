#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/run_journal.h"
#include "ui/names/name_list_loading.h"
#include "ui/session/rename_session.h"

class QAction;
class QProgressDialog;
class QPushButton;
class QTimer;

namespace zentaro::ui {

class Dialogs;
class FileListView;
class FolderListModel;
class NameEditor;

/// The main window. On screen: the name editor on the left (`name_editor_`),
/// the listed folder's files on the right (`file_list_`), "Список" below the
/// editor (`list_button_`), "Файлы" below the files (`folder_button_`) and
/// "Переименовать" at the bottom (`rename_button_`).
class MainWindow : public QWidget {
  Q_OBJECT

 public:
  /// Lists `start_folder` at once, where the dialogs then start; `files`
  /// and `dialogs` must outlive the window. With a `journal`, runs are
  /// written to it, and those it holds for a folder listed (the start folder
  /// too) can be taken back.
  MainWindow(FileServices& files, Dialogs& dialogs, const std::string& start_folder,
             std::shared_ptr<RunJournal> journal = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  /// The window that F1 and the caption's help button show.
  void set_about_window(QWidget* about) { about_ = about; }
  /// Builds that window when it is first asked for, so that start-up does
  /// not wait for it; the window it returns belongs to `this` or the caller.
  void set_about_window_factory(std::function<QWidget*()> make) { make_about_ = std::move(make); }

  const FolderListing& listing() const;
  /// What the window shows and commands.
  RenameSession& session() { return *session_; }
  /// Whether a list file is being read into the names.
  bool reading_names() const { return reading_names_; }

 public Q_SLOTS:
  void rename_files();
  void choose_folder();
  void load_name_list();
  void show_about();
  /// Moves the files of the last run not yet taken back to their old names,
  /// then lists the folder again; one message tells how many could not go
  /// back. Repeated, it goes on down the runs of the session.
  void undo_last_run();

 Q_SIGNALS:
  /// The window was closed: the program ends.
  void closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  /// Shows `folder` in the file list (reading it only when it is not the
  /// listed folder), where the dialogs then start.
  void list_folder(const std::string& folder);
  /// Replaces the names with the list file at `path`, or reports why it
  /// cannot be loaded and keeps the names. The list is read on a worker;
  /// Rename waits for it, and when it takes more than a moment the names
  /// pane, List and Rename are off meanwhile.
  void load_names_from(const std::string& path);
  /// A reading that outlasts a moment: the wait cursor, and the controls off.
  void show_names_reading();
  void names_read(ReadNameList read);
  /// The controls on or off for what is under way: a run or an undo takes
  /// them all, a list's reading the names and the commands that use them.
  void enable_controls();
  void pair_panes();
  /// "Разрешить сдвиги и обмены": for this session only, off at every start.
  void set_up_chains_action();
  void set_up_order_menu();
  /// Checks the order in force in the menu and says it in the file list's
  /// tooltip and accessible description.
  void show_order();
  void show_session();
  /// While a run or an undo works: controls disabled, the wait cursor, and
  /// after a moment the progress window with Stop; the wait cursor and the
  /// progress window while the files' dates are read.
  void work_started(RenameSession::Work work, std::size_t total);
  /// True for the work that disables the controls: a run or an undo.
  static bool run_or_undo(RenameSession::Work work);
  void show_progress(std::size_t done, std::size_t total);
  void work_ended();
  void run_finished(const RunOutcome& outcome);
  void undo_finished(const UndoOutcome& outcome);

  FileServices& files_;
  Dialogs& dialogs_;
  RenameSession* session_;
  FolderListModel* model_;
  QWidget* about_ = nullptr;
  std::string previous_list_file_;  // the open-file dialog starts with it
  // Where the folder chooser starts, and the open-file dialog without a
  // previous choice: the folder last listed or read again, or where the last
  // chooser's tree was.
  std::string current_folder_;
  std::function<QWidget*()> make_about_;

  NameEditor* name_editor_;
  FileListView* file_list_;
  QPushButton* rename_button_;
  QPushButton* folder_button_;
  QPushButton* list_button_;
  QAction* undo_run_action_;
  QList<QAction*> order_actions_;  // one per FileOrder, in its order
  QAction* reverse_action_ = nullptr;
  QAction* chains_action_ = nullptr;
  QTimer* progress_delay_;
  QProgressDialog* progress_ = nullptr;
  RenameSession::Work work_ = RenameSession::Work::kNone;  // under way, shown
  std::size_t work_total_ = 0;
  std::size_t work_done_ = 0;
  QPointer<QWidget> focused_before_work_;
  QTimer* names_moment_;
  bool reading_names_ = false;
  bool names_reading_shown_ = false;  // the controls are off for it
  bool asking_about_run_ = false;
  QElapsedTimer since_last_run_;
  QPointer<QWidget> focused_before_reading_;
};

}  // namespace zentaro::ui
