#include "core/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/collation.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::write_file;
using Names = std::vector<std::string>;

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
  const std::string before = files.current_dir();
  FolderListing listing(files, dir.path());
  listing.fill();
  EXPECT_EQ(files.current_dir(), before);
  EXPECT_EQ(listing.entries(), Names{"one"});

  write_file(dir / "two", "2");
  listing.refresh();
  EXPECT_EQ(listing.entries(), (Names{"one", "two"}));
}

TEST(FolderListing, SwitchToTheSameFolderReadsNothing) {
  ScratchDir dir;
  ::mkdir((dir / "A").c_str(), 0700);
  ::mkdir((dir / "a").c_str(), 0700);
  write_file(dir / "A/upper", "");
  write_file(dir / "a/lower", "");
  PosixFileServices files;
  FolderListing listing(files, dir / "A");
  listing.fill();

  write_file(dir / "A/later", "");
  EXPECT_FALSE(listing.switch_to(dir / "A"));
  EXPECT_EQ(listing.entries(), Names{"upper"});

  // A folder that differs only in case is another folder here.
  EXPECT_TRUE(listing.switch_to(dir / "a"));
  EXPECT_EQ(listing.folder(), dir / "a");
  EXPECT_EQ(listing.entries(), Names{"lower"});
}

TEST(FolderListing, AFolderThatCannotBeEnteredListsNothing) {
  ScratchDir dir;
  ::mkdir((dir / "gone").c_str(), 0700);
  write_file(dir / "gone/x", "");
  write_file(dir / "elsewhere", "");
  PosixFileServices files;
  FolderListing listing(files, dir / "gone");
  listing.fill();
  ASSERT_EQ(listing.count(), 1u);

  std::filesystem::remove_all(dir / "gone");
  listing.refresh();
  EXPECT_EQ(listing.count(), 0u);
  EXPECT_THROW(listing.entry(0), std::out_of_range);
}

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

}  // namespace
}  // namespace zentaro
