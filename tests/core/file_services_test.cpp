/*
 * Runs PosixFileServices on real entries in a scratch folder. The first test makes folders and
 * confirms them with stat. The second builds one entry of several kinds and checks that the
 * combined reading, the two separate listings and the single-entry details agree on them.
 */
#include "core/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::write_file;

TEST(FileServices, CreatesFoldersWithParentsRelativeToBase) {
  ScratchDir dir;
  PosixFileServices files;
  EXPECT_TRUE(files.create_directories(dir.path(), "new/deeper"));
  // An absolute path also works when the base is the root.
  EXPECT_TRUE(files.create_directories("/", dir / "abs/x"));
  EXPECT_TRUE(files.create_directories(dir.path(), "new"));  // already there
  EXPECT_FALSE(files.create_directories(dir.path(), ""));
  write_file(dir / "file", "");
  // A plain file stands where a parent folder is needed, so this fails.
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
  // Sorted before comparing, so the test does not depend on the order in which the folder is read.
  auto sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(sorted(both.files), sorted(files.list_files(dir.path())));
  EXPECT_EQ(sorted(both.folders), sorted(files.list_folders(dir.path())));
  EXPECT_EQ(sorted(both.files),
            (std::vector<std::string>{"dangling", "link-to-file", "plain.txt"}));
  EXPECT_EQ(sorted(both.folders), (std::vector<std::string>{"link-to-dir", "sub"}));
  // A folder that does not exist gives an empty result.
  EXPECT_TRUE(files.list_entries(dir / "missing").files.empty());

  using Kind = EntryDetails::Kind;
  // The pipe has details although neither listing shows it. A dangling link reports the length of
  // its own text: "nowhere" has 7 bytes.
  const std::map<std::string, std::pair<Kind, std::uint64_t>> expected = {
      {"plain.txt", {Kind::kFile, 5}}, {"link-to-file", {Kind::kFile, 5}},
      {"sub", {Kind::kFolder, 0}},     {"link-to-dir", {Kind::kFolder, 0}},
      {"pipe", {Kind::kOther, 0}},     {"dangling", {Kind::kDanglingLink, 7}}};
  for (const auto& [name, want] : expected) {
    SCOPED_TRACE(name);
    std::optional<EntryDetails> details = files.details(dir / name);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->kind, want.first);
    // The size of a folder depends on the file system below, so it is not compared.
    if (want.first != Kind::kFolder) {
      EXPECT_EQ(details->size, want.second);
    }
    EXPECT_GT(details->modified, 0);
  }
  EXPECT_FALSE(files.details(dir / "missing").has_value());
}

}  // namespace
}  // namespace zentaro
