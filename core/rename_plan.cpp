#include "core/rename_plan.h"

#include <algorithm>

#include "core/new_name.h"

namespace zentaro {
namespace {

template <typename Visit>
void for_each_part(std::string_view path, Visit visit) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    visit(path.substr(start, slash - start));
    start = slash + 1;
  }
}

std::string joined(const std::vector<std::string_view>& parts) {
  std::string path;
  for (std::string_view part : parts) {
    if (!path.empty()) path += '/';
    path.append(part);
  }
  return path;
}

}  // namespace

std::string plain_relative_path(std::string_view relative_name) {
  std::vector<std::string_view> parts;
  for_each_part(relative_name, [&](std::string_view part) {
    if (part.empty() || part == ".") return;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      return;
    }
    parts.push_back(part);
  });
  return joined(parts);
}

RenamePlan::RenamePlan(const FolderListing& listing)
    : folder_(listing.opened_folder()), old_names_(listing.entries()) {
  rows_.resize(old_names_.size());
  targets_.resize(old_names_.size());
  if (!folder_) return;
  name_max_ = folder_->name_max();
  std::vector<std::string> entries = folder_->list_entry_names();
  holders_.reserve(entries.size() + old_names_.size());
  for (std::string& entry : entries) holders_.emplace(std::move(entry), kUnlisted);
  for (std::size_t k = 0; k < old_names_.size(); ++k) holders_[old_names_[k]] = k;
}

void RenamePlan::update(const NameList& names, std::size_t first_changed_line) {
  const std::size_t files = old_names_.size();
  const std::size_t count = names.count();
  const std::size_t planned = std::min(count, files);
  const std::size_t from = std::min({first_changed_line, planned_, planned});
  // Back to the folder as it stands before row `from`'s turn, latest move first.
  for (std::size_t k = planned_; k > from; --k) take_back(k - 1);
  planned_ = from;
  for (std::size_t k = from; k < planned; ++k) {
    rows_[k].fate = plan_row(k, names.name(k));
    planned_ = k + 1;
  }
  extra_lines_ = count > files ? count - files : 0;
}

void RenamePlan::take_back(std::size_t k) {
  if (rows_[k].fate != RowFate::kRenamed) return;
  holders_.erase(targets_[k]);
  holders_[old_names_[k]] = k;
}

RowFate RenamePlan::plan_row(std::size_t k, std::string_view name) {
  const std::string& old_name = old_names_[k];
  std::string& new_name = rows_[k].new_name;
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
  std::string& target = targets_[k];
  if (new_name.find('/') == std::string::npos) {
    target = new_name;
  } else if (RowFate refused = resolve_target(new_name, target); refused != RowFate::kRenamed) {
    return refused;
  }

  auto holder = holders_.find(target);
  if (holder != holders_.end()) {
    const std::size_t owner = holder->second;
    if (owner == kUnlisted || owner == k) return RowFate::kTakenByStayingFile;
    if (owner > k) return RowFate::kTakenByLaterFile;
    const bool renamed_here = rows_[owner].fate == RowFate::kRenamed && targets_[owner] == target;
    return renamed_here ? RowFate::kRepeated : RowFate::kTakenByStayingFile;
  }
  if (target.find('/') != std::string::npos &&
      state_of(target) != FolderHandle::EntryState::kNone) {
    return RowFate::kTakenByStayingFile;
  }
  holders_.erase(old_name);
  holders_.emplace(target, k);
  return RowFate::kRenamed;
}

RowFate RenamePlan::resolve_target(const std::string& new_name, std::string& target) {
  // The run reaches the new name's folder part by part, beneath the folder
  // and through no link; a part that is no real folder refuses the move.
  const std::size_t slash = new_name.rfind('/');
  std::vector<std::string_view> parts;
  RowFate fate = RowFate::kRenamed;
  for_each_part(std::string_view(new_name).substr(0, slash), [&](std::string_view part) {
    if (fate != RowFate::kRenamed || part.empty() || part == ".") return;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      return;
    }
    parts.push_back(part);
    switch (state_of(joined(parts))) {
      case FolderHandle::EntryState::kRealFolder:
        return;
      case FolderHandle::EntryState::kLink:
        fate = RowFate::kOutsideFolder;
        return;
      default:
        fate = RowFate::kInvalid;
    }
  });
  if (fate != RowFate::kRenamed) return fate;
  parts.push_back(std::string_view(new_name).substr(slash + 1));
  target = joined(parts);
  return RowFate::kRenamed;
}

FolderHandle::EntryState RenamePlan::state_of(const std::string& path) {
  auto known = below_.find(path);
  if (known != below_.end()) return known->second;
  FolderHandle::EntryState state = folder_->entry_state(path);
  below_.emplace(path, state);
  return state;
}

std::vector<Move> moves_to_undo(const RunReport& report) {
  std::vector<Move> moves;
  for (const RowOutcome& row : report.rows) {
    if (row.error == 0 && row.new_name != row.old_name) {
      moves.push_back({plain_relative_path(row.new_name), row.old_name});
    } else if (!row.left_at.empty()) {
      moves.push_back({row.left_at, row.old_name});
    }
  }
  return moves;
}

UndoReport undo_moves(FolderHandle& folder, const std::vector<Move>& moves) {
  UndoReport report;
  report.moves = moves.size();
  for (auto move = moves.rbegin(); move != moves.rend(); ++move) {
    MoveOutcome outcome = folder.move_no_replace(move->from, move->to);
    if (outcome.error != 0) ++report.failed;
  }
  return report;
}

}  // namespace zentaro
