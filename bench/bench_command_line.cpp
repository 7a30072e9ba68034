// The command line beside the core's own work on the same folder and list,
// timed in the same iterations ("ratio"):
// - the dry run beside the fill and load: planning and printing every row
//   may cost at most half as much again (<= 1.5). "cpu_ratio" is the same in
//   processor time, steadier on a machine that others share;
// - --apply beside the fill, the load and a bare renameat2 loop over the
//   same pairs on a twin folder (<= 1.3).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "cli/arguments.h"
#include "cli/without_window.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"

namespace zentaro::bench {
namespace {

// The process clock adds up the processor time of all the program's threads and leaves out time
// spent waiting. Only the difference of two readings is used; a reading of 2 s and 500,000,000 ns
// comes back as 2.5.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_DryRun(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string folder = dir.path() + "/photos";
  const std::string list = dir.path() + "/names.txt";
  ::mkdir(folder.c_str(), 0700);
  create_files(folder, photo_names(count));
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // list before anything reads it.
  std::ofstream(list) << name_list_text(count);
  PosixFileServices files;
  // Without --apply the run only plans, so the files created once above serve every iteration.
  const cli::Arguments arguments = cli::parse_arguments({"--names", list, folder});
  std::FILE* null = std::fopen("/dev/null", "w");
  const cli::Console console{stdin, null, null};

  double operation_total = 0;
  double floor_total = 0;
  double operation_cpu = 0;
  double floor_cpu = 0;
  for (auto _ : state) {
    double cpu_start = cpu_seconds();
    auto start = Clock::now();
    {
      // The listing lives in its own block so that freeing it falls inside the floor's time, which
      // is read after the closing brace.
      FolderListing listing(files, folder);
      listing.fill();
      benchmark::DoNotOptimize(load_list_file(files, list));
      if (listing.count() != count) state.SkipWithError("the listing lost files");
    }
    floor_total += seconds_since(start);
    floor_cpu += cpu_seconds() - cpu_start;
    // Both clocks start afresh here, so that nothing of the floor's work is charged to the dry
    // run.
    cpu_start = cpu_seconds();
    start = Clock::now();
    const std::optional<int> status = cli::run_without_window(arguments, files, console);
    const double operation = seconds_since(start);
    operation_cpu += cpu_seconds() - cpu_start;
    // An empty optional also compares unequal to 0, so a call that gives no status is reported as
    // a failure too.
    if (status != 0) state.SkipWithError("the dry run did not plan every row");
    operation_total += operation;
    state.SetIterationTime(operation);
  }
  std::fclose(null);
  const double iterations = static_cast<double>(state.iterations());
  // The ratio is taken over the totals, not averaged per iteration: 30 ms of operation over 20 ms
  // of floor gives 1.5, just at the limit.
  state.counters["ratio"] = operation_total / floor_total;
  state.counters["cpu_ratio"] = operation_cpu / floor_cpu;
  state.counters["floor_ms"] = floor_total / iterations * 1e3;
  state.counters["ns_per_item"] = ns_per_item(operation_total, iterations, count);
}
BENCHMARK(BM_DryRun)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_Apply(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string folder = dir.path() + "/photos";
  const std::string twin = dir.path() + "/twin";
  const std::string list = dir.path() + "/names.txt";
  const std::vector<std::string> originals = photo_names(count);
  std::ofstream(list) << name_list_text(count);
  // The runs' journal stays beside the folders, out of the user's.
  ::setenv("XDG_STATE_HOME", (dir.path() + "/state").c_str(), 1);
  PosixFileServices files;
  const cli::Arguments arguments = cli::parse_arguments({"--names", list, "--apply", folder});
  std::FILE* null = std::fopen("/dev/null", "w");
  const cli::Console console{stdin, null, null};

  double operation_total = 0;
  double floor_total = 0;
  for (auto _ : state) {
    // Renaming uses up the original names, so both folders are emptied and filled again before
    // each iteration, off the clock. From the second iteration on mkdir finds the folder there,
    // and its failure is ignored.
    for (const std::string& each : {folder, twin}) {
      ::mkdir(each.c_str(), 0700);
      empty_folder(each);
      create_files(each, originals);
    }
    auto start = Clock::now();
    // The floor works on the twin, which leaves the other folder's files unrenamed for the run
    // timed below.
    FolderListing listing(files, twin);
    listing.fill();
    const NameList names(load_list_file(files, list));
    double floor = seconds_since(start);
    // The pairs are worked out after the floor's first reading and before the rename loop is
    // entered, so building them is not counted.
    floor += bare_rename_seconds(twin, rename_pairs(listing, names));

    start = Clock::now();
    const std::optional<int> status = cli::run_without_window(arguments, files, console);
    const double operation = seconds_since(start);
    if (status != 0) state.SkipWithError("the run did not rename every file");
    operation_total += operation;
    floor_total += floor;
    // Only the run itself is reported as the iteration's time; the floor reaches the results
    // through the counters.
    state.SetIterationTime(operation);
  }
  std::fclose(null);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = operation_total / floor_total;
  state.counters["floor_ms"] = floor_total / iterations * 1e3;
  state.counters["ns_per_item"] = ns_per_item(operation_total, iterations, count);
}
// The count is fixed because manual time does not see the refilling: at the largest size each
// iteration creates two million files.
BENCHMARK(BM_Apply)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
