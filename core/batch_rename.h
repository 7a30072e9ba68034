#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/run_journal.h"

namespace zentaro {

/// The extension a file keeps: from the last '.' of `entry` to its end, the
/// dot included; empty when there is no dot.
std::string_view extension_of(std::string_view entry);

/// Name `name` followed by the extension of `entry`: the new name a run
/// gives the file `entry`, relative to the folder.
std::string new_name_for(std::string_view name, std::string_view entry);

/// Whether `formed` is `name` followed by `extension`, told without forming it.
bool is_formed_from(std::string_view formed, std::string_view name, std::string_view extension);

/// What happened to one row of a run.
struct RowOutcome {
  /// A row a run with chains did not get to, though it got to later ones.
  static constexpr int kNotReached = -1;
  int error = 0;  ///< 0: the file now has its new name; kNotReached; else the errno of the refusal
  /// The file's inode as the move found it; 0 when unknown.
  std::uint64_t inode = 0;
};

/// The rows a run went through, in order. The names are not copied: the
/// report shares the listing's rows and the names it ran with, so a million
/// rows cost 16 MB of their own.
class RunReport {
 public:
  /// A report of no rows.
  RunReport();
  /// A report of a run of `names` over the files `old_names`, no row gone
  /// through yet.
  RunReport(const NameList& names, std::shared_ptr<const std::vector<std::string>> old_names);

  /// Rows gone through.
  std::size_t size() const { return outcomes_.size(); }
  bool empty() const { return outcomes_.empty(); }
  const RowOutcome& outcome(std::size_t k) const { return outcomes_[k]; }
  int error(std::size_t k) const { return outcomes_[k].error; }
  /// Whether the run got to row k (a run with chains may leave out rows
  /// before others it got to).
  bool reached(std::size_t k) const {
    return k < outcomes_.size() && outcomes_[k].error != RowOutcome::kNotReached;
  }
  /// Whether row k's file now has another name than before: moved, and its
  /// new name is not its old one.
  bool renamed(std::size_t k) const;
  /// The listed entry of row k.
  const std::string& old_name(std::size_t k) const { return (*old_names_)[k]; }
  /// Row k's name with its entry's extension, relative to the folder.
  std::string new_name(std::size_t k) const { return new_name_for(names_.name(k), old_name(k)); }
  /// Non-empty only when row k's file could not be put back after a failed
  /// change of case: the temporary name it now has.
  const std::string& left_at(std::size_t k) const;
  /// Every such row with its temporary name, in row order.
  const std::vector<std::pair<std::size_t, std::string>>& left_at_temporary() const {
    return left_at_;
  }

  /// Records the next row.
  void add(RowOutcome outcome, std::string left_at = {});
  void reserve(std::size_t rows) { outcomes_.reserve(rows); }

  /// The list held more names than the listing has files; the run ended at
  /// the first name without a file.
  bool stopped = false;
  /// The run ended early because RunControl::stop was set.
  bool interrupted = false;
  /// Nothing but this run changed the folder between its last read and the
  /// first move (see FolderListing::unchanged_since_read).
  bool listing_was_current = false;
  /// The errno with which the folder stopped answering (see
  /// is_folder_gone_error); the run ended at that row. 0 when it did not.
  int folder_gone = 0;

 private:
  NameList names_;
  std::shared_ptr<const std::vector<std::string>> old_names_;
  std::vector<RowOutcome> outcomes_;
  std::vector<std::pair<std::size_t, std::string>> left_at_;
};

/// Shared between long work on another thread (a run, an undo) and whoever
/// watches it.
struct RunControl {
  /// Steps gone through so far, done or refused.
  std::atomic<std::size_t> done{0};
  /// Set to end the work after the step under way.
  std::atomic<bool> stop{false};
  /// When set, called on the working thread every few hundred steps and at
  /// the end with `done`; it may set `stop`.
  std::function<void(std::size_t done)> progress;

