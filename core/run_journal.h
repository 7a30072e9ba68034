#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/folder_handle.h"

namespace zentaro {

/// What is wrong with the journal where a JournalError is thrown.
enum class JournalProblem {
  kCannotWrite,         ///< a system call failed (JournalError::error)
  kFolderNotOwn,        ///< its folder belongs to another user
  kFolderOpenToOthers,  ///< others may write in its folder
  kFolderNotPlain,      ///< its folder is a symbolic link or no folder at all
  kDamaged,             ///< a run's record contradicts itself (JournalError::path)
  kFolderBusy,          ///< a run or an undo is under way in the folder
};

/// The run journal could not be used where a run or an undo needs it:
/// before the first move (RunJournal::begin), when taking a run back, or
/// when marking a run afterwards.
class JournalError : public std::runtime_error {
 public:
  JournalError(const std::string& path, int error,
               JournalProblem problem = JournalProblem::kCannotWrite);
  const std::string& path() const { return path_; }
  int error() const { return error_; }
  JournalProblem problem() const { return problem_; }

 private:
  std::string path_;
  int error_ = 0;
  JournalProblem problem_ = JournalProblem::kCannotWrite;
};

/// Which folder a run moves files in, as the journal names it.
struct RunHeader {
  /// The folder's path: resolved (FolderIdentity::path) since version 2,
  /// as the user typed it before.
  std::string folder;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string fingerprint;  ///< FolderIdentity::fingerprint
  /// Whether device, inode and fingerprint name the folder for its life; a
  /// record without a word on it (version 1) is judged as it always was.
  std::optional<bool> lasting;
  /// What the names a case-only move parks a file at begin with; a digit
  /// string follows (".zentaro-PID-" and N from 0).
  std::string temporary_prefix;
};

/// The header of a run in the folder `identity`.
RunHeader header_of(const FolderIdentity& identity);

/// The prefix of this process's temporary names: ".zentaro-PID-".
std::string default_temporary_prefix();

/// One row the run will try: its file, listed as `old_name`, moves to
/// `new_name` (relative to the folder, may be "sub/x").
struct PlannedMove {
  std::size_t row = 0;
  std::string old_name;
  std::string new_name;
  std::uint64_t inode = 0;  ///< the file's inode when the caller knows it; 0: unknown
};

/// What one move did, as the journal keeps it.
struct RowResult {
  int error = 0;             ///< 0: moved; else the errno of the refusal
  std::string_view left_at;  ///< non-empty: the temporary name the file was left at
  std::uint64_t inode = 0;   ///< the moved file's inode when known; 0: unknown
  /// Where inodes do not last: the file's size (-1: unknown) and
  /// modification time, what tells it again.
  std::int64_t size = -1;
  std::int64_t modified_ns = 0;
};

/// How a run ended.
enum class RunEnd {
  kComplete,
  kStoppedByUser,
  kStoppedAtMissingFile,
  kFolderStoppedAnswering,  ///< a move found the folder gone (a share that went away)
};

/// What was done about a run after it, if anything.
enum class RunResolution { kNone, kTakenBack, kKept };

/// The journal's record of one run while it goes on. Its calls never throw:
/// a failure to write is remembered (error()) and the run goes on, because
/// the plan, on disk before the first move, is enough to find every file.
/// Movable; destroying it without finish() writes what is pending and
/// leaves the run unfinished in the journal.
class RunRecord {
 public:
  RunRecord(RunRecord&& other) noexcept;
  RunRecord& operator=(RunRecord&& other) noexcept;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;
  ~RunRecord();

  /// The run's id in the journal (RunSummary::id).
  const std::string& id() const { return id_; }

  /// Records row `row`'s outcome, right after its move. Written to disk in
  /// batches, by a thread of the record's own, so the run never waits for
  /// the disk; a file left at a temporary name goes out at once.
  void moved(std::size_t row, const RowResult& result) noexcept;

  /// Records that row `row`'s move is about to take two steps (TwoStepMove),
  /// so that recovery can undo the first if the second never comes: written
  /// (not synced) before it returns, it outlives a killed process. Only the
  /// last such record counts.
  void two_steps(std::size_t row, std::string_view from, std::string_view to, std::uint64_t inode,
                 std::int64_t announced_s = 0) noexcept;

  /// As moved(), but written before it returns: a move that hangs on this
  /// one (a shift onto the name it freed) comes only after it.
  void moved_now(std::size_t row, const RowResult& result) noexcept;

  /// Records that row `row`'s file, now identified by `file` (inode or, where
  /// inodes do not last, 0 with size and time), is about to be parked at the
  /// temporary name `name` to break a cycle of moves: written and synced
  /// before it returns, so the name is on record before it is made.
  void parks(std::size_t row, std::string_view name, const RowResult& file) noexcept;

  /// Records the end of the run, with everything pending, waits until it
  /// is on disk, and closes the file. Later calls do nothing. With `moved`,
  /// the number of files the run gave another name: a run that moved none
  /// leaves no record behind, as there is nothing to take back.
  void finish(RunEnd end, std::optional<std::size_t> moved = std::nullopt) noexcept;

