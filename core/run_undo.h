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

/// The moves `report`'s run made, in its order: each renamed row (a name
/// that did not change is no move), and each file left at a temporary name.
std::vector<Move> moves_to_undo(const RunReport& report);

/// One run that can be taken back: the folder it acted on, held open, and
/// its moves in the order it made them.
struct UndoableRun {
  std::shared_ptr<FolderHandle> folder;
  std::string folder_path;  ///< for messages only: the path may name another folder now
  std::vector<Move> moves;
};

/// What an undo did.
struct UndoReport {
  std::size_t moves = 0;   ///< moves it tried
  std::size_t failed = 0;  ///< files that stayed where they were
  /// The moves not yet tried when the undo was stopped, in the run's order:
  /// what is left to take back.
  std::vector<Move> left;
};

/// Moves every file of `moves` back, last move first, with no-replace moves
/// in `folder` and nowhere else. A file that is gone, that is no longer the
/// one the run moved (another inode), or whose old name is taken, stays.
/// A file's own earlier name is always allowed back, whatever characters it
/// holds. `control`'s stop ends it after the move under way; the rest is in
/// UndoReport::left.
UndoReport undo_moves(FolderHandle& folder, const std::vector<Move>& moves,
                      RunControl* control = nullptr);

}  // namespace zentaro
