/*
 * Feeds byte sequences to the list loader and checks the charset it picks, the UTF-8 text it
 * returns and the errors it throws. The first suite goes the whole way: bytes are written to a
 * scratch file, loaded, and split into names by a NameList. The second skips the file and calls
 * the charset choice and the decoding directly, because there the locale matters as much as the
 * bytes. The remaining tests cover refused files, the size limits, and FIFOs and pipes, whose data
 * arrives in pieces and whose end shows only when the writer closes.
 */
#include "core/name_list_loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <string>
#include <string_view>
#include <vector>

#include "core/name_list.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::write_file;

// A literal's bytes, zero bytes included.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
  // N counts the zero that ends every literal, so N - 1 drops that one and keeps the zeros inside.
  // A string made from the pointer alone would end at the first zero: "a\0b" would give one byte
  // instead of three.
  return std::string(literal, N - 1);
}

// `text` in UTF-16, without a byte-order mark.
std::string utf16(std::u16string_view text, bool big_endian) {
  std::string out;
  for (char16_t unit : text) {
    // Shifting and masking take the unit apart by value, so the result does not depend on the byte
    // order of the machine. Ж is U+0416: little-endian gives 16 04, big-endian 04 16. A character
    // beyond U+FFFF arrives as two surrogate units, and the order applies within each of them.
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}
std::string utf16le(std::u16string_view text) { return utf16(text, false); }
std::string utf16be(std::u16string_view text) { return utf16(text, true); }

// One file and what must come of it. The names are listed apart from the text because they cannot
// be read off its breaks alone: "a\nb\n" is two names, while "a\nb\n\n" is three, the last one
// empty.
struct LoadCase {
  const char* label;
  std::string bytes;
  std::string text;  // the editor's text: UTF-8, LF breaks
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

  std::string text = load_list_file(files, dir / "list.txt", "en_US");
  EXPECT_EQ(text, c.text);
  // The names come from the text just loaded, not from the expected one, so this checks that
  // loader and NameList agree on what a break is. The check before it does not stop the test, so
  // one wrong case reports both text and names.
  NameList list(text);
  std::vector<std::string> names;
  for (std::size_t k = 0; k < list.count(); ++k) names.emplace_back(list.name(k));
  EXPECT_EQ(names, c.names);
}

// The label becomes part of the test's name, so it has to be unique within its list and made of
// letters, digits and underscores. Some literals are cut in two after a hex escape, because such
// an escape swallows every hex digit that follows: "\xA8b" would be read as one oversized
// character. In the utf16be_mark case the units 000D 000A make one LF, and the pair D83D DE00
// becomes the four bytes F0 9F 98 80.
INSTANTIATE_TEST_SUITE_P(
    Files, ListFileLoading,
    ::testing::Values(LoadCase{"crlf", "a\r\nb\r\n", "a\nb\n", {"a", "b"}},
                      LoadCase{"crlf_extra_break", "a\r\nb\r\n\r\n", "a\nb\n\n", {"a", "b", ""}},
                      LoadCase{"lf", "a\nb\n", "a\nb\n", {"a", "b"}},
                      LoadCase{"cr", "a\rb\r", "a\nb\n", {"a", "b"}},
                      LoadCase{"lf_cr_is_two_breaks", "a\n\rb", "a\n\nb", {"a", "", "b"}},
                      LoadCase{"mixed", "a\r\nb\nc\rd", "a\nb\nc\nd", {"a", "b", "c", "d"}},
                      LoadCase{"line_and_paragraph_separators_break",
                               "a\xE2\x80\xA8"
                               "b\xE2\x80\xA9"
                               "c",
                               "a\nb\nc",
                               {"a", "b", "c"}},
                      LoadCase{"next_line_is_no_break",
                               "a\xC2\x85"
                               "b",
                               "a\xC2\x85"
                               "b",
                               {"a\xC2\x85"
                                "b"}},
                      LoadCase{"empty_file", "", "", {}},
                      LoadCase{"stops_at_zero_byte", bytes("a\r\nb\0c\r\nd"), "a\nb", {"a", "b"}},
                      LoadCase{
                          "utf8_mark_dropped", "\xEF\xBB\xBFphoto\nx", "photo\nx", {"photo", "x"}},
                      // The mark promised UTF-8, the bytes were not: they stay, and
                      // the plan refuses their line.
                      LoadCase{"utf8_mark_on_bytes_that_are_not",
                               "\xEF\xBB\xBFphoto\nx\n\xF8",
                               "photo\nx\n\xF8",
                               {"photo", "x", "\xF8"}},
                      LoadCase{"utf16le_mark",
                               bytes("\xFF\xFE\x36\x04"
                                     "a\0\n\0b\0"),
                               "жa\nb",
                               {"жa", "b"}},
                      LoadCase{"utf16be_mark",
                               bytes("\xFE\xFF\0a\0\r\0\n\xD8\x3D\xDE\x00"),
                               "a\n\xF0\x9F\x98\x80",
                               {"a", "\xF0\x9F\x98\x80"}},
                      LoadCase{"utf16_separator_breaks",
                               bytes("\xFF\xFE"
                                     "a\0\x28\x20"
                                     "b\0"),
                               "a\nb",
                               {"a", "b"}}),
    [](const auto& info) { return std::string(info.param.label); });

// The locale is part of the input, as bytes of a one-byte code page do not say which one it is: CF
// F0 E8 E2 E5 F2 is "Привет" under ru_RU and "Ïðèâåò" under de_DE.
struct CharsetCase {
  const char* label;
  std::string locale;
  std::string bytes;
  std::string charset;
  std::string text;  // UTF-8, LF breaks
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.label; }

class ListFileCharset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(ListFileCharset, DecodesWhatTheUserMeant) {
  const CharsetCase& c = GetParam();
  // The size of the mark is not compared here. That a mark stays out of the text shows in the
  // cases that have one: FF FE followed by "Жук" must give "Жук" alone.
  std::size_t bom_size = 0;
  EXPECT_EQ(list_file_charset(c.bytes, c.locale, bom_size), c.charset);
  // The text is checked as well as the charset, since it also depends on the breaks and on the
  // first zero byte, where it ends. "Жук\nя" in UTF-16LE is 16 04 43 04 3A 04 0A 00 4F 04. Its
  // only zero is too little evidence for UTF-16, so the bytes are taken as UTF-8 and the text
  // stops after 0A, seven bytes in.
  EXPECT_EQ(list_text_from_bytes(c.bytes, c.locale), c.text);
}

// Two lines in windows-1251 with CR LF ends. They are used with locales that name no language, so
// the bytes themselves are all there is to tell the code page by.
const std::string kRussianLong =
    "\xD1\xFA\xE5\xF8\xFC \xE6\xE5 \xE5\xF9\xB8 \xFD\xF2\xE8\xF5 \xEC\xFF\xE3\xEA\xE8\xF5 "
    "\xF4\xF0\xE0\xED\xF6\xF3\xE7\xF1\xEA\xE8\xF5 \xE1\xF3\xEB\xEE\xEA, \xE4\xE0 "
    "\xE2\xFB\xEF\xE5\xE9 "
    "\xF7\xE0\xFE.\x0D\x0A\xD8\xE8\xF0\xEE\xEA\xE0\xFF "
    "\xFD\xEB\xE5\xEA\xF2\xF0\xE8\xF4\xE8\xEA\xE0\xF6"
    "\xE8\xFF \xFE\xE6\xED\xFB\xF5 \xE3\xF3\xE1\xE5\xF0\xED\xE8\xE9 \xE4\xE0\xF1\xF2 "
    "\xEC\xEE\xF9\xED"
    "\xFB\xE9 \xF2\xEE\xEB\xF7\xEE\xEA \xEF\xEE\xE4\xFA\xB8\xEC\xF3 "
    "\xF1\xE5\xEB\xFC\xF1\xEA\xEE\xE3"
    "\xEE \xF5\xEE\xE7\xFF\xE9\xF1\xF2\xE2\xE0.\x0D\x0A";
// The same two lines as they must come out, in UTF-8 with LF breaks. Both constants have to be
// changed together.
const std::string kRussianLongText =
    "Съешь же ещё этих мягких французских булок, да выпей чаю.\nШирокая электрификация южных "
    "губерний даст мощный толчок подъёму сельского хозяйства.\n";
// Mostly ASCII, and none of its higher bytes forms valid UTF-8: DF, for one, would need a
// continuation byte but is followed by a plain "e".
const std::string kGermanLong =
    "Gr\xF6\xDF"
    "e der B\xE4ume\x0D\x0A\xDC"
    "ber Stra\xDF"
    "e und Br\xFC"
    "cke, sch\xF6ne Gr\xFC\xDF"
    "e aus M\xFCnchen\x0D\x0A";

// Octal escapes end after three digits, so "\0001" is a zero byte followed by the digit 1. In the
// case of the straddling pair, (1 << 19) - 1 letters fill 1048574 bytes; the high surrogate takes
// the last two bytes of the first MiB and the low one starts right behind it. Cutting there leaves
// half a pair, which must not make the text look like broken UTF-16. A really unpaired surrogate,
// as D801 before "e", does rule UTF-16 out, and the text then ends at the first zero, after "a".
INSTANTIATE_TEST_SUITE_P(
    Locales, ListFileCharset,
    ::testing::Values(
        // group: the Windows code page of the user's language
        CharsetCase{"cp1251_russian", "ru_RU", "\xCF\xF0\xE8\xE2\xE5\xF2\r\n\xCC\xE8\xF0",
                    "windows-1251", "Привет\nМир"},
        CharsetCase{"cp1251_ukrainian", "uk_UA", "\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251",
                    "Привет"},
        CharsetCase{"cp1251_serbian", "sr_RS", "\xC1\xE5\xEE\xE3\xF0\xE0\xE4", "windows-1251",
                    "Београд"},
        CharsetCase{"cp1252_german", "de_DE",
                    "Gr\xFC\xDF"
                    "e\r\nStra\xDF"
                    "e",
                    "windows-1252", "Grüße\nStraße"},
        CharsetCase{"cp1251_bytes_under_german", "de_DE", "\xCF\xF0\xE8\xE2\xE5\xF2",
                    "windows-1252", "Ïðèâåò"},
        CharsetCase{"cp1250_polish", "pl_PL",
                    "\xA3\xF3"
                    "d\x9F \xBF\xF3\xB3w",
                    "windows-1250", "Łódź żółw"},
        CharsetCase{"cp1253_greek", "el_GR", "\xCA\xE1\xEB\xE7\xEC\xDD\xF1\xE1", "windows-1253",
                    "Καλημέρα"},
        CharsetCase{"cp1254_turkish", "tr_TR",
                    "\xDEi\xFEli \xFD\xF0"
                    "d\xFDr",
                    "windows-1254", "Şişli ığdır"},
        CharsetCase{"cp1255_hebrew", "he_IL", "\xF9\xEC\xE5\xED", "windows-1255", "שלום"},
        CharsetCase{"cp1256_arabic", "ar_EG", "\xE3\xD1\xCD\xC8\xC7", "windows-1256", "مرحبا"},
        CharsetCase{"cp1257_lithuanian", "lt_LT", "\xC0\xFEuolas \xEBjo", "windows-1257",
                    "Ąžuolas ėjo"},
        CharsetCase{"cp1258_vietnamese", "vi_VN", "\xD0\xE0", "windows-1258", "Đà"},
        CharsetCase{"cp874_thai", "th_TH", "\xCA\xC7\xD1\xCA\xB4\xD5", "windows-874", "สวัสดี"},
        CharsetCase{"cp1252_french", "fr_FR", "caf\xE9\r\n \xFF ", "windows-1252", "café\n ÿ "},
        // group: Unicode wins over the locale
        CharsetCase{"utf8_stays_under_russian", "ru_RU", "Привет\r\nМир", "UTF-8", "Привет\nМир"},
        CharsetCase{"zero_in_odd_length_file_cuts", "ru_RU", bytes("a\nb\0c"), "UTF-8", "a\nb"},
        // group: UTF-8 with a few damaged bytes stays UTF-8, the bytes kept
        CharsetCase{"utf8_one_stray_byte_under_russian", "ru_RU", "Горы 1\nГоры 2\nМоре\xFF\n",
                    "UTF-8", "Горы 1\nГоры 2\nМоре\xFF\n"},
        CharsetCase{"utf8_cut_character_under_c", "C", "Фото\r\nЛес\xD0\r\n", "UTF-8",
                    "Фото\nЛес\xD0\n"},
        CharsetCase{"utf8_a_few_bad_bytes_under_german", "de_DE",
                    "Grüße\nStra\xDF"
                    "e\nBäume",
                    "UTF-8",
                    "Grüße\nStra\xDF"
                    "e\nBäume"},
        // A code page still wins where its bytes outnumber the UTF-8 they form
        // by chance: "ВЁ" in windows-1251 is the UTF-8 of "¨".
        CharsetCase{"cp1251_with_a_chance_utf8_pair", "ru_RU", "\xC2\xA8\xD1\xCB\xC0",
                    "windows-1251", "ВЁСЛА"},

        // group: UTF-16 without a mark needs zeros on one side in most units,
        // or many of them steadily, and units that decode cleanly
        CharsetCase{"utf16le_latin_names_without_mark", "ru_RU",
                    utf16le(u"IMG_0001.JPG\r\nIMG_0002.JPG\r\n"), "UTF-16LE",
                    "IMG_0001.JPG\nIMG_0002.JPG\n"},
        CharsetCase{"utf16be_latin_names_without_mark", "de_DE", utf16be(u"ab\r\ncd"), "UTF-16BE",
                    "ab\ncd"},
        CharsetCase{"utf16le_cyrillic_numbered_without_mark", "ru_RU",
                    utf16le(u"Берег 01\nБерег 02\nГоры\n"), "UTF-16LE",
                    "Берег 01\nБерег 02\nГоры\n"},
        CharsetCase{"utf16be_cyrillic_words_without_mark", "de_DE",
                    utf16be(u"Фотография\r\nПляж\r\nГоры\r\nЛес\r\nМоре\r\n"), "UTF-16BE",
                    "Фотография\nПляж\nГоры\nЛес\nМоре\n"},
        CharsetCase{"utf16le_cyrillic_with_mark", "de_DE", "\xFF\xFE" + utf16le(u"Жук"), "UTF-16LE",
                    "Жук"},
        CharsetCase{"utf16be_latin_with_mark", "ru_RU", "\xFE\xFF" + utf16be(u"a\nb"), "UTF-16BE",
                    "a\nb"},
        // The pair of the last character straddles the 1 MiB the zeros are counted in.
        CharsetCase{"utf16le_pair_across_the_counted_part", "ru_RU",
                    utf16le(std::u16string((1 << 19) - 1, u'a') + u"\U0001F600\nb"), "UTF-16LE",
                    std::string((1 << 19) - 1, 'a') + "\xF0\x9F\x98\x80\nb"},
        CharsetCase{"utf8_one_stray_zero", "ru_RU", bytes("Горы 01\r\nМо\0ре 02\r\nЛес 03\r\n"),
                    "UTF-8", "Горы 01\nМо"},
        CharsetCase{"utf8_a_few_zeros_on_one_side", "ru_RU",
                    bytes("Берег 0\0001\r\nБерег 0\0002\r\nБерег 0\0003\r\n"), "UTF-8", "Берег 0"},
        CharsetCase{"one_zero_in_utf16_text_is_not_enough", "ru_RU", utf16le(u"Жук\nя"), "UTF-8",
                    "\x16\x04"
                    "C\x04:\x04\n"},
        CharsetCase{"unpaired_surrogate", "ru_RU",
                    utf16le(u"ab\r\ncd\r\n") + bytes("\x01\xD8"
                                                     "e\0"),
                    "UTF-8", "a"},
        CharsetCase{"binary_16_bit_numbers", "ru_RU", utf16le(u"\x01\x02\x03\x10 0@"), "UTF-8",
                    "\x01"},
        CharsetCase{"binary_header", "C",
                    bytes("\x7F"
                          "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01\0"),
                    "UTF-8",
                    "\x7F"
                    "ELF\x02\x01\x01"},
        // group: a locale that names no language
        CharsetCase{"c_locale_detects_cp1251", "C", kRussianLong, "windows-1251", kRussianLongText},
        CharsetCase{"posix_locale_detects_cp1251", "en_US_POSIX", kRussianLong, "windows-1251",
                    kRussianLongText},
        CharsetCase{"c_locale_detects_western", "C", kGermanLong, "windows-1252",
                    "Größe der Bäume\nÜber Straße und Brücke, schöne Grüße aus München\n"},
        CharsetCase{"c_locale_falls_back_to_cp1252", "C", "\xE9", "windows-1252", "é"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ListFileLoadingFailures, GiveTheExactMessages) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ::mkdir((dir / "folder").c_str(), 0700);
  // Bytes first, then names. Both limits are small enough for a file to lie exactly on one or just
  // past it.
  const TextCapacity capacity{100, 5};
  // These two files pin the byte limit from both sides: 101 bytes must be refused, 100 must load.
  write_file(dir / "big.txt", std::string(101, 'x'));
  write_file(dir / "fits.txt", std::string(100, 'x'));
  // Only 11 bytes but six names, so it is the limit on names that refuses it.
  write_file(dir / "many_lines.txt", "1\n2\n3\n4\n5\n6");
  write_file(dir / "empty_last_name.txt", "1\n2\n3\n4\n5\n\n");  // six names, the last empty
  write_file(dir / "five_lines.txt", "1\r\n2\r\n3\r\n4\r\n5");
  // The last break opens no sixth name, so this still fits.
  write_file(dir / "five_names_and_break.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n");
  // A hundred ASCII letters take 200 bytes in UTF-16, and 2 more with a mark, so a file may be
  // larger than the byte limit and still fit; 300 letters in one byte each cannot.
  write_file(dir / "huge_utf16.txt", std::string(300, 'x'));  // past what even UTF-16 could fit
  // Decoding may grow the text past the limit: 60 bytes of CP1251 make 120.
  write_file(dir / "grows.txt", std::string(60, '\xE9'));
  PosixFileServices files;

  struct Case {
    std::string path;
    std::string message;
  };
  // A file that cannot be opened is named in the message; a text that is too long is not. The
  // limits apply to the decoded text, which is why grows.txt fails although its 60 bytes on disk
  // are below 100.
  const std::vector<Case> cases = {
      {dir / "missing.txt", "Cannot open file " + (dir / "missing.txt")},
      {dir / "folder", "Cannot open file " + (dir / "folder")},
      {"/dev/zero", "Text exceeds memo capacity"},  // read as a stream, never without end
      {dir / "big.txt", "Text exceeds memo capacity"},
      {dir / "many_lines.txt", "Text exceeds memo capacity"},
      {dir / "empty_last_name.txt", "Text exceeds memo capacity"},
      {dir / "huge_utf16.txt", "Text exceeds memo capacity"},
      {dir / "grows.txt", "Text exceeds memo capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      load_list_file(files, c.path, "ru_RU", capacity);
      // Reached only when the call returned instead of throwing. It records the failure and lets
      // the loop go on to the next path.
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& error) {
      // The expected message is a std::string, so this compares characters, not pointers.
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // The same capacity must let these through; without them a loader that refused everything would
  // pass the loop above.
  EXPECT_EQ(load_list_file(files, dir / "fits.txt", "ru_RU", capacity).size(), 100u);
  // CR LF shrinks to LF: 13 bytes on disk become 9 in the text.
  EXPECT_EQ(load_list_file(files, dir / "five_lines.txt", "ru_RU", capacity), "1\n2\n3\n4\n5");
  EXPECT_EQ(load_list_file(files, dir / "five_names_and_break.txt", "ru_RU", capacity),
            "1\n2\n3\n4\n5\n");
}

TEST(ListFileLoadingFailures, SayWhichCallFailedAndWhy) {
  ScratchDir dir;
  ::mkdir((dir / "folder").c_str(), 0700);
  PosixFileServices files;
  // Each path goes with the errno its failure must carry. On Linux a folder can be opened for
  // reading and only read() answers EISDIR, yet the loader has to report it as a file that cannot
  // be opened.
  const std::pair<std::string, int> cases[] = {{dir / "missing.txt", ENOENT},
                                               {dir / "folder", EISDIR}};
  for (const auto& [path, error] : cases) {
    SCOPED_TRACE(path);
    try {
      load_list_file(files, path, "ru_RU");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& failure) {
      // Kind, path and errno are checked one by one, as callers can ask for each without taking
      // the message apart.
      EXPECT_EQ(failure.kind(), LoadError::Kind::kCannotOpen);
      EXPECT_EQ(failure.path(), path);
      EXPECT_EQ(failure.error(), error);
    }
  }
}

// A FIFO and a pipe are read as standard input is: whole, up to their end.
TEST(ListFileStreams, ReadFifosAndPipesWhole) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  PosixFileServices files;
  // The writer comes after the reader opened: the read waits for it.
  std::thread writer([path = dir / "fifo"] {
    // The pause makes it likely, not certain, that the reader is there first. Opening a FIFO for
    // writing waits for a reader, so the data is the same in either order.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::FILE* fifo = std::fopen(path.c_str(), "w");
    std::fputs("a\r\n", fifo);
    // Without the flush both pieces would sit in stdio's buffer and arrive together at fclose.
    // Sent on its own, the first piece catches a reader that takes a short read for the end.
    std::fflush(fifo);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first piece is plain ASCII and only this one shows windows-1251, so the charset has to
    // be chosen from the whole input.
    std::fputs("\xCF\xF0\xE8\xE2\xE5\xF2\r\n", fifo);
    // Closing the only writing end is what gives the reader its end of file.
    std::fclose(fifo);
  });
  EXPECT_EQ(load_list_file(files, dir / "fifo", "ru_RU"), "a\nПривет\n");
  // A std::thread destroyed before it is joined ends the whole program.
  writer.join();

  // /dev/fd/N of a pipe whose writer has already gone, as `<(printf ...)` gives.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // Four bytes fit into the pipe's buffer, so the write returns although nobody reads yet. The
  // writing end is then closed before the load, which otherwise would wait for more data forever.
  ASSERT_EQ(::write(ends[1], "x\ny\n", 4), 4);
  ::close(ends[1]);
  // The path names a descriptor of this very process, so ends[0] must stay open until the load has
  // returned.
  EXPECT_EQ(load_list_file(files, "/dev/fd/" + std::to_string(ends[0]), "ru_RU"), "x\ny\n");
  ::close(ends[0]);
}

TEST(ListFileLoadingFailures, TheEditorsCapacityHoldsItsLastNameWithABreak) {
  // Built a thousand names at a time: quick in an unoptimised build too.
  std::string thousand;
  for (int k = 0; k < 1000; ++k) thousand += "n\r\n";
  std::string list;
  // Three bytes a line and one for the name added last, so the string is allocated once.
  list.reserve(3 * kNameListCapacity.lines + 1);
  for (std::size_t k = 0; k < kNameListCapacity.lines / 1000; ++k) list += thousand;
  // Each "n\r\n" becomes "n\n", hence two bytes a name. The exact size also shows that the
  // capacity is a multiple of 1000; otherwise the loop above would have built too few lines. The
  // list is passed without std::move, as it is still needed below.
  EXPECT_EQ(list_text_from_bytes(list, "ru_RU").size(), 2 * kNameListCapacity.lines);
  // This starts one name more than the capacity allows, with no break behind it.
  list += 'n';
  EXPECT_THROW(list_text_from_bytes(std::move(list), "ru_RU"), LoadError);
}

}  // namespace
}  // namespace zentaro
