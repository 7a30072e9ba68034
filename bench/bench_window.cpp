// The window's share of big folders and lists, on the offscreen platform:
// each timed until the rows or lines are in the widget and laid out.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>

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

void BM_Memo(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string path = dir.path() + "/names.txt";
  std::ofstream(path, std::ios::binary) << name_list_text(count);
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  ui::MainWindow window(files, dialogs, dir.path());
  window.show();
  QApplication::processEvents();
  auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("name_editor"));
  double total = 0;
  double first = -1;
  for (auto _ : state) {
    // Each load goes into an empty editor, as the first list of a session does.
    memo->clear();
    QApplication::processEvents();
    auto start = Clock::now();
    // What the List command does once the file is chosen.
    std::string text = load_list_file(files, path, LineBreak::kLf);
    memo->setPlainText(QFile::decodeName(QByteArray::fromStdString(text)));
    QApplication::processEvents();
    memo->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    double elapsed = seconds_since(start);
    if (memo->blockCount() != static_cast<int>(count) + 1) state.SkipWithError("lines missing");
    state.SetIterationTime(elapsed);
    total += elapsed;
    if (first < 0) first = elapsed;
  }
  state.counters["ns_per_item"] =
      ns_per_item(total, static_cast<double>(state.iterations()), count);
  // Later loads reuse memory the first one touched; a user's one load is the first.
  state.counters["first_ns_per_item"] = ns_per_item(first, 1, count);
}
BENCHMARK(BM_Memo)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(100000)
    ->Arg(300000)
    ->Arg(1000000)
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
