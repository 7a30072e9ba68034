#include "core/run_undo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/folder_listing.h"
#include "core/name_list.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Names = std::vector<std::string>;

// A run, then its undo: the folder is as it was, names and contents.
TEST(UndoMoves, RestoresRandomFoldersExactly) {
  for (int seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    ScratchDir dir;
    ::mkdir((dir / "sub").c_str(), 0700);
    const Names pool = {"a.txt", "b.txt", "c.jpg", "d", "e.tar.gz", "f.TXT", "g", "h.png"};
    for (const std::string& name : pool) {
      if (rng() % 3) write_file(dir / name, "content " + name);
    }
    PosixFileServices files;
    FolderListing listing(files, dir.path(), "en_US");
    listing.fill();
    std::string text;
    const Names stems = {"a", "b", "x", "y", "z", "d", "sub/s", "sub/../w", "", "../no"};
    for (std::size_t k = 0; k < listing.count(); ++k) text += stems[rng() % stems.size()] + "\n";
    const auto before = snapshot(dir.path());

    RunReport report = run_rename(NameList(text), listing).report;
    RunMoves moves = moves_to_undo(report);
    // Files moved into a subfolder come back from there too.
    UndoReport undone = undo_moves(*listing.opened_folder(), moves);
    EXPECT_EQ(undone.moves, moves.size());
    EXPECT_EQ(undone.failed, 0u);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// Only a file that got another name is a move to take back; the names are
// formed from the report as the run formed them.
TEST(UndoMoves, AreTheRowsWhoseFileGotAnotherName) {
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.TXT", "c", "d.jpg"}) write_file(dir / name, name);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  const RunReport report = run_rename(NameList("a\nx\nc\nd.jpg"), listing).report;
  ASSERT_EQ(report.size(), 4u);
  const std::vector<bool> renamed = {report.renamed(0), report.renamed(1), report.renamed(2),
                                     report.renamed(3)};
  EXPECT_EQ(renamed, (std::vector<bool>{false, true, false, true}));

  const RunMoves moves = moves_to_undo(report);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves[0].from, "x.TXT");
  EXPECT_EQ(moves[0].to, "b.TXT");
  EXPECT_EQ(moves[1].from, "d.jpg.jpg");
  EXPECT_EQ(moves[1].to, "d.jpg");
  EXPECT_EQ(moves.old_names(), (Names{"b.TXT", "d.jpg"}));
  EXPECT_EQ(moves.first(1).size(), 1u);
}

struct UndoFault {
  const char* label;
  void (*after_run)(const ScratchDir&);
  std::size_t failed;
};

void PrintTo(const UndoFault& c, std::ostream* os) { *os << c.label; }

class UndoCannotRestore : public ::testing::TestWithParam<UndoFault> {};

// a.txt, b.txt, c.txt were renamed to x.txt, y.txt, z.txt; then something
// happened before the undo.
TEST_P(UndoCannotRestore, LeavesTheFileAndCountsIt) {
  const UndoFault& c = GetParam();
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir / name, name);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  RunReport report = run_rename(NameList("x\ny\nz"), listing).report;
  RunMoves moves = moves_to_undo(report);
  ASSERT_EQ(moves.size(), 3u);
  c.after_run(dir);
  const auto before_undo = snapshot(dir.path());

  UndoReport undone = undo_moves(*listing.opened_folder(), moves);
  EXPECT_EQ(undone.moves, 3u);
  EXPECT_EQ(undone.failed, c.failed);
  const auto after = snapshot(dir.path());
  // Nothing overwritten or lost: the same contents, only names changed.
  std::multiset<std::string> contents_before, contents_after;
  for (const auto& [path, content] : before_undo) contents_before.insert(content);
  for (const auto& [path, content] : after) contents_after.insert(content);
  EXPECT_EQ(contents_after, contents_before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UndoCannotRestore,
    ::testing::Values(
        UndoFault{"nothing_happened", [](const ScratchDir&) {}, 0},
        UndoFault{"file_gone",
                  [](const ScratchDir& dir) { std::filesystem::remove(dir / "y.txt"); }, 1},
        UndoFault{"old_name_taken",
                  [](const ScratchDir& dir) { write_file(dir / "a.txt", "newcomer"); }, 1},
        UndoFault{"old_name_taken_by_folder",
                  [](const ScratchDir& dir) { ::mkdir((dir / "b.txt").c_str(), 0700); }, 1},
        UndoFault{"file_replaced_by_folder",
                  [](const ScratchDir& dir) {
                    std::filesystem::remove(dir / "z.txt");
                    ::mkdir((dir / "z.txt").c_str(), 0700);
                  },
                  1},
        UndoFault{"all_gone",
                  [](const ScratchDir& dir) {
                    for (const char* name : {"x.txt", "y.txt", "z.txt"})
                      std::filesystem::remove(dir / name);
                  },
                  3}),
    [](const auto& info) { return std::string(info.param.label); });

// Names a new name may not hold, but a file may have had: undo gives them
// back.
TEST(UndoMoves, GivesBackAnyNameTheFileHad) {
  const Names old_names = {"tab\there.txt",       "line\nbreak.txt",      "c1\xC2\x85.txt",
                           "sep\xE2\x80\xA8.txt", "para\xE2\x80\xA9.txt", "bad\xFF.txt"};
  ScratchDir dir;
  for (const std::string& name : old_names) write_file(dir / name, "content " + name);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  const auto before = snapshot(dir.path());
  std::string text;
  for (std::size_t k = 0; k < listing.count(); ++k) text += "n" + std::to_string(k) + "\n";
  RunReport report = run_rename(NameList(text), listing).report;
  RunMoves moves = moves_to_undo(report);
  ASSERT_EQ(moves.size(), old_names.size());
  UndoReport undone = undo_moves(*listing.opened_folder(), moves);
  EXPECT_EQ(undone.failed, 0u);
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Another program moves the listed folder away and puts a new one with the
// same path in its place: undo acts on the folder the run acted on, and on
// nothing in the new one.
TEST(UndoMoves, ActsOnlyInTheRunsFolderAndOnTheFilesItMoved) {
  ScratchDir root;
  const std::string folder = root / "photos";
  ::mkdir(folder.c_str(), 0700);
  write_file(folder + "/a.txt", "a");
  write_file(folder + "/b.txt", "b");
  PosixFileServices files;
  FolderListing listing(files, folder, "en_US");
  listing.fill();
  RunReport report = run_rename(NameList("x\ny"), listing).report;
  RunMoves moves = moves_to_undo(report);
  ASSERT_EQ(moves.size(), 2u);

  ASSERT_EQ(::rename(folder.c_str(), (root / "moved").c_str()), 0);
  ::mkdir(folder.c_str(), 0700);
  write_file(folder + "/x.txt", "unrelated");
  // In the moved folder, y.txt is now another file than the run moved (made
  // while the old one still exists, so it cannot reuse its inode).
  write_file(root / "moved/newcomer", "newcomer");
  std::filesystem::remove(root / "moved/y.txt");
  std::filesystem::rename(root / "moved/newcomer", root / "moved/y.txt");

  UndoReport undone = undo_moves(*listing.opened_folder(), moves);
  EXPECT_EQ(undone.failed, 1u);
  EXPECT_EQ(snapshot(folder), (std::map<std::string, std::string>{{"x.txt", "unrelated"}}));
  EXPECT_EQ(snapshot(root / "moved"),
            (std::map<std::string, std::string>{{"a.txt", "a"}, {"y.txt", "newcomer"}}));
}

// Stopped midway, undo leaves the rest to take back later, and taking that
// back too restores the folder.
TEST(UndoMoves, StopLeavesTheRestToTakeBack) {
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(dir / name, name);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  const auto before = snapshot(dir.path());
  RunMoves moves = moves_to_undo(run_rename(NameList("w\nx\ny\nz"), listing).report);
  RunControl stop_at_once;
  stop_at_once.stop = true;
  UndoReport none = undo_moves(*listing.opened_folder(), moves, &stop_at_once);
  EXPECT_EQ(none.moves, 0u);
  EXPECT_EQ(none.left.size(), moves.size());
  UndoReport all = undo_moves(*listing.opened_folder(), none.left);
  EXPECT_EQ(all.failed, 0u);
  EXPECT_TRUE(all.left.empty());
  EXPECT_EQ(snapshot(dir.path()), before);
}

}  // namespace
}  // namespace zentaro
