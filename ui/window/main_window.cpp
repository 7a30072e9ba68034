#include "ui/window/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWhatsThis>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <stdexcept>
#include <thread>

#include "core/batch_rename.h"
#include "core/messages.h"
#include "core/name_list_loader.h"
#include "ui/app/app_icon.h"
#include "ui/app/application.h"
#include "ui/browse/folder_chooser.h"
#include "ui/browse/open_file_dialog.h"
#include "ui/common/dialogs.h"
#include "ui/common/drop_target.h"
#include "ui/common/fixed_palette.h"
#include "ui/common/handler_guard.h"
#include "ui/files/file_list_view.h"
#include "ui/files/folder_list_model.h"
#include "ui/names/name_editor.h"
#include "ui/names/name_list_loading.h"

namespace zentaro::ui {
namespace {

QPushButton* make_button(QWidget* parent, const char* name, const QString& caption,
                         const QString& hint, QRect geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(name));
  button->setToolTip(hint);
  button->setToolTipDuration(2500);
  button->setGeometry(geometry);
  // Enter on a focused button presses it, as Space does.
  button->setAutoDefault(true);
  return button;
}

// Keeps the wait cursor up for as long as a long command works.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// A run shorter than this shows no progress window.
constexpr int kQuietRunMs = 500;
// How often the window looks at the run's progress.
constexpr int kPollMs = 50;

}  // namespace

MainWindow::MainWindow(FileServices& files, Dialogs& dialogs, const std::string& start_folder,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      files_(files),
      dialogs_(dialogs),
      listing_(files, start_folder) {
  setObjectName(QStringLiteral("main_window"));
  setWindowTitle(QStringLiteral("Zentaro"));
  setWindowIcon(app_icon());
  setFont(window_font());
  setPalette(fixed_palette(QColor(192, 192, 192)));
  setAutoFillBackground(true);

  name_editor_ = new NameEditor(this);
  name_editor_->setObjectName(QStringLiteral("name_editor"));
  name_editor_->setGeometry(0, 0, 145, 201);
  name_editor_->setAccessibleName(QStringLiteral("Список новых имён"));
  name_editor_->setAccessibleDescription(
      QStringLiteral("Строка номер k — новое имя файла в строке k списка файлов"));

  model_ = new FolderListModel(listing_, this);
  file_list_ = new FileListView(this);
  file_list_->setObjectName(QStringLiteral("file_list"));
  file_list_->setGeometry(176, 0, 137, 201);
  file_list_->setUniformItemSizes(true);
  file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  file_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  file_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  file_list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  file_list_->setModel(model_);
  file_list_->setAccessibleName(QStringLiteral("Файлы папки"));
  file_list_->setAccessibleDescription(
      QStringLiteral("Файлы выбранной папки по алфавиту, в порядке переименования"));
  pair_panes();

  // The plan follows every edit and every reading of the folder.
  connect(name_editor_, &NameEditor::text_changed, this, &MainWindow::update_plan);
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
          [this] { model_->set_plan(nullptr); });
  connect(model_, &QAbstractItemModel::modelReset, this, &MainWindow::make_plan);

  // Ctrl+Z in the editor undoes an edit; in the file list, the last run.
  undo_run_action_ = new QAction(QStringLiteral("Отменить переименование"), file_list_);
  undo_run_action_->setObjectName(QStringLiteral("undo_run_action"));
  undo_run_action_->setShortcut(QKeySequence::Undo);
  undo_run_action_->setShortcutContext(Qt::WidgetShortcut);
  undo_run_action_->setEnabled(false);
  file_list_->addAction(undo_run_action_);
  file_list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(undo_run_action_, &QAction::triggered, this, &MainWindow::undo_last_run);

  list_button_ = make_button(this, "list_button", QStringLiteral("Список"),
                             QStringLiteral("Загрузка текстового списка"), QRect(40, 208, 65, 25));
  folder_button_ = make_button(this, "folder_button", QStringLiteral("Файлы"),
                               QStringLiteral("Загрузка списка файлов"), QRect(224, 208, 65, 25));
  rename_button_ = make_button(this, "rename_button", QStringLiteral("Переименовать"),
                               QStringLiteral("Переименование файлов в соответствии со списком"),
                               QRect(112, 256, 105, 25));
  QFont bold = window_font();
  bold.setBold(true);
  rename_button_->setFont(bold);
  QPalette maroon = rename_button_->palette();
  // Greyed like the other buttons while a run has them disabled.
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    maroon.setColor(group, QPalette::ButtonText, QColor(128, 0, 0));
  }
  rename_button_->setPalette(maroon);

  setTabOrder(file_list_, name_editor_);
  setTabOrder(name_editor_, folder_button_);
  setTabOrder(folder_button_, list_button_);
  setTabOrder(list_button_, rename_button_);
  file_list_->setFocus();

  connect(rename_button_, &QPushButton::clicked, this, &MainWindow::rename_files);
  connect(folder_button_, &QPushButton::clicked, this, &MainWindow::choose_folder);
  connect(list_button_, &QPushButton::clicked, this, &MainWindow::load_name_list);

  // Window-wide keys, wherever the focus is in this window; dialogs are
  // windows of their own and keep their keys.
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  new QShortcut(QKeySequence(Qt::Key_F1), this, this, &MainWindow::show_about);

  // A list file dropped on the names loads as the List command loads it; a
  // folder dropped on the files is listed as the chooser would list it.
  new DropTarget(
      name_editor_->viewport(), [](const std::string&) { return true; },
      [this](const std::string& path) {
        run_guarded(this, dialogs_, [&] { load_names_from(path); });
      });
  new DropTarget(
      file_list_->viewport(), [this](const std::string& path) { return files_.is_folder(path); },
      [this](const std::string& path) { run_guarded(this, dialogs_, [&] { list_folder(path); }); });

  setFixedSize(313, 281);
  centre_on_screen(*this);
  run_guarded(this, dialogs_, [this] { refresh_listing(); });
}

