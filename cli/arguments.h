#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/listing_order.h"

namespace zentaro::cli {

/// What the command line asks for.
struct Arguments {
  enum class Mode {
    kWindow,   ///< open the window on `paths` (none: the current folder)
    kHelp,     ///< print the usage
    kVersion,  ///< print the version
    kPlan,     ///< plan `names` (or `name_template`'s) against `paths`; with `apply` run it
    kUndo,     ///< take back the last run in the folder `paths[0]`
    kError,    ///< not understood: `error` says why
  };

  Mode mode = Mode::kWindow;
  /// The folder, or the files of one folder, byte for byte as given.
  std::vector<std::string> paths;
  /// The list file of --names; "-" is standard input.
  std::optional<std::string> names;
  /// The pattern of --template, which builds the names from the files in
  /// place of --names; its counter starts at `start` and goes by `step`.
  std::optional<std::string> name_template;
  std::int64_t start = 1;
  std::int64_t step = 1;
  bool apply = false;
  bool json = false;
  /// The order in which the files are paired with the names.
  std::optional<FileOrder> order;
  bool reverse = false;
  /// A row may take the name of another listed file that the run renames
  /// first: shifts and swaps (RenamePlan::allow_chains).
  bool chains = false;
  /// For kError: what was not understood, one line in Russian without a
  /// period; what the user gave shown as shown_name shows it.
  std::string error;
};

/// Reads the arguments that follow the program's name, left to right:
/// `--help` (or `-h`) and `--version` end the reading with that action; `--`
/// makes every later argument a path, whatever it starts with. An option's
/// value follows it as the next argument or after '=' (`--names=LIST`).
/// Options that only the modes without a window take (--apply, --json,
/// --order, --reverse, --chains) need --names, --template or --undo
/// (--chains not --undo); --start and
/// --step need --template, which is checked here; --undo takes no other path.
/// Qt's own options are not read: the program takes none from the command line.
Arguments parse_arguments(const std::vector<std::string>& arguments);

/// The order's name on the command line ("name", "natural"...).
const char* order_name(FileOrder order);

}  // namespace zentaro::cli
