#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/run_journal.h"

namespace zentaro {

/// Whether the run recorded with `header` was made in the folder
/// `identity`. Where the file system keeps identities, the folder with the
/// run's device, inode and fingerprint, wherever it is now, and never a
/// later folder given a deleted one's inode; elsewhere the folder at the
/// run's resolved path. A record from before identities were kept is
/// judged by its device and inode where they last, else by its device and
/// a path typed as the system resolves it.
bool run_belongs_to(const RunHeader& header, const FolderIdentity& identity);

/// A file of the run that recovery did not (or would not) put back.
struct RecoveryProblem {
  enum class Reason {
    kChanged,       ///< the name holds a file with another inode than the run's
    kNotFound,      ///< at none of its old, new and temporary names
    kOldNameTaken,  ///< found, but its old name is taken by another entry
    kMoveRefused,   ///< the move back was refused (`error`)
  };
  std::size_t row = 0;
  Reason reason = Reason::kNotFound;
  int error = 0;
  std::string where;  ///< the name the file is at, when found
};

/// What taking a run back did, or would do.
struct RecoveryReport {
  std::size_t planned = 0;                ///< rows of the run
  std::size_t found_moved = 0;            ///< files found at their new or temporary name
  std::size_t taken_back = 0;             ///< of those, now back at their old name
  std::size_t at_old_name = 0;            ///< files the run had not moved (or already back)
  std::size_t refused_by_run = 0;         ///< rows whose move the run recorded as refused
  std::vector<RecoveryProblem> problems;  ///< in the order met: last row first
  /// The run was killed between the two steps of a move, and what the
  /// first left at the new name was removed (FolderHandle::mend_broken_move).
  bool broken_move_mended = false;
  /// Files the move back left at a temporary name (RecoveryProblem::where),
  /// where only the run finds them.
  std::size_t parked = 0;
  bool interrupted = false;  ///< RunControl::stop ended it
  /// The folder stopped answering (is_folder_gone_error): the errno. The
  /// rows after stay for a later undo, as after an interruption.
  int folder_gone = 0;
  bool wrong_folder = false;  ///< the folder is not the run's (run_belongs_to): nothing done
  /// Set where the folder's one reading as the undo began found no entry
  /// that may be a file but the run's files, each at its new name or at the
  /// name it kept, and each moved went back: per row, whether its old name
  /// now names one of the folder's files, which are then known without
  /// reading the folder again. Empty otherwise.
  std::vector<bool> files_after;
};

/// A folder's regular files as one reading found them
/// (FolderHandle::visit_regular_files), kept to be gone through later: an
/// undo reads its folder this way while it reads its record.
class FolderFilesRead {
 public:
  explicit FolderFilesRead(FolderHandle& folder);
  /// As FolderHandle::visit_regular_files would have at the reading; the
  /// names are let go of as they are gone through, once.
  bool visit_once(const std::function<void(std::string_view, std::uint64_t)>& visit,
                  std::size_t* others);

 private:
  bool read_ = false;
  std::string names_;  // each name, then a NUL
  std::vector<std::uint64_t> inodes_;
  std::size_t others_ = 0;
};

/// What recover() would do now, without moving anything: taken_back is the
/// number of files it would put back. found_moved of planned is what the
/// run got through ("переименовано %2 из %3").
RecoveryReport survey_run(FolderHandle& folder, const RunLog& run);

/// Takes a run back: each file found at its new name or at a temporary name
/// (the run's or an earlier undo's) moves to its old name, one no-replace
/// move each, last row first. A file that is not the one the run moved (by
/// its inode where the file system keeps them, else by its size and
/// modification time, where recorded) is left where it is, and so is any
/// file whose old name is taken; both are reported. Rows the run recorded
/// as refused are left alone. What a move cut between its two steps left,
/// by the run or by an undo, is mended first. With `control`, counts the
/// rows gone through in `done` and ends (interrupted) before the next row
/// once `stop` is set. With `record`, each move's two steps and each file
/// left at a temporary name are recorded there as they happen. Throws
/// nothing of its own; the caller records the outcome.
/// `read_ahead`, where given, is a reading of the folder made under the
/// undo's lock just before: it stands for the one the undo would make as it
/// begins, unless a broken move is mended first.
RecoveryReport recover_run(FolderHandle& folder, const RunLog& run, RunControl* control = nullptr,
                           UndoRecord* record = nullptr, FolderFilesRead* read_ahead = nullptr);

}  // namespace zentaro
