#include "core/name_list_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/name_list.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::write_file;

struct LoadCase {
  const char* label;
  std::string bytes;
  std::string text;  // with CR LF breaks
  std::vector<std::string> names;
};

// Keeps test names readable in CTest.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

class ListFileLoading : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ListFileLoading, NormalisesBreaksAndGivesTheNames) {
  const LoadCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "list.txt", c.bytes);
  PosixFileServices files;

  std::string crlf = load_list_file(files, dir / "list.txt", LineBreak::kCrLf);
  EXPECT_EQ(crlf, c.text);
  std::string lf = load_list_file(files, dir / "list.txt", LineBreak::kLf);

  for (const auto& [text, line_break] : {std::pair{crlf, "\r\n"}, std::pair{lf, "\n"}}) {
    SCOPED_TRACE(line_break[0] == '\r' ? "CR LF" : "LF");
    NameList list(text, line_break);
    std::vector<std::string> names;
    for (std::size_t k = 0; k < list.count(); ++k) names.emplace_back(list.name(k));
    EXPECT_EQ(names, c.names);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ListFileLoading,
    ::testing::Values(
        LoadCase{"crlf", "a\r\nb\r\n", "a\r\nb\r\n", {"a", "b"}},
        LoadCase{"crlf_extra_break", "a\r\nb\r\n\r\n", "a\r\nb\r\n\r\n", {"a", "b", ""}},
        LoadCase{"lf", "a\nb\n", "a\r\nb\r\n", {"a", "b"}},
        LoadCase{"cr", "a\rb\r", "a\r\nb\r\n", {"a", "b"}},
        LoadCase{"lf_cr_is_two_breaks", "a\n\rb", "a\r\n\r\nb", {"a", "", "b"}},
        LoadCase{"mixed", "a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd", {"a", "b", "c", "d"}},
        LoadCase{"empty_file", "", "", {}},
        LoadCase{"stops_at_zero_byte", "a\r\nb\0c\r\nd", "a\r\nb", {"a", "b"}},
        LoadCase{"utf8_mark_dropped", "\xEF\xBB\xBFphoto\nx", "photo\r\nx", {"photo", "x"}},
        LoadCase{"utf16le_decoded",
                 std::string("\xFF\xFE\x36\x04"
                             "a\0\n\0b\0",
                             10),
                 "жa\r\nb",
                 {"жa", "b"}},
        LoadCase{"utf16be_decoded",
                 std::string("\xFE\xFF\0a\0\r\0\n\xD8\x3D\xDE\x00", 12),
                 "a\r\n\xF0\x9F\x98\x80",
                 {"a", "\xF0\x9F\x98\x80"}},
        LoadCase{"no_mark_taken_byte_for_byte",
                 "caf\xE9\r\n \xFF ",
                 "caf\xE9\r\n \xFF ",
                 {"caf\xE9", " \xFF "}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ListFileLoadingFailures, GiveTheExactMessages) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ::mkdir((dir / "folder").c_str(), 0700);
  write_file(dir / "big.txt", std::string(101, 'x'));
  write_file(dir / "fits.txt", std::string(100, 'x'));
  PosixFileServices files;

  struct Case {
    std::string path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {dir / "missing.txt", "Cannot open file " + (dir / "missing.txt")},
      {dir / "folder", "Cannot open file " + (dir / "folder")},
      {dir / "fifo", "Cannot open file " + (dir / "fifo")},  // no writer: must not hang
      {"/dev/zero", "Cannot open file /dev/zero"},           // must not read without end
      {dir / "big.txt", "Text exceeds memo capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      load_list_file(files, c.path, LineBreak::kCrLf, 100);
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  EXPECT_EQ(load_list_file(files, dir / "fits.txt", LineBreak::kCrLf, 100).size(), 100u);
}

}  // namespace
}  // namespace zentaro
