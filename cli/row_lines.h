#pragma once

#include <string>
#include <string_view>

#include "core/batch_rename.h"
#include "core/rename_plan.h"
#include "wording/run_summary.h"

// The parts of the command line's lines that are codes rather than words:
// what JSON says of a row, and names written so that no byte is lost.
namespace zentaro::cli {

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

/// The summary as one JSON object, without its line break.
std::string summary_json(const wording::Tally& tally, bool applied);

}  // namespace zentaro::cli
