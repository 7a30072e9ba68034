#include "core/run_history.h"

#include <algorithm>
#include <system_error>

#include "core/helper_thread.h"

namespace zentaro {

std::vector<HistoryRun> RunHistory::runs_of(FolderHandle& folder, const std::string& keep_id,
                                            std::optional<RunLog>* kept) const {
  const std::optional<FolderIdentity> identity = folder.identity();
  if (!identity) return {};
  std::vector<RunSummary> all = journal_.runs();
  std::vector<HistoryRun> runs;
  for (auto summary = all.rbegin(); summary != all.rend(); ++summary) {
    // A record without its whole plan was cut before its first move.
    if (!summary->plan_complete || !run_belongs_to(summary->header, *identity)) continue;
    HistoryRun run;
    run.planned = summary->planned;
    if (summary->under_way) {
      run.state = HistoryRun::State::kUnderWay;
    } else if (summary->resolution == RunResolution::kTakenBack) {
      run.state = HistoryRun::State::kTakenBack;
      run.moved = summary->moved.value_or(summary->planned);
    } else if (summary->cut_short()) {
      run.state = HistoryRun::State::kCutShort;
      std::optional<RunLog> log;
      try {
        log = journal_.read(summary->id);
      } catch (const JournalError&) {
        // A damaged record stays in the history, so that nothing older is
        // taken back beneath it; taking it back says why it cannot be.
        run.moved = summary->planned;
      }
      if (log) {
        const RecoveryReport survey = survey_run(folder, *log);
        run.moved = survey.found_moved;
        run.broken_move = survey.broken_move_mended;
        if (kept && summary->id == keep_id) *kept = std::move(log);
      }
    } else {
      run.state = HistoryRun::State::kStanding;
      // A record from before the count was kept says nothing: it may have.
      run.moved = summary->moved.value_or(summary->planned);
    }
    if (run.state != HistoryRun::State::kUnderWay && run.moved == 0 && !run.broken_move) continue;
    run.summary = std::move(*summary);
    runs.push_back(std::move(run));
  }
  return runs;
}

std::size_t RunHistory::runs_to_take_back(const std::vector<HistoryRun>& runs) {
  std::size_t count = 0;
  for (const HistoryRun& run : runs) {
    if (run.state == HistoryRun::State::kUnderWay) break;
    if (run.state != HistoryRun::State::kTakenBack) ++count;
  }
  return count;
}

const HistoryRun* RunHistory::next_to_take_back(const std::vector<HistoryRun>& runs) {
  for (const HistoryRun& run : runs) {
    switch (run.state) {
      case HistoryRun::State::kTakenBack:
        continue;
      case HistoryRun::State::kUnderWay:
        return nullptr;
      case HistoryRun::State::kStanding:
      case HistoryRun::State::kCutShort:
        return &run;
    }
  }
  return nullptr;
}

std::vector<HistoryRun> RunHistory::to_ask_about(const std::vector<HistoryRun>& runs) {
  std::vector<HistoryRun> asked;
  for (const HistoryRun& run : runs) {
    if (run.state == HistoryRun::State::kTakenBack) continue;
    // A run standing above, or one under way, keeps those below it as
    // they are: they are taken back, if at all, after it.
    if (run.state != HistoryRun::State::kCutShort) break;
    if (run.summary.unfinished()) asked.push_back(run);
  }
  return asked;
}

namespace {

// The order `listing` gives the old names of `run`'s rows, which stay in the
// run's record meanwhile; nullopt where the listing after the undo will be
// read anyway.
std::optional<NamesInOrder> order_old_names(const FolderListing& listing, const RunLog& run) {
  std::vector<std::string_view> names;
  names.reserve(run.rows.size());
  for (const RunRow& row : run.rows) {
    if (row.old_name.find('/') != std::string::npos) return std::nullopt;
    names.push_back(row.old_name);
  }
  return listing.order_of(names);
}

}  // namespace

TakeBackResult RunHistory::take_back(FolderHandle& folder, const std::string& id,
                                     RunControl* control, const FolderListing* listing) {
  TakeBackResult result;
  const std::optional<FolderIdentity> identity = folder.identity();
  if (!identity) return result;
  const FolderLock lock = journal_.lock_folder(*identity);
  if (listing && (listing->opened_folder().get() != &folder || listing->has_selection())) {
    listing = nullptr;
  }
  // Read beside the record rather than after it; the reading is under the
  // lock, as the undo's own would be.
  std::optional<WorkAhead<FolderFilesRead>> read_ahead;
  if (listing && listing->count() >= kRowsWorthAHelper) {
    try {
      read_ahead.emplace([&folder] { return FolderFilesRead(folder); });
    } catch (const std::system_error&) {
      // No thread to be had: the undo reads the folder itself.
    }
  }
  // Read again under the lock: another process may have taken runs back.
  const std::vector<HistoryRun> runs = runs_of(folder, id, &result.log);
  const auto run = std::find_if(runs.begin(), runs.end(),
                                [&](const HistoryRun& r) { return r.summary.id == id; });
  if (run == runs.end() || run->state == HistoryRun::State::kTakenBack ||
      next_to_take_back(runs) != &*run) {
    result.log.reset();
    if (run != runs.end()) {
      result.outcome = run->state == HistoryRun::State::kTakenBack
                           ? TakeBackResult::Outcome::kAlreadyTakenBack
                           : TakeBackResult::Outcome::kNewerRunStands;
    }
    return result;
  }
  if (!result.log) result.log = journal_.read(id);
  if (!result.log) throw JournalError(run->summary.path, ENOENT);
  UndoRecord record = journal_.begin_undo(id);
  result.outcome = TakeBackResult::Outcome::kDone;
  std::optional<WorkAhead<std::optional<NamesInOrder>>> ordered;
  if (listing && result.log->rows.size() >= kRowsWorthAHelper) {
    try {
      ordered.emplace([listing, &run = *result.log] {
        // Wanted only once the moves are done: no processor time is taken from them.
        give_way_to_other_threads();
        return order_old_names(*listing, run);
      });
    } catch (const std::system_error&) {
      // No thread to be had: the order is worked out after the moves.
    }
  }
  std::optional<FolderFilesRead> files;
  if (read_ahead) {
    try {
      files.emplace(read_ahead->take());
    } catch (const std::bad_alloc&) {
      // The undo reads the folder itself, keeping none of its names.
    }
  }
  result.report = recover_run(folder, *result.log, control, &record, files ? &*files : nullptr);
  if (listing && !result.report.files_after.empty()) {
    try {
      std::optional<NamesInOrder> in_order =
          ordered ? ordered->take() : order_old_names(*listing, *result.log);
      if (in_order) {
        // Every file went back, so nothing of the record is left to tell:
        // its names become the rows rather than copies of them.
        OrderedNewNames rows;
        rows.rows = std::move(in_order->order);
        rows.names.reserve(rows.rows.size());
        for (std::size_t i : rows.rows)
          rows.names.push_back(std::move(result.log->rows[i].old_name));
        rows.keys = std::move(in_order->keys);
        result.log.reset();
        result.listing_after = listing->listing_of(std::move(rows), result.report.files_after);
      }
    } catch (const std::exception&) {
      // The files are back: a reading tells what the folder holds.
    }
  }
  // A file the undo had to park at a temporary name is found again only
  // through the run, and the rows after a folder stopped answering are not
  // gone through: it stays to be taken back further.
  if (result.report.interrupted || result.report.parked > 0 || result.report.folder_gone != 0) {
    record.stopped();
  } else {
    record.taken_back(result.report.taken_back, result.report.problems.size());
  }
  result.journal_error = record.error();
  return result;
}

}  // namespace zentaro
