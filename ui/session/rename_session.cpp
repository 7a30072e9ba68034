#include "ui/session/rename_session.h"

#include <QApplication>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <new>

namespace zentaro::ui {
namespace {

// Below this many files a plan is made at once on the window's thread (a few
// milliseconds); above, on the worker, while the old plan stays shown.
constexpr std::size_t kPlanInlineFiles = 20'000;

int clamped(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

// Runs `work(control)` on `pool`; progress goes through the promise, so that a
// watcher brings it to the session's thread throttled.
template <typename Work>
QFuture<void> run_with_progress(QThreadPool* pool, std::shared_ptr<RunControl> control, Work work) {
  return QtConcurrent::run(pool, [control, work = std::move(work)](QPromise<void>& promise) {
    control->progress = [&promise](std::size_t done) { promise.setProgressValue(clamped(done)); };
    work(*control);
    control->progress = nullptr;
  });
}

}  // namespace

RenameSession::RenameSession(FileServices& files, std::function<const NameList&()> current_names,
                             QObject* parent)
    : QObject(parent),
      files_(files),
      current_names_(std::move(current_names)),
      listing_(files, std::string()),
      plan_watcher_(new QFutureWatcher<PlanPtr>(this)),
      repeat_guard_ms_(QApplication::doubleClickInterval()) {
  qRegisterMetaType<RunOutcome>();
  qRegisterMetaType<UndoOutcome>();
  // One thread: a newer request waits behind the work under way, and a
  // superseded plan that has not started is dropped.
  pool_.setMaxThreadCount(1);
  connect(plan_watcher_, &QFutureWatcher<PlanPtr>::finished, this, [this] {
    QFuture<PlanPtr> done = plan_watcher_->future();
    if (!plan_pending_ || done.isCanceled() || done.resultCount() == 0) return;
    plan_pending_ = false;
    plan_ = done.result();
    Q_EMIT plan_changed(0);
  });
}

RenameSession::~RenameSession() {
  if (control_) control_->stop = true;
  plan_watcher_->cancel();
  pool_.waitForDone();
}

bool RenameSession::list_folder(const std::string& folder) {
  if (busy()) return false;
  // The current folder follows the list: it is where a shell or a dialog
  // started from here begins. It is never read back.
  files_.set_current_dir(folder);
  if (folder == listing_.folder() && listing_.opened_folder()) return true;
  clear_history();
  start_fill(folder);
  return true;
}

bool RenameSession::refresh() {
  if (busy()) return false;
  files_.set_current_dir(listing_.folder());
  start_fill(listing_.folder());
  return true;
}

bool RenameSession::set_order(ListingOrder order) {
  if (busy()) return false;
  listing_.set_order(order);
  if (!listing_.folder().empty()) refresh();
  return true;
}

void RenameSession::start_fill(const std::string& folder) {
  begin_work(Work::kReading, 0);
  auto update = std::make_shared<ListingUpdate>();
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, update] {
    watcher->deleteLater();
    end_work();
    show_listing(std::move(*update));
  });
  const FolderListing* listing = &listing_;
  watcher->setFuture(QtConcurrent::run(&pool_, [listing, folder, update] {
    try {
      *update = listing->prepare_fill_of(folder);
    } catch (const std::bad_alloc&) {
      *update = ListingUpdate();
      update->reread = true;
      update->folder = folder;
    }
  }));
}

void RenameSession::show_listing(ListingUpdate update) {
  cancel_plan();
  Q_EMIT listing_about_to_change();
  plan_.reset();
  const int open_error = update.reread ? update.open_error : 0;
  listing_.take(std::move(update));
  Q_EMIT listing_changed();
  if (open_error != 0) Q_EMIT folder_unreadable(listing_.folder(), open_error);
  start_plan();
}

void RenameSession::names_changed(int first_changed_line) {
  // A run reads a snapshot of the names; after it the plan starts afresh.
  if (busy()) return;
  const NameList& names = current_names_();
  if (!plan_ || plan_pending_) {
    start_plan();
    return;
  }
  const std::size_t first = static_cast<std::size_t>(std::max(0, first_changed_line));
  // A line break moves every later name to another file: planning the rows
  // after it again is long work in a big folder.
  const bool shifted = names.line_count() != planned_lines_;
  const std::size_t rows = std::min(names.count(), listing_.count());
  if (shifted && rows > first && rows - first > kPlanInlineFiles) {
    start_plan();
    return;
  }
  planned_lines_ = names.line_count();
  const std::size_t first_change = plan_->update(names, first);
  Q_EMIT plan_changed(clamped(first_change));
}

void RenameSession::start_plan() {
  cancel_plan();
  const NameList& names = current_names_();
  // A plan reads the whole folder once more: not before there are names to
  // plan, so that a big folder is listed, and the window up, sooner.
  if (names.count() == 0) {
    if (plan_) {
      plan_.reset();
      Q_EMIT plan_changed(0);
    }
    return;
  }
  planned_lines_ = names.line_count();
  if (listing_.count() <= kPlanInlineFiles) {
    plan_ = std::make_shared<RenamePlan>(listing_);
    plan_->update(names, 0);
    Q_EMIT plan_changed(0);
    return;
  }
  // Snapshots: the worker never sees the editor or the listing change.
  auto snapshot = std::make_shared<const NameList>(names);
  auto folder = listing_.opened_folder();
  auto entries = std::make_shared<const std::vector<std::string>>(listing_.entries());
  plan_pending_ = true;
  plan_watcher_->setFuture(QtConcurrent::run(&pool_, [snapshot, folder, entries] {
    auto plan = std::make_shared<RenamePlan>(folder, *entries);
    plan->update(*snapshot, 0);
    return plan;
  }));
}

