#include "cli/without_window.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

#include "cli/row_lines.h"
#include "cli/start_paths.h"
#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/listing_order.h"
#include "core/messages.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"
#include "core/rename_plan.h"
#include "core/run_history.h"
#include "core/run_journal.h"
#include "core/run_recovery.h"
#include "core/shown_name.h"

namespace zentaro::cli {
namespace {

// A run shorter than this shows no progress, as in the window.
constexpr std::chrono::milliseconds kQuietRun(500);
constexpr std::chrono::milliseconds kProgressStep(100);

// What ends the mode with status 2: its message is the one line printed.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The run that Ctrl+C stops; the handler only stores to a lock-free atomic.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool>* volatile stop_on_interrupt = nullptr;
extern "C" void request_stop(int) {
  if (std::atomic<bool>* stop = stop_on_interrupt) stop->store(true, std::memory_order_relaxed);
}

// While it lives, Ctrl+C sets `stop`; a second one ends the program at once,
// between two moves or in one. The handler before it comes back however the
// scope is left.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(std::atomic<bool>& stop) {
    stop_on_interrupt = &stop;
    struct sigaction handler {};
    handler.sa_handler = request_stop;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &handler, &before_);
  }
  ~StopOnInterrupt() {
    sigaction(SIGINT, &before_, nullptr);
    stop_on_interrupt = nullptr;
  }
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct sigaction before_ {};
};

// While it lives, SIGINT reaches no thread but the one that does the moves:
// that thread takes it before its next move, however busy the machine is,
// whereas a watching thread might be scheduled only moves later. One that
// came meanwhile is taken here when the scope ends.
class InterruptOnlyTheMover {
 public:
  InterruptOnlyTheMover() {
    const sigset_t interrupt = interrupt_only();
    pthread_sigmask(SIG_BLOCK, &interrupt, &before_);
  }
  ~InterruptOnlyTheMover() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  InterruptOnlyTheMover(const InterruptOnlyTheMover&) = delete;
  InterruptOnlyTheMover& operator=(const InterruptOnlyTheMover&) = delete;

  // Called first on the mover's own thread, which began with this mask.
  static void let_in() {
    const sigset_t interrupt = interrupt_only();
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  }

 private:
  static sigset_t interrupt_only() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
  }

  sigset_t before_{};
};

// The errno of the first write to the output that failed, 0 while none
// has; the mode's work goes on, and the failure is told once it is done.
// Only the thread that prints touches it.
int output_error = 0;

void note_output_error() {
  if (output_error == 0) output_error = errno != 0 ? errno : EIO;
}

// Lines to a stream through one large buffer: a million rows print in one
// pass of big writes.
class Lines {
 public:
  explicit Lines(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }
  ~Lines() { flush(); }
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  std::string& buffer() { return buffer_; }
  void end_line() {
    buffer_ += '\n';
    if (buffer_.size() >= kFlushAt) flush();
  }
  void flush() {
    errno = 0;
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      note_output_error();
    }
    buffer_.clear();
    errno = 0;
    if (std::fflush(file_) != 0) note_output_error();
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::FILE* file_;
  std::string buffer_;
};

// A failure's words with the system's, for a call that failed with `error`.
std::string with_reason(std::string text, int error) {
  if (error != 0) {
    text += ": ";
    text += std::strerror(error);
  }
  return text;
}

std::string read_standard_input(std::FILE* in) {
  // The same cap as a list file's: the decoded text is checked again after.
  const std::size_t max_bytes = kNameListCapacity.bytes * 2 + 4;
  std::string bytes;
  char chunk[1 << 16];
  errno = 0;
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, in)) {
    bytes.append(chunk, got);
    if (bytes.size() > max_bytes) {
      throw LoadError(messages::kTextExceedsCapacity, LoadError::Kind::kTooLarge);
    }
  }
  if (std::ferror(in)) {
    throw Failure(with_reason("не удаётся прочитать стандартный ввод", errno != 0 ? errno : EIO));
  }
  return bytes;
}

