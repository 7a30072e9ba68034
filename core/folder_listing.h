#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/collation.h"
#include "core/file_dates.h"
#include "core/file_services.h"
#include "core/listing_order.h"

namespace zentaro {

/// One move made through the listing's folder: the file of `row` (a row of
/// the listing as it was before the moves) now has `new_name`, a path
/// relative to the folder.
struct MovedRow {
  std::size_t row = 0;
  std::string new_name;
};

/// A run's new names that stay in the listed folder, in the order a merge
/// after the run takes them, worked out while the moves go on.
struct OrderedNewNames {
  std::vector<std::size_t> rows;  ///< the row each name is for
  std::vector<std::string> names;
  SortKeys keys;  ///< key i belongs to names[i]
};

/// Names held elsewhere, put in a listing's order (FolderListing::order_of).
struct NamesInOrder {
  std::vector<std::size_t> order;  ///< which name comes i-th
  SortKeys keys;                   ///< key i belongs to the i-th name in order
};

/// A listing's next contents, worked out while the listing is only read (on
/// any thread); FolderListing::take makes them its own.
struct ListingUpdate {
  std::unique_ptr<FolderHandle> reopened;  ///< set when the folder was read afresh
  bool reread = false;
  /// Set when the update lists another folder than the listing did.
  std::optional<std::string> folder;
  /// Why the folder could not be opened (an errno); 0 when it was.
  int open_error = 0;
  std::vector<std::string> entries;
  /// When read afresh: the folder's other entries (folders, files not
  /// listed...), from the same reading.
  std::vector<std::string> others;
  /// The order `entries` are in.
  ListingOrder order;
  /// A FillControl's stop ended the reading of the files' times: `entries`
  /// are in the name order instead (reversed if the order asked was).
  bool interrupted = false;
  SortKeys keys;  ///< of the name orders only
  /// Of the orders by dates: each row's time as the order read it
  /// (FolderListing::kUnknownTime where it could not), and by date taken,
  /// which rows had none and went by their modification time.
  std::vector<std::int64_t> times;
  std::vector<bool> modified_instead;
  /// When read afresh: row i's inode as the reading gave it
  /// (FolderHandle::list_files_with_inodes), or empty.
  std::vector<std::uint64_t> inodes;
  std::optional<FolderStamp> stamp;
  std::int64_t stamped_at_ns = 0;
  /// When worked out from moves rather than read: per row, 1 + the row
  /// whose file a move brought to it, 0 for a row that stayed; else empty.
  std::vector<std::uint32_t> moved_from;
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
  /// cannot be opened lists no files. The rows follow order().
  void fill();

  /// The order every later fill and update gives the rows; the rows shown
  /// keep theirs until then (fill, or prepare_fill on a worker and take). The
  /// name order (not reversed) until set. Not while a prepare_ call runs on
  /// another thread. Where the files' times cannot be read (a folder whose
  /// handle gives no dates), the orders by time fall back to the names' bytes.
  void set_order(ListingOrder order) { order_ = order; }

  /// The order set, or the name order a stopped fill fell back to.
  ListingOrder order() const { return order_; }
  /// The order the rows shown are in, which a fill under way may change.
  ListingOrder shown_order() const { return shown_; }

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
  /// becomes the one unchanged_since_read compares with. For the orders that
  /// read the files (and after set_order changed the order), this is a fill.
  /// A new name that drop_system_files may drop (a desktop's file,
  /// "._name") is shown as a fill shows it, by a fill.
  void apply_moves(const std::vector<MovedRow>& moved) { take(prepare_moves(moved)); }

  /// What fill would show, read without changing this listing. With
  /// `control`, the orders that read each file's times count them there and
  /// end the reading once its `stop` is set (see ListingUpdate::interrupted).
  /// `moved` are the moves of a run since the last read: a selection follows
  /// them to the files' new names.
  ListingUpdate prepare_fill(FillControl* control = nullptr,
                             const std::vector<MovedRow>& moved = {}) const;
  /// What a fill of `folder` (an absolute path) would show; taking it makes
  /// `folder` the listed folder and ends a selection of another folder.
  ListingUpdate prepare_fill_of(const std::string& folder, FillControl* control = nullptr,
                                const std::vector<MovedRow>& moved = {}) const;
  /// What apply_moves would show, without changing this listing; `control`
  /// as for prepare_fill, for the orders whose update is a fill.
  ListingUpdate prepare_moves(const std::vector<MovedRow>& moved,
                              FillControl* control = nullptr) const;
  /// The same where order_new_names ordered the new names ahead, from moves
  /// that include those made: `moved_rows` (ascending) are the rows whose
  /// moves were made, their new names are in `ordered`.
  ListingUpdate prepare_moves(const std::vector<std::size_t>& moved_rows,
                              OrderedNewNames ordered) const;
  /// Orders the new names of `planned` (ascending rows) for a later
  /// prepare_moves; nullopt where that will be a fill, or is not known yet.
  /// Takes the names out of `planned`, which a million names would feel.
  std::optional<OrderedNewNames> order_new_names(std::vector<MovedRow> planned) const;
  /// The order rows of `names` (bare names) would have, with their keys:
  /// what order_new_names works out, of names the caller keeps; nullopt
  /// where a listing of them would be a fill.
  std::optional<NamesInOrder> order_of(const std::vector<std::string_view>& names) const;
  /// What a fill would show where the folder's files are known to be the
  /// names of `ordered` (from order_new_names) whose rows `present` marks,
  /// and no others: the listing an undo works out from its moves. Nullopt
  /// where a marked row has no name there.
  std::optional<ListingUpdate> listing_of(OrderedNewNames ordered,
                                          const std::vector<bool>& present) const;
  /// What take() put aside: freeing a million names takes a while, which a
  /// caller with a window to keep answering can do on another thread.
  struct Leftovers {
    std::shared_ptr<const std::vector<std::string>> entries;
    std::shared_ptr<const std::vector<std::string>> others;
    SortKeys keys;
  };
  /// Shows `update`; constant time, but for the leftovers it returns. An
  /// interrupted update sets order() to the name order its rows are in.
  Leftovers take(ListingUpdate update);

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
  std::size_t count() const { return entries_->size(); }

