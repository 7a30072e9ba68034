// The window's share of big folders and lists, on the offscreen platform:
// each timed until the rows or lines are in the widget and laid out.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/name_list_loader.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"
#include "ui/name_editor.h"

namespace zentaro::bench {
namespace {

void BM_FileListBox(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  create_files(dir.path(), photo_names(count));
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto window = std::make_unique<ui::MainWindow>(files, dialogs, dir.path());
    window->show();
    QApplication::processEvents();
    auto* list = window->findChild<QListView*>(QStringLiteral("file_list"));
    list->scrollToBottom();
    QApplication::processEvents();
    double elapsed = seconds_since(start);
    if (list->model()->rowCount() != static_cast<int>(count)) state.SkipWithError("rows missing");
    state.SetIterationTime(elapsed);
    total += elapsed;
    window.reset();
  }
  state.counters["ns_per_item"] =
      ns_per_item(total, static_cast<double>(state.iterations()), count);
}
BENCHMARK(BM_FileListBox)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A whole Rename press, with a 1 ms timer asking the window's thread
// throughout: longest_busy_ms is the longest stretch it did not answer.
void BM_WindowRename(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::vector<std::string> originals = photo_names(count);
  const std::string text = name_list_text(count);
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    empty_folder(dir.path());
    create_files(dir.path(), originals);
    // Past a clock tick, so that the folder's stamp can prove it unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto window = std::make_unique<ui::MainWindow>(files, dialogs, dir.path());
    window->show();
    window->findChild<ui::NameEditor*>(QStringLiteral("name_editor"))->load(NameList(text, "\n"));
    QApplication::processEvents();
    std::vector<Clock::time_point> ticks;
    ticks.reserve(1 << 16);
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    probe.start();
    state.ResumeTiming();

    auto start = Clock::now();
    ticks.push_back(start);
    window->rename_files();
    ticks.push_back(Clock::now());
    state.SetIterationTime(seconds_since(start));

    state.PauseTiming();
    probe.stop();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      longest = std::max(longest, std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count());
    }
    window.reset();
    state.ResumeTiming();
  }
  state.counters["longest_busy_ms"] = longest * 1e3;
}
BENCHMARK(BM_WindowRename)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
