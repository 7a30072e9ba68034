#include "core/run_recovery.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "core/chain_order.h"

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

// A temporary name is claimed first by the last two-step move of the run
// or of an undo that names it: that is the row whose file it holds. What is
// left is matched only where no guess is needed: the names of one prefix,
// in number order, to the rows that lost their file, in the order that
// prefix's process went through them (the run from the first row, an undo
// from the last).
std::map<std::size_t, std::string> attribute_temporaries(const RunLog& run, FolderNames& names) {
  std::map<std::size_t, std::string> by_row;
  std::unordered_set<std::string> claimed;
  for (const RunRow& row : run.rows) {
    if (row.result == RunRow::Result::kLeftAtTemporary) claimed.insert(row.left_at);
  }
  auto lost = [&](const RunRow& row) {
    if (row.result == RunRow::Result::kRefused) return false;
    if (row.result == RunRow::Result::kLeftAtTemporary && names.present(row.left_at)) {
      return false;
    }
    return !names.present(row.old_name) && !names.present(row.new_name);
  };
  auto is_temporary = [&](const std::string& name) {
    return std::any_of(run.temporary_prefixes.begin(), run.temporary_prefixes.end(),
                       [&](const std::string& prefix) {
                         return name.size() > prefix.size() &&
                                name.compare(0, prefix.size(), prefix) == 0;
                       });
  };
  std::vector<const TwoStepRecord*> steps;
  if (run.last_two_steps) steps.push_back(&*run.last_two_steps);
  for (const TwoStepRecord& step : run.undo_two_steps) steps.push_back(&step);
  for (const TwoStepRecord* step : steps) {
    const RunRow* row = run.find(step->row);
    if (!row || by_row.count(step->row) || !lost(*row)) continue;
    for (const std::string* name : {&step->from, &step->to}) {
      if (is_temporary(*name) && names.present(*name) && !claimed.count(*name)) {
        by_row.emplace(static_cast<std::size_t>(row - run.rows.data()), *name);
        claimed.insert(*name);
        break;
      }
    }
  }

  std::vector<std::pair<std::size_t, std::string>> unclaimed;  // by prefix, then number
  for (std::size_t p = 0; p < run.temporary_prefixes.size(); ++p) {
    const std::string& prefix = run.temporary_prefixes[p];
    std::map<std::size_t, std::string> of_prefix;
    for (const std::string& name : names.top()) {
      if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
      std::size_t number = 0;
      const char* digits = name.data() + prefix.size();
      auto [end, ec] = std::from_chars(digits, name.data() + name.size(), number);
      if (ec != std::errc() || end != name.data() + name.size()) continue;
      if (!claimed.count(name)) of_prefix.emplace(number, name);
    }
    for (auto& [number, name] : of_prefix) unclaimed.emplace_back(p, std::move(name));
  }
  std::vector<std::size_t> rows_lost;
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    if (!by_row.count(i) && lost(run.rows[i])) rows_lost.push_back(i);
  }
  // Anything but a one-to-one match within one prefix would be a guess.
  if (rows_lost.empty() || rows_lost.size() != unclaimed.size()) return by_row;
  const std::size_t prefix = unclaimed.front().first;
  for (const auto& temp : unclaimed) {
    if (temp.first != prefix) return by_row;
  }
  // The run went from its first row; an undo goes from the last.
  if (run.temporary_prefixes[prefix] != run.summary.header.temporary_prefix) {
    std::reverse(rows_lost.begin(), rows_lost.end());
  }
  auto temp = unclaimed.begin();
  for (std::size_t i : rows_lost) by_row.emplace(i, (temp++)->second);
  return by_row;
}

// A row whose move may have been cut between its steps: its outcome never
// reached the record, or the folder stopped answering during it.
bool may_be_cut_mid_move(const RunRow& row) {
  return row.result == RunRow::Result::kUnknown ||
         (row.result == RunRow::Result::kRefused && is_folder_gone_error(row.error));
}

