#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_handle.h"

namespace zentaro {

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
  /// The run may have moved files onto names others of its files freed.
  bool chained = false;
  /// An undo or a recovery of the run left a line.
  bool undo_begun = false;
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
/// The journal's escape of a name: bytes of valid UTF-8 stay as they are,
/// except '\\' ("\\\\"), TAB ("\\t"), LF ("\\n"), CR ("\\r"); every other
/// control byte, DEL and each byte of invalid UTF-8 is "\\xHH".
std::string escape_name(std::string_view name);
/// The bytes escape_name made `text` from; nullopt for a malformed escape.
std::optional<std::string> unescape_name(std::string_view text);

/// The journal format's version this program writes and reads.
inline constexpr int kJournalVersion = 3;

/// The pieces of the journal's text that its record and its store share:
/// how each line is spelled and read back.
namespace journal_format {

/// The first line's words, before the version.
inline constexpr std::string_view kMagic = "zentaro run journal ";

void append_number(std::string& out, std::uint64_t value);
void append_escaped(std::string& out, std::string_view name);
/// The value of the hex digit `c`; -1 for none.
int hex_value(char c);

/// "complete", "stopped-by-user"...: how `end` is written.
const char* end_word(RunEnd end);

/// The UTC time now: "2026-12-16T08:55:06Z", or for a file name
/// "20261216T085506.123456Z".
std::string utc_now(bool for_file_name);

std::string two_step_line(std::string_view tag, std::size_t row, std::string_view from,
                          std::string_view to, std::uint64_t inode, std::int64_t announced_s);
std::string taken_back_line(std::size_t back, std::size_t not_back);
/// A park of row `row`'s file at `name` ("park" or "undo-park"), the file
/// told by its inode, or where inodes do not last by its size and time.
std::string park_line(std::string_view tag, std::size_t row, std::string_view name,
                      const RowResult& file);

/// The lines that open a run's file: the version, the header, and the
/// count of the rows its plan will hold.
std::string opening_lines(const RunHeader& header, std::size_t rows);
/// Writes a plan's lines, each move's names told by what they keep of the
/// line before's: a million similar names cost a fraction of their bytes.
class PlanLines {
 public:
  /// Appends the line of `move`, the plan's next.
  void append(std::string& out, const PlannedMove& move);

 private:
  std::string old_text_;  // the line before's names, escaped
  std::string new_text_;
  std::string old_scratch_;
  std::string new_scratch_;
  std::size_t next_row_ = 0;
};

/// Writes the outcomes of a run's moves, in the order they happen. A move
/// of the row after the last outcome's goes without its row's number.
class OutcomeLines {
 public:
  /// Appends what row `row`'s move did.
  void append(std::string& out, std::size_t row, const RowResult& result);
  /// The next line names its row, whatever it is: each batch written opens
  /// so, and a batch torn by a crash cannot shift the rows of the next.
  void name_next_row() { next_row_.reset(); }

 private:
  std::optional<std::size_t> next_row_;  // none: the next line names its row
};
/// The line that closes a whole plan of `rows` rows.
std::string plan_end_line(std::size_t rows);

/// Reads what the first and last lines of a run's file say into `summary`
/// (`head` from the file's start, `tail` from near its end, which may
/// begin inside a line unless `tail_at_line` says it begins a line); false
/// when the version is not one this program reads.
bool read_summary(std::string_view head, std::string_view tail, RunSummary& summary,
                  bool tail_at_line = false);

/// Reads a run's whole text into `log` (its summary's id and path kept);
/// false when the version is not one this program reads. Contradictions
/// set RunLog::damaged.
bool read_log(std::string_view text, RunLog& log);

}  // namespace journal_format

}  // namespace zentaro
