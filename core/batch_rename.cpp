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

RunReport rename_rows(const NameList& names, const FolderListing& listing) {
  RunReport report;
  const std::size_t count = names.count();
  report.rows.reserve(std::min(count, listing.count()));
  // A folder that could not be opened refuses every move, silently like any refusal.
  FolderHandle* folder = listing.opened_folder();
  for (std::size_t k = 0; k < count; ++k) {
    if (k >= listing.count()) {
      report.stopped = true;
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
  }
  return report;
}

RunReport run_batch_rename(const NameList& names, FolderListing& listing) {
  RunReport report = rename_rows(names, listing);
  if (report.stopped) throw RenameStopped();
  listing.refresh();
  return report;
}

}  // namespace zentaro
