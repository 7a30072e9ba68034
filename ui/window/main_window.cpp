#include "ui/window/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QWhatsThis>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <stdexcept>
#include <tuple>

#include "core/batch_rename.h"
#include "core/name_list_loader.h"
#include "core/run_recovery.h"
#include "ui/app/app_icon.h"
#include "ui/app/application.h"
#include "ui/browse/folder_chooser.h"
#include "ui/browse/open_file_dialog.h"
#include "ui/common/async_task.h"
#include "ui/common/context_menu_key.h"
#include "ui/common/dialogs.h"
#include "ui/common/drop_target.h"
#include "ui/common/fixed_palette.h"
#include "ui/common/handler_guard.h"
#include "ui/common/number_text.h"
#include "ui/common/worker_pools.h"
#include "ui/files/file_list_view.h"
#include "ui/files/folder_list_model.h"
#include "ui/files/thumbnail_loader.h"
#include "ui/names/find_replace_dialog.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/name_list_loading.h"
#include "ui/names/template_dialog.h"
#include "ui/session/rename_session.h"
#include "wording/failure_text.h"
#include "wording/number_text.h"
#include "wording/row_text.h"
#include "wording/run_rows.h"
#include "wording/run_summary.h"
#include "wording/undo_text.h"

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

// A run shorter than this shows no progress window.
constexpr int kQuietRunMs = 500;

// The words come in UTF-8 from the wording shared with the command line.
QString words(const std::string& text) { return QString::fromStdString(text); }

// A list read within this moment shows as if read at once: the controls stay
// on. Short enough that the names pane never seems to lag.
constexpr int kListMomentMs = 25;

// A message's details list this many files at most: a million lines would
// take the message box a long while to lay out, and nobody reads them.
constexpr std::size_t kDetailLines = 1000;

// One line a file, `count` of them, each appended by `line(out, i)`, cut
// after kDetailLines.
template <typename Line>
QString detail_lines(std::size_t count, Line line) {
  std::string text;
  for (std::size_t i = 0; i < std::min(count, kDetailLines); ++i) {
    if (i > 0) text += '\n';
    line(text, i);
  }
  if (count > kDetailLines) text += '\n' + wording::more_rows_line(count - kDetailLines);
  return words(text);
}

// What a run left of the rows that were to change, file by file, as the
// command line lists them.
QString left_rows_details(const RunOutcome& outcome) {
  const RunReport& report = *outcome.report;
  const std::size_t unrenamed = outcome.unrenamed_rows.size();
  return detail_lines(
      unrenamed + outcome.not_reached_rows.size(), [&](std::string& out, std::size_t i) {
        if (i < unrenamed) {
          const std::size_t k = outcome.unrenamed_rows[i];
          wording::append_row_reason_line(out, report.old_name(k), std::strerror(report.error(k)));
        } else {
          wording::append_row_reason_line(
              out, report.old_name(outcome.not_reached_rows[i - unrenamed]), wording::kNotReached);
        }
      });
}

// The files an undo could not put back, and why, as the command line lists them.
QString undo_problem_details(const UndoOutcome& outcome) {
  return detail_lines(outcome.problems.size(), [&](std::string& out, std::size_t i) {
    const RecoveryProblem& problem = outcome.problems[i];
    const RunRow* row = outcome.run ? outcome.run->find(problem.row) : nullptr;
    const std::string& at = problem.where.empty() && row ? row->new_name : problem.where;
    wording::append_undo_problem_line(out, at, row ? row->old_name : std::string(), problem);
  });
}

}  // namespace

