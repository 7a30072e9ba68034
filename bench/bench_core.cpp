// Each core operation beside a floor written with the raw calls, timed in the
// same iterations; the "ratio" counter is operation time / floor time.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>

#include "bench/bench_support.h"
#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"

namespace zentaro::bench {
namespace {

struct PairTimes {
  double operation = 0;
  double floor = 0;
};

void report(benchmark::State& state, const PairTimes& times, std::size_t items) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = times.operation / times.floor;
  state.counters["floor_ms"] = times.floor / iterations * 1e3;
  state.counters["ns_per_item"] = ns_per_item(times.operation, iterations, items);
}

// --- fill -------------------------------------------------------------------

std::vector<std::string> floor_fill(const std::string& folder, const UCollator* collator) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_type == DT_REG) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  // All keys in one buffer, found by offset.
  std::string keys;
  std::vector<std::size_t> offsets(names.size() + 1);
  std::u16string utf16;
  for (std::size_t i = 0; i < names.size(); ++i) {
    utf16.resize(names[i].size() + 1);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                  &length, names[i].data(), static_cast<int32_t>(names[i].size()), &status);
    offsets[i] = keys.size();
    keys.resize(offsets[i] + names[i].size() * 4 + 16);
    int32_t size = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(utf16.data()), length,
                                   reinterpret_cast<uint8_t*>(keys.data() + offsets[i]),
                                   static_cast<int32_t>(keys.size() - offsets[i]));
    keys.resize(offsets[i] + static_cast<std::size_t>(size));
  }
  offsets[names.size()] = keys.size();
  auto key = [&](std::size_t i) {
    return std::string_view(keys).substr(offsets[i], offsets[i + 1] - offsets[i]);
  };
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  for (std::size_t i : order) sorted.push_back(std::move(names[i]));
  return sorted;
}

void BM_Fill(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  create_files(dir.path(), photo_names(count));
  PosixFileServices files;
  FolderListing listing(files, dir.path());
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCollator, decltype(&ucol_close)> collator(ucol_open("", &status), &ucol_close);
  ucol_setStrength(collator.get(), UCOL_SECONDARY);

  PairTimes times;
  for (auto _ : state) {
    auto start = Clock::now();
    listing.refresh();
    double operation = seconds_since(start);
    start = Clock::now();
    benchmark::DoNotOptimize(floor_fill(dir.path(), collator.get()));
    times.floor += seconds_since(start);
    times.operation += operation;
    state.SetIterationTime(operation);
  }
  if (listing.count() != count) state.SkipWithError("the listing lost files");
  report(state, times, count);
}
BENCHMARK(BM_Fill)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// --- rename -----------------------------------------------------------------

void BM_Rename(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::vector<std::string> originals = photo_names(count);
  std::string text = name_list_text(count);
  const NameList names(text);
  PosixFileServices files;
  FolderListing listing(files, dir.path());

  PairTimes times;
  // The run and the floor take turns at going first: on ext4 whichever
  // follows the other's folder made anew is the slower.
  bool floor_first = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto floor = [&] {
      empty_folder(dir.path());
      create_files(dir.path(), originals);
      listing.refresh();
      // The floor's pairs, worked out beforehand: it times the moves alone.
      const RenamePairs pairs = rename_pairs(listing, names);
      times.floor += bare_rename_seconds(dir.path(), pairs);
    };
    if (floor_first) floor();
    empty_folder(dir.path());
    create_files(dir.path(), originals);
    // As in use, the folder was listed a while after its last change, so
    // that the listing can vouch for it and is brought up to date by the
    // run's own moves, not read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    listing.refresh();
    state.ResumeTiming();

    auto start = Clock::now();
    // The whole Rename: the moves and the listing they leave.
    listing.take(run_rename(names, listing).listing_after);
    const double operation = seconds_since(start);

    state.PauseTiming();
    if (!floor_first) floor();
    floor_first = !floor_first;
    state.ResumeTiming();
    times.operation += operation;
    state.SetIterationTime(operation);
  }
  report(state, times, count);
}
BENCHMARK(BM_Rename)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(4)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// The listing brought up to date after a complete run from the run's moves,
// beside a full read of the renamed folder.
void BM_UpdateAfterRun(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto renamed = static_cast<std::size_t>(state.range(1));
  BenchDir dir;
  const std::vector<std::string> originals = photo_names(count);
  std::string text = name_list_text(renamed);
  const NameList names(text);
  PosixFileServices files;
  FolderListing listing(files, dir.path());

  PairTimes times;
  for (auto _ : state) {
    state.PauseTiming();
    empty_folder(dir.path());
    create_files(dir.path(), originals);
    // Past a clock tick, so that the folder's stamp proves it unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    listing.refresh();
    RunReport run = run_rename(names, listing).report;
    if (!run.listing_was_current) state.SkipWithError("the merge was not taken");
    std::vector<MovedRow> moved;
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (run.error(k) == 0) moved.push_back({k, run.new_name(k)});
    }
    state.ResumeTiming();

    auto start = Clock::now();
    listing.apply_moves(moved);
    double operation = seconds_since(start);
    start = Clock::now();
    FolderListing fresh(files, dir.path());
    fresh.fill();
    times.floor += seconds_since(start);
    if (fresh.entries() != listing.entries()) state.SkipWithError("merge differs from a read");
    times.operation += operation;
    state.SetIterationTime(operation);
  }
  report(state, times, count);
}
// Arguments: files, rows renamed.
BENCHMARK(BM_UpdateAfterRun)
    ->Args({1000, 1000})
    ->Args({100000, 100000})
    ->Args({100000, 100})
    ->Args({1000000, 1000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// --- load -------------------------------------------------------------------

// The least any loader does: one read of the whole file into memory that is
// never cleared, then the line starts into a vector sized once. The result is
// freed after the clock stops, as the loaded list's is.
struct LoadedLines {
  std::unique_ptr<char[]> bytes;
  std::vector<std::size_t> starts;
};

LoadedLines floor_load(const std::string& path) {
  LoadedLines lines;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  ::fstat(fd, &st);
  const auto size = static_cast<std::size_t>(st.st_size);
  lines.bytes.reset(new char[size]);
  char* const bytes = lines.bytes.get();
  std::size_t filled = 0;
  while (filled < size) {
    ssize_t got = ::read(fd, bytes + filled, size - filled);
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const char* const end = bytes + filled;
  lines.starts.resize(
      static_cast<std::size_t>(std::count(static_cast<const char*>(bytes), end, '\n')) + 1);
  std::size_t* out = lines.starts.data();
  *out++ = 0;
  for (const char* at = bytes; (at = static_cast<const char*>(
                                    std::memchr(at, '\n', static_cast<std::size_t>(end - at))));) {
    *out++ = static_cast<std::size_t>(++at - bytes);
  }
  return lines;
}

void BM_Load(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string path = dir.path() + "/names.txt";
  std::ofstream(path, std::ios::binary) << name_list_text(count);
  PosixFileServices files;

  PairTimes times;
  for (auto _ : state) {
    // Each result is freed before the other runs, untimed, so both find the
    // heap in the same state.
    double operation = 0;
    {
      auto start = Clock::now();
      NameList names(load_list_file(files, path));
      benchmark::DoNotOptimize(names.count());
      operation = seconds_since(start);
    }
    {
      auto start = Clock::now();
      LoadedLines lines = floor_load(path);
      benchmark::DoNotOptimize(lines.starts.data());
      times.floor += seconds_since(start);
    }
    times.operation += operation;
    state.SetIterationTime(operation);
  }
  report(state, times, count);
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
