/*
 * Runs name patterns with fields in braces through NameTemplate and checks the name built, the
 * fields left empty and the patterns refused. Facts about a file arrive by two paths: facts_of
 * parses made-up photo bytes in memory, while the reading test has read_template_facts fetch them
 * from real files through a FolderDates. template_names then walks a list of entries with those
 * facts and a running counter. Patterns are checked when the template is constructed, so a bad one
 * throws TemplateError before there is a file to apply it to.
 */
#include "core/name_template.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/file_dates.h"
#include "core/file_services.h"
#include "core/photo_date.h"
#include "tests/support/exif_fixture.h"
#include "tests/support/fixed_time_zone.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::exif_heif;
using testing::exif_jpeg;
using testing::exif_tiff;
using testing::ExifDates;
using testing::ScratchDir;
using testing::write_file;

// Modification times are held in nanoseconds. 1'619'816'400 seconds is 2021-04-30 21:00 UTC, which
// becomes midnight of 1 May three hours further east.
constexpr std::int64_t kSecond = 1'000'000'000;

// The modification time is shown in local time: the tests fix the zone.
class NameTemplateTest : public ::testing::Test {
 private:
  // POSIX zone strings count hours west of UTC, so the minus sign is what puts the zone east.
  testing::FixedTimeZone zone_{"UTC-3"};  // three hours east of UTC
};

// The offset differs from the test's zone on purpose. The date taken is expected as the camera
// wrote it, 2024-02-29 00.00.00; converting it to the zone of the test would give 22:00 on 28
// February, and to UTC 19:00 on that day.
const ExifDates kCamera{.original = "2024:02:29 00:00:00",
                        .offset_original = "+05:00",
                        .make = "Canon",
                        .model = "Canon EOS 5D",
                        .width = 5472,
                        .height = 3648};

// Left at its default, modified_ns is nullopt, which means the file has no known modification
// time.
FileFacts facts_of(const std::string& head, std::optional<std::int64_t> modified_ns = {}) {
  return FileFacts{modified_ns, photo_facts(head)};
}

