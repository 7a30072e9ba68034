// Heap peaks, counted at the allocator: what the resident set shows after
// other work depends on what earlier work left mapped, so it can read 0.
// Its own program, so the counting costs the timed benchmarks nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"

namespace {

std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;

}  // namespace

// Every other form of new and delete ends in these two. The blocks come from
// malloc and go back to free, which GCC cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  live_bytes += malloc_usable_size(block);
  peak_bytes = std::max(peak_bytes, live_bytes);
  return block;
}

void operator delete(void* block) noexcept {
  if (block == nullptr) return;
  live_bytes -= malloc_usable_size(block);
  std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace zentaro::bench {
namespace {

// Runs `work` and gives the most it held at once above what was live before.
template <typename Work>
std::size_t peak_of(Work&& work) {
  const std::size_t before = live_bytes;
  peak_bytes = live_bytes;
  work();
  return peak_bytes - before;
}

// Loading a list as the List command does, as a multiple of the file's size.
void BM_LoadPeakMemory(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string path = dir.path() + "/names.txt";
  const std::string text = name_list_text(count);
  std::ofstream(path, std::ios::binary) << text;
  PosixFileServices files;
  std::size_t worst = 0;
  for (auto _ : state) {
    worst = std::max(worst, peak_of([&] {
                       NameList names(load_list_file(files, path));
                       benchmark::DoNotOptimize(names.count());
                     }));
  }
  state.counters["peak_over_file"] = static_cast<double>(worst) / static_cast<double>(text.size());
  state.counters["peak_mb"] = static_cast<double>(worst) / 1e6;
  state.counters["file_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_LoadPeakMemory)->Arg(1000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Listing a folder as the file list does: the names kept and the sort's peak.
void BM_FillPeakMemory(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  create_files(dir.path(), photo_names(count));
  PosixFileServices files;
  std::size_t worst = 0;
  std::size_t kept = 0;
  for (auto _ : state) {
    FolderListing listing(files, dir.path());
    worst = std::max(worst, peak_of([&] { listing.fill(); }));
    kept = listing.count();
  }
  if (kept != count) state.SkipWithError("the listing lost files");
  state.counters["peak_mb"] = static_cast<double>(worst) / 1e6;
  state.counters["peak_bytes_per_item"] = static_cast<double>(worst) / static_cast<double>(count);
}
BENCHMARK(BM_FillPeakMemory)->Arg(1000)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