std::string load_names(FileServices& files, const std::string& list, std::FILE* in) {
  try {
    if (list == "-") return list_text_from_bytes(read_standard_input(in));
    return load_list_file(files, list);
  } catch (const LoadError& error) {
    switch (error.kind()) {
      case LoadError::Kind::kCannotOpen:
        throw Failure(
            with_reason("не удаётся открыть список " + shown_name(error.path()), error.error()));
      case LoadError::Kind::kTooLarge:
        throw Failure("в списке больше текста, чем вмещает редактор имён");
      case LoadError::Kind::kOther:
        break;
    }
    throw Failure(std::string("не удаётся прочитать список: ") + error.what());
  }
}

std::string failure_line(const zentaro::Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kJournalUnavailable:
      return with_reason("не удаётся записать журнал " + shown_name(failure.path), failure.error) +
             "; ничего не переименовано";
    case FailureKind::kFolderBusy:
      return "в папке уже идёт переименование";
    case FailureKind::kFolderUnavailable:
      return with_reason("не удаётся открыть папку " + shown_name(failure.path), failure.error);
    case FailureKind::kOutOfMemory:
      return "недостаточно памяти";
    case FailureKind::kFolderStoppedAnswering:
      return with_reason(
          std::string(messages::kFolderStoppedAnswering) + ": " + shown_name(failure.path),
          failure.error);
    case FailureKind::kOther:
    case FailureKind::kNone:
      break;
  }
  return failure.detail.empty() ? with_reason("переименование не удалось", failure.error)
                                : failure.detail;
}

ListingOrder listing_order(const Arguments& arguments) {
  ListingOrder order;
  order.reverse = arguments.reverse;
  switch (arguments.order.value_or(Order::kName)) {
    case Order::kName:
      order.by = FileOrder::kName;
      break;
    case Order::kNatural:
      order.by = FileOrder::kNatural;
      break;
    case Order::kModified:
      order.by = FileOrder::kModified;
      break;
    case Order::kTaken:
      order.by = FileOrder::kTaken;
      break;
  }
  return order;
}

// Lists the folder, or the files of one folder, that the paths name; every
// file named must be one the listing can pair.
void fill_listing(FolderListing& listing, const StartPaths& start,
                  const std::vector<std::string>& paths) {
  switch (start.problem) {
    case StartPaths::Problem::kNone:
      break;
    case StartPaths::Problem::kSeveralFolders:
      throw Failure("файлы лежат в разных папках (" + shown_name(paths.front()) + ", " +
                    shown_name(start.offending) + ")");
    case StartPaths::Problem::kFolderAmongFiles:
      throw Failure(shown_name(start.offending) +
                    " — папка: укажите одну папку или файлы одной папки");
  }
  listing.set_selection(start.selection);
  ListingUpdate update = listing.prepare_fill();
  const int open_error = update.open_error;
  listing.take(std::move(update));
  if (!listing.opened_folder()) {
    throw Failure(
        with_reason("не удаётся открыть папку " + shown_name(listing.folder()), open_error));
  }
  if (!start.selection) return;
  const std::unordered_set<std::string_view> listed(listing.entries().begin(),
                                                    listing.entries().end());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!listed.count((*start.selection)[i])) {
      throw Failure("этот файл нельзя переименовать: " + shown_name(paths[i]));
    }
  }
}

void count_stay(Tally& tally, const std::string& reason, const char* code) {
  ++tally.stay_reasons[reason];
  ++tally.stay_codes[code];
}

void append_json_row_start(std::string& out, std::size_t k, std::string_view old_name,
                           const PlannedRow& row) {
  out += "{\"kind\":\"row\",\"line\":";
  out += std::to_string(k + 1);
  out += ',';
  append_json_name(out, "old", old_name);
  out += ',';
  append_json_name(out, "new", row.new_name);
  out += ",\"fate\":\"";
  out += fate_code(row.fate);
  out += '"';
  if (const char* warning = row_warning(old_name, row)) {
    out += ",\"warning\":\"";
    out += warning;
    out += '"';
  }
}

