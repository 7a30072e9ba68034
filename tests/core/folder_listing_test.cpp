#include "core/folder_listing.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/batch_rename.h"
#include "core/collation.h"
#include "core/name_list.h"
#include "tests/support/clock_ahead.h"
#include "tests/support/exif_fixture.h"
#include "tests/support/in_memory_files.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::InMemoryFiles;
using testing::ScratchDir;
using testing::write_file;
using Names = std::vector<std::string>;

// A link is judged by its target as far as folders go: link-to-dir is left out like a folder,
// while dangling stays although its target does not exist. The read-only file and the hidden one
// count as ordinary files.
TEST(FolderListing, ListsFilesAndLinksButNotFoldersOrSpecialFiles) {
  ScratchDir dir;
  for (const char* name : {"plain.txt", ".hidden", "noext", "ro.txt"}) write_file(dir / name, "x");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  ::mkdir((dir / "sub").c_str(), 0700);
  ::mkdir((dir / ".hiddendir").c_str(), 0700);
  ::symlink("plain.txt", (dir / "link-to-file").c_str());
  ::symlink("nowhere", (dir / "dangling").c_str());
  ::symlink("sub", (dir / "link-to-dir").c_str());
  ::mkfifo((dir / "fifo").c_str(), 0600);
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socket_path = dir / "sock";
  // The test must be strict here: copy writes no terminator, so the path needs at least one of the
  // zero bytes left over from the {} above.
  ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  ::close(sock);
  EXPECT_EQ(listing.entries(),
            (Names{".hidden", "dangling", "link-to-file", "noext", "plain.txt", "ro.txt"}));
}

// A listing vouches for its folder only while the folder's stamp proves
// that no entry was made, removed or renamed since the read: a stamp read
// within a clock tick of the folder's last change, a share's or one that
// cannot be read proves nothing. After the listing follows moves made
// through it, it vouches again.
TEST(FolderListing, VouchesForTheFolderOnlyWhileItsStampProvesItUnchanged) {
  struct Case {
    const char* label;
    std::function<void(InMemoryFiles&)> before_read;
    std::function<void(InMemoryFiles&, FolderListing&)> after_read;
    bool unchanged;
    bool others_kept;  // the other entries read with the files are still current
  };
  const Case cases[] = {
      {"untouched", nullptr, nullptr, true, true},
      {"file_made_since", nullptr,
       [](InMemoryFiles& files, FolderListing&) { files.add_file("/folder/late.txt"); }, false,
       false},
      {"file_renamed_since", nullptr,
       [](InMemoryFiles&, FolderListing& listing) {
         ASSERT_EQ(listing.opened_folder()->move_no_replace("a.txt", "b.txt").error, 0);
       },
       false, false},
      {"renamed_and_followed", nullptr,
       [](InMemoryFiles&, FolderListing& listing) {
         ASSERT_EQ(listing.opened_folder()->move_no_replace("a.txt", "b.txt").error, 0);
         listing.apply_moves({{0, "b.txt"}});
       },
       true, false},
      {"read_within_the_tick_of_the_last_change",
       [](InMemoryFiles& files) { files.clock_step_ns = 0; }, nullptr, false, false},
      {"stamps_not_trusted", [](InMemoryFiles& files) { files.stamps_trusted = false; }, nullptr,
       false, false},
      {"stamp_unreadable", [](InMemoryFiles& files) { files.stamps_readable = false; }, nullptr,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    InMemoryFiles files;
    files.add_file("/folder/a.txt");
    files.add_folder("/folder/sub");
    if (c.before_read) c.before_read(files);
    FolderListing listing(files, "/folder", "en_US");
    listing.fill();
    if (c.after_read) c.after_read(files, listing);
    EXPECT_EQ(listing.unchanged_since_read(), c.unchanged);
    EXPECT_EQ(listing.current_other_entries() != nullptr, c.others_kept);
  }
}

// One list serves as both input and expectation: the test creates these files and then compares
// the listing with the same list, so a case has to be written already sorted.
struct OrderCase {
  const char* label;
  std::string locale;
  Names files;  // in the expected order
};

// Keeps test names readable in CTest.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class FolderListingOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FolderListingOrder, SortsIgnoringCaseWithTiesByBytes) {
  const OrderCase& c = GetParam();
  ScratchDir dir;
  // Create in reverse so the folder's own order cannot pass for sorting.
  for (auto it = c.files.rbegin(); it != c.files.rend(); ++it) write_file(dir / *it, *it);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), c.locale);
  listing.fill();
  EXPECT_EQ(listing.entries(), c.files);
}

