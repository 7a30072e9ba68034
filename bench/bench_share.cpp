// Moves on an SMB share reached through FUSE, as a run makes them (its checks
// and its journal, kept on the local disk as a user's is) and as undo takes
// them back, beside a plain rename(2) loop over the same pairs on the same
// share, in the same iterations, taking turns at going first. Counters:
// "apply_ratio" the command line's run ÷ the plain loop, "window_ratio" the
// window's (its listing after the moves included), "undo_ratio" an undo ÷
// the plain loop back; the target is 2 for each. "two_step_ratio" is the
// floor of a safe move there: a placeholder and a rename over it, without
// the run's checks and journal, ÷ the plain loop. The share is the one
// TMPDIR is on; tests/core/on_file_system.sh smb --run starts a Samba server
// on 127.0.0.1 and mounts it so through smbnetfs. Elsewhere it skips, saying
// why.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/file_system_rules.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/run_history.h"
#include "core/run_journal.h"

namespace zentaro::bench {
namespace {

// A scratch folder made under `base`, removed with its contents afterwards.
class Scratch {
 public:
  explicit Scratch(const std::string& base) {
    std::string pattern = base + "/zentaro-share-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Scratch() {
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Why `folder` is not on an SMB share reached through FUSE; empty when it is.
std::string not_a_share(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return "TMPDIR cannot be read";
  std::ifstream in("/proc/self/mountinfo");
  const std::string mountinfo((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  MountEntry entry;
  if (!find_mount_entry(mountinfo, major(st.st_dev), minor(st.st_dev), entry)) {
    return "TMPDIR's mount is not in the mount table";
  }
  for (const char* type : {"fuse.smbnetfs", "fuse.gvfsd-fuse", "fuse.kio-fuse"}) {
    if (entry.type == type) return {};
  }
  return "TMPDIR is on " + entry.type +
         ", not an SMB share through FUSE (tests/core/on_file_system.sh smb --run starts one)";
}

// The two steps a safe move takes where the share has neither the no-replace
// rename nor hard links, and nothing else: an empty placeholder made
// exclusively at the new name, then the rename over it.
double two_step_loop_seconds(const std::string& folder, const RenamePairs& pairs) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto start = Clock::now();
  for (const auto& [from, to] : pairs) {
    const int placeholder =
        ::openat(dir, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (placeholder < 0) continue;
    ::close(placeholder);
    ::renameat(dir, from.c_str(), dir, to.c_str());
  }
  const double seconds = seconds_since(start);
  ::close(dir);
  return seconds;
}

double plain_loop_seconds(const std::string& folder, const RenamePairs& pairs, bool back) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const auto start = Clock::now();
  for (const auto& [from, to] : pairs) {
    const std::string& a = back ? to : from;
    const std::string& b = back ? from : to;
    ::renameat(dir, a.c_str(), dir, b.c_str());
  }
  const double seconds = seconds_since(start);
  ::close(dir);
  return seconds;
}

void BM_MovesOnShare(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp ? tmp : "/tmp";
  if (const std::string why = not_a_share(base); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  const Scratch folder(base);
  const Scratch state_home("/var/tmp");
  if (folder.path().empty() || state_home.path().empty()) {
    state.SkipWithError("no scratch folder on the share or for the journal");
    return;
  }
  create_files(folder.path(), photo_names(count));
  RunJournal journal(state_home.path() + "/zentaro");
  const NameList names(name_list_text(count));
  PosixFileServices files;

  double plain = 0;
  double plain_back = 0;
  double two_steps = 0;
  double apply = 0;
  double window = 0;
  double undo = 0;
  double fill = 0;
  bool failed = false;
  std::size_t round = 0;
  // One pass: the run as the command line (or the window) makes it, then an
  // undo of it, as --undo makes it.
  const auto run_and_undo = [&](AfterRun after, double& run_total) {
    auto start = Clock::now();
    FolderListing listing(files, folder.path(), "en_US");
    listing.fill();
    fill += seconds_since(start);
    start = Clock::now();
    const RunResult result = run_rename(names, listing, nullptr, &journal, after);
    run_total += seconds_since(start);
    failed |= result.failure.kind != FailureKind::kNone || result.journal_id.empty();
    start = Clock::now();
    std::unique_ptr<FolderHandle> handle = files.open_folder(folder.path());
    RunHistory history(journal);
    const std::vector<HistoryRun> runs = history.runs_of(*handle);
    const HistoryRun* next = RunHistory::next_to_take_back(runs);
    failed |= next == nullptr || next->summary.id != result.journal_id;
    if (next) failed |= !history.take_back(*handle, next->summary.id).report.problems.empty();
    undo += seconds_since(start);
  };
  for (auto _ : state) {
    const double apply_before = apply;
    FolderListing listing(files, folder.path(), "en_US");
    listing.fill();
    const RenamePairs pairs = rename_pairs(listing, names);
    for (int pass = 0; pass < 4; ++pass) {
      switch ((pass + round) % 4) {
        case 0:
          plain += plain_loop_seconds(folder.path(), pairs, false);
          plain_back += plain_loop_seconds(folder.path(), pairs, true);
          break;
        case 3:
          two_steps += two_step_loop_seconds(folder.path(), pairs);
          plain_loop_seconds(folder.path(), pairs, true);
          break;
        case 1:
          run_and_undo(AfterRun::kReportOnly, apply);
          break;
        case 2:
          run_and_undo(AfterRun::kPrepareListing, window);
          break;
      }
    }
    ++round;
    state.SetIterationTime(apply - apply_before);
  }
  if (failed) state.SkipWithError("a run or an undo did not go through whole");
  const double iterations = static_cast<double>(state.iterations());
  state.counters["apply_ratio"] = apply / plain;
  state.counters["window_ratio"] = window / plain;
  state.counters["undo_ratio"] = undo / 2 / plain_back;
  state.counters["two_step_ratio"] = two_steps / plain;
  state.counters["plain_ms"] = plain / iterations * 1e3;
  state.counters["fill_ms"] = fill / 2 / iterations * 1e3;
  state.counters["ms_per_move"] = apply / iterations / static_cast<double>(count) * 1e3;
}
double smallest(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}
double largest(const std::vector<double>& values) {
  return *std::max_element(values.begin(), values.end());
}
BENCHMARK(BM_MovesOnShare)
    ->ArgName("files")
    ->Arg(300)
    ->Arg(3000)
    ->UseManualTime()
    ->ComputeStatistics("min", smallest)
    ->ComputeStatistics("max", largest)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
