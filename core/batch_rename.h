#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/folder_listing.h"
#include "core/name_list.h"

namespace zentaro {

/// The extension a file keeps: from the last '.' of `entry` to its end, the
/// dot included; empty when there is no dot.
std::string_view extension_of(std::string_view entry);

/// The run stopped at a name for which the folder has no file.
class RenameStopped : public std::runtime_error {
 public:
  RenameStopped();
};

/// What happened to one row of a run.
struct RowOutcome {
  std::string old_name;  ///< the listed entry
  std::string new_name;  ///< the name with the entry's extension, relative to the folder
  int error = 0;         ///< 0: the file now has new_name; else the errno of the refusal
  /// Non-empty only when the file could not be put back after a failed
  /// change of case: the temporary name it now has.
  std::string left_at;
};

/// The rows a run went through, in order.
struct RunReport {
  std::vector<RowOutcome> rows;
  /// The list held more names than the listing has files; the run ended at
  /// the first name without a file.
  bool stopped = false;
  /// The run ended early because RunControl::stop was set.
  bool interrupted = false;
  /// Nothing but this run changed the folder between its last read and the
  /// first move (see FolderListing::unchanged_since_read).
  bool listing_was_current = false;
};

/// Shared between a run on another thread and whoever watches it.
struct RunControl {
  /// Rows gone through so far, moved or refused.
  std::atomic<std::size_t> done{0};
  /// Set to end the run after the move under way.
  std::atomic<bool> stop{false};
};

/// The moves of a batch rename, without the re-read of the folder that ends
/// a complete run: row k of `listing` moves to name k of `names` followed by
/// the row's extension, one no-replace move inside the folder the listing
/// holds open (FolderHandle::move_no_replace). A refused move leaves that
/// file as it was and the run goes on. Throws nothing of its own.
/// With `control`, counts each row in `done` as soon as it is through, and
/// ends the run (interrupted) before the next row once `stop` is set; the
/// caller must not change `names` or `listing` while the run reads them.
RunReport rename_rows(const NameList& names, const FolderListing& listing,
                      RunControl* control = nullptr);

/// Brings `listing` up to date after `report`'s run: without reading the
/// folder when nothing but the run's own moves changed it, else by a fill.
/// Either way it shows what a fill would.
void update_listing(FolderListing& listing, const RunReport& report);

/// What update_listing would show, worked out while `listing` is only read
/// (on the run's thread, say); FolderListing::take shows it.
ListingUpdate prepare_update(const FolderListing& listing, const RunReport& report);

/// rename_rows, then update_listing. Throws RenameStopped when
/// there are more names than files (the renames before that stay, the listing
/// is not read again); any other failure also ends the run as an exception.
RunReport run_batch_rename(const NameList& names, FolderListing& listing);

}  // namespace zentaro
