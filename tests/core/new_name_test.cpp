/*
 * Checks the verdict check_new_name gives from the text of a name alone; no folder is made or
 * opened. One table pairs each name with its verdict, and one loop asks for them all with the same
 * length limit. Going up is judged along the way and not only by where the path ends: "sub/../x"
 * is valid, while "sub/../../x" is outside, because its second ".." climbs above the folder.
 */
#include "core/new_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

TEST(NewName, VerdictsWithoutTheFileSystem) {
  struct Case {
    // A std::string and not a char pointer, so that a name can hold a NUL: the case built with
    // length 3 keeps the byte after it.
    std::string name;
    NameVerdict verdict;
  };
  // Some literals are cut in two because a hex escape takes in every hex digit that follows:
  // "\x85b" would be one escape, not the byte 85 and a b.
  const std::vector<Case> cases = {
      // group: names inside the folder
      {"photo.jpg", NameVerdict::kValid},
      {"sub/x.jpg", NameVerdict::kValid},
      {"sub/deeper/x", NameVerdict::kValid},
      {"sub/../x", NameVerdict::kValid},
      {"./x", NameVerdict::kValid},
      {"sub//x", NameVerdict::kValid},
      {"   .txt", NameVerdict::kValid},
      {".txt", NameVerdict::kValid},
      {"...", NameVerdict::kValid},
      {"Фото 1.jpg", NameVerdict::kValid},
      {"\xFF\xFE.bin", NameVerdict::kValid},  // not UTF-8: the file system decides
      {"a\xC2\xA0"
       "b",
       NameVerdict::kValid},  // no-break space shows
      {"\xE2\x80\xA8", NameVerdict::kInvalid},
      // group: names that leave the folder
      {"..", NameVerdict::kOutsideFolder},
      {"../x", NameVerdict::kOutsideFolder},
      {"sub/../../x", NameVerdict::kOutsideFolder},
      {"../sub/x", NameVerdict::kOutsideFolder},
      {"../../../../../../tmp/x", NameVerdict::kOutsideFolder},
      {"./../x", NameVerdict::kOutsideFolder},
      // group: not a name of a file in the folder
      {"", NameVerdict::kInvalid},
      {"/tmp/x", NameVerdict::kInvalid},
      {".", NameVerdict::kInvalid},
      {"sub/", NameVerdict::kInvalid},
      {"sub/..", NameVerdict::kInvalid},
      {"sub/.", NameVerdict::kInvalid},
      {std::string(256, 'n'), NameVerdict::kInvalid},
      {"sub/" + std::string(256, 'n'), NameVerdict::kInvalid},
      {std::string(255, 'n'), NameVerdict::kValid},
      // group: characters that show no line of their own
      {std::string("a\0b", 3), NameVerdict::kInvalid},
      {"a\tb", NameVerdict::kInvalid},
      {"a\nb", NameVerdict::kInvalid},
      {"a\rb", NameVerdict::kInvalid},
      {"a\fb", NameVerdict::kInvalid},
      {"a\vb", NameVerdict::kInvalid},
      {"a\x1F", NameVerdict::kInvalid},
      {"a\x7F", NameVerdict::kInvalid},
      {"a\xC2\x85"
       "b",
       NameVerdict::kInvalid},  // NEL
      {"a\xC2\x80", NameVerdict::kInvalid},
      {"a\xC2\x9F", NameVerdict::kInvalid},
      {"a\xE2\x80\xA8"
       "b",
       NameVerdict::kInvalid},
      {"a\xE2\x80\xA9"
       "b",
       NameVerdict::kInvalid},
      {"a\xE2\x80\xA7", NameVerdict::kValid},  // hyphenation point, shows
  };
  for (const Case& c : cases) {
    // Printed quoted and with control bytes escaped, so a failing name that holds a tab or a line
    // break can still be read.
    SCOPED_TRACE(::testing::PrintToString(c.name));
    // The length cases are built around this limit: 255 bytes pass, 256 do not.
    EXPECT_EQ(check_new_name(c.name, 255), c.verdict);
  }
}

}  // namespace
}  // namespace zentaro
