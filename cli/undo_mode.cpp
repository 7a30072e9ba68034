/*
 * Undoes the run that the folder's history offers next and reports how it went. The journal and
 * the folder are opened first, the run is picked, and a worker takes it back into `result`, which
 * the rest only reads. Whatever leaves nothing to report is thrown as ModeFailure before the first
 * line reaches `console.out`. After that, trouble shows in the rows, the summary and the exit
 * status instead.
 */
#include "cli/undo_mode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "cli/interrupts.h"
#include "cli/mode_failure.h"
#include "cli/row_lines.h"
#include "core/file_services.h"
#include "core/run_history.h"
#include "core/run_journal.h"
#include "core/run_recovery.h"
#include "wording/failure_text.h"
#include "wording/run_rows.h"
#include "wording/run_summary.h"
#include "wording/undo_text.h"

namespace zentaro::cli {

int take_back_last_run(const std::string& folder_path, FileServices& files, bool json,
                       Console console) {
  // Ctrl+C stops the undo from the first moment, before its first move.
  RunControl control;
  // Declared after `control`, so it is destroyed before the flag it was given.
  StopOnInterrupt interrupt(control.stop);
  std::optional<RunJournal> journal = RunJournal::open_default();
  if (!journal) {
    throw ModeFailure("журнал не найден: не заданы ни XDG_STATE_HOME, ни HOME");
  }
  std::unique_ptr<FolderHandle> folder = files.open_folder(folder_path);
  // errno is read straight after the failed open; a call in between could replace the reason.
  if (!folder) throw ModeFailure(wording::unopened_folder_line(folder_path, errno));
  RunHistory history(*journal);
  TakeBackResult result;
  try {
    // The try spans both the history read and the undo, so a JournalError from either ends as the
    // same kind of ModeFailure.
    const std::vector<HistoryRun> runs = history.runs_of(*folder);
    const HistoryRun* next = RunHistory::next_to_take_back(runs);
    if (!next) {
      // With no candidate, a run still under way gets its own message: "nothing to undo" would
      // mislead while files are being renamed.
      const bool busy = std::any_of(runs.begin(), runs.end(), [](const HistoryRun& run) {
        return run.state == HistoryRun::State::kUnderWay;
      });
      if (busy) throw ModeFailure(wording::kRunUnderWayLine);
      throw ModeFailure(wording::nothing_to_undo_line(folder_path));
    }
    const std::string id = next->summary.id;
    const std::size_t rows = next->planned;
    // The lambda fills `result` by reference, so the switch below relies on the work being over
    // when on_worker returns.
    on_worker([&](RunControl& c) { result = history.take_back(*folder, id, &c); }, control, rows,
              wording::WorkCount::kTakenBack, console.err);
  } catch (const JournalError& error) {
    throw ModeFailure(wording::journal_failure_line(error));
  }
  switch (result.outcome) {
    case TakeBackResult::Outcome::kDone:
      break;
    case TakeBackResult::Outcome::kAlreadyTakenBack:
      throw ModeFailure(wording::kAlreadyTakenBackLine);
    // A newer run in the way is told in the same words as no run found.
    case TakeBackResult::Outcome::kNewerRunStands:
    case TakeBackResult::Outcome::kNotFound:
      throw ModeFailure(wording::nothing_to_undo_line(folder_path));
  }
  const RecoveryReport& report = result.report;
  if (report.wrong_folder) throw ModeFailure(wording::wrong_folder_line(folder_path));
  const RunLog& log = *result.log;

  Lines out(console.out);
  for (const RecoveryProblem& problem : report.problems) {
    const RunRow* row = log.find(problem.row);
    // An empty `where` falls back to the name the run gave the file. If the log has no such row,
    // `where` is shown as it is and the old name stays blank.
    const std::string& at = problem.where.empty() && row ? row->new_name : problem.where;
    const std::string old_name = row ? row->old_name : std::string();
    std::string& line = out.buffer();
    if (json) {
      line += "{\"kind\":\"row\",\"line\":" + std::to_string(problem.row + 1) + ',';
      append_json_name(line, "new", at);
      line += ',';
      append_json_name(line, "old", old_name);
      line += ",\"result\":\"stayed\",\"reason\":";
      append_json_string(line, wording::recovery_reason(problem));
      line += ",\"errno\":" + std::to_string(problem.error) + '}';
    } else {
      wording::append_undo_problem_line(line, at, old_name, problem);
    }
    out.end_line();
  }
  const bool journal_failed = result.journal_error != 0;
  // Ctrl+C and a folder that stopped answering both count as stopped, so "interrupted" in the JSON
  // is true for either.
  const bool stopped = report.interrupted || report.folder_gone != 0;
  // 0 needs all three: no problems, no stop, no journal error. Ten files back with the journal
  // failing still gives 1.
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
    summary +=
        wording::count_text(wording::WorkCount::kTakenBack, std::to_string(report.taken_back),
                            std::to_string(report.found_moved));
    if (stopped) summary += ", остановлено";
  }
  out.end_line();
  out.flush();
  // Goes to stderr in JSON mode too, as the summary shows this case only as a stop, without its
  // cause.
  if (report.folder_gone != 0) {
    const Failure gone{FailureKind::kFolderStoppedAnswering, folder_path, {}, report.folder_gone};
    std::fprintf(console.err, "zentaro: %s\n", wording::failure_line(gone).c_str());
  }
  if (journal_failed) {
    std::fprintf(console.err, "zentaro: %s\n",
                 wording::undo_unrecorded_line(result.journal_error).c_str());
  }
  return status;
}

}  // namespace zentaro::cli
