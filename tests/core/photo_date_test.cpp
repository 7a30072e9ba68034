/*
 * Checks how the date a photo was taken is found, from raw bytes up to files in a folder.
 * photo_taken_ns is given the first bytes of made-up JPEG, TIFF and HEIF files, and
 * exif_date_seconds the date and offset texts on their own. may_hold_exif decides by name whether
 * a file is worth opening. The FolderDates tests join these on real files, where a photo without a
 * date falls back to its modification time.
 */
#include "core/photo_date.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/file_dates.h"
#include "core/file_services.h"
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

constexpr std::int64_t kSecond = 1'000'000'000;
// 2001-01-01 00:00:00 UTC.
constexpr std::int64_t k2001 = 978'307'200;

// Dates without a zone offset are local time: the tests fix the zone.
class PhotoDate : public ::testing::Test {
 private:
  // Midnight here is 21:00 UTC of the day before, hence the k2001 - 3 * 3600 in rows without an
  // offset.
  testing::FixedTimeZone zone_{"UTC-3"};  // three hours east of UTC
};

struct HeadCase {
  const char* label;
  std::string head;
  // Nanoseconds since 1970 in UTC; nullopt when the bytes give no date.
  std::optional<std::int64_t> taken_ns;
};

// An offset is subtracted to reach UTC: midnight at -02:30 is 02:30 UTC, so 9000 seconds are
// added. Sub-seconds are digits after a decimal point, so "25" means 0.25 s, or 250'000'000 ns.
TEST_F(PhotoDate, ReadsTheDateTakenFromTheFirstBytes) {
  const std::string original = "2001:01:01 00:00:00";
  // Thirty seconds later than the other date, so that a row holding both shows which was used.
  // There the original is the later one, which proves it is preferred for what it is and not for
  // being the earliest.
  const std::string later = "2001:01:01 00:00:30";
  // A blank original gives way to the create date. A file cut at 60 bytes, inside its EXIF
  // segment, must give nullopt and not a half-read date.
  const HeadCase cases[] = {
      {"jpeg/original_local_time", exif_jpeg({.original = original}), (k2001 - 3 * 3600) * kSecond},
      {"jpeg/original_with_offset", exif_jpeg({.original = original, .offset_original = "-02:30"}),
       (k2001 + 9000) * kSecond},
      {"jpeg/original_before_create_date",
       exif_jpeg({.original = later, .digitized = original, .offset_original = "+00:00"}),
       (k2001 + 30) * kSecond},
      {"jpeg/create_date_when_no_original", exif_jpeg({.digitized = original}),
       (k2001 - 3 * 3600) * kSecond},
      {"jpeg/sub_seconds",
       exif_jpeg({.original = original, .offset_original = "+00:00", .sub_second_original = "25"}),
       k2001 * kSecond + 250'000'000},
      {"jpeg/big_endian",
       exif_jpeg({.original = original, .offset_original = "+00:00", .big_endian = true}),
       k2001 * kSecond},
      {"jpeg/dashes_in_the_date",
       exif_jpeg({.original = "2001-01-01 00:00:00", .offset_original = "+00:00"}),
       k2001 * kSecond},
      {"jpeg/without_exif", exif_jpeg({.original = original}, false), std::nullopt},
      {"jpeg/exif_without_dates", exif_jpeg({}), std::nullopt},
      {"jpeg/unset_clock", exif_jpeg({.original = "0000:00:00 00:00:00"}), std::nullopt},
      {"jpeg/blank_original_then_create_date",
       exif_jpeg({.original = "                   ", .digitized = original}),
       (k2001 - 3 * 3600) * kSecond},
      {"jpeg/cut_inside_the_segment", exif_jpeg({.original = original}).substr(0, 60),
       std::nullopt},
      {"tiff/little_endian", exif_tiff({.original = original, .offset_original = "+00:00"}),
       k2001 * kSecond},
      {"tiff/big_endian",
       exif_tiff({.original = original, .offset_original = "+01:00", .big_endian = true}),
       (k2001 - 3600) * kSecond},
      {"heif/exif_item", exif_heif({.original = original, .offset_original = "+00:00"}),
       k2001 * kSecond},
      {"other/text", "2001:01:01 00:00:00", std::nullopt},
      {"other/empty", "", std::nullopt},
  };
  for (const HeadCase& c : cases) {
    SCOPED_TRACE(c.label);
    // The call gets no file name, so the format has to be recognised from the bytes.
    EXPECT_EQ(photo_taken_ns(c.head), c.taken_ns);
  }
}