MainWindow::MainWindow(FileServices& files, Dialogs& dialogs, const std::string& start_folder,
                       std::shared_ptr<RunJournal> journal, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowContextHelpButtonHint),
      files_(files),
      dialogs_(dialogs),
      current_folder_(start_folder) {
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

  session_ = new RenameSession(files, this);
  session_->set_journal(std::move(journal));
  model_ = new FolderListModel(*session_, this);
  file_list_ = new FileListView(this);
  file_list_->setObjectName(QStringLiteral("file_list"));
  file_list_->setGeometry(176, 0, 137, 201);
  file_list_->setUniformItemSizes(true);
  file_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  file_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  file_list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  file_list_->setModel(model_);
  file_list_->set_thumbnails(
      new ThumbnailLoader(files_, ThumbnailLoader::default_cache_home(), file_list_));
  file_list_->setAccessibleName(QStringLiteral("Файлы папки"));
  pair_panes();

  // The plan follows every edit; the session plans again after every
  // reading of the folder.
  connect(name_editor_, &NameEditor::text_about_to_change, session_, &RenameSession::release_names);
  connect(name_editor_, &NameEditor::text_changed, session_, [this](int first_changed_line) {
    session_->set_names(name_editor_->names(), static_cast<std::size_t>(first_changed_line));
  });

  // Ctrl+Z in the editor undoes an edit; in the file list, the last run.
  undo_run_action_ = new QAction(QStringLiteral("&Отменить переименование"), file_list_);
  undo_run_action_->setObjectName(QStringLiteral("undo_run_action"));
  undo_run_action_->setShortcut(QKeySequence::Undo);
  undo_run_action_->setShortcutContext(Qt::WidgetShortcut);
  undo_run_action_->setShortcutVisibleInContextMenu(true);
  undo_run_action_->setEnabled(false);
  file_list_->addAction(undo_run_action_);
  file_list_->setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(undo_run_action_, &QAction::triggered, this, &MainWindow::undo_last_run);
  set_up_chains_action();
  set_up_order_menu();
  // The commands that take the listed files share the listing's rows, and
  // let go of them before the listing does, so that it frees them on its worker.
  NameCommands* commands = &name_editor_->commands();
  commands->set_file_names(session_->listing().shared_entries());
  connect(session_, &RenameSession::listing_about_to_change, this,
          [commands] { commands->set_file_names(nullptr); });
  connect(session_, &RenameSession::listing_changed, this, [this, commands] {
    commands->set_file_names(session_->listing().shared_entries());
    // A folder read again, after a run or an undo too, is where the dialogs
    // start, as one listed is; one that could not be opened is not.
    if (session_->listing().opened_folder()) current_folder_ = session_->listing().folder();
  });
  connect(commands, &NameCommands::template_asked, this, [this] {
    TemplateDialog dialog(name_editor_, session_);
    dialog.exec();
  });
  FindReplaceDialog::add_find_again_keys(*name_editor_);
  add_context_menu_key(name_editor_);

  names_moment_ = new QTimer(this);
  names_moment_->setSingleShot(true);
  names_moment_->setInterval(kListMomentMs);
  connect(names_moment_, &QTimer::timeout, this, &MainWindow::show_names_reading);

  progress_delay_ = new QTimer(this);
  progress_delay_->setSingleShot(true);
  progress_delay_->setInterval(kQuietRunMs);
  connect(progress_delay_, &QTimer::timeout, this,
          [this] { show_progress(work_done_, work_total_); });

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
  show_session();
  run_guarded(this, dialogs_, [&] { session_->list_folder(start_folder); });
}

void MainWindow::set_up_chains_action() {
  chains_action_ = new QAction(QStringLiteral("Разрешить сдвиги и обмены"), file_list_);
  chains_action_->setObjectName(QStringLiteral("chains_action"));
  chains_action_->setCheckable(true);
  chains_action_->setChecked(session_->chains_allowed());
  connect(chains_action_, &QAction::toggled, session_, &RenameSession::allow_chains);
  file_list_->addAction(chains_action_);
}

