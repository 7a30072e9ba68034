#include "core/folder_listing.h"

#include "core/relative_path.h"

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <limits>
#include <numeric>
#include <stdexcept>

namespace zentaro {
namespace {

// File systems without fine-grained timestamps move a folder's times on by
// clock ticks: a change in the tick of the last one may leave them as they
// were. A stamp that recent proves nothing (as git treats "racy" entries).
constexpr std::int64_t kTimestampTickNs = 20'000'000;

}  // namespace

FolderListing::FolderListing(FileServices& files, std::string folder, const std::string& locale)
    : files_(files),
      collator_(locale),
      natural_collator_(locale, NameCollator::Digits::kByValue),
      folder_(std::move(folder)) {}

void FolderListing::fill() { take(prepare_fill()); }

namespace {

void stamp(ListingUpdate& update, const FolderHandle* folder) {
  if (!folder) return;
  update.stamped_at_ns = folder->now_ns();
  update.stamp = folder->stamp();
}

}  // namespace

ListingUpdate FolderListing::prepare_fill(FillControl* control,
                                          const std::vector<MovedRow>& moved) const {
  return prepare_fill_of(folder_, control, moved);
}

ListingUpdate FolderListing::prepare_fill_of(const std::string& folder, FillControl* control,
                                             const std::vector<MovedRow>& moved) const {
  ListingUpdate update;
  update.order = order_;
  update.reread = true;
  if (folder != folder_) update.folder = folder;
  errno = 0;
  update.reopened = files_.open_folder(folder);
  if (!update.reopened) {
    update.open_error = errno != 0 ? errno : ENOENT;
    return update;
  }
  // Stamped before the enumeration: a change while it runs shows as a change.
  stamp(update, update.reopened.get());
  update.entries = update.reopened->list_files_with_inodes(update.others, update.inodes);
  if (selection_ && folder == folder_) {
    keep_selected(update.entries, update.others, moved);
    // Picked out without their inodes: their moves look at them.
    update.inodes.clear();
  }
  return sorted(std::move(update), control);
}

namespace {

void reverse_rows(std::vector<std::string>& entries, SortKeys& keys,
                  std::vector<std::uint64_t>& inodes) {
  std::reverse(entries.begin(), entries.end());
  keys.reverse();
  std::reverse(inodes.begin(), inodes.end());
}

// Each file's time, one that cannot be read counting as the earliest
// (kUnknownTime); nullopt when `control` stopped the reading. By date taken,
// `modified_instead` tells the files that had none.
std::optional<std::vector<std::int64_t>> read_times(const std::vector<std::string>& entries,
                                                    FolderDates* dates, FileOrder by,
                                                    FillControl* control,
                                                    std::vector<bool>& modified_instead) {
  std::vector<std::int64_t> times(entries.size(), FolderListing::kUnknownTime);
  if (by == FileOrder::kTaken) modified_instead.assign(entries.size(), false);
  if (control) control->total.store(entries.size(), std::memory_order_relaxed);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (control && control->stop.load(std::memory_order_relaxed)) return std::nullopt;
    if (dates && by == FileOrder::kTaken) {
      if (std::optional<FileDate> date = dates->taken_date(entries[i])) {
        times[i] = date->ns;
        modified_instead[i] = date->modified_instead;
      }
    } else if (dates) {
      times[i] = dates->modified_ns(entries[i]).value_or(FolderListing::kUnknownTime);
    }
    if (control) control->done.store(i + 1, std::memory_order_relaxed);
  }
  return times;
}

}  // namespace