// One row is one pattern applied to one file. Plain text passes through as it stands, and doubled
// braces stand for single ones, so "{{n}}" gives the text "{n}" and not a number.
TEST_F(NameTemplateTest, BuildsEachFieldFromTheFile) {
  const FileFacts camera = facts_of(exif_jpeg(kCamera));
  // 2021-05-01 00:00:00 in the test's zone.
  const FileFacts modified_at_midnight{1'619'816'400 * kSecond, {}};
  const struct {
    const char* label;
    // A field may narrow its value. Character positions count code points from 1, with both ends
    // included: "{name:2-4}" on "Отпуск" gives "тпу". A range running past the end is cut to what
    // is there, so "{name:2-99}" on "ab" gives "b". A regex gives its captured group if it has
    // one, otherwise the whole match.
    const char* pattern;
    // {name} drops the last extension and nothing more: "Отпуск.2021.jpg" becomes "Отпуск.2021",
    // and "README" stays whole. A name with a line break in it counts as having no value, so
    // "a\nb.jpg" under "{name}-{n}" leaves "-1".
    const char* entry;
    FileFacts facts;
    std::int64_t counter;
    // The caller's smallest width for {n}, used when the field gives none. The field's own width
    // wins even when it is smaller: "{n:2}" with 4 here turns 7 into "07". Widths pad and do not
    // cut, so 1234 stays whole, and the minus sign is not counted: -7 at width 3 is "-007".
    std::size_t digits;
    std::string name;
    // Fields that found no value, spelled as in the pattern, in its order and without repeats:
    // "{make}{make}" on a file with no facts gives a single "{make}". An empty field does not stop
    // the build; the text around it stays.
    std::vector<std::string> empty;
  } cases[] = {
      {"text/plain", "Горы", "a.jpg", {}, 1, 1, "Горы", {}},
      {"text/doubled_braces", "{{n}} }}{{", "a.jpg", {}, 1, 1, "{n} }{", {}},
      {"counter/default_digits", "IMG_{n}", "a.jpg", {}, 7, 1, "IMG_7", {}},
      {"counter/callers_digits", "{n}", "a.jpg", {}, 7, 3, "007", {}},
      {"counter/own_digits_win", "{n:2}", "a.jpg", {}, 7, 4, "07", {}},
      {"counter/wider_than_asked", "{n:2}", "a.jpg", {}, 1234, 1, "1234", {}},
      {"counter/negative", "{n:3}", "a.jpg", {}, -7, 1, "-007", {}},
      {"counter/most_negative",
       "{n}",
       "a.jpg",
       {},
       std::numeric_limits<std::int64_t>::min(),
       1,
       "-9223372036854775808",
       {}},
      {"name/without_extension",
       "{name} копия",
       "Отпуск.2021.jpg",
       {},
       1,
       1,
       "Отпуск.2021 копия",
       {}},
      {"name/no_extension", "{name}", "README", {}, 1, 1, "README", {}},
      {"name/characters_are_code_points", "{name:2-4}", "Отпуск.jpg", {}, 1, 1, "тпу", {}},
      {"name/to_the_end", "{name:3-}", "IMG_0042.jpg", {}, 1, 1, "G_0042", {}},
      {"name/last_characters", "{name:-4}", "IMG_0042.jpg", {}, 1, 1, "0042", {}},
      {"name/range_past_the_end", "{name:2-99}", "ab.jpg", {}, 1, 1, "b", {}},
      {"name/range_beyond_the_name", "x{name:5-6}", "ab.jpg", {}, 1, 1, "x", {"{name:5-6}"}},
      {"name/regex_capture", "{name:/_(\\d{4})$/}", "IMG_0042.jpg", {}, 1, 1, "0042", {}},
      {"name/regex_without_group", "{name:/[а-я]+/}", "Отпуск 2021.jpg", {}, 1, 1, "тпуск", {}},
      {"name/regex_no_match",
       "{name:/(\\d+)/}-{n}",
       "Горы.jpg",
       {},
       1,
       1,
       "-1",
       {"{name:/(\\d+)/}"}},
      {"name/line_without_file", "{name}{n}", "", {}, 3, 1, "3", {"{name}"}},
      {"taken/leap_day_at_midnight",
       "{taken:%Y-%m-%d %H.%M.%S}",
       "a.jpg",
       camera,
       1,
       1,
       "2024-02-29 00.00.00",
       {}},
      {"taken/default_format", "{taken}", "a.jpg", camera, 1, 1, "2024-02-29", {}},
      {"taken/percent", "{taken:%d%%}", "a.jpg", camera, 1, 1, "29%", {}},
      {"taken/create_date",
       "{taken:%Y}",
       "a.jpg",
       facts_of(exif_jpeg({.digitized = "1999:12:31 23:59:59"})),
       1,
       1,
       "1999",
       {}},
      {"taken/example",
       "{taken:%Y-%m-%d} Отпуск {n:2}",
       "a.jpg",
       facts_of(exif_jpeg({.original = "2021:05:01 14:03:09"})),
       1,
       1,
       "2021-05-01 Отпуск 01",
       {}},
      {"modified/local_midnight",
       "{modified:%Y%m%d-%H%M%S}",
       "a.txt",
       modified_at_midnight,
       1,
       1,
       "20210501-000000",
       {}},
      {"camera/make_model_size",
       "{make}|{model}|{width}x{height}",
       "a.jpg",
       camera,
       1,
       1,
       "Canon|Canon EOS 5D|5472x3648",
       {}},
      {"camera/tiff",
       "{model} {width}",
       "a.tif",
       facts_of(exif_tiff(kCamera)),
       1,
       1,
       "Canon EOS 5D 5472",
       {}},
      {"camera/heif", "{make}", "a.heic", facts_of(exif_heif(kCamera)), 1, 1, "Canon", {}},
      {"camera/slash_in_model",
       "{model}",
       "a.jpg",
       facts_of(exif_jpeg({.model = "EOS 5D/II\tx  "})),
       1,
       1,
       "EOS 5D_II_x",
       {}},
      {"empty/photo_without_exif",
       "{taken:%Y} {make}{model} {width}x{height} {n}",
       "a.jpg",
       facts_of(exif_jpeg(kCamera, false)),
       2,
       1,
       "  x 2",
       {"{taken:%Y}", "{make}", "{model}", "{width}", "{height}"}},
      {"empty/each_field_once", "{make}{make}", "a.jpg", {}, 1, 1, "", {"{make}"}},
      {"empty/line_break_in_the_name", "{name}-{n}", "a\nb.jpg", {}, 1, 1, "-1", {"{name}"}},
      {"empty/no_modification_time", "{modified}", "gone.txt", {}, 1, 1, "", {"{modified}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TemplateName built =
        NameTemplate(c.pattern).evaluate(c.entry, c.facts, c.counter, c.digits);
    // The name alone does not tell an empty field from one that was never there, so the list of
    // empty fields is compared as well.
    EXPECT_EQ(built.name, c.name);
    EXPECT_EQ(built.empty_fields, c.empty);
  }
}

// Each pattern here has to be refused by the constructor; evaluate is not called.
TEST(NameTemplate, NamesTheFieldItRefuses) {
  const struct {
    const char* pattern;
    TemplateErrorKind kind;
    // The refused part as typed, braces included. A field that is never closed runs to the end of
    // the pattern.
    std::string field;
    // Counted in bytes from 0, not in characters: in "Горы {nn}" four two-byte letters and a space
    // put the brace at 9.
    std::size_t position;
  } cases[] = {
      {"Горы {nn}", TemplateErrorKind::kUnknownField, "{nn}", 9},
      {"{Name}", TemplateErrorKind::kUnknownField, "{Name}", 0},
      {"{}", TemplateErrorKind::kUnknownField, "{}", 0},
      {"{n} {taken:%Y-%B}", TemplateErrorKind::kBadFormat, "{taken:%Y-%B}", 4},
      {"{modified:%Y%}", TemplateErrorKind::kBadFormat, "{modified:%Y%}", 0},
      {"{taken:}", TemplateErrorKind::kBadFormat, "{taken:}", 0},
      {"{n:x}", TemplateErrorKind::kBadFormat, "{n:x}", 0},
      {"{n:256}", TemplateErrorKind::kBadFormat, "{n:256}", 0},
      {"{name:0-3}", TemplateErrorKind::kBadFormat, "{name:0-3}", 0},
      {"{name:5-3}", TemplateErrorKind::kBadFormat, "{name:5-3}", 0},
      {"{name:3}", TemplateErrorKind::kBadFormat, "{name:3}", 0},
      {"{make:x}", TemplateErrorKind::kBadFormat, "{make:x}", 0},
      {"{name:/(/}", TemplateErrorKind::kBadRegex, "{name:/(/}", 0},
      {"{name:/}", TemplateErrorKind::kBadFormat, "{name:/}", 0},
      {"a{name:/(\\d+)}", TemplateErrorKind::kUnclosedField, "{name:/(\\d+)}", 1},
      {"a {n", TemplateErrorKind::kUnclosedField, "{n", 2},
      {"a}b", TemplateErrorKind::kUnmatchedBrace, "}", 1},
      {"a\nb", TemplateErrorKind::kLineBreak, "\n", 1},
      // The first refusal from the left is the one told.
      {"{x} {y}", TemplateErrorKind::kUnknownField, "{x}", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    try {
      NameTemplate{c.pattern};
      // Reached when nothing was thrown. The failure is not fatal, so the remaining patterns still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const TemplateError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_EQ(error.field(), c.field);
      EXPECT_EQ(error.position(), c.position);
    }
  }
}

TEST(NameTemplate, CountsFromStartByStep) {
  const NameTemplate pattern("{n:2}");
  const std::vector<std::string> entries{"a", "b", "c"};
  std::vector<std::string> names;
  // The facts list may be empty even though there are three entries, since {n} takes nothing from
  // the file. The counter runs 10, 5, 0, padded to two digits.
  for (const TemplateName& built : template_names(pattern, entries, {}, 10, -5, 1)) {
    names.push_back(built.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"10", "05", "00"}));
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  // The three counters would be top - 1, top and top + 1. The last does not fit, and the call
  // throws instead of wrapping round to a negative number.
  EXPECT_THROW(template_names(pattern, entries, {}, top - 1, 1, 1), std::out_of_range);
}

TEST_F(NameTemplateTest, ReadsOnlyWhatThePatternNeeds) {
  ScratchDir dir;
  write_file(dir / "photo.jpg", exif_jpeg(kCamera));
  write_file(dir / "bytes.bin", exif_jpeg(kCamera));  // its name calls it no photo
  write_file(dir / "plain.jpg", "not a photo");
  // The first element is the access time, which UTIME_OMIT leaves alone; the second sets the
  // modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'619'816'400, 0}};
  for (const char* name : {"photo.jpg", "bytes.bin", "plain.jpg"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
  }
  PosixFileServices services;
  std::unique_ptr<FolderHandle> folder = services.open_folder(dir.path());
  ASSERT_TRUE(folder);
  std::unique_ptr<FolderDates> dates = folder->dates();
  ASSERT_TRUE(dates);
  // gone.jpg is never written, to show that a missing file yields empty facts and does not fail
  // the whole read.
  const std::vector<std::string> entries{"photo.jpg", "bytes.bin", "plain.jpg", "gone.jpg"};

  const NameTemplate pattern("{model} {modified:%d}");
  std::optional<std::vector<FileFacts>> facts = read_template_facts(pattern, dates.get(), entries);
  ASSERT_TRUE(facts);
  std::vector<std::string> names;
  for (const TemplateName& built : template_names(pattern, entries, *facts, 1, 1, 1)) {
    names.push_back(built.name);
  }
  // The model shows up for photo.jpg alone: bytes.bin holds the same bytes, but its extension
  // keeps it from being opened, and plain.jpg has no EXIF. The three files on disk share day 01,
  // which would be 30 in UTC. For the gone file just the space of the pattern is left.
  EXPECT_EQ(names, (std::vector<std::string>{"Canon EOS 5D 01", " 01", " 01", " "}));

  // Neither EXIF nor times: nothing is read, not even a gone file.
  facts = read_template_facts(NameTemplate("{name} {n}"), dates.get(), entries);
  ASSERT_TRUE(facts);
  // photo.jpg does have a modification time on disk, so nullopt here proves that it was not looked
  // up.
  EXPECT_EQ((*facts)[0].modified_ns, std::nullopt);

  // With stop set before the call, the read gives no facts at all instead of a partial list, yet
  // total already holds the number of entries, 4.
  FillControl control;
  control.stop = true;
  EXPECT_FALSE(read_template_facts(pattern, dates.get(), entries, &control));
  EXPECT_EQ(control.total, entries.size());
}

}  // namespace
}  // namespace zentaro