void MainWindow::set_up_order_menu() {
  auto* order = new QMenu(QStringLiteral("&Порядок"), file_list_);
  order->menuAction()->setObjectName(QStringLiteral("order_menu"));
  auto* group = new QActionGroup(order);
  for (const auto& [name, words, by] :
       {std::tuple("order_name", "по &имени", FileOrder::kName),
        std::tuple("order_natural", "по имени, &числа по значению", FileOrder::kNatural),
        std::tuple("order_modified", "по дате из&менения", FileOrder::kModified),
        std::tuple("order_taken", "по дате &съёмки", FileOrder::kTaken)}) {
    QAction* action = order->addAction(QString::fromUtf8(words));
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    action->setData(static_cast<int>(by));
    group->addAction(action);
    order_actions_.append(action);
  }
  order->addSeparator();
  reverse_action_ = order->addAction(QStringLiteral("в &обратном порядке"));
  reverse_action_->setObjectName(QStringLiteral("order_reverse"));
  reverse_action_->setCheckable(true);
  auto choose = [this] {
    ListingOrder chosen;
    for (QAction* action : order_actions_) {
      if (action->isChecked()) chosen.by = static_cast<FileOrder>(action->data().toInt());
    }
    chosen.reverse = reverse_action_->isChecked();
    session_->set_order(chosen);
    show_order();  // a refused choice goes back to the order in force
  };
  for (QAction* action : order_actions_) connect(action, &QAction::triggered, this, choose);
  connect(reverse_action_, &QAction::triggered, this, choose);
  file_list_->addAction(order->menuAction());
  // An interrupted reading falls back to the name order; a change of order
  // stopped leaves the previous one.
  connect(session_, &RenameSession::listing_changed, this, &MainWindow::show_order);
  // A choice the busy session would refuse is not offered. The actions
  // themselves are greyed, so that no shortcut or trigger() gets through.
  connect(session_, &RenameSession::busy_changed, this, [this](bool busy) {
    for (QAction* action : order_actions_) action->setEnabled(!busy);
    reverse_action_->setEnabled(!busy);
    if (!busy) show_order();
  });
  show_order();
}

void MainWindow::show_order() {
  const ListingOrder order = session_->listing().order();
  for (QAction* action : order_actions_) {
    action->setChecked(action->data().toInt() == static_cast<int>(order.by));
  }
  reverse_action_->setChecked(order.reverse);
  // The entries' words as the menu draws them, without the & of their letters.
  QString words =
      QStringLiteral("Порядок: ") + order_actions_[static_cast<int>(order.by)]->iconText();
  if (order.reverse) words += QStringLiteral(", ") + reverse_action_->iconText();
  file_list_->setToolTip(words);
  file_list_->set_description(QStringLiteral("Файлы выбранной папки в порядке переименования. ") +
                              words);
}

const FolderListing& MainWindow::listing() const { return session_->listing(); }

void MainWindow::show_session() {
  connect(session_, &RenameSession::history_changed, this,
          [this](std::size_t runs) { undo_run_action_->setEnabled(runs > 0); });
  connect(session_, &RenameSession::work_started, this, &MainWindow::work_started);
  connect(session_, &RenameSession::progress, this, &MainWindow::show_progress);
  connect(session_, &RenameSession::run_finished, this, &MainWindow::run_finished);
  // Counted from when the window answers again, after what the run had to
  // say (connected after it): a double-click is one run.
  connect(session_, &RenameSession::run_finished, this, [this] {
    since_last_run_.start();
    QTimer::singleShot(0, this, [this] { since_last_run_.start(); });
  });
  connect(session_, &RenameSession::undo_finished, this, &MainWindow::undo_finished);
  connect(session_, &RenameSession::folder_unreadable, this,
          [this](const std::string& folder, int error) {
            work_ended();
            dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                                  words(wording::unreadable_folder_message(folder, error)));
          });
  connect(session_, &RenameSession::interrupted_run_found, this, [this](const InterruptedRun& run) {
    // One question at a time: a second one waits for a later listing.
    if (asking_about_run_) return;
    asking_about_run_ = true;
    const QString text =
        words(wording::interrupted_run_question(run.folder, run.moved, run.planned));
    const std::optional<bool> answer = dialogs_.choose(this, text, QStringLiteral("Вернуть имена"),
                                                       QStringLiteral("Оставить как есть"));
    asking_about_run_ = false;
    if (!answer) return;
    if (*answer) {
      session_->recover(run.journal_id);
    } else {
      session_->keep(run.journal_id);
    }
  });
  connect(session_, &RenameSession::busy_changed, this, [this](bool busy) {
    // The commands that take the listed files wait for the files.
    name_editor_->commands().set_file_names_ready(!busy);
    // A reading that was no run or undo ends here, stopped or not.
    if (!busy && !run_or_undo(work_)) work_ended();
  });
}

