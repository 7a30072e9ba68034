// The name editor's cost for big lists (a load, a replace-all), beside the
// core's own load of the same file, on the offscreen platform. Memory is what the heap holds after
// the load less what it held before (mallinfo2), so it counts exactly the
// text and its line offsets that stay in memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

#include <fstream>
#include <memory>

#include "bench/bench_support.h"
#include "core/file_services.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"
#include "ui/names/find_replace_dialog.h"
#include "ui/names/name_commands.h"
#include "ui/names/name_editor.h"
#include "ui/names/name_list_loading.h"

namespace zentaro::bench {
namespace {

std::size_t heap_in_use() {
  const struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

// A list file in a scratch folder, written once per size.
class ListFile {
 public:
  explicit ListFile(const std::string& text)
      : path_(dir_.path() + "/names.txt"), size_(text.size()) {
    std::ofstream(path_, std::ios::binary) << text;
  }
  const std::string& path() const { return path_; }
  std::size_t size() const { return size_; }

 private:
  BenchDir dir_;
  std::string path_;
  std::size_t size_;
};

std::unique_ptr<ui::NameEditor> shown_editor() {
  auto editor = std::make_unique<ui::NameEditor>();
  editor->resize(145, 201);
  editor->show();
  QApplication::processEvents();
  return editor;
}

// The List command once the file is chosen: read it, give it to the editor,
// show it.
void load_into(ui::NameEditor& editor, FileServices& files, const std::string& path) {
  ui::read_list_into_editor(files, path, editor);
  editor.viewport()->repaint();
}

void BM_CoreLoad(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  ListFile file(name_list_text(count));
  PosixFileServices files;
  std::size_t heap = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto start = Clock::now();
    std::string text = load_list_file(files, file.path());
    state.SetIterationTime(seconds_since(start));
    heap = heap_in_use() - before;
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["heap_per_file_byte"] =
      static_cast<double>(heap) / static_cast<double>(file.size());
}
BENCHMARK(BM_CoreLoad)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_EditorLoad(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  ListFile file(name_list_text(count));
  PosixFileServices files;
  std::size_t heap = 0;
  for (auto _ : state) {
    auto editor = shown_editor();
    const std::size_t before = heap_in_use();
    auto start = Clock::now();
    load_into(*editor, files, file.path());
    state.SetIterationTime(seconds_since(start));
    heap = heap_in_use() - before;
    if (editor->names().count() != count) state.SkipWithError("names missing");
  }
  state.counters["heap_per_file_byte"] =
      static_cast<double>(heap) / static_cast<double>(file.size());
}
BENCHMARK(BM_EditorLoad)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

// "Заменить все" of a regular expression with captures that changes every
// line: the replacement alone (on the worker in the program), and the whole
// command from the press to the list shown changed, beside BM_EditorLoad of
// the same list.
constexpr const char* kPattern = R"((\w+) 0*(\d+))";
constexpr const char* kReplacement = R"(\2 \1)";

void BM_ReplaceAllText(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = name_list_text(count);
  for (auto _ : state) {
    auto [out, changed] = ui::FindReplaceDialog::replaced(
        text, QString::fromLatin1(kPattern), QString::fromLatin1(kReplacement), false, true);
    if (changed != count) state.SkipWithError("lines not replaced");
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ReplaceAllText)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_EditorReplaceAll(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string text = name_list_text(count);
  for (auto _ : state) {
    auto editor = shown_editor();
    editor->load(NameList(text));
    editor->commands().find_and_replace(true);
    ui::FindReplaceDialog* dialog = editor->commands().find_dialog();
    dialog->find_text()->setText(QString::fromLatin1(kPattern));
    dialog->replace_text()->setText(QString::fromLatin1(kReplacement));
    dialog->regular_expression()->setChecked(true);
    QApplication::processEvents();
    QEventLoop done;
    QObject::connect(dialog, &ui::FindReplaceDialog::replace_all_finished, &done,
                     [&done](std::size_t) { done.quit(); });
    auto start = Clock::now();
    dialog->replace_all();
    done.exec();
    editor->viewport()->repaint();
    state.SetIterationTime(seconds_since(start));
    if (editor->names().line(0) != "1 Holiday") state.SkipWithError("not replaced");
  }
}
BENCHMARK(BM_EditorReplaceAll)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Page Down and the repaint it causes, anywhere in a long list.
void BM_EditorPageDown(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  auto editor = shown_editor();
  editor->load(NameList(name_list_text(count)));
  editor->setFocus();
  QApplication::processEvents();
  QKeyEvent page_down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
  for (auto _ : state) {
    if (editor->verticalScrollBar()->value() >= editor->verticalScrollBar()->maximum()) {
      state.PauseTiming();
      editor->set_selection(0, 0);
      QApplication::processEvents();
      state.ResumeTiming();
    }
    QApplication::sendEvent(editor.get(), &page_down);
    editor->viewport()->repaint();
  }
}
BENCHMARK(BM_EditorPageDown)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// What an editor at the capacity costs: 0 = 64 MiB of names, 1 = 4,000,000
// empty lines, 2 = 64 MiB of empty lines (beyond the line cap, lifted here).
void BM_EditorAtCapacity(benchmark::State& state) {
  const std::size_t bytes = kNameListCapacity.bytes;
  std::string text;
  switch (state.range(0)) {
    case 0: {
      text = name_list_text(bytes / 15);
      text.resize(text.rfind('\n', bytes - 1) + 1);
      break;
    }
    case 1:
      text.assign(kNameListCapacity.lines - 1, '\n');
      break;
    default:
      text.assign(bytes, '\n');
      break;
  }
  ListFile file(text);
  text = std::string();
  PosixFileServices files;
  std::size_t heap = 0;
  double core_seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      benchmark::DoNotOptimize(
          load_list_file(files, file.path(), {}, {bytes, std::size_t{1} << 30}).data());
    }
    core_seconds = seconds_since(start);
    auto editor = shown_editor();
    editor->set_capacity({bytes, std::size_t{1} << 30});
    const std::size_t before = heap_in_use();
    start = Clock::now();
    load_into(*editor, files, file.path());
    state.SetIterationTime(seconds_since(start));
    heap = heap_in_use() - before;
    state.counters["lines"] = static_cast<double>(editor->names().line_count());
  }
  state.counters["file_MiB"] = static_cast<double>(file.size()) / (1 << 20);
  state.counters["heap_MiB"] = static_cast<double>(heap) / (1 << 20);
  state.counters["core_load_ms"] = core_seconds * 1e3;
}
BENCHMARK(BM_EditorAtCapacity)
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One line of `range(0)` MiB: what the pane does with the focus in it (the
// caret's blink repaints its line), a click, End and Home. Lines past the
// display cut must cost what a short line does.
void BM_EditorLongLine(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  auto editor = shown_editor();
  editor->set_capacity({std::max(bytes + 1, kNameListCapacity.bytes), kNameListCapacity.lines});
  editor->load(NameList(std::string(bytes, 'w')));
  editor->setFocus();
  QApplication::processEvents();
  QWidget* viewport = editor->viewport();
  const QPointF click(60, ui::NameEditor::kLinePitch / 2);
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
  QKeyEvent home(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier);
  for (auto _ : state) {
    QMouseEvent press(QEvent::MouseButtonPress, click, viewport->mapToGlobal(click), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, click, viewport->mapToGlobal(click),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &release);
    viewport->repaint();
    QApplication::sendEvent(editor.get(), &end);
    viewport->repaint();
    QApplication::sendEvent(editor.get(), &home);
    viewport->repaint();
  }
  state.counters["laid_out_units"] = static_cast<double>(editor->longest_layout());
}
BENCHMARK(BM_EditorLongLine)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zentaro::bench
