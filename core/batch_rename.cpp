#include "core/batch_rename.h"

#include <algorithm>
#include <cerrno>

#include "core/messages.h"

namespace zentaro {

std::string_view extension_of(std::string_view entry) {
  std::size_t dot = entry.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : entry.substr(dot);
}

RenameStopped::RenameStopped() : std::runtime_error(messages::kTooManyNames) {}

RunReport rename_rows(const NameList& names, const FolderListing& listing, RunControl* control) {
  RunReport report;
  report.listing_was_current = listing.unchanged_since_read();
  const std::size_t count = names.count();
  report.rows.reserve(std::min(count, listing.count()));
  // A folder that could not be opened refuses every move, silently like any refusal.
  FolderHandle* folder = listing.opened_folder();
  for (std::size_t k = 0; k < count; ++k) {
    if (k >= listing.count()) {
      report.stopped = true;
      break;
    }
    if (control && control->stop.load(std::memory_order_relaxed)) {
      report.interrupted = true;
      break;
    }
    RowOutcome row;
    row.old_name = listing.entry(k);
    row.new_name.assign(names.name(k));
    row.new_name.append(extension_of(row.old_name));
    if (folder) {
      MoveOutcome moved = folder->move_no_replace(row.old_name, row.new_name);
      row.error = moved.error;
      row.left_at = std::move(moved.left_at);
    } else {
      row.error = ENOENT;
    }
    report.rows.push_back(std::move(row));
    if (control) control->done.store(k + 1, std::memory_order_relaxed);
  }
  return report;
}

void update_listing(FolderListing& listing, const RunReport& report) {
  listing.take(prepare_update(listing, report));
}

ListingUpdate prepare_update(const FolderListing& listing, const RunReport& report) {
  // The stamp (modification and change times, links) moves with every entry
  // change, the run's own moves included, so it can only prove that nobody
  // else touched the folder up to the run's start; a change by someone else
  // while the moves run goes unseen, as it would by a read that came a moment
  // earlier. A stamp taken within a clock tick of the folder's last change
  // proves nothing and asks for a read, so does a file left at a temporary
  // name.
  bool current = report.listing_was_current;
  std::vector<MovedRow> moved;
  for (std::size_t k = 0; k < report.rows.size(); ++k) {
    const RowOutcome& row = report.rows[k];
    if (!row.left_at.empty()) current = false;
    if (row.error == 0) moved.push_back({k, row.new_name});
  }
  // A run without a move must leave the stamp as it found it.
  if (current && moved.empty()) current = listing.unchanged_since_read();
  // A read afresh still needs the moves: a selection follows them.
  return current ? listing.prepare_moves(moved) : listing.prepare_fill(moved);
}

RunReport run_batch_rename(const NameList& names, FolderListing& listing) {
  RunReport report = rename_rows(names, listing);
  if (report.stopped) throw RenameStopped();
  update_listing(listing, report);
  return report;
}

}  // namespace zentaro