int print_plan(const RenamePlan& plan, const NameList& names, Tally& tally, bool json, Lines& out) {
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    const PlannedRow row = plan.row(k, names);
    std::string& line = out.buffer();
    if (json) {
      append_json_row_start(line, k, plan.old_name(k), row);
      line += ",\"reason\":";
      append_json_string(line, messages::reason_text(row.fate));
      line += '}';
    } else {
      append_plan_line(line, plan.old_name(k), row);
    }
    out.end_line();
    if (row.fate == RowFate::kRenamed) {
      ++tally.renamed;
    } else {
      if (row.fate == RowFate::kUnchanged) ++tally.unchanged;
      count_stay(tally, messages::reason_text(row.fate), fate_code(row.fate));
    }
  }
  out.buffer() += json ? summary_json(tally, false) : summary_line(tally, false);
  out.end_line();
  return tally.status();
}

// Runs `work` on a worker, which alone takes Ctrl+C (the caller set
// `control` to stop on it), while this thread shows, on a terminal, how
// many of `total` steps are done under `label`.
template <typename Result>
Result on_worker(const std::function<Result(RunControl&)>& work, RunControl& control,
                 std::size_t total, const char* label, std::FILE* err) {
  Result result{};
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;

  std::optional<InterruptOnlyTheMover> only_the_mover(std::in_place);

  std::thread worker([&] {
    InterruptOnlyTheMover::let_in();
    try {
      result = work(control);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    finished = true;
    ended.notify_one();
  });

  const bool terminal = ::isatty(::fileno(err));
  const auto start = std::chrono::steady_clock::now();
  bool progress_shown = false;
  auto show_progress = [&] {
    std::fprintf(err, "\r%s %zu из %zu", label, control.done.load(), total);
    std::fflush(err);
    progress_shown = true;
  };
  {
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, kProgressStep, [&] { return finished; })) {
      if (terminal && std::chrono::steady_clock::now() - start >= kQuietRun) show_progress();
    }
  }
  worker.join();
  only_the_mover.reset();
  if (progress_shown) {
    show_progress();
    std::fputc('\n', err);
  }
  if (failure) std::rethrow_exception(failure);
  return result;
}

RunResult run_moves(const NameList& names, const FolderListing& listing, RunJournal* journal,
                    RunControl& control, std::FILE* err) {
  return on_worker<RunResult>(
      [&](RunControl& c) {
        // Nothing shows the folder after the run: its listing is not worked out.
        return run_rename(names, listing, &c, journal, AfterRun::kReportOnly);
      },
      control, std::min(names.count(), listing.count()), "Переименовано", err);
}

int print_run(const RenamePlan& plan, const NameList& names, const RunReport& report, Tally& tally,
              bool json, Lines& out) {
  // A folder gone midway ends the run as Stop does: the rows after stay.
  tally.interrupted = report.interrupted || report.folder_gone != 0;
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    const PlannedRow planned = plan.row(k, names);
    const bool reached = k < report.size();
    const RowState result = reached ? row_state(planned, report.outcome(k)) : RowState::kStayed;
    const int error = reached ? report.error(k) : 0;
    std::string reason;
    const char* result_code = "renamed";
    if (!reached) {
      reason = "не пройдено";
      result_code = "not_reached";
      ++tally.not_reached;
    } else if (result == RowState::kRenamed) {
      ++tally.renamed;
    } else if (result == RowState::kStayed) {
      reason = messages::reason_text(planned.fate);
      result_code = "stayed";
      if (planned.fate == RowFate::kUnchanged) ++tally.unchanged;
      count_stay(tally, reason, fate_code(planned.fate));
    } else {
      reason = std::strerror(error);
      result_code = "failed";
      count_stay(tally, reason, "failed");
    }

    std::string& line = out.buffer();
    if (json) {
      append_json_row_start(line, k, plan.old_name(k), planned);
      line += ",\"result\":\"";
      line += result_code;
      line += "\",\"reason\":";
      append_json_string(line, reason);
      line += ",\"errno\":";
      line += std::to_string(result == RowState::kRenamed ? 0 : error);
      if (reached && !report.left_at(k).empty()) {
        line += ',';
        append_json_name(line, "left_at", report.left_at(k));
      }
      line += '}';
    } else if (reached && result == RowState::kRenamed) {
      append_shown_name(line, plan.old_name(k));
      line += " → ";
      append_shown_name(line, report.new_name(k));
      if (row_warning(plan.old_name(k), planned)) {
        line += " (";
        line += messages::kBecomesHidden;
        line += ')';
      }
    } else if (reached && result == RowState::kStayed) {
      // What the plan foresaw, in its words.
      append_plan_line(line, plan.old_name(k), planned);
    } else {
      append_shown_name(line, plan.old_name(k));
      line += ": ";
      line += reason;
    }
    out.end_line();
  }
  out.buffer() += json ? summary_json(tally, true) : summary_line(tally, true);
  out.end_line();
  return tally.status();
}