MainWindow::~MainWindow() {
  // The children go in QWidget's destructor, moving the focus on the way; by
  // then this is no MainWindow for the focus handler to use.
  disconnect(qApp, nullptr, this, nullptr);
}

void MainWindow::pair_panes() {
  // Line k and row k stand on one horizontal line: scrolling either pane
  // scrolls the other to the same row.
  connect(name_editor_, &NameEditor::first_visible_line_changed, file_list_,
          &FileListView::scroll_to_row);
  connect(file_list_, &FileListView::first_visible_row_changed, name_editor_,
          &NameEditor::scroll_to_line);
  connect(name_editor_->verticalScrollBar(), &QScrollBar::rangeChanged, file_list_,
          [this](int, int maximum) { file_list_->set_last_first_row(maximum); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    name_editor_->set_paired_rows(listing_.count());
    file_list_->scroll_to_row(name_editor_->first_visible_line());
  });
  // The row paired with the caret's line is marked, and while the files have
  // the focus, the line paired with their current row.
  connect(name_editor_, &NameEditor::caret_line_changed, file_list_, &FileListView::set_marked_row);
  file_list_->set_marked_row(name_editor_->caret_line());
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    name_editor_->set_marked_line(now == file_list_ ? file_list_->currentIndex().row() : -1);
  });
  connect(file_list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (file_list_->hasFocus()) name_editor_->set_marked_line(current.row());
          });
}

void MainWindow::list_folder(const std::string& folder) {
  // The current folder follows the list: it is where the next chooser starts.
  files_.set_current_dir(folder);
  if (folder == listing_.folder()) return;
  forget_run();
  model_->update([&] { listing_.switch_to(folder); });
}

void MainWindow::show_only(std::vector<std::string> names) {
  forget_run();
  listing_.set_selection(std::move(names));
  run_guarded(this, dialogs_, [this] { refresh_listing(); });
}

void MainWindow::refresh_listing() {
  files_.set_current_dir(listing_.folder());
  model_->update([this] { listing_.refresh(); });
}

