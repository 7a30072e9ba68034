#include "core/run_history.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::read_file;
using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Names = std::vector<std::string>;
using Files = std::map<std::string, std::string>;

// A handle as a file system without lasting identities shows it (exFAT,
// FAT, sshfs, SMB through FUSE): only its path says which folder it is.
class PathOnlyHandle : public FolderHandle {
 public:
  explicit PathOnlyHandle(std::unique_ptr<FolderHandle> real) : real_(std::move(real)) {}
  std::vector<std::string> list_files_and_others(std::vector<std::string>& others) override {
    return real_->list_files_and_others(others);
  }
  std::vector<std::string> list_entry_names() override { return real_->list_entry_names(); }
  SourceLook look_at_source(const std::string& from) const override {
    return real_->look_at_source(from);
  }
  std::optional<SourceLook> file_at(const std::string& path) const override {
    return real_->file_at(path);
  }
  EntryState entry_state(const std::string& path) override { return real_->entry_state(path); }
  std::size_t name_max() const override { return real_->name_max(); }
  MoveOutcome move_no_replace(const std::string& from, const std::string& to,
                              const MoveOptions& options) override {
    MoveOutcome outcome = real_->move_no_replace(from, to, options);
    outcome.inode = 0;  // as such a file system reports it
    return outcome;
  }
  bool mend_broken_move(const TwoStepMove& move, bool only_look) override {
    return real_->mend_broken_move(move, only_look);
  }
  std::optional<FolderStamp> stamp() const override { return real_->stamp(); }
  std::optional<FolderIdentity> identity() const override {
    std::optional<FolderIdentity> identity = real_->identity();
    if (identity) identity->lasting = false;
    return identity;
  }
  bool inodes_stable() const override { return false; }

 private:
  std::unique_ptr<FolderHandle> real_;
};

class PathOnlyFiles : public PosixFileServices {
 public:
  using PosixFileServices::PosixFileServices;
  std::unique_ptr<FolderHandle> open_folder(const std::string& folder) override {
    std::unique_ptr<FolderHandle> real = PosixFileServices::open_folder(folder);
    if (!real) return nullptr;
    return std::make_unique<PathOnlyHandle>(std::move(real));
  }
};

// A journal of its own, and runs made through it as the program makes them.
class History : public ::testing::Test {
 protected:
  History() : journal_(state_ / "journal") {}

  // Lists `folder` and renames its files to `names`; the run's id.
  std::string run(const std::string& folder, const std::string& names,
                  FileServices* files = nullptr) {
    FolderListing listing(files ? *files : posix_, folder, "en_US");
    listing.fill();
    RunResult result = run_rename(NameList(names), listing, nullptr, &journal_);
    EXPECT_EQ(result.failure.kind, FailureKind::kNone) << result.failure.detail;
    return result.journal_id;
  }

  std::vector<HistoryRun> runs_of(const std::string& folder, FileServices* files = nullptr) {
    std::unique_ptr<FolderHandle> handle = (files ? *files : posix_).open_folder(folder);
    return handle ? RunHistory(journal_).runs_of(*handle) : std::vector<HistoryRun>();
  }

  // The runs of `folder` not yet taken back.
  std::size_t open_runs(const std::string& folder, FileServices* files = nullptr) {
    std::size_t count = 0;
    for (const HistoryRun& run : runs_of(folder, files)) {
      count += run.state != HistoryRun::State::kTakenBack;
    }
    return count;
  }

  // Takes back the folder's next run, as undo does.
  TakeBackResult undo(const std::string& folder, FileServices* files = nullptr,
                      RunControl* control = nullptr) {
    std::unique_ptr<FolderHandle> handle = (files ? *files : posix_).open_folder(folder);
    RunHistory history(journal_);
    const std::vector<HistoryRun> runs = history.runs_of(*handle);
    const HistoryRun* next = RunHistory::next_to_take_back(runs);
    if (!next) return {};
    return history.take_back(*handle, next->summary.id, control);
  }

  // A run through `listing` that shows what it did, as the window's does.
  std::string run_listed(FolderListing& listing, const std::string& names) {
    RunResult result =
        run_rename(NameList(names), listing, nullptr, &journal_, AfterRun::kPrepareListing);
    EXPECT_EQ(result.failure.kind, FailureKind::kNone) << result.failure.detail;
    listing.take(std::move(result.listing_after));
    return result.journal_id;
  }

  // The folder's next run taken back through `listing`, whose rows then are
  // those worked out from the moves where the undo could (worked_out).
  TakeBackResult undo_listed(FolderListing& listing, bool* worked_out = nullptr) {
    RunHistory history(journal_);
    const std::vector<HistoryRun> runs = history.runs_of(*listing.opened_folder());
    const HistoryRun* next = RunHistory::next_to_take_back(runs);
    if (!next) return {};
    TakeBackResult back =
        history.take_back(*listing.opened_folder(), next->summary.id, nullptr, &listing);
    if (worked_out) *worked_out = back.listing_after.has_value();
    if (back.listing_after) listing.take(std::move(*back.listing_after));
    return back;
  }

  ScratchDir state_{ScratchDir::Use::kJournal};
  ScratchDir dir_;
  RunJournal journal_;
  PosixFileServices posix_;
  PathOnlyFiles path_only_;
};

