#pragma once

#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/listing_order.h"
#include "core/name_list.h"
#include "core/name_template.h"
#include "core/rename_plan.h"
#include "core/run_history.h"
#include "core/run_journal.h"
#include "core/run_recovery.h"

namespace zentaro::ui {

/// What the last run did to the rows of the listing shown after it, until
/// the names or the folder change: a row index per row, no name copied.
struct RunMarks {
  /// The run's report: the rows before the run and what each move did.
  std::shared_ptr<const RunReport> report;
  /// Per row of the listing after the run: 1 + the row it had before, when
  /// the run gave its file its name; 0 for a row the run did not rename.
  std::vector<std::uint32_t> renamed_from;

  /// The row that the file of `row` had before the run, when the run renamed it.
  std::optional<std::size_t> renamed_from_row(std::size_t row) const {
    if (row >= renamed_from.size() || renamed_from[row] == 0) return std::nullopt;
    return renamed_from[row] - 1;
  }
};

/// How a run ended, for the window to tell.
struct RunOutcome {
  bool too_many_names = false;  ///< the list held more names than the folder files
  bool interrupted = false;     ///< Stop ended it
  std::size_t renamed = 0;
  /// Files a failed change of case left at a temporary name.
  std::vector<std::string> left_at_temporary;
  Failure failure;
  /// 0 while the journal recorded every outcome; else the errno of the
  /// write that failed (the run can be taken back all the same).
  int journal_error = 0;
  /// The journal dropped older runs of the folder that could still have
  /// been taken back.
  bool oldest_runs_forgotten = false;
  /// The run's report, whose rows (before the run) the counts below refer to.
  std::shared_ptr<const RunReport> report;
  /// Rows the plan said would change; when no plan was shown, the rows
  /// whose new name differs from their old one.
  std::size_t planned_changes = 0;
  /// Rows the plan said would change that the run tried and could not
  /// rename, in row order (each report->error(k) says why).
  std::vector<std::uint32_t> unrenamed_rows;
  /// Rows the plan said would change that a stopped run never reached
  /// (from report->size() on).
  std::vector<std::uint32_t> not_reached_rows;
};

/// A run found cut short in the journal: the program died during it.
struct InterruptedRun {
  std::string journal_id;
  std::string folder;
  std::size_t moved = 0;    ///< files found at their new or temporary name
  std::size_t planned = 0;  ///< rows the run was to try
};

/// How an undo ended.
struct UndoOutcome {
  std::size_t moves = 0;   ///< files it tried to put back
  std::size_t failed = 0;  ///< files that stayed where they were
  bool interrupted = false;
  /// Somebody (the command line, another window) took the run back first.
  bool already_taken_back = false;
  /// A later run of the folder, made elsewhere, must be taken back first.
  bool newer_run_stands = false;
  /// 0 while the undo's record reached the journal; else the errno.
  int journal_error = 0;
  Failure failure;
  /// Why each file that stayed stayed (`failed` of them), and the run's
  /// names of their rows; `run` is nullptr when there are none.
  std::vector<RecoveryProblem> problems;
  std::shared_ptr<const RunLog> run;
};

/// The one owner of a rename session: the listed folder, the plan of the
/// names against it, the runs that can be taken back, and the worker that
/// does every long piece of work. The window sends it commands and shows
/// what it reports; nothing here reads a widget. Long work (reading a folder,
/// a plan of a big folder, a run, an undo) runs on a worker thread over
/// snapshots; while a run, an undo or a reading is under way the session is
/// busy and refuses the commands that would change the listing.
class RenameSession : public QObject {
  Q_OBJECT

 public:
  /// kReadingDates: a reading in an order by the files' dates, which reads
  /// each file and so reports progress and ends at stop(); kReadingFileData
  /// likewise, of what a name pattern takes from the files.
  enum class Work { kNone, kReading, kRun, kUndo, kReadingDates, kReadingFileData };

  /// No names until set_names(). Nothing is read until list_folder() or
  /// refresh(). Runs are taken back only through a journal (set_journal),
  /// which keeps them.
  explicit RenameSession(FileServices& files, QObject* parent = nullptr);
  /// Waits for the work under way: it reads what this object owns.
  ~RenameSession() override;

