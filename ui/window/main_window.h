#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/rename_plan.h"

class QAction;
class QPushButton;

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
  /// Lists `start_folder` at once and makes it the current folder; `files`
  /// and `dialogs` must outlive the window.
  MainWindow(FileServices& files, Dialogs& dialogs, const std::string& start_folder,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  /// The window that F1 and the caption's help button show.
  void set_about_window(QWidget* about) { about_ = about; }
  /// Builds that window when it is first asked for, so that start-up does
  /// not wait for it; the window it returns belongs to `this` or the caller.
  void set_about_window_factory(std::function<QWidget*()> make) { make_about_ = std::move(make); }

  const FolderListing& listing() const { return listing_; }
  /// Lists only the files of the listed folder named in `names` (bare
  /// names), which the plan, the runs and undo then work on.
  void show_only(std::vector<std::string> names);

 public Q_SLOTS:
  void rename_files();
  void choose_folder();
  void load_name_list();
  void show_about();
  /// Moves the files of the last run back to their old names, then lists
  /// the folder again; one message tells how many could not go back.
  void undo_last_run();

 Q_SIGNALS:
  /// The window was closed: the program ends.
  void closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  /// Shows `folder` in the file list (reading it only when it is not the
  /// listed folder) and makes it the current folder.
  void list_folder(const std::string& folder);
  /// Reads the listed folder again and makes it the current folder.
  void refresh_listing();
  /// Replaces the names with the list file at `path`; throws LoadError and
  /// keeps the names when it cannot be loaded.
  void load_names_from(const std::string& path);
  void pair_panes();
  /// Plans the names again from `first_changed_line` on and shows the plan
  /// in the file list.
  void update_plan(int first_changed_line);
  /// A new plan for a listing just read.
  void make_plan();
  /// Keeps what `report`'s run moved, for undo_last_run().
  void remember_run(const RunReport& report);
  void forget_run();
  /// Runs the moves, and works out the listing they leave, on a worker
  /// thread while this thread keeps the window painting; returns when the
  /// run has ended. Throws what the run threw.
  RunReport run_moves(ListingUpdate& listing_after);
  /// Where a finished run (complete, stopped by the user, or stopped at a
  /// name without a file) is taken in: shows the files as they now are.
  void finish_run(RunReport report, ListingUpdate listing_after);

  FileServices& files_;
  Dialogs& dialogs_;
  FolderListing listing_;
  FolderListModel* model_;
  QWidget* about_ = nullptr;
  std::string previous_list_file_;  // the open-file dialog starts with it
  RenamePlan plan_;
  bool plan_made_ = false;  // for the listing shown
  std::vector<Move> last_run_;
  std::function<QWidget*()> make_about_;

  NameEditor* name_editor_;
  FileListView* file_list_;
  QPushButton* rename_button_;
  QPushButton* folder_button_;
  QPushButton* list_button_;
  QAction* undo_run_action_;
  bool running_ = false;
};

}  // namespace zentaro::ui
