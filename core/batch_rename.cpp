#include "core/batch_rename.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "core/chain_order.h"
#include "core/helper_thread.h"
#include "core/new_name.h"
#include "core/rename_plan.h"

namespace zentaro {

std::string_view extension_of(std::string_view entry) {
  std::size_t dot = entry.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : entry.substr(dot);
}

std::string new_name_for(std::string_view name, std::string_view entry) {
  const std::string_view extension = extension_of(entry);
  std::string formed;
  formed.reserve(name.size() + extension.size());
  formed.append(name);
  formed.append(extension);
  return formed;
}

bool is_formed_from(std::string_view formed, std::string_view name, std::string_view extension) {
  return formed.size() == name.size() + extension.size() && formed.starts_with(name) &&
         formed.ends_with(extension);
}

namespace {

const std::shared_ptr<const std::vector<std::string>>& no_rows() {
  static const auto none = std::make_shared<const std::vector<std::string>>();
  return none;
}

}  // namespace

RunReport::RunReport() : old_names_(no_rows()) {}

RunReport::RunReport(const NameList& names,
                     std::shared_ptr<const std::vector<std::string>> old_names)
    : names_(names), old_names_(old_names ? std::move(old_names) : no_rows()) {}

const std::string& RunReport::left_at(std::size_t k) const {
  static const std::string none;
  const auto at =
      std::lower_bound(left_at_.begin(), left_at_.end(), k,
                       [](const auto& left, std::size_t row) { return left.first < row; });
  return at != left_at_.end() && at->first == k ? at->second : none;
}

bool RunReport::renamed(std::size_t k) const {
  if (outcomes_[k].error != 0) return false;
  const std::string& old = old_name(k);
  return !is_formed_from(old, names_.name(k), extension_of(old));
}

void RunReport::add(RowOutcome outcome, std::string left_at) {
  if (!left_at.empty()) left_at_.emplace_back(outcomes_.size(), std::move(left_at));
  outcomes_.push_back(outcome);
}

bool is_folder_gone_error(int error) {
  switch (error) {
    case EIO:
    case ENOTCONN:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENETRESET:
    case ECONNABORTED:
    case ECONNRESET:
    case ECONNREFUSED:
    case ETIMEDOUT:
    case ENOLINK:
    case ECOMM:
    case EREMOTEIO:
      return true;
    default:
      return false;
  }
}

bool RunControl::step_done(std::size_t done_now) {
  // Often enough for a progress bar, seldom enough to cost nothing per move.
  constexpr std::size_t kProgressEvery = 256;
  done.store(done_now, std::memory_order_relaxed);
  if (progress && done_now % kProgressEvery == 0) progress(done_now);
  return stop.load(std::memory_order_relaxed);
}

namespace {

// Looks at the rows' files on a thread of its own, a little ahead of the
// moves: a look costs a third of a move on a RAM-backed folder, and made
// alongside the moves it costs them nothing. A row's file is looked at no
// more than kAhead moves before its own; no earlier row's move can give its
// name to another file, as the file holds it until its own move. (What a
// link leads to can change: a link is looked at again by its move.) Only
// where the folder's stamps can be trusted, a local file system: on a share
// kAhead moves can take seconds, too long a time between look and move.
class SourcesAhead {
 public:
  SourcesAhead(const FolderHandle& folder, const FolderListing& listing, std::size_t rows)
      : folder_(folder), listing_(listing), rows_(rows), looker_([this] { look(); }) {}
  ~SourcesAhead() {
    taken_.store(kQuit, std::memory_order_release);
    taken_.notify_one();
    looker_.join();
  }
  SourcesAhead(const SourcesAhead&) = delete;
  SourcesAhead& operator=(const SourcesAhead&) = delete;