  const FolderListing& listing() const { return listing_; }
  /// The plan shown for the listing, or nullptr while there is none.
  const RenamePlan* plan() const { return plan_.get(); }
  /// The names as set_names() last gave them, which the plan may not yet be
  /// of (see RenamePlan::planned_for).
  const NameList& names() const { return names_; }
  Work work() const { return work_; }
  /// What the last run did to the rows shown, or nullptr once the names or
  /// the folder changed since (or there was none).
  const RunMarks* run_marks() const { return run_marks_.get(); }
  bool busy() const { return work_ != Work::kNone; }
  /// Runs of the listed folder that undo() can still take back, as the
  /// history read after the last piece of work tells.
  std::size_t runs_to_undo() const { return runs_to_undo_; }

  /// Lists `folder` unless it is, byte for byte, the folder listed. Refused
  /// while busy.
  bool list_folder(const std::string& folder);
  /// Reads the listed folder again. Refused while busy.
  bool refresh();
  /// Lists only the files of the listed folder named in `names` (bare
  /// names), which the plan, the runs and undo then work on; asked while
  /// the folder is being read, it applies once that read is shown.
  void show_only(std::vector<std::string> names);
  /// Makes `order` the order of the rows, and so of the pairing, for the rest
  /// of the session, and reads the folder again in it. Refused (false) while
  /// busy. listing().order() says the order in force once the reading ends.
  /// An order by dates reads every file (Work::kReadingDates); stop() then
  /// ends the reading and leaves the previous order and rows in force.
  bool set_order(ListingOrder order);
  /// Whether a row may take the name of another listed file that the run
  /// renames first (shifts and swaps; RenamePlan::allow_chains), for the
  /// plan shown and the runs; off until allowed. The plan is made again at
  /// once (plan_changed from row 0), or after the work under way.
  void allow_chains(bool allowed);
  bool chains_allowed() const { return chains_; }
  /// The names are now `names`, changed from line `first_changed_line` on.
  /// They are kept as given: a NameList shares its text on copy.
  void set_names(NameList names, std::size_t first_changed_line);
  /// Lets go of the names until the next set_names(), which must come
  /// before anything else is asked: the editor is about to change its text
  /// in place, and a second holder would make it copy the whole text first.
  void release_names() { names_ = NameList(); }
  /// Reads on the worker what `pattern` needs of each listed file
  /// (read_template_facts), as Work::kReadingFileData, which stop() ends;
  /// file_facts_read tells the outcome. Refused (false) while busy.
  bool read_file_facts(const NameTemplate& pattern);
  /// Starts a run of the current names against the listing. Refused (false)
  /// while busy.
  bool rename();
  /// Takes back the folder's last run not yet taken back. Refused while
  /// busy, and without a journal.
  bool undo();
  /// Ends the run or undo under way after the move under way, or the
  /// reading of the files' dates after the file under way. A reading of
  /// another folder, or of this one again, so stopped lists the files in the
  /// name order (reversed if the order in force is).
  void stop();
  /// Takes back a run found cut short (interrupted_run_found), as an undo.
  bool recover(const std::string& journal_id);
  /// Leaves a run found cut short as it is, and says so in the journal: it
  /// is not asked about again, and an undo can still take it back.
  void keep(const std::string& journal_id);

  /// Where runs are recorded before they move anything; none by default.
  void set_journal(std::shared_ptr<RunJournal> journal) { journal_ = std::move(journal); }
  RunJournal* journal() const { return journal_.get(); }

 Q_SIGNALS:
  void listing_about_to_change();
  void listing_changed();
  /// The plan of the rows from `first_row` on changed (or the plan went).
  void plan_changed(int first_row);
  /// The names changed after a run: run_marks() went.
  void run_marks_forgotten();
  void work_started(RenameSession::Work work, std::size_t total);
  /// Of a run, an undo or a reading of dates; `total` of a reading of dates
  /// is known once its folder is listed.
  void progress(std::size_t done, std::size_t total);
  /// The session became busy, or idle again (after any work, stopped or not).
  void busy_changed(bool busy);
  void run_finished(const RunOutcome& outcome);
  void undo_finished(const UndoOutcome& outcome);
  void history_changed(std::size_t runs_to_undo);
  /// A run in the folder was cut short (see recover and keep): told once
  /// the session is idle after a reading or an undo, one run at a time,
  /// never from inside another signal.
  void interrupted_run_found(const InterruptedRun& run);
  /// The facts read_file_facts read, one per row of the listing; nullptr
  /// when stop() ended the reading.
  void file_facts_read(std::shared_ptr<const std::vector<FileFacts>> facts);
  /// The folder could not be opened (`error` is an errno): it lists nothing.
  void folder_unreadable(const std::string& folder, int error);