const char* recovery_reason(const RecoveryProblem& problem) {
  switch (problem.reason) {
    case RecoveryProblem::Reason::kChanged:
      return "под этим именем теперь другой файл";
    case RecoveryProblem::Reason::kNotFound:
      return "файл не найден";
    case RecoveryProblem::Reason::kOldNameTaken:
      return "прежнее имя занято";
    case RecoveryProblem::Reason::kMoveRefused:
      return std::strerror(problem.error);
  }
  return "";
}

// The journal's failures as the undo tells them.
std::string journal_failure_line(const JournalError& error) {
  switch (error.problem()) {
    case JournalProblem::kFolderBusy:
      return "в папке уже идёт переименование";
    case JournalProblem::kDamaged:
      return "журнал повреждён: " + shown_name(error.path());
    case JournalProblem::kFolderNotOwn:
      return "журнал не используется: папка " + shown_name(error.path()) +
             " принадлежит другому пользователю";
    case JournalProblem::kFolderOpenToOthers:
      return "журнал не используется: в папку " + shown_name(error.path()) + " могут писать другие";
    case JournalProblem::kFolderNotPlain:
      return "журнал не используется: " + shown_name(error.path()) + " — ссылка или не папка";
    case JournalProblem::kCannotWrite:
      break;
  }
  return with_reason("не удаётся записать журнал " + shown_name(error.path()), error.error());
}