  /// The bare name in row k; throws std::out_of_range past the last row.
  const std::string& entry(std::size_t k) const;

  /// The inode of row k's file as the last fill read it (see
  /// FolderHandle::list_files_with_inodes), which holds while the folder is
  /// unchanged since (unchanged_since_read); 0 where the reading could not
  /// vouch for it, and after an update that did not read the folder: a
  /// listing made from a run's moves does not know what else the run missed.
  std::uint64_t read_inode(std::size_t k) const { return has_read_inodes() ? read_inodes_[k] : 0; }
  /// Whether read_inode may give any.
  bool has_read_inodes() const {
    return !read_inodes_.empty() && read_inodes_.size() == entries_->size();
  }

  const std::vector<std::string>& entries() const { return *entries_; }

  /// The time of a file that could not be read, which orders it first.
  static constexpr std::int64_t kUnknownTime = std::numeric_limits<std::int64_t>::min();
  /// In an order by dates, the time row k was ordered by; nullopt in the
  /// name orders and where the file's time could not be read.
  std::optional<FileDate> row_date(std::size_t k) const {
    if (k >= times_.size() || times_[k] == kUnknownTime) return std::nullopt;
    return FileDate{times_[k], k < modified_instead_.size() && modified_instead_[k]};
  }
  /// The same rows, shared: they never change, a later fill or update
  /// shows new ones, so another thread may read them while this listing moves on.
  const std::shared_ptr<const std::vector<std::string>>& shared_entries() const { return entries_; }

  /// The folder's entries that are not rows, as read with them, while the
  /// folder is unchanged since (unchanged_since_read); nullptr otherwise and
  /// after an update that did not read the folder.
  std::shared_ptr<const std::vector<std::string>> current_other_entries() const {
    return others_ && unchanged_since_read() ? others_ : nullptr;
  }

  /// The folder as read by the last fill; nullptr before the first fill or
  /// when it could not be opened.
  const std::shared_ptr<FolderHandle>& opened_folder() const { return opened_; }

 private:
  /// Moves from `entries` to `others` the files outside the selection, as
  /// it stands after `moved`.
  void keep_selected(std::vector<std::string>& entries, std::vector<std::string>& others,
                     const std::vector<MovedRow>& moved) const;
  ListingUpdate sorted(ListingUpdate update, FillControl* control) const;
  /// Whether prepare_moves merges rather than fills, for new names `added`.
  bool merges(const std::vector<std::string_view>& added) const;
  /// The rows left in place merged with `added` (the new names of the files
  /// of rows `added_rows`), in order with their keys.
  ListingUpdate merged(const std::vector<std::size_t>& moved_rows, std::vector<std::string> added,
                       const std::vector<std::size_t>& added_rows, SortKeys added_keys) const;
  const NameCollator& collator_for(FileOrder by) const {
    return by == FileOrder::kNatural ? natural_collator_ : collator_;
  }

  FileServices& files_;
  NameCollator collator_;
  NameCollator natural_collator_;
  ListingOrder order_;
  ListingOrder shown_;  // the order of entries_, which keys_ belong to
  std::string folder_;
  std::shared_ptr<FolderHandle> opened_;
  std::shared_ptr<const std::vector<std::string>> entries_ =
      std::make_shared<const std::vector<std::string>>();
  std::shared_ptr<const std::vector<std::string>> others_;
  SortKeys keys_;                    // key i belongs to entries_[i]
  std::vector<std::int64_t> times_;  // of the orders by dates: time i belongs to entries_[i]
  std::vector<bool> modified_instead_;
  std::vector<std::uint64_t> read_inodes_;  // inode i belongs to entries_[i], or empty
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