ListingUpdate FolderListing::sorted(ListingUpdate update, FillControl* control) const {
  if (update.inodes.size() != update.entries.size()) update.inodes.clear();
  if (reads_files(order_)) {
    // Not carried through a sort by times, which looks at every file anyway.
    update.inodes.clear();
    std::unique_ptr<FolderDates> dates = update.reopened->dates();
    std::vector<bool> modified_instead;
    std::optional<std::vector<std::int64_t>> times =
        read_times(update.entries, dates.get(), order_.by, control, modified_instead);
    if (times) {
      std::vector<std::string>& entries = update.entries;
      std::vector<std::size_t> order(entries.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return (*times)[a] != (*times)[b] ? (*times)[a] < (*times)[b] : entries[a] < entries[b];
      });
      if (order_.reverse) std::reverse(order.begin(), order.end());
      std::vector<std::string> arranged;
      arranged.reserve(entries.size());
      update.times.reserve(entries.size());
      if (!modified_instead.empty()) update.modified_instead.reserve(entries.size());
      for (std::size_t i : order) {
        arranged.push_back(std::move(entries[i]));
        update.times.push_back((*times)[i]);
        if (!modified_instead.empty()) update.modified_instead.push_back(modified_instead[i]);
      }
      entries = std::move(arranged);
      return update;
    }
    update.interrupted = true;
    update.order = ListingOrder{FileOrder::kName, order_.reverse};
  }
  collator_for(update.order.by).sort(update.entries, &update.keys, &update.inodes);
  if (update.order.reverse) reverse_rows(update.entries, update.keys, update.inodes);
  return update;
}

void FolderListing::keep_selected(std::vector<std::string>& entries,
                                  std::vector<std::string>& others,
                                  const std::vector<MovedRow>& moved) const {
  std::vector<std::string> selected = *selection_;
  for (const MovedRow& move : moved) {
    auto old = std::lower_bound(selected.begin(), selected.end(), entries_->at(move.row));
    if (old != selected.end() && *old == (*entries_)[move.row]) selected.erase(old);
  }
  for (const MovedRow& move : moved) {
    if (std::optional<std::string> name = name_in_folder(move.new_name)) {
      selected.push_back(std::move(*name));
    }
  }
  std::sort(selected.begin(), selected.end());
  const auto outside =
      std::stable_partition(entries.begin(), entries.end(), [&](const auto& entry) {
        return std::binary_search(selected.begin(), selected.end(), entry);
      });
  std::move(outside, entries.end(), std::back_inserter(others));
  entries.erase(outside, entries.end());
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

FolderListing::Leftovers FolderListing::take(ListingUpdate update) {
  Leftovers leftovers{std::move(entries_), std::move(others_), std::move(keys_)};
  if (update.reread) opened_ = std::move(update.reopened);
  if (update.folder) {
    // A selection is of one folder's files.
    folder_ = std::move(*update.folder);
    selection_.reset();
  }
  // A folder that could not be read keeps the selection for the next fill.
  if (selection_ && (!update.reread || opened_)) {
    selection_ = update.entries;
    std::sort(selection_->begin(), selection_->end());
  }
  entries_ = std::make_shared<const std::vector<std::string>>(std::move(update.entries));
  others_ = update.reread && opened_
                ? std::make_shared<const std::vector<std::string>>(std::move(update.others))
                : nullptr;
  keys_ = std::move(update.keys);
  times_ = std::move(update.times);
  modified_instead_ = std::move(update.modified_instead);
  read_inodes_ = update.reread ? std::move(update.inodes) : std::vector<std::uint64_t>();
  shown_ = update.order;
  if (update.interrupted) order_ = update.order;
  stamp_ = update.stamp;
  stamped_at_ns_ = update.stamped_at_ns;
  return leftovers;
}

bool FolderListing::unchanged_since_read() const {
  if (!opened_ || !stamp_ || !opened_->stamps_trusted()) return false;
  if (std::max(stamp_->modified_ns, stamp_->changed_ns) > stamped_at_ns_ - kTimestampTickNs) {
    return false;
  }
  std::optional<FolderStamp> now = opened_->stamp();
  return now && *now == *stamp_;
}

bool FolderListing::merges(const std::vector<std::string_view>& added) const {
  // A merge needs each new name's place, and a time is not known without
  // reading the file: for those orders, and for rows still in an order set
  // before, a fresh fill is as good and simpler.
  if (reads_files(order_) || shown_ != order_) return false;
  // Whether a desktop's file is listed hangs on the folder's other entries.
  const FileSystemRules rules = opened_ ? opened_->name_rules() : FileSystemRules();
  for (std::string_view name : added) {
    if (name.starts_with("._") || is_desktop_metadata_name(name, rules)) return false;
  }
  return true;
}

std::optional<NamesInOrder> FolderListing::order_of(
    const std::vector<std::string_view>& names) const {
  if (!merges(names)) return std::nullopt;
  NamesInOrder result;
  SortKeys keys = collator_for(order_.by).keys_of(names);
  std::vector<std::size_t>& order = result.order;
  order.resize(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return NameCollator::before(keys.key(a), names[a], keys.key(b), names[b]);
  });
  if (order_.reverse) std::reverse(order.begin(), order.end());
  keys.reorder(order);
  result.keys = std::move(keys);
  return result;
}

