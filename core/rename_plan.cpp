#include "core/rename_plan.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "core/new_name.h"

namespace zentaro {

namespace {

// A file system that ignores case answers for another spelling of one of its
// entries that is not itself an entry; only a lookup, nothing is created.
// No answer where no entry has an ASCII letter.
std::optional<bool> ignores_case(FolderHandle& folder, const std::vector<std::string>& entries) {
  const std::unordered_set<std::string_view> exact(entries.begin(), entries.end());
  for (const std::string& entry : entries) {
    std::string flipped = entry;
    bool changed = false;
    for (char& c : flipped) {
      if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
        changed = true;
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
        changed = true;
      }
    }
    if (!changed || exact.count(flipped)) continue;
    return folder.entry_state(flipped) != FolderHandle::EntryState::kNone;
  }
  return std::nullopt;
}

}  // namespace

RenamePlan::RenamePlan(std::shared_ptr<FolderHandle> folder,
                       std::shared_ptr<const std::vector<std::string>> old_names,
                       std::shared_ptr<const std::vector<std::string>> other_entries,
                       std::function<bool()> given_up)
    : folder_(std::move(folder)), old_names_(std::move(old_names)) {
  const Asking asking(*this, given_up);
  if (!old_names_) old_names_ = std::make_shared<const std::vector<std::string>>();
  const std::size_t files = old_names_->size();
  if (files >= kUnlisted) throw std::length_error("too many files to plan");
  fates_.assign(files, RowFate::kRenamed);
  name_hashes_.assign(files, 0);
  target_keys_.assign(files, kNone);
  if (!folder_) return;
  name_max_ = folder_->name_max();
  rules_ = folder_->name_rules();
  // Where the type does not tell how names compare (a share: as its server
  // decides), the folder's answer does, from all of its entries.
  if (rules_.case_rule == CaseRule::kProbe || rules_.kind == FileSystemKind::kCifs) {
    if (!other_entries) {
      other_entries = std::make_shared<const std::vector<std::string>>(folder_->list_entry_names());
    }
    std::vector<std::string> entries = *old_names_;
    entries.insert(entries.end(), other_entries->begin(), other_entries->end());
    const std::optional<bool> answer = ignores_case(*folder_, entries);
    if (answer) {
      rules_.case_rule = !*answer                               ? CaseRule::kExact
                         : rules_.case_rule == CaseRule::kProbe ? CaseRule::kFullFold
                                                                : rules_.case_rule;
    }
  }
  // Room for every entry and one new name per file, so that the first plan
  // never grows the index; a folder read here is mostly its files.
  const std::size_t entries = files + (other_entries ? other_entries->size() : 0);
  keys_.reserve(entries + files);
  add_listed();
  if (abandoned_) return;
  if (other_entries) {
    add_unlisted(*other_entries, false);
  } else {
    // The folder changed since it was listed: read afresh, a batch at a
    // time, most of its entries are the listed files and go.
    constexpr std::size_t kBatch = 4096;
    std::vector<std::string> batch;
    batch.reserve(kBatch);
    std::size_t read = 0;
    folder_->visit_entry_names([&](std::string_view name) {
      if (gave_up(++read)) return;
      batch.emplace_back(name);
      if (batch.size() < kBatch) return;
      add_unlisted(batch, false);
      batch.clear();
    });
    if (abandoned_) return;
    add_unlisted(batch, false);
  }
  holder_keys_ = keys_.size();
}

namespace {

std::uint64_t hash_of(std::string_view text) { return NameIndex::hash_of(text); }

}  // namespace

void RenamePlan::add_listed() {
  const std::vector<std::string>& old_names = *old_names_;
  if (rules_.ignores_case()) {
    std::string buffer;
    for (std::size_t k = 0; k < old_names.size() && !gave_up(k); ++k) {
      keys_[keys_.intern(key_text(old_names[k], buffer), false)].holder = static_cast<Index>(k);
    }
    return;
  }
  // Names compared as they are: the listing's rows are the keys. A lookup
  // waits on memory three times over (slot, key, text); asking for each a
  // few names ahead lets those waits overlap.
  NameIndex::HashesAhead ahead(old_names);
  for (std::size_t k = 0; k < old_names.size() && !gave_up(k); ++k) {
    keys_.warm_slot(ahead.at(k + NameIndex::kAhead));
    keys_[keys_.intern(old_names[k], true, *ahead.at(k))].holder = static_cast<Index>(k);
  }
}