// Whether the folder holds a name that begins with one of the run's
// temporary prefixes: one reading of the folder, keeping none of its names.
bool has_temporary_names(FolderHandle& folder, const RunLog& run) {
  if (run.temporary_prefixes.empty()) return false;
  // A run that told every row's outcome, and that nothing has tried to take
  // back yet, names each temporary name it left: a move through one either
  // came back from it or was told as left there. Only an outcome lost in a
  // crash, or a folder that stopped answering mid-move, leaves a name
  // unnamed.
  const bool all_told =
      !run.undo_begun && std::none_of(run.rows.begin(), run.rows.end(), [](const RunRow& row) {
        return row.result == RunRow::Result::kLeftAtTemporary || may_be_cut_mid_move(row);
      });
  if (all_told) return false;
  bool found = false;
  folder.visit_entry_names([&](std::string_view name) {
    for (const std::string& prefix : run.temporary_prefixes) {
      if (name.size() > prefix.size() && name.starts_with(prefix)) found = true;
    }
  });
  return found;
}

// Calls `visit(index, row)` for each row of the run, the last first, that
// the run did not record as refused; counts the rows in `control` and ends
// before the next once its stop is set or the folder stopped answering.
template <typename Visit>
void rows_last_first(const RunLog& run, RunControl* control, RecoveryReport& report, Visit visit) {
  std::size_t done = 0;
  for (std::size_t i = run.rows.size(); i-- > 0;) {
    if (control && control->stop.load(std::memory_order_relaxed)) {
      report.interrupted = true;
      break;
    }
    if (report.folder_gone != 0) break;
    const RunRow& row = run.rows[i];
    if (control) control->step_done(++done);
    if (row.result == RunRow::Result::kRefused) {
      ++report.refused_by_run;
      continue;
    }
    visit(i, row);
  }
  if (control && control->progress) control->progress(done);
}

// What tells a file of the run from another at the same name.
struct FileMark {
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modified_ns = 0;
};

FileMark mark_of(const RunRow& row) { return {row.inode, row.size, row.modified_ns}; }

// How row `row`'s file, told by `mark`, moves back from `at`: only while it
// is the file the run moved, and to a name it had, which is always allowed
// back. Size and time tell it only at its new name, where the run left it.
MoveOptions move_back_options(const RunRow& row, const FileMark& mark, const std::string& at,
                              const TwoStepNotice& notice) {
  MoveOptions options;
  options.restoring = true;
  options.expected_inode = mark.inode;
  if (mark.inode == 0 && mark.size >= 0 && at == row.new_name) {
    options.expected_size = mark.size;
    options.expected_modified_ns = mark.modified_ns;
  }
  options.before_two_steps = &notice;
  return options;
}

// What the folder's one reading as an undo begins tells of the run's rows.
struct UndoReading {
  /// Per row: its file is at its new name, a regular file with the inode
  /// the run recorded; such a file is moved back by the reading, as a run
  /// moves the files it listed, without a look of its own. Empty where the
  /// reading tells no inodes.
  std::vector<bool> vouched;
  /// Per row: it kept its name, and a regular file has it.
  std::vector<bool> kept;
  /// Every entry that may be a file is one of those: the rows' old names
  /// will be the folder's files once each vouched file is back.
  bool every_file_is_a_row = false;
};