void RenameSession::cancel_plan() {
  if (!plan_pending_) return;
  plan_pending_ = false;
  plan_watcher_->cancel();
}

std::shared_ptr<RunControl> RenameSession::make_control(std::size_t total) {
  control_ = std::make_shared<RunControl>();
  (void)total;
  return control_;
}

void RenameSession::begin_work(Work work, std::size_t total) {
  work_ = work;
  Q_EMIT work_started(work, total);
}

void RenameSession::end_work() {
  work_ = Work::kNone;
  control_.reset();
}

bool RenameSession::rename() {
  if (busy()) return false;
  if (since_last_run_.isValid() && since_last_run_.elapsed() < repeat_guard_ms_) return false;
  cancel_plan();
  auto names = std::make_shared<const NameList>(current_names_());
  const std::size_t total = std::min(names->count(), listing_.count());
  auto control = make_control(total);
  auto result = std::make_shared<RunResult>();
  begin_work(Work::kRun, total);
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::progressValueChanged, this,
          [this, total](int done) { Q_EMIT progress(static_cast<std::size_t>(done), total); });
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, result] {
    watcher->deleteLater();
    take_run(std::move(*result));
  });
  // The listing is only read by the run, and nothing changes it while the
  // session is busy.
  const FolderListing* listing = &listing_;
  std::shared_ptr<RunJournal> journal = journal_;
  watcher->setFuture(
      run_with_progress(&pool_, control, [names, listing, result, journal](RunControl& c) {
        *result = run_rename(*names, *listing, &c, journal.get());
      }));
  return true;
}

void RenameSession::take_run(RunResult result) {
  end_work();
  since_last_run_.start();
  RunOutcome outcome;
  outcome.too_many_names = result.report.stopped;
  outcome.interrupted = result.report.interrupted;
  outcome.failure = result.failure;
  for (const RowOutcome& row : result.report.rows) {
    if (row.error == 0) ++outcome.renamed;
    if (!row.left_at.empty()) outcome.left_at_temporary.push_back(row.left_at);
  }
  UndoableRun record{listing_.opened_folder(), listing_.folder(), moves_to_undo(result.report)};
  if (!record.moves.empty() && record.folder) {
    history_.push_back(std::move(record));
    Q_EMIT history_changed(history_.size());
  }
  files_.set_current_dir(listing_.folder());
  // What the run has to say comes while the old rows still show, as the
  // list's own rules have it; then the files as they now are.
  Q_EMIT run_finished(outcome);
  show_listing(std::move(result.listing_after));
  // Counted from when the window answers again: a double-click is one run.
  since_last_run_.start();
}

bool RenameSession::undo() {
  if (busy() || history_.empty()) return false;
  cancel_plan();
  UndoableRun record = std::move(history_.back());
  history_.pop_back();
  Q_EMIT history_changed(history_.size());
  const std::size_t total = record.moves.size();
  auto control = make_control(total);
  auto undone = std::make_shared<Undone>();
  auto shared_record = std::make_shared<UndoableRun>(std::move(record));
  begin_work(Work::kUndo, total);
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::progressValueChanged, this,
          [this, total](int done) { Q_EMIT progress(static_cast<std::size_t>(done), total); });
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, undone, shared_record] {
    watcher->deleteLater();
    take_undo(std::move(*undone), std::move(*shared_record));
  });
  const FolderListing* listing = &listing_;
  watcher->setFuture(
      run_with_progress(&pool_, control, [listing, undone, shared_record](RunControl& c) {
        try {
          // Only through the folder the run acted on, whatever its path
          // names now.
          undone->report = undo_moves(*shared_record->folder, shared_record->moves, &c);
        } catch (const std::bad_alloc&) {
          undone->failure = {FailureKind::kOutOfMemory, shared_record->folder_path, {}};
        }
        try {
          undone->listing_after = listing->prepare_fill();
        } catch (const std::bad_alloc&) {
          undone->failure = {FailureKind::kOutOfMemory, listing->folder(), {}};
          undone->listing_after = ListingUpdate();
          undone->listing_after.reread = true;
        }
      }));
  return true;
}

void RenameSession::take_undo(Undone undone, UndoableRun record) {
  end_work();
  UndoOutcome outcome;
  outcome.moves = undone.report.moves;
  outcome.failed = undone.report.failed;
  outcome.interrupted = !undone.report.left.empty();
  outcome.failure = undone.failure;
  if (outcome.interrupted) {
    // What Stop left is still a run to take back.
    record.moves = std::move(undone.report.left);
    history_.push_back(std::move(record));
    Q_EMIT history_changed(history_.size());
  }
  files_.set_current_dir(listing_.folder());
  show_listing(std::move(undone.listing_after));
  Q_EMIT undo_finished(outcome);
}

void RenameSession::stop() {
  if (control_) control_->stop = true;
}

void RenameSession::clear_history() {
  if (history_.empty()) return;
  history_.clear();
  Q_EMIT history_changed(0);
}

}  // namespace zentaro::ui
