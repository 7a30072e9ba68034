#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"

namespace zentaro {

/// A move a run made, as the way back: `from` is where the file is now
/// (relative to the run's folder), `to` the name it had.
struct Move {
  std::string from;
  std::string to;
  /// The file's inode when the run moved it; 0 when unknown. Undo leaves
  /// alone whatever else has come to bear the name since.
  std::uint64_t inode = 0;
};

/// The moves a run made, in its order, as the way back: each renamed row (a
/// name that did not change is no move), and each file left at a temporary
/// name. They are formed from the run's report when asked rather than
/// copied, so that a session can keep many big runs to take back.
class RunMoves {
 public:
  RunMoves() = default;
  /// The moves `report`'s run made.
  explicit RunMoves(std::shared_ptr<const RunReport> report);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  Move operator[](std::size_t i) const;
  /// The first `count` moves alone.
  RunMoves first(std::size_t count) const;
  /// The names the moved files had before the run.
  std::vector<std::string> old_names() const;

 private:
  std::shared_ptr<const RunReport> report_;
  std::vector<std::size_t> rows_;  // the report's rows, one per move
};

/// The moves `report`'s run made.
RunMoves moves_to_undo(RunReport report);

/// One run that can be taken back: the folder it acted on, held open, and
/// its moves in the order it made them.
struct UndoableRun {
  std::shared_ptr<FolderHandle> folder;
  std::string folder_path;  ///< for messages only: the path may name another folder now
  RunMoves moves;
  /// The run's record in the journal, if it has one. A run read back from
  /// the journal (made before the program last started) has no moves here:
  /// its undo reads them there.
  std::string journal_id;
};

/// What an undo did.
struct UndoReport {
  std::size_t moves = 0;   ///< moves it tried
  std::size_t failed = 0;  ///< files that stayed where they were
  /// The moves not yet tried when the undo was stopped, in the run's order:
  /// what is left to take back.
  RunMoves left;
};

/// Moves every file of `moves` back, last move first, with no-replace moves
/// in `folder` and nowhere else. A file that is gone, that is no longer the
/// one the run moved (another inode), or whose old name is taken, stays.
/// A file's own earlier name is always allowed back, whatever characters it
/// holds. `control`'s stop ends it after the move under way; the rest is in
/// UndoReport::left.
UndoReport undo_moves(FolderHandle& folder, const RunMoves& moves,
                      RunControl* control = nullptr);

}  // namespace zentaro