  // Row k's look, once it is made; rows are asked for in order, each once.
  SourceLook take(std::size_t k) {
    for (std::size_t looked = looked_.load(std::memory_order_acquire); looked <= k;
         looked = looked_.load(std::memory_order_acquire)) {
      looked_.wait(looked, std::memory_order_acquire);
    }
    const SourceLook look = ring_[k % kAhead];
    taken_.store(k + 1, std::memory_order_release);
    // The looker, once a step ahead, is woken to look again only each half
    // round: not a wake-up per move.
    if ((k + 1) % (kAhead / 2) == 0) taken_.notify_one();
    return look;
  }

 private:
  // Half of it must outlast the looker's wake-up: on two busy cores (the
  // window, the display server) that took a few milliseconds, and with a
  // ring of 256 the moves kept waiting for looks.
  static constexpr std::size_t kAhead = 4096;
  static constexpr std::size_t kQuit = static_cast<std::size_t>(-1);

  void look() {
    for (std::size_t k = 0; k < rows_; ++k) {
      std::size_t taken = taken_.load(std::memory_order_acquire);
      while (taken != kQuit && k >= taken + kAhead) {
        taken_.wait(taken, std::memory_order_acquire);
        taken = taken_.load(std::memory_order_acquire);
      }
      if (taken == kQuit) return;
      ring_[k % kAhead] = folder_.look_at_source(listing_.entry(k));
      looked_.store(k + 1, std::memory_order_release);
      looked_.notify_one();
    }
  }

  const FolderHandle& folder_;
  const FolderListing& listing_;
  const std::size_t rows_;
  std::vector<SourceLook> ring_ = std::vector<SourceLook>(kAhead);
  std::atomic<std::size_t> looked_{0};
  std::atomic<std::size_t> taken_{0};
  HelperThread looker_;  // last: it starts once the rest is there
};

// Row k's file, listed as `old_name`, to its new name; refused as the plan
// refuses a damaged line, which the move alone cannot tell from the
// extension.
MoveOutcome move_row_file(FolderHandle& folder, const NameList& names, std::size_t k,
                          const std::string& old_name, const MoveOptions& options) {
  const std::string new_name = new_name_for(names.name(k), old_name);
  if (new_name != old_name && is_damaged_line(names.name(k))) return {EILSEQ, {}};
  return folder.move_no_replace(old_name, new_name, options);
}

// Fills `report` as it goes, so that a failure midway leaves the rows done.
void rename_rows(const NameList& names, const FolderListing& listing, RunControl* control,
                 RunRecord* record, RunReport& report) {
  const std::size_t count = names.count();
  // A folder that could not be opened refuses every move, silently like any refusal.
  FolderHandle* folder = listing.opened_folder().get();
  const std::size_t rows = std::min(count, listing.count());
  report.reserve(rows);
  // A folder unchanged since its reading still holds the files it read: a
  // regular file there is moved by what the reading told of it, without a
  // look of its own, as if looked at when the moves began. Elsewhere the
  // sources are looked at ahead.
  const bool reading_holds =
      folder && report.listing_was_current && listing.has_read_inodes() && rows > 0;
  const std::optional<FolderStamp> stamp = reading_holds ? folder->stamp() : std::nullopt;
  std::optional<SourcesAhead> ahead;
  if (folder && !stamp && folder->stamps_trusted() && rows > 1) {
    try {
      ahead.emplace(*folder, listing, rows);
    } catch (const std::system_error&) {
      // No thread to be had: each move looks for itself.
    }
  }
  // Where moves take two steps, the journal hears of each before its first.
  std::size_t row_moving = 0;
  std::function<void(const TwoStepMove&)> tell_journal;
  if (record) {
    tell_journal = [&](const TwoStepMove& move) {
      record->two_steps(row_moving, move.from, move.to, move.inode, move.announced_s);
    };
  }
  for (std::size_t k = 0; k < count; ++k) {
    if (k >= listing.count()) {
      report.stopped = true;
      break;
    }
    if (control && control->stop.load(std::memory_order_relaxed)) {
      report.interrupted = true;
      break;
    }
    const std::string& old_name = listing.entry(k);
    RowOutcome row;
    std::string left_at;
    if (folder) {
      MoveOptions options;
      if (record) {
        row_moving = k;
        options.before_two_steps = &tell_journal;
      }
      SourceLook looked;
      if (ahead) {
        looked = ahead->take(k);
        options.looked = &looked;
      } else if (const std::uint64_t inode = stamp ? listing.read_inode(k) : 0) {
        looked.device = stamp->device;
        looked.inode = inode;
        looked.size = -1;
        options.looked = &looked;
      }
      MoveOutcome moved = move_row_file(*folder, names, k, old_name, options);
      row.error = moved.error;
      row.inode = moved.inode;
      left_at = std::move(moved.left_at);
      if (record) {
        record->moved(k, RowResult{row.error, left_at, row.inode, moved.size, moved.modified_ns});
      }
    } else {
      row.error = ENOENT;
    }
    report.add(row, std::move(left_at));
    if (control) control->step_done(k + 1);
    if (is_folder_gone_error(row.error)) {
      report.folder_gone = row.error;
      break;
    }
  }
  if (control && control->progress) control->progress(report.size());
}

// The planned rows of a run with chains, moved in an order that never needs
// a taken name, then the refused rows tried in row order as any run tries
// them; fills `report` in row order at the end, rows not got to marked so.
class ChainedRun {
 public:
  ChainedRun(const NameList& names, const FolderListing& listing, FolderHandle& folder,
             RunControl* control, RunRecord* record)
      : names_(names),
        listing_(listing),
        folder_(folder),
        control_(control),
        record_(record),
        rows_(std::min(names.count(), listing.count())),
        outcomes_(rows_, RowOutcome{RowOutcome::kNotReached, 0}),
        left_at_(rows_) {
    if (record_) {
      tell_journal_ = [this](const TwoStepMove& move) {
        record_->two_steps(row_moving_, move.from, move.to, move.inode, move.announced_s);
      };
    }
  }