void RenamePlan::add_unlisted(const std::vector<std::string>& entries, bool folded) {
  if (rules_.ignores_case()) {
    std::string buffer;
    for (const std::string& entry : entries) {
      const std::string_view text = folded ? std::string_view(entry) : key_text(entry, buffer);
      if (keys_.find(text) == kNone) keys_[keys_.intern(text, false)].holder = kUnlisted;
    }
    return;
  }
  NameIndex::HashesAhead ahead(entries);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    keys_.warm_slot(ahead.at(i + 3 * NameIndex::kAhead));
    keys_.warm_key(ahead.at(i + 2 * NameIndex::kAhead));
    keys_.warm_text(ahead.at(i + NameIndex::kAhead));
    const std::uint64_t hash = *ahead.at(i);
    if (keys_.find(entries[i], hash) == kNone) {
      keys_[keys_.intern(entries[i], false, hash)].holder = kUnlisted;
    }
  }
}

std::string_view RenamePlan::key_text(std::string_view name, std::string& buffer) const {
  if (!rules_.ignores_case()) return name;
  buffer = rules_.case_key(name);
  return buffer;
}

void RenamePlan::compact(const NameList& names) {
  std::vector<std::string> unlisted;
  for (const Key& key : keys_.keys()) {
    if (key.holder == kUnlisted) unlisted.emplace_back(key.text());
  }
  keys_.clear();
  more_takers_.clear();
  keys_.reserve(unlisted.size() + old_names_->size() + planned_);
  add_listed();
  add_unlisted(unlisted, true);
  holder_keys_ = keys_.size();
  std::string buffer;
  std::string formed;
  for (std::size_t k = 0; k < planned_; ++k) {
    const Index before = target_keys_[k];
    if (before == kNone) continue;
    add_taker(k, keys_.intern(key_text(target_of(k, names, formed), buffer), false));
  }
}

std::string_view RenamePlan::target_of(std::size_t k, const NameList& names,
                                       std::string& buffer) const {
  if (!plain_targets_.empty()) {
    auto plain = plain_targets_.find(k);
    if (plain != plain_targets_.end()) return plain->second;
  }
  buffer = new_name_for(names.name(k), (*old_names_)[k]);
  return buffer;
}

bool RenamePlan::planned_for(std::size_t k, std::string_view name) const {
  return k < planned_ && name_hashes_[k] == hash_of(name);
}

std::string_view RenamePlan::target_of_judged(std::size_t k) const {
  if (plain_targets_.empty() || formed_.find('/') == std::string::npos) return formed_;
  return plain_targets_.at(k);
}

std::size_t RenamePlan::update(const NameList& names, std::size_t first_changed_line,
                               const std::function<bool()>& given_up) {
  if (abandoned_) return 0;
  const Asking asking(*this, given_up);
  // Past this many changed names, planning every row after the first of
  // them in order is cheaper than following what hangs on each.
  constexpr std::size_t kMostFollowed = 64;
  const std::vector<std::string>& old_names = *old_names_;
  const std::size_t files = old_names.size();
  const std::size_t count = names.count();
  const std::size_t planned = std::min(count, files);
  extra_lines_ = count > files ? count - files : 0;
  const std::size_t common = std::min(planned_, planned);
  std::size_t first_change = planned_ == planned ? planned : common;

  std::vector<std::size_t> changed;
  bool in_order = false;
  for (std::size_t k = std::min(first_changed_line, common); k < common; ++k) {
    if (hash_of(names.name(k)) == name_hashes_[k]) continue;
    changed.push_back(k);
    if (changed.size() > kMostFollowed) {
      in_order = true;
      break;
    }
  }
  // Nothing earlier hangs on a later row: rows no longer planned just go.
  for (std::size_t k = planned_; k > planned; --k) drop_taker(k - 1);

  if (in_order) {
    const std::size_t from = changed.front();
    for (std::size_t k = common; k > from; --k) drop_taker(k - 1);
    plan_in_order(names, from, planned);
    planned_ = planned;
    if (abandoned_) return from;
    // Every row may have left a key behind; past twice what is held, start afresh.
    if (keys_.size() > 2 * (holder_keys_ + planned_) + 4096) compact(names);
    return chains_ || rule_changed_ ? std::min(from, plan_chains()) : from;
  }

  // A row's fate hangs on the earlier rows that aim at its target and on the
  // row whose file had that name: follow those links from each changed row.
  std::set<std::size_t> due;
  std::string buffer;
  std::string formed;
  auto hanging_on_name = [&](const std::string& name, std::size_t row) {
    takers_after(keys_.find(key_text(name, buffer)), row, common, due);
  };
  for (std::size_t k : changed) {
    const Index target_before = target_keys_[k];
    drop_taker(k);
    fates_[k] = judge_alone(k, names.name(k));
    due.insert(k);
    takers_after(target_before, k, common, due);
    takers_after(target_keys_[k], k, common, due);
    hanging_on_name(old_names[k], k);
  }
  const std::set<std::size_t> renamed_anew(changed.begin(), changed.end());
  while (!due.empty()) {
    const std::size_t k = *due.begin();
    due.erase(due.begin());
    const RowFate before = fates_[k];
    const RowFate now =
        target_keys_[k] == kNone ? before : fate_among_others(k, target_of(k, names, formed));
    fates_[k] = now;
    if (now != before || renamed_anew.count(k)) first_change = std::min(first_change, k);
    if ((now == RowFate::kRenamed) != (before == RowFate::kRenamed) && !renamed_anew.count(k)) {
      takers_after(target_keys_[k], k, common, due);
      hanging_on_name(old_names[k], k);
    }
  }
  plan_in_order(names, common, planned);
  planned_ = planned;
  if (keys_.size() > 2 * (holder_keys_ + planned_) + 4096) compact(names);
  return chains_ || rule_changed_ ? std::min(first_change, plan_chains()) : first_change;
}

