#include "core/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <string>

#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Snapshot = std::map<std::string, std::string>;

// How much of the no-replace machinery the simulated file system offers.
enum class Support { kNative, kNoRenameFlag, kNoHardLinks };

MoveSyscalls syscalls_for(Support support) {
  MoveSyscalls calls = MoveSyscalls::real();
  if (support != Support::kNative) {
    calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
      errno = EINVAL;
      return -1;
    };
  }
  if (support == Support::kNoHardLinks) {
    calls.linkat = [](int, const char*, int, const char*, int) {
      errno = EPERM;
      return -1;
    };
  }
  return calls;
}

std::string support_name(Support support) {
  switch (support) {
    case Support::kNative:
      return "native";
    case Support::kNoRenameFlag:
      return "no_rename_flag";
    case Support::kNoHardLinks:
      return "no_hard_links";
  }
  return "";
}

struct MoveCase {
  const char* label;
  std::string to;
  int error;             // 0 when the move happens
  const char* moved_to;  // where src's content ends up when it moves
};

// Keeps test names readable in CTest.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }

class NoReplaceMove : public ::testing::TestWithParam<std::tuple<Support, MoveCase>> {};

// Folder: src (content "S"), other (content "O"), dangling link, folder dir/
// with dir/inner, hardlink (a second name of src).
Snapshot make_fixture(const ScratchDir& dir) {
  write_file(dir / "src", "S");
  write_file(dir / "other", "O");
  ::symlink("nowhere", (dir / "dangling").c_str());
  ::mkdir((dir / "dir").c_str(), 0700);
  write_file(dir / "dir/inner", "I");
  ::link((dir / "src").c_str(), (dir / "hardlink").c_str());
  return snapshot(dir.path());
}

TEST_P(NoReplaceMove, MovesOnlyToAFreeNameAndLosesNothing) {
  const auto& [support, c] = GetParam();
  ScratchDir dir;
  Snapshot before = make_fixture(dir);
  PosixFileServices files(syscalls_for(support));
  auto folder = files.open_for_rename(dir.path());
  ASSERT_TRUE(folder);

  EXPECT_EQ(folder->move_no_replace("src", c.to), c.error);

  Snapshot expected = before;
  if (c.error == 0 && std::string(c.moved_to) != "src") {
    expected.erase("src");
    expected[c.moved_to] = "S";
  }
  EXPECT_EQ(snapshot(dir.path()), expected);
}

const std::string kTooLong(NAME_MAX + 1, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, NoReplaceMove,
    ::testing::Combine(
        ::testing::Values(Support::kNative, Support::kNoRenameFlag, Support::kNoHardLinks),
        ::testing::Values(
            MoveCase{"free_name", "new.txt", 0, "new.txt"}, MoveCase{"same_name", "src", 0, "src"},
            MoveCase{"onto_file", "other", EEXIST, nullptr},
            MoveCase{"onto_dangling_link", "dangling", EEXIST, nullptr},
            MoveCase{"onto_folder", "dir", EEXIST, nullptr},
            MoveCase{"onto_hard_link_of_itself", "hardlink", EEXIST, nullptr},
            MoveCase{"into_existing_folder", "dir/moved", 0, "dir/moved"},
            MoveCase{"onto_file_in_folder", "dir/inner", EEXIST, nullptr},
            MoveCase{"into_missing_folder", "nodir/x", ENOENT, nullptr},
            MoveCase{"name_too_long", kTooLong, ENAMETOOLONG, nullptr},
            MoveCase{"empty_name", "", ENOENT, nullptr},
            MoveCase{"absolute_name", "/tmp/zentaro-escaped", EINVAL, nullptr},
            MoveCase{"zero_byte_in_name", std::string("new\0.txt", 8), EINVAL, nullptr})),
    [](const auto& info) {
      return support_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

class NoReplaceMoveRefusals : public ::testing::TestWithParam<Support> {};

TEST_P(NoReplaceMoveRefusals, VanishedSourceLeavesNoTrace) {
  ScratchDir dir;
  write_file(dir / "other", "O");
  PosixFileServices files(syscalls_for(GetParam()));
  auto folder = files.open_for_rename(dir.path());
  EXPECT_EQ(folder->move_no_replace("gone", "new"), ENOENT);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"other", "O"}}));
}