ListingUpdate FolderListing::prepare_moves(const std::vector<MovedRow>& moved,
                                           FillControl* control) const {
  std::optional<OrderedNewNames> ordered = order_new_names(moved);
  if (!ordered) return prepare_fill(control, moved);
  std::vector<std::size_t> rows;
  rows.reserve(moved.size());
  for (const MovedRow& move : moved) rows.push_back(move.row);
  return prepare_moves(rows, std::move(*ordered));
}

namespace {

// The one part `path` leaves after the walk, a view into `path`; nullopt
// where the name leaves the folder or names a subfolder's file.
std::optional<std::string_view> plain_name_in_folder(std::string_view path) {
  // Lexically, as the move resolves it beneath the folder: links on the way
  // were refused by the move itself.
  PathWalker walk(path);
  while (walk.next()) {
    if (walk.climbed_out()) return std::nullopt;
  }
  if (walk.plain().size() != 1) return std::nullopt;
  return walk.plain().front();
}

// name_in_folder, the name moved out of `path` where it is the whole of it.
std::optional<std::string> take_name_in_folder(std::string& path) {
  const std::optional<std::string_view> name = plain_name_in_folder(path);
  if (!name) return std::nullopt;
  if (name->size() == path.size()) return std::move(path);
  return std::string(*name);
}

}  // namespace

std::optional<OrderedNewNames> FolderListing::order_new_names(std::vector<MovedRow> planned) const {
  OrderedNewNames ordered;
  ordered.rows.reserve(planned.size());
  ordered.names.reserve(planned.size());
  for (MovedRow& move : planned) {
    if (std::optional<std::string> name = take_name_in_folder(move.new_name)) {
      ordered.rows.push_back(move.row);
      ordered.names.push_back(std::move(*name));
    }
  }
  std::vector<MovedRow>().swap(planned);
  std::optional<NamesInOrder> in_order =
      order_of(std::vector<std::string_view>(ordered.names.begin(), ordered.names.end()));
  if (!in_order) return std::nullopt;
  OrderedNewNames result;
  result.rows.reserve(in_order->order.size());
  result.names.reserve(in_order->order.size());
  for (std::size_t i : in_order->order) {
    result.rows.push_back(ordered.rows[i]);
    result.names.push_back(std::move(ordered.names[i]));
  }
  result.keys = std::move(in_order->keys);
  return result;
}

ListingUpdate FolderListing::prepare_moves(const std::vector<std::size_t>& moved_rows,
                                           OrderedNewNames ordered) const {
  // Only the moves that were made: the names ordered ahead keep their order.
  std::vector<bool> made(entries_->size(), false);
  for (std::size_t row : moved_rows) made.at(row) = true;
  const auto was_made = [&](std::size_t i) {
    return ordered.rows[i] < made.size() && made[ordered.rows[i]];
  };
  // Mostly every move was made: the names and keys ordered ahead are used
  // as they are, not copied, which a million names would feel.
  bool all_made = true;
  for (std::size_t i = 0; i < ordered.rows.size() && all_made; ++i) all_made = was_made(i);
  if (all_made) {
    return merged(moved_rows, std::move(ordered.names), ordered.rows, std::move(ordered.keys));
  }
  std::vector<std::string> added;
  std::vector<std::size_t> added_rows;
  SortKeys added_keys;
  added.reserve(ordered.rows.size());
  added_rows.reserve(ordered.rows.size());
  added_keys.reserve(ordered.rows.size(), ordered.keys.byte_size());
  for (std::size_t i = 0; i < ordered.rows.size(); ++i) {
    if (!was_made(i)) continue;
    added.push_back(std::move(ordered.names[i]));
    added_rows.push_back(ordered.rows[i]);
    added_keys.append(ordered.keys.key(i));
  }
  return merged(moved_rows, std::move(added), added_rows, std::move(added_keys));
}

