// The window's share of big folders and lists, on the offscreen platform:
// each timed until the rows or lines are in the widget and laid out.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/run_journal.h"
#include "ui/browse/open_file_dialog.h"
#include "ui/common/dialogs.h"
#include "ui/names/name_editor.h"
#include "ui/session/rename_session.h"
#include "ui/window/main_window.h"

namespace zentaro::bench {
namespace {

// Turns the event loop until the window's session has no work under way.
void wait_idle(ui::MainWindow& window) {
  while (window.session().busy()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  QApplication::processEvents();
}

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
    wait_idle(*window);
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

// A window listing N photos, with nothing left to do, and its file list.
struct ListedWindow {
  explicit ListedWindow(std::size_t count) {
    create_files(dir.path(), photo_names(count));
    window = std::make_unique<ui::MainWindow>(files, dialogs, dir.path());
    window->show();
    wait_idle(*window);
    list = window->findChild<QListView*>(QStringLiteral("file_list"));
  }
  BenchDir dir;
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  std::unique_ptr<ui::MainWindow> window;
  QListView* list = nullptr;
};

// The file list's own layout of N rows, which the list makes again after
// every change of its rows (a listing shown, a run, an undo) on the
// window's thread.
void BM_FileListLayout(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  ListedWindow listed(count);
  if (listed.list->model()->rowCount() != static_cast<int>(count)) {
    state.SkipWithError("rows missing");
  }
  for (auto _ : state) listed.list->doItemsLayout();
  state.counters["ns_per_item"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_FileListLayout)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// New data for every row, as a plan changed from the first name sends it,
// until the list has repainted.
void BM_FileListDataChanged(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  ListedWindow listed(count);
  QAbstractItemModel* rows = listed.list->model();
  if (rows->rowCount() != static_cast<int>(count)) state.SkipWithError("rows missing");
  for (auto _ : state) {
    Q_EMIT rows->dataChanged(rows->index(0, 0), rows->index(rows->rowCount() - 1, 0));
    listed.list->viewport()->repaint();
  }
}
BENCHMARK(BM_FileListDataChanged)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The List command's dialog on a folder of N files, from creation until its
// rows are laid out, beside the core's fill of the same folder (each freed,
// untimed, before the other runs); then the longest the dialog takes to
// answer a step of use once listed: scrolling, and typing a name it completes.
void BM_OpenFileDialog(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  create_files(dir.path(), photo_names(count));
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  const std::string previous = dir.path() + "/IMG_000001.JPG";

  double total = 0;
  double floor = 0;
  double longest_scroll = 0;
  double longest_key = 0;
  double closing = 0;
  for (auto _ : state) {
    {
      FolderListing listing(files, dir.path());
      auto start = Clock::now();
      listing.fill();
      floor += seconds_since(start);
    }
    auto start = Clock::now();
    auto dialog = std::make_unique<ui::OpenFileDialog>(files, dialogs, previous, dir.path());
    dialog->show();
    auto* view = dialog->findChild<QTableView*>(QStringLiteral("entry_view"));
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("file_name_field"));
    // The folder is read on a worker; its rows come through the event loop.
    while (view->model()->rowCount() != static_cast<int>(count)) {
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    QApplication::processEvents();
    const double elapsed = seconds_since(start);

    auto step = [](double& longest, auto&& action) {
      auto begin = Clock::now();
      action();
      QApplication::processEvents();
      longest = std::max(longest, seconds_since(begin));
    };
    step(longest_scroll, [&] { view->scrollToBottom(); });
    step(longest_scroll,
         [&] { view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2); });
    step(longest_key, [&] { field->clear(); });
    for (char typed : {'I', 'M', 'G', '_', '5'}) {
      step(longest_key, [&] {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QLatin1Char(typed)));
        QApplication::sendEvent(field, &press);
      });
    }
    start = Clock::now();
    dialog.reset();
    QApplication::processEvents();
    closing += seconds_since(start);

    state.SetIterationTime(elapsed);
    total += elapsed;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["ratio"] = total / floor;
  state.counters["floor_ms"] = floor / iterations * 1e3;
  state.counters["longest_scroll_ms"] = longest_scroll * 1e3;
  state.counters["longest_key_ms"] = longest_key * 1e3;
  state.counters["close_ms"] = closing / iterations * 1e3;
}
BENCHMARK(BM_OpenFileDialog)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A key typed in the names pane of a window whose list holds `range(0)`
// names, beside a folder of a thousand files: the edit, the plan of the
// changed row and the repaint. A list of a million lines must cost a key
// what its edit in place does, never a copy of the whole text.
void BM_WindowTyping(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  create_files(dir.path(), photo_names(1000));
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  ui::MainWindow window(files, dialogs, dir.path());
  window.show();
  wait_idle(window);
  auto* editor = window.findChild<ui::NameEditor*>(QStringLiteral("name_editor"));
  editor->load(NameList(name_list_text(count)));
  wait_idle(window);
  editor->setFocus();
  const std::size_t at = editor->names().line_start(10);
  editor->set_selection(at, at);
  QApplication::processEvents();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  for (auto _ : state) {
    QApplication::sendEvent(editor, &key);
    QApplication::processEvents();
  }
  if (editor->names().line(10).substr(0, 1) != "x") state.SkipWithError("not typed");
}
BENCHMARK(BM_WindowTyping)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A whole Rename press, then a whole undo, each until the window is idle
// again with its listing shown, beside a bare renameat2 loop over the same
// pairs on a twin folder, forth after the Rename and back after the undo
// ("ratio", "undo_ratio"; <= 1.15 each). A 1 ms timer asks the window's
// thread throughout the window's work: longest_busy_ms is the longest
// stretch it did not answer.
void BM_WindowRename(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  const std::string folder = dir.path() + "/photos";
  const std::string twin = dir.path() + "/twin";
  // As the program runs: each run recorded before it moves a file.
  const auto journal = std::make_shared<RunJournal>(dir.path() + "/state/zentaro");
  const std::vector<std::string> originals = photo_names(count);
  const std::string text = name_list_text(count);
  PosixFileServices files;
  ui::ModalDialogs dialogs;
  double longest = 0;
  double rename_total = 0;
  double undo_total = 0;
  double floor_forth = 0;
  double floor_back = 0;
  std::vector<Clock::time_point> ticks;
  ticks.reserve(1 << 16);
  QTimer probe;
  probe.setInterval(1);
  QObject::connect(&probe, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
  // Times `work` until the window is idle again, the probe asking meanwhile.
  auto timed = [&](ui::MainWindow& window, auto work) {
    ticks.clear();
    probe.start();
    const auto start = Clock::now();
    ticks.push_back(start);
    work();
    wait_idle(window);
    const double seconds = seconds_since(start);
    ticks.push_back(Clock::now());
    probe.stop();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      longest = std::max(longest, std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count());
    }
    return seconds;
  };
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& each : {folder, twin}) {
      std::filesystem::create_directories(each);
      empty_folder(each);
      create_files(each, originals);
    }
    // Past a clock tick, so that the folder's stamp can prove it unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    auto window = std::make_unique<ui::MainWindow>(files, dialogs, folder, journal);
    window->show();
    wait_idle(*window);
    window->findChild<ui::NameEditor*>(QStringLiteral("name_editor"))->load(NameList(text));
    // The plan of a big folder is made on the worker; the run waits behind it.
    while (!window->session().plan()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    RenamePairs forth;
    {
      FolderListing listing(files, twin);
      listing.fill();
      forth = rename_pairs(listing, NameList(text));
    }
    RenamePairs back;
    for (auto it = forth.rbegin(); it != forth.rend(); ++it)
      back.emplace_back(it->second, it->first);
    state.ResumeTiming();

    const double renamed = timed(*window, [&] { window->rename_files(); });
    state.SetIterationTime(renamed);
    state.PauseTiming();
    if (std::filesystem::exists(folder + "/" + originals.front())) {
      state.SkipWithError("the run did not rename every file");
      break;
    }
    rename_total += renamed;
    floor_forth += bare_rename_seconds(twin, forth);
    // As before the Rename: the plan after the run is made, and the undo
    // does not wait behind it.
    while (!window->session().plan()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    undo_total += timed(*window, [&] { window->undo_last_run(); });
    floor_back += bare_rename_seconds(twin, back);
    if (!std::filesystem::exists(folder + "/" + originals.front())) {
      state.SkipWithError("the undo did not put every file back");
      break;
    }
    window.reset();
    state.ResumeTiming();
  }
  state.counters["longest_busy_ms"] = longest * 1e3;
  state.counters["ratio"] = rename_total / floor_forth;
  state.counters["undo_ratio"] = undo_total / floor_back;
  state.counters["floor_ms"] = floor_forth / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_WindowRename)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// "Файлы" pressed beside a folder of N files, with a 1 ms timer asking the
// window's thread throughout, until the chooser lists the folder's files
// and is closed: longest_busy_ms is the longest stretch it did not answer.
void BM_FolderChooser(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  BenchDir dir;
  create_files(dir.path(), photo_names(count));
  PosixFileServices files;
  // Closes the chooser once its file list is in.
  struct ClosingOnceListed : ui::ModalDialogs {
    int exec(QDialog& dialog) override {
      dialog.show();
      auto* preview = dialog.findChild<QListView*>(QStringLiteral("file_preview"));
      while (preview->model()->rowCount() != static_cast<int>(rows)) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
      }
      return QDialog::Rejected;
    }
    std::size_t rows = 0;
  } dialogs;
  dialogs.rows = count;
  ui::MainWindow window(files, dialogs, dir.path());
  window.show();
  wait_idle(window);
  auto* button = window.findChild<QPushButton*>(QStringLiteral("folder_button"));
  double longest = 0;
  for (auto _ : state) {
    std::vector<Clock::time_point> ticks;
    ticks.reserve(1 << 16);
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] { ticks.push_back(Clock::now()); });
    probe.start();
    QApplication::processEvents();
    auto start = Clock::now();
    ticks.push_back(start);
    button->click();
    QApplication::processEvents();
    ticks.push_back(Clock::now());
    state.SetIterationTime(seconds_since(start));
    probe.stop();
    for (std::size_t i = 1; i < ticks.size(); ++i) {
      longest = std::max(longest, std::chrono::duration<double>(ticks[i] - ticks[i - 1]).count());
    }
  }
  state.counters["longest_busy_ms"] = longest * 1e3;
}
BENCHMARK(BM_FolderChooser)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