// Each list fails under a simpler sort. By bytes, é.txt would follow f.txt, and Зима.jpg would
// come before жук.jpg because capitals have lower codes. 10.jpg stands before 2.jpg because digits
// are compared one by one here, not as numbers. In the last case \xFF can't occur in UTF-8, yet
// the two names still need a fixed order, which their second bytes give. Those literals are split
// because a and b are hex digits and would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Locales, FolderListingOrder,
    ::testing::Values(
        OrderCase{"case_ignored", "en_US", {"A.txt", "b.txt", "c.TXT"}},
        // The POSIX locale's own collation would put every capital first.
        OrderCase{"posix_locale_ignores_case_too", "en_US_POSIX", {"a2.txt", "B2.txt"}},
        OrderCase{"c_locale", "C", {"a2.txt", "B2.txt", "c1.txt"}},
        OrderCase{"same_but_case_ordered_by_bytes", "en_US", {"A.txt", "a.txt", "b.txt"}},
        OrderCase{"accents_count", "en_US", {"e.txt", "é.txt", "f.txt"}},
        OrderCase{"cyrillic", "ru_RU", {"Ёлка.jpg", "жук.jpg", "Зима.jpg", "яма.jpg"}},
        OrderCase{"digits_before_letters", "en_US", {"1.jpg", "10.jpg", "2.jpg", "a.jpg"}},
        OrderCase{"invalid_utf8_still_total",
                  "en_US",
                  {"x",
                   "\xFF"
                   "a",
                   "\xFF"
                   "b"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FolderListing, FillLeavesTheCurrentFolderAndRefreshRereads) {
  ScratchDir dir;
  write_file(dir / "one", "1");
  PosixFileServices files;
  // The current folder belongs to the whole process, so a fill that left it changed would redirect
  // relative paths used elsewhere.
  const std::string before = files.current_dir();
  FolderListing listing(files, dir.path());
  listing.fill();
  EXPECT_EQ(files.current_dir(), before);
  EXPECT_EQ(listing.entries(), Names{"one"});

  write_file(dir / "two", "2");
  listing.refresh();
  EXPECT_EQ(listing.entries(), (Names{"one", "two"}));
}

// Both names must be able to exist side by side, so the test needs a scratch folder on a file
// system that tells A from a.
TEST(FolderListing, SwitchToTheSameFolderReadsNothing) {
  ScratchDir dir;
  ::mkdir((dir / "A").c_str(), 0700);
  ::mkdir((dir / "a").c_str(), 0700);
  write_file(dir / "A/upper", "");
  write_file(dir / "a/lower", "");
  PosixFileServices files;
  FolderListing listing(files, dir / "A");
  listing.fill();

  // This file is the probe: it is on disk but not in the listing, so its absence after switch_to
  // shows that the old names were kept and the folder was not read again.
  write_file(dir / "A/later", "");
  EXPECT_FALSE(listing.switch_to(dir / "A"));
  EXPECT_EQ(listing.entries(), Names{"upper"});

  // A folder that differs only in case is another folder here.
  EXPECT_TRUE(listing.switch_to(dir / "a"));
  // No fill is called after the switch: when switch_to returns true it has already read the new
  // folder.
  EXPECT_EQ(listing.folder(), dir / "a");
  EXPECT_EQ(listing.entries(), Names{"lower"});
}

TEST(FolderListing, AFolderThatCannotBeEnteredListsNothing) {
  ScratchDir dir;
  ::mkdir((dir / "gone").c_str(), 0700);
  write_file(dir / "gone/x", "");
  // Lies in the parent, so reading the parent in place of the removed folder would give a count of
  // 1 instead of 0.
  write_file(dir / "elsewhere", "");
  PosixFileServices files;
  FolderListing listing(files, dir / "gone");
  listing.fill();
  ASSERT_EQ(listing.count(), 1u);

  std::filesystem::remove_all(dir / "gone");
  // A failed read must empty the listing. Keeping the old row would offer a file that no longer
  // exists, and entry(0) has to throw once the count is 0.
  listing.refresh();
  EXPECT_EQ(listing.count(), 0u);
  EXPECT_THROW(listing.entry(0), std::out_of_range);
}

// The path is worked out as text and the disk is not consulted: sub/../a.txt gives a.txt with no
// sub anywhere. A name comes back when exactly one component remains. sub/x/../y shrinks to sub/y,
// which is one level too deep, and sub/.. shrinks to the folder itself, so both give nothing. A
// trailing slash is dropped.
TEST(NameInFolder, ResolvesPathsLexically) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"a.txt", "a.txt"},
      {"./a.txt", "a.txt"},
      {"sub/../a.txt", "a.txt"},
      {"sub/a.txt", {}},
      {"../a.txt", {}},
      {"a.txt/", "a.txt"},
      {"sub/", "sub"},
      {"", {}},
      {".txt", ".txt"},
      {"sub/x/../y", {}},
      {"..", {}},
      {"sub/..", {}},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(name_in_folder(path), name) << path;
}

