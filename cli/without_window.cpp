#include "cli/without_window.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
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
#include "core/run_journal.h"
#include "core/run_recovery.h"
#include "core/run_undo.h"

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
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    buffer_.clear();
    std::fflush(file_);
  }

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::FILE* file_;
  std::string buffer_;
};

std::string read_standard_input(std::FILE* in) {
  // The same cap as a list file's: the decoded text is checked again after.
  const std::size_t max_bytes = kNameListCapacity.bytes * 2 + 4;
  std::string bytes;
  char chunk[1 << 16];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, in)) {
    bytes.append(chunk, got);
    if (bytes.size() > max_bytes) throw LoadError(messages::kTextExceedsCapacity);
  }
  if (std::ferror(in)) throw LoadError("Cannot read the standard input");
  return bytes;
}

std::string load_names(FileServices& files, const std::string& list, std::FILE* in) {
  if (list == "-") return list_text_from_bytes(read_standard_input(in));
  return load_list_file(files, list);
}

std::string failure_line(const zentaro::Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kJournalUnavailable:
      return "the journal cannot be written (" + failure.path + "), nothing was renamed";
    case FailureKind::kFolderUnavailable:
      return "Cannot open folder " + failure.path;
    case FailureKind::kOutOfMemory:
      return "out of memory";
    case FailureKind::kFolderStoppedAnswering:
      return std::string(messages::kFolderStoppedAnswering) + ": " + failure.path + " (" +
             std::strerror(failure.error) + ")";
    case FailureKind::kOther:
    case FailureKind::kNone:
      break;
  }
  return failure.detail.empty() ? std::string("the run failed") : failure.detail;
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
      throw Failure("the files lie in more than one folder ('" + paths.front() + "', '" +
                    start.offending + "')");
    case StartPaths::Problem::kFolderAmongFiles:
      throw Failure("'" + start.offending +
                    "' is a folder: give one folder, or files of one folder");
  }
  listing.set_selection(start.selection);
  listing.fill();
  if (!listing.opened_folder()) throw Failure("Cannot open folder " + listing.folder());
  if (!start.selection) return;
  const std::unordered_set<std::string_view> listed(listing.entries().begin(),
                                                    listing.entries().end());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!listed.count((*start.selection)[i])) {
      throw Failure("not a file that can be renamed: " + paths[i]);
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

// Runs `work` on a worker while this thread watches for Ctrl+C and, on a
// terminal, shows how many of `total` steps are done under `label`.
template <typename Result>
Result on_worker(const std::function<Result(RunControl&)>& work, std::size_t total,
                 const char* label, std::FILE* err) {
  RunControl control;
  Result result{};
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;

  std::optional<StopOnInterrupt> interrupt(std::in_place, control.stop);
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
  interrupt.reset();
  if (progress_shown) {
    show_progress();
    std::fputc('\n', err);
  }
  if (failure) std::rethrow_exception(failure);
  return result;
}

RunResult run_moves(const NameList& names, const FolderListing& listing, RunJournal* journal,
                    std::FILE* err) {
  return on_worker<RunResult>(
      [&](RunControl& control) {
        // Nothing shows the folder after the run: its listing is not worked out.
        return run_rename(names, listing, &control, journal, AfterRun::kReportOnly);
      },
      std::min(names.count(), listing.count()), "Переименовано", err);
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
    } else if (result == RowState::kRenamed && reached) {
      append_shown_name(line, plan.old_name(k));
      line += " → ";
      append_shown_name(line, report.new_name(k));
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

int take_back(const std::string& folder_path, FileServices& files, bool json, Console console) {
  std::optional<RunJournal> journal = RunJournal::open_default();
  if (!journal)
    throw Failure("the journal cannot be found: neither XDG_STATE_HOME nor HOME is set");
  std::unique_ptr<FolderHandle> folder = files.open_folder(folder_path);
  if (!folder) throw Failure("Cannot open folder " + folder_path);
  const std::optional<FolderStamp> stamp = folder->stamp();
  // By path only when the folder cannot say which it is (or its inode does
  // not last): another folder made since at the same path holds none of the
  // run's files.
  const std::vector<RunSummary> runs = !stamp ? journal->runs_in(folder_path)
                                       : folder->inodes_stable()
                                           ? journal->runs_in(stamp->device, stamp->inode)
                                           : journal->runs_in(stamp->device, folder_path);
  // Newest first: the last run that nobody took back, finished or not.
  auto wanted = std::find_if(runs.begin(), runs.end(), [](const RunSummary& run) {
    return !run.under_way && run.resolution != RunResolution::kTakenBack;
  });
  if (wanted == runs.end()) throw Failure("no run to take back in " + folder_path);
  const std::optional<RunLog> log = journal->read(wanted->id);
  if (!log) throw Failure("the journal's run " + wanted->id + " cannot be read");

  const RecoveryReport report = on_worker<RecoveryReport>(
      [&](RunControl& control) {
        return recover_run(*folder, *log, folder_inode_probe(folder_path), &control);
      },
      log->rows.size(), "Возвращено прежних имён:", console.err);
  if (report.wrong_folder) throw Failure(folder_path + " is not the folder the run was in");
  if (!report.interrupted) {
    journal->resolve(wanted->id, RunResolution::kTakenBack, report.taken_back,
                     report.problems.size());
  }

  Lines out(console.out);
  for (const RecoveryProblem& problem : report.problems) {
    const RunRow* row = log->find(problem.row);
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
      line += at;
      line += " → ";
      line += old_name;
      line += ": ";
      line += recovery_reason(problem);
    }
    out.end_line();
  }
  const int status = report.problems.empty() && !report.interrupted ? 0 : 1;
  std::string& summary = out.buffer();
  if (json) {
    summary += "{\"kind\":\"summary\",\"taken_back\":" + std::to_string(report.taken_back) +
               ",\"found_moved\":" + std::to_string(report.found_moved) +
               ",\"problems\":" + std::to_string(report.problems.size()) +
               ",\"interrupted\":" + (report.interrupted ? "true" : "false") +
               ",\"status\":" + std::to_string(status) + '}';
  } else {
    summary += "Возвращено прежних имён: " + std::to_string(report.taken_back) + " из " +
               std::to_string(report.found_moved);
    if (report.interrupted) summary += ", остановлено";
  }
  out.end_line();
  return status;
}

int plan_or_run(const Arguments& arguments, FileServices& files, Console console) {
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
  if (!journal) throw Failure("the journal cannot be kept: neither XDG_STATE_HOME nor HOME is set");
  const RunResult result = run_moves(names, listing, &*journal, console.err);
  if (result.failure.kind != FailureKind::kNone && result.report.empty()) {
    throw Failure(failure_line(result.failure));
  }
  int status = 0;
  {
    Lines out(console.out);
    status = print_run(plan, names, result.report, tally, arguments.json, out);
  }
  if (result.failure.kind == FailureKind::kFolderStoppedAnswering) {
    std::fprintf(console.err, "zentaro: %s\n", failure_line(result.failure).c_str());
    return 1;
  }
  return status;
}

}  // namespace

