// The plan of a run as the window keeps it: made once per listing, planned
// again after every edit from the edited line on. An edit must fit in a frame.
#include <benchmark/benchmark.h>
#include <time.h>

#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"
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

double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The first plan of a listing, made and planned in full, beside what must
// come before it anyway, timed in the same iterations: a fill of the folder
// and a load of the list. "ratio" is the plan's share of that floor;
// "cpu_ratio" the same in processor time, steadier on a shared machine.
void BM_FirstPlan(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  PlanFixture fixture(count);
  BenchDir list_dir;
  const std::string list = list_dir.path() + "/names.txt";
  std::ofstream(list, std::ios::binary) << name_list_text(count);
  double make_total = 0;
  double update_total = 0;
  double floor_total = 0;
  double plan_cpu = 0;
  double floor_cpu = 0;
  for (auto _ : state) {
    double cpu_start = cpu_seconds();
    auto start = Clock::now();
    {
      FolderListing listing(fixture.files, fixture.dir.path(), "en_US");
      listing.fill();
      NameList names(load_list_file(fixture.files, list));
      benchmark::DoNotOptimize(names.count());
      if (listing.count() != count) state.SkipWithError("the listing lost files");
    }
    floor_total += seconds_since(start);
    floor_cpu += cpu_seconds() - cpu_start;
    const NameList names(load_list_file(fixture.files, list));
    cpu_start = cpu_seconds();
    start = Clock::now();
    auto plan = std::make_unique<RenamePlan>(fixture.listing);
    const double made = seconds_since(start);
    start = Clock::now();
    plan->update(names, 0);
    const double updated = seconds_since(start);
    plan_cpu += cpu_seconds() - cpu_start;
    plan.reset();
    make_total += made;
    update_total += updated;
    state.SetIterationTime(made + updated);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["make_ms"] = make_total / iterations * 1e3;
  state.counters["update_ms"] = update_total / iterations * 1e3;
  state.counters["floor_ms"] = floor_total / iterations * 1e3;
  state.counters["ratio"] = (make_total + update_total) / floor_total;
  state.counters["cpu_ratio"] = plan_cpu / floor_cpu;
}
BENCHMARK(BM_FirstPlan)->Arg(1000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// A plan with shifts and swaps allowed beside the plan without them, on the
// same names in the same iterations: new names only (0), or each row taking
// the name of the next row's file, a chain as long as the folder (1).
// "ratio" is the plan with chains ÷ the plan without.
void BM_PlanWithChains(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  PlanFixture fixture(count);
  std::string text;
  if (state.range(1) == 0) {
    text = name_list_text(count);
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      const std::string& next = fixture.listing.entry((k + 1) % count);
      text += k + 1 < count ? next.substr(0, next.size() - extension_of(next).size()) : "Last";
      text += '\n';
    }
  }
  const NameList names(text);
  double plain_total = 0;
  double chains_total = 0;
  for (auto _ : state) {
    for (bool chains : {false, true}) {
      auto start = Clock::now();
      auto plan = std::make_unique<RenamePlan>(fixture.listing);
      plan->allow_chains(chains);
      plan->update(names, 0);
      (chains ? chains_total : plain_total) += seconds_since(start);
      state.PauseTiming();
      if (chains && state.range(1) == 1 && plan->fate(0) != RowFate::kRenamed) {
        state.SkipWithError("the shift was not planned");
      }
      plan.reset();
      state.ResumeTiming();
    }
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain_total / iterations * 1e3;
  state.counters["chains_ms"] = chains_total / iterations * 1e3;
  state.counters["ratio"] = chains_total / plain_total;
}
BENCHMARK(BM_PlanWithChains)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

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
