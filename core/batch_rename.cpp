#include "core/batch_rename.h"

#include "core/messages.h"

namespace zentaro {

std::string_view extension_of(std::string_view entry) {
  std::size_t dot = entry.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : entry.substr(dot);
}

RenameStopped::RenameStopped() : std::runtime_error(messages::kTooManyNames) {}

void rename_rows(const NameList& names, const FolderListing& listing, FileServices& files) {
  const std::size_t count = names.count();
  // A folder that cannot be opened refuses every move, silently like any refusal.
  std::unique_ptr<RenameFolder> folder = files.open_for_rename(listing.folder());
  std::string new_name;
  for (std::size_t k = 0; k < count; ++k) {
    std::string_view name = names.name(k);
    if (k >= listing.count()) throw RenameStopped();
    const std::string& entry = listing.entry(k);
    new_name.assign(name);
    new_name.append(extension_of(entry));
    if (folder) folder->move_no_replace(entry, new_name);
  }
}

void run_batch_rename(const NameList& names, FolderListing& listing, FileServices& files) {
  rename_rows(names, listing, files);
  listing.refresh();
}

}  // namespace zentaro
