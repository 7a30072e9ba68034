/*
 * Checks the editable text behind a list of names: how it is divided into lines and names, and how
 * it stays right through edits, copies and moves. Lines and names are not the same: an empty last
 * line is no name, and a name is cut at a maximum length while its line is not. Most tests edit a
 * NameList and then compare it with split_lines, which divides the whole text afresh, so a line
 * offset left stale by an edit shows up. NameList itself breaks only at LF; the last suite covers
 * normalize_line_breaks, which turns the other breaks into LF.
 */
#include "core/name_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zentaro {
namespace {

std::vector<std::string> names_of(const NameList& list) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < list.count(); ++k) names.emplace_back(list.name(k));
  return names;
}

// Goes by line_count(), not count(): "a\nb\n" has three lines, the last one empty, but two names.
// An empty text has one line and no name.
std::vector<std::string> lines_of(const NameList& list) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < list.line_count(); ++k) lines.emplace_back(list.line(k));
  return lines;
}

// The reference the model must agree with: a plain split at every '\n'.
std::vector<std::string> split_lines(const std::string& text) {
  // Starting with one empty line makes "" give one line and lets a final break leave an empty line
  // behind it.
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

struct CountCase {
  const char* label;
  std::string text;
  std::vector<std::string> names;
};

// Keeps test names readable in CTest.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.label; }

class NameListCounting : public ::testing::TestWithParam<CountCase> {};

TEST_P(NameListCounting, SplitsLinesAndDropsOneTrailingEmptyLine) {
  const CountCase& c = GetParam();
  NameList list(c.text);
  EXPECT_EQ(names_of(list), c.names);
  // The expected lines are worked out from the text, so a case has to list only its names.
  EXPECT_EQ(lines_of(list), split_lines(c.text));
  // The same text reached by edits counts the same way.
  NameList edited;
  // Inserting into an empty list takes the editing path instead of the constructor's, and both
  // must count alike.
  edited.insert(0, c.text);
  EXPECT_EQ(names_of(edited), c.names);
}

// CR and U+2028 stay inside a name here, so a text with such breaks has to be normalised before it
// becomes a list.
INSTANTIATE_TEST_SUITE_P(
    Rules, NameListCounting,
    ::testing::Values(CountCase{"empty", "", {}}, CountCase{"one_name_no_break", "a", {"a"}},
                      CountCase{"one_trailing_break_is_no_name", "a\nb\n", {"a", "b"}},
                      CountCase{
                          "two_trailing_breaks_make_an_empty_name", "a\nb\n\n", {"a", "b", ""}},
                      CountCase{"only_a_break_is_one_empty_name", "\n", {""}},
                      CountCase{"blank_lines_inside_are_names", "a\n\nb", {"a", "", "b"}},
                      CountCase{"blanks_are_kept", "  a \n\tb", {"  a ", "\tb"}},
                      CountCase{"cr_is_no_break", "a\rb\n", {"a\rb"}},
                      CountCase{"separators_2028_are_no_break_here", "a\u2028b", {"a\u2028b"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameList, CutsLongNamesAtCharacterLimitWithoutSplittingUtf8) {
  const std::string ascii(NameList::kMaxNameChars + 10, 'x');
  // Two-byte letters: the cut must land between characters, not bytes.
  std::string cyrillic;
  for (std::size_t i = 0; i < NameList::kMaxNameChars + 3; ++i) cyrillic += "ж";
  const std::string exact(NameList::kMaxNameChars, 'y');

  NameList list(ascii + "\n" + cyrillic + "\n" + exact);
  ASSERT_EQ(list.count(), 3u);
  EXPECT_EQ(list.name(0), std::string(NameList::kMaxNameChars, 'x'));
  // The limit counts characters while size() counts bytes, and ж takes two, so the cut name is
  // twice the limit in bytes. A cut by bytes would keep only half the letters.
  EXPECT_EQ(list.name(1).size(), NameList::kMaxNameChars * 2);
  EXPECT_EQ(list.name(1).substr(0, 4), "жж");
  // A name exactly at the limit loses nothing.
  EXPECT_EQ(list.name(2), exact);
  EXPECT_EQ(list.line(0), ascii) << "a line itself is never cut";
}

TEST(NameList, AsksBeyondTheCountFail) {
  // Two bytes and one name. Index 1 would be the empty last line, which is no name. Offsets run
  // from 0 to 2, the end included, so 3 is out of range both as a place to insert and as the end
  // of an erase.
  NameList list("a\n");
  EXPECT_THROW(list.name(1), std::out_of_range);
  EXPECT_THROW(list.insert(3, "x"), std::out_of_range);
  EXPECT_THROW(list.erase(1, 3), std::out_of_range);
}

// One edit, with positions as byte offsets. An insert uses `at` and `bytes`, an erase uses `at`
// and `to`; the field that does not apply is left at 0 or empty.
struct EditCase {
  const char* label;
  std::string before;
  bool insert;  // else erase [at, to)
  std::size_t at;
  std::size_t to;
  std::string bytes;
  std::string after;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.label; }

class NameListEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(NameListEditing, KeepsLineOffsetsAndGivesWhatUndoNeeds) {
  const EditCase& c = GetParam();
  NameList list(c.before);
  if (c.insert) {
    list.insert(c.at, c.bytes);
    // Erasing what was just inserted is the undo of an insert. The call has to hand back the very
    // bytes, as putting them in again is how an erase is undone in the other branch.
    EXPECT_EQ(list.erase(c.at, c.at + c.bytes.size()), c.bytes);
  } else {
    std::string removed = list.erase(c.at, c.to);
    EXPECT_EQ(removed, c.before.substr(c.at, c.to - c.at));
    // Checked before the undo, which would hide a wrong state in between.
    ASSERT_EQ(list.text(), c.after);
    EXPECT_EQ(lines_of(list), split_lines(c.after));
    list.insert(c.at, removed);
  }
  // Undoing the edit restores the text and every line.
  EXPECT_EQ(list.text(), c.before);
  EXPECT_EQ(lines_of(list), split_lines(c.before));
  // The insert branch went straight on to its undo, so the edit is made once more to look at the
  // state after it. That also shows that a list can be edited again after an undo.
  if (c.insert) {
    list.insert(c.at, c.bytes);
    EXPECT_EQ(list.text(), c.after);
    EXPECT_EQ(lines_of(list), split_lines(c.after));
  }
}

// Example for erase_across_lines: in "ab\ncd\nef" the range from 1 to 7 holds "b\ncd\ne", so two
// breaks vanish and three lines become the single line "af".
INSTANTIATE_TEST_SUITE_P(
    Edits, NameListEditing,
    ::testing::Values(
        EditCase{"insert_into_empty", "", true, 0, 0, "ab", "ab"},
        EditCase{"insert_break_splits_line", "abcd", true, 2, 0, "\n", "ab\ncd"},
        EditCase{"insert_before_break", "ab\ncd", true, 2, 0, "x", "abx\ncd"},
        EditCase{"insert_at_line_start", "ab\ncd", true, 3, 0, "x\ny", "ab\nx\nycd"},
        EditCase{"insert_at_end_after_break", "ab\n", true, 3, 0, "c", "ab\nc"},
        EditCase{"insert_only_breaks", "a", true, 1, 0, "\n\n\n", "a\n\n\n"},
        EditCase{"erase_break_joins_lines", "ab\ncd\nef", false, 2, 3, "", "abcd\nef"},
        EditCase{"erase_across_lines", "ab\ncd\nef", false, 1, 7, "", "af"},
        EditCase{"erase_last_break", "ab\n", false, 2, 3, "", "ab"},
        EditCase{"erase_whole_line_with_break", "ab\ncd\nef", false, 3, 6, "", "ab\nef"},
        EditCase{"erase_everything", "a\nb\n", false, 0, 4, "", ""},
        EditCase{"erase_nothing", "a\nb", false, 1, 1, "", "a\nb"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(NameList, RandomEditsAgreeWithAPlainSplit) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The standard fixes the numbers mt19937 gives for a seed, so the seed in a failure's trace is
    // enough to repeat the run.
    std::mt19937 rng(seed);
    std::string reference;
    NameList list;
    // The empty piece must change nothing. Offsets are bytes, so a later edit may land in the
    // middle of a ж, and the list has to cope with that as the plain string does.
    static const std::string pieces[] = {"a", "\n", "жж", "xy\nz", "\n\n", "", "long name here"};
    for (int step = 0; step < 300; ++step) {
      // About two steps in three insert, so the text tends to grow, and an empty text is always
      // inserted into.
      if (rng() % 3 != 0 || reference.empty()) {
        std::size_t at = rng() % (reference.size() + 1);
        const std::string& piece = pieces[rng() % std::size(pieces)];
        reference.insert(at, piece);
        list.insert(at, piece);
      } else {
        std::size_t from = rng() % (reference.size() + 1);
        // When `from` is the very end, the remainder is taken modulo 1, so `to` equals `from` and
        // nothing is erased.
        std::size_t to = from + rng() % (reference.size() - from + 1);
        EXPECT_EQ(list.erase(from, to), reference.substr(from, to - from));
        reference.erase(from, to - from);
      }
      ASSERT_EQ(list.text(), reference);
      const auto lines = split_lines(reference);
      ASSERT_EQ(lines_of(list), lines);
      // There is at least one line, so back() exists. For "a\n" the lines are "a" and "", which
      // makes one name.
      const std::size_t expected_count = lines.size() - (lines.back().empty() ? 1 : 0);
      ASSERT_EQ(list.count(), expected_count);
      // Every byte's line is the one a split would give.
      std::size_t line = 0;
      for (std::size_t at = 0; at <= reference.size(); ++at) {
        ASSERT_EQ(list.line_of(at), line) << "offset " << at;
        if (at < reference.size() && reference[at] == '\n') ++line;
      }
    }
    // After hundreds of edits no old line offset may survive a replacement.
    list.replace_all("fresh\ntext");
    EXPECT_EQ(lines_of(list), split_lines("fresh\ntext"));
  }
}

// Copies share the text until one changes: every copy, and the original,
// must keep what it held when the other was edited, moved or replaced, and a
// copy read on another thread must not see the original's edits.
TEST(NameList, CopiesKeepTheirTextWhateverTheOthersDo) {
  std::mt19937 rng(7);
  NameList list("one\ntwo\nthree");
  std::string reference(list.text());
  // Each copy is kept with the text it must hold, and all pairs are checked after every step.
  std::vector<std::pair<NameList, std::string>> copies;
  for (int step = 0; step < 200; ++step) {
    switch (rng() % 5) {
      case 0:
        copies.emplace_back(list, reference);
        break;
      case 1:
        // With no copies yet, the remainder below would divide by zero.
        if (!copies.empty()) {
          // A copy edited leaves the original (and the other copies) alone.
          auto& [copy, text] = copies[rng() % copies.size()];
          copy.insert(0, "c\n");
          text.insert(0, "c\n");
        }
        break;
      case 2: {
        NameList moved(std::move(list));
        EXPECT_EQ(list.text(), "");
        EXPECT_EQ(list.line_count(), 1u);
        list.insert(0, "x");  // a moved-from list is an empty text, usable
        EXPECT_EQ(list.text(), "x");
        // The text comes back and the "x" is dropped, so `reference` needs no change in this case.
        list = std::move(moved);
        break;
      }
      case 3:
        list.replace_all("new\n" + reference);
        reference = "new\n" + reference;
        break;
      default: {
        const std::size_t at = rng() % (reference.size() + 1);
        list.insert(at, "ab\n");
        reference.insert(at, "ab\n");
        break;
      }
    }
    ASSERT_EQ(list.text(), reference);
    for (const auto& [copy, text] : copies) {
      ASSERT_EQ(copy.text(), text);
      ASSERT_EQ(lines_of(copy), split_lines(text));
    }
  }

  std::string big;
  for (int i = 0; i < 20000; ++i) big += "name " + std::to_string(i) + "\n";
  NameList original(big);
  // Taken before the thread starts, so the reader never touches `original`, the one object the
  // main thread edits.
  const NameList snapshot = original;
  // The reader only notes a difference here; the verdict is given on the main thread after the
  // join.
  std::atomic<bool> same{true};
  std::thread reader([&] {
    for (int round = 0; round < 20; ++round) {
      if (snapshot.text() != big || snapshot.count() != 20000) same = false;
    }
  });
  for (int i = 0; i < 200; ++i) original.insert(0, "edit\n");
  reader.join();
  EXPECT_TRUE(same);
  // 20000 names and 200 inserted ones.
  EXPECT_EQ(original.count(), 20200u);
}

TEST(NameList, CapacityCountsBytesAndNames) {
  // At most ten bytes and three names, both limits included.
  const TextCapacity small{10, 3};
  struct Case {
    const char* text;
    bool fits;
  };
  const Case cases[] = {
      {"", true},
      {"a\nb\nc", true},
      {"a\nb\nc\n", true},     // the final break's empty line is no name
      {"a\nb\nc\n\n", false},  // four names, the last one empty
      {"a\nb\nc\nd", false},
      {"\n\n\n", true},
      {"\n\n\n\n", false},
      {"abcdefghij", true},
      {"abcdefghijk", false},  // eleven bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NameList(c.text).fits(small), c.fits);
  }
}

TEST(NameList, TheEditorsCapacityHoldsItsLastNameWithABreak) {
  // Built a thousand names at a time: quick in an unoptimised build too.
  std::string thousand;
  for (int k = 0; k < 1000; ++k) thousand += "n\n";
  std::string text;
  text.reserve(2 * kNameListCapacity.lines + 2);
  for (std::size_t k = 0; k < kNameListCapacity.lines / 1000; ++k) text += thousand;
  NameList at_capacity(text);
  // The final break adds no name, so the text is exactly at the capacity.
  EXPECT_EQ(at_capacity.count(), kNameListCapacity.lines);
  EXPECT_TRUE(at_capacity.fits(kNameListCapacity));
  at_capacity.insert(at_capacity.size(), "n");
  EXPECT_EQ(at_capacity.count(), kNameListCapacity.lines + 1);
  EXPECT_FALSE(at_capacity.fits(kNameListCapacity));
  // Takes the extra name back, so that the next insert starts from the full text again.
  at_capacity.erase(at_capacity.size() - 1, at_capacity.size());
  at_capacity.insert(at_capacity.size(), "\n");
  EXPECT_FALSE(at_capacity.fits(kNameListCapacity)) << "an empty name at the end is one more";
}

struct BreakCase {
  const char* label;
  std::string text;
  std::string normalized;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.label; }

class LineBreakNormalizing : public ::testing::TestWithParam<BreakCase> {};

TEST_P(LineBreakNormalizing, EveryBreakBecomesLf) {
  // Works on a copy, as the function changes its argument in place and the parameter is const.
  std::string text = GetParam().text;
  normalize_line_breaks(text);
  EXPECT_EQ(text, GetParam().normalized);
}

// U+2028 and U+2029 are E2 80 A8 and E2 80 A9, three bytes that shrink to one. Their neighbours
// share the first two bytes and must stay, so the third one decides; where the text ends before
// it, the bytes are left as they are.
INSTANTIATE_TEST_SUITE_P(
    Breaks, LineBreakNormalizing,
    ::testing::Values(
        BreakCase{"none", "abc жж", "abc жж"}, BreakCase{"crlf", "a\r\nb\r\n", "a\nb\n"},
        BreakCase{"lone_cr", "a\rb\r", "a\nb\n"}, BreakCase{"lf_cr_is_two", "a\n\rb", "a\n\nb"},
        BreakCase{"line_separator", "a\u2028b", "a\nb"},
        BreakCase{"paragraph_separator", "a\u2029b\u2029", "a\nb\n"},
        BreakCase{"other_e2_characters_stay", "a\u2026\u2027\u202Ab", "a\u2026\u2027\u202Ab"},
        BreakCase{"truncated_sequence_at_end", "a\xE2\x80", "a\xE2\x80"},
        BreakCase{"mixed", "\u2028\r\n\r\n", "\n\n\n"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zentaro
