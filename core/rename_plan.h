#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/relative_path.h"  // plain_relative_path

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
  kNotWritable,         ///< the folder, or the subfolder it would go to, cannot be written
};

/// One planned row.
struct PlannedRow {
  std::string new_name;  ///< name k followed by the row's extension, as the run forms it
  RowFate fate = RowFate::kRenamed;
};

/// What a batch rename of a listing will do, worked out before the run and
/// without touching anything: row k of the listing, name k of the names.
/// The folder's entries are read once, when the plan is made. A row's fate
/// hangs only on the earlier rows that free or take its new name, so update()
/// plans again only the rows whose names changed and the rows that hang on
/// them, after one pass that finds the changed names.
class RenamePlan {
 public:
  /// A plan of no rows.
  RenamePlan() = default;

  /// Reads every entry name of `folder` (none when it is null); `old_names`
  /// are the listed files in display order. Make a new plan when the listing
  /// is read again.
  RenamePlan(std::shared_ptr<FolderHandle> folder, std::vector<std::string> old_names);

  /// A plan of `listing` as it is now.
  explicit RenamePlan(const FolderListing& listing)
      : RenamePlan(listing.opened_folder(), listing.entries()) {}

  /// Plans `names`; the lines before `first_changed_line` must be as they
  /// were at the last update. Returns the first row whose plan changed
  /// (row_count() when none did).
  std::size_t update(const NameList& names, std::size_t first_changed_line = 0);

  /// Rows the run will reach: the lesser of names and files.
  std::size_t row_count() const { return planned_; }
  const PlannedRow& row(std::size_t k) const { return rows_[k]; }
  const std::string& old_name(std::size_t k) const { return old_names_[k]; }
  std::size_t file_count() const { return old_names_.size(); }
  /// Lines beyond the last file (the run stops at the first of them).
  std::size_t extra_lines() const { return extra_lines_; }

 private:
  static constexpr std::size_t kUnlisted = static_cast<std::size_t>(-1);

  /// The row's new name and what can be told without the other rows; sets
  /// targets_[k] (empty when the fate is already known).
  RowFate judge_alone(std::size_t k, std::string_view name);
  RowFate resolve_target(const std::string& new_name, std::string& target);
  /// The fate of row k, whose target is set, from the earlier rows' fates.
  RowFate fate_among_others(std::size_t k);
  std::vector<std::size_t>& takers_of(const std::string& target);
  /// The name as the folder tells names apart: folded where it ignores case.
  std::string key_of(const std::string& name) const;
  void add_taker(std::size_t k);
  void drop_taker(std::size_t k);
  /// Plans rows [from, end) afresh, in order.
  void plan_in_order(const NameList& names, std::size_t from, std::size_t end);
  FolderHandle::EntryState state_of(const std::string& path);
  /// Whether the subfolder `path` ("" for the folder) can be written, as asked once.
  bool writable(const std::string& path);

  std::shared_ptr<FolderHandle> folder_;
  std::size_t name_max_ = 255;
  std::vector<std::string> old_names_;
  std::vector<PlannedRow> rows_;
  /// Where each row's file would land, the path made plain ("sub/../x" is
  /// "x"); empty for rows whose fate needs no other row.
  std::vector<std::string> targets_;
  /// The folder's entries before the run, with the row whose file each is
  /// (kUnlisted for the others).
  /// How the folder's file system takes names; the case rule as the folder
  /// answered where the type did not tell.
  FileSystemRules rules_;
  std::unordered_map<std::string, std::size_t> first_holders_;
  /// For each target, the rows that aim at it, in order.
  std::unordered_map<std::string, std::vector<std::size_t>> takers_;
  /// Folders and names below the folder, as asked once.
  std::unordered_map<std::string, FolderHandle::EntryState> below_;
  std::unordered_map<std::string, bool> writable_;
  std::size_t planned_ = 0;
  std::size_t extra_lines_ = 0;
};

/// `relative_name` with its "." and ".." parts walked lexically ("sub/../x"
/// is "x"); for names that check_new_name finds valid.
std::string plain_relative_path(std::string_view relative_name);

}  // namespace zentaro