  void run(RunReport& report) {
    RenamePlan plan(listing_);
    plan.allow_chains(true);
    plan.update(names_);
    std::vector<std::uint32_t> move_of(rows_, kWaitsOnNothing);
    std::vector<std::size_t> moved_rows;
    for (std::size_t k = 0; k < rows_; ++k) {
      if (plan.fate(k) != RowFate::kRenamed) continue;
      move_of[k] = static_cast<std::uint32_t>(moved_rows.size());
      moved_rows.push_back(k);
    }
    std::vector<std::uint32_t> waits_on(moved_rows.size(), kWaitsOnNothing);
    waited_on_.assign(rows_, false);
    for (std::size_t i = 0; i < moved_rows.size(); ++i) {
      if (const std::optional<std::size_t> holder = plan.waits_on(moved_rows[i])) {
        waits_on[i] = move_of[*holder];
        waited_on_[*holder] = true;
      }
    }
    const std::vector<ChainStep> steps = order_chains(waits_on);
    for (const ChainStep& step : steps) {
      const std::size_t k = moved_rows[step.move];
      if (!in_cycle_ && !go_on(report)) break;
      switch (step.kind) {
        case ChainStep::Kind::kMove:
          move_row(k);
          if (in_cycle_ && outcomes_[k].error == 0) cycle_moved_.push_back(k);
          break;
        case ChainStep::Kind::kPark:
          in_cycle_ = park(k);
          cycle_moved_.clear();
          break;
        case ChainStep::Kind::kFromPark:
          if (in_cycle_) unpark(k);
          in_cycle_ = false;
          break;
      }
    }
    for (std::size_t k = 0; k < rows_ && !report.interrupted && folder_gone_ == 0; ++k) {
      if (plan.fate(k) == RowFate::kRenamed) continue;
      if (!go_on(report)) break;
      move_row(k);
    }
    report.folder_gone = folder_gone_;
    report.reserve(rows_);
    for (std::size_t k = 0; k < rows_; ++k) report.add(outcomes_[k], std::move(left_at_[k]));
    report.stopped = names_.count() > listing_.count() && !report.interrupted && folder_gone_ == 0;
    if (control_ && control_->progress) control_->progress(done_);
  }

