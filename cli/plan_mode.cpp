/*
 * Pairs the files of a folder with new names, then either prints the planned fate of each row or
 * does the renames and prints their results. plan_or_run resolves the paths, loads the list while
 * it fills the listing, and builds a RenamePlan from both. From there print_plan shows the plan
 * alone, or run_moves does the work on a worker thread and print_run lays its report over the same
 * plan, row by row. Both printers fill one Tally, whose status becomes the return value, which
 * problems found after the run can still raise.
 */
#include "cli/plan_mode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cli/interrupts.h"
#include "cli/mode_failure.h"
#include "cli/row_lines.h"
#include "cli/start_paths.h"
#include "cli/template_names.h"
#include "core/batch_rename.h"
#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/listing_order.h"
#include "core/name_list.h"
#include "core/name_list_loader.h"
#include "core/rename_plan.h"
#include "core/run_journal.h"
#include "core/shown_name.h"
#include "wording/failure_text.h"
#include "wording/row_text.h"
#include "wording/run_rows.h"
#include "wording/run_summary.h"

namespace zentaro::cli {
namespace {

using wording::Tally;

// The cap is tested after each chunk of at most 65536 bytes, so an endless input is given up no
// more than one chunk past it.
std::string read_standard_input(std::FILE* in) {
  // The same cap as a list file's: the decoded text is checked again after.
  const std::size_t max_bytes = kNameListCapacity.bytes * 2 + 4;
  std::string bytes;
  char chunk[1 << 16];
  errno = 0;
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, in)) {
    bytes.append(chunk, got);
    if (bytes.size() > max_bytes) throw LoadError::too_large();
  }
  // fread returns 0 both at the end of the input and on an error. ferror tells them apart, so that
  // a list cut short by a failed read is not taken for a whole one.
  if (std::ferror(in)) {
    throw ModeFailure(
        wording::with_reason("не удаётся прочитать стандартный ввод", errno != 0 ? errno : EIO));
  }
  return bytes;
}

// Both sources report trouble as LoadError, including the cap in read_standard_input, and it
// leaves here as a ModeFailure. A ModeFailure from a failed read of standard input passes through
// unchanged.
std::string load_names(FileServices& files, const std::string& list, std::FILE* in) {
  try {
    if (list == "-") return list_text_from_bytes(read_standard_input(in));
    return load_list_file(files, list);
  } catch (const LoadError& error) {
    throw ModeFailure(wording::list_failure_line(error));
  }
}

// Names are paired with files by position, so this order decides which file gets which name.
// Without --order it is by name.
ListingOrder listing_order(const Arguments& arguments) {
  ListingOrder order;
  order.reverse = arguments.reverse;
  order.by = arguments.order.value_or(FileOrder::kName);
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
      throw ModeFailure("файлы лежат в разных папках (" + shown_name(paths.front()) + ", " +
                        shown_name(start.offending) + ")");
    case StartPaths::Problem::kFolderAmongFiles:
      throw ModeFailure(shown_name(start.offending) +
                        " — папка: укажите одну папку или файлы одной папки");
  }
  listing.set_selection(start.selection);
  ListingUpdate update = listing.prepare_fill();
  // Read before take() is given the update by move, because the message below still needs it.
  const int open_error = update.open_error;
  listing.take(std::move(update));
  if (!listing.opened_folder()) {
    throw ModeFailure(wording::unopened_folder_line(listing.folder(), open_error));
  }
  if (!start.selection) return;
  // The views point into the listing's own entries, so the listing must not be refilled while the
  // set is in use.
  const std::unordered_set<std::string_view> listed(listing.entries().begin(),
                                                    listing.entries().end());
  // The selection keeps the order of the paths, so one index serves both: for "a/x" and "a/y" it
  // holds "x" and "y", and if "y" is not listed, the message shows "a/y" as the user gave it.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!listed.count((*start.selection)[i])) {
      throw ModeFailure("этот файл нельзя переименовать: " + shown_name(paths[i]));
    }
  }
}

