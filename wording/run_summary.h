#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace zentaro::wording {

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

/// What a count of work under way counts.
enum class WorkCount {
  kRenamed,    ///< files a run renamed
  kTakenBack,  ///< files an undo put back at their old names
  kDatesRead,  ///< files whose dates were read for the order
  kFileDataRead,  ///< files whose data a name pattern takes were read
};

/// "<what> <done> из <total>", the numbers as the caller writes them: the
/// progress of the window and of the command line, and the undo's summary.
std::string count_text(WorkCount what, std::string_view done, std::string_view total);

}  // namespace zentaro::wording
