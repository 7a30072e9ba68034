/*
 * Turns failure values into finished Russian text for two outlets: messages for the window and
 * shorter lines for the command line. Each function picks its wording by the kind of failure,
 * passes paths and file names through the shown-name helpers, and adds the system's words for an
 * error number. The command-line functions mostly go through with_reason(), which drops the reason
 * when the number is 0, while the window functions call std::strerror() directly. No state is kept
 * between calls, so the functions can be called in any order.
 */
#include "wording/failure_text.h"

#include <cstring>

#include "core/shown_name.h"

namespace zentaro::wording {
namespace {

// Shared by failure_message() and failure_line(), so both outlets name this failure in the same
// words.
constexpr const char* kFolderStoppedAnswering = "Папка перестала отвечать";

}  // namespace

// Takes `text` by value, so a temporary built by the caller is extended in place and handed back.
// The zero test keeps a failure without a system error from ending in a meaningless reason.
std::string with_reason(std::string text, int error) {
  if (error != 0) {
    text += ": ";
    // std::strerror() may reuse its buffer on a later call, so its words are copied into `text` at
    // once.
    text += std::strerror(error);
  }
  return text;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// here when a new kind is added. kNone leaves the switch and gives an empty string, which a caller
// can test for.
std::string failure_message(const Failure& failure) {
  const std::string folder = shown_name(failure.path);
  switch (failure.kind) {
    case FailureKind::kFolderUnavailable:
      return "Не удалось открыть папку " + folder;
    // `detail` takes precedence; the system's words for `error` stand in only when it is empty.
    case FailureKind::kJournalUnavailable:
      return "Не удалось записать журнал " + folder + " (" +
             (failure.detail.empty() ? std::strerror(failure.error) : failure.detail) +
             "), файлы не тронуты";
    case FailureKind::kFolderBusy:
      return "В папке уже идёт переименование: " + folder;
    case FailureKind::kOutOfMemory:
      return "Не хватило памяти, работа с папкой " + folder + " прервана";
    case FailureKind::kFolderStoppedAnswering:
      return std::string(kFolderStoppedAnswering) + ": " + folder + " (" +
             std::strerror(failure.error) + ")";
    case FailureKind::kOther:
      return "Работа с папкой " + folder + " прервана: " + failure.detail;
    case FailureKind::kNone:
      break;
  }
  return {};
}

// Unlike failure_message(), this gives a non-empty line even for kNone, so it cannot be used to
// test whether a run failed.
std::string failure_line(const Failure& failure) {
  switch (failure.kind) {
    case FailureKind::kJournalUnavailable:
      return with_reason("не удаётся записать журнал " + shown_name(failure.path), failure.error) +
             "; ничего не переименовано";
    case FailureKind::kFolderBusy:
      return kRunUnderWayLine;
    case FailureKind::kFolderUnavailable:
      return unopened_folder_line(failure.path, failure.error);
    case FailureKind::kOutOfMemory:
      return kOutOfMemoryLine;
    case FailureKind::kFolderStoppedAnswering:
      return with_reason(std::string(kFolderStoppedAnswering) + ": " + shown_name(failure.path),
                         failure.error);
    case FailureKind::kOther:
    case FailureKind::kNone:
      break;
  }
  // A non-empty `detail` becomes the whole line, with nothing put before it. With an empty
  // `detail` and error 0, the line is just "переименование не удалось".
  return failure.detail.empty() ? with_reason("переименование не удалось", failure.error)
                                : failure.detail;
}

std::string unopened_folder_line(const std::string& folder, int error) {
  return with_reason("не удаётся открыть папку " + shown_name(folder), error);
}

std::string unreadable_folder_message(const std::string& folder, int error) {
  return "Не удалось прочитать папку " + shown_name(folder) + ": " + std::strerror(error);
}

// An empty list would leave the text ending in ": " with nothing after it, so this is meant for at
// least one name.
std::string left_at_temporary_message(const std::vector<std::string>& names) {
  std::string text =
      "Не удалось сменить регистр имени, файлы остались под временными именами (их вернёт отмена "
      "переименования): ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes before each name but the first, so two names get one comma and a single
    // name gets none.
    if (i > 0) text += ", ";
    append_shown_name(text, names[i]);
  }
  return text;
}

std::string run_unrecorded_message(int error) {
  // The std::string wrapper is needed: a literal and the pointer from std::strerror() cannot be
  // added to each other.
  return std::string("Журнал не записал, чем кончилось переименование (") + std::strerror(error) +
         "). Отменить его всё равно можно.";
}

std::string run_unrecorded_line(int error) {
  return std::string("предупреждение: журнал не записал, чем кончилось переименование (") +
         std::strerror(error) + "); отменить его всё равно можно";
}

// Only kCannotWrite reaches the final return, and only there is the error number used; the other
// problems are explained by their kind alone.
std::string journal_failure_line(const JournalError& error) {
  switch (error.problem()) {
    case JournalProblem::kFolderBusy:
      return kRunUnderWayLine;
    case JournalProblem::kDamaged:
      return "журнал повреждён: " + shown_name(error.path());
    case JournalProblem::kFolderNotOwn:
      return "журнал не используется: папка " + shown_name(error.path()) +
             " принадлежит другому пользователю";
    case JournalProblem::kFolderOpenToOthers:
      return "журнал не используется: в папку " + shown_name(error.path()) + " могут писать другие";
    case JournalProblem::kFolderNotPlain:
      return "журнал не используется: " + shown_name(error.path()) + " — ссылка или не папка";
    case JournalProblem::kCannotWrite:
      break;
  }
  return with_reason("не удаётся записать журнал " + shown_name(error.path()), error.error());
}

std::string list_failure_line(const LoadError& error) {
  switch (error.kind()) {
    case LoadError::Kind::kCannotOpen:
      return with_reason("не удаётся открыть список " + shown_name(error.path()), error.error());
    case LoadError::Kind::kTooLarge:
      return "в списке больше текста, чем вмещает редактор имён";
    case LoadError::Kind::kOther:
      break;
  }
  // Here the reason is the exception's own what() text, and neither the path nor the error number
  // is added.
  return std::string("не удаётся прочитать список: ") + error.what();
}

}  // namespace zentaro::wording
