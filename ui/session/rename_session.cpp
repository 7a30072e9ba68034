#include "ui/session/rename_session.h"

#include <QApplication>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>
#include <new>

#include "core/run_recovery.h"

namespace zentaro::ui {
namespace {

// Below this many files a plan is made at once on the window's thread (a few
// milliseconds); above, on the worker, while the old plan stays shown.
constexpr std::size_t kPlanInlineFiles = 20'000;

// How often the count of a reading of dates is brought to the window.
constexpr int kFillProgressMs = 100;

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
      fill_progress_(new QTimer(this)),
      repeat_guard_ms_(QApplication::doubleClickInterval()) {
  qRegisterMetaType<RunOutcome>();
  qRegisterMetaType<UndoOutcome>();
  qRegisterMetaType<InterruptedRun>();
  // One thread: a newer request waits behind the work under way, and a
  // superseded plan that has not started is dropped.
  pool_.setMaxThreadCount(1);
  // The core counts in atomics without telling anyone: polled, which also
  // throttles the window's updates.
  fill_progress_->setInterval(kFillProgressMs);
  connect(fill_progress_, &QTimer::timeout, this, &RenameSession::report_fill_progress);
  connect(plan_watcher_, &QFutureWatcher<PlanPtr>::finished, this, [this] {
    QFuture<PlanPtr> done = plan_watcher_->future();
    if (!plan_pending_ || done.isCanceled() || done.resultCount() == 0) return;
    plan_pending_ = false;
    // Taken, not copied: a result left in the future would keep an old plan
    // alive after the session has dropped it.
    plan_ = done.takeResult();
    Q_EMIT plan_changed(0);
  });
}

RenameSession::~RenameSession() {
  if (control_) control_->stop = true;
  if (fill_control_) fill_control_->stop = true;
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

void RenameSession::show_only(std::vector<std::string> names) {
  clear_history();
  pending_selection_ = std::move(names);
  if (busy()) return;
  listing_.set_selection(std::move(pending_selection_));
  pending_selection_.reset();
  refresh();
}

bool RenameSession::set_order(ListingOrder order) {
  if (busy()) return false;
  const ListingOrder previous = listing_.order();
  listing_.set_order(order);
  if (listing_.folder().empty()) return true;
  files_.set_current_dir(listing_.folder());
  start_fill(listing_.folder(), previous);
  return true;
}

void RenameSession::start_fill(const std::string& folder, std::optional<ListingOrder> previous) {
  std::shared_ptr<FillControl> control;
  if (reads_files(listing_.order())) {
    control = std::make_shared<FillControl>();
    fill_control_ = control;
    begin_work(Work::kReadingDates, 0);
    fill_progress_->start();
  } else {
    begin_work(Work::kReading, 0);
  }
  // A folder listed anew brings back from the journal the runs in it that can
  // still be taken back, and any run that was cut short.
  const bool new_folder = folder != listing_.folder() || !listing_.opened_folder();
  auto update = std::make_shared<ListingUpdate>();
  auto found = std::make_shared<JournalRuns>();
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this,
          [this, watcher, update, found, previous, control] {
            watcher->deleteLater();
            fill_progress_->stop();
            if (control) report_fill_progress();
            // A change of order stopped before its dates were read never comes in
            // force: the rows and the plan shown are still the previous order's.
            const bool order_kept = update->interrupted && previous;
            if (order_kept) listing_.set_order(*previous);
            end_work();
            if (order_kept) {
              if (names_changed_while_busy_) start_plan();
              if (pending_selection_) show_only(std::move(*pending_selection_));
              return;
            }
            show_listing(std::move(*update));
            take_journal_runs(std::move(*found));
            // A selection asked for during the read is of the folder now listed.
            if (pending_selection_) show_only(std::move(*pending_selection_));
          });
  const FolderListing* listing = &listing_;
  std::shared_ptr<RunJournal> journal = new_folder ? journal_ : nullptr;
  watcher->setFuture(QtConcurrent::run(&pool_, [listing, folder, update, found, journal, control] {
    try {
      *update = listing->prepare_fill_of(folder, control.get());
      if (journal && update->reopened) {
        try {
          *found = journal_runs(*journal, *update->reopened, folder);
        } catch (const std::exception&) {
          // A journal that cannot be read takes nothing from the listing.
        }
      }
    } catch (const std::bad_alloc&) {
      *update = ListingUpdate();
      update->reread = true;
      update->folder = folder;
    }
  }));
}

RenameSession::JournalRuns RenameSession::journal_runs(const RunJournal& journal,
                                                       FolderHandle& folder,
                                                       const std::string& path) {
  JournalRuns found;
  const std::optional<FolderStamp> stamp = folder.stamp();
  if (!stamp) return found;
  // Where inodes do not last (FUSE, FAT), neither does the folder's.
  std::vector<RunSummary> runs = folder.inodes_stable()
                                     ? journal.runs_in(stamp->device, stamp->inode)
                                     : journal.runs_in(stamp->device, path);
  // Newest first: the history wants them oldest first.
  for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
    if (run->resolution != RunResolution::kNone || run->under_way) continue;
    if (run->unfinished()) {
      std::optional<RunLog> log = journal.read(run->id);
      if (!log) continue;
      RecoveryReport survey = survey_run(folder, *log, folder_inode_probe(path));
      // A run cut within its first move has moved nothing, but may have
      // left that move's first step.
      if (survey.wrong_folder || (survey.found_moved == 0 && !survey.broken_move_mended)) {
        continue;
      }
      found.interrupted.push_back({run->id, path, survey.found_moved, survey.planned});
    } else {
      found.finished.push_back(run->id);
    }
  }
  return found;
}

void RenameSession::take_journal_runs(JournalRuns found) {
  if (!listing_.opened_folder()) return;
  for (std::string& id : found.finished) {
    history_.push_back({listing_.opened_folder(), listing_.folder(), {}, std::move(id)});
  }
  if (!found.finished.empty()) Q_EMIT history_changed(history_.size());
  for (const InterruptedRun& run : found.interrupted) Q_EMIT interrupted_run_found(run);
}

template <typename T>
void RenameSession::release_on_worker(std::shared_ptr<T> held) {
  if (!held || held.use_count() > 1) return;
  pool_.start([held = std::move(held)]() mutable { held.reset(); });
}

void RenameSession::show_listing(ListingUpdate update) {
  cancel_plan();
  Q_EMIT listing_about_to_change();
  release_on_worker(std::move(plan_));
  const int open_error = update.reread ? update.open_error : 0;
  release_on_worker(
      std::make_shared<FolderListing::Leftovers>(listing_.take(std::move(update))));
  Q_EMIT listing_changed();
  if (open_error != 0) Q_EMIT folder_unreadable(listing_.folder(), open_error);
  start_plan();
}

void RenameSession::names_changed(int first_changed_line) {
  // A run reads a snapshot of the names; after it, or a reading, the plan
  // starts afresh.
  if (busy()) {
    names_changed_while_busy_ = true;
    return;
  }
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
  names_changed_while_busy_ = false;
  const NameList& names = current_names_();
  // A plan builds an index of every entry, and reads the folder again once
  // it changed: not before there are names to plan, so that a big folder is
  // listed, and the window up, sooner.
  if (names.count() == 0) {
    if (plan_) {
      release_on_worker(std::move(plan_));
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
  drop_plan();
  // Snapshots: the worker never sees the editor or the listing change.
  auto snapshot = std::make_shared<const NameList>(names);
  auto folder = listing_.opened_folder();
  auto entries = listing_.shared_entries();
  auto others = listing_.current_other_entries();
  plan_pending_ = true;
  plan_watcher_->setFuture(QtConcurrent::run(&pool_, [snapshot, folder, entries, others] {
    auto plan = std::make_shared<RenamePlan>(folder, entries, others);
    plan->update(*snapshot, 0);
    return plan;
  }));
}

void RenameSession::drop_plan() {
  cancel_plan();
  // In a big folder a plan's index is a hundred megabytes: the work that
  // replaces it should not have to fit beside it.
  if (plan_) {
    release_on_worker(std::move(plan_));
    Q_EMIT plan_changed(0);
  }
}

void RenameSession::cancel_plan() {
  if (!plan_pending_) return;
  plan_pending_ = false;
  plan_watcher_->cancel();
}

std::shared_ptr<RunControl> RenameSession::make_control() {
  control_ = std::make_shared<RunControl>();
  return control_;
}

void RenameSession::report_fill_progress() {
  if (!fill_control_) return;
  const std::size_t total = fill_control_->total.load(std::memory_order_relaxed);
  if (total > 0) Q_EMIT progress(fill_control_->done.load(std::memory_order_relaxed), total);
}

void RenameSession::begin_work(Work work, std::size_t total) {
  work_ = work;
  Q_EMIT work_started(work, total);
  Q_EMIT busy_changed(true);
}

void RenameSession::end_work() {
  work_ = Work::kNone;
  control_.reset();
  fill_control_.reset();
  Q_EMIT busy_changed(false);
}

bool RenameSession::rename() {
  if (busy()) return false;
  if (since_last_run_.isValid() && since_last_run_.elapsed() < repeat_guard_ms_) return false;
  // The run does what the plan foresaw and the folder changes under it; a
  // new plan follows the run.
  drop_plan();
  auto names = std::make_shared<const NameList>(current_names_());
  const std::size_t total = std::min(names->count(), listing_.count());
  auto control = make_control();
  auto result = std::make_shared<FinishedRun>();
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
        *result = finished_run(run_rename(*names, *listing, &c, journal.get()));
      }));
  return true;
}