  /// Counts one more step; true when the work should end before the next.
  bool step_done(std::size_t done_now);
};

/// Why a run or an undo could not be carried out at all, for the window to
/// put in its own words.
enum class FailureKind {
  kNone,
  kFolderUnavailable,   ///< the folder could not be opened or read
  kJournalUnavailable,  ///< the run's journal could not be written: nothing was moved
  kFolderBusy,          ///< a run or an undo is under way in the folder: nothing was moved
  kOutOfMemory,
  kFolderStoppedAnswering,  ///< a share went away midway: `error` says how
  kOther,
};

/// A failure of the work as a whole (not of one row).
struct Failure {
  FailureKind kind = FailureKind::kNone;
  std::string path;    ///< the folder concerned
  std::string detail;  ///< the system's words, for kOther
  int error = 0;       ///< the errno behind it, where there is one
};

/// Whether a move's `error` says that the folder's file system stopped
/// answering (a share whose server went away), not that this one move was
/// refused: every later move would wait for the same answer.
bool is_folder_gone_error(int error);

/// What a batch rename did and the listing it leaves.
struct RunResult {
  RunReport report;
  /// What the listing shows after the run; FolderListing::take shows it.
  ListingUpdate listing_after;
  Failure failure;
  /// The run's record in the journal; empty without one, or when the run
  /// moved nothing and so left none.
  std::string journal_id;
  /// 0 while every outcome reached the journal; else the errno of the
  /// first write that failed after the plan (the run went on: the plan is
  /// enough to find every file).
  int journal_error = 0;
  /// Older runs of the folder that could still have been taken back and
  /// that the journal dropped to keep within its limits (JournalLimits).
  std::size_t runs_forgotten = 0;
};

/// What a run works out besides its report.
enum class AfterRun {
  kPrepareListing,  ///< the listing that shows the folder after it (RunResult::listing_after)
  kReportOnly,      ///< nothing more: for a caller that shows no listing after
};

/// How a run may use the names of the files it moves.
struct RunOptions {
  /// A row may take the name of a listed file the run moves away first
  /// (RenamePlan::allow_chains): the planned rows move in an order that
  /// never needs a taken name, a cycle through a temporary name of the
  /// journal's prefix, recorded (RunRecord::parks) before it is made; the
  /// rows the plan refuses are tried after them, in row order. Stop ends
  /// the run after the move under way, never inside a cycle; the rows not
  /// got to are RowOutcome::kNotReached. A row whose chain is broken at run
  /// time meets the name still taken and is refused (EEXIST); a cycle that
  /// cannot close puts its files back.
  bool chains = false;
};

/// The batch rename: row k of `listing` moves to name k of `names` followed
/// by the row's extension, one no-replace move inside the folder the listing
/// holds open (FolderHandle::move_no_replace), in row order. A refused move
/// leaves that file as it was and the run goes on. More names than files end
/// the run at the first name without a file (RunReport::stopped); `control`'s
/// stop ends it after the move under way (RunReport::interrupted). Either way
/// the moves made stay, and `listing_after` shows the folder as a fill would
/// after them. A move that finds the folder gone (is_folder_gone_error) ends
/// the run at its row (RunReport::folder_gone, kFolderStoppedAnswering), and
/// `listing_after` shows the moves made without reading the folder. Only
/// reads `names` and `listing`, so it may run on another thread while
/// nothing changes them. Throws nothing: exhausted memory and other failures
/// come back in `failure`, with the rows done until then.
/// With `journal`, the folder is locked against other runs and undos
/// (kFolderBusy when one is under way), the run's plan is written there and
/// made durable before the first move, each move is recorded, and so is the
/// end; a journal that cannot be written refuses the whole run
/// (kJournalUnavailable, `path` the journal's file) before anything moves.
/// A stop asked for before the first move moves nothing. With
/// AfterRun::kReportOnly, `listing_after` stays empty.
RunResult run_rename(const NameList& names, const FolderListing& listing,
                     RunControl* control = nullptr, RunJournal* journal = nullptr,
                     AfterRun after = AfterRun::kPrepareListing, RunOptions options = {});

}  // namespace zentaro
