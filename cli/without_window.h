#pragma once

#include <optional>
#include <string>

#include "cli/arguments.h"
#include "cli/output.h"

namespace zentaro {
class FileServices;
}

namespace zentaro::cli {

/// The text `--help` prints.
std::string usage_text();

/// The text `--version` prints: "zentaro" and the version.
std::string version_text();

/// Answers every mode but the window: prints the usage, the version, the
/// plan or the run's result to `console.out`, and any failure as one line to
/// `console.err`, in Russian as the plan's lines are; returns the exit status
/// (0 all done, or a plan without a refusal; 1 rows refused, failed or left
/// out; 2 bad usage, a list or folder that cannot be read, or output that
/// could not be written: told after the mode's work is done and journaled).
/// Nothing for the window's mode. With --apply it renames through `files`;
/// SIGINT then ends the run after the move under way, and a progress line
/// goes to `console.err` when it is a terminal and the run takes longer than
/// half a second.
std::optional<int> run_without_window(const Arguments& arguments, FileServices& files,
                                      Console console = {});

/// Called first thing: a standard stream the program was started without
/// (`>&-`) gets a descriptor that fails every use of it, so that no file
/// the program opens takes its number.
void keep_standard_streams_apart();

}  // namespace zentaro::cli