MainWindow::~MainWindow() {
  // Closed while the session worked: the wait cursor is this window's.
  if (work_ != RenameSession::Work::kNone) QApplication::restoreOverrideCursor();
  if (names_reading_shown_) QApplication::restoreOverrideCursor();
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
  connect(session_, &RenameSession::listing_changed, this, [this] {
    name_editor_->set_paired_rows(session_->listing().count());
    file_list_->scroll_to_row(name_editor_->first_visible_line());
  });
  // The row paired with the caret's line is marked, and while the files have
  // the focus, the line paired with their current row.
  // One pair is marked at a time: the files' own current row stands for it
  // while they have the focus.
  connect(name_editor_, &NameEditor::caret_line_changed, file_list_, [this](int line) {
    if (!file_list_->hasFocus()) file_list_->set_marked_row(line);
  });
  file_list_->set_marked_row(name_editor_->caret_line());
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    const bool files = now == file_list_;
    name_editor_->set_marked_line(files ? file_list_->currentIndex().row() : -1);
    file_list_->set_marked_row(files ? -1 : name_editor_->caret_line());
  });
  connect(file_list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (file_list_->hasFocus()) name_editor_->set_marked_line(current.row());
          });
}

void MainWindow::list_folder(const std::string& folder) {
  current_folder_ = folder;
  session_->list_folder(folder);
}

void MainWindow::rename_files() {
  // Names still coming in are not the ones to rename by.
  if (reading_names_) return;
  // Refused while a run works (by the session) and just after one ended: a
  // double-click is one run.
  if (since_last_run_.isValid() && since_last_run_.elapsed() < QApplication::doubleClickInterval())
    return;
  session_->rename();
}

void MainWindow::undo_last_run() { session_->undo(); }

bool MainWindow::run_or_undo(RenameSession::Work work) {
  return work == RenameSession::Work::kRun || work == RenameSession::Work::kUndo;
}

void MainWindow::work_started(RenameSession::Work work, std::size_t total) {
  work_ = work;
  work_total_ = total;
  work_done_ = 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (work == RenameSession::Work::kReading) return;
  // Reading dates changes neither names nor files: the controls stay, and
  // the progress window, modal, comes only if the reading takes long.
  if (run_or_undo(work)) {
    // Nothing may change the names or the files while the moves run.
    focused_before_work_ = QApplication::focusWidget();
    enable_controls();
  }
  progress_delay_->start();
}