  /// 0 while everything reached the disk; else the errno of the first
  /// write that failed. Ask after finish(), to tell the user.
  int error() const noexcept;

 private:
  friend class RunJournal;
  class Writer;
  RunRecord(std::string id, std::string path, std::unique_ptr<Writer> writer);
  void close(const RunEnd* end, std::optional<std::size_t> moved = std::nullopt) noexcept;

  std::string id_;
  std::string path_;
  std::unique_ptr<Writer> writer_;
  std::string pending_;
  std::size_t pending_rows_ = 0;
  std::chrono::steady_clock::time_point last_flush_;
  int error_ = 0;  // once closed, or when formatting failed
};

/// A run as the journal lists it, from its first and last lines.
struct RunSummary {
  std::string id;       ///< the file's name, without folder
  std::string path;     ///< the file itself
  std::string started;  ///< UTC, "2026-12-16T08:55:06Z"
  RunHeader header;
  std::size_t planned = 0;     ///< rows the run was to try
  bool plan_complete = false;  ///< the whole plan reached the file
  std::optional<RunEnd> end;   ///< nullopt: the run never recorded its end
  /// Files the run gave another name, as its end says; nullopt where it
  /// does not say (version 1, or no end).
  std::optional<std::size_t> moved;
  /// kTakenBack once an undo or a recovery finished; else kKept once the
  /// user chose to keep the files as they are after it broke off.
  RunResolution resolution = RunResolution::kNone;
  /// An undo or a recovery began and neither finished nor was stopped by
  /// the user: it died under way.
  bool undo_open = false;
  std::uint64_t size = 0;  ///< bytes
  /// A RunRecord or an UndoRecord of this process or another still has the
  /// run open.
  bool under_way = false;
  /// The run, or an undo of it, died under way: nothing says it ended,
  /// and no process has it open.
  bool cut_short() const {
    return (!end || undo_open) && resolution != RunResolution::kTakenBack && !under_way;
  }
  /// Cut short, and the user did not choose to keep it so.
  bool unfinished() const {
    return cut_short() && (resolution == RunResolution::kNone || undo_open);
  }
};

/// One row of a run read back.
struct RunRow {
  enum class Result { kUnknown, kMoved, kRefused, kLeftAtTemporary };
  std::size_t row = 0;
  std::string old_name;
  std::string new_name;
  Result result = Result::kUnknown;  ///< kUnknown: no outcome reached the file
  int error = 0;                     ///< kRefused: the errno
  std::string left_at;               ///< kLeftAtTemporary: the name
  std::uint64_t inode = 0;           ///< 0: unknown
  std::int64_t size = -1;            ///< where inodes do not last; -1: unknown
  std::int64_t modified_ns = 0;
};

/// The last move of a run recorded as about to take two steps
/// (RunRecord::two_steps).
struct TwoStepRecord {
  std::size_t row = 0;
  std::string from;
  std::string to;
  std::uint64_t inode = 0;
  std::int64_t announced_s = 0;
};

/// A file parked at a temporary name to break a cycle of moves, by the run
/// (RunRecord::parks) or an undo (UndoRecord::parks).
struct ParkRecord {
  std::size_t row = 0;
  std::string name;
  std::uint64_t inode = 0;  ///< 0: unknown
  std::int64_t size = -1;   ///< where inodes do not last; -1: unknown
  std::int64_t modified_ns = 0;
};

/// A whole run read back.
struct RunLog {
  RunSummary summary;
  std::vector<RunRow> rows;  ///< in row order
  /// The run's own last move recorded as about to take two steps.
  std::optional<TwoStepRecord> last_two_steps;
  /// The last such move of each undo or recovery of the run, newest first.
  std::vector<TwoStepRecord> undo_two_steps;
  /// Every park of the run and its undos, as written: a later one of a row
  /// is newer.
  std::vector<ParkRecord> parks;
  /// Every prefix of temporary names the run and its undos used.
  std::vector<std::string> temporary_prefixes;
  std::size_t malformed_lines = 0;
  /// A line names a row the plan does not hold, or a name that is none of
  /// its row's: the record cannot be trusted (RunJournal::read refuses it).
  bool damaged = false;
  /// The row whose number is `row`; nullptr when the plan has none.
  const RunRow* find(std::size_t row) const;
  RunRow* find(std::size_t row);
};

/// What an undo or a recovery of a run does, recorded in the run's own
/// file before its first move and as it goes, so that one cut short is
/// completed by the next. Holds the run's file locked while it lives.
/// Its calls never throw; error() tells of a write that failed.
class UndoRecord {
 public:
  UndoRecord(UndoRecord&& other) noexcept;
  UndoRecord& operator=(UndoRecord&&) = delete;
  UndoRecord(const UndoRecord&) = delete;
  UndoRecord& operator=(const UndoRecord&) = delete;
  ~UndoRecord();

