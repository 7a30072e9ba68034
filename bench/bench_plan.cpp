// The plan of a run as the window keeps it: made once per listing, planned
// again after every edit from the edited line on. An edit must fit in a frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/rename_plan.h"

namespace zentaro::bench {
namespace {

struct PlanFixture {
  explicit PlanFixture(std::size_t count) : listing(files, dir.path(), "en_US") {
    create_files(dir.path(), photo_names(count));
    listing.fill();
  }
  BenchDir dir;
  PosixFileServices files;
  FolderListing listing;
};

// Reading the folder's entries: once per listing.
void BM_MakePlan(benchmark::State& state) {
  PlanFixture fixture(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    RenamePlan plan(fixture.listing);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_MakePlan)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Every row planned on a fresh plan, as after reading the folder.
void BM_FullPlan(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  PlanFixture fixture(count);
  NameList names(name_list_text(count));
  for (auto _ : state) {
    state.PauseTiming();
    auto plan = std::make_unique<RenamePlan>(fixture.listing);
    state.ResumeTiming();
    plan->update(names, 0);
    state.PauseTiming();
    plan.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullPlan)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One line edited, at the given share of the list (0: the first line).
void BM_ReplanAfterEdit(benchmark::State& state, const char* typed) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto line = count * static_cast<std::size_t>(state.range(1)) / 100;
  PlanFixture fixture(count);
  RenamePlan plan(fixture.listing);
  NameList names(name_list_text(count));
  NameList edited = names;
  edited.insert(edited.line_start(line), typed);
  plan.update(names, 0);
  bool flip = false;
  for (auto _ : state) {
    plan.update(flip ? names : edited, line);
    flip = !flip;
  }
}
BENCHMARK_CAPTURE(BM_ReplanAfterEdit, letter, "x")
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 50})
    ->Args({100000, 99})
    ->Unit(benchmark::kMillisecond);
// A line break moves every later name to the next file: all of them change.
BENCHMARK_CAPTURE(BM_ReplanAfterEdit, line_break, "\n")
    ->Args({1000, 0})
    ->Args({100000, 0})
    ->Args({100000, 50})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
