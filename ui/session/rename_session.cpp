#include "ui/session/rename_session.h"

#include <algorithm>
#include <climits>
#include <new>

#include <QMetaObject>
#include <QPromise>
#include <string_view>
#include <unordered_map>

#include "ui/common/async_task.h"
#include "ui/common/worker_pools.h"

namespace zentaro::ui {
namespace {

// Below this many files a plan is made at once on the window's thread (a few
// milliseconds); above, on the worker, while the old plan stays shown.
constexpr std::size_t kPlanInlineFiles = 20'000;

// How often the count of a run, an undo or a reading of dates is brought to
// the window.
constexpr int kProgressMs = 100;

int clamped(std::size_t value) { return static_cast<int>(std::min<std::size_t>(value, INT_MAX)); }

}  // namespace

RenameSession::RenameSession(FileServices& files, QObject* parent)
    : QObject(parent),
      files_(files),
      listing_(files, std::string()),
      pool_(WorkerPools::instance().folder_work()),
      progress_timer_(new QTimer(this)) {
  qRegisterMetaType<RunOutcome>();
  qRegisterMetaType<UndoOutcome>();
  qRegisterMetaType<InterruptedRun>();
  // The core counts every kind of work in atomics: one reading of them,
  // which also throttles the window's updates.
  progress_timer_->setInterval(kProgressMs);
  connect(progress_timer_, &QTimer::timeout, this, &RenameSession::report_progress);
}

RenameSession::~RenameSession() {
  if (control_) control_->stop = true;
  if (fill_control_) fill_control_->stop = true;
  planning_.cancel();
  // The one thread runs work in order: once it is idle, nothing of this
  // session's runs there.
  pool_.waitForDone();
}

bool RenameSession::list_folder(const std::string& folder) {
  if (busy()) return false;
  if (folder == listing_.folder() && listing_.opened_folder()) return true;
  start_fill(folder);
  return true;
}

bool RenameSession::refresh() {
  if (busy()) return false;
  start_fill(listing_.folder());
  return true;
}

void RenameSession::show_only(std::vector<std::string> names) {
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
  start_fill(listing_.folder(), previous);
  return true;
}

void RenameSession::start_fill(const std::string& folder, std::optional<ListingOrder> previous) {
  std::shared_ptr<FillControl> control;
  if (reads_files(listing_.order())) {
    control = std::make_shared<FillControl>();
    fill_control_ = control;
    begin_work(Work::kReadingDates, 0);
  } else {
    begin_work(Work::kReading, 0);
  }
  auto update = std::make_shared<ListingUpdate>();
  auto history = std::make_shared<HistoryFound>();
  const FolderListing* listing = &listing_;
  std::shared_ptr<RunJournal> journal = journal_;
  run_then(
      pool_,
      [listing, folder, update, history, journal, control] {
        try {
          *update = listing->prepare_fill_of(folder, control.get());
          // The runs of the folder as now read, whatever path reached it.
          if (update->reopened)
            *history = read_history(journal.get(), update->reopened.get(), folder);
        } catch (const std::bad_alloc&) {
          *update = ListingUpdate();
          update->reread = true;
          update->folder = folder;
        }
      },
      this,
      [this, update, history, previous] {
        // A change of order stopped before its dates were read never comes in
        // force: the rows and the plan shown are still the previous order's.
        const bool order_kept = update->interrupted && previous;
        if (order_kept) listing_.set_order(*previous);
        end_work();
        if (!order_kept) show_listing(std::move(*update));
        work_done(std::move(*history), !order_kept);
      });
}

bool RenameSession::read_file_facts(const NameTemplate& pattern) {
  if (busy()) return false;
  auto control = std::make_shared<FillControl>();
  fill_control_ = control;
  begin_work(Work::kReadingFileData, 0);
  auto facts = std::make_shared<std::optional<std::vector<FileFacts>>>();
  run_then(
      pool_,
      // The folder as the listing read it, and no other one now at its path.
      [pattern, entries = listing_.shared_entries(), folder = listing_.opened_folder(), facts,
       control] {
        std::unique_ptr<FolderDates> dates;
        if (folder) dates = folder->dates();
        try {
          *facts = read_template_facts(pattern, dates.get(), *entries, control.get());
        } catch (const std::bad_alloc&) {
          facts->reset();
        }
      },
      this,
      [this, facts] {
        end_work();
        Q_EMIT file_facts_read(
            *facts ? std::make_shared<const std::vector<FileFacts>>(std::move(**facts)) : nullptr);
        work_done(HistoryFound(), false);
      });
  return true;
}

RenameSession::HistoryFound RenameSession::read_history(RunJournal* journal, FolderHandle* folder,
                                                        const std::string& shown_path) {
  HistoryFound found;
  if (!journal || !folder) return found;
  found.read = true;
  try {
    const std::vector<HistoryRun> runs = RunHistory(*journal).runs_of(*folder);
    found.runs_to_undo = RunHistory::runs_to_take_back(runs);
    if (const HistoryRun* next = RunHistory::next_to_take_back(runs)) {
      found.next_to_undo = next->summary.id;
      found.next_planned = next->planned;
    }
    for (const HistoryRun& run : RunHistory::to_ask_about(runs)) {
      found.to_ask.push_back({run.summary.id, shown_path, run.moved, run.planned});
    }
  } catch (const std::exception&) {
    // A journal that cannot be read, or is not to be trusted, offers no
    // run to take back; the listing is shown all the same.
  }
  return found;
}

void RenameSession::work_done(HistoryFound history, bool may_ask) {
  if (history.read || !journal_) {
    const bool changed = history.runs_to_undo != runs_to_undo_;
    runs_to_undo_ = history.runs_to_undo;
    next_to_undo_ = std::move(history.next_to_undo);
    next_planned_ = history.next_planned;
    if (changed) Q_EMIT history_changed(runs_to_undo_);
  }
  // A selection asked for during the work is of the folder now listed; its
  // reading ends here again, and asks then.
  if (pending_selection_) {
    show_only(std::move(*pending_selection_));
    if (busy()) return;
  }
  if (names_changed_while_busy_) start_plan();
  if (!may_ask || history.to_ask.empty()) return;
  // Asked once the session's state is whole, not from inside the signal
  // that brought it; by then the session may be busy again, and a later
  // reading asks instead.
  QMetaObject::invokeMethod(
      this,
      [this, run = history.to_ask.front()] {
        if (!busy() && run.folder == listing_.folder()) Q_EMIT interrupted_run_found(run);
      },
      Qt::QueuedConnection);
}

template <typename T>
void RenameSession::release_on_worker(std::shared_ptr<T> held) {
  if (!held || held.use_count() > 1) return;
  pool_.start([held = std::move(held)]() mutable { held.reset(); });
}

void RenameSession::show_listing(ListingUpdate update, std::shared_ptr<const RunMarks> marks) {
  cancel_plan();
  Q_EMIT listing_about_to_change();
  release_on_worker(std::move(plan_));
  // The marks hold the rows from before the run: a big folder's names.
  release_on_worker(std::move(run_marks_));
  run_marks_ = std::move(marks);
  const int open_error = update.reread ? update.open_error : 0;
  release_on_worker(std::make_shared<FolderListing::Leftovers>(listing_.take(std::move(update))));
  Q_EMIT listing_changed();
  if (open_error != 0) Q_EMIT folder_unreadable(listing_.folder(), open_error);
  start_plan();
}

void RenameSession::set_names(NameList names, std::size_t first_changed_line) {
  names_ = std::move(names);
  // The marks tell what the last run did with the names it ran with.
  if (run_marks_) {
    release_on_worker(std::move(run_marks_));
    Q_EMIT run_marks_forgotten();
  }
  // A run reads a snapshot of the names; after it, or a reading, the plan
  // starts afresh.
  if (busy()) {
    names_changed_while_busy_ = true;
    return;
  }
  if (!plan_ || plan_pending_) {
    start_plan();
    return;
  }
  // A line break moves every later name to another file: planning the rows
  // after it again is long work in a big folder.
  const bool shifted = names_.line_count() != planned_lines_;
  const std::size_t rows = std::min(names_.count(), listing_.count());
  if (shifted && rows > first_changed_line && rows - first_changed_line > kPlanInlineFiles) {
    start_plan();
    return;
  }
  planned_lines_ = names_.line_count();
  const std::size_t first_change = plan_->update(names_, first_changed_line);
  Q_EMIT plan_changed(clamped(first_change));
}

void RenameSession::allow_chains(bool allowed) {
  if (allowed == chains_) return;
  chains_ = allowed;
  // After a run or a reading the plan starts afresh anyway.
  if (!busy()) start_plan();
}

void RenameSession::start_plan() {
  cancel_plan();
  names_changed_while_busy_ = false;
  const NameList& names = names_;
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
    plan_->allow_chains(chains_);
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
  planning_ = run_then(
      pool_,
      [snapshot, folder, entries, others, chains = chains_](QPromise<PlanPtr>& promise) {
        // A plan dropped meanwhile (a run, an undo, another plan) is given
        // up: the work behind it on this one thread need not wait for it.
        const std::function<bool()> dropped = [&promise] { return promise.isCanceled(); };
        auto plan = std::make_shared<RenamePlan>(folder, entries, others, dropped);
        plan->allow_chains(chains);
        plan->update(*snapshot, 0, dropped);
        if (!plan->abandoned()) promise.addResult(std::move(plan));
      },
      this,
      [this](PlanPtr plan) {
        if (!plan_pending_) return;
        plan_pending_ = false;
        // Taken out of the future, not copied: a result left there would
        // keep an old plan alive after the session has dropped it.
        plan_ = std::move(plan);
        Q_EMIT plan_changed(0);
      });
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
  planning_.cancel();
}

std::shared_ptr<RunControl> RenameSession::make_control() {
  control_ = std::make_shared<RunControl>();
  return control_;
}

void RenameSession::report_progress() {
  if (control_) {
    Q_EMIT progress(control_->done.load(std::memory_order_relaxed), work_total_);
  } else if (fill_control_) {
    // Known once the folder is listed.
    const std::size_t total = fill_control_->total.load(std::memory_order_relaxed);
    if (total > 0) Q_EMIT progress(fill_control_->done.load(std::memory_order_relaxed), total);
  }
}

void RenameSession::begin_work(Work work, std::size_t total) {
  work_ = work;
  work_total_ = total;
  if (work != Work::kReading) progress_timer_->start();
  Q_EMIT work_started(work, total);
  Q_EMIT busy_changed(true);
}

void RenameSession::end_work() {
  // Where the work got to, even when it ended before the first count.
  progress_timer_->stop();
  report_progress();
  work_ = Work::kNone;
  control_.reset();
  fill_control_.reset();
  Q_EMIT busy_changed(false);
}

bool RenameSession::rename() {
  if (busy()) return false;
  // The run does what the plan foresaw and the folder changes under it; a
  // new plan follows the run.
  auto names = std::make_shared<const NameList>(names_);
  const std::size_t total = std::min(names->count(), listing_.count());
  // What the plan foresaw, a byte a row, so that the window can tell which
  // rows that were to change the run left as they were.
  auto planned = std::make_shared<std::vector<RowFate>>();
  if (plan_ && !plan_pending_ && plan_->row_count() == total) {
    planned->reserve(total);
    for (std::size_t k = 0; k < total; ++k) planned->push_back(plan_->fate(k));
  }
  drop_plan();
  auto control = make_control();
  auto result = std::make_shared<FinishedRun>();
  begin_work(Work::kRun, total);
  // The listing is only read by the run, and nothing changes it while the
  // session is busy.
  const FolderListing* listing = &listing_;
  std::shared_ptr<RunJournal> journal = journal_;
  RunOptions options;
  options.chains = chains_;
  run_then(
      pool_,
      [names, listing, result, journal, control, planned, total, options] {
        *result = finished_run(run_rename(*names, *listing, control.get(), journal.get(),
                                          AfterRun::kPrepareListing, options),
                               *planned, total);
        result->history =
            read_history(journal.get(), listing->opened_folder().get(), listing->folder());
      },
      this, [this, result] { take_run(std::move(*result)); });
  return true;
}

RenameSession::FinishedRun RenameSession::finished_run(RunResult result,
                                                       const std::vector<RowFate>& planned,
                                                       std::size_t total) {
  // Row by row, which a million rows would make the window feel: done here,
  // on the run's own thread.
  FinishedRun finished;
  RunOutcome& outcome = finished.outcome;
  const RunReport& report = result.report;
  outcome.too_many_names = report.stopped;
  outcome.interrupted = report.interrupted;
  outcome.failure = result.failure;
  outcome.journal_error = result.journal_error;
  outcome.oldest_runs_forgotten = result.runs_forgotten > 0;
  // Without a plan shown, every row whose name was to differ was to change.
  auto to_change = [&](std::size_t k) {
    if (!planned.empty()) return planned[k] == RowFate::kRenamed;
    return k >= report.size() || report.new_name(k) != report.old_name(k);
  };
  const std::size_t rows = planned.empty() ? total : planned.size();
  for (std::size_t k = 0; k < rows; ++k) {
    if (k < report.size() && report.renamed(k)) ++outcome.renamed;
    if (!to_change(k)) continue;
    ++outcome.planned_changes;
    if (k >= report.size()) {
      outcome.not_reached_rows.push_back(static_cast<std::uint32_t>(k));
    } else if (report.error(k) != 0) {
      outcome.unrenamed_rows.push_back(static_cast<std::uint32_t>(k));
    }
  }
  for (const auto& [row, name] : report.left_at_temporary()) {
    outcome.left_at_temporary.push_back(name);
  }
  auto shared_report = std::make_shared<const RunReport>(std::move(result.report));
  outcome.report = shared_report;
  finished.listing_after = std::move(result.listing_after);
  if (outcome.renamed > 0) finished.marks = marks_after(shared_report, finished.listing_after);
  return finished;
}

std::shared_ptr<const RunMarks> RenameSession::marks_after(std::shared_ptr<const RunReport> report,
                                                           const ListingUpdate& after) {
  const std::vector<std::string>& entries = after.entries;
  auto marks = std::make_shared<RunMarks>();
  // A listing worked out from the moves says where each moved file went.
  if (!entries.empty() && after.moved_from.size() == entries.size()) {
    marks->renamed_from = after.moved_from;
    for (std::uint32_t& from : marks->renamed_from) {
      // A move to the name the file had already renamed nothing.
      if (from != 0 && (from > report->size() || !report->renamed(from - 1))) from = 0;
    }
    marks->report = std::move(report);
    return marks;
  }
  // Else the rows after the run by name, which the listing holds already: no
  // name is copied, and only one new name is formed at a time.
  std::unordered_map<std::string_view, std::uint32_t> row_of;
  row_of.reserve(entries.size());
  for (std::size_t row = 0; row < entries.size(); ++row) {
    row_of.emplace(entries[row], static_cast<std::uint32_t>(row));
  }
  marks->renamed_from.assign(entries.size(), 0);
  for (std::size_t k = 0; k < report->size(); ++k) {
    if (!report->renamed(k)) continue;
    // A new name in another folder leaves the listing, and its mark with it.
    const std::optional<std::string> name = name_in_folder(report->new_name(k));
    if (!name) continue;
    if (auto it = row_of.find(*name); it != row_of.end()) {
      marks->renamed_from[it->second] = static_cast<std::uint32_t>(k + 1);
    }
  }
  marks->report = std::move(report);
  return marks;
}

void RenameSession::take_run(FinishedRun result) {
  end_work();
  // What the run has to say comes while the old rows still show, as the
  // list's own rules have it; then the files as they now are.
  Q_EMIT run_finished(result.outcome);
  show_listing(std::move(result.listing_after), std::move(result.marks));
  // Without marks, the report may be the last to hold the rows of before.
  release_on_worker(std::move(result.outcome.report));
  work_done(std::move(result.history), false);
}

bool RenameSession::undo() { return take_back(next_to_undo_, next_planned_); }

bool RenameSession::recover(const std::string& journal_id) {
  return take_back(journal_id, journal_id == next_to_undo_ ? next_planned_ : 0);
}

bool RenameSession::take_back(const std::string& journal_id, std::size_t planned) {
  if (busy() || !journal_ || !listing_.opened_folder() || journal_id.empty()) return false;
  drop_plan();
  auto control = make_control();
  auto undone = std::make_shared<Undone>();
  begin_work(Work::kUndo, planned);
  const FolderListing* listing = &listing_;
  std::shared_ptr<RunJournal> journal = journal_;
  run_then(
      pool_,
      [listing, undone, journal, journal_id, control] {
        RunControl& c = *control;
        // Only through the folder listed, whatever its path names now.
        FolderHandle& folder = *listing->opened_folder();
        try {
          undone->result = RunHistory(*journal).take_back(folder, journal_id, &c, listing);
        } catch (const JournalError& error) {
          undone->failure = {error.problem() == JournalProblem::kFolderBusy
                                 ? FailureKind::kFolderBusy
                                 : FailureKind::kJournalUnavailable,
                             error.path(), error.what(), error.error()};
        } catch (const std::bad_alloc&) {
          undone->failure = {FailureKind::kOutOfMemory, listing->folder(), {}};
        } catch (const std::exception& error) {
          undone->failure = {FailureKind::kOther, listing->folder(), error.what()};
        }
        // The files that went back are listed under their old names again,
        // within a selection too.
        std::vector<MovedRow> moved;
        if (listing->has_selection() && undone->result.log) {
          std::unordered_map<std::string_view, std::size_t> row_of;
          for (std::size_t row = 0; row < listing->count(); ++row)
            row_of[listing->entry(row)] = row;
          for (const RunRow& row : undone->result.log->rows) {
            if (auto it = row_of.find(row.new_name); it != row_of.end()) {
              moved.push_back({it->second, row.old_name});
            }
          }
        }
        // The names of the files that stayed, for the window to tell.
        if (!undone->result.report.problems.empty() && undone->result.log) {
          undone->run = std::make_shared<const RunLog>(std::move(*undone->result.log));
        }
        undone->result.log.reset();
        try {
          // Worked out from the moves where they account for every file,
          // as after a run; else read.
          if (undone->result.listing_after) {
            undone->listing_after = std::move(*undone->result.listing_after);
          } else {
            undone->listing_after = listing->prepare_fill(nullptr, moved);
          }
        } catch (const std::bad_alloc&) {
          undone->failure = {FailureKind::kOutOfMemory, listing->folder(), {}};
          undone->listing_after = ListingUpdate();
          undone->listing_after.reread = true;
        }
        undone->history = read_history(journal.get(), &folder, listing->folder());
      },
      this, [this, undone] { take_undo(std::move(*undone)); });
  return true;
}

void RenameSession::keep(const std::string& journal_id) {
  if (!journal_) return;
  try {
    RunHistory(*journal_).keep(journal_id);
  } catch (const JournalError&) {
    // Not recorded, the question comes again at the next listing.
  }
}

void RenameSession::take_undo(Undone undone) {
  end_work();
  UndoOutcome outcome;
  RecoveryReport& report = undone.result.report;
  // Every file the run moved that the undo went through either went back
  // or could not.
  outcome.moves = report.taken_back + report.problems.size();
  outcome.failed = report.problems.size();
  outcome.interrupted = report.interrupted;
  outcome.already_taken_back = undone.result.outcome == TakeBackResult::Outcome::kAlreadyTakenBack;
  outcome.newer_run_stands = undone.result.outcome == TakeBackResult::Outcome::kNewerRunStands;
  outcome.journal_error = undone.result.journal_error;
  outcome.failure = undone.failure;
  outcome.problems = std::move(report.problems);
  outcome.run = std::move(undone.run);
  if (report.folder_gone != 0 && outcome.failure.kind == FailureKind::kNone) {
    outcome.interrupted = true;
    outcome.failure = {
        FailureKind::kFolderStoppedAnswering, listing_.folder(), {}, report.folder_gone};
  }
  show_listing(std::move(undone.listing_after));
  Q_EMIT undo_finished(outcome);
  release_on_worker(std::move(outcome.run));
  work_done(std::move(undone.history), true);
}

void RenameSession::stop() {
  if (control_) control_->stop = true;
  if (fill_control_) fill_control_->stop = true;
}

}  // namespace zentaro::ui
