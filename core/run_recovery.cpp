#include "core/run_recovery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace zentaro {

namespace {

// The names of the folder as recovery goes: read once, then kept up to date
// with its own moves, so that a million rows cost one listing rather than a
// look-up or three each. Names in subfolders are asked of the folder.
class FolderNames {
 public:
  explicit FolderNames(FolderHandle& folder) : folder_(folder) {
    for (std::string& name : folder.list_entry_names()) top_.insert(std::move(name));
  }

  bool present(const std::string& name) {
    if (name.find('/') == std::string::npos) return top_.count(name) != 0;
    auto it = deeper_.find(name);
    if (it != deeper_.end()) return it->second;
    return folder_.entry_state(name) != FolderHandle::EntryState::kNone;
  }

  void set(const std::string& name, bool present) {
    if (name.find('/') != std::string::npos) {
      deeper_[name] = present;
    } else if (present) {
      top_.insert(name);
    } else {
      top_.erase(name);
    }
  }

  const std::unordered_set<std::string>& top() const { return top_; }

 private:
  FolderHandle& folder_;
  std::unordered_set<std::string> top_;
  std::unordered_map<std::string, bool> deeper_;
};

// The temporary names of the run's prefix found in the folder, by their
// number, that no recorded row claims. A case-only move takes the lowest
// free number, so those a crash left unrecorded belong, in number order, to
// the rows that lost their file, in row order.
std::map<std::size_t, std::size_t> attribute_temporaries(const RunLog& run, FolderNames& names) {
  const std::string& prefix = run.summary.header.temporary_prefix;
  std::map<std::size_t, std::string> unclaimed;
  if (prefix.empty()) return {};
  std::unordered_set<std::string> claimed;
  for (const RunRow& row : run.rows) {
    if (row.result == RunRow::Result::kLeftAtTemporary) claimed.insert(row.left_at);
  }
  for (const std::string& name : names.top()) {
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    std::size_t number = 0;
    const char* digits = name.data() + prefix.size();
    auto [end, ec] = std::from_chars(digits, name.data() + name.size(), number);
    if (ec != std::errc() || end != name.data() + name.size()) continue;
    if (!claimed.count(name)) unclaimed.emplace(number, name);
  }
  std::vector<std::size_t> lost;
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    const RunRow& row = run.rows[i];
    if (row.result != RunRow::Result::kUnknown) continue;
    if (!names.present(row.old_name) && !names.present(row.new_name)) lost.push_back(i);
  }
  // Anything but a one-to-one match would be a guess.
  std::map<std::size_t, std::size_t> by_row;
  if (lost.empty() || lost.size() != unclaimed.size()) return by_row;
  auto temp = unclaimed.begin();
  for (std::size_t i : lost) by_row.emplace(i, (temp++)->first);
  return by_row;
}

