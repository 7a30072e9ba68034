#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/collation.h"
#include "core/file_services.h"

namespace zentaro {

/// One move made through the listing's folder: the file of `row` (a row of
/// the listing as it was before the moves) now has `new_name`, a path
/// relative to the folder.
struct MovedRow {
  std::size_t row = 0;
  std::string new_name;
};

/// A listing's next contents, worked out while the listing is only read (on
/// any thread); FolderListing::take makes them its own.
struct ListingUpdate {
  std::unique_ptr<FolderHandle> reopened;  ///< set when the folder was read afresh
  bool reread = false;
  std::vector<std::string> entries;
  SortKeys keys;
  std::optional<FolderStamp> stamp;
  std::int64_t stamped_at_ns = 0;
};

/// The files of one folder in display order, which is also the order in
/// which the batch rename pairs them with names.
class FolderListing {
 public:
  /// Lists nothing until the first fill. `locale` picks the collation (empty:
  /// the user's default).
  FolderListing(FileServices& files, std::string folder, const std::string& locale = {});

  /// Opens the folder at its path again and reads it. The folder stays open
  /// by descriptor until the next fill, so the rename acts on the very folder
  /// that was read even if its path comes to name another. A folder that
  /// cannot be opened lists no files.
  void fill();

  /// Lists `folder` (an absolute path) unless it is, byte for byte, the folder
  /// already listed: then nothing is read. True when it filled.
  bool switch_to(const std::string& folder);

  /// Reads the listed folder again.
  void refresh() { fill(); }

  /// True when the folder's stamp is still the one it had when the listing
  /// was last read or updated: nothing has created, removed or renamed an
  /// entry of it since. False when the stamp cannot be read.
  bool unchanged_since_read() const;

  /// Shows the rows as a fill would after `moved` (ascending rows, each a
  /// move that succeeded), without reading the folder: the moved rows leave,
  /// the new names that stay in this folder come in at their sorted place.
  /// Keys are computed for the new names only. The folder's current stamp
  /// becomes the one unchanged_since_read compares with.
  void apply_moves(const std::vector<MovedRow>& moved) { take(prepare_moves(moved)); }

  /// What fill would show, read without changing this listing. `moved` are
  /// the moves of a run since the last read: a selection follows them to the
  /// files' new names.
  ListingUpdate prepare_fill(const std::vector<MovedRow>& moved = {}) const;
  /// What apply_moves would show, without changing this listing.
  ListingUpdate prepare_moves(const std::vector<MovedRow>& moved) const;
  /// Shows `update`; constant time.
  void take(ListingUpdate update);

  /// From the next fill on, lists only the files named in `names` (bare
  /// names) that the folder has; nullopt lists every file. After each fill,
  /// update or take, the selection is what the listing shows, so it follows
  /// a run's renames; switching to another folder ends it.
  void set_selection(std::optional<std::vector<std::string>> names);
  bool has_selection() const { return selection_.has_value(); }
  /// With a selection, selects `names` as well from the next fill on (the
  /// names an undo gives back); without one, does nothing.
  void add_to_selection(const std::vector<std::string>& names);

  const std::string& folder() const { return folder_; }
  std::size_t count() const { return entries_.size(); }

  /// The bare name in row k; throws std::out_of_range past the last row.
  const std::string& entry(std::size_t k) const;

  const std::vector<std::string>& entries() const { return entries_; }

  /// The folder as read by the last fill; nullptr before the first fill or
  /// when it could not be opened.
  FolderHandle* opened_folder() const { return opened_.get(); }

 private:
  /// Drops from `entries` the files outside the selection, as it stands
  /// after `moved`.
  void keep_selected(std::vector<std::string>& entries, const std::vector<MovedRow>& moved) const;

  FileServices& files_;
  NameCollator collator_;
  std::string folder_;
  std::unique_ptr<FolderHandle> opened_;
  std::vector<std::string> entries_;
  SortKeys keys_;  // key i belongs to entries_[i]
  std::optional<FolderStamp> stamp_;
  std::int64_t stamped_at_ns_ = 0;  // the clock just before stamp_ was read
  // The files listed, sorted by bytes; nullopt for all.
  std::optional<std::vector<std::string>> selection_;
};

/// The bare name that `path`, relative to a folder, gives inside that very
/// folder ("./a" and "sub/../a" give "a"); nullopt when it names a place in
/// another folder or no entry at all.
std::optional<std::string> name_in_folder(std::string_view path);

}  // namespace zentaro