// --- orders -------------------------------------------------------------------

constexpr std::int64_t kSecond = 1'000'000'000;
// 2001-01-01 00:00:00 UTC, in nanoseconds.
constexpr std::int64_t kBase = 978'307'200 * kSecond;

// The bytes matter beyond filling the file: they still identify it after a rename, and for photos
// they carry the date taken.
struct FixtureFile {
  std::string name;
  std::int64_t modified_ns;
  std::string bytes;
};

// The offset +00:00 makes the date a UTC one, so it can be compared with kBase whatever zone the
// tests run in. An empty original leaves the digitized date to be used, as e.jpg needs.
std::string photo(const char* original, const char* digitized = "") {
  return testing::exif_jpeg(
      {.original = original, .digitized = digitized, .offset_original = "+00:00"});
}

// Ties everywhere: a.txt/A.txt in name and time, file2/file10 that only a
// numeric order puts right, four files at the same moment, one photo whose
// date taken ties them too.
std::vector<FixtureFile> order_fixture() {
  // Dates taken are set far from modification times so the two orders can't be confused. c.jpg was
  // changed 200 s after kBase but taken 60 s before it; e.jpg was changed 300 s after but taken
  // exactly at kBase, where it ties with a.txt, A.txt and Снимок 10.png.
  return {
      {"file2", kBase + 100 * kSecond, "file2"},
      {"Снимок 2.png", kBase + 1, "Снимок 2.png"},
      {"a.txt", kBase, "a.txt"},
      {"c.jpg", kBase + 200 * kSecond, photo("2000:12:31 23:59:00")},
      {"file10", kBase - 100 * kSecond, "file10"},
      {"A.txt", kBase, "A.txt"},
      {"d.jpg", kBase + 50 * kSecond, testing::exif_jpeg({}, false)},
      {"Снимок 10.png", kBase, "Снимок 10.png"},
      {"e.jpg", kBase + 300 * kSecond, photo("", "2001:01:01 00:00:00")},
  };
}

// Returns void because ASSERT_EQ needs that. A failure there leaves this function but not the
// calling test.
void make_fixture(const ScratchDir& dir) {
  for (const FixtureFile& f : order_fixture()) {
    write_file(dir / f.name, f.bytes);
    // Set after the write, which would otherwise stamp the file with the current time. UTIME_OMIT
    // leaves the access time alone, and the second pair splits the nanoseconds: kBase + 1 becomes
    // 978307200 s and 1 ns. The times are all positive, so the remainder stays in the valid range.
    const timespec times[2] = {{0, UTIME_OMIT}, {f.modified_ns / kSecond, f.modified_ns % kSecond}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / f.name).c_str(), times, 0), 0);
  }
}

struct ListingOrderCase {
  const char* label;
  FileOrder by;
  Names files;  // in the expected order, not reversed
};