RecoveryReport take_back(FolderHandle& folder, const RunLog& run, const InodeProbe& inode_of,
                         RunControl* control, bool dry) {
  RecoveryReport report;
  report.planned = run.rows.size();
  const RunHeader& header = run.summary.header;
  // Where inodes do not last, the folder is known by its path and device.
  if (std::optional<FolderStamp> stamp = folder.stamp()) {
    if (stamp->device != header.device ||
        (folder.inodes_stable() && stamp->inode != header.inode)) {
      report.wrong_folder = true;
      return report;
    }
  }
  FolderNames names(folder);
  // Killed between a move's two steps, the run left the file's new name on
  // a second name of it or on an empty placeholder; only the last move
  // begun can have been cut so.
  if (const std::optional<TwoStepRecord>& step = run.last_two_steps) {
    const RunRow* row = run.find(step->row);
    if (row && row->result == RunRow::Result::kUnknown &&
        folder.mend_broken_move({step->from, step->to, step->inode}, dry)) {
      names.set(step->to, false);
      report.broken_move_mended = true;
    }
  }
  std::map<std::size_t, std::size_t> temporaries = attribute_temporaries(run, names);
  auto inode_is = [&](const std::string& name, std::uint64_t inode) {
    if (inode == 0) return true;
    std::optional<std::uint64_t> found = inode_of ? inode_of(name) : std::nullopt;
    return found && *found == inode;
  };

  std::size_t done = 0;
  for (std::size_t i = run.rows.size(); i-- > 0;) {
    if (control && control->stop.load(std::memory_order_relaxed)) {
      report.interrupted = true;
      break;
    }
    const RunRow& row = run.rows[i];
    if (control) control->done.store(++done, std::memory_order_relaxed);
    if (row.result == RunRow::Result::kRefused) {
      ++report.refused_by_run;
      continue;
    }
    const std::string& old_name = row.old_name;
    std::string at;  // where the row's file is, when not at its old name
    bool changed = false;
    if (row.result == RunRow::Result::kLeftAtTemporary && names.present(row.left_at)) {
      at = row.left_at;
    } else if (row.new_name != old_name && names.present(row.new_name)) {
      if (inode_is(row.new_name, row.inode)) {
        // Without an inode, a file at the old name says the run never got
        // here (or it is back already), whatever holds the new name.
        if (row.inode != 0 || row.result == RunRow::Result::kMoved || !names.present(old_name)) {
          at = row.new_name;
        }
      } else {
        changed = true;
      }
    } else if (auto temp = temporaries.find(i); temp != temporaries.end()) {
      at = header.temporary_prefix + std::to_string(temp->second);
    }
    if (at.empty()) {
      if (names.present(old_name) && inode_is(old_name, row.inode)) {
        ++report.at_old_name;
      } else if (changed) {
        report.problems.push_back({row.row, RecoveryProblem::Reason::kChanged, 0, row.new_name});
      } else {
        report.problems.push_back({row.row, RecoveryProblem::Reason::kNotFound, 0, {}});
      }
      continue;
    }
    ++report.found_moved;
    if (row.inode != 0 && at != row.new_name && !inode_is(at, row.inode)) {
      report.problems.push_back({row.row, RecoveryProblem::Reason::kChanged, 0, at});
      continue;
    }
    if (names.present(old_name)) {
      report.problems.push_back({row.row, RecoveryProblem::Reason::kOldNameTaken, EEXIST, at});
      continue;
    }
    // The move checks the inode itself, which closes the gap after the
    // check above; a file's own old name is always allowed back.
    MoveOptions options;
    options.restoring = true;
    options.expected_inode = row.inode;
    MoveOutcome outcome = dry ? MoveOutcome{} : folder.move_no_replace(at, old_name, options);
    if (!outcome.left_at.empty()) {
      names.set(at, false);
      names.set(outcome.left_at, true);
      report.problems.push_back(
          {row.row, RecoveryProblem::Reason::kMoveRefused, outcome.error, outcome.left_at});
    } else if (outcome.error != 0) {
      report.problems.push_back(
          {row.row, RecoveryProblem::Reason::kMoveRefused, outcome.error, at});
    } else {
      names.set(at, false);
      names.set(old_name, true);
      ++report.taken_back;
    }
  }
  return report;
}

}  // namespace

InodeProbe folder_inode_probe(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return [](const std::string&) { return std::optional<std::uint64_t>(); };
  auto shared = std::shared_ptr<int>(new int(fd), [](int* p) {
    ::close(*p);
    delete p;
  });
  return [shared](const std::string& relative_path) -> std::optional<std::uint64_t> {
    struct stat st;
    if (::fstatat(*shared, relative_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_ino);
  };
}

RecoveryReport survey_run(FolderHandle& folder, const RunLog& run, const InodeProbe& inode_of) {
  return take_back(folder, run, inode_of, nullptr, true);
}

RecoveryReport recover_run(FolderHandle& folder, const RunLog& run, const InodeProbe& inode_of,
                           RunControl* control) {
  return take_back(folder, run, inode_of, control, false);
}

std::string interrupted_run_text(const std::string& folder, std::size_t moved,
                                 std::size_t planned) {
  return "Переименование в папке " + folder + " было прервано: переименовано " +
         std::to_string(moved) + " из " + std::to_string(planned) + ".";
}

}  // namespace zentaro
