/*
 * Turns a run's report into the moves that lead back, and carries them out. RunMoves shares the
 * report and holds just row numbers, building a Move on demand. undo_moves walks that list
 * backwards and, when stopped, returns the untried head as another RunMoves over the same report.
 */
#include "core/run_undo.h"

#include "core/rename_plan.h"

namespace zentaro {

RunMoves::RunMoves(std::shared_ptr<const RunReport> report) : report_(std::move(report)) {
  for (std::size_t k = 0; k < report_->size(); ++k) {
    // A failed row still counts if its file was left at a temporary name.
    if (report_->renamed(k) || (report_->error(k) != 0 && !report_->left_at(k).empty())) {
      rows_.push_back(k);
    }
  }
  rows_.shrink_to_fit();
}

Move RunMoves::operator[](std::size_t i) const {
  const std::size_t k = rows_[i];
  const std::uint64_t inode = report_->outcome(k).inode;
  if (report_->error(k) == 0) {
    return {plain_relative_path(report_->new_name(k)), report_->old_name(k), inode};
  }
  return {report_->left_at(k), report_->old_name(k), inode};
}

// `count` must not exceed size().
RunMoves RunMoves::first(std::size_t count) const {
  RunMoves kept;
  kept.report_ = report_;
  kept.rows_.assign(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(count));
  return kept;
}

std::vector<std::string> RunMoves::old_names() const {
  std::vector<std::string> names;
  names.reserve(rows_.size());
  for (std::size_t k : rows_) names.push_back(report_->old_name(k));
  return names;
}

RunMoves moves_to_undo(RunReport report) {
  return RunMoves(std::make_shared<const RunReport>(std::move(report)));
}

UndoReport undo_moves(FolderHandle& folder, const RunMoves& moves, RunControl* control) {
  UndoReport report;
  std::size_t done = 0;
  // Backwards, since a later move may hold a name an earlier one freed: after b to c, then a to b,
  // c can return to b only once b is a again.
  for (std::size_t i = moves.size(); i-- > 0;) {
    if (control && control->stop.load(std::memory_order_relaxed)) {
      // Move i is untried, so it stays in: stopped at i = 2, moves 0 to 2 are left.
      report.left = moves.first(i + 1);
      break;
    }
    ++report.moves;
    const Move move = moves[i];
    MoveOptions options;
    options.expected_inode = move.inode;
    options.restoring = true;
    if (folder.move_no_replace(move.from, move.to, options).error != 0) ++report.failed;
    if (control) control->step_done(++done);
  }
  if (control && control->progress) control->progress(done);
  return report;
}

}  // namespace zentaro
