#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/folder_handle.h"
#include "core/journal_format.h"
#include "core/run_record.h"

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

/// At most this many runs of one folder, and this many bytes of them, stay
/// in the journal after a new run of that folder begins: the oldest
/// finished ones of that folder go, those taken back first. Unfinished runs
/// are never removed, nor the run just begun, nor another folder's runs.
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
  /// keeps the folder's runs within the journal's limits once the run
  /// finishes having moved a file (RunRecord::runs_forgotten).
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
  /// Keeps the runs of `header`'s folder within the limits; how many of
  /// those removed could still have been taken back.
  std::size_t prune(const std::string& keep_id, const RunHeader& header) const;
  /// Throws JournalError unless the folder may be trusted; with `create`,
  /// makes it first when it is not there. False: it is not there.
  bool check_folder(bool create) const;
  std::string dir_;
  JournalLimits limits_;
};

}  // namespace zentaro