UndoReading read_for_undo(FolderHandle& folder, const RunLog& run, FolderFilesRead* read_ahead) {
  // By inode, for one pass over the folder; pairs rather than a hash map
  // keep a million rows to 16 bytes each.
  std::vector<std::pair<std::uint64_t, std::size_t>> by_inode;
  std::vector<std::pair<std::string_view, std::size_t>> kept_names;
  by_inode.reserve(run.rows.size());
  // A row whose file the run left in the folder itself.
  const auto stays_here = [](const RunRow& row) {
    return row.result != RunRow::Result::kRefused && row.new_name.find('/') == std::string::npos;
  };
  // Such a row moved to a name of its own, by a known file.
  const auto is_vouchable = [&](const RunRow& row) {
    return stays_here(row) && row.inode != 0 && row.new_name != row.old_name;
  };
  for (std::size_t i = 0; i < run.rows.size(); ++i) {
    const RunRow& row = run.rows[i];
    if (is_vouchable(row)) {
      by_inode.emplace_back(row.inode, i);
    } else if (stays_here(row) && row.new_name == row.old_name) {
      kept_names.emplace_back(row.old_name, i);
    }
  }
  if (by_inode.empty()) return {};
  std::sort(kept_names.begin(), kept_names.end());
  bool by_inode_sorted = false;
  UndoReading reading;
  reading.vouched.assign(run.rows.size(), false);
  reading.kept.assign(run.rows.size(), false);
  std::size_t others = 0;
  // Where a folder reads its entries in the order they were made, or in the
  // reverse of it (tmpfs, by kernel), the files come in the run's order or
  // its reverse: the rows beside the last one found are tried before a
  // search.
  std::size_t last_found = run.rows.size();  // none yet: the first and the last row are tried
  const auto row_at = [&](std::size_t i, std::string_view name, std::uint64_t inode) {
    if (i >= run.rows.size()) return false;
    const RunRow& row = run.rows[i];
    return row.inode == inode && row.new_name == name && is_vouchable(row);
  };
  const auto guessed_row = [&](std::string_view name, std::uint64_t inode) -> std::size_t {
    const std::size_t after = last_found == run.rows.size() ? 0 : last_found + 1;
    const std::size_t before = last_found == 0 ? run.rows.size() : last_found - 1;
    if (row_at(after, name, inode)) return after;
    if (row_at(before, name, inode)) return before;
    return run.rows.size();
  };
  const auto visit = [&](std::string_view name, std::uint64_t inode) {
    bool a_row = false;
    if (const std::size_t guess = guessed_row(name, inode); guess < run.rows.size()) {
      a_row = reading.vouched[last_found = guess] = true;
    } else {
      if (!by_inode_sorted) {
        std::sort(by_inode.begin(), by_inode.end());
        by_inode_sorted = true;
      }
      // Rows of one file under two names share its inode: the name tells.
      for (auto it =
               std::lower_bound(by_inode.begin(), by_inode.end(), std::pair(inode, std::size_t{0}));
           !a_row && it != by_inode.end() && it->first == inode; ++it) {
        if (run.rows[it->second].new_name == name) {
          a_row = reading.vouched[last_found = it->second] = true;
        }
      }
    }
    if (!a_row) {
      auto kept =
          std::lower_bound(kept_names.begin(), kept_names.end(), std::pair(name, std::size_t{0}));
      if (kept != kept_names.end() && kept->first == name) {
        a_row = reading.kept[kept->second] = true;
      }
    }
    if (!a_row) ++others;
  };
  const bool read = read_ahead ? read_ahead->visit_once(visit, &others)
                               : folder.visit_regular_files(visit, &others);
  if (!read) return {};
  reading.every_file_is_a_row = others == 0;
  return reading;
}