void MainWindow::rename_files() {
  if (running_) return;
  run_guarded(this, dialogs_, [this] {
    RunReport report;
    ListingUpdate listing_after;
    bool failed = false;
    {
      WaitCursor wait;
      // Whatever ends the run early, even exhausted memory, gets the one message.
      try {
        report = run_moves(listing_after);
      } catch (...) {
        failed = true;
      }
    }
    if (failed || report.stopped) {
      dialogs_.show_message(nullptr, QMessageBox::NoIcon, messages::kTooManyNames);
    }
    // The renames made before any stop stay: show them, or the next run
    // would pair the names with files that are no longer there.
    WaitCursor wait;
    if (failed) {
      forget_run();  // what it moved is not known
      refresh_listing();
    } else {
      finish_run(std::move(report), std::move(listing_after));
    }
  });
}

void MainWindow::make_plan() {
  // A plan reads the whole folder once more: not before there are names to
  // plan, so that a big folder is listed, and the window up, sooner.
  plan_ = RenamePlan();
  plan_made_ = false;
  update_plan(0);
}

void MainWindow::update_plan(int first_changed_line) {
  if (!plan_made_) {
    if (name_editor_->names().count() == 0) return;
    plan_ = RenamePlan(listing_);
    plan_made_ = true;
    model_->set_plan(&plan_);
    first_changed_line = 0;
  }
  const std::size_t first_change = plan_.update(
      name_editor_->names(), static_cast<std::size_t>(std::max(0, first_changed_line)));
  model_->plan_changed(static_cast<int>(std::min<std::size_t>(first_change, INT_MAX)));
}

void MainWindow::remember_run(const RunReport& report) {
  last_run_ = moves_to_undo(report);
  undo_run_action_->setEnabled(!last_run_.empty());
}

void MainWindow::forget_run() {
  last_run_.clear();
  undo_run_action_->setEnabled(false);
}

void MainWindow::undo_last_run() {
  if (last_run_.empty()) return;
  run_guarded(this, dialogs_, [this] {
    UndoReport undone;
    {
      WaitCursor wait;
      const std::vector<Move> moves = std::move(last_run_);
      forget_run();
      FolderHandle* folder = listing_.opened_folder();
      undone = folder ? undo_moves(*folder, moves) : UndoReport{moves.size(), moves.size()};
      // The files that went back are selected under their old names again.
      std::vector<std::string> back;
      for (const Move& move : moves) back.push_back(move.to);
      listing_.add_to_selection(back);
      refresh_listing();
    }
    if (undone.failed > 0) {
      dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                            QStringLiteral("Не удалось вернуть прежние имена: %1 из %2")
                                .arg(undone.failed)
                                .arg(undone.moves));
    }
  });
}

