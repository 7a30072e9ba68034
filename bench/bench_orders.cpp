// The listing's orders beside the alphabetical fill, and the reading of photo
// dates and of a name pattern's data beside a bare read of the same bytes. The "ratio" counter is
// operation time / floor time, both timed in the same iterations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/file_dates.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/listing_order.h"
#include "core/name_template.h"
#include "core/photo_date.h"
#include "tests/support/exif_fixture.h"

namespace zentaro::bench {
namespace {

const char* label(FileOrder by) {
  switch (by) {
    case FileOrder::kName:
      return "name";
    case FileOrder::kNatural:
      return "natural";
    case FileOrder::kModified:
      return "modified";
    case FileOrder::kTaken:
      return "taken";
  }
  return "";
}

// This thread's processor time, the kernel's share included: on a machine
// shared with other work it tells the costs apart better than the clock.
double cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void report(benchmark::State& state, double operation, double floor, std::size_t items) {
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = operation / floor;
  state.counters["floor_ms"] = floor / iterations * 1e3;
  state.counters["ns_per_item"] = ns_per_item(operation, iterations, items);
}

// A fill in the order given, beside the fill in the name order (the default).
void BM_FillInOrder(benchmark::State& state) {
  const auto by = static_cast<FileOrder>(state.range(0));
  const auto count = static_cast<std::size_t>(state.range(1));
  state.SetLabel(label(by));
  BenchDir dir;
  try {
    create_files(dir.path(), photo_names(count));
  } catch (const std::exception& error) {
    // A RAM-backed folder may run out of inodes; the folder must still go.
    state.SkipWithError(error.what());
    return;
  }
  PosixFileServices files;
  FolderListing ordered(files, dir.path());
  ordered.set_order({by, false});
  FolderListing by_name(files, dir.path());
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

  double operation = 0;
  double floor = 0;
  double stats = 0;
  double operation_cpu = 0;
  double floor_cpu = 0;
  for (auto _ : state) {
    double cpu = cpu_seconds();
    auto start = Clock::now();
    ordered.refresh();
    const double once = seconds_since(start);
    operation_cpu += cpu_seconds() - cpu;
    cpu = cpu_seconds();
    start = Clock::now();
    by_name.refresh();
    floor += seconds_since(start);
    floor_cpu += cpu_seconds() - cpu;
    if (reads_files(ordered.order())) {
      // What the times alone cost: one bare stat per file.
      start = Clock::now();
      for (const std::string& name : by_name.entries()) {
        struct stat st;
        benchmark::DoNotOptimize(::fstatat(folder, name.c_str(), &st, 0));
      }
      stats += seconds_since(start);
    }
    operation += once;
    state.SetIterationTime(once);
  }
  ::close(folder);
  if (ordered.count() != count) state.SkipWithError("the listing lost files");
  report(state, operation, floor, count);
  state.counters["cpu_ratio"] = operation_cpu / floor_cpu;
  if (stats > 0) {
    state.counters["stat_floor_ms"] = stats / static_cast<double>(state.iterations()) * 1e3;
    // The order's cost beyond the name fill and the stats themselves.
    state.counters["ratio_to_fill_and_stats"] = operation / (floor + stats);
  }
}
// Arguments: order, files.
BENCHMARK(BM_FillInOrder)
    ->ArgsProduct({{static_cast<int>(FileOrder::kName), static_cast<int>(FileOrder::kNatural),
                    static_cast<int>(FileOrder::kModified)},
                   {1000, 1000000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Writes `count` photo-sized files (sparse past their EXIF block, as RAM
// allows) named `names` into `folder`, each with its own date, and a camera
// and a size when `with_camera`. False when they cannot be made.
bool make_photos(int folder, const std::vector<std::string>& names, bool with_camera) {
  testing::ExifDates dates{.offset_original = "+00:00"};
  if (with_camera) {
    dates.make = "Canon";
    dates.model = "Canon EOS 5D Mark IV";
    dates.width = 6720;
    dates.height = 4480;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    char date[32];
    std::snprintf(date, sizeof date, "2024:%02zu:%02zu %02zu:%02zu:%02zu", i % 12 + 1, i % 28 + 1,
                  i % 24, i % 60, (i / 60) % 60);
    dates.original = date;
    const std::string head = testing::exif_jpeg(dates);
    const int file = ::openat(folder, names[i].c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (file < 0 || ::write(file, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
        ::ftruncate(file, 3 << 20) != 0) {
      if (file >= 0) ::close(file);
      return false;
    }
    ::close(file);
  }
  return true;
}

// Seconds to open each of `names` in `folder` and read its first 64 KiB: the
// floor of any reading of the photos' data.
double bare_head_reads(int folder, const std::vector<std::string>& names, std::string& buffer) {
  const auto start = Clock::now();
  for (const std::string& name : names) {
    const int file = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(file, buffer.data(), buffer.size()));
    ::close(file);
  }
  return seconds_since(start);
}

// Photo files read in the date-taken order, beside opening each and reading
// its first 64 KiB.
void BM_PhotoDates(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::vector<std::string> names = photo_names(count);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!make_photos(folder, names, false)) {
    ::close(folder);
    state.SkipWithError("cannot create the photos");
    return;
  }
  PosixFileServices files;
  FolderListing listing(files, dir.path());
  listing.set_order({FileOrder::kTaken, false});
  std::string buffer(kPhotoHeadBytes, '\0');

  double operation = 0;
  double floor = 0;
  double operation_cpu = 0;
  double floor_cpu = 0;
  for (auto _ : state) {
    double cpu = cpu_seconds();
    auto start = Clock::now();
    listing.refresh();
    const double once = seconds_since(start);
    operation_cpu += cpu_seconds() - cpu;
    cpu = cpu_seconds();
    floor += bare_head_reads(folder, names, buffer);
    floor_cpu += cpu_seconds() - cpu;
    operation += once;
    state.SetIterationTime(once);
  }
  ::close(folder);
  if (listing.count() != count) state.SkipWithError("the listing lost files");
  report(state, operation, floor, count);
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ms_per_10000"] = operation / iterations / static_cast<double>(count) * 1e7;
  state.counters["floor_ms_per_10000"] = floor / iterations / static_cast<double>(count) * 1e7;
  state.counters["cpu_ratio"] = operation_cpu / floor_cpu;
}
BENCHMARK(BM_PhotoDates)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The data a name pattern takes from each photo (date taken, camera, size)
// read for every row and the names built, beside opening each and reading
// its first 64 KiB.
void BM_TemplateData(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::vector<std::string> names = photo_names(count);
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  PosixFileServices files;
  std::unique_ptr<FolderHandle> handle = files.open_folder(dir.path());
  if (!make_photos(folder, names, true) || !handle || !handle->stamp()) {
    ::close(folder);
    state.SkipWithError("cannot create the photos");
    return;
  }
  const NameTemplate pattern("{taken:%Y-%m-%d %H.%M.%S} {model} {width}x{height} {n:6}");
  std::string buffer(kPhotoHeadBytes, '\0');
  double operation = 0;
  double floor = 0;
  std::size_t built = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::unique_ptr<FolderDates> dates = handle->dates();
    std::optional<std::vector<FileFacts>> facts = read_template_facts(pattern, dates.get(), names);
    if (facts) built = template_names(pattern, names, *facts, 1, 1, 1).size();
    const double once = seconds_since(start);
    floor += bare_head_reads(folder, names, buffer);
    operation += once;
    state.SetIterationTime(once);
  }
  ::close(folder);
  if (built != count) state.SkipWithError("names were lost");
  report(state, operation, floor, count);
}
// Arguments: photos.
BENCHMARK(BM_TemplateData)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