void MainWindow::show_progress(std::size_t done, std::size_t total) {
  if (work_ == RenameSession::Work::kReading || work_ == RenameSession::Work::kNone) return;
  work_done_ = done;
  work_total_ = total;
  const bool dates = work_ == RenameSession::Work::kReadingDates;
  const bool file_data = work_ == RenameSession::Work::kReadingFileData;
  if (!progress_) {
    if (progress_delay_->isActive()) return;
    progress_ = new QProgressDialog(this);
    progress_->setObjectName(QStringLiteral("rename_progress"));
    progress_->setAccessibleName(dates       ? QStringLiteral("Чтение дат файлов")
                                 : file_data ? QStringLiteral("Чтение данных файлов")
                                             : QStringLiteral("Ход переименования"));
    progress_->setAccessibleDescription(
        dates ? QStringLiteral("Сколько дат файлов уже прочитано; кнопка Стоп оставляет прежний "
                               "порядок")
        : file_data
            ? QStringLiteral("Сколько файлов уже прочитано; кнопка Стоп оставляет поля из данных "
                             "файлов пустыми")
            : QStringLiteral("Сколько файлов уже переименовано; кнопка Стоп прерывает работу"));
    progress_->setWindowTitle(application_title());
    progress_->setWindowModality(Qt::ApplicationModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    auto* stop_button = new QPushButton(QStringLiteral("Стоп"), progress_);
    stop_button->setObjectName(QStringLiteral("stop_button"));
    progress_->setCancelButton(stop_button);
    auto* bar = new QProgressBar(progress_);
    bar->setObjectName(QStringLiteral("progress_bar"));
    bar->setAccessibleName(progress_->accessibleName());
    progress_->setBar(bar);
    // Stop, Esc and closing the window all end the work after the move (or
    // the file whose dates are read) under way.
    connect(progress_, &QProgressDialog::canceled, session_, &RenameSession::stop);
    // Esc would only hide the window and leave the work going.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), progress_);
    connect(escape, &QShortcut::activated, progress_, &QProgressDialog::cancel);
    centre_on_screen(*progress_);
    progress_->show();
  }
  // A reading of dates learns its total once the folder is listed.
  progress_->setMaximum(int(std::min<std::size_t>(total, INT_MAX)));
  const wording::WorkCount counted = work_ == RenameSession::Work::kUndo
                                         ? wording::WorkCount::kTakenBack
                                     : dates     ? wording::WorkCount::kDatesRead
                                     : file_data ? wording::WorkCount::kFileDataRead
                                                 : wording::WorkCount::kRenamed;
  progress_->setLabelText(words(
      wording::count_text(counted, wording::grouped_number(done), wording::grouped_number(total))));
  progress_->setValue(int(std::min<std::size_t>(done, INT_MAX)));
}

void MainWindow::work_ended() {
  if (work_ == RenameSession::Work::kNone) return;
  const bool had_controls_off = run_or_undo(work_);
  work_ = RenameSession::Work::kNone;
  progress_delay_->stop();
  if (progress_) {
    progress_->deleteLater();
    progress_ = nullptr;
  }
  QApplication::restoreOverrideCursor();
  if (!had_controls_off) return;
  enable_controls();
  if (focused_before_work_ && focused_before_work_->isEnabled()) focused_before_work_->setFocus();
}

void MainWindow::run_finished(const RunOutcome& outcome) {
  work_ended();
  // The file list shows the files as they now are before anything is said.
  if (outcome.failure.kind != FailureKind::kNone) {
    dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                          words(wording::failure_message(outcome.failure)));
  } else if (outcome.too_many_names) {
    dialogs_.show_message(nullptr, QMessageBox::NoIcon, QString::fromUtf8(wording::kTooManyNames));
  }
  if (outcome.failure.kind == FailureKind::kNone && outcome.report &&
      (outcome.interrupted || !outcome.unrenamed_rows.empty())) {
    dialogs_.show_detailed_message(
        nullptr, outcome.unrenamed_rows.empty() ? QMessageBox::Information : QMessageBox::Warning,
        words(wording::run_left_rows_message(outcome.renamed, outcome.planned_changes,
                                             outcome.unrenamed_rows.size(),
                                             outcome.not_reached_rows.size(), outcome.interrupted)),
        left_rows_details(outcome));
  }
  if (outcome.journal_error != 0) {
    dialogs_.show_message(nullptr, QMessageBox::Warning,
                          words(wording::run_unrecorded_message(outcome.journal_error)));
  }
  if (outcome.oldest_runs_forgotten) {
    dialogs_.show_message(nullptr, QMessageBox::Warning,
                          QString::fromUtf8(wording::kOldestRunsForgotten));
  }
  if (!outcome.left_at_temporary.empty()) {
    dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                          words(wording::left_at_temporary_message(outcome.left_at_temporary)));
  }
}