ListingUpdate FolderListing::merged(const std::vector<std::size_t>& moved_rows,
                                    std::vector<std::string> added,
                                    const std::vector<std::size_t>& added_rows,
                                    SortKeys added_keys) const {
  ListingUpdate update;
  update.order = order_;
  std::vector<std::uint32_t>& moved_from = update.moved_from;
  // Every file got a new name, the usual run: the new names are the rows.
  if (moved_rows.size() == entries_->size()) {
    update.entries = std::move(added);
    update.keys = std::move(added_keys);
    moved_from.reserve(added_rows.size());
    for (std::size_t row : added_rows) moved_from.push_back(static_cast<std::uint32_t>(row + 1));
    stamp(update, opened_.get());
    return update;
  }
  // Rows in reversed order merge by the reversed comparison.
  auto comes_first = [reverse = order_.reverse](std::string_view key_a, std::string_view a,
                                                std::string_view key_b, std::string_view b) {
    return reverse ? NameCollator::before(key_b, b, key_a, a)
                   : NameCollator::before(key_a, a, key_b, b);
  };
  std::vector<bool> gone(entries_->size(), false);
  for (std::size_t row : moved_rows) gone.at(row) = true;

  // The rows left in place are still in order, and so are the new names:
  // one merge gives the order a full sort would.
  std::vector<std::string>& entries = update.entries;
  SortKeys& keys = update.keys;
  const std::size_t total = entries_->size() - moved_rows.size() + added.size();
  entries.reserve(total);
  moved_from.reserve(total);
  keys.reserve(total, keys_.byte_size() + added_keys.byte_size());
  std::size_t old_row = 0;
  std::size_t new_row = 0;
  auto skip_gone = [&] {
    while (old_row < entries_->size() && gone[old_row]) ++old_row;
  };
  skip_gone();
  while (old_row < entries_->size() || new_row < added.size()) {
    const bool take_old =
        new_row == added.size() ||
        (old_row < entries_->size() && comes_first(keys_.key(old_row), (*entries_)[old_row],
                                                   added_keys.key(new_row), added[new_row]));
    if (take_old) {
      entries.push_back((*entries_)[old_row]);
      keys.append(keys_.key(old_row));
      moved_from.push_back(0);
      ++old_row;
      skip_gone();
    } else {
      entries.push_back(std::move(added[new_row]));
      keys.append(added_keys.key(new_row));
      moved_from.push_back(static_cast<std::uint32_t>(added_rows[new_row] + 1));
      ++new_row;
    }
  }
  stamp(update, opened_.get());
  return update;
}

std::optional<ListingUpdate> FolderListing::listing_of(OrderedNewNames ordered,
                                                       const std::vector<bool>& present) const {
  const auto is_present = [&](std::size_t row) { return row < present.size() && present[row]; };
  const std::size_t wanted =
      static_cast<std::size_t>(std::count(present.begin(), present.end(), true));
  ListingUpdate update;
  update.order = order_;
  if (std::all_of(ordered.rows.begin(), ordered.rows.end(), is_present)) {
    update.entries = std::move(ordered.names);
    update.keys = std::move(ordered.keys);
  } else {
    update.entries.reserve(wanted);
    update.keys.reserve(wanted, ordered.keys.byte_size());
    for (std::size_t i = 0; i < ordered.rows.size(); ++i) {
      if (!is_present(ordered.rows[i])) continue;
      update.entries.push_back(std::move(ordered.names[i]));
      update.keys.append(ordered.keys.key(i));
    }
  }
  if (update.entries.size() != wanted) return std::nullopt;
  stamp(update, opened_.get());
  return update;
}

std::optional<std::string> name_in_folder(std::string_view path) {
  const std::optional<std::string_view> name = plain_name_in_folder(path);
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

bool FolderListing::switch_to(const std::string& folder) {
  if (folder == folder_) return false;
  folder_ = folder;
  selection_.reset();
  fill();
  return true;
}

const std::string& FolderListing::entry(std::size_t k) const {
  if (k >= entries_->size()) throw std::out_of_range("no file in row " + std::to_string(k));
  return (*entries_)[k];
}

}  // namespace zentaro