 private:
  // Whether the next step may be taken: not after Stop, nor once the
  // folder stopped answering.
  bool go_on(RunReport& report) {
    if (folder_gone_ != 0) return false;
    if (control_ && control_->stop.load(std::memory_order_relaxed)) {
      report.interrupted = true;
      return false;
    }
    return true;
  }

  void count_step(int error) {
    if (control_) control_->step_done(++done_);
    if (is_folder_gone_error(error) && folder_gone_ == 0) folder_gone_ = error;
  }

  MoveOptions options_for(std::size_t k) {
    MoveOptions options;
    if (record_) {
      row_moving_ = k;
      options.before_two_steps = &tell_journal_;
    }
    return options;
  }

  // Records row k's outcome: at once when a move hangs on the name it freed.
  void record(std::size_t k, const MoveOutcome& moved) {
    outcomes_[k] = {moved.error, moved.inode};
    left_at_[k] = moved.left_at;
    if (!record_) return;
    const RowResult result{moved.error, left_at_[k], moved.inode, moved.size, moved.modified_ns};
    if (waited_on_[k]) {
      record_->moved_now(k, result);
    } else {
      record_->moved(k, result);
    }
  }

  void move_row(std::size_t k) {
    const std::string& old_name = listing_.entry(k);
    const MoveOutcome moved = move_row_file(folder_, names_, k, old_name, options_for(k));
    record(k, moved);
    count_step(outcomes_[k].error);
  }

  // The first move of a cycle: its file to a temporary name, on record
  // before it is made. False when the file stays (the cycle's others then
  // find their names taken).
  bool park(std::size_t k) {
    const std::string& old_name = listing_.entry(k);
    looked_ = folder_.look_at_source(old_name);
    MoveOutcome moved{looked_.error, {}};
    const bool lasting = folder_.inodes_stable();
    const RowResult file{0,
                         {},
                         lasting ? looked_.inode : 0,
                         lasting ? -1 : looked_.size,
                         lasting ? 0 : looked_.modified_ns};
    // Apart from the numbers a change of case takes: only a park's record
    // tells whose file such a name holds.
    const std::string prefix = default_temporary_prefix() + "c";
    for (int attempt = 0; looked_.error == 0 && attempt < kParkAttempts; ++attempt) {
      parked_at_ = prefix + std::to_string(next_park_++);
      if (record_) record_->parks(k, parked_at_, file);
      MoveOptions options = options_for(k);
      options.looked = &looked_;
      options.expected_inode = lasting ? looked_.inode : 0;
      moved = folder_.move_no_replace(old_name, parked_at_, options);
      if (moved.error != EEXIST) break;
    }
    if (moved.error == 0) return true;
    record(k, moved);
    count_step(outcomes_[k].error);
    return false;
  }

  // The parked file to its new name. Where that is still taken, a move of
  // the cycle failed: the cycle's files that moved go back, last first, each
  // to its own name, which the failed move left free, and so does this one.
  void unpark(std::size_t k) {
    const std::string& old_name = listing_.entry(k);
    const std::string new_name = new_name_for(names_.name(k), old_name);
    MoveOptions options = options_for(k);
    options.expected_inode = folder_.inodes_stable() ? looked_.inode : 0;
    MoveOutcome moved = folder_.move_no_replace(parked_at_, new_name, options);
    if (moved.error != 0) {
      for (auto j = cycle_moved_.rbegin(); j != cycle_moved_.rend(); ++j) move_back(*j);
      options = options_for(k);
      options.expected_inode = folder_.inodes_stable() ? looked_.inode : 0;
      options.restoring = true;
      const MoveOutcome back = folder_.move_no_replace(parked_at_, old_name, options);
      if (back.error != 0) {
        moved.left_at = parked_at_;
        moved.inode = options.expected_inode;
        moved.size = looked_.size;
        moved.modified_ns = looked_.modified_ns;
      }
    }
    record(k, moved);
    count_step(outcomes_[k].error);
  }

