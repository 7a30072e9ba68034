/*
 * Pins the two wordings of a Failure, failure_message for the window and failure_line for the
 * command line, by running one table of cases through both. The expected texts are put together
 * from the same isolated folder name and system error texts. A second test covers the message that
 * lists files left under temporary names.
 */
#include "wording/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zentaro::wording {
namespace {

// U+2068 and U+2069 are Unicode's directional isolates: a right-to-left name between them cannot
// reorder the words around it.
std::string isolated(const std::string& name) { return "\u2068" + name + "\u2069"; }

// Each kind in the window's words and in the command line's: a kind worded
// as another would tell the user the wrong thing about the files.
TEST(FailureWords, SayEachKindInTheWindowAndOnTheCommandLine) {
  const std::string folder = isolated("/фото");
  // Copied into strings because a later strerror call may overwrite its buffer, and asked for at
  // run time because the text depends on the system and locale.
  const std::string refused = std::strerror(EACCES);
  const std::string gone = std::strerror(EHOSTDOWN);
  // The two wordings differ in more than style: kNone has an empty message but still a line, and
  // the detail "disk full" replaces the system's reason in the window only.
  const struct {
    const char* label;
    Failure failure;
    std::string message;
    std::string line;
  } cases[] = {
      {"none", {FailureKind::kNone, "/фото", "", 0}, "", "переименование не удалось"},
      {"folder_unavailable",
       {FailureKind::kFolderUnavailable, "/фото", "", EACCES},
       "Не удалось открыть папку " + folder,
       "не удаётся открыть папку " + folder + ": " + refused},
      {"journal_unavailable",
       {FailureKind::kJournalUnavailable, "/фото", "", EACCES},
       "Не удалось записать журнал " + folder + " (" + refused + "), файлы не тронуты",
       "не удаётся записать журнал " + folder + ": " + refused + "; ничего не переименовано"},
      {"journal_unavailable_with_detail",
       {FailureKind::kJournalUnavailable, "/фото", "disk full", EACCES},
       "Не удалось записать журнал " + folder + " (disk full), файлы не тронуты",
       "не удаётся записать журнал " + folder + ": " + refused + "; ничего не переименовано"},
      {"folder_busy",
       {FailureKind::kFolderBusy, "/фото", "", 0},
       "В папке уже идёт переименование: " + folder,
       "в папке уже идёт переименование"},
      {"out_of_memory",
       {FailureKind::kOutOfMemory, "/фото", "", 0},
       "Не хватило памяти, работа с папкой " + folder + " прервана",
       "недостаточно памяти"},
      {"folder_stopped_answering",
       {FailureKind::kFolderStoppedAnswering, "/фото", "", EHOSTDOWN},
       "Папка перестала отвечать: " + folder + " (" + gone + ")",
       "Папка перестала отвечать: " + folder + ": " + gone},
      {"other_with_detail",
       {FailureKind::kOther, "/фото", "Cannot open the collation", 0},
       "Работа с папкой " + folder + " прервана: Cannot open the collation",
       "Cannot open the collation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(failure_message(c.failure), c.message);
    EXPECT_EQ(failure_line(c.failure), c.line);
  }
}

TEST(FailureWords, NameEveryFileLeftAtATemporaryName) {
  // A line break inside a name is shown as ⟨U+000A⟩, so it cannot split the message, and each name
  // is isolated separately.
  EXPECT_EQ(left_at_temporary_message({"a.tmp", "b\n.tmp"}),
            "Не удалось сменить регистр имени, файлы остались под временными именами (их вернёт "
            "отмена переименования): " +
                isolated("a.tmp") + ", " + isolated("b⟨U+000A⟩.tmp"));
}

}  // namespace
}  // namespace zentaro::wording