void PrintTo(const ListingOrderCase& c, std::ostream* os) { *os << c.label; }

class FolderListingOrders : public ::testing::TestWithParam<ListingOrderCase> {};

TEST_P(FolderListingOrders, EachOrderIsTotalAndReversesWhole) {
  const ListingOrderCase& c = GetParam();
  ScratchDir dir;
  make_fixture(dir);
  PosixFileServices files;
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reversed" : "forward");
    FolderListing listing(files, dir.path(), "en_US");
    listing.set_order({c.by, reverse});
    FillControl control;
    listing.take(listing.prepare_fill(&control));
    Names expected = c.files;
    if (reverse) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(listing.entries(), expected);
    EXPECT_EQ(listing.order(), (ListingOrder{c.by, reverse}));
    // What the reading told of a file stays with its row through the sort.
    for (std::size_t k = 0; k < listing.count(); ++k) {
      struct stat st;
      ASSERT_EQ(::lstat((dir / listing.entry(k)).c_str(), &st), 0);
      if (listing.read_inode(k) != 0) {
        EXPECT_EQ(listing.read_inode(k), st.st_ino) << k;
      }
    }
    // Only the orders that read the files count them.
    const std::size_t read = reads_files(listing.order()) ? c.files.size() : 0;
    EXPECT_EQ(control.total, read);
    EXPECT_EQ(control.done, read);
    // Each row keeps the time it was ordered by, in the orders by dates only.
    for (std::size_t k = 0; k < listing.count(); ++k) {
      SCOPED_TRACE(listing.entry(k));
      const std::optional<FileDate> date = listing.row_date(k);
      ASSERT_EQ(date.has_value(), read > 0);
      if (!date) continue;
      if (k > 0) {
        EXPECT_TRUE(reverse ? listing.row_date(k - 1)->ns >= date->ns
                            : listing.row_date(k - 1)->ns <= date->ns);
      }
      // By date taken, only c.jpg and e.jpg have one.
      const bool photo = listing.entry(k) == "c.jpg" || listing.entry(k) == "e.jpg";
      EXPECT_EQ(date->modified_instead, c.by == FileOrder::kTaken && !photo);
    }
  }
}

// The name and natural cases differ in the numbered pairs: file10 precedes file2 by characters,
// while 2 precedes 10 by value. Between modified and taken, c.jpg moves from eighth place to
// second, and e.jpg from last into the tie at kBase, where byte order puts it after a.txt and
// before Снимок 10.png.
INSTANTIATE_TEST_SUITE_P(
    Orders, FolderListingOrders,
    ::testing::Values(ListingOrderCase{"name",
                                       FileOrder::kName,
                                       {"A.txt", "a.txt", "c.jpg", "d.jpg", "e.jpg", "file10",
                                        "file2", "Снимок 10.png", "Снимок 2.png"}},
                      ListingOrderCase{"natural",
                                       FileOrder::kNatural,
                                       {"A.txt", "a.txt", "c.jpg", "d.jpg", "e.jpg", "file2",
                                        "file10", "Снимок 2.png", "Снимок 10.png"}},
                      // Equal times in byte order; one nanosecond counts.
                      ListingOrderCase{"modified",
                                       FileOrder::kModified,
                                       {"file10", "A.txt", "a.txt", "Снимок 10.png", "Снимок 2.png",
                                        "d.jpg", "file2", "c.jpg", "e.jpg"}},
                      // c.jpg by its DateTimeOriginal, e.jpg by its CreateDate, d.jpg (no
                      // EXIF) and the rest by their modification times.
                      ListingOrderCase{"taken",
                                       FileOrder::kTaken,
                                       {"file10", "c.jpg", "A.txt", "a.txt", "e.jpg",
                                        "Снимок 10.png", "Снимок 2.png", "d.jpg", "file2"}}),
    [](const auto& info) { return std::string(info.param.label); });

