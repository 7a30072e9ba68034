#pragma once

#include <string>
#include <string_view>

#include "core/file_dates.h"
#include "core/listing_order.h"
#include "core/rename_plan.h"

namespace zentaro::wording {

/// The warning on a row whose file a run makes hidden.
inline constexpr const char* kBecomesHidden = "файл станет скрытым";
/// Before the file whose name a row takes, which moves away first.
inline constexpr const char* kAfter = ", после ";
/// There are more names than files: the window's message, and part of the
/// command line's summary.
inline constexpr const char* kTooManyNames = "Число строк превышает количество файлов";

/// Why a planned row stays as it is; empty for a row that is renamed.
const char* reason_text(RowFate fate);

/// A planned row as the file list's tooltip and the command line say it,
/// each name as shown_name shows it: "old → new" for a row that is renamed,
/// with " (файл станет скрытым)" when the file becomes hidden and ", после
/// other" when it takes the name of the file `other` moves away first; else
/// "old: reason", followed by " (new)" when the name's line holds bytes
/// that are not UTF-8, so that those bytes show.
std::string plan_line(std::string_view old_name, const PlannedRow& row);
void append_plan_line(std::string& out, std::string_view old_name, const PlannedRow& row);

/// Where a row was put in an order `by` dates, in this machine's local time:
/// "снято 2021-05-01 10:00" by the date taken, "изменено 2021-05-01 10:00"
/// by the modification time, the latter followed by " (нет даты съёмки — по
/// дате изменения)" for a file ordered by the date taken that had none.
std::string order_date_text(const FileDate& date, FileOrder by);

}  // namespace zentaro::wording
