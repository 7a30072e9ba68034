// The window's share of big folders and lists, on the offscreen platform:
// each timed until the rows or lines are in the widget and laid out.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QListView>

#include <fstream>
#include <memory>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/name_list_loader.h"
#include "ui/dialogs.h"
#include "ui/main_window.h"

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
    ->UseManualTime()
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