  /// Its temporary names begin with this.
  const std::string& temporary_prefix() const { return prefix_; }
  /// As RunRecord::two_steps, for the undo's own moves.
  void two_steps(std::size_t row, const TwoStepMove& move) noexcept;
  /// As RunRecord::parks, for a cycle of the undo's own moves.
  void parks(std::size_t row, std::string_view name, const RowResult& file) noexcept;
  /// Row `row`'s file could not be put back and is left at `name`.
  void left(std::size_t row, std::string_view name, std::uint64_t inode) noexcept;
  /// The run is taken back: `back` files went back, `not_back` could not.
  void taken_back(std::size_t back, std::size_t not_back) noexcept;
  /// The user stopped the undo; the run can be taken back further later.
  void stopped() noexcept;
  int error() const noexcept { return error_; }

 private:
  friend class RunJournal;
  UndoRecord(int fd, std::string prefix) : fd_(fd), prefix_(std::move(prefix)) {}
  /// Appends what `line` forms, unless a write failed before.
  void write(const std::function<std::string()>& line, bool sync) noexcept;
  void close() noexcept;
  int fd_ = -1;
  std::string prefix_;
  int error_ = 0;
};

/// While it lives, no other run or undo may start in its folder, in this
/// process or another (RunJournal::lock_folder).
class FolderLock {
 public:
  FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FolderLock& operator=(FolderLock&&) = delete;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  friend class RunJournal;
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

/// At most this many runs, and this many bytes of them, stay in the journal
/// after a new run begins: the oldest finished ones go. Unfinished runs are
/// never removed, nor the run just begun.
struct JournalLimits {
  std::size_t runs = 50;
  std::uint64_t bytes = 256ull << 20;
};

/// The program's run journal: one plain text file per run in one folder
/// (docs/journal-format.md).
class RunJournal {
 public:
  /// The journal in $XDG_STATE_HOME/zentaro, or ~/.local/state/zentaro
  /// when that is unset or not absolute; nullopt when neither can be
  /// named. Creates nothing.
  static std::optional<RunJournal> open_default();

  /// The journal kept in `dir`, created (mode 0700) when a run begins. The
  /// folder is used only while it is the user's own: owned by this user,
  /// no symbolic link, and writable by nobody else; otherwise every call
  /// that reads or writes it throws JournalError saying why.
  explicit RunJournal(std::string dir, JournalLimits limits = {});

  /// Lets no other run or undo start in the folder `identity` while the
  /// lock lives. Throws JournalError (kFolderBusy) when one is under way,
  /// or when the journal's folder cannot be used.
  FolderLock lock_folder(const FolderIdentity& identity);

  /// Begins an undo or a recovery of run `id`, recorded in its file (see
  /// UndoRecord). Throws JournalError: kFolderBusy while the run or an undo
  /// of it is under way elsewhere, else when it cannot be written.
  UndoRecord begin_undo(const std::string& id);

  const std::string& dir() const { return dir_; }

  /// Writes the run's plan to a new file (mode 0600) and makes it durable:
  /// the file and the folder are synced before this returns, so the first
  /// move may follow. `rows` rows are asked of `planned`, in order. Then
  /// removes the oldest finished runs beyond kKeepRuns / kKeepBytes.
  /// Throws JournalError when the plan could not be made durable (the file
  /// begun is left for the reader to see as a run without a plan).
  RunRecord begin(const RunHeader& header, std::size_t rows,
                  const std::function<PlannedMove(std::size_t index)>& planned);
  RunRecord begin(const RunHeader& header, const std::vector<PlannedMove>& planned);

  /// Every run in the journal, oldest first. Unreadable files, and files
  /// that are not the user's own regular files, are left out. Throws
  /// JournalError when the journal's folder is not to be trusted.
  std::vector<RunSummary> runs() const;

  /// The runs no end or resolution was recorded for, oldest first.
  std::vector<RunSummary> unfinished() const;

  /// The run `id`, whole; nullopt when it cannot be read or is of a
  /// version this program does not know. Throws JournalError (kDamaged)
  /// when its lines contradict its plan (RunLog::damaged).
  std::optional<RunLog> read(const std::string& id) const;

  /// Records what was done about run `id` after it ended or broke off:
  /// taken back (with how many files went back and how many could not), or
  /// kept as it is. Throws JournalError when it cannot be written.
  void resolve(const std::string& id, RunResolution resolution, std::size_t back = 0,
               std::size_t not_back = 0);

 private:
  void prune(const std::string& keep_id) const;
  /// Throws JournalError unless the folder may be trusted; with `create`,
  /// makes it first when it is not there. False: it is not there.
  bool check_folder(bool create) const;
  std::string dir_;
  JournalLimits limits_;
};

/// The journal's escape of a name: bytes of valid UTF-8 stay as they are,
/// except '\\' ("\\\\"), TAB ("\\t"), LF ("\\n"), CR ("\\r"); every other
/// control byte, DEL and each byte of invalid UTF-8 is "\\xHH".
std::string escape_name(std::string_view name);
/// The bytes escape_name made `text` from; nullopt for a malformed escape.
std::optional<std::string> unescape_name(std::string_view text);

/// The journal format's version this program writes and reads.
inline constexpr int kJournalVersion = 2;

}  // namespace zentaro