std::string usage_text() {
  return "Usage: zentaro [FOLDER]\n"
         "       zentaro FILE...\n"
         "       zentaro --names LIST [--apply] [--json] [--order ORDER] [--reverse]\n"
         "               FOLDER | FILE...\n"
         "       zentaro --undo FOLDER [--json]\n"
         "Rename the files of a folder from a list of new names.\n"
         "\n"
         "In a window:\n"
         "  FOLDER          list the files of FOLDER (default: the current folder)\n"
         "  FILE...         list just these files, all of one folder\n"
         "\n"
         "Without a window:\n"
         "  --names LIST    print what the names in LIST (- for standard input) would do\n"
         "                  to the files, and change nothing\n"
         "  --apply         rename the files as planned and print what was done\n"
         "  --json          print the plan or the result as JSON lines\n"
         "  --order ORDER   pair the files in this order: name (the default), natural,\n"
         "                  modified or taken\n"
         "  --reverse       pair them in the reverse order\n"
         "  --undo FOLDER   take back the last run in FOLDER\n"
         "\n"
         "  --help          print this text and exit\n"
         "  --version       print the version and exit\n"
         "\n"
         "Exit status: 0 when every planned rename was done (without --apply: when the\n"
         "plan refuses no row), 1 when rows are refused or failed, 2 on bad usage or a\n"
         "list or folder that cannot be read.\n";
}

std::string version_text() { return "zentaro " ZENTARO_VERSION; }

std::optional<int> run_without_window(const Arguments& arguments, FileServices& files,
                                      Console console) {
  try {
    switch (arguments.mode) {
      case Arguments::Mode::kWindow:
        return std::nullopt;
      case Arguments::Mode::kHelp:
        std::fputs(usage_text().c_str(), console.out);
        return 0;
      case Arguments::Mode::kVersion:
        std::fprintf(console.out, "%s\n", version_text().c_str());
        return 0;
      case Arguments::Mode::kError:
        std::fprintf(console.err, "zentaro: %s (see zentaro --help)\n", arguments.error.c_str());
        return 2;
      case Arguments::Mode::kUndo:
        return take_back(arguments.paths.at(0), files, arguments.json, console);
      case Arguments::Mode::kPlan:
        return plan_or_run(arguments, files, console);
    }
  } catch (const std::exception& failure) {
    // Failures end the mode with one line, whatever threw them.
    std::fprintf(console.err, "zentaro: %s\n", failure.what());
  }
  return 2;
}

}  // namespace zentaro::cli
