#include "core/rename_plan.h"

#include <algorithm>
#include <optional>
#include <set>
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

RenamePlan::RenamePlan(std::shared_ptr<FolderHandle> folder, std::vector<std::string> old_names)
    : folder_(std::move(folder)), old_names_(std::move(old_names)) {
  rows_.resize(old_names_.size());
  targets_.resize(old_names_.size());
  if (!folder_) return;
  name_max_ = folder_->name_max();
  std::vector<std::string> entries = folder_->list_entry_names();
  rules_ = folder_->name_rules();
  // Where the type does not tell how names compare (a share: as its server
  // decides), the folder's answer does.
  if (rules_.case_rule == CaseRule::kProbe || rules_.kind == FileSystemKind::kCifs) {
    const std::optional<bool> answer = ignores_case(*folder_, entries);
    if (answer) {
      rules_.case_rule = !*answer                               ? CaseRule::kExact
                         : rules_.case_rule == CaseRule::kProbe ? CaseRule::kFullFold
                                                                : rules_.case_rule;
    }
  }
  first_holders_.reserve(entries.size() + old_names_.size());
  for (std::string& entry : entries) first_holders_.emplace(key_of(entry), kUnlisted);
  for (std::size_t k = 0; k < old_names_.size(); ++k) first_holders_[key_of(old_names_[k])] = k;
}

std::string RenamePlan::key_of(const std::string& name) const {
  return rules_.ignores_case() ? rules_.case_key(name) : name;
}

std::size_t RenamePlan::update(const NameList& names, std::size_t first_changed_line) {
  // Past this many changed names, planning every row after the first of
  // them in order is cheaper than following what hangs on each.
  constexpr std::size_t kMostFollowed = 64;
  const std::size_t files = old_names_.size();
  const std::size_t count = names.count();
  const std::size_t planned = std::min(count, files);
  extra_lines_ = count > files ? count - files : 0;
  const std::size_t common = std::min(planned_, planned);
  std::size_t first_change = planned_ == planned ? planned : common;

  std::vector<std::size_t> changed;
  bool in_order = false;
  for (std::size_t k = std::min(first_changed_line, common); k < common; ++k) {
    const std::string_view name = names.name(k);
    const std::string_view extension = extension_of(old_names_[k]);
    const std::string& before = rows_[k].new_name;
    if (before.size() == name.size() + extension.size() &&
        before.compare(0, name.size(), name) == 0 &&
        before.compare(name.size(), std::string::npos, extension) == 0) {
      continue;
    }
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
    return from;
  }

  // A row's fate hangs on the earlier rows that aim at its target and on the
  // row whose file had that name: follow those links from each changed row.
  std::set<std::size_t> due;
  auto hanging_on = [&](const std::string& name, std::size_t row) {
    if (name.empty()) return;
    auto takers = takers_.find(key_of(name));
    if (takers == takers_.end()) return;
    const std::vector<std::size_t>& rows = takers->second;
    for (auto j = std::upper_bound(rows.begin(), rows.end(), row); j != rows.end(); ++j) {
      if (*j < common) due.insert(*j);
    }
  };
  for (std::size_t k : changed) {
    const std::string target_before = targets_[k];
    drop_taker(k);
    rows_[k].fate = judge_alone(k, names.name(k));
    add_taker(k);
    due.insert(k);
    hanging_on(target_before, k);
    hanging_on(targets_[k], k);
    hanging_on(old_names_[k], k);
  }
  const std::set<std::size_t> renamed_anew(changed.begin(), changed.end());
  while (!due.empty()) {
    const std::size_t k = *due.begin();
    due.erase(due.begin());
    const RowFate before = rows_[k].fate;
    const RowFate now = targets_[k].empty() ? before : fate_among_others(k);
    rows_[k].fate = now;
    if (now != before || renamed_anew.count(k)) first_change = std::min(first_change, k);
    if ((now == RowFate::kRenamed) != (before == RowFate::kRenamed) && !renamed_anew.count(k)) {
      hanging_on(targets_[k], k);
      hanging_on(old_names_[k], k);
    }
  }
  plan_in_order(names, common, planned);
  planned_ = planned;
  return first_change;
}

void RenamePlan::plan_in_order(const NameList& names, std::size_t from, std::size_t end) {
  for (std::size_t k = from; k < end; ++k) {
    rows_[k].fate = judge_alone(k, names.name(k));
    if (targets_[k].empty()) continue;
    add_taker(k);
    rows_[k].fate = fate_among_others(k);
  }
}

std::vector<std::size_t>& RenamePlan::takers_of(const std::string& target) {
  return takers_[key_of(target)];
}

void RenamePlan::add_taker(std::size_t k) {
  if (targets_[k].empty()) return;
  std::vector<std::size_t>& rows = takers_of(targets_[k]);
  rows.insert(std::upper_bound(rows.begin(), rows.end(), k), k);
}

void RenamePlan::drop_taker(std::size_t k) {
  if (targets_[k].empty()) return;
  std::vector<std::size_t>& rows = takers_of(targets_[k]);
  auto at = std::lower_bound(rows.begin(), rows.end(), k);
  if (at != rows.end() && *at == k) rows.erase(at);
  targets_[k].clear();
}

RowFate RenamePlan::judge_alone(std::size_t k, std::string_view name) {
  const std::string& old_name = old_names_[k];
  std::string& new_name = rows_[k].new_name;
  std::string& target = targets_[k];
  target.clear();
  new_name.assign(name);
  new_name.append(extension_of(old_name));
  if (new_name == old_name) return RowFate::kUnchanged;
  if (!folder_) return RowFate::kInvalid;  // the run finds no folder to move in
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
  if (new_name.find('/') == std::string::npos) {
    target = new_name;
    return RowFate::kRenamed;
  }
  RowFate refused = resolve_target(new_name, target);
  if (refused != RowFate::kRenamed) target.clear();
  return refused;
}

RowFate RenamePlan::fate_among_others(std::size_t k) {
  const std::string& target = targets_[k];
  // An earlier row renamed to the same name took it first.
  for (std::size_t j : takers_.at(key_of(target))) {
    if (j >= k) break;
    if (rows_[j].fate == RowFate::kRenamed) return RowFate::kRepeated;
  }
  auto holder = first_holders_.find(key_of(target));
  if (holder == first_holders_.end()) {
    if (target.find('/') != std::string::npos) {
      switch (state_of(target)) {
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
  const std::size_t owner = holder->second;
  // A new spelling of the file's own name, where case is ignored: the run
  // moves it through a temporary name.
  if (owner == k && target != old_names_[k] && target.find('/') == std::string::npos) {
    return RowFate::kRenamed;
  }
  if (owner == kUnlisted || owner == k) return RowFate::kTakenByStayingFile;
  if (owner > k) return RowFate::kTakenByLaterFile;
  // An earlier row's file had the name: free once that file was renamed.
  return rows_[owner].fate == RowFate::kRenamed ? RowFate::kRenamed : RowFate::kTakenByStayingFile;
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
  auto known = writable_.find(path);
  if (known != writable_.end()) return known->second;
  const bool can = folder_->writable(path);
  writable_.emplace(path, can);
  return can;
}

}  // namespace zentaro