void RenamePlan::allow_chains(bool allowed) {
  if (allowed == chains_) return;
  chains_ = allowed;
  rule_changed_ = true;
  if (!chains_) {
    chain_fates_ = {};
    waits_on_ = {};
  }
}

std::size_t RenamePlan::plan_chains() {
  const std::size_t rows = planned_;
  std::size_t first_change = rule_changed_ ? 0 : rows;
  rule_changed_ = false;
  if (!chains_) return first_change;
  if (chain_fates_.size() != fates_.size()) {
    chain_fates_.assign(fates_.size(), RowFate::kRenamed);
    waits_on_.assign(fates_.size(), kNone);
    first_change = 0;
  }
  // Rows whose fate hangs on the row holding their new name, with what they
  // had before, to tell what changed once the fates are known.
  struct Waiting {
    Index row;
    Index waited_before;
    RowFate before;
  };
  std::vector<Waiting> waiting;
  auto settle = [&](std::size_t k, RowFate fate) {
    if (chain_fates_[k] != fate || waits_on_[k] != kNone) first_change = std::min(first_change, k);
    chain_fates_[k] = fate;
    waits_on_[k] = kNone;
  };
  for (std::size_t k = 0; k < rows; ++k) {
    const RowFate alone = fates_[k];
    const Index key = target_keys_[k];
    if (key == kNone) {
      settle(k, alone);
      continue;
    }
    const Key& aimed = keys_[key];
    const Index holder = aimed.holder;
    // What the subfolder's entries refuse holds for every row aiming there;
    // a file taking a new spelling of its own name keeps the name, and so
    // do the others aiming at it stay as the row order has them.
    if (holder == kNone ? alone != RowFate::kRenamed && alone != RowFate::kRepeated
                        : holder < rows && holder != kUnlisted && target_keys_[holder] == key) {
      settle(k, alone);
      continue;
    }
    // Every row aiming at one name is judged alike but for its turn: the
    // first of them takes it.
    if (aimed.first_taker != k) {
      settle(k, RowFate::kRepeated);
    } else if (holder == kNone) {
      settle(k, RowFate::kRenamed);
    } else if (holder == kUnlisted || holder >= rows) {
      settle(k, RowFate::kTakenByStayingFile);
    } else {
      waiting.push_back({static_cast<Index>(k), waits_on_[k], chain_fates_[k]});
      waits_on_[k] = holder;
      chain_fates_[k] = RowFate::kRenamed;
    }
  }
  // A waiting row is renamed when the row it waits on is; a chain of them is
  // decided by its end, a cycle moves whole. Marks: 0 decided, 1 waiting, 2
  // on the path being followed.
  std::vector<std::uint8_t> mark(rows, 0);
  for (const Waiting& w : waiting) mark[w.row] = 1;
  std::vector<Index> path;
  for (const Waiting& w : waiting) {
    if (mark[w.row] != 1) continue;
    path.clear();
    Index at = w.row;
    while (mark[at] == 1) {
      mark[at] = 2;
      path.push_back(at);
      at = waits_on_[at];
    }
    const bool renamed = mark[at] == 2 || chain_fates_[at] == RowFate::kRenamed;
    for (Index k : path) {
      mark[k] = 0;
      if (!renamed) {
        chain_fates_[k] = RowFate::kTakenByStayingFile;
        waits_on_[k] = kNone;
      }
    }
  }
  for (const Waiting& w : waiting) {
    if (chain_fates_[w.row] != w.before || waits_on_[w.row] != w.waited_before) {
      first_change = std::min<std::size_t>(first_change, w.row);
    }
  }
  return first_change;
}

