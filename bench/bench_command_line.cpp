// The command line beside the core's own work on the same folder and list,
// timed in the same iterations ("ratio"):
// - the dry run beside the fill and load: planning and printing every row
//   may cost at most half as much again (<= 1.5). "cpu_ratio" is the same in
//   processor time, steadier on a machine that others share;
// - --apply beside the fill, the load and a bare renameat2 loop over the
//   same pairs on a twin folder (<= 1.3; in processor time <= 1.5);
// - --undo beside reading its run's record and a bare renameat2 loop that
//   puts the same files back, last row first, on a twin folder (<= 1.3).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
#include "core/run_journal.h"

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

// A command's time and its floor's over the iterations, wall and processor.
struct AgainstFloor {
  double operation = 0;
  double floor = 0;
  double operation_cpu = 0;
  double floor_cpu = 0;

  // Times `arguments` as this iteration's operation; false when it failed.
  bool time_command(benchmark::State& state, const cli::Arguments& arguments, FileServices& files,
                    const cli::Console& console) {
    const double cpu_start = cpu_seconds();
    const auto start = Clock::now();
    const std::optional<int> status = cli::run_without_window(arguments, files, console);
    const double seconds = seconds_since(start);
    operation_cpu += cpu_seconds() - cpu_start;
    operation += seconds;
    state.SetIterationTime(seconds);
    return status == 0;
  }

  void report(benchmark::State& state, std::size_t count) const {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ratio"] = operation / floor;
    state.counters["cpu_ratio"] = operation_cpu / floor_cpu;
    state.counters["floor_ms"] = floor / iterations * 1e3;
    state.counters["ns_per_item"] = ns_per_item(operation, iterations, count);
  }
};

void BM_DryRun(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string folder = dir.path() + "/photos";
  const std::string list = dir.path() + "/names.txt";
  ::mkdir(folder.c_str(), 0700);
  create_files(folder, photo_names(count));
  std::ofstream(list) << name_list_text(count);
  PosixFileServices files;
  const cli::Arguments arguments = cli::parse_arguments({"--names", list, folder});
  std::FILE* null = std::fopen("/dev/null", "w");
  const cli::Console console{stdin, null, null};

  AgainstFloor totals;
  for (auto _ : state) {
    const double cpu_start = cpu_seconds();
    const auto start = Clock::now();
    {
      FolderListing listing(files, folder);
      listing.fill();
      benchmark::DoNotOptimize(load_list_file(files, list));
      if (listing.count() != count) state.SkipWithError("the listing lost files");
    }
    totals.floor += seconds_since(start);
    totals.floor_cpu += cpu_seconds() - cpu_start;
    if (!totals.time_command(state, arguments, files, console)) {
      state.SkipWithError("the dry run did not plan every row");
    }
  }
  std::fclose(null);
  totals.report(state, count);
}
BENCHMARK(BM_DryRun)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// A run's folder, its twin for the floor, the list, and a journal beside
// them, out of the user's.
struct RunFolders {
  explicit RunFolders(std::size_t count) : originals(photo_names(count)) {
    std::ofstream(list) << name_list_text(count);
    ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  }
  // Both folders hold the original files again.
  void fill_both() const {
    for (const std::string& each : {folder, twin}) {
      ::mkdir(each.c_str(), 0700);
      empty_folder(each);
      create_files(each, originals);
    }
  }
  BenchDir dir;
  const std::string folder = dir.path() + "/photos";
  const std::string twin = dir.path() + "/twin";
  const std::string list = dir.path() + "/names.txt";
  const std::string state_home = dir.path() + "/state";
  const std::vector<std::string> originals;
};

void BM_Apply(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const RunFolders run(count);
  const std::string& folder = run.folder;
  const std::string& twin = run.twin;
  const std::string& list = run.list;
  PosixFileServices files;
  const cli::Arguments arguments = cli::parse_arguments({"--names", list, "--apply", folder});
  std::FILE* null = std::fopen("/dev/null", "w");
  const cli::Console console{stdin, null, null};

  AgainstFloor totals;
  for (auto _ : state) {
    run.fill_both();
    double cpu_start = cpu_seconds();
    const auto start = Clock::now();
    FolderListing listing(files, twin);
    listing.fill();
    const NameList names(load_list_file(files, list));
    totals.floor += seconds_since(start);
    totals.floor_cpu += cpu_seconds() - cpu_start;
    // The pairs are worked out outside the floor: it times the moves alone.
    const RenamePairs pairs = rename_pairs(listing, names);
    cpu_start = cpu_seconds();
    totals.floor += bare_rename_seconds(twin, pairs);
    totals.floor_cpu += cpu_seconds() - cpu_start;
    if (!totals.time_command(state, arguments, files, console)) {
      state.SkipWithError("the run did not rename every file");
    }
  }
  std::fclose(null);
  totals.report(state, count);
}
BENCHMARK(BM_Apply)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(
    benchmark::kMillisecond);

void BM_Undo(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const RunFolders run(count);
  const std::string& folder = run.folder;
  const std::string& twin = run.twin;
  const std::string& list = run.list;
  const std::string& state_home = run.state_home;
  PosixFileServices files;
  const cli::Arguments apply = cli::parse_arguments({"--names", list, "--apply", folder});
  const cli::Arguments undo = cli::parse_arguments({"--undo", folder});
  std::FILE* null = std::fopen("/dev/null", "w");
  const cli::Console console{stdin, null, null};

  AgainstFloor totals;
  for (auto _ : state) {
    std::filesystem::remove_all(state_home);
    run.fill_both();
    RenamePairs forth;
    {
      FolderListing listing(files, twin);
      listing.fill();
      forth = rename_pairs(listing, NameList(load_list_file(files, list)));
    }
    // The twin as the run leaves the folder, and the moves that undo it.
    bare_rename_seconds(twin, forth);
    RenamePairs back;
    for (auto it = forth.rbegin(); it != forth.rend(); ++it)
      back.emplace_back(it->second, it->first);
    if (cli::run_without_window(apply, files, console) != 0) {
      state.SkipWithError("the run did not rename every file");
      break;
    }
    RunJournal journal(state_home + "/zentaro");
    const std::vector<RunSummary> runs = journal.runs();
    if (runs.size() != 1) {
      state.SkipWithError("the run left no record");
      break;
    }

    const double cpu_start = cpu_seconds();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(journal.read(runs[0].id));
    const double read = seconds_since(start);
    totals.floor += read + bare_rename_seconds(twin, back);
    totals.floor_cpu += cpu_seconds() - cpu_start;
    if (!totals.time_command(state, undo, files, console)) {
      state.SkipWithError("the undo did not put every file back");
    }
  }
  std::fclose(null);
  totals.report(state, count);
}
BENCHMARK(BM_Undo)->Arg(1000)->Arg(100000)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
