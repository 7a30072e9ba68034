#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"

namespace zentaro {

/// What a run will do with one row, by the run's own rules.
enum class RowFate {
  kRenamed,             ///< the file gets its new name
  kTakenByStayingFile,  ///< an entry that stays (an earlier row's file, or one not listed) has it
  kTakenByLaterFile,    ///< a later row's file still has it when this row's turn comes
  kRepeated,            ///< an earlier row is renamed to the same name
  kUnchanged,           ///< the new name is the old one
  kInvalid,             ///< not a name here: bad characters, too long, a missing folder on the way
  kOutsideFolder,       ///< climbs above the folder or goes through a symbolic link
};

/// One planned row.
struct PlannedRow {
  std::string new_name;  ///< name k followed by the row's extension, as the run forms it
  RowFate fate = RowFate::kRenamed;
};

/// What a batch rename of a listing will do, worked out before the run and
/// without touching anything: row k of the listing, name k of the names.
/// The folder's entries are read once, when the plan is made; update() then
/// costs only the rows from the first changed line on.
class RenamePlan {
 public:
  /// A plan of no rows.
  RenamePlan() = default;

  /// Reads every entry name of `listing`'s open folder (none when it is not
  /// open). The plan keeps its own copy of the rows; make a new plan when the
  /// listing is read again.
  explicit RenamePlan(const FolderListing& listing);

  /// Plans `names` again from line `first_changed_line` on; the rows before
  /// it must have had the same names at the last update.
  void update(const NameList& names, std::size_t first_changed_line = 0);

  /// Rows the run will reach: the lesser of names and files.
  std::size_t row_count() const { return planned_; }
  const PlannedRow& row(std::size_t k) const { return rows_[k]; }
  const std::string& old_name(std::size_t k) const { return old_names_[k]; }
  std::size_t file_count() const { return old_names_.size(); }
  /// Lines beyond the last file (the run stops at the first of them).
  std::size_t extra_lines() const { return extra_lines_; }

 private:
  void take_back(std::size_t k);
  RowFate plan_row(std::size_t k, std::string_view name);
  RowFate resolve_target(const std::string& new_name, std::string& target);
  FolderHandle::EntryState state_of(const std::string& path);

  FolderHandle* folder_ = nullptr;
  std::size_t name_max_ = 255;
  std::vector<std::string> old_names_;
  std::vector<PlannedRow> rows_;
  /// Where each renamed row's file lands, the path made plain ("sub/../x" is "x").
  std::vector<std::string> targets_;
  /// Every name that exists at the current step of the simulated run, with
  /// the row whose file holds it (kUnlisted for other entries).
  std::unordered_map<std::string, std::size_t> holders_;
  /// Folders and names below the folder, as asked once.
  std::unordered_map<std::string, FolderHandle::EntryState> below_;
  std::size_t planned_ = 0;
  std::size_t extra_lines_ = 0;
  std::string scratch_;

  static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);
};

/// A move a run made, as the way back: `from` is where the file is now,
/// `to` the name it had.
struct Move {
  std::string from;
  std::string to;
};

/// The moves `report`'s run made, in its order: each renamed row (a name
/// that did not change is no move), and each file left at a temporary name.
std::vector<Move> moves_to_undo(const RunReport& report);

/// What an undo did.
struct UndoReport {
  std::size_t moves = 0;   ///< moves it tried
  std::size_t failed = 0;  ///< files that stayed where they were
};

/// Moves every file of `moves` back, last move first, with no-replace moves
/// in `folder`. A file that is gone, or whose old name is taken, stays.
UndoReport undo_moves(FolderHandle& folder, const std::vector<Move>& moves);

/// `relative_name` with its "." and ".." parts walked lexically ("sub/../x"
/// is "x"); for names that check_new_name finds valid.
std::string plain_relative_path(std::string_view relative_name);

}  // namespace zentaro