void MainWindow::undo_finished(const UndoOutcome& outcome) {
  work_ended();
  if (outcome.failure.kind != FailureKind::kNone) {
    dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                          words(wording::failure_message(outcome.failure)));
  } else if (outcome.already_taken_back) {
    dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                          QString::fromUtf8(wording::kAlreadyTakenBackMessage));
  } else if (outcome.newer_run_stands) {
    dialogs_.show_message(nullptr, QMessageBox::NoIcon,
                          QString::fromUtf8(wording::kNewerRunStandsMessage));
  } else if (outcome.failed > 0) {
    dialogs_.show_detailed_message(
        nullptr, QMessageBox::Warning,
        words(wording::undo_failed_message(outcome.failed, outcome.moves)),
        undo_problem_details(outcome));
  }
  if (outcome.journal_error != 0) {
    dialogs_.show_message(nullptr, QMessageBox::Warning,
                          words(wording::undo_unrecorded_message(outcome.journal_error)));
  }
}

void MainWindow::choose_folder() {
  run_guarded(this, dialogs_, [this] {
    FolderChooser chooser(files_, dialogs_, current_folder_, this);
    centre_on_screen(chooser);
    const bool confirmed = dialogs_.exec(chooser) == QDialog::Accepted;
    // Cancelled, the next chooser starts where this one's tree was, and so
    // does the open-file dialog; confirmed, at the folder chosen (list_folder
    // below).
    current_folder_ = chooser.opened_folder();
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
      OpenFileDialog dialog(files_, dialogs_, previous_list_file_, current_folder_, this);
      if (dialogs_.exec(dialog) != QDialog::Accepted) return;
      chosen = dialog.chosen_path();
    }
    if (!chosen) return;
    previous_list_file_ = *chosen;
    load_names_from(*chosen);
  });
}

void MainWindow::load_names_from(const std::string& path) {
  // The controls are off while a list is read; a drop may still come.
  if (reading_names_) return;
  // The reading owns all it uses; the services outlive the window.
  FileServices* files = &files_;
  const TextCapacity capacity = name_editor_->capacity();
  reading_names_ = true;
  run_then(
      WorkerPools::instance().readings(),
      [files, path, capacity] { return read_name_list(*files, path, capacity); }, this,
      [this](ReadNameList read) { names_read(std::move(read)); });
  names_moment_->start();
}

void MainWindow::show_names_reading() {
  names_reading_shown_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // isAncestorOf counts the pane itself.
  if (name_editor_->isAncestorOf(QApplication::focusWidget())) {
    focused_before_reading_ = QApplication::focusWidget();
  }
  enable_controls();
}

void MainWindow::names_read(ReadNameList read) {
  reading_names_ = false;
  names_moment_->stop();
  if (names_reading_shown_) {
    names_reading_shown_ = false;
    QApplication::restoreOverrideCursor();
  }
  enable_controls();
  if (focused_before_reading_ && focused_before_reading_->isEnabled()) {
    focused_before_reading_->setFocus();
  }
  focused_before_reading_ = nullptr;
  run_guarded(this, dialogs_, [&] { show_read_list(std::move(read), *name_editor_); });
}

void MainWindow::enable_controls() {
  const bool moving = run_or_undo(work_);
  for (QWidget* control : std::initializer_list<QWidget*>{file_list_, folder_button_}) {
    control->setEnabled(!moving);
  }
  for (QWidget* control :
       std::initializer_list<QWidget*>{name_editor_, rename_button_, list_button_}) {
    control->setEnabled(!moving && !names_reading_shown_);
  }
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
  // A run or an undo under way ends first: Stop ends it.
  if (session_->work() == RenameSession::Work::kRun ||
      session_->work() == RenameSession::Work::kUndo) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
  Q_EMIT closed();
}

}  // namespace zentaro::ui