RunReport MainWindow::run_moves(ListingUpdate& listing_after) {
  // The names and the listing are read by the worker: nothing may edit them
  // until it is done.
  running_ = true;
  QPointer<QWidget> focused = QApplication::focusWidget();
  const QList<QWidget*> controls = {name_editor_, file_list_, rename_button_, folder_button_,
                                    list_button_};
  for (QWidget* control : controls) control->setEnabled(false);
  struct Restore {
    MainWindow* window;
    const QList<QWidget*>& controls;
    QPointer<QWidget>& focused;
    ~Restore() {
      for (QWidget* control : controls) control->setEnabled(true);
      if (focused) focused->setFocus();
      window->running_ = false;
    }
  } restore{this, controls, focused};

  const NameList& names = name_editor_->names();
  const std::size_t total = std::min(names.count(), listing_.count());
  RunControl control;
  RunReport report;
  std::exception_ptr failure;
  std::atomic<bool> finished{false};
  QEventLoop loop;
  std::thread worker([&] {
    try {
      report = rename_rows(names, listing_, &control);
      // Still read-only: the window paints the old rows until it takes these.
      listing_after = prepare_update(listing_, report);
    } catch (...) {
      failure = std::current_exception();
    }
    finished.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<QProgressDialog> progress;
  auto progress_text = [total](std::size_t done) {
    return QStringLiteral("Переименовано %1 из %2").arg(done).arg(total);
  };
  QTimer poll;
  poll.setInterval(kPollMs);
  connect(&poll, &QTimer::timeout, &loop, [&] {
    if (finished.load(std::memory_order_acquire)) {
      loop.quit();
      return;
    }
    const std::size_t done = control.done.load(std::memory_order_relaxed);
    if (!progress && clock.elapsed() >= kQuietRunMs) {
      progress = std::make_unique<QProgressDialog>(this);
      progress->setObjectName(QStringLiteral("rename_progress"));
      progress->setWindowTitle(application_title());
      progress->setWindowModality(Qt::ApplicationModal);
      progress->setAutoClose(false);
      progress->setAutoReset(false);
      progress->setMinimumDuration(0);
      auto* stop_button = new QPushButton(QStringLiteral("Стоп"), progress.get());
      stop_button->setObjectName(QStringLiteral("stop_button"));
      progress->setCancelButton(stop_button);
      // Stop, Esc and closing the window all end the run after the move under way.
      connect(progress.get(), &QProgressDialog::canceled, &loop,
              [&] { control.stop.store(true, std::memory_order_relaxed); });
      progress->setRange(0, int(std::min<std::size_t>(total, INT_MAX)));
      progress->setLabelText(progress_text(done));
      progress->setValue(int(std::min<std::size_t>(done, INT_MAX)));
      centre_on_screen(*progress);
      progress->show();
    } else if (progress) {
      progress->setLabelText(progress_text(done));
      progress->setValue(int(std::min<std::size_t>(done, INT_MAX)));
    }
  });
  poll.start();
  if (!finished.load(std::memory_order_acquire)) loop.exec();
  worker.join();
  progress.reset();
  if (failure) std::rethrow_exception(failure);
  return report;
}

void MainWindow::finish_run(RunReport report, ListingUpdate listing_after) {
  // Every run that moved files ends here, its report at hand.
  remember_run(report);
  files_.set_current_dir(listing_.folder());
  model_->update([&] { listing_.take(std::move(listing_after)); });
}

void MainWindow::choose_folder() {
  run_guarded(this, dialogs_, [this] {
    FolderChooser chooser(files_, dialogs_, files_.current_dir(), this);
    centre_on_screen(chooser);
    const bool confirmed = dialogs_.exec(chooser) == QDialog::Accepted;
    // Cancelled, the next chooser starts where this one's tree was;
    // confirmed, at the folder chosen (list_folder below).
    files_.set_current_dir(chooser.opened_folder());
    if (!confirmed) return;
    // The folder named in the field is the one the user chose: an untouched
    // field names the folder opened in the tree.
    std::string wanted = chooser.resolved_directory_name();
    if (!files_.is_folder(wanted)) {
      if (wanted.empty()) throw std::runtime_error("Unable to create directory");
      // A failure to create goes unreported; the list then shows the tree's folder.
      if (!files_.create_directories(chooser.opened_folder(), wanted)) {
        wanted = chooser.opened_folder();
      }
    }
    list_folder(wanted);
  });
}

void MainWindow::load_name_list() {
  run_guarded(this, dialogs_, [this] {
    std::optional<std::string> chosen;
    {
      OpenFileDialog dialog(files_, dialogs_, previous_list_file_, this);
      if (dialogs_.exec(dialog) != QDialog::Accepted) return;
      chosen = dialog.chosen_path();
    }
    if (!chosen) return;
    previous_list_file_ = *chosen;
    load_names_from(*chosen);
  });
}

void MainWindow::load_names_from(const std::string& path) {
  WaitCursor wait;
  read_list_into_editor(files_, path, *name_editor_);
}

void MainWindow::show_about() {
  if (!about_ && make_about_) about_ = make_about_();
  if (!about_) return;
  about_->show();
  about_->raise();
  about_->activateWindow();
}

bool MainWindow::event(QEvent* event) {
  // Every window hears that What's This mode began; when the press was on
  // this window's caption, show the About window instead of the mode.
  if (event->type() == QEvent::EnterWhatsThisMode && QApplication::activeWindow() != about_) {
    QWhatsThis::leaveWhatsThisMode();
    show_about();
    return true;
  }
  return QWidget::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The run under way reads this window's names and listing: it ends first.
  if (running_) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  Q_EMIT closed();
}

}  // namespace zentaro::ui