RenameSession::FinishedRun RenameSession::finished_run(RunResult result) {
  // Row by row, which a million rows would make the window feel: done here,
  // on the run's own thread.
  FinishedRun finished;
  RunOutcome& outcome = finished.outcome;
  outcome.too_many_names = result.report.stopped;
  outcome.interrupted = result.report.interrupted;
  outcome.failure = result.failure;
  for (std::size_t k = 0; k < result.report.size(); ++k) {
    if (result.report.error(k) == 0) ++outcome.renamed;
  }
  for (const auto& [row, name] : result.report.left_at_temporary()) {
    outcome.left_at_temporary.push_back(name);
  }
  try {
    finished.moves = moves_to_undo(std::move(result.report));
  } catch (const std::bad_alloc&) {
    // Without the moves at hand, the journal still has them.
    finished.moves_only_in_journal = !result.journal_id.empty();
  }
  finished.listing_after = std::move(result.listing_after);
  finished.journal_id = std::move(result.journal_id);
  return finished;
}

void RenameSession::take_run(FinishedRun result) {
  end_work();
  const RunOutcome& outcome = result.outcome;
  UndoableRun record{listing_.opened_folder(), listing_.folder(), std::move(result.moves),
                     std::move(result.journal_id)};
  const bool undoable = !record.moves.empty() || (result.moves_only_in_journal && journal_);
  if (undoable && record.folder) {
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
  drop_plan();
  UndoableRun record = std::move(history_.back());
  history_.pop_back();
  Q_EMIT history_changed(history_.size());
  const std::size_t total = record.moves.size();
  auto control = make_control();
  auto undone = std::make_shared<Undone>();
  // The files that go back are selected under their old names again.
  if (listing_.has_selection()) listing_.add_to_selection(record.moves.old_names());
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
  std::shared_ptr<RunJournal> journal = journal_;
  watcher->setFuture(
      run_with_progress(&pool_, control, [listing, undone, shared_record, journal](RunControl& c) {
        try {
          // Only through the folder the run acted on, whatever its path
          // names now.
          if (shared_record->moves.empty() && journal) {
            take_back_from_journal(*journal, *shared_record, c, *undone);
          } else {
            undone->report = undo_moves(*shared_record->folder, shared_record->moves, &c);
            if (journal && !shared_record->journal_id.empty() && undone->report.left.empty()) {
              journal->resolve(shared_record->journal_id, RunResolution::kTakenBack,
                               undone->report.moves - undone->report.failed, undone->report.failed);
            }
            // What Stop left keeps its share of the run's report; the rest
            // goes before the folder is read again beside it.
            shared_record->moves = RunMoves();
          }
        } catch (const std::bad_alloc&) {
          undone->failure = {FailureKind::kOutOfMemory, shared_record->folder_path, {}};
        } catch (const std::exception& error) {
          undone->failure = {FailureKind::kOther, shared_record->folder_path, error.what()};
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

void RenameSession::take_back_from_journal(RunJournal& journal, const UndoableRun& run,
                                           RunControl& control, Undone& undone) {
  std::optional<RunLog> log = journal.read(run.journal_id);
  if (!log) {
    undone.failure = {FailureKind::kOther, run.folder_path, "journal unreadable"};
    return;
  }
  RecoveryReport report =
      recover_run(*run.folder, *log, folder_inode_probe(run.folder_path), &control);
  undone.report.moves = report.found_moved;
  undone.report.failed = report.problems.size();
  undone.from_journal_interrupted = report.interrupted;
  if (!report.interrupted) {
    journal.resolve(run.journal_id, RunResolution::kTakenBack, report.taken_back,
                    report.problems.size());
  }
}

bool RenameSession::recover(const std::string& journal_id) {
  if (busy() || !journal_ || !listing_.opened_folder()) return false;
  history_.push_back({listing_.opened_folder(), listing_.folder(), {}, journal_id});
  return undo();
}

void RenameSession::keep(const std::string& journal_id) {
  if (journal_) journal_->resolve(journal_id, RunResolution::kKept);
}

void RenameSession::take_undo(Undone undone, UndoableRun record) {
  end_work();
  UndoOutcome outcome;
  outcome.moves = undone.report.moves;
  outcome.failed = undone.report.failed;
  outcome.interrupted = !undone.report.left.empty() || undone.from_journal_interrupted;
  outcome.failure = undone.failure;
  if (outcome.interrupted) {
    // What Stop left is still a run to take back (from the journal, the
    // whole run again: what went back is found at its old name).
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
  if (fill_control_) fill_control_->stop = true;
}

void RenameSession::clear_history() {
  if (history_.empty()) return;
  history_.clear();
  Q_EMIT history_changed(0);
}

}  // namespace zentaro::ui
