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
#include <vector>

namespace zentaro {

/// The run journal could not be written where a run needs it: before the
/// first move (RunJournal::begin), or when marking a run afterwards.
class JournalError : public std::runtime_error {
 public:
  JournalError(const std::string& path, int error);
  const std::string& path() const { return path_; }
  int error() const { return error_; }

 private:
  std::string path_;
  int error_ = 0;
};

/// Which folder a run moves files in, as the journal names it.
struct RunHeader {
  std::string folder;  ///< the folder's path, as the user chose it (bytes)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  /// What the names a case-only move parks a file at begin with; a digit
  /// string follows (".zentaro-PID-" and N from 0).
  std::string temporary_prefix;
};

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
};

/// How a run ended.
enum class RunEnd { kComplete, kStoppedByUser, kStoppedAtMissingFile };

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
  void two_steps(std::size_t row, std::string_view from, std::string_view to,
                 std::uint64_t inode) noexcept;

  /// Records the end of the run, with everything pending, waits until it
  /// is on disk, and closes the file. Later calls do nothing.
  void finish(RunEnd end) noexcept;

  /// 0 while everything reached the disk; else the errno of the first
  /// write that failed. Ask after finish(), to tell the user.
  int error() const noexcept;

 private:
  friend class RunJournal;
  class Writer;
  RunRecord(std::string id, std::unique_ptr<Writer> writer);
  void close(const RunEnd* end) noexcept;

  std::string id_;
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
  RunResolution resolution = RunResolution::kNone;
  std::uint64_t size = 0;  ///< bytes
  /// A RunRecord of this process or another still has the run open.
  bool under_way = false;
  /// Nothing says how it ended, nor that anything was done about it since,
  /// and no process has it open: the program died during the run.
  bool unfinished() const { return !end && resolution == RunResolution::kNone && !under_way; }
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
};

/// The last move of a run recorded as about to take two steps
/// (RunRecord::two_steps).
struct TwoStepRecord {
  std::size_t row = 0;
  std::string from;
  std::string to;
  std::uint64_t inode = 0;
};

/// A whole run read back.
struct RunLog {
  RunSummary summary;
  std::vector<RunRow> rows;  ///< in row order
  std::optional<TwoStepRecord> last_two_steps;
  std::size_t malformed_lines = 0;
  /// The row whose number is `row`; nullptr when the plan has none.
  const RunRow* find(std::size_t row) const;
  RunRow* find(std::size_t row);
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

  /// The journal kept in `dir`, created (mode 0700) when a run begins.
  explicit RunJournal(std::string dir, JournalLimits limits = {});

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

  /// Every run in the journal, oldest first. Unreadable files are left out.
  std::vector<RunSummary> runs() const;

  /// The runs no end or resolution was recorded for, oldest first.
  std::vector<RunSummary> unfinished() const;

  /// The runs in the folder with this device and inode, newest first.
  std::vector<RunSummary> runs_in(std::uint64_t device, std::uint64_t inode) const;
  /// The runs in the folder with this path, newest first (for a folder that
  /// cannot be opened any more).
  std::vector<RunSummary> runs_in(const std::string& folder) const;
  /// The runs in the folder with this path on this device, newest first: for
  /// a file system whose inodes do not last (FolderHandle::inodes_stable).
  std::vector<RunSummary> runs_in(std::uint64_t device, const std::string& folder) const;

  /// The run `id`, whole; nullopt when it cannot be read or is of a
  /// version this program does not know.
  std::optional<RunLog> read(const std::string& id) const;

  /// Records what was done about run `id` after it ended or broke off:
  /// taken back (with how many files went back and how many could not), or
  /// kept as it is. Throws JournalError when it cannot be written.
  void resolve(const std::string& id, RunResolution resolution, std::size_t back = 0,
               std::size_t not_back = 0);

 private:
  void prune(const std::string& keep_id) const;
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
inline constexpr int kJournalVersion = 1;

}  // namespace zentaro
