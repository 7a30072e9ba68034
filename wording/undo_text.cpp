/*
 * Words the taking back of a run: the question after an interrupted run, the counts and warnings
 * after an undo, and the reasons why a file or folder could not be handled. Most functions return
 * a new string, while recovery_reason() returns a plain pointer.
 */
#include "wording/undo_text.h"

#include <cstring>

#include "core/shown_name.h"
#include "wording/number_text.h"

namespace zentaro::wording {

std::string interrupted_run_question(const std::string& folder, std::size_t moved,
                                     std::size_t planned) {
  return "Переименование в папке " + shown_name(folder) + " было прервано: переименовано " +
         grouped_number(moved) + " из " + grouped_number(planned) +
         ".\n\nВернуть файлам прежние имена? Если нет, файлы останутся как есть.";
}

std::string undo_failed_message(std::size_t failed, std::size_t moves) {
  return "Не удалось вернуть прежние имена: " + grouped_number(failed) + " из " +
         grouped_number(moves);
}

std::string undo_unrecorded_message(int error) {
  return std::string("Журнал не записал, что сделала отмена (") + std::strerror(error) + ")";
}

std::string undo_unrecorded_line(int error) {
  return std::string("предупреждение: журнал не записал, что сделала отмена (") +
         std::strerror(error) + ")";
}

// For kMoveRefused the pointer comes from std::strerror(), whose buffer a later call may
// overwrite, so use or copy the text at once. The other results are literals and stay valid.
const char* recovery_reason(const RecoveryProblem& problem) {
  switch (problem.reason) {
    case RecoveryProblem::Reason::kChanged:
      return "под этим именем теперь другой файл";
    case RecoveryProblem::Reason::kNotFound:
      return "файл не найден";
    case RecoveryProblem::Reason::kOldNameTaken:
      return "прежнее имя занято";
    case RecoveryProblem::Reason::kMoveRefused:
      return std::strerror(problem.error);
  }
  // Reached only if `reason` holds none of the listed values; the caller still gets a valid, empty
  // string.
  return "";
}

std::string nothing_to_undo_line(const std::string& folder) {
  return "в папке " + shown_name(folder) + " нет переименований, которые можно отменить";
}

std::string wrong_folder_line(const std::string& folder) {
  return shown_name(folder) + ": это не та папка, где шло переименование";
}

}  // namespace zentaro::wording