// A reading vouches for the inodes of its regular files where the folder's
// file system gives a file's own inode in its entries (tmpfs, ext4...), not
// for links, and a listing made from a run's moves vouches for none.
TEST(FolderListing, ReadInodesAreOfRegularFilesFromAReadingOnly) {
  ScratchDir dir;
  for (const char* name : {"b.txt", "A.txt", "c.txt", "10.txt", "9.txt"})
    write_file(dir / name, name);
  ASSERT_TRUE(testing::make_link("b.txt", dir / "link"));
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.set_order({FileOrder::kNatural, true});
  listing.fill();
  ASSERT_EQ(listing.entries(), (Names{"link", "c.txt", "b.txt", "A.txt", "10.txt", "9.txt"}));
  struct statfs volume;
  ASSERT_EQ(::statfs(dir.path().c_str(), &volume), 0);
  const bool vouched = volume.f_type == 0x01021994 || volume.f_type == 0xEF53 ||
                       volume.f_type == 0x58465342 || volume.f_type == 0x9123683E;
  for (std::size_t k = 0; k < listing.count(); ++k) {
    struct stat st;
    ASSERT_EQ(::lstat((dir / listing.entry(k)).c_str(), &st), 0);
    EXPECT_EQ(listing.read_inode(k), vouched && S_ISREG(st.st_mode) ? st.st_ino : 0) << k;
  }
  ASSERT_EQ(::rename((dir / "c.txt").c_str(), (dir / "d.txt").c_str()), 0);
  listing.apply_moves({{1, "d.txt"}});
  ASSERT_EQ(listing.entry(1), "d.txt");
  for (std::size_t k = 0; k < listing.count(); ++k) EXPECT_EQ(listing.read_inode(k), 0u) << k;
}

TEST(FolderListingOrders, AStoppedReadingFallsBackToTheNameOrder) {
  ScratchDir dir;
  make_fixture(dir);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.set_order({FileOrder::kTaken, true});
  FillControl control;
  // Set before the reading starts, so no file is finished and the outcome doesn't depend on
  // timing.
  control.stop = true;
  ListingUpdate update = listing.prepare_fill(&control);
  EXPECT_TRUE(update.interrupted);
  listing.take(std::move(update));
  // The order travels with the update: take replaces kTaken by kName, so the listing reports the
  // order its rows really have. The reverse flag is kept.
  EXPECT_EQ(listing.order(), (ListingOrder{FileOrder::kName, true}));
  EXPECT_EQ(listing.entries(), (Names{"Снимок 2.png", "Снимок 10.png", "file2", "file10", "e.jpg",
                                      "d.jpg", "c.jpg", "a.txt", "A.txt"}));
  EXPECT_EQ(control.done, 0u);
}

// What a listing replaces is handed back, not freed: a caller may let a
// million names go on another thread.
TEST(FolderListingOrders, TakeHandsBackWhatItHeld) {
  ScratchDir dir;
  make_fixture(dir);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  // Keeps hold of the old names across the take, so that what comes back can be compared with what
  // was shown before.
  const auto held = listing.shared_entries();
  const std::size_t count = held->size();
  write_file(dir / "new.txt", "");
  FolderListing::Leftovers left = listing.take(listing.prepare_fill());
  EXPECT_EQ(left.entries, held);
  // The old sort keys come back as well, nine of them, matching the old names and not the ten
  // files now listed.
  EXPECT_EQ(left.keys.count(), count);
  EXPECT_EQ(listing.count(), count + 1);
}

TEST(FolderListingOrders, ANewOrderShowsAtTheNextFill) {
  ScratchDir dir;
  make_fixture(dir);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  // A copy on purpose: a reference would follow the listing, and the comparison after set_order
  // would hold whatever happened.
  const Names by_name = listing.entries();
  listing.set_order({FileOrder::kModified, false});
  EXPECT_EQ(listing.entries(), by_name);
  listing.refresh();
  // file10 is the oldest, 100 s before kBase, whereas the name order began with A.txt. Until the
  // refresh, order and rows may therefore disagree.
  EXPECT_EQ(listing.entries().front(), "file10");
}