// The undo's moves, last row first, where lookups are exact. Each row's file
// is moved back from where it may be (the temporary name it was left at,
// its new name, a temporary name it was found at) without looking first:
// the move itself checks that it is the file the run moved (by inode, else
// by size and time), or the folder's one reading told it so as the undo
// began, and the move never replaces the old name. Names are looked at only
// where every move failed.
RecoveryReport put_back(FolderHandle& folder, std::uint64_t device, const RunLog& run,
                        RunControl* control, UndoRecord* record,
                        const std::map<std::size_t, std::string>& temporaries,
                        FolderFilesRead* read_ahead, RecoveryReport report) {
  std::size_t row_moving = 0;
  const TwoStepNotice tell_record = [&](const TwoStepMove& move) {
    if (record) record->two_steps(row_moving, move);
  };
  const UndoReading reading = read_for_undo(folder, run, read_ahead);
  const std::vector<bool>& vouched = reading.vouched;
  // The vouched files that went back from their new names, and all there are.
  std::size_t vouched_back = 0;
  const std::size_t vouched_count =
      static_cast<std::size_t>(std::count(vouched.begin(), vouched.end(), true));
  rows_last_first(run, control, report, [&](std::size_t i, const RunRow& row) {
    const bool known = row.inode != 0 || row.size >= 0;
    const std::string* places[3] = {};
    std::size_t count = 0;
    if (row.result == RunRow::Result::kLeftAtTemporary) places[count++] = &row.left_at;
    if (row.new_name != row.old_name) places[count++] = &row.new_name;
    if (auto temp = temporaries.find(i); temp != temporaries.end()) places[count++] = &temp->second;
    bool changed = false;  // the new name holds another file
    bool settled = false;
    for (std::size_t p = 0; p < count && !settled; ++p) {
      const std::string& at = *places[p];
      row_moving = row.row;
      MoveOptions options = move_back_options(row, mark_of(row), at, tell_record);
      SourceLook looked;
      if (!vouched.empty() && vouched[i] && at == row.new_name) {
        looked.device = device;
        looked.inode = row.inode;
        looked.size = -1;
        options.looked = &looked;
      }
      const MoveOutcome outcome = folder.move_no_replace(at, row.old_name, options);
      const int error = outcome.left_at.empty() ? outcome.error : 0;
      if (outcome.left_at.empty() && (error == ENOENT || error == ENOTDIR)) continue;
      // Another file, or no file at all, where the run's file was to be.
      if (outcome.left_at.empty() &&
          (error == ESTALE || (row.inode != 0 && (error == EISDIR || error == EINVAL)))) {
        if (at == row.new_name) {
          changed = true;
          break;
        }
        ++report.found_moved;
        report.problems.push_back({row.row, RecoveryProblem::Reason::kChanged, 0, at});
        settled = true;
        break;
      }
      if (outcome.left_at.empty() && error == EEXIST) {
        // Without an identity, a file at the old name says the run never
        // got here (or it is back already), whatever holds the new name.
        if (!known && row.result != RunRow::Result::kMoved && at == row.new_name) {
          ++report.at_old_name;
        } else {
          ++report.found_moved;
          report.problems.push_back({row.row, RecoveryProblem::Reason::kOldNameTaken, EEXIST, at});
        }
        settled = true;
        break;
      }
      ++report.found_moved;
      settled = true;
      if (!outcome.left_at.empty()) {
        if (record) record->left(row.row, outcome.left_at, row.inode);
        ++report.parked;
        report.problems.push_back(
            {row.row, RecoveryProblem::Reason::kMoveRefused, outcome.error, outcome.left_at});
      } else if (error != 0) {
        report.problems.push_back({row.row, RecoveryProblem::Reason::kMoveRefused, error, at});
        // Still at a temporary name: only the run finds the file there.
        if (at != row.new_name) ++report.parked;
        if (is_folder_gone_error(error)) report.folder_gone = error;
      } else {
        ++report.taken_back;
        if (options.looked) ++vouched_back;
      }
    }
    if (settled) return;
    const std::optional<SourceLook> at_old = folder.file_at(row.old_name);
    if (at_old && is_folder_gone_error(at_old->error)) {
      report.folder_gone = at_old->error;
      return;
    }
    if (at_old && (row.inode == 0 || at_old->inode == row.inode)) {
      ++report.at_old_name;
    } else if (changed) {
      report.problems.push_back({row.row, RecoveryProblem::Reason::kChanged, 0, row.new_name});
    } else {
      report.problems.push_back({row.row, RecoveryProblem::Reason::kNotFound, 0, {}});
    }
  });
  // Every file as the undo began was a row's, each one moved went back, and
  // nothing came back from elsewhere (a subfolder, a temporary name): the
  // folder's files are now the old names of those rows.
  if (reading.every_file_is_a_row && vouched_back == vouched_count &&
      report.taken_back == vouched_back && report.problems.empty() && report.parked == 0 &&
      !report.interrupted && report.folder_gone == 0) {
    report.files_after = reading.kept;
    for (std::size_t i = 0; i < vouched.size(); ++i) {
      if (vouched[i]) report.files_after[i] = true;
    }
  }
  return report;
}

// How many names a park tries before it gives up.
constexpr int kParkAttempts = 100;

