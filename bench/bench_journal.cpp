// What the run journal adds to a run: the run's moves (one no-replace move per
// row, as the run makes them) with the journal's plan, outcomes and end,
// beside the same moves without it, timed in the same iterations. The
// "ratio" counter is journaled time / plain time; the target is 1.05. On a
// busy machine the runs' own spread hides 5 %, so "overhead" also gives the
// journal's calls alone (plan, an outcome per row, end; no moves) over the
// plain run's time.
// Second argument: where the journal is kept, 0 in RAM (/dev/shm), 1 on
// disk ($TMPDIR, else /var/tmp), as a user's state folder is.
// "guards" is the share of the journaled run spent on what keeps runs
// apart and knows the folder by what it is: its identity (resolved path,
// file handle) and the folder's lock, taken as a run takes them; the
// target is 0.03.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/run_journal.h"

namespace zentaro::bench {
namespace {

// A scratch folder for the journal, removed with its contents afterwards.
struct JournalPlace {
  std::string path;
  ~JournalPlace() {
    std::error_code error;
    if (!path.empty()) std::filesystem::remove_all(path, error);
  }
};

std::string journal_place(bool on_disk) {
  std::string base = "/dev/shm";
  if (on_disk) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/var/tmp";
  }
  std::string pattern = base + "/zentaro-journal-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

void BM_RunWithJournal(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const bool on_disk = state.range(1) != 0;
  BenchDir dir;
  const JournalPlace place{journal_place(on_disk)};
  const std::string& journal_dir = place.path;
  if (journal_dir.empty()) {
    state.SkipWithError("no folder for the journal");
    return;
  }
  RunJournal journal(journal_dir + "/zentaro");
  std::vector<std::string> originals = photo_names(count);
  std::sort(originals.begin(), originals.end());
  std::vector<std::string> names(count);
  for (std::size_t k = 0; k < count; ++k) names[k] = "Горы " + std::to_string(k);
  PosixFileServices files;
  RunHeader header;
  header.folder = dir.path();
  header.temporary_prefix = default_temporary_prefix();

  double plain_total = 0;
  double guards_total = 0;
  double journaled_total = 0;
  double alone_total = 0;
  std::size_t bytes = 0;
  std::size_t round = 0;
  for (auto _ : state) {
    // Plain and journaled, each on a fresh folder, taking turns at going
    // first: the folder a pass empties may slow the next one down.
    double times[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      const int journaled = (pass + int(round)) % 2;
      empty_folder(dir.path());
      create_files(dir.path(), originals);
      std::unique_ptr<FolderHandle> folder = files.open_folder(dir.path());
      if (auto stamp = folder->stamp()) {
        header.device = stamp->device;
        header.inode = stamp->inode;
      }
      auto new_name = [&](std::size_t k) {
        std::string name = names[k];
        name.append(".JPG");
        return name;
      };
      auto start = Clock::now();
      if (journaled) {
        const auto guards_start = Clock::now();
        const std::optional<FolderIdentity> identity = folder->identity();
        if (!identity) {
          state.SkipWithError("the folder's identity cannot be had");
          return;
        }
        const FolderLock lock = journal.lock_folder(*identity);
        header = header_of(*identity);
        guards_total += seconds_since(guards_start);
        RunRecord record = journal.begin(header, count, [&](std::size_t k) {
          return PlannedMove{k, originals[k], new_name(k), 0};
        });
        for (std::size_t k = 0; k < count; ++k) {
          MoveOutcome outcome = folder->move_no_replace(originals[k], new_name(k));
          record.moved(k, {outcome.error, outcome.left_at, outcome.inode, outcome.size,
                           outcome.modified_ns});
        }
        record.finish(RunEnd::kComplete);
        if (record.error()) state.SkipWithError("the journal could not be written");
        bytes = std::filesystem::file_size(journal.dir() + "/" + record.id());
      } else {
        for (std::size_t k = 0; k < count; ++k) folder->move_no_replace(originals[k], new_name(k));
      }
      times[journaled] = seconds_since(start);
    }
    auto start = Clock::now();
    RunRecord record = journal.begin(header, count, [&](std::size_t k) {
      return PlannedMove{k, originals[k], names[k] + ".JPG", 0};
    });
    for (std::size_t k = 0; k < count; ++k) record.moved(k, {});
    record.finish(RunEnd::kComplete);
    alone_total += seconds_since(start);
    ++round;
    plain_total += times[0];
    journaled_total += times[1];
    state.SetIterationTime(times[1]);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = journaled_total / plain_total;
  state.counters["plain_ms"] = plain_total / iterations * 1e3;
  state.counters["journal_ms"] = alone_total / iterations * 1e3;
  state.counters["overhead"] = alone_total / plain_total;
  state.counters["guards"] = guards_total / journaled_total;
  state.counters["journal_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["ns_per_move"] = ns_per_item(journaled_total, iterations, count);
}
BENCHMARK(BM_RunWithJournal)
    ->ArgNames({"files", "disk"})
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunWithJournal)
    ->ArgNames({"files", "disk"})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The journal of a whole run, written as a run writes it (its plan, then an
// outcome with the file's inode for each row), without the moves: its size
// ("journal_MB", 10^6 bytes; the target at 1,000,000 files is 40) and the
// time its writing takes.
void BM_JournalSize(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const JournalPlace place{journal_place(false)};
  if (place.path.empty()) {
    state.SkipWithError("no folder for the journal");
    return;
  }
  std::vector<std::string> originals = photo_names(count);
  std::sort(originals.begin(), originals.end());
  RunHeader header;
  header.folder = place.path;
  header.temporary_prefix = default_temporary_prefix();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    RunJournal journal(place.path + "/zentaro");
    RunRecord record = journal.begin(header, count, [&](std::size_t k) {
      char name[32];
      std::snprintf(name, sizeof name, "Отпуск %06zu.JPG", k + 1);
      return PlannedMove{k, originals[k], name, 0};
    });
    // Inodes as a freshly filled folder numbers its files: seven digits.
    for (std::size_t k = 0; k < count; ++k) record.moved(k, {0, {}, 1835020 + k});
    record.finish(RunEnd::kComplete);
    bytes = std::filesystem::file_size(journal.dir() + "/" + record.id());
    std::filesystem::remove(journal.dir() + "/" + record.id());
  }
  state.counters["journal_MB"] = static_cast<double>(bytes) / 1e6;
  state.counters["bytes_per_row"] = static_cast<double>(bytes) / static_cast<double>(count);
}
BENCHMARK(BM_JournalSize)->Arg(100000)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