// A run, then its undo: the folder is as it was, names and contents, files
// moved into a subfolder included.
TEST_F(History, UndoRestoresRandomFoldersExactly) {
  for (int seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    ScratchDir dir;
    ::mkdir((dir / "sub").c_str(), 0700);
    const Names pool = {"a.txt", "b.txt", "c.jpg", "d", "e.tar.gz", "f.TXT", "g", "h.png"};
    for (const std::string& name : pool) {
      if (rng() % 3) write_file(dir / name, "content " + name);
    }
    std::string text;
    const Names stems = {"a", "b", "x", "y", "z", "d", "sub/s", "sub/../w", "", "../no"};
    for (std::size_t k = 0; k < pool.size(); ++k) text += stems[rng() % stems.size()] + "\n";
    const Files before = snapshot(dir.path());
    const bool path_only = seed % 2;
    if (!path_only) {
      // As the window does it: the rows after the undo are a reading's.
      FolderListing listing(posix_, dir.path(), "en_US");
      listing.fill();
      if (run_listed(listing, text).empty()) continue;
      bool worked_out = false;
      EXPECT_TRUE(undo_listed(listing, &worked_out).report.problems.empty());
      EXPECT_EQ(snapshot(dir.path()), before);
      FolderListing read(posix_, dir.path(), "en_US");
      read.fill();
      if (worked_out) {
        EXPECT_EQ(listing.entries(), read.entries());
      }
      continue;
    }
    if (run(dir.path(), text, path_only ? &path_only_ : nullptr).empty()) {
      EXPECT_EQ(snapshot(dir.path()), before) << "a run that left no record moved files";
      continue;
    }
    const TakeBackResult back = undo(dir.path(), path_only ? &path_only_ : nullptr);
    EXPECT_EQ(back.outcome, TakeBackResult::Outcome::kDone);
    EXPECT_TRUE(back.report.problems.empty());
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// The rows shown after an undo are those a reading of the folder gives, in
// the same order, whether worked out from the moves or read. They are worked
// out only where the folder held nothing but the run's files, each where
// the run left it.
TEST_F(History, TheRowsAfterAnUndoAreThoseAReadingGives) {
  struct Case {
    const char* label;
    Names files;
    std::string names;
    std::function<void(const ScratchDir&)> after_run;
    bool worked_out;
    ListingOrder order = {};
    std::optional<Names> selection = std::nullopt;
  };
  const auto nothing = [](const ScratchDir&) {};
  Names many;
  for (int i = 0; i < 5000; ++i) many.push_back("IMG_" + std::to_string(10000 + i) + ".jpg");
  std::string many_names;
  for (int i = 0; i < 5000; ++i) many_names += "Отпуск " + std::to_string(5000 - i) + "\n";
  const std::vector<Case> cases = {
      {"every file renamed", {"b.txt", "A.txt", "c.txt"}, "z\ny\nx", nothing, true},
      {"a file keeps its name", {"a.txt", "b.txt", "c.txt"}, "a\nY\nx", nothing, true},
      {"in reverse order",
       {"a.txt", "b.txt", "c.txt"},
       "x\nz\ny",
       nothing,
       true,
       {FileOrder::kName, true}},
      {"numbers by value",
       {"f10.txt", "f9.txt", "f100.txt"},
       "n2\nn10\nn1",
       nothing,
       true,
       {FileOrder::kNatural, false}},
      {"a folder made since",
       {"a.txt", "b.txt"},
       "x\ny",
       [](const ScratchDir& dir) { ::mkdir((dir / "sub").c_str(), 0700); },
       true},
      {"thousands of files", many, many_names, nothing, true},
      {"more files than names", {"a.txt", "b.txt", "c.txt"}, "x\ny", nothing, false},
      {"a file made since",
       {"a.txt", "b.txt"},
       "x\ny",
       [](const ScratchDir& dir) { write_file(dir / "new.txt", "new"); },
       false},
      {"a link made since",
       {"a.txt", "b.txt"},
       "x\ny",
       [](const ScratchDir& dir) { ::symlink("x.txt", (dir / "link").c_str()); },
       false},
      {"a renamed file replaced",
       {"a.txt", "b.txt"},
       "x\ny",
       [](const ScratchDir& dir) {
         write_file(dir / "other", "other");
         std::filesystem::rename(dir / "other", dir / "x.txt");
       },
       false},
      {"a renamed file gone",
       {"a.txt", "b.txt"},
       "x\ny",
       [](const ScratchDir& dir) { std::filesystem::remove(dir / "y.txt"); },
       false},
      {"a move refused", {"a.txt", "b.txt"}, "b\nx", nothing, false},
      {"a selection",
       {"a.txt", "b.txt", "c.txt"},
       "x\ny",
       nothing,
       false,
       {},
       Names{"a.txt", "b.txt"}},
      {"by date", {"a.txt", "b.txt"}, "x\ny", nothing, false, {FileOrder::kModified, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    for (const std::string& name : c.files) write_file(dir / name, name);
    FolderListing listing(posix_, dir.path(), "en_US");
    listing.set_order(c.order);
    listing.set_selection(c.selection);
    listing.fill();
    ASSERT_FALSE(run_listed(listing, c.names).empty());
    c.after_run(dir);
    bool worked_out = false;
    EXPECT_EQ(undo_listed(listing, &worked_out).outcome, TakeBackResult::Outcome::kDone);
    EXPECT_EQ(worked_out, c.worked_out);
    if (!c.worked_out) continue;
    FolderListing read(posix_, dir.path(), "en_US");
    read.set_order(c.order);
    read.fill();
    EXPECT_EQ(listing.entries(), read.entries());
    // The rows' sort keys came with them: a later move finds its place by them.
    const std::string last = listing.entries().back();
    ASSERT_EQ(::rename((dir / last).c_str(), (dir / ("0" + last)).c_str()), 0);
    listing.apply_moves({{listing.count() - 1, "0" + last}});
    read.fill();
    EXPECT_EQ(listing.entries(), read.entries());
  }
}

// a.txt, b.txt, c.txt were renamed to x.txt, y.txt, z.txt; then something
// happened before the undo. What cannot go back stays and is named; nothing
// is overwritten or lost.
TEST_F(History, WhatCannotGoBackStaysAndIsNamed) {
  struct Case {
    const char* label;
    std::function<void(const ScratchDir&)> after_run;
    std::size_t problems;
  };
  const std::vector<Case> cases = {
      {"nothing happened", [](const ScratchDir&) {}, 0},
      {"file gone", [](const ScratchDir& dir) { std::filesystem::remove(dir / "y.txt"); }, 1},
      {"old name taken", [](const ScratchDir& dir) { write_file(dir / "a.txt", "newcomer"); }, 1},
      {"old name taken by a folder",
       [](const ScratchDir& dir) { ::mkdir((dir / "b.txt").c_str(), 0700); }, 1},
      {"file replaced by a folder",
       [](const ScratchDir& dir) {
         std::filesystem::remove(dir / "z.txt");
         ::mkdir((dir / "z.txt").c_str(), 0700);
       },
       1},
      {"file replaced by another",
       [](const ScratchDir& dir) {
         write_file(dir / "newcomer", "newcomer");
         std::filesystem::rename(dir / "newcomer", dir / "x.txt");
       },
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir / name, name);
    ASSERT_FALSE(run(dir.path(), "x\ny\nz").empty());
    c.after_run(dir);
    const Files before_undo = snapshot(dir.path());
    const TakeBackResult back = undo(dir.path());
    EXPECT_EQ(back.report.problems.size(), c.problems);
    std::multiset<std::string> contents_before, contents_after;
    for (const auto& [path, content] : before_undo) contents_before.insert(content);
    for (const auto& [path, content] : snapshot(dir.path())) contents_after.insert(content);
    EXPECT_EQ(contents_after, contents_before);
    // Taken back, the run is not offered again.
    EXPECT_EQ(RunHistory::next_to_take_back(runs_of(dir.path())), nullptr);
  }
}

// Names a new name may not hold, but a file may have had: undo gives them back.
TEST_F(History, UndoGivesBackAnyNameTheFileHad) {
  const Names old_names = {"tab\there.txt",       "line\nbreak.txt",      "c1\xC2\x85.txt",
                           "sep\xE2\x80\xA8.txt", "para\xE2\x80\xA9.txt", "bad\xFF.txt"};
  for (const std::string& name : old_names) write_file(dir_ / name, "content " + name);
  const Files before = snapshot(dir_.path());
  std::string text;
  for (std::size_t k = 0; k < old_names.size(); ++k) text += "n" + std::to_string(k) + "\n";
  ASSERT_FALSE(run(dir_.path(), text).empty());
  EXPECT_TRUE(undo(dir_.path()).report.problems.empty());
  EXPECT_EQ(snapshot(dir_.path()), before);
}

// However the folder's path is typed, it has the same runs; another folder
// has none of them, whatever its path was typed as.
TEST_F(History, AFolderIsWhatItIsNotHowItWasTyped) {
  const std::string folder = dir_ / "Фото";
  ::mkdir(folder.c_str(), 0700);
  ::mkdir((dir_ / "other").c_str(), 0700);
  write_file(folder + "/a.JPG", "a");
  write_file(dir_ / "other/a.JPG", "other a");
  ASSERT_EQ(::symlink(folder.c_str(), (dir_ / "link").c_str()), 0);
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  for (FileServices* files : std::vector<FileServices*>{&posix_, &path_only_}) {
    SCOPED_TRACE(files == &posix_ ? "identities last" : "by path only");
    ASSERT_FALSE(run("Фото/", "IMG_1\n", files).empty());
    for (const std::string& typed :
         {folder, folder + "/", std::string("Фото"), std::string("./Фото/."), dir_ / "link",
          std::string("link/")}) {
      SCOPED_TRACE(typed);
      EXPECT_EQ(open_runs(typed, files), 1u);
    }
    EXPECT_EQ(open_runs("other", files), 0u);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    EXPECT_EQ(open_runs(".", files), 1u);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    EXPECT_EQ(undo("other", files).outcome, TakeBackResult::Outcome::kNotFound);
    EXPECT_EQ(snapshot(dir_ / "other"), (Files{{"a.JPG", "other a"}}));
    EXPECT_TRUE(undo("link", files).report.problems.empty());
    EXPECT_EQ(snapshot(folder), (Files{{"a.JPG", "a"}}));
  }
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
}

// Where identities last, a folder keeps its runs wherever it is moved, and
// a new folder made in place of a deleted one (perhaps given its inode) has
// none. Where only the path tells, the new folder has them, but its files
// are not the ones the run moved, and none of them is touched.
TEST_F(History, ADeletedFoldersRunsPassToNoOtherFolder) {
  for (FileServices* files : std::vector<FileServices*>{&posix_, &path_only_}) {
    const bool lasting = files == &posix_;
    SCOPED_TRACE(lasting ? "identities last" : "by path only");
    const std::string folder = dir_ / (lasting ? "photos" : "photos on a stick");
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0700);
    write_file(folder + "/a.txt", "a");
    write_file(folder + "/b.txt", "b");
    ASSERT_FALSE(run(folder, "x\ny\n", files).empty());
    if (lasting) {
      ASSERT_EQ(::rename(folder.c_str(), (dir_ / "moved").c_str()), 0);
      EXPECT_EQ(open_runs(dir_ / "moved", files), 1u);
      ASSERT_EQ(::rename((dir_ / "moved").c_str(), folder.c_str()), 0);
    }
    std::filesystem::remove_all(folder);
    ::mkdir(folder.c_str(), 0700);
    write_file(folder + "/x.txt", "new x, longer");
    write_file(folder + "/y.txt", "new y, longer");
    const Files made_again = snapshot(folder);
    EXPECT_EQ(open_runs(folder, files), lasting ? 0u : 1u);
    const TakeBackResult back = undo(folder, files);
    if (!lasting) {
      EXPECT_EQ(back.report.problems.size(), 2u);
    }
    EXPECT_EQ(snapshot(folder), made_again);
  }
}

// A run that moved nothing is not in the history: an undo takes back the
// run before it.
TEST_F(History, ARunThatMovedNothingLeavesNoRecord) {
  write_file(dir_ / "a.txt", "a");
  write_file(dir_ / "b.txt", "b");
  ASSERT_FALSE(run(dir_.path(), "x\ny\n").empty());
  EXPECT_TRUE(run(dir_.path(), "x\ny\n").empty());
  EXPECT_EQ(journal_.runs().size(), 1u);
  EXPECT_TRUE(undo(dir_.path()).report.problems.empty());
  EXPECT_EQ(snapshot(dir_.path()), (Files{{"a.txt", "a"}, {"b.txt", "b"}}));
}

// Undo goes back run by run; a run kept as it is can still be taken back;
// one taken back elsewhere reads as taken back; an older run waits for the
// later ones.
TEST_F(History, RunsAreTakenBackNewestFirst) {
  write_file(dir_ / "a.txt", "a");
  const std::string first = run(dir_.path(), "b\n");
  const std::string second = run(dir_.path(), "c\n");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  journal_.resolve(second, RunResolution::kKept);
  std::unique_ptr<FolderHandle> handle = posix_.open_folder(dir_.path());
  RunHistory history(journal_);
  const std::vector<HistoryRun> runs = history.runs_of(*handle);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].summary.id, second);
  EXPECT_EQ(runs[0].moved, 1u);
  EXPECT_EQ(history.take_back(*handle, first).outcome, TakeBackResult::Outcome::kNewerRunStands);
  EXPECT_EQ(history.take_back(*handle, second).outcome, TakeBackResult::Outcome::kDone);
  EXPECT_EQ(history.take_back(*handle, second).outcome, TakeBackResult::Outcome::kAlreadyTakenBack);
  EXPECT_EQ(history.take_back(*handle, first).outcome, TakeBackResult::Outcome::kDone);
  EXPECT_EQ(snapshot(dir_.path()), (Files{{"a.txt", "a"}}));
}

// A run killed before its first move and then made again in full: the
// files are at the first run's new names, but the later run moved them, and
// nobody is asked about the first.
TEST_F(History, NoQuestionAboutARunBeneathALaterOne) {
  write_file(dir_ / "a.txt", "a");
  std::unique_ptr<FolderHandle> handle = posix_.open_folder(dir_.path());
  {
    RunRecord cut = journal_.begin(header_of(*handle->identity()), {{0, "a.txt", "b.txt", 0}});
  }  // killed here
  EXPECT_EQ(RunHistory::to_ask_about(runs_of(dir_.path())).size(), 0u) << "nothing was moved";
  ASSERT_FALSE(run(dir_.path(), "b\n").empty());
  EXPECT_TRUE(RunHistory::to_ask_about(runs_of(dir_.path())).empty());
}

// While a run or an undo holds a folder, no other may start there.
TEST_F(History, OneRunAtATimeInAFolder) {
  write_file(dir_ / "a.txt", "a");
  ASSERT_FALSE(run(dir_.path(), "b\n").empty());
  std::unique_ptr<FolderHandle> handle = posix_.open_folder(dir_.path());
  const FolderLock held = journal_.lock_folder(*handle->identity());
  const Files before = snapshot(dir_.path());

  FolderListing listing(posix_, dir_.path(), "en_US");
  listing.fill();
  EXPECT_EQ(run_rename(NameList("c\n"), listing, nullptr, &journal_).failure.kind,
            FailureKind::kFolderBusy);
  try {
    undo(dir_.path());
    ADD_FAILURE() << "an undo began beside a run";
  } catch (const JournalError& error) {
    EXPECT_EQ(error.problem(), JournalProblem::kFolderBusy);
  }
  // The same folder by another path is the same folder.
  ASSERT_EQ(::symlink(dir_.path().c_str(), (state_ / "link").c_str()), 0);
  FolderListing by_link(posix_, state_ / "link", "en_US");
  by_link.fill();
  EXPECT_EQ(run_rename(NameList("c\n"), by_link, nullptr, &journal_).failure.kind,
            FailureKind::kFolderBusy);
  EXPECT_EQ(snapshot(dir_.path()), before);
  EXPECT_EQ(journal_.runs().size(), 1u) << "a refused run left a record";
}

// A journal that is not the user's own, or a record that contradicts its
// own plan, takes nothing back.
TEST_F(History, ACraftedJournalMovesNothing) {
  struct Case {
    const char* label;
    // Alters the journal after a run a.txt → x.txt, b.txt → y.txt.
    std::function<void(const std::string& dir, const std::string& record)> alter;
    std::optional<JournalProblem> refused;  // nullopt: the run is simply not there
  };
  const std::vector<Case> cases = {
      {"folder open to others",
       [](const std::string& dir, const std::string&) { ::chmod(dir.c_str(), 01777); },
       JournalProblem::kFolderOpenToOthers},
      {"folder is a link",
       [](const std::string& dir, const std::string&) {
         std::filesystem::rename(dir, dir + ".real");
         ::symlink((dir + ".real").c_str(), dir.c_str());
       },
       JournalProblem::kFolderNotPlain},
      {"outcome of a row the plan does not hold",
       [](const std::string&, const std::string& record) {
         write_file(record, read_file(record) + "moved\t7\n");
       },
       JournalProblem::kDamaged},
      {"a step naming a file of the user's",
       [](const std::string&, const std::string& record) {
         write_file(record, read_file(record) + "undo\t.zentaro-1-\tnow\n" +
                                "undo-two-step\t0\tx.txt\tkeep.txt\t0\t1\n");
       },
       JournalProblem::kDamaged},
      {"a record that is a FIFO",
       [](const std::string&, const std::string& record) {
         std::filesystem::remove(record);
         ::mkfifo(record.c_str(), 0600);
       },
       std::nullopt},
      {"a record that is a link",
       [](const std::string& dir, const std::string& record) {
         std::filesystem::rename(record, dir + "/elsewhere");
         ::symlink((dir + "/elsewhere").c_str(), record.c_str());
       },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    ScratchDir state;
    RunJournal journal(state / "journal");
    write_file(dir / "a.txt", "a");
    write_file(dir / "b.txt", "b");
    write_file(dir / "keep.txt", "");
    FolderListing listing(posix_, dir.path(), "en_US");
    listing.fill();
    const std::string id = run_rename(NameList("x\ny\n"), listing, nullptr, &journal).journal_id;
    ASSERT_FALSE(id.empty());
    c.alter(journal.dir(), journal.dir() + "/" + id);
    const Files before = snapshot(dir.path());
    std::unique_ptr<FolderHandle> handle = posix_.open_folder(dir.path());
    RunHistory history(journal);
    try {
      const TakeBackResult back = history.take_back(*handle, id);
      EXPECT_FALSE(c.refused) << "taken back";
      EXPECT_EQ(back.outcome, TakeBackResult::Outcome::kNotFound);
    } catch (const JournalError& error) {
      ASSERT_TRUE(c.refused) << error.what();
      EXPECT_EQ(error.problem(), *c.refused);
    }
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// An undo killed between the two steps of one of its moves, where a move
// takes two (no no-replace rename, no hard links: an empty placeholder at
// the old name, then a rename over it), is completed by the next, and the
// folder is as before the run.
TEST_F(History, AnUndoCutShortIsCompletedByTheNext) {
  for (std::size_t cut_at : {0, 1, 2}) {
    SCOPED_TRACE("cut within move " + std::to_string(cut_at));
    ScratchDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(dir / name, name);
    const Files before = snapshot(dir.path());
    const std::string id = run(dir.path(), "x\ny\nz\n");
    ASSERT_FALSE(id.empty());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      MoveSyscalls calls = MoveSyscalls::real();
      calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
        errno = EINVAL;
        return -1;
      };
      calls.linkat = [](int, const char*, int, const char*, int) {
        errno = EPERM;
        return -1;
      };
      std::size_t moves = 0;
      calls.renameat = [&, rename = calls.renameat](int from_dir, const char* from, int to_dir,
                                                    const char* to) {
        if (moves++ == cut_at) ::raise(SIGKILL);
        return rename(from_dir, from, to_dir, to);
      };
      std::unique_ptr<FolderHandle> handle = open_folder_handle(dir.path(), calls);
      RunHistory(journal_).take_back(*handle, id);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_NE(snapshot(dir.path()), before);

    const std::vector<HistoryRun> runs = runs_of(dir.path());
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].state, HistoryRun::State::kCutShort);
    EXPECT_EQ(RunHistory::to_ask_about(runs).size(), 1u);
    const TakeBackResult back = undo(dir.path());
    EXPECT_TRUE(back.report.problems.empty());
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(RunHistory::next_to_take_back(runs_of(dir.path())), nullptr);
  }
}

// A share whose server goes away once `moves_left` moves have been asked
// for: from then on every call fails as smbnetfs fails it, and the folder
// lists as empty. With `two_steps`, as a share without the no-replace rename
// and without hard links moves.
MoveSyscalls server_gone_after(std::size_t& moves_left, bool two_steps) {
  MoveSyscalls calls = MoveSyscalls::real();
  auto gone = std::make_shared<bool>(false);
  auto fail = [gone] {
    if (!*gone) return false;
    errno = EIO;
    return true;
  };
  auto count_move = [gone, &moves_left] {
    if (moves_left == 0) *gone = true;
    if (moves_left > 0) --moves_left;
  };
  calls.renameat2 = [=, real = calls.renameat2](int a, const char* from, int b, const char* to,
                                                unsigned flags) {
    if (!two_steps) count_move();
    if (fail()) return -1;
    if (two_steps) {
      errno = EINVAL;
      return -1;
    }
    return real(a, from, b, to, flags);
  };
  calls.linkat = [=, real = calls.linkat](int a, const char* from, int b, const char* to,
                                          int flags) {
    if (fail()) return -1;
    if (two_steps) {
      errno = EPERM;
      return -1;
    }
    return real(a, from, b, to, flags);
  };
  calls.renameat = [=, real = calls.renameat](int a, const char* from, int b, const char* to) {
    // Without the no-replace rename, a move is counted at its second step.
    if (two_steps) count_move();
    return fail() ? -1 : real(a, from, b, to);
  };
  calls.unlinkat = [=, real = calls.unlinkat](int dir, const char* name, int flags) {
    return fail() ? -1 : real(dir, name, flags);
  };
  calls.openat = [=, real = calls.openat](int dir, const char* name, int flags, unsigned mode) {
    return fail() ? -1 : real(dir, name, flags, mode);
  };
  calls.fstatat = [=, real = calls.fstatat](int dir, const char* name, struct stat* st, int flags) {
    return fail() ? -1 : real(dir, name, st, flags);
  };
  calls.entry_names = [=, real = calls.entry_names](int dir) {
    return *gone ? std::vector<std::string>() : real(dir);
  };
  return calls;
}

// A share that stops answering stops the run or the undo at once; what it
// left, a placeholder included, and the rows not gone through are taken
// back exactly by the next undo, once the share answers again.
TEST_F(History, WhatAServerGoneAwayLeftIsTakenBackWhenItIsBack) {
  struct Case {
    const char* label;
    bool in_the_run;       // else in the undo
    std::size_t answered;  // moves asked for before the server goes
    bool two_steps;
  };
  const std::vector<Case> cases = {
      {"run, native moves", true, 3, false},
      {"run, between a placeholder and its rename", true, 3, true},
      {"undo, while it moves back", false, 2, false},
      {"undo, between a placeholder and its rename", false, 2, true},
      {"undo, before it lists the folder", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt", "f.txt"}) {
      write_file(dir / name, name);
    }
    const Files before = snapshot(dir.path());
    std::size_t moves_left = c.answered;
    const MoveSyscalls calls = server_gone_after(moves_left, c.two_steps);
    if (c.in_the_run) {
      PosixFileServices services(calls);
      FolderListing listing(services, dir.path(), "en_US");
      listing.fill();
      const RunResult result = run_rename(NameList("u\nv\nw\nx\ny\nz\n"), listing, nullptr,
                                          &journal_, AfterRun::kReportOnly);
      EXPECT_EQ(result.failure.kind, FailureKind::kFolderStoppedAnswering);
      EXPECT_EQ(result.report.size(), c.answered + 1);
    } else {
      ASSERT_FALSE(run(dir.path(), "u\nv\nw\nx\ny\nz\n").empty());
      std::unique_ptr<FolderHandle> handle = open_folder_handle(dir.path(), calls);
      RunHistory history(journal_);
      const std::vector<HistoryRun> runs = history.runs_of(*handle);
      const HistoryRun* next = RunHistory::next_to_take_back(runs);
      ASSERT_NE(next, nullptr);
      const TakeBackResult back = history.take_back(*handle, next->summary.id);
      EXPECT_EQ(back.report.folder_gone, EIO);
      EXPECT_EQ(back.report.taken_back, c.answered);
    }
    EXPECT_NE(snapshot(dir.path()), before);
    // The share answers again.
    ASSERT_NE(RunHistory::next_to_take_back(runs_of(dir.path())), nullptr);
    const TakeBackResult back = undo(dir.path());
    EXPECT_EQ(back.report.folder_gone, 0);
    EXPECT_TRUE(back.report.problems.empty());
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(RunHistory::next_to_take_back(runs_of(dir.path())), nullptr);
  }
}

}  // namespace
}  // namespace zentaro

