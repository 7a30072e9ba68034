#include "core/run_undo.h"

#include "core/rename_plan.h"

namespace zentaro {

std::vector<Move> moves_to_undo(const RunReport& report) {
  std::vector<Move> moves;
  for (const RowOutcome& row : report.rows) {
    if (row.error == 0 && row.new_name != row.old_name) {
      moves.push_back({plain_relative_path(row.new_name), row.old_name, row.inode});
    } else if (!row.left_at.empty()) {
      moves.push_back({row.left_at, row.old_name, row.inode});
    }
  }
  return moves;
}

UndoReport undo_moves(FolderHandle& folder, const std::vector<Move>& moves, RunControl* control) {
  UndoReport report;
  std::size_t done = 0;
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    if (control && control->stop.load(std::memory_order_relaxed)) {
      report.left.assign(moves.begin(), moves.begin() + (moves.rend() - move));
      break;
    }
    ++report.moves;
    MoveOptions options;
    options.expected_inode = move->inode;
    options.restoring = true;
    if (folder.move_no_replace(move->from, move->to, options).error != 0) ++report.failed;
    if (control) control->step_done(++done);
  }
  if (control && control->progress) control->progress(done);
  return report;
}

}  // namespace zentaro