void RenamePlan::takers_after(Index key, std::size_t row, std::size_t end,
                              std::set<std::size_t>& due) const {
  if (key == kNone) return;
  const Key& found = keys_[key];
  if (found.first_taker == kNone) return;
  if (found.first_taker > row && found.first_taker < end) due.insert(found.first_taker);
  if (found.more_takers == kNone) return;
  const std::vector<Index>& rows = more_takers_[found.more_takers];
  for (auto j = std::upper_bound(rows.begin(), rows.end(), row); j != rows.end(); ++j) {
    if (*j < end) due.insert(*j);
  }
}

void RenamePlan::plan_in_order(const NameList& names, std::size_t from, std::size_t end) {
  const std::vector<std::string>& old_names = *old_names_;
  std::string ahead;
  const bool warm = !rules_.ignores_case() && end - from > NameIndex::kAhead;
  for (std::size_t k = from; k < end && !gave_up(k); ++k) {
    if (warm && k + NameIndex::kAhead < end) {
      // The slot of a later row's new name, so that its wait overlaps this row's work.
      ahead.assign(names.name(k + NameIndex::kAhead));
      ahead.append(extension_of(old_names[k + NameIndex::kAhead]));
      keys_.warm_slot(hash_of(ahead));
    }
    fates_[k] = judge_alone(k, names.name(k));
    if (target_keys_[k] == kNone) continue;
    fates_[k] = fate_among_others(k, target_of_judged(k));
  }
}

void RenamePlan::add_taker(std::size_t k, Index key) {
  target_keys_[k] = key;
  const auto row = static_cast<Index>(k);
  Key& aimed = keys_[key];
  if (aimed.first_taker == kNone) {
    aimed.first_taker = row;
    return;
  }
  Index later = row;
  if (row < aimed.first_taker) std::swap(later, aimed.first_taker);
  if (aimed.more_takers == kNone) {
    aimed.more_takers = static_cast<Index>(more_takers_.size());
    more_takers_.emplace_back();
  }
  std::vector<Index>& rows = more_takers_[aimed.more_takers];
  rows.insert(std::upper_bound(rows.begin(), rows.end(), later), later);
}

void RenamePlan::drop_taker(std::size_t k) {
  const Index key = target_keys_[k];
  if (key == kNone) return;
  target_keys_[k] = kNone;
  if (!plain_targets_.empty()) plain_targets_.erase(k);
  const auto row = static_cast<Index>(k);
  Key& aimed = keys_[key];
  std::vector<Index>* more =
      aimed.more_takers == kNone ? nullptr : &more_takers_[aimed.more_takers];
  if (aimed.first_taker == row) {
    if (!more || more->empty()) {
      aimed.first_taker = kNone;
    } else {
      aimed.first_taker = more->front();
      more->erase(more->begin());
    }
    return;
  }
  if (!more) return;
  auto at = std::lower_bound(more->begin(), more->end(), row);
  if (at != more->end() && *at == row) more->erase(at);
}

