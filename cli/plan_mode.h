#pragma once

#include "cli/arguments.h"
#include "cli/output.h"

namespace zentaro {
class FileServices;
}

namespace zentaro::cli {

/// --names: prints what the names do with the files, row by row and then a
/// summary, plain or as JSON lines; with --apply renames through `files`
/// first (the run journaled, stopped by Ctrl+C after the move under way) and
/// prints what was done. Returns 0 or 1 as run_without_window says; throws
/// ModeFailure for a list or folder that cannot be read and a run that
/// failed before its first move.
int plan_or_run(const Arguments& arguments, FileServices& files, Console console);

}  // namespace zentaro::cli