TEST_P(NoReplaceMoveRefusals, ReadOnlyFolderRefuses) {
  ScratchDir dir;
  write_file(dir / "src", "S");
  ::chmod(dir.path().c_str(), 0555);
  PosixFileServices files(syscalls_for(GetParam()));
  auto folder = files.open_for_rename(dir.path());
  // Root may write anywhere: try the move as an ordinary user.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(folder->move_no_replace("src", "new") == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the move was not refused";
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"src", "S"}}));
}

INSTANTIATE_TEST_SUITE_P(Support, NoReplaceMoveRefusals,
                         ::testing::Values(Support::kNative, Support::kNoRenameFlag,
                                           Support::kNoHardLinks),
                         [](const auto& info) { return support_name(info.param); });

TEST(FileServices, CreatesFoldersWithParentsRelativeToBase) {
  ScratchDir dir;
  PosixFileServices files;
  EXPECT_TRUE(files.create_directories(dir.path(), "new/deeper"));
  EXPECT_TRUE(files.create_directories("/", dir / "abs/x"));
  EXPECT_TRUE(files.create_directories(dir.path(), "new"));  // already there
  EXPECT_FALSE(files.create_directories(dir.path(), ""));
  write_file(dir / "file", "");
  EXPECT_FALSE(files.create_directories(dir.path(), "file/sub"));
  struct stat st;
  EXPECT_EQ(::stat((dir / "new/deeper").c_str(), &st), 0);
  EXPECT_EQ(::stat((dir / "abs/x").c_str(), &st), 0);
}

// One enumeration for a file dialog gives what the two listings give, and
// the details a dialog shows follow links as the listings do.
TEST(FileServices, ListsFoldersAndFilesInOneReadingAsTheListingsDo) {
  ScratchDir dir;
  write_file(dir / "plain.txt", "12345");
  ::mkdir((dir / "sub").c_str(), 0755);
  ::mkfifo((dir / "pipe").c_str(), 0644);
  ::symlink("plain.txt", (dir / "link-to-file").c_str());
  ::symlink("nowhere", (dir / "dangling").c_str());
  ::symlink("sub", (dir / "link-to-dir").c_str());
  PosixFileServices files;
  FolderEntries both = files.list_entries(dir.path());
  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(both.files), sorted(files.list_files(dir.path())));
  EXPECT_EQ(sorted(both.folders), sorted(files.list_folders(dir.path())));
  EXPECT_EQ(sorted(both.files),
            (std::vector<std::string>{"dangling", "link-to-file", "plain.txt"}));
  EXPECT_EQ(sorted(both.folders), (std::vector<std::string>{"link-to-dir", "sub"}));
  EXPECT_TRUE(files.list_entries(dir / "missing").files.empty());

  using Kind = EntryDetails::Kind;
  const std::map<std::string, std::pair<Kind, std::uint64_t>> expected = {
      {"plain.txt", {Kind::kFile, 5}}, {"link-to-file", {Kind::kFile, 5}},
      {"sub", {Kind::kFolder, 0}},     {"link-to-dir", {Kind::kFolder, 0}},
      {"pipe", {Kind::kOther, 0}},     {"dangling", {Kind::kDanglingLink, 7}}};
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    std::optional<EntryDetails> details = files.details(dir / name);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->kind, want.first);
    if (want.first != Kind::kFolder) {
      EXPECT_EQ(details->size, want.second);
    }
    EXPECT_GT(details->modified, 0);
  }
  EXPECT_FALSE(files.details(dir / "missing").has_value());
}

}  // namespace
}  // namespace zentaro
