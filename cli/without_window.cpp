/*
 * Runs the modes that need no window and turns each outcome into an exit status.
 * run_without_window sets up the message locale and the output error state, lets `answer` pick the
 * mode, then flushes and checks the output, which can still change the status. Exceptions derived
 * from std::exception end in `answer` as one line on `console.err` and status 2.
 * keep_standard_streams_apart stands apart from that path and has to run before the program opens
 * its first file.
 */
#include "cli/without_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <exception>
#include <new>

#include "cli/plan_mode.h"
#include "cli/undo_mode.h"
#include "wording/failure_text.h"

namespace zentaro::cli {

// Ends with its own newline, so the caller adds none; version_text has none and needs end_line.
std::string usage_text() {
  return "Использование: zentaro [ПАПКА]\n"
         "               zentaro ФАЙЛ...\n"
         "               zentaro --names СПИСОК [--apply] [--json] [--order ПОРЯДОК] [--reverse]\n"
         "                       [--chains] ПАПКА | ФАЙЛ...\n"
         "               zentaro --template ШАБЛОН [--start N] [--step N] [--apply] [--json]\n"
         "                       [--order ПОРЯДОК] [--reverse] [--chains] ПАПКА | ФАЙЛ...\n"
         "               zentaro --undo ПАПКА [--json]\n"
         "Переименовывает файлы папки по списку новых имён.\n"
         "\n"
         "В окне:\n"
         "  ПАПКА            показать файлы ПАПКИ (по умолчанию текущей)\n"
         "  ФАЙЛ...          показать только эти файлы одной папки\n"
         "\n"
         "Без окна:\n"
         "  --names СПИСОК   вывести, что имена из СПИСКА (- — стандартный ввод, или\n"
         "                   любой читаемый файл: канал, /dev/fd/N) сделают с файлами,\n"
         "                   ничего не меняя\n"
         "  --template ШАБЛОН\n"
         "                   то же для имён, построенных по ШАБЛОНУ из данных каждого\n"
         "                   файла: {n} номер ({n:3} — из трёх цифр), {name} прежнее\n"
         "                   имя ({name:1-5}, {name:-3}, {name:/ВЫРАЖЕНИЕ/}),\n"
         "                   {taken:%Y-%m-%d} дата съёмки, {modified:%H%M%S} дата\n"
         "                   изменения, {make}, {model}, {width}, {height};\n"
         "                   {{ и }} — фигурные скобки\n"
         "  --start N        первый номер {n} (по умолчанию 1)\n"
         "  --step N         шаг номера (по умолчанию 1)\n"
         "  --apply          переименовать файлы по плану и вывести, что сделано\n"
         "  --json           выводить план или итог строками JSON\n"
         "  --order ПОРЯДОК  порядок, в котором файлы встают против имён: name (по\n"
         "                   умолчанию), natural, modified или taken\n"
         "  --reverse        обратный порядок\n"
         "  --chains         разрешить сдвиги и обмены: файл получает имя другого файла\n"
         "                   списка, который сам получает новое имя раньше него\n"
         "  --undo ПАПКА     отменить последнее переименование в ПАПКЕ\n"
         "\n"
         "  --help           вывести эту справку и выйти\n"
         "  --version        вывести версию и выйти\n"
         "\n"
         "Код выхода: 0 — всё задуманное переименовано (без --apply: план не отказывает\n"
         "ни одной строке); 1 — есть строки, которые остались как есть или не\n"
         "переименовались; 2 — ошибка в командной строке, список или папку не прочитать,\n"
         "вывод не записать.\n";
}

// The two literals are joined at compile time, so ZENTARO_VERSION has to be a quoted string.
std::string version_text() { return "zentaro " ZENTARO_VERSION; }

namespace {

// Returns the mode's own status, or 2 after a bad command line or a caught exception.
int answer(const Arguments& arguments, FileServices& files, Console console) {
  try {
    switch (arguments.mode) {
      case Arguments::Mode::kWindow:
        break;
      case Arguments::Mode::kHelp: {
        Lines out(console.out);
        out.buffer() = usage_text();
        return 0;
      }
      case Arguments::Mode::kVersion: {
        Lines out(console.out);
        out.buffer() = version_text();
        out.end_line();
        return 0;
      }
      case Arguments::Mode::kError:
        std::fprintf(console.err, "zentaro: %s (см. zentaro --help)\n", arguments.error.c_str());
        return 2;
      case Arguments::Mode::kUndo:
        // at() throws on an empty list, which the handler below turns into a line and status 2.
        return take_back_last_run(arguments.paths.at(0), files, arguments.json, console);
      case Arguments::Mode::kPlan:
        return plan_or_run(arguments, files, console);
    }
  } catch (const std::bad_alloc&) {
    // Caught apart from the rest so that a ready-made line is printed, with no string built while
    // memory is short.
    std::fprintf(console.err, "zentaro: %s\n", wording::kOutOfMemoryLine);
  } catch (const std::exception& failure) {
    // Failures end the mode with one line, whatever threw them.
    std::fprintf(console.err, "zentaro: %s\n", failure.what());
  }
  // Reached from both handlers. The window's mode would end here too, but run_without_window turns
  // it away first.
  return 2;
}

}  // namespace

std::optional<int> run_without_window(const Arguments& arguments, FileServices& files,
                                      Console console) {
  // Leaves before the locale and the output state are touched, so the window's mode finds both as
  // they were.
  if (arguments.mode == Arguments::Mode::kWindow) return std::nullopt;
  // The system's words (strerror) in the user's language, as the rest is;
  // only messages: numbers and order stay as the program writes them.
  std::setlocale(LC_MESSAGES, "");
  // Clears what was noted earlier, so that first_output_error below speaks of this mode's output
  // alone.
  forget_output_errors();
  const int status = answer(arguments, files, console);
  // Told only now: what the mode did (renames, the journal) is done either way.
  errno = 0;
  // The flush comes first, as text still buffered may fail only now. ferror then catches a write
  // that failed earlier, even when this flush succeeds.
  if (std::fflush(console.out) != 0 || std::ferror(console.out)) note_output_error();
  // An output error outranks the mode's status: a run that renamed everything and returned 0 still
  // exits with 2 if its report could not be written.
  if (const int error = first_output_error()) {
    std::fprintf(console.err, "zentaro: %s\n",
                 wording::with_reason("не удаётся записать вывод", error).c_str());
    return 2;
  }
  return status;
}

// Relies on open() giving the lowest free number. Going up from 0, every lower descriptor is
// already taken, so a closed `fd` is the one handed out. With 0 and 2 closed, the first pass fills
// 0 for writing only, 1 is skipped, and the last fills 2 for reading only.
void keep_standard_streams_apart() {
  // A closed 0, 1 or 2 would go to the next file opened (a list, the
  // journal), and output meant for it would overwrite that file. Each is held
  // by /dev/null opened the other way round, so that using it fails as a
  // closed stream does (EBADF) and is reported.
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD changes nothing and fails with EBADF only on a closed descriptor; an open one is
    // left alone.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    // A descriptor that landed on another number holds nothing in place, so it is closed rather
    // than leaked. If open() failed, the stream just stays closed.
    if (held >= 0 && held != fd) ::close(held);
  }
}

}  // namespace zentaro::cli