// Counts one row under its wording and under its code; summary_json prints the codes. Raising both
// together keeps the two tables at the same total.
void count_stay(Tally& tally, const std::string& reason, const char* code) {
  ++tally.stay_reasons[reason];
  ++tally.stay_codes[code];
}

// Leaves the object open: the caller adds its own fields and the closing brace. Rows count from 0
// in the code and from 1 in the output, so k = 0 prints "line":1.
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
  if (!row.after.empty()) {
    out += ',';
    append_json_name(out, "after", row.after);
  }
  if (const char* warning = row_warning(old_name, row)) {
    out += ",\"warning\":\"";
    out += warning;
    out += '"';
  }
}

// Fills the renamed, unchanged and stay counts of a tally whose totals the caller has already set.
// The summary has to come last, since it is built from what the loop counted.
int print_plan(const RenamePlan& plan, const NameList& names, Tally& tally, bool json, Lines& out) {
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    const PlannedRow row = plan.row(k, names);
    std::string& line = out.buffer();
    if (json) {
      append_json_row_start(line, k, plan.old_name(k), row);
      line += ",\"reason\":";
      append_json_string(line, wording::reason_text(row.fate));
      line += '}';
    } else {
      wording::append_plan_line(line, plan.old_name(k), row);
    }
    out.end_line();
    if (row.fate == RowFate::kRenamed) {
      ++tally.renamed;
    } else {
      // An unchanged row counts here and again under its reason below; print_run does the same, so
      // the two summaries can be compared.
      if (row.fate == RowFate::kUnchanged) ++tally.unchanged;
      count_stay(tally, wording::reason_text(row.fate), fate_code(row.fate));
    }
  }
  out.buffer() += json ? summary_json(tally, false) : wording::summary_line(tally, false);
  out.end_line();
  return tally.status();
}

// The worker writes `result` and this thread reads it only after on_worker has joined, so it needs
// no lock. The total for the progress is the number of pairs: 3 names for 5 files give 3. If the
// run throws, on_worker rethrows and no result is returned.
RunResult run_moves(const NameList& names, const FolderListing& listing, RunJournal* journal,
                    RunOptions options, RunControl& control, std::FILE* err) {
  RunResult result;
  on_worker(
      [&](RunControl& c) {
        // Nothing shows the folder after the run: its listing is not worked out.
        result = run_rename(names, listing, &c, journal, AfterRun::kReportOnly, options);
      },
      control, std::min(names.count(), listing.count()), wording::WorkCount::kRenamed, err);
  return result;
}

// Reads the plan and the report by the same index, so both must come from the same names, listing
// and chains setting. Rows the run did not reach are printed too, with a reason of their own.
int print_run(const RenamePlan& plan, const NameList& names, const RunReport& report, Tally& tally,
              bool json, Lines& out) {
  // A folder gone midway ends the run as Stop does: the rows after stay.
  tally.interrupted = report.interrupted || report.folder_gone != 0;
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    const PlannedRow planned = plan.row(k, names);
    const bool reached = report.reached(k);
    // The report is asked about a row only once it is reached. kStayed is a mere filler for the
    // others, which is why the branches below test `reached` as well.
    const RowState result = reached ? row_state(planned, report.outcome(k)) : RowState::kStayed;
    const int error = reached ? report.error(k) : 0;
    std::string reason;
    const char* result_code = "renamed";
    if (!reached) {
      reason = wording::kNotReached;
      result_code = "not_reached";
      ++tally.not_reached;
    } else if (result == RowState::kRenamed) {
      ++tally.renamed;
    } else if (result == RowState::kStayed) {
      reason = wording::reason_text(planned.fate);
      result_code = "stayed";
      if (planned.fate == RowFate::kUnchanged) ++tally.unchanged;
      count_stay(tally, reason, fate_code(planned.fate));
    } else {
      reason = std::strerror(error);
      result_code = "failed";
      // Failed rows share one code but keep the system's wording as their reason: two rows refused
      // with EACCES and one with ENOENT give "failed" a count of 3, and the reasons 2 and 1.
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
        line += wording::kBecomesHidden;
        line += ')';
      }
    } else if (reached && result == RowState::kStayed) {
      // What the plan foresaw, in its words.
      wording::append_plan_line(line, plan.old_name(k), planned);
    } else {
      wording::append_row_reason_line(line, plan.old_name(k), reason);
    }
    out.end_line();
  }
  out.buffer() += json ? summary_json(tally, true) : wording::summary_line(tally, true);
  out.end_line();
  return tally.status();
}

}  // namespace

