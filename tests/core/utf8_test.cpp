#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

TEST(Utf8, DecodesStrictlyAndJudgesWholeTexts) {
  struct Case {
    std::string text;
    char32_t first;      // decode_utf8(text, 0).code
    std::size_t length;  // and its length
    bool valid;          // is_valid_utf8(text)
  };
  const std::vector<Case> cases = {
      // group: well-formed
      {"a", U'a', 1, true},
      {"\xD0\x96", U'Ж', 2, true},
      {"\xC2\x85", 0x85, 2, true},        // NEL, a C1 control
      {"\xE2\x80\xA8", 0x2028, 3, true},  // line separator
      {"\xEF\xBB\xBF", 0xFEFF, 3, true},  // byte-order mark
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xED\x9F\xBF", 0xD7FF, 3, true},  // just below the surrogates
      // group: malformed, one byte at a time
      {"\x80", kNotUtf8, 1, false},          // a lone continuation byte
      {"\xC0\xAF", kNotUtf8, 1, false},      // overlong '/'
      {"\xC1\xBF", kNotUtf8, 1, false},      // overlong
      {"\xE0\x80\xAF", kNotUtf8, 1, false},  // overlong
      {"\xF0\x80\x80\xAF", kNotUtf8, 1, false},
      {"\xED\xA0\x80", kNotUtf8, 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", kNotUtf8, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", kNotUtf8, 1, false},
      {"\xFF", kNotUtf8, 1, false},
      {"\xD0", kNotUtf8, 1, false},  // cut short
      {"\xE2\x80", kNotUtf8, 1, false},
      {"\xE2\x28\xA1", kNotUtf8, 1, false},  // a continuation missing
      // group: whole texts
      {"ok \xD0\x96\xFF", U'o', 1, false},
      {"Глава 1: Начало", U'Г', 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    const Utf8Char first = decode_utf8(c.text, 0);
    EXPECT_EQ(first.code, c.first);
    EXPECT_EQ(first.length, c.length);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
  EXPECT_TRUE(is_valid_utf8(""));
}

}  // namespace
}  // namespace zentaro