RecoveryReport take_back(FolderHandle& folder, const RunLog& run, RunControl* control,
                         UndoRecord* record, bool dry, FolderFilesRead* read_ahead) {
  RecoveryReport report;
  report.planned = run.rows.size();
  const std::optional<FolderIdentity> identity = folder.identity();
  if (!identity || !run_belongs_to(run.summary.header, *identity)) {
    report.wrong_folder = true;
    return report;
  }
  // Where the folder answers a name exactly as its entries spell it, an
  // undo looks at a name only where its move back fails. Elsewhere (case
  // ignored, names cached by a FUSE driver or a share) a lookup can find
  // another spelling, or a name gone, so the folder's own list decides.
  const bool exact_lookups =
      !folder.name_rules().ignores_case() && folder.stamps_trusted() && folder.inodes_stable();
  std::optional<FolderNames> names;
  if (dry || !exact_lookups) names.emplace(folder);
  // Killed between a move's two steps, the run or an undo of it left a name
  // on a second name of the file or on an empty placeholder; only the last
  // move each of them began can have been cut so. The newest goes first.
  auto mend = [&](const TwoStepRecord& step) {
    if (folder.mend_broken_move({step.from, step.to, step.inode, step.announced_s}, dry)) {
      if (names) names->set(step.to, false);
      report.broken_move_mended = true;
    }
  };
  for (const TwoStepRecord& step : run.undo_two_steps) mend(step);
  if (const std::optional<TwoStepRecord>& step = run.last_two_steps) {
    // A move the folder stopped answering in may have left its first step
    // too: nothing could take it back then.
    const RunRow* row = run.find(step->row);
    if (row && may_be_cut_mid_move(*row)) mend(*step);
  }
  // Only a file at a temporary name needs the names of every row looked at.
  if (!names && has_temporary_names(folder, run)) names.emplace(folder);
  std::map<std::size_t, std::string> temporaries;
  if (names) temporaries = attribute_temporaries(run, *names);
  // Shifts and swaps put files back in an order of their own: not there.
  if (!dry && exact_lookups && !run.chained && run.parks.empty()) {
    // What a mend removed is still in a reading made before it.
    if (report.broken_move_mended) read_ahead = nullptr;
    return put_back(folder, identity->device, run, control, record, temporaries, read_ahead,
                    std::move(report));
  }
  if (!names) {
    names.emplace(folder);
    temporaries = attribute_temporaries(run, *names);
  }
  // A file parked to break a cycle is at its park's name while that is
  // there; where the row's own outcome did not reach the record, the park
  // tells which file it is.
  std::unordered_map<std::size_t, const ParkRecord*> parked;
  for (const ParkRecord& park : run.parks) {
    if (const RunRow* row = run.find(park.row)) {
      parked[static_cast<std::size_t>(row - run.rows.data())] = &park;
    }
  }
  auto identity_of = [&](std::size_t i) {
    const RunRow& row = run.rows[i];
    FileMark mark = mark_of(row);
    auto park = parked.find(i);
    if (mark.inode == 0 && mark.size < 0 && park != parked.end()) {
      mark = {park->second->inode, park->second->size, park->second->modified_ns};
    }
    return mark;
  };
  // Whether `name` holds the file the run moved, as far as the record tells.
  // A folder that does not answer tells nothing: that ends the undo.
  auto is_the_file = [&](const std::string& name, const FileMark& mark) {
    if (mark.inode == 0 && mark.size < 0) return true;
    const std::optional<SourceLook> found = folder.file_at(name);
    if (!found) return false;
    if (is_folder_gone_error(found->error)) {
      report.folder_gone = found->error;
      return false;
    }
    if (mark.inode != 0) return found->inode == mark.inode;
    return found->size == mark.size && same_modification_time(found->modified_ns, mark.modified_ns);
  };
  std::size_t row_moving = 0;
  const TwoStepNotice tell_record = [&](const TwoStepMove& move) {
    if (record) record->two_steps(row_moving, move);
  };
  // One no-replace move of row i's file from `at` to `to`, `to` being a
  // name the file had; the outcome as the move gives it.
  auto move_back = [&](std::size_t i, const std::string& at, const std::string& to) {
    const RunRow& row = run.rows[i];
    // The move checks the inode itself, which closes the gap after the
    // checks made before.
    const MoveOptions options = move_back_options(row, identity_of(i), at, tell_record);
    row_moving = row.row;
    return dry ? MoveOutcome{} : folder.move_no_replace(at, to, options);
  };
  auto put_back_row = [&](std::size_t i, const std::string& at) {
    const RunRow& row = run.rows[i];
    MoveOutcome outcome = move_back(i, at, row.old_name);
    if (!outcome.left_at.empty()) {
      if (record) record->left(row.row, outcome.left_at, identity_of(i).inode);
      ++report.parked;
      names->set(at, false);
      names->set(outcome.left_at, true);
      report.problems.push_back(
          {row.row, RecoveryProblem::Reason::kMoveRefused, outcome.error, outcome.left_at});
    } else if (outcome.error != 0) {
      report.problems.push_back(
          {row.row, RecoveryProblem::Reason::kMoveRefused, outcome.error, at});
      // Still at a temporary name: only the run finds the file there.
      if (at != row.new_name) ++report.parked;
      if (is_folder_gone_error(outcome.error)) report.folder_gone = outcome.error;
    } else {
      names->set(at, false);
      names->set(row.old_name, true);
      ++report.taken_back;
    }
  };
  // Files whose old name holds another file of the run, perhaps one still
  // to go back itself (a shift, a swap): where each is.
  std::vector<std::pair<std::size_t, std::string>> waiting;
  // Where only size and time tell files apart, a file alike at the new name
  // may be another's: the old name, holding one alike and no file of the
  // run still to go back, holds this one.
  auto is_home_already = [&](std::size_t i) {
    const FileMark mark = identity_of(i);
    return mark.inode == 0 && mark.size >= 0 && is_the_file(run.rows[i].old_name, mark);
  };
  auto old_name_taken = [&](std::size_t i, const std::string& at) {
    report.problems.push_back(
        {run.rows[i].row, RecoveryProblem::Reason::kOldNameTaken, EEXIST, at});
  };
  // Each goes once the file holding its old name has gone back, down the
  // chain; a cycle parks one of them at a name of the undo's own, on record
  // before it is made.
  auto take_back_waiting = [&] {
    std::unordered_map<std::string_view, std::uint32_t> by_place;
    for (std::size_t w = 0; w < waiting.size(); ++w) {
      by_place.emplace(waiting[w].second, static_cast<std::uint32_t>(w));
    }
    std::vector<std::uint32_t> waits_on(waiting.size(), kWaitsOnNothing);
    for (std::size_t w = 0; w < waiting.size(); ++w) {
      auto holder = by_place.find(run.rows[waiting[w].first].old_name);
      if (holder != by_place.end()) waits_on[w] = holder->second;
    }
    const std::string prefix =
        (record ? record->temporary_prefix() : default_temporary_prefix()) + "c";
    std::size_t next_park = 0;
    std::string parked_at;
    bool in_cycle = false;
    for (const ChainStep& step : order_chains(waits_on)) {
      if (!in_cycle && control && control->stop.load(std::memory_order_relaxed)) {
        report.interrupted = true;
        break;
      }
      if (!in_cycle && report.folder_gone != 0) break;
      const std::size_t i = waiting[step.move].first;
      const std::string& at = waiting[step.move].second;
      const RunRow& row = run.rows[i];
      switch (step.kind) {
        case ChainStep::Kind::kMove:
          if (names->present(row.old_name) && is_home_already(i)) {
            --report.found_moved;
            ++report.at_old_name;
          } else if (names->present(row.old_name)) {
            old_name_taken(i, at);
          } else {
            put_back_row(i, at);
          }
          break;
        case ChainStep::Kind::kPark: {
          const FileMark mark = identity_of(i);
          MoveOutcome outcome{EEXIST, {}};
          for (int attempt = 0; attempt < kParkAttempts && outcome.error == EEXIST; ++attempt) {
            parked_at = prefix + std::to_string(next_park++);
            if (names->present(parked_at)) continue;
            if (record && !dry) {
              record->parks(row.row, parked_at,
                            RowResult{0, {}, mark.inode, mark.size, mark.modified_ns});
            }
            outcome = move_back(i, at, parked_at);
          }
          in_cycle = outcome.error == 0;
          if (in_cycle) {
            names->set(at, false);
            names->set(parked_at, true);
          } else {
            report.problems.push_back(
                {row.row, RecoveryProblem::Reason::kMoveRefused, outcome.error, at});
          }
          break;
        }
        case ChainStep::Kind::kFromPark:
          if (!in_cycle) break;
          in_cycle = false;
          if (names->present(row.old_name)) {
            // Parked it stays, on the undo's record: the next undo finds it.
            ++report.parked;
            old_name_taken(i, parked_at);
          } else {
            put_back_row(i, parked_at);
          }
          break;
      }
    }
  };

  rows_last_first(run, control, report, [&](std::size_t i, const RunRow& row) {
    const std::string& old_name = row.old_name;
    const FileMark mark = identity_of(i);
    std::string at;  // where the row's file is, when not at its old name
    bool changed = false;
    auto park = parked.find(i);
    if (row.result == RunRow::Result::kLeftAtTemporary && names->present(row.left_at)) {
      at = row.left_at;
    } else if (park != parked.end() && names->present(park->second->name) &&
               is_the_file(park->second->name, mark)) {
      at = park->second->name;
    } else if (row.new_name != old_name && names->present(row.new_name)) {
      if (is_the_file(row.new_name, mark)) {
        // Without an identity, a file at the old name says the run never
        // got here (or it is back already), whatever holds the new name.
        if (mark.inode != 0 || mark.size >= 0 || row.result == RunRow::Result::kMoved ||
            !names->present(old_name)) {
          at = row.new_name;
        }
      } else {
        changed = true;
      }
    } else if (auto temp = temporaries.find(i); temp != temporaries.end()) {
      at = temp->second;
    }
    if (report.folder_gone != 0) return;
    if (at.empty()) {
      const bool at_old_name =
          names->present(old_name) && (mark.inode == 0 || is_the_file(old_name, mark));
      if (report.folder_gone != 0) return;
      if (at_old_name) {
        ++report.at_old_name;
      } else if (changed) {
        report.problems.push_back({row.row, RecoveryProblem::Reason::kChanged, 0, row.new_name});
      } else {
        // A folder that stopped answering lists as empty: that is asked of
        // the folder before a file is given up as gone.
        const std::optional<SourceLook> look = folder.file_at(old_name);
        if (look && is_folder_gone_error(look->error)) {
          report.folder_gone = look->error;
          return;
        }
        report.problems.push_back({row.row, RecoveryProblem::Reason::kNotFound, 0, {}});
      }
      return;
    }
    ++report.found_moved;
    if (mark.inode != 0 && at != row.new_name && !is_the_file(at, mark)) {
      if (report.folder_gone != 0) return;
      report.problems.push_back({row.row, RecoveryProblem::Reason::kChanged, 0, at});
      return;
    }
    if (names->present(old_name)) {
      waiting.emplace_back(i, std::move(at));
      return;
    }
    put_back_row(i, at);
  });
  if (!report.interrupted && report.folder_gone == 0) take_back_waiting();
  return report;
}

}  // namespace