namespace zentaro {
namespace {

// The system calls of a move, each of which first counts down and, at zero,
// kills the process: a run or an undo cut at any call, between the two
// steps of a move too.
// With `two_steps`, as a file system without the no-replace rename and
// without hard links (exFAT) moves: a placeholder, then a rename over it.
MoveSyscalls dying_at_call(std::size_t& left, bool two_steps) {
  MoveSyscalls calls = MoveSyscalls::real();
  auto die = [&left] {
    if (left-- == 0) ::raise(SIGKILL);
  };
  calls.renameat2 = [die, two_steps, real = calls.renameat2](int a, const char* from, int b,
                                                             const char* to, unsigned flags) {
    die();
    if (two_steps) {
      errno = EINVAL;
      return -1;
    }
    return real(a, from, b, to, flags);
  };
  calls.linkat = [die, two_steps, real = calls.linkat](int a, const char* from, int b,
                                                       const char* to, int flags) {
    die();
    if (two_steps) {
      errno = EPERM;
      return -1;
    }
    return real(a, from, b, to, flags);
  };
  calls.unlinkat = [die, real = calls.unlinkat](int dir, const char* name, int flags) {
    die();
    return real(dir, name, flags);
  };
  calls.renameat = [die, real = calls.renameat](int a, const char* from, int b, const char* to) {
    die();
    return real(a, from, b, to);
  };
  calls.openat = [die, real = calls.openat](int dir, const char* name, int flags, unsigned mode) {
    die();
    return real(dir, name, flags, mode);
  };
  return calls;
}

// Shifts and swaps, run with chains allowed: the run ends as planned, an
// undo gives every file its old name back, and a run or an undo killed at
// any call of its moves, inside a cycle too, is taken back exactly by the
// next undo. Each with native moves and with moves of two steps.
struct ChainCase {
  const char* label;
  Names files;
  std::string names;
  Files after;  // the folder after the run, each file by its content
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.label; }

class ShiftsAndSwaps : public ::testing::TestWithParam<ChainCase> {};

std::string history_problems(const TakeBackResult& back) {
  std::string text;
  for (const RecoveryProblem& problem : back.report.problems) {
    text += "row " + std::to_string(problem.row) + " stays: reason " +
            std::to_string(int(problem.reason)) + ", errno " + std::to_string(problem.error) +
            ", at " + problem.where + "\n";
  }
  return text;
}

// The folder through `calls`, as a file system shows it that keeps inodes
// (`lasting`) or one that tells files only by size and time.
std::unique_ptr<FolderHandle> open_handle(const std::string& folder, const MoveSyscalls& calls,
                                          bool lasting) {
  std::unique_ptr<FolderHandle> handle = open_folder_handle(folder, calls);
  if (lasting || !handle) return handle;
  return std::make_unique<PathOnlyHandle>(std::move(handle));
}

// Takes back every run of `folder` that can be, as the window's undo would.
void undo_all(const std::string& folder, const std::string& state, bool lasting) {
  RunJournal journal(state);
  std::unique_ptr<FolderHandle> handle = open_handle(folder, MoveSyscalls::real(), lasting);
  RunHistory history(journal);
  for (int undo = 0; undo < 3; ++undo) {
    const std::vector<HistoryRun> runs = history.runs_of(*handle);
    const HistoryRun* next = RunHistory::next_to_take_back(runs);
    if (!next) return;
    // Where case is ignored through FUSE, the driver may refuse a change of
    // case for a moment; the file stays parked, recorded, and the next undo
    // takes it the rest of the way.
    std::cerr << history_problems(history.take_back(*handle, next->summary.id));
  }
}

// In a child: the run (step 0) or the undo (step 1), dying at call `cut`.
// Whether it was killed.
bool killed_at(std::size_t cut, bool two_steps, bool lasting, int step, const std::string& folder,
               const std::string& state, const std::string& names) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::size_t left = cut;
    const MoveSyscalls calls = dying_at_call(left, two_steps);
    RunJournal journal(state);
    if (step == 0) {
      PosixFileServices lasting_services(calls);
      PathOnlyFiles path_only_services(calls);
      FolderListing listing(
          lasting ? static_cast<FileServices&>(lasting_services) : path_only_services, folder,
          "en_US");
      listing.fill();
      RunOptions options;
      options.chains = true;
      run_rename(NameList(names), listing, nullptr, &journal, AfterRun::kReportOnly, options);
    } else {
      std::unique_ptr<FolderHandle> handle = open_handle(folder, calls, lasting);
      RunHistory history(journal);
      const std::vector<HistoryRun> runs = history.runs_of(*handle);
      if (const HistoryRun* next = RunHistory::next_to_take_back(runs)) {
        history.take_back(*handle, next->summary.id);
      }
    }
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

TEST_P(ShiftsAndSwaps, RunUndoAndKillsAtEveryCallEndExactly) {
  const ChainCase& c = GetParam();
  // Files alike in size and time, as here, are told apart only by inodes.
  for (const auto& [two_steps, lasting] : {std::pair(false, true), std::pair(true, true),
                                           std::pair(false, false), std::pair(true, false)}) {
    // Step 0 kills the run, step 1 the undo of a whole run.
    for (int step = 0; step < 2; ++step) {
      bool went_through = false;
      for (std::size_t cut = 0; !went_through; ++cut) {
        SCOPED_TRACE(std::string(two_steps ? "two steps a move" : "native moves") +
                     (lasting ? "" : ", no lasting inodes") + (step == 0 ? ", run" : ", undo") +
                     " killed at call " + std::to_string(cut));
        ScratchDir scratch;
        // On a share the journal stays on the local disk, as a user's does.
        const ScratchDir journal_dir(ScratchDir::Use::kJournal);
        const std::string folder = scratch / "folder";
        const std::string state = journal_dir.path();
        ::mkdir(folder.c_str(), 0700);
        ::mkdir((folder + "/sub").c_str(), 0700);
        for (const std::string& name : c.files) write_file(folder + "/" + name, name);
        const Files before = snapshot(folder);
        if (step == 1) {
          ASSERT_FALSE(killed_at(SIZE_MAX, two_steps, lasting, 0, folder, state, c.names));
          ASSERT_EQ(snapshot(folder), c.after);
        }
        went_through = !killed_at(cut, two_steps, lasting, step, folder, state, c.names);
        if (went_through && step == 0) {
          EXPECT_EQ(snapshot(folder), c.after);
        }
        // Nothing lost on the way: every file under one of its names (a move
        // cut between its two steps leaves a second name, or an empty
        // placeholder, which the undo clears).
        std::set<std::string> contents;
        for (const auto& [name, content] : snapshot(folder)) {
          if (!content.empty()) contents.insert(content);
        }
        EXPECT_EQ(contents, std::set<std::string>(c.files.begin(), c.files.end()));
        undo_all(folder, state, lasting);
        EXPECT_EQ(snapshot(folder), before);
        if (::testing::Test::HasFailure()) {
          for (const RunSummary& run : RunJournal(state).runs()) {
            std::cerr << "---- " << run.id << "\n" << read_file(run.path);
          }
          return;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShiftsAndSwaps,
    ::testing::Values(
        ChainCase{"shift_up",
                  {"1.jpg", "2.jpg", "3.jpg"},
                  "2\n3\n4",
                  {{"2.jpg", "1.jpg"}, {"3.jpg", "2.jpg"}, {"4.jpg", "3.jpg"}}},
        ChainCase{"shift_down",
                  {"1.jpg", "2.jpg", "3.jpg"},
                  "0\n1\n2",
                  {{"0.jpg", "1.jpg"}, {"1.jpg", "2.jpg"}, {"2.jpg", "3.jpg"}}},
        ChainCase{"swap", {"a.jpg", "b.jpg"}, "b\na", {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}}},
        ChainCase{"three_cycle",
                  {"a.jpg", "b.jpg", "c.jpg"},
                  "b\nc\na",
                  {{"a.jpg", "c.jpg"}, {"b.jpg", "a.jpg"}, {"c.jpg", "b.jpg"}}},
        // A chain onto a file that stays keeps every name; the swap beside it
        // still goes.
        ChainCase{"chain_ends_on_a_staying_file",
                  {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"},
                  "b\nc\nc\ne\nd",
                  {{"a.jpg", "a.jpg"},
                   {"b.jpg", "b.jpg"},
                   {"c.jpg", "c.jpg"},
                   {"d.jpg", "e.jpg"},
                   {"e.jpg", "d.jpg"}}},
        ChainCase{"chain_into_a_subfolder",
                  {"a.jpg", "b.jpg", "c.jpg"},
                  "sub/a\na\nb",
                  {{"sub/a.jpg", "a.jpg"}, {"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}}}),
    [](const auto& info) { return std::string(info.param.label); });

// A move of a chain refused at run time: the rows waiting on it find their
// names still taken and say so; a cycle's parked file goes back home.
TEST(BrokenChain, RowsWaitingOnARefusedMoveStayAndSaySo) {
  struct Case {
    const char* label;
    Names files;
    std::string names;
    std::string refused;  // its move is refused (EACCES)
    std::vector<int> errors;
  };
  const std::vector<Case> cases = {
      {"shift", {"1.jpg", "2.jpg", "3.jpg"}, "2\n3\n4", "3.jpg", {EEXIST, EEXIST, EACCES}},
      {"swap", {"a.jpg", "b.jpg"}, "b\na", "b.jpg", {EEXIST, EACCES}},
      // The cycle's first file parks, the last moves, the middle one is
      // refused: the last goes back, and the parked one home.
      {"three_cycle", {"a.jpg", "b.jpg", "c.jpg"}, "b\nc\na", "b.jpg", {EEXIST, EACCES, EEXIST}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    for (const std::string& name : c.files) write_file(dir / name, name);
    const Files before = snapshot(dir.path());
    MoveSyscalls calls = MoveSyscalls::real();
    calls.renameat2 = [&c, real = calls.renameat2](int a, const char* from, int b, const char* to,
                                                   unsigned flags) {
      (void)to;
      if (from == c.refused) {
        errno = EACCES;
        return -1;
      }
      return real(a, from, b, to, flags);
    };
    PosixFileServices services(calls);
    FolderListing listing(services, dir.path(), "en_US");
    listing.fill();
    RunOptions options;
    options.chains = true;
    const RunReport report =
        run_rename(NameList(c.names), listing, nullptr, nullptr, AfterRun::kReportOnly, options)
            .report;
    std::vector<int> errors;
    for (std::size_t k = 0; k < report.size(); ++k) {
      errors.push_back(report.error(k));
      EXPECT_EQ(report.left_at(k), "");
    }
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(snapshot(dir.path()), before);
  }
}

// A run, an undo and a recovery, each perhaps killed at some call, then one
// more recovery: the folder is as it was before the run, names and
// contents, whatever the file system (the fs label runs this on each).
TEST(KilledUndo, TheNextUndoEndsWithTheFolderAsBeforeTheRun) {
  const char* files = std::getenv("ZENTARO_KILLED_RUN_FILES");
  const std::size_t kFiles =
      std::max<std::size_t>(files ? std::strtoul(files, nullptr, 10) / 5 : 600, 20);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 8; ++round) {
    ScratchDir scratch;
    const std::string folder = scratch / "folder";
    ::mkdir(folder.c_str(), 0700);
    // Even rows change case only (two steps through a temporary name where
    // case is ignored), odd rows take the name the row before gives up.
    std::string names;
    for (std::size_t k = 0; k < kFiles; ++k) {
      char old_name[32];
      std::snprintf(old_name, sizeof old_name, "a%05zu.dat", k);
      write_file(folder + "/" + old_name, std::string("content of ") + old_name);
      char stem[32];
      std::snprintf(stem, sizeof stem, k % 2 ? "a%05zu" : "A%05zu", k % 2 ? k - 1 : k);
      names += std::string(stem) + "\n";
    }
    const Files before = snapshot(folder);
    const ScratchDir journal_dir(ScratchDir::Use::kJournal);
    const std::string state = journal_dir.path();
    // Each step: the call it dies at, or none.
    std::vector<std::size_t> cuts;
    for (int step = 0; step < 3; ++step) {
      cuts.push_back(random() % 3 == 0 ? SIZE_MAX : random() % (4 * kFiles));
    }
    // A failure seen once can be run again: ZENTARO_KILL_CUTS=42,24,29.
    if (const char* given = std::getenv("ZENTARO_KILL_CUTS")) {
      std::sscanf(given, "%zu,%zu,%zu", &cuts[0], &cuts[1], &cuts[2]);
    }
    SCOPED_TRACE(std::string(round % 2 ? "two steps a move" : "native moves") + ", round " +
                 std::to_string(round) + ", cut at calls " + std::to_string(cuts[0]) + ", " +
                 std::to_string(cuts[1]) + ", " + std::to_string(cuts[2]));
    for (int step = 0; step < 3; ++step) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::size_t left = cuts[step];
        const MoveSyscalls calls = dying_at_call(left, round % 2 == 1);
        RunJournal journal(state);
        if (step == 0) {
          PosixFileServices services(calls);
          FolderListing listing(services, folder, "en_US");
          listing.fill();
          run_rename(NameList(names), listing, nullptr, &journal, AfterRun::kReportOnly);
        } else {
          std::unique_ptr<FolderHandle> handle = open_folder_handle(folder, calls);
          RunHistory history(journal);
          const std::vector<HistoryRun> runs = history.runs_of(*handle);
          if (const HistoryRun* next = RunHistory::next_to_take_back(runs)) {
            const TakeBackResult back = history.take_back(*handle, next->summary.id);
            for (const RecoveryProblem& problem : back.report.problems) {
              std::cerr << "row " << problem.row << " stays: reason " << int(problem.reason)
                        << ", errno " << problem.error << ", at " << problem.where << "\n";
            }
          }
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (step == 0 && WIFEXITED(status)) {
        EXPECT_NE(snapshot(folder), before) << "the run moved nothing";
      }
    }
    undo_all(folder, state, true);
    RunJournal journal(state);
    std::unique_ptr<FolderHandle> handle = PosixFileServices().open_folder(folder);
    RunHistory history(journal);
    EXPECT_EQ(snapshot(folder), before);
    EXPECT_EQ(RunHistory::next_to_take_back(history.runs_of(*handle)), nullptr);
    if (::testing::Test::HasFailure()) {
      for (const RunSummary& run : journal.runs()) {
        std::cerr << "---- " << run.id << "\n" << read_file(run.path);
      }
      return;
    }
  }
}

}  // namespace
}  // namespace zentaro
