#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/folder_handle.h"
#include "core/run_journal.h"
#include "core/run_recovery.h"

namespace zentaro {

/// One run of a folder as its history tells it.
struct HistoryRun {
  enum class State {
    kStanding,   ///< it ended, and can be taken back
    kCutShort,   ///< it, or an undo of it, died under way; it can be taken back
    kTakenBack,  ///< an undo or a recovery took it back
    kUnderWay,   ///< a process is running it, or taking it back, now
  };
  RunSummary summary;
  State state = State::kStanding;
  /// Files the run moved: from its end; for one cut short, the files found
  /// at its new or temporary names now.
  std::size_t moved = 0;
  std::size_t planned = 0;
  /// The survey of a run cut short found a move cut between its two steps.
  bool broken_move = false;
};

/// What taking a run back came to.
struct TakeBackResult {
  enum class Outcome {
    kDone,              ///< the run was gone through (report says how far)
    kAlreadyTakenBack,  ///< somebody took it back before: nothing was done
    kNewerRunStands,    ///< a later run of the folder must be taken back first
    kNotFound,          ///< the folder has no such run that moved anything
  };
  Outcome outcome = Outcome::kNotFound;
  RecoveryReport report;
  /// The run as the journal holds it (kDone): the names of its rows; not
  /// kept where listing_after took them, every file having gone back.
  std::optional<RunLog> log;
  /// 0 while the undo's own record reached the disk; else the errno of the
  /// write that failed (the files were put back all the same).
  int journal_error = 0;
  /// What the listing given to take_back shows now, worked out from the
  /// undo's moves where they account for every file of the folder
  /// (RecoveryReport::files_after); else nullopt, and only a reading tells.
  std::optional<ListingUpdate> listing_after;
};

/// The one place that decides which runs a folder has, which of them can
/// be taken back and in what order, and that takes one back. Both the
/// window and the command line ask it; neither keeps rules of its own.
class RunHistory {
 public:
  explicit RunHistory(RunJournal& journal) : journal_(journal) {}

  /// The runs made in `folder` (run_belongs_to), newest first. Runs that
  /// moved no file are left out: there is nothing of them to take back.
  /// Throws JournalError when the journal's folder is not the user's own.
  std::vector<HistoryRun> runs_of(FolderHandle& folder) const {
    return runs_of(folder, {}, nullptr);
  }

  /// Of `runs` (newest first), the one an undo takes back now: the newest
  /// not yet taken back; nullptr when there is none, or when one is under
  /// way.
  static const HistoryRun* next_to_take_back(const std::vector<HistoryRun>& runs);

  /// Of `runs` (newest first), how many an undo can take back one after
  /// another: those not taken back, down to one under way.
  static std::size_t runs_to_take_back(const std::vector<HistoryRun>& runs);

  /// Of `runs` (newest first), those the user is to be asked about, newest
  /// first: cut short, not kept as they are (unless an undo of them was cut
  /// short since), with no run standing above them that was made later.
  static std::vector<HistoryRun> to_ask_about(const std::vector<HistoryRun>& runs);

  /// Takes run `id` back in `folder`: no other run or undo may start there
  /// meanwhile, in this process or another; the undo is recorded in the
  /// run's record before its first move and as it goes (UndoRecord), so
  /// that one cut short is completed by the next. Refused (see the
  /// outcomes) unless `id` is the folder's next run to take back. Throws
  /// JournalError: kFolderBusy while a run or an undo is under way there,
  /// kDamaged for a record that contradicts itself, or when the journal
  /// cannot be used; nothing is moved then. A run whose undo had to leave a
  /// file at a temporary name stays to be taken back further. With
  /// `listing`, the listing of `folder` (without a selection), a big folder
  /// is read beside the record rather than after it, and the rows' old
  /// names are put in the listing's order beside the moves, for
  /// listing_after; both hold names the command line does without.
  TakeBackResult take_back(FolderHandle& folder, const std::string& id,
                           RunControl* control = nullptr, const FolderListing* listing = nullptr);

  /// The user chose to keep the files of run `id`, cut short, as they are:
  /// it is not asked about again, but can still be taken back.
  void keep(const std::string& id) { journal_.resolve(id, RunResolution::kKept); }

  RunJournal& journal() { return journal_; }

 private:
  /// runs_of, keeping in `kept` the record of run `keep_id` where it was
  /// read whole (a run cut short is surveyed from it).
  std::vector<HistoryRun> runs_of(FolderHandle& folder, const std::string& keep_id,
                                  std::optional<RunLog>* kept) const;
  RunJournal& journal_;
};

}  // namespace zentaro
