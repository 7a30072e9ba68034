#include "core/folder_listing.h"

#include <stdexcept>

namespace zentaro {

FolderListing::FolderListing(FileServices& files, std::string folder, const std::string& locale)
    : files_(files), collator_(locale), folder_(std::move(folder)) {}

void FolderListing::fill() {
  entries_.clear();
  opened_ = files_.open_folder(folder_);
  if (!opened_) return;
  std::vector<std::string> names = opened_->list_files();
  collator_.sort(names);
  entries_ = std::move(names);
}

bool FolderListing::switch_to(const std::string& folder) {
  if (folder == folder_) return false;
  folder_ = folder;
  fill();
  return true;
}

const std::string& FolderListing::entry(std::size_t k) const {
  if (k >= entries_.size()) throw std::out_of_range("no file in row " + std::to_string(k));
  return entries_[k];
}

}  // namespace zentaro