int take_back(const std::string& folder_path, FileServices& files, bool json, Console console) {
  // Ctrl+C stops the undo from the first moment, before its first move.
  RunControl control;
  StopOnInterrupt interrupt(control.stop);
  std::optional<RunJournal> journal = RunJournal::open_default();
  if (!journal) {
    throw Failure("журнал не найден: не заданы ни XDG_STATE_HOME, ни HOME");
  }
  std::unique_ptr<FolderHandle> folder = files.open_folder(folder_path);
  if (!folder)
    throw Failure(with_reason("не удаётся открыть папку " + shown_name(folder_path), errno));
  RunHistory history(*journal);
  TakeBackResult result;
  try {
    const std::vector<HistoryRun> runs = history.runs_of(*folder);
    const HistoryRun* next = RunHistory::next_to_take_back(runs);
    if (!next) {
      const bool busy = std::any_of(runs.begin(), runs.end(), [](const HistoryRun& run) {
        return run.state == HistoryRun::State::kUnderWay;
      });
      if (busy) throw Failure("в папке уже идёт переименование");
      throw Failure("в папке " + shown_name(folder_path) +
                    " нет переименований, которые можно отменить");
    }
    const std::string id = next->summary.id;
    const std::size_t rows = next->planned;
    result =
        on_worker<TakeBackResult>([&](RunControl& c) { return history.take_back(*folder, id, &c); },
                                  control, rows, "Возвращено прежних имён:", console.err);
  } catch (const JournalError& error) {
    throw Failure(journal_failure_line(error));
  }
  switch (result.outcome) {
    case TakeBackResult::Outcome::kDone:
      break;
    case TakeBackResult::Outcome::kAlreadyTakenBack:
      throw Failure("уже возвращено");
    case TakeBackResult::Outcome::kNewerRunStands:
    case TakeBackResult::Outcome::kNotFound:
      throw Failure("в папке " + shown_name(folder_path) +
                    " нет переименований, которые можно отменить");
  }
  const RecoveryReport& report = result.report;
  if (report.wrong_folder) {
    throw Failure(shown_name(folder_path) + ": это не та папка, где шло переименование");
  }
  const RunLog& log = *result.log;

  Lines out(console.out);
  for (const RecoveryProblem& problem : report.problems) {
    const RunRow* row = log.find(problem.row);
    const std::string& at = problem.where.empty() && row ? row->new_name : problem.where;
    const std::string old_name = row ? row->old_name : std::string();
    std::string& line = out.buffer();
    if (json) {
      line += "{\"kind\":\"row\",\"line\":" + std::to_string(problem.row + 1) + ',';
      append_json_name(line, "new", at);
      line += ',';
      append_json_name(line, "old", old_name);
      line += ",\"result\":\"stayed\",\"reason\":";
      append_json_string(line, recovery_reason(problem));
      line += ",\"errno\":" + std::to_string(problem.error) + '}';
    } else {
      append_shown_name(line, at);
      line += " → ";
      append_shown_name(line, old_name);
      line += ": ";
      line += recovery_reason(problem);
    }
    out.end_line();
  }
  const bool journal_failed = result.journal_error != 0;
  const bool stopped = report.interrupted || report.folder_gone != 0;
  const int status = report.problems.empty() && !stopped && !journal_failed ? 0 : 1;
  std::string& summary = out.buffer();
  if (json) {
    summary += "{\"kind\":\"summary\",\"taken_back\":" + std::to_string(report.taken_back) +
               ",\"found_moved\":" + std::to_string(report.found_moved) +
               ",\"problems\":" + std::to_string(report.problems.size()) +
               ",\"interrupted\":" + (stopped ? "true" : "false");
    if (journal_failed) {
      summary += ",\"journal_error\":";
      append_json_string(summary, std::strerror(result.journal_error));
    }
    summary += ",\"status\":" + std::to_string(status) + '}';
  } else {
    summary += "Возвращено прежних имён: " + std::to_string(report.taken_back) + " из " +
               std::to_string(report.found_moved);
    if (stopped) summary += ", остановлено";
  }
  out.end_line();
  out.flush();
  if (report.folder_gone != 0) {
    const zentaro::Failure gone{
        FailureKind::kFolderStoppedAnswering, folder_path, {}, report.folder_gone};
    std::fprintf(console.err, "zentaro: %s\n", failure_line(gone).c_str());
  }
  if (journal_failed) {
    std::fprintf(console.err,
                 "zentaro: предупреждение: журнал не записал, что сделала отмена (%s)\n",
                 std::strerror(result.journal_error));
  }
  return status;
}