bool run_belongs_to(const RunHeader& header, const FolderIdentity& identity) {
  if (!header.lasting) {
    // Recorded before identities were: its path is as the user typed it, and
    // names this folder only where it was typed whole.
    if (identity.lasting) {
      return header.device == identity.device && header.inode == identity.inode;
    }
    return header.device == identity.device && header.folder == identity.path;
  }
  if (*header.lasting && identity.lasting) {
    return header.device == identity.device && header.inode == identity.inode &&
           header.fingerprint == identity.fingerprint;
  }
  return !header.folder.empty() && header.folder == identity.path;
}

RecoveryReport survey_run(FolderHandle& folder, const RunLog& run) {
  return take_back(folder, run, nullptr, nullptr, true, nullptr);
}

RecoveryReport recover_run(FolderHandle& folder, const RunLog& run, RunControl* control,
                           UndoRecord* record, FolderFilesRead* read_ahead) {
  return take_back(folder, run, control, record, false, read_ahead);
}

FolderFilesRead::FolderFilesRead(FolderHandle& folder) {
  read_ = folder.visit_regular_files(
      [&](std::string_view name, std::uint64_t inode) {
        names_.append(name);
        names_.push_back('\0');
        inodes_.push_back(inode);
      },
      &others_);
}

bool FolderFilesRead::visit_once(const std::function<void(std::string_view, std::uint64_t)>& visit,
                                 std::size_t* others) {
  if (!read_) return false;
  std::size_t at = 0;
  for (std::uint64_t inode : inodes_) {
    const std::size_t end = names_.find('\0', at);
    visit(std::string_view(names_).substr(at, end - at), inode);
    at = end + 1;
  }
  if (others) *others += others_;
  // A million names are not kept through the moves.
  std::string().swap(names_);
  std::vector<std::uint64_t>().swap(inodes_);
  read_ = false;
  return true;
}

}  // namespace zentaro