// The run pairs row k with name k, and the listing after it (a merge where the
// order allows one) is what a fresh read in that order shows.
TEST(FolderListingOrders, TheRunPairsAsListedAndTheUpdateKeepsTheOrder) {
  for (FileOrder by :
       {FileOrder::kName, FileOrder::kNatural, FileOrder::kModified, FileOrder::kTaken}) {
    for (bool reverse : {false, true}) {
      SCOPED_TRACE(::testing::PrintToString(static_cast<int>(by)) + (reverse ? " reversed" : ""));
      ScratchDir dir;
      make_fixture(dir);
      // Only the run changes the folder: a merge may be taken.
      PosixFileServices files(MoveSyscalls::real(), testing::clock_a_minute_ahead);
      FolderListing listing(files, dir.path(), "en_US");
      listing.set_order({by, reverse});
      listing.fill();
      const Names shown = listing.entries();
      listing.take(run_rename(NameList("x2\nx10\nfile3"), listing).listing_after);
      // Each fixture file holds its old name (a photo: its EXIF bytes).
      const std::vector<FixtureFile> fixture = order_fixture();
      auto bytes_of = [&](const std::string& name) {
        return std::find_if(fixture.begin(), fixture.end(),
                            [&](const FixtureFile& f) { return f.name == name; })
            ->bytes;
      };
      const char* new_names[] = {"x2", "x10", "file3"};
      for (std::size_t k = 0; k < 3; ++k) {
        std::string renamed = new_names[k] + std::string(extension_of(shown[k]));
        EXPECT_EQ(testing::read_file(dir / renamed), bytes_of(shown[k])) << renamed;
      }
      FolderListing fresh(files, dir.path(), "en_US");
      fresh.set_order({by, reverse});
      fresh.fill();
      EXPECT_EQ(listing.entries(), fresh.entries());
    }
  }
}

// A big run orders its new names while the moves go on; the listing merged
// from them must be the one merged from the moves alone, whether every move
// was made or some were refused, and say where each moved file went.
TEST(FolderListingOrders, NamesOrderedAheadMergeAsTheMovesAlone) {
  ScratchDir dir;
  for (const char* name : {"IMG_2.JPG", "img_10.jpg", "b.txt", "B.txt", "Снимок 3.png", "z"}) {
    write_file(dir / name, name);
  }
  PosixFileServices files;
  const char* new_names[] = {"Море 10", "море 2", "a", "Z", "Горы", "ß"};
  for (FileOrder by : {FileOrder::kName, FileOrder::kNatural}) {
    for (bool reverse : {false, true}) {
      FolderListing listing(files, dir.path(), "en_US");
      listing.set_order({by, reverse});
      listing.fill();
      std::vector<MovedRow> planned;
      for (std::size_t k = 0; k < listing.count(); ++k) {
        planned.push_back({k, new_names[k] + std::string(extension_of(listing.entry(k)))});
      }
      for (bool all_made : {true, false}) {
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(by)) + (reverse ? " reversed" : "") +
                     (all_made ? "" : ", some refused"));
        std::vector<MovedRow> moved;
        std::vector<std::size_t> moved_rows;
        for (const MovedRow& move : planned) {
          if (all_made || move.row % 3 != 1) {
            moved.push_back(move);
            moved_rows.push_back(move.row);
          }
        }
        std::optional<OrderedNewNames> ordered = listing.order_new_names(planned);
        ASSERT_TRUE(ordered.has_value());
        ListingUpdate ahead = listing.prepare_moves(moved_rows, std::move(*ordered));
        ListingUpdate alone = listing.prepare_moves(moved);
        EXPECT_EQ(ahead.entries, alone.entries);
        EXPECT_EQ(ahead.entries.size(), listing.count());
        // Each row tells which row's file came to it, and only a moved one.
        EXPECT_EQ(ahead.moved_from, alone.moved_from);
        ASSERT_EQ(ahead.moved_from.size(), ahead.entries.size());
        std::size_t came = 0;
        for (std::size_t i = 0; i < ahead.entries.size(); ++i) {
          const std::uint32_t from = ahead.moved_from[i];
          if (from == 0) continue;
          ++came;
          EXPECT_EQ(ahead.entries[i], planned.at(from - 1).new_name);
        }
        EXPECT_EQ(came, moved_rows.size());
      }
    }
  }
}

}  // namespace
}  // namespace zentaro