// A date that is wrong in one part is refused as a whole: month 13, hour 24, a T between date and
// time, missing seconds. Dashes may replace both colons of the date, as the JPEG rows show, but
// "2001:01-01" mixes the two and is refused.
TEST_F(PhotoDate, ParsesExifDatesStrictly) {
  const struct {
    const char* date;
    // A malformed offset such as "+0000" makes the whole date fail; it is not passed over in
    // favour of local time. "+05:45" is 345 minutes, taken off as 20700 seconds.
    const char* offset;
    // -1 is a real result, the last second of 1969, so failure needs nullopt and cannot be told by
    // a special number.
    std::optional<std::int64_t> seconds;
  } cases[] = {
      {"2001:01:01 00:00:00", "+00:00", k2001},
      {"2001:01:01 00:00:00", "+05:45", k2001 - (5 * 60 + 45) * 60},
      {"2001:01:01 00:00:00", "-10:00", k2001 + 36000},
      {"2001:01:01 00:00:00", "", k2001 - 3 * 3600},
      {"2024:02:29 12:00:00", "+00:00", 1'709'208'000},
      {"1969:12:31 23:59:59", "+00:00", -1},
      {"2001:13:01 00:00:00", "", std::nullopt},
      {"2001:01:01 24:00:00", "", std::nullopt},
      {"2001:01:01T00:00:00", "", std::nullopt},
      {"2001:01-01 00:00:00", "", std::nullopt},
      {"2001:01:01 00:00", "", std::nullopt},
      {"2001:01:01 00:00:00", "+0000", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.offset);
    EXPECT_EQ(exif_date_seconds(c.date, c.offset), c.seconds);
  }
}

TEST(PhotoName, MayHoldExifByExtension) {
  // Case does not matter, and a name that is nothing but the extension still counts.
  for (const char* name : {"a.jpg", "B.JPEG", "c.Tif", "d.heic", "e.dng", ".jpg"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(may_hold_exif(name));
  }
  // The last extension decides, so "a.jpg.txt" is out, and "jpg" without a dot has none.
  for (const char* name : {"jpg", "a.png", "a.jpg.txt", "a.jpgx", "a.", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(may_hold_exif(name));
  }
}

// Expects ns of zero or more, because the remainder of a negative value would be an invalid
// nanosecond part. 7 * kSecond + 1 is split into 7 s and 1 ns. A failed ASSERT leaves this helper
// but not the test that called it.
void set_modified(const std::string& path, std::int64_t ns) {
  const timespec times[2] = {{0, UTIME_OMIT}, {ns / kSecond, ns % kSecond}};
  // AT_SYMLINK_NOFOLLOW sets the time of the link itself. Following a dangling link would fail, as
  // there is no target to change.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// No zone is fixed here, so the dates carry an explicit offset and the results do not depend on
// the machine's zone.
TEST(FolderDates, TakenFallsBackToTheModificationTime) {
  ScratchDir dir;
  const ExifDates dated{.original = "2001:01:01 00:00:00", .offset_original = "+00:00"};
  const struct {
    const char* name;
    std::string bytes;
    std::int64_t modified_ns;
    // The loop below takes equality with modified_ns as the sign of a fall-back, so a file with a
    // usable EXIF date needs a modification time that differs from it. renamed.JPG holds TIFF
    // bytes: its extension gets it opened, and the content then decides how it is read.
    std::int64_t taken_ns;
  } files[] = {
      {"dated.jpg", exif_jpeg(dated), 5 * kSecond, k2001 * kSecond},
      {"no_exif.jpg", exif_jpeg(dated, false), 7 * kSecond + 1, 7 * kSecond + 1},
      // A photo by its bytes that its name does not call one is not opened.
      {"dated.bin", exif_jpeg(dated), 9 * kSecond, 9 * kSecond},
      {"renamed.JPG", exif_tiff(dated), 11 * kSecond, k2001 * kSecond},
      {"text.jpg", "not a photo", 13 * kSecond, 13 * kSecond},
  };
  for (const auto& f : files) {
    write_file(dir / f.name, f.bytes);
    // Has to follow the write, which would otherwise set the modification time to now.
    set_modified(dir / f.name, f.modified_ns);
  }
  ASSERT_EQ(::symlink("dated.jpg", (dir / "link.jpg").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere.jpg", (dir / "dangling.jpg").c_str()), 0);
  set_modified(dir / "dangling.jpg", 15 * kSecond);

  PosixFileServices services;
  std::unique_ptr<FolderHandle> folder = services.open_folder(dir.path());
  ASSERT_TRUE(folder);
  std::unique_ptr<FolderDates> dates = folder->dates();
  ASSERT_TRUE(dates);
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(dates->modified_ns(f.name), f.modified_ns);
    EXPECT_EQ(dates->taken_ns(f.name), f.taken_ns);
    // The fall-back is told, for the list to say which date a row went by.
    EXPECT_EQ(dates->taken_date(f.name).value().modified_instead, f.taken_ns == f.modified_ns);
  }
  // A link stands for its target in both dates: the EXIF date of dated.jpg and its 5 s, not the
  // time the link was made.
  EXPECT_EQ(dates->taken_ns("link.jpg"), k2001 * kSecond);
  EXPECT_EQ(dates->modified_ns("link.jpg"), 5 * kSecond);
  // With no target to follow, the link's own time of 15 s is used. A name that does not exist at
  // all gives nullopt.
  EXPECT_EQ(dates->taken_ns("dangling.jpg"), 15 * kSecond);
  EXPECT_EQ(dates->taken_ns("gone.jpg"), std::nullopt);
  EXPECT_EQ(dates->modified_ns("gone"), std::nullopt);
}

// The times are the held folder's, even once its path names another.
TEST(FolderDates, AreOfTheFolderHeldWhateverItsPathNamesNow) {
  ScratchDir dir;
  ::mkdir((dir / "a").c_str(), 0700);
  write_file(dir / "a/photo.jpg", "");
  set_modified(dir / "a/photo.jpg", 3 * kSecond);
  PosixFileServices services;
  // Opened before the folder is renamed. The handle must go on meaning this folder while another
  // one takes over its path.
  std::unique_ptr<FolderHandle> folder = services.open_folder(dir / "a");
  ASSERT_TRUE(folder);
  ASSERT_EQ(::rename((dir / "a").c_str(), (dir / "moved").c_str()), 0);
  ::mkdir((dir / "a").c_str(), 0700);
  write_file(dir / "a/photo.jpg", "");
  set_modified(dir / "a/photo.jpg", 4 * kSecond);
  // Asked for after the swap, so a lookup by path at this point would land in the new folder.
  std::unique_ptr<FolderDates> dates = folder->dates();
  ASSERT_TRUE(dates);
  // 3 s belongs to the folder that was opened; 4 s would mean the path had been looked up again.
  EXPECT_EQ(dates->modified_ns("photo.jpg"), 3 * kSecond);
}

}  // namespace
}  // namespace zentaro