int plan_or_run(const Arguments& arguments, FileServices& files, Console console) {
  // A run stops on Ctrl+C from the first moment: reading the list and the
  // folder, planning and writing the journal come before its first move.
  std::optional<RunControl> control;
  std::optional<StopOnInterrupt> interrupt;
  if (arguments.apply) {
    control.emplace();
    interrupt.emplace(control->stop);
  }
  const StartPaths start = resolve_start_paths(files, arguments.paths);
  // The list is read while the folder is, where a thread can be had for it.
  std::future<NameList> loaded = std::async(std::launch::async | std::launch::deferred, [&] {
    return NameList(load_names(files, *arguments.names, console.in));
  });
  std::optional<FolderListing> listed;
  std::exception_ptr unlisted;
  try {
    listed.emplace(files, start.folder.value_or("."));
    listed->set_order(listing_order(arguments));
    fill_listing(*listed, start, arguments.paths);
  } catch (...) {
    unlisted = std::current_exception();
  }
  // A list that cannot be read is told first, as when it was read first.
  const NameList names = loaded.get();
  if (unlisted) std::rethrow_exception(unlisted);
  const FolderListing& listing = *listed;
  RenamePlan plan(listing);
  plan.update(names);

  Tally tally;
  tally.files = plan.file_count();
  tally.rows = plan.row_count();
  tally.extra_names = plan.extra_lines();
  if (!arguments.apply) {
    Lines out(console.out);
    return print_plan(plan, names, tally, arguments.json, out);
  }
  // Written down before the first move, so that the run can be taken back.
  std::optional<RunJournal> journal = RunJournal::open_default();
  if (!journal) throw Failure("журнал негде вести: не заданы ни XDG_STATE_HOME, ни HOME");
  const RunResult result = run_moves(names, listing, &*journal, *control, console.err);
  if (result.failure.kind != FailureKind::kNone && result.report.empty() &&
      !result.report.interrupted) {
    throw Failure(failure_line(result.failure));
  }
  int status = 0;
  {
    Lines out(console.out);
    status = print_run(plan, names, result.report, tally, arguments.json, out);
  }
  if (result.failure.kind == FailureKind::kFolderStoppedAnswering) {
    std::fprintf(console.err, "zentaro: %s\n", failure_line(result.failure).c_str());
    status = 1;
  }
  if (result.journal_error != 0) {
    std::fprintf(console.err,
                 "zentaro: предупреждение: журнал не записал, чем кончилось переименование (%s); "
                 "отменить его всё равно можно\n",
                 std::strerror(result.journal_error));
    status = std::max(status, 1);
  }
  return status;
}

}  // namespace

std::string usage_text() {
  return "Использование: zentaro [ПАПКА]\n"
         "               zentaro ФАЙЛ...\n"
         "               zentaro --names СПИСОК [--apply] [--json] [--order ПОРЯДОК] [--reverse]\n"
         "                       ПАПКА | ФАЙЛ...\n"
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
         "  --apply          переименовать файлы по плану и вывести, что сделано\n"
         "  --json           выводить план или итог строками JSON\n"
         "  --order ПОРЯДОК  порядок, в котором файлы встают против имён: name (по\n"
         "                   умолчанию), natural, modified или taken\n"
         "  --reverse        обратный порядок\n"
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

std::string version_text() { return "zentaro " ZENTARO_VERSION; }

namespace {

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
        return take_back(arguments.paths.at(0), files, arguments.json, console);
      case Arguments::Mode::kPlan:
        return plan_or_run(arguments, files, console);
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(console.err, "zentaro: недостаточно памяти\n");
  } catch (const std::exception& failure) {
    // Failures end the mode with one line, whatever threw them.
    std::fprintf(console.err, "zentaro: %s\n", failure.what());
  }
  return 2;
}

}  // namespace

std::optional<int> run_without_window(const Arguments& arguments, FileServices& files,
                                      Console console) {
  if (arguments.mode == Arguments::Mode::kWindow) return std::nullopt;
  // The system's words (strerror) in the user's language, as the rest is;
  // only messages: numbers and order stay as the program writes them.
  std::setlocale(LC_MESSAGES, "");
  output_error = 0;
  const int status = answer(arguments, files, console);
  // Told only now: what the mode did (renames, the journal) is done either way.
  errno = 0;
  if (std::fflush(console.out) != 0 || std::ferror(console.out)) note_output_error();
  if (output_error != 0) {
    std::fprintf(console.err, "zentaro: %s\n",
                 with_reason("не удаётся записать вывод", output_error).c_str());
    return 2;
  }
  return status;
}

void keep_standard_streams_apart() {
  // A closed 0, 1 or 2 would go to the next file opened (a list, the
  // journal), and output meant for it would overwrite that file. Each is held
  // by /dev/null opened the other way round, so that using it fails as a
  // closed stream does (EBADF) and is reported.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) ::close(held);
  }
}

}  // namespace zentaro::cli
