/*
 * Checks how the paths on the command line become one folder to open and, when files were named, a
 * selection inside it. Each row runs against real files in a scratch folder that is also the
 * working directory, as relative paths have no fixed meaning otherwise. The working directory
 * belongs to the whole process, so the test changes it only around the call.
 */
#include "cli/start_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"

namespace zentaro::cli {
namespace {

using testing::ScratchDir;
using Problem = StartPaths::Problem;
using Strings = std::vector<std::string>;

struct PathsCase {
  const char* label;
  Strings paths;  // "@" stands for the scratch folder
  std::optional<std::string> folder;
  std::optional<Strings> selection;
  // For a row with a problem, folder still holds the folder found first, selection has no value,
  // and offending is the path to name in the message.
  Problem problem;
  std::string offending;
};

void PrintTo(const PathsCase& c, std::ostream* os) { *os << c.label; }

// Replaces the first "@" only, so a path in the table can mention the scratch folder once. Text
// without "@" comes back as it is.
std::string expand(const std::string& text, const std::string& root) {
  std::string out = text;
  if (const std::size_t at = out.find('@'); at != std::string::npos) out.replace(at, 1, root);
  return out;
}

class ResolveStartPaths : public ::testing::TestWithParam<PathsCase> {};

// The scratch folder holds photos/{a,b}.jpg, other/c.jpg, notes.txt and the
// process works in it, so that relative paths mean something.
TEST_P(ResolveStartPaths, FindsTheFolderAndTheSelection) {
  const PathsCase& c = GetParam();
  ScratchDir dir;
  ::mkdir((dir / "photos").c_str(), 0700);
  ::mkdir((dir / "other").c_str(), 0700);
  for (const char* file : {"photos/a.jpg", "photos/b.jpg", "other/c.jpg", "notes.txt"}) {
    testing::write_file(dir / file, "");
  }
  PosixFileServices files;
  const std::string before = files.current_dir();
  ASSERT_TRUE(files.set_current_dir(dir.path()));
  Strings paths;
  for (const std::string& path : c.paths) paths.push_back(expand(path, dir.path()));
  const StartPaths start = resolve_start_paths(files, paths);
  // Goes back before the checks and while the scratch folder still exists; otherwise later tests
  // would start in a folder that dir has removed.
  files.set_current_dir(before);

  EXPECT_EQ(start.folder, c.folder ? std::optional(expand(*c.folder, dir.path())) : std::nullopt);
  // Not expanded, unlike the folder: a selection holds bare file names.
  EXPECT_EQ(start.selection, c.selection);
  EXPECT_EQ(start.problem, c.problem);
  EXPECT_EQ(start.offending, expand(c.offending, dir.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResolveStartPaths,
    ::testing::Values(
        PathsCase{
            "nothing_is_the_current_folder", {}, std::nullopt, std::nullopt, Problem::kNone, ""},
        PathsCase{"one_folder", {"@/photos"}, "@/photos", std::nullopt, Problem::kNone, ""},
        PathsCase{
            "one_folder_with_a_slash", {"photos/"}, "photos/", std::nullopt, Problem::kNone, ""},
        PathsCase{"dot_is_a_folder", {"."}, ".", std::nullopt, Problem::kNone, ""},
        PathsCase{
            "a_missing_path_alone_is_a_folder", {"gone"}, "gone", std::nullopt, Problem::kNone, ""},
        PathsCase{"one_file", {"photos/b.jpg"}, "photos", Strings{"b.jpg"}, Problem::kNone, ""},
        PathsCase{"bare_names_are_in_the_current_folder",
                  {"notes.txt"},
                  ".",
                  Strings{"notes.txt"},
                  Problem::kNone,
                  ""},
        PathsCase{"files_of_one_folder_spelt_differently",
                  {"photos/b.jpg", "@/photos/a.jpg", "other/../photos/./x.jpg"},
                  "photos",
                  Strings{"b.jpg", "a.jpg", "x.jpg"},
                  Problem::kNone,
                  ""},
        PathsCase{"files_of_two_folders",
                  {"photos/a.jpg", "other/c.jpg"},
                  "photos",
                  std::nullopt,
                  Problem::kSeveralFolders,
                  "other/c.jpg"},
        PathsCase{"a_folder_among_files",
                  {"photos/a.jpg", "other"},
                  "photos",
                  std::nullopt,
                  Problem::kFolderAmongFiles,
                  "other"},
        PathsCase{"a_folder_first",
                  {"other", "photos/a.jpg"},
                  "other",
                  std::nullopt,
                  Problem::kFolderAmongFiles,
                  "other"},
        PathsCase{"two_folders",
                  {"photos", "other"},
                  "photos",
                  std::nullopt,
                  Problem::kFolderAmongFiles,
                  "photos"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zentaro::cli
