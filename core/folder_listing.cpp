#include "core/folder_listing.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zentaro {
namespace {

// File systems without fine-grained timestamps move a folder's times on by
// clock ticks: a change in the tick of the last one may leave them as they
// were. A stamp that recent proves nothing (as git treats "racy" entries).
constexpr std::int64_t kTimestampTickNs = 20'000'000;

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FolderListing::FolderListing(FileServices& files, std::string folder, const std::string& locale)
    : files_(files), collator_(locale), folder_(std::move(folder)) {}

void FolderListing::fill() { take(prepare_fill()); }

namespace {

void stamp(ListingUpdate& update, const FolderHandle* folder) {
  update.stamped_at_ns = now_ns();
  update.stamp = folder ? folder->stamp() : std::nullopt;
}

}  // namespace

ListingUpdate FolderListing::prepare_fill(const std::vector<MovedRow>& moved) const {
  ListingUpdate update;
  update.reread = true;
  update.reopened = files_.open_folder(folder_);
  if (!update.reopened) return update;
  // Stamped before the enumeration: a change while it runs shows as a change.
  stamp(update, update.reopened.get());
  update.entries = update.reopened->list_files();
  if (selection_) keep_selected(update.entries, moved);
  collator_.sort(update.entries, &update.keys);
  return update;
}

void FolderListing::keep_selected(std::vector<std::string>& entries,
                                  const std::vector<MovedRow>& moved) const {
  std::vector<std::string> selected = *selection_;
  for (const MovedRow& move : moved) {
    auto old = std::lower_bound(selected.begin(), selected.end(), entries_.at(move.row));
    if (old != selected.end() && *old == entries_[move.row]) selected.erase(old);
  }
  for (const MovedRow& move : moved) {
    if (std::optional<std::string> name = name_in_folder(move.new_name)) {
      selected.push_back(std::move(*name));
    }
  }
  std::sort(selected.begin(), selected.end());
  std::erase_if(entries, [&selected](const std::string& entry) {
    return !std::binary_search(selected.begin(), selected.end(), entry);
  });
}

void FolderListing::set_selection(std::optional<std::vector<std::string>> names) {
  selection_ = std::move(names);
  if (!selection_) return;
  std::sort(selection_->begin(), selection_->end());
  selection_->erase(std::unique(selection_->begin(), selection_->end()), selection_->end());
}

void FolderListing::add_to_selection(const std::vector<std::string>& names) {
  if (!selection_) return;
  selection_->insert(selection_->end(), names.begin(), names.end());
  set_selection(std::move(selection_));
}

void FolderListing::take(ListingUpdate update) {
  if (update.reread) opened_ = std::move(update.reopened);
  // A folder that could not be read keeps the selection for the next fill.
  if (selection_ && (!update.reread || opened_)) {
    selection_ = update.entries;
    std::sort(selection_->begin(), selection_->end());
  }
  entries_ = std::move(update.entries);
  keys_ = std::move(update.keys);
  stamp_ = update.stamp;
  stamped_at_ns_ = update.stamped_at_ns;
}

bool FolderListing::unchanged_since_read() const {
  if (!opened_ || !stamp_) return false;
  if (std::max(stamp_->modified_ns, stamp_->changed_ns) > stamped_at_ns_ - kTimestampTickNs) {
    return false;
  }
  std::optional<FolderStamp> now = opened_->stamp();
  return now && *now == *stamp_;
}

ListingUpdate FolderListing::prepare_moves(const std::vector<MovedRow>& moved) const {
  ListingUpdate update;
  std::vector<std::string> added;
  std::vector<bool> gone(entries_.size(), false);
  for (const MovedRow& move : moved) {
    gone.at(move.row) = true;
    if (std::optional<std::string> name = name_in_folder(move.new_name)) {
      added.push_back(std::move(*name));
    }
  }
  SortKeys added_keys;
  collator_.sort(added, &added_keys);

  // The rows left in place are still in order, and so are the new names:
  // one merge gives the order a full sort would.
  std::vector<std::string>& entries = update.entries;
  SortKeys& keys = update.keys;
  const std::size_t total = entries_.size() - moved.size() + added.size();
  entries.reserve(total);
  keys.starts.reserve(total + 1);
  keys.bytes.reserve(keys_.bytes.size() + added_keys.bytes.size());
  std::size_t old_row = 0;
  std::size_t new_row = 0;
  auto skip_gone = [&] {
    while (old_row < entries_.size() && gone[old_row]) ++old_row;
  };
  skip_gone();
  while (old_row < entries_.size() || new_row < added.size()) {
    const bool take_old =
        new_row == added.size() || (old_row < entries_.size() &&
                                    NameCollator::before(keys_.key(old_row), entries_[old_row],
                                                         added_keys.key(new_row), added[new_row]));
    if (take_old) {
      entries.push_back(entries_[old_row]);
      keys.append(keys_.key(old_row));
      ++old_row;
      skip_gone();
    } else {
      entries.push_back(std::move(added[new_row]));
      keys.append(added_keys.key(new_row));
      ++new_row;
    }
  }
  stamp(update, opened_.get());
  return update;
}

std::optional<std::string> name_in_folder(std::string_view path) {
  // Lexically, as the move resolves it beneath the folder: links on the way
  // were refused by the move itself.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  if (parts.size() != 1) return std::nullopt;
  return std::string(parts.front());
}

bool FolderListing::switch_to(const std::string& folder) {
  if (folder == folder_) return false;
  folder_ = folder;
  selection_.reset();
  fill();
  return true;
}

const std::string& FolderListing::entry(std::size_t k) const {
  if (k >= entries_.size()) throw std::out_of_range("no file in row " + std::to_string(k));
  return entries_[k];
}

}  // namespace zentaro