RowFate RenamePlan::judge_alone(std::size_t k, std::string_view name) {
  drop_taker(k);
  const std::string& old_name = (*old_names_)[k];
  name_hashes_[k] = hash_of(name);
  std::string& new_name = formed_;
  new_name.assign(name);
  new_name.append(extension_of(old_name));
  if (new_name == old_name) return RowFate::kUnchanged;
  if (!folder_) return RowFate::kInvalid;  // the run finds no folder to move in
  if (is_damaged_line(name)) return RowFate::kInvalid;
  switch (check_new_name(new_name, name_max_)) {
    case NameVerdict::kValid:
      break;
    case NameVerdict::kInvalid:
      return RowFate::kInvalid;
    case NameVerdict::kOutsideFolder:
      return RowFate::kOutsideFolder;
  }
  if (rules_.has_name_rules() && !rules_.accepts(new_name)) return RowFate::kInvalid;
  // Every move takes the file's name out of the folder itself.
  if (!writable("")) return RowFate::kNotWritable;
  std::string buffer;
  if (new_name.find('/') == std::string::npos) {
    add_taker(k, keys_.intern(key_text(new_name, buffer), false));
    return RowFate::kRenamed;
  }
  std::string target;
  const RowFate refused = resolve_target(new_name, target);
  if (refused != RowFate::kRenamed) return refused;
  add_taker(k, keys_.intern(key_text(target, buffer), false));
  plain_targets_[k] = std::move(target);
  return RowFate::kRenamed;
}

RowFate RenamePlan::fate_among_others(std::size_t k, std::string_view target) {
  const Key& aimed = keys_[target_keys_[k]];
  // An earlier row renamed to the same name took it first.
  if (aimed.first_taker < k) {
    if (fates_[aimed.first_taker] == RowFate::kRenamed) return RowFate::kRepeated;
    if (aimed.more_takers != kNone) {
      for (Index j : more_takers_[aimed.more_takers]) {
        if (j >= k) break;
        if (fates_[j] == RowFate::kRenamed) return RowFate::kRepeated;
      }
    }
  }
  if (aimed.holder == kNone) {
    if (target.find('/') != std::string::npos) {
      switch (state_of(std::string(target))) {
        case FolderHandle::EntryState::kNone:
          break;
        case FolderHandle::EntryState::kNoAccess:
          return RowFate::kNotWritable;
        default:
          return RowFate::kTakenByStayingFile;
      }
    }
    return RowFate::kRenamed;
  }
  const std::size_t owner = aimed.holder;
  // A new spelling of the file's own name, where case is ignored: the run
  // moves it through a temporary name.
  if (owner == k && target != (*old_names_)[k] && target.find('/') == std::string::npos) {
    return RowFate::kRenamed;
  }
  if (owner == kUnlisted || owner == k) return RowFate::kTakenByStayingFile;
  if (owner > k) return RowFate::kTakenByLaterFile;
  // An earlier row's file had the name: free once that file was renamed.
  return fates_[owner] == RowFate::kRenamed ? RowFate::kRenamed : RowFate::kTakenByStayingFile;
}

RowFate RenamePlan::resolve_target(const std::string& new_name, std::string& target) {
  // The run reaches the new name's folder part by part, beneath the folder
  // and through no link; a part that is no real folder refuses the move.
  const PathEnd end = split_last_part(new_name);
  PathWalker walk(end.folder);
  while (walk.next()) {
    if (walk.step() != PathStep::kDown) continue;
    switch (state_of(walk.plain_path())) {
      case FolderHandle::EntryState::kRealFolder:
        continue;
      case FolderHandle::EntryState::kLink:
        return RowFate::kOutsideFolder;
      case FolderHandle::EntryState::kNoAccess:
        // A folder on the way that may not be searched: whatever lies below
        // is unknown, and the run is refused with "permission denied". Not
        // the name's fault (it may be fine for another user), nor a taken
        // name: the folder cannot be written by this user.
        return RowFate::kNotWritable;
      default:
        return RowFate::kInvalid;
    }
  }
  const std::string folder = walk.plain_path();
  if (!writable(folder)) return RowFate::kNotWritable;
  target = folder.empty() ? std::string(end.leaf) : folder + '/' + std::string(end.leaf);
  return RowFate::kRenamed;
}

FolderHandle::EntryState RenamePlan::state_of(const std::string& path) {
  auto known = below_.find(path);
  if (known != below_.end()) return known->second;
  FolderHandle::EntryState state = folder_->entry_state(path);
  below_.emplace(path, state);
  return state;
}

bool RenamePlan::writable(const std::string& path) {
  // Asked for every row: kept apart from the subfolders' answers.
  if (path.empty()) {
    if (!folder_writable_) folder_writable_ = folder_->writable(path);
    return *folder_writable_;
  }
  auto known = writable_.find(path);
  if (known != writable_.end()) return known->second;
  const bool can = folder_->writable(path);
  writable_.emplace(path, can);
  return can;
}

}  // namespace zentaro