 private:
  /// What the history of the listed folder says, read on the worker at the
  /// end of every piece of work.
  struct HistoryFound {
    bool read = false;
    std::size_t runs_to_undo = 0;
    std::string next_to_undo;
    std::size_t next_planned = 0;
    std::vector<InterruptedRun> to_ask;
  };
  static HistoryFound read_history(RunJournal* journal, FolderHandle* folder,
                                   const std::string& shown_path);
  struct Undone {
    TakeBackResult result;
    ListingUpdate listing_after;
    Failure failure;
    HistoryFound history;
    std::shared_ptr<const RunLog> run;  // with the names of the files that stayed
  };
  using PlanPtr = std::shared_ptr<RenamePlan>;

  void begin_work(Work work, std::size_t total);
  void end_work();
  /// Where every piece of work ends once its results are shown: the history
  /// read with it comes in force, then what was asked for meanwhile (a
  /// selection, names), then, after a reading or an undo, the question
  /// about a run cut short.
  void work_done(HistoryFound history, bool may_ask);
  /// Shows `update`, with the marks of the run that led to it, if any.
  void show_listing(ListingUpdate update, std::shared_ptr<const RunMarks> marks = nullptr);
  /// Reads `folder` on the worker. With `previous`, the reading is a change
  /// of order from `previous`, which a stop puts back.
  void start_fill(const std::string& folder, std::optional<ListingOrder> previous = std::nullopt);
  /// A plan made afresh, on the worker when the folder is big.
  void start_plan();
  void cancel_plan();
  /// cancel_plan(), and the plan shown goes too.
  void drop_plan();
  /// Lets `held` go on the worker where this was its last owner: freeing a
  /// big folder's names or a plan's index takes the better part of a
  /// tenth of a second, too long for the window's thread. Queued before any
  /// later work, so memory is given back before that work needs its own.
  template <typename T>
  void release_on_worker(std::shared_ptr<T> held);
  /// A run as the session keeps it: what to tell, and the folder after it.
  struct FinishedRun {
    RunOutcome outcome;
    ListingUpdate listing_after;
    HistoryFound history;
    std::shared_ptr<const RunMarks> marks;
  };
  /// `planned` holds the plan's fate of each of the `total` rows the run was
  /// to go through, or nothing when no current plan was shown.
  static FinishedRun finished_run(RunResult result, const std::vector<RowFate>& planned,
                                  std::size_t total);
  /// The marks of the rows `after` shows, from what `report` says the run did.
  static std::shared_ptr<const RunMarks> marks_after(std::shared_ptr<const RunReport> report,
                                                     const ListingUpdate& after);
  void take_run(FinishedRun result);
  bool take_back(const std::string& journal_id, std::size_t planned);
  void take_undo(Undone undone);
  /// Reports progress of the work under way through `control`.
  std::shared_ptr<RunControl> make_control();
  /// The one way progress reaches the window: the counts of the run, undo or
  /// reading of dates under way, read from their controls.
  void report_progress();

  FileServices& files_;
  NameList names_;
  FolderListing listing_;
  std::shared_ptr<RunJournal> journal_;
  PlanPtr plan_;
  std::shared_ptr<const RunMarks> run_marks_;
  bool chains_ = false;
  std::size_t runs_to_undo_ = 0;
  std::string next_to_undo_;
  std::size_t next_planned_ = 0;
  Work work_ = Work::kNone;
  std::size_t work_total_ = 0;           // as work_started told it
  QThreadPool& pool_;                    // one thread, shared by every session
  std::shared_ptr<RunControl> control_;  // of a run or an undo under way
  QFuture<PlanPtr> planning_;
  bool plan_pending_ = false;
  std::shared_ptr<FillControl> fill_control_;  // of a reading of dates under way
  QTimer* progress_timer_;                     // brings the controls' counts here
  bool names_changed_while_busy_ = false;
  std::optional<std::vector<std::string>> pending_selection_;
  std::size_t planned_lines_ = 0;  // the names' lines when the plan was last brought up to date
};

}  // namespace zentaro::ui

Q_DECLARE_METATYPE(zentaro::ui::RunOutcome)
Q_DECLARE_METATYPE(zentaro::ui::UndoOutcome)
Q_DECLARE_METATYPE(zentaro::ui::InterruptedRun)
