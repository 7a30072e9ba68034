#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "core/batch_rename.h"
#include "core/rename_plan.h"

namespace zentaro::cli {

/// A planned row as the file list's tooltip says it, each name as
/// shown_name shows it: "old → new" for a row that is renamed, with
/// " (файл станет скрытым)" when the file becomes hidden; else
/// "old: reason", followed by " (new)" when the name's line holds bytes
/// that are not UTF-8, so that those bytes show.
std::string plan_line(std::string_view old_name, const PlannedRow& row);
void append_plan_line(std::string& out, std::string_view old_name, const PlannedRow& row);

/// The warning on a row that is renamed: "hidden" when the file becomes
/// hidden (becomes_hidden); nullptr when there is none.
const char* row_warning(std::string_view old_name, const PlannedRow& row);

/// The fate's name in JSON: "renamed", "taken", "taken_by_later",
/// "repeated", "unchanged", "invalid", "outside_folder", "not_writable".
const char* fate_code(RowFate fate);

/// `bytes` as a JSON string: quoted and escaped, with every byte that is not
/// part of valid UTF-8 shown as U+FFFD.
void append_json_string(std::string& out, std::string_view bytes);

/// `"key":"value"` for a name; a name that is not valid UTF-8 also gets
/// `"key_bytes":"<base64 of its bytes>"`, so that it is never lost.
void append_json_name(std::string& out, const char* key, std::string_view bytes);

/// What happened to one row of a run, as the command line reports it.
enum class RowState {
  kRenamed,  ///< the file has its new name
  kStayed,   ///< the plan left it as it was, and so did the run
  kFailed,   ///< planned to be renamed, but the system refused
};

/// The row's result from what the plan said and what the run did.
RowState row_state(const PlannedRow& planned, const RowOutcome& outcome);

/// Counts of a plan or of a run, for the summary line.
struct Tally {
  std::size_t files = 0;        ///< files listed
  std::size_t rows = 0;         ///< rows paired with a name
  std::size_t renamed = 0;      ///< renamed, or to be renamed
  std::size_t unchanged = 0;    ///< rows whose name stays the same
  std::size_t not_reached = 0;  ///< rows a stopped run did not go through
  std::size_t extra_names = 0;  ///< names beyond the last file
  /// Rows that stay, by reason (the tooltip's words, or the system's).
  std::map<std::string, std::size_t> stay_reasons;
  /// The same rows by code (fate code, or "failed").
  std::map<std::string, std::size_t> stay_codes;
  bool interrupted = false;

  std::size_t stayed() const;
  /// 0 when nothing but unchanged names stays and nothing was left out;
  /// else 1.
  int status() const;
};

/// The summary line, without its line break: how many are (or will be)
/// renamed and how many stay, and why.
std::string summary_line(const Tally& tally, bool applied);

/// The summary as one JSON object, without its line break.
std::string summary_json(const Tally& tally, bool applied);

}  // namespace zentaro::cli
