#pragma once

#include <string>

#include "cli/output.h"

namespace zentaro {
class FileServices;
}

namespace zentaro::cli {

/// --undo: takes back the last run in `folder` that can be taken back
/// (stopped by Ctrl+C, from the first moment), prints each file it left
/// where it is and a summary, plain or as JSON lines. Returns 0 when every
/// file is back, else 1; throws ModeFailure when there is nothing to take
/// back or the journal cannot be used.
int take_back_last_run(const std::string& folder, FileServices& files, bool json, Console console);

}  // namespace zentaro::cli
