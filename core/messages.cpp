/*
 * Maps a row's planned fate to the Russian text shown for it, with both kinds of taken name
 * sharing one text.
 */
#include "core/messages.h"

#include "core/rename_plan.h"

namespace zentaro::messages {

const char* reason_text(RowFate fate) {
  // With no default case, a compiler can warn when a new fate has no text here.
  switch (fate) {
    case RowFate::kTakenByStayingFile:
    case RowFate::kTakenByLaterFile:
      return "имя уже занято";
    case RowFate::kRepeated:
      return "имя повторяется";
    case RowFate::kUnchanged:
      return "имя не меняется";
    case RowFate::kInvalid:
      return "недопустимое имя";
    case RowFate::kOutsideFolder:
      return "вне папки";
    case RowFate::kNotWritable:
      return "нет прав на запись";
    case RowFate::kRenamed:
      break;
  }
  return "";
}

}  // namespace zentaro::messages