  // Row k's file, moved inside a cycle that could not close, back to its
  // own name; it stays where it is when that fails.
  void move_back(std::size_t k) {
    const std::string& old_name = listing_.entry(k);
    MoveOptions options = options_for(k);
    options.restoring = true;
    options.expected_inode = outcomes_[k].inode;
    const MoveOutcome back =
        folder_.move_no_replace(new_name_for(names_.name(k), old_name), old_name, options);
    if (back.error == 0) record(k, MoveOutcome{EEXIST, {}});
  }

  static constexpr int kParkAttempts = 100;

  const NameList& names_;
  const FolderListing& listing_;
  FolderHandle& folder_;
  RunControl* control_;
  RunRecord* record_;
  const std::size_t rows_;
  std::vector<RowOutcome> outcomes_;
  std::vector<std::string> left_at_;
  std::vector<bool> waited_on_;
  std::size_t row_moving_ = 0;
  TwoStepNotice tell_journal_;
  std::size_t done_ = 0;
  std::size_t next_park_ = 0;
  std::string parked_at_;
  SourceLook looked_;
  bool in_cycle_ = false;
  /// The rows the open cycle moved so far, in order.
  std::vector<std::size_t> cycle_moved_;
  int folder_gone_ = 0;
};

// The new names in the order the listing will show them, worked out on a
// thread of its own while the moves wait on the file system; nullopt where
// the listing after the run will be read afresh anyway.
using OrderedAhead = WorkAhead<std::optional<OrderedNewNames>>;

std::unique_ptr<OrderedAhead> order_new_names_ahead(const NameList& names,
                                                    const FolderListing& listing,
                                                    bool listing_current) {
  if (!listing.opened_folder() || !listing_current) return {};
  const std::size_t rows = std::min(names.count(), listing.count());
  if (rows < kRowsWorthAHelper) return {};
  return std::make_unique<OrderedAhead>([&names, &listing, rows] {
    // Wanted only once the moves are done: no processor time is taken from them.
    give_way_to_other_threads();
    std::vector<MovedRow> planned(rows);
    for (std::size_t k = 0; k < rows; ++k) {
      planned[k].row = k;
      planned[k].new_name = new_name_for(names.name(k), listing.entry(k));
    }
    return listing.order_new_names(std::move(planned));
  });
}

ListingUpdate listing_after_run(const FolderListing& listing, const RunReport& report,
                                std::optional<OrderedNewNames> ordered) {
  // The stamp (modification and change times, links) moves with every entry
  // change, the run's own moves included, so it can only prove that nobody
  // else touched the folder up to the run's start; a change by someone else
  // while the moves run goes unseen, as it would by a read that came a moment
  // earlier. A stamp taken within a clock tick of the folder's last change
  // proves nothing and asks for a read, so does a file left at a temporary
  // name.
  bool current = report.listing_was_current;
  if (!report.left_at_temporary().empty()) current = false;
  std::vector<std::size_t> moved_rows;
  moved_rows.reserve(report.size());
  for (std::size_t k = 0; k < report.size(); ++k) {
    if (report.error(k) == 0) moved_rows.push_back(k);
  }
  // A run without a move must leave the stamp as it found it.
  if (current && moved_rows.empty()) current = listing.unchanged_since_read();
  // Names ordered ahead are all a merge needs of the moves: not a second
  // copy of every new name.
  if (current && ordered) return listing.prepare_moves(moved_rows, std::move(*ordered));
  std::vector<MovedRow> moved;
  moved.reserve(moved_rows.size());
  for (std::size_t k : moved_rows) moved.push_back({k, report.new_name(k)});
  // A read afresh still needs the moves: a selection follows them. A folder
  // that stopped answering would only keep the window waiting.
  if (!current && report.folder_gone == 0) return listing.prepare_fill(nullptr, moved);
  return listing.prepare_moves(moved);
}

}  // namespace

RunResult run_rename(const NameList& names, const FolderListing& listing, RunControl* control,
                     RunJournal* journal, AfterRun after, RunOptions options) {
  const bool listing_wanted = after == AfterRun::kPrepareListing;
  RunResult result;
  result.report = RunReport(names, listing.shared_entries());
  try {
    if (!listing.opened_folder() && names.count() > 0) {
      result.failure = {FailureKind::kFolderUnavailable, listing.folder(), {}};
    }
    // Stopped before it began: nothing is moved, and nothing recorded.
    if (control && control->stop.load(std::memory_order_relaxed) &&
        std::min(names.count(), listing.count()) > 0) {
      result.report.interrupted = true;
      if (listing_wanted) result.listing_after = listing.prepare_fill();
      return result;
    }
    std::optional<RunRecord> record;
    std::optional<FolderLock> lock;
    if (journal && listing.opened_folder()) {
      const std::size_t rows = std::min(names.count(), listing.count());
      try {
        const std::optional<FolderIdentity> identity = listing.opened_folder()->identity();
        if (!identity) throw JournalError(listing.folder(), ENOENT);
        lock.emplace(journal->lock_folder(*identity));
        record = journal->begin(header_of(*identity), rows, [&](std::size_t k) {
          return PlannedMove{k, listing.entry(k), new_name_for(names.name(k), listing.entry(k)), 0};
        });
      } catch (const JournalError& error) {
        if (error.problem() == JournalProblem::kFolderBusy) {
          result.failure = {FailureKind::kFolderBusy, listing.folder(), error.what(),
                            error.error()};
        } else {
          result.failure = {FailureKind::kJournalUnavailable, error.path(), error.what(),
                            error.error()};
        }
        if (listing_wanted) result.listing_after = listing.prepare_fill();
        return result;
      }
    }
    if (record) result.journal_id = record->id();
    // Undo puts shifts and swaps back in an order of its own: it must know.
    if (record && options.chains) record->chained();
    result.report.listing_was_current = listing.unchanged_since_read();
    std::unique_ptr<OrderedAhead> ordered;
    try {
      ordered = order_new_names_ahead(names, listing,
                                      listing_wanted && result.report.listing_was_current);
    } catch (const std::system_error&) {
      // No thread to be had: the listing works the order out afterwards.
    }
    if (options.chains && listing.opened_folder()) {
      ChainedRun(names, listing, *listing.opened_folder(), control, record ? &*record : nullptr)
          .run(result.report);
    } else {
      rename_rows(names, listing, control, record ? &*record : nullptr, result.report);
    }
    if (result.report.folder_gone != 0) {
      result.failure = {
          FailureKind::kFolderStoppedAnswering, listing.folder(), {}, result.report.folder_gone};
    }
    if (record) {
      const RunReport& report = result.report;
      std::size_t moved = report.left_at_temporary().size();
      for (std::size_t k = 0; k < report.size(); ++k) moved += report.renamed(k);
      record->finish(report.stopped            ? RunEnd::kStoppedAtMissingFile
                     : report.interrupted      ? RunEnd::kStoppedByUser
                     : report.folder_gone != 0 ? RunEnd::kFolderStoppedAnswering
                                               : RunEnd::kComplete,
                     moved);
      result.journal_error = record->error();
      result.runs_forgotten = record->runs_forgotten();
      if (moved == 0) result.journal_id.clear();
    }
    lock.reset();
    std::optional<OrderedNewNames> ordered_names;
    try {
      if (ordered) ordered_names = ordered->take();
    } catch (const std::exception&) {
      // The moves are made: the listing works the order out by itself.
    }
    if (listing_wanted) {
      result.listing_after = listing_after_run(listing, result.report, std::move(ordered_names));
    }
    return result;
  } catch (const std::bad_alloc&) {
    result.failure = {FailureKind::kOutOfMemory, listing.folder(), {}};
  } catch (const std::exception& error) {
    result.failure = {FailureKind::kOther, listing.folder(), error.what()};
  }
  // What the failed run moved is known only by reading the folder again.
  if (!listing_wanted) return result;
  try {
    result.listing_after = listing.prepare_fill();
  } catch (...) {
    result.listing_after = {};
  }
  return result;
}

}  // namespace zentaro