// Returns the exit status. Whatever stops the work before there are rows to print leaves as an
// exception; once rows are printed, trouble is told on `err` after them.
int plan_or_run(const Arguments& arguments, FileServices& files, Console console) {
  // A run stops on Ctrl+C from the first moment: reading the list and the
  // folder, planning and writing the journal come before its first move.
  std::optional<RunControl> control;
  // Declared after `control` so that it is destroyed first: the old handler is back before the
  // flag it would set is gone. Without --apply both stay empty and Ctrl+C keeps its usual effect.
  std::optional<StopOnInterrupt> interrupt;
  if (arguments.apply) {
    control.emplace();
    interrupt.emplace(control->stop);
  }
  const StartPaths start = resolve_start_paths(files, arguments.paths);
  // The list is read while the folder is, where a thread can be had for it.
  std::future<NameList> loaded = std::async(std::launch::async | std::launch::deferred, [&] {
    // Runs on a thread of its own, or inside get() if the library defers it; an exception waits
    // for get() either way. On its own thread it uses `files` at the same time as the listing
    // below, so `files` must allow that. Without --names the list is empty.
    return arguments.names ? NameList(load_names(files, *arguments.names, console.in)) : NameList();
  });
  // Optional so that it can be built inside the try and still live after it.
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
  NameList names = loaded.get();
  if (unlisted) std::rethrow_exception(unlisted);
  const FolderListing& listing = *listed;
  // Has to wait for the filled listing, as the names are built from its entries.
  if (arguments.name_template) names = template_name_list(arguments, listing, console.err);
  RenamePlan plan(listing);
  plan.allow_chains(arguments.chains);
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
  // Without a journal nothing is renamed: this throws before any move.
  if (!journal) throw ModeFailure("журнал негде вести: не заданы ни XDG_STATE_HOME, ни HOME");
  RunOptions options;
  // Must match plan.allow_chains above, or print_run would set the report against a plan made by
  // other rules.
  options.chains = arguments.chains;
  const RunResult result = run_moves(names, listing, &*journal, options, *control, console.err);
  // One line of error is enough only when the report is empty. An interrupted run goes on to print
  // its rows even then, so that the user sees where it stopped.
  if (result.failure.kind != FailureKind::kNone && result.report.empty() &&
      !result.report.interrupted) {
    throw ModeFailure(wording::failure_line(result.failure));
  }
  int status = 0;
  {
    // The block ends the life of `out`, which flushes it, so the rows are written before the
    // messages on `err` below.
    Lines out(console.out);
    status = print_run(plan, names, result.report, tally, arguments.json, out);
  }
  if (result.failure.kind == FailureKind::kFolderStoppedAnswering) {
    std::fprintf(console.err, "zentaro: %s\n", wording::failure_line(result.failure).c_str());
    status = 1;
  }
  if (result.journal_error != 0) {
    std::fprintf(console.err, "zentaro: %s\n",
                 wording::run_unrecorded_line(result.journal_error).c_str());
    // The moves are already done, so a journal error cannot undo them; it only raises a status of
    // 0 to 1.
    status = std::max(status, 1);
  }
  // Only a warning: the status stays as it is.
  if (result.runs_forgotten > 0) {
    std::fprintf(console.err, "zentaro: предупреждение: %s\n", wording::kOldestRunsForgotten);
  }
  return status;
}

}  // namespace zentaro::cli
