#include "wording/undo_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zentaro::wording {
namespace {

// A folder's name is text to show, never a pattern: a '%1' or '%2' in it
// stays as it is, and the counts go where the question puts them.
TEST(InterruptedRunQuestion, ShowsTheFolderAsItIsAndTheCounts) {
  const struct {
    std::string folder;
    std::string shown;
  } cases[] = {
      {"/фото", "\u2068/фото\u2069"},
      {"/100%1 и %2", "\u2068/100%1 и %2\u2069"},
      {"/a%3%", "\u2068/a%3%\u2069"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(interrupted_run_question(c.folder, 7, 12),
              "Переименование в папке " + c.shown +
                  " было прервано: переименовано 7 из 12.\n\nВернуть файлам прежние имена? "
                  "Если нет, файлы останутся как есть.");
  }
}

}  // namespace
}  // namespace zentaro::wording
