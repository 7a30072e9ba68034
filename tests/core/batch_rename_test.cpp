#include "core/batch_rename.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/rename_plan.h"
#include "tests/support/clock_ahead.h"
#include "tests/support/in_memory_files.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::InMemoryFiles;
using testing::make_link;
using testing::read_file;
using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Names = std::vector<std::string>;

TEST(Extension, RunsFromTheLastDotAndKeepsItsCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"photo.JPG", ".JPG"},    {"archive.tar.gz", ".gz"}, {"README", ""},
      {".profile", ".profile"}, {"report.", "."},          {"a:b.txt", ".txt"},
      {"x.b\\c", ".b\\c"},      {"Фото.jpeg", ".jpeg"},    {"", ""},
  };
  for (const auto& [entry, extension] : cases) {
    EXPECT_EQ(extension_of(entry), extension) << entry;
  }
}

struct RunCase {
  const char* label;
  Names files;
  std::string names;  // the editor's text, LF breaks
  Names after;        // the folder's files after the run, sorted
  bool stopped;
};

// Keeps test names readable in CTest.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class BatchRename : public ::testing::TestWithParam<RunCase> {};

// A file that appears only after the listing was filled shows whether the
// run read the folder again.
constexpr const char* kLateFile = "~late";

TEST_P(BatchRename, RenamesRowByRow) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& name : c.files) write_file(dir / name, "content of " + name);
  ::mkdir((dir / "sub").c_str(), 0700);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  const Names listed = listing.entries();
  write_file(dir / kLateFile, "");

  RunResult result = run_rename(NameList(c.names), listing);
  EXPECT_EQ(result.report.stopped, c.stopped);
  EXPECT_EQ(result.failure.kind, FailureKind::kNone);
  listing.take(std::move(result.listing_after));

  Names on_disk;
  for (const auto& [path, content] : snapshot(dir.path())) {
    if (path != kLateFile) on_disk.push_back(path);
  }
  Names expected = c.after;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(on_disk, expected);

  // Stopped at a name without a file or complete, the listing shows the
  // folder as it now is: the next run must pair with the files there.
  Names relisted = files.list_files(dir.path());
  std::sort(relisted.begin(), relisted.end());
  Names shown = listing.entries();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, relisted);
  EXPECT_NE(listing.entries(), listed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRename,
    ::testing::Values(
        RunCase{"empty_editor", {"a.txt", "b.txt"}, "", {"a.txt", "b.txt"}, false},
        RunCase{
            "fewer_names", {"a.txt", "b.txt", "c.txt"}, "x\ny", {"x.txt", "y.txt", "c.txt"}, false},
        RunCase{"more_names", {"a.txt", "b.txt"}, "x\ny\nz", {"x.txt", "y.txt"}, true},
        RunCase{"pairs_in_display_order",
                {"b.txt", "A.txt", "c.TXT"},
                "1\n2\n3",
                {"1.txt", "2.txt", "3.TXT"},
                false},
        RunCase{
            "one_trailing_break_ignored", {"a.txt", "b.txt"}, "x\ny\n", {"x.txt", "y.txt"}, false},
        RunCase{"second_trailing_break_is_empty_name",
                {"a.txt", "b.txt", "c.txt"},
                "x\ny\n\n",
                {"x.txt", "y.txt", ".txt"},
                false},
        RunCase{"empty_name_without_extension_stays", {"a", "b"}, "x\n\n", {"x", "b"}, false},
        RunCase{"name_of_a_later_file", {"a.txt", "b.txt"}, "b\nc", {"a.txt", "c.txt"}, false},
        RunCase{"extension_case_kept", {"IMG_1.JPG"}, "holiday", {"holiday.JPG"}, false},
        RunCase{"blank_name", {"a.txt"}, "   ", {"   .txt"}, false},
        RunCase{"duplicates_rename_only_the_first",
                {"a.txt", "b.txt", "c.txt"},
                "x\nx\nx",
                {"x.txt", "b.txt", "c.txt"},
                false},
        RunCase{"swap_fails_for_both", {"a.txt", "b.txt"}, "b\na", {"a.txt", "b.txt"}, false},
        RunCase{"slash_moves_into_existing_folder", {"a.txt"}, "sub/new", {"sub/new.txt"}, false},
        RunCase{"slash_into_missing_folder_refused", {"a.txt"}, "nope/new", {"a.txt"}, false},
        RunCase{"absolute_name_refused", {"a.txt"}, "/zentaro-escaped", {"a.txt"}, false},
        RunCase{"parent_folder_refused", {"a.txt", "b.txt"}, "../up\nx", {"a.txt", "x.txt"}, false},
        RunCase{"down_and_out_refused", {"a.txt"}, "sub/../../up", {"a.txt"}, false},
        RunCase{"down_and_back_allowed", {"a.txt"}, "sub/../back", {"back.txt"}, false},
        RunCase{"line_separator_refused",
                {"a.txt", "b.txt"},
                "x\xE2\x80\xA8y\nz",
                {"a.txt", "z.txt"},
                false},
        RunCase{"controls_refused",
                {"a.txt", "b.txt", "c.txt", "d.txt"},
                "x\fy\nx\vy\nx\ry\nx\xC2\x85y",
                {"a.txt", "b.txt", "c.txt", "d.txt"},
                false},
        RunCase{"last_extension_only", {"archive.tar.gz"}, "backup", {"backup.gz"}, false},
        RunCase{"no_files_and_a_name", {}, "x", {}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Faults that strike between the fill of the listing and the run. The listed
// folder in/ holds a.txt, b.txt and c.txt, renamed to x, y and z; out/ sits
// beside it. Whatever happened, the run goes on, loses nothing, overwrites
// nothing and puts nothing outside the folder it listed.
struct Fault {
  const char* label;
  std::function<bool(const ScratchDir&)> inject;  // false: cannot be set up here
  std::string names;
  std::vector<int> errors;  // per row
  const char* listed_now;   // where the listed folder is after the fault
  bool as_ordinary_user = false;
  const char* skip_reason = "";
};

void PrintTo(const Fault& c, std::ostream* os) { *os << c.label; }

// A mount a row made, undone after the row whatever its outcome.
std::string& fault_mount() {
  static std::string path;
  return path;
}

// Skip reasons for rows a file system cannot set up.
constexpr const char* kNoLinks = "symbolic links cannot be made or read back on this file system";
constexpr const char* kNoModes = "this file system keeps no permissions (chmod has no effect)";

// Whether a folder held open is still the same folder after it was renamed.
bool open_folder_follows_rename(const ScratchDir& dir) {
  const std::string probe = dir / "probe";
  ::mkdir(probe.c_str(), 0755);
  write_file(probe + "/f", "");
  const int fd = ::open(probe.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool follows = fd >= 0 && ::rename(probe.c_str(), (probe + ".moved").c_str()) == 0 &&
                       ::renameat(fd, "f", fd, "g") == 0;
  if (fd >= 0) ::close(fd);
  std::filesystem::remove_all(probe);
  std::filesystem::remove_all(probe + ".moved");
  return follows;
}

class FaultBetweenListingAndRun : public ::testing::TestWithParam<Fault> {
 protected:
  void TearDown() override {
    if (!fault_mount().empty()) ::umount2(fault_mount().c_str(), MNT_DETACH);
    fault_mount().clear();
  }
};

// The run's per-row errors, from a child that runs as nobody: root would
// pass any permission check.
std::vector<int> errors_as_ordinary_user(const NameList& names, const FolderListing& listing) {
  int channel[2];
  if (::pipe(channel) != 0) return {};
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    const RunReport report = run_rename(names, listing).report;
    for (std::size_t k = 0; k < report.size(); ++k) {
      const int error = report.error(k);
      if (::write(channel[1], &error, sizeof error) != sizeof error) ::_exit(101);
    }
    ::_exit(0);
  }
  ::close(channel[1]);
  std::vector<int> errors;
  int error = 0;
  while (::read(channel[0], &error, sizeof error) == sizeof error) errors.push_back(error);
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {-1};
  return errors;
}

TEST_P(FaultBetweenListingAndRun, NothingLostOverwrittenOrMovedOut) {
  const Fault& c = GetParam();
  ScratchDir dir;
  ::mkdir((dir / "in").c_str(), 0755);
  ::mkdir((dir / "out").c_str(), 0755);
  write_file(dir / "out/keep", "outside");
  for (const char* name : {"a.txt", "b.txt", "c.txt"})
    write_file(dir / ("in/" + std::string(name)), name);
  PosixFileServices files;
  FolderListing listing(files, dir / "in", "en_US");
  listing.fill();
  ASSERT_EQ(listing.entries(), (Names{"a.txt", "b.txt", "c.txt"}));

  if (!c.inject(dir)) GTEST_SKIP() << c.skip_reason;
  const auto before = snapshot(dir.path());

  NameList names(c.names);
  std::vector<int> errors;
  if (c.as_ordinary_user) {
    errors = errors_as_ordinary_user(names, listing);
  } else {
    RunReport report = run_rename(names, listing).report;
    EXPECT_FALSE(report.stopped);
    for (std::size_t k = 0; k < report.size(); ++k) {
      errors.push_back(report.error(k));
      EXPECT_EQ(report.left_at(k), "");
    }
  }
  // A folder renamed away while held open: FUSE file systems that find
  // files by path (fusefat) lose it, and every move is refused instead.
  const std::vector<int> expected =
      std::string(c.listed_now) == "in.old" && !open_folder_follows_rename(dir)
          ? std::vector<int>(c.errors.size(), ENOENT)
          : c.errors;
  EXPECT_EQ(errors, expected);
  for (const auto& p : {dir / "in", dir / "in.old"}) ::chmod(p.c_str(), 0755);
  if (!fault_mount().empty()) {
    ::umount2(fault_mount().c_str(), MNT_DETACH);
    fault_mount().clear();
  }

  const auto after = snapshot(dir.path());
  // Nothing lost, nothing duplicated, nothing new.
  std::multiset<std::string> contents_before, contents_after;
  for (const auto& [path, content] : before) contents_before.insert(content);
  for (const auto& [path, content] : after) contents_after.insert(content);
  EXPECT_EQ(contents_after, contents_before);
  // Nothing outside the folder the listing read, nothing overwritten: a row
  // either kept its file or gave it exactly its new name there.
  const std::string listed = c.listed_now;
  for (const auto& [path, content] : before) {
    if (path.rfind(listed + "/", 0) != 0) {
      EXPECT_EQ(after.count(path) ? after.at(path) : "<gone>", content) << path;
    }
  }
  const Names targets = {"x.txt", "y.txt", "z.txt"};
  for (std::size_t k = 0; k < 3 && k < expected.size(); ++k) {
    const std::string from = listed + "/" + listing.entry(k);
    if (!before.count(from)) continue;
    const std::string to = listed + "/" + std::string(names.name(k)) + ".txt";
    if (expected[k] == 0) {
      EXPECT_EQ(after.count(to) ? after.at(to) : "<none>", before.at(from)) << to;
    } else {
      EXPECT_EQ(after.count(from) ? after.at(from) : "<none>", before.at(from)) << from;
    }
  }
}

bool replace_entry(const ScratchDir& dir, const std::function<bool(const std::string&)>& make) {
  std::filesystem::remove(dir / "in/b.txt");
  return make(dir / "in/b.txt");
}

std::string long_name() { return std::string(300, 'L'); }

INSTANTIATE_TEST_SUITE_P(
    Table, FaultBetweenListingAndRun,
    ::testing::Values(
        Fault{"folder_deleted",
              [](const ScratchDir& dir) { return std::filesystem::remove_all(dir / "in") > 0; },
              "x\ny\nz",
              {ENOENT, ENOENT, ENOENT},
              "in"},
        Fault{"folder_made_read_only",
              [](const ScratchDir& dir) {
                struct stat st;
                return ::chmod((dir / "in").c_str(), 0555) == 0 &&
                       ::stat((dir / "in").c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
              },
              "x\ny\nz",
              {EACCES, EACCES, EACCES},
              "in",
              true,
              kNoModes},
        Fault{"folder_replaced_at_its_path",
              [](const ScratchDir& dir) {
                std::filesystem::rename(dir / "in", dir / "in.old");
                ::mkdir((dir / "in").c_str(), 0755);
                for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                  write_file(dir / ("in/" + std::string(name)), std::string("impostor ") + name);
                }
                return true;
              },
              "x\ny\nz",
              {0, 0, 0},
              "in.old"},
        Fault{"folder_deleted_and_made_again",
              [](const ScratchDir& dir) {
                std::filesystem::remove_all(dir / "in");
                ::mkdir((dir / "in").c_str(), 0755);
                for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
                  write_file(dir / ("in/" + std::string(name)), std::string("new ") + name);
                }
                return true;
              },
              "x\ny\nz",
              {ENOENT, ENOENT, ENOENT},
              "in.gone"},
        Fault{"entry_vanished",
              [](const ScratchDir& dir) { return std::filesystem::remove(dir / "in/b.txt"); },
              "x\ny\nz",
              {0, ENOENT, 0},
              "in"},
        Fault{"entry_replaced_by_folder",
              [](const ScratchDir& dir) {
                return replace_entry(dir, [](const std::string& path) {
                  ::mkdir(path.c_str(), 0755);
                  write_file(path + "/inner", "inner");
                  return true;
                });
              },
              "x\ny\nz",
              {0, EISDIR, 0},
              "in"},
        Fault{"entry_replaced_by_link_to_folder",
              [](const ScratchDir& dir) {
                return replace_entry(
                    dir, [&](const std::string& path) { return make_link(dir / "out", path); });
              },
              "x\ny\nz",
              {0, EISDIR, 0},
              "in",
              false,
              kNoLinks},
        Fault{"target_exists_as_file",
              [](const ScratchDir& dir) {
                write_file(dir / "in/y.txt", "someone else's");
                return true;
              },
              "x\ny\nz",
              {0, EEXIST, 0},
              "in"},
        Fault{"target_exists_as_folder",
              [](const ScratchDir& dir) { return ::mkdir((dir / "in/y.txt").c_str(), 0755) == 0; },
              "x\ny\nz",
              {0, EEXIST, 0},
              "in"},
        Fault{"target_is_dangling_link",
              [](const ScratchDir& dir) { return make_link("nowhere", dir / "in/y.txt"); },
              "x\ny\nz",
              {0, EEXIST, 0},
              "in",
              false,
              kNoLinks},
        Fault{"target_is_link_to_folder",
              [](const ScratchDir& dir) { return make_link(dir / "out", dir / "in/y.txt"); },
              "x\ny\nz",
              {0, EEXIST, 0},
              "in",
              false,
              kNoLinks},
        Fault{"target_under_link_to_folder_outside",
              [](const ScratchDir& dir) { return make_link(dir / "out", dir / "in/y"); },
              "x\ny/y\nz",
              {0, ELOOP, 0},
              "in",
              false,
              kNoLinks},
        Fault{"name_over_the_limit",
              [](const ScratchDir&) { return true; },
              "x\n" + long_name() + "\nz",
              {0, ENAMETOOLONG, 0},
              "in"},
        Fault{"target_on_another_mount_inside",
              [](const ScratchDir& dir) {
                ::mkdir((dir / "in/mnt").c_str(), 0755);
                if (::mount("zentaro-test", (dir / "in/mnt").c_str(), "tmpfs", 0, "size=1m") != 0) {
                  return false;
                }
                fault_mount() = dir / "in/mnt";
                return true;
              },
              "x\nmnt/y\nz",
              {0, EXDEV, 0},
              "in",
              false,
              "mounting a tmpfs needs root (CAP_SYS_ADMIN)"}),
    [](const auto& info) { return std::string(info.param.label); });

// Files f00.txt, f01.txt... and a list of as many names, each run moving
// through renameat2 calls that the test can watch.
struct ControlledRun {
  ScratchDir dir;
  std::size_t moves = 0;
  std::function<void(std::size_t)> after_move = [](std::size_t) {};
  // The move numbered so (from 1) is not made and answers `fail_with`.
  std::size_t fail_at = 0;
  int fail_with = 0;
  std::unique_ptr<PosixFileServices> files;
  std::unique_ptr<FolderListing> listing;

  explicit ControlledRun(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      write_file(dir / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt"), "");
    }
    MoveSyscalls calls = MoveSyscalls::real();
    calls.renameat2 = [this, move = calls.renameat2](int from_dir, const char* from, int to_dir,
                                                     const char* to, unsigned int flags) {
      const bool fails = moves + 1 == fail_at;
      int result = fails ? -1 : move(from_dir, from, to_dir, to, flags);
      after_move(++moves);
      if (fails) errno = fail_with;
      return result;
    };
    files = std::make_unique<PosixFileServices>(calls);
    listing = std::make_unique<FolderListing>(*files, dir.path(), "en_US");
    listing->fill();
  }
};

TEST(RunControl, StopEndsTheRunAfterTheMoveUnderWay) {
  // stop set after move k: exactly the first k rows are done.
  for (std::size_t stop_after : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
    SCOPED_TRACE(stop_after);
    ControlledRun run(5);
    RunControl control;
    if (stop_after == 0) control.stop = true;
    std::vector<std::size_t> progress;
    run.after_move = [&](std::size_t moves) {
      // The move under way is not counted yet; it is once it returns.
      progress.push_back(control.done.load());
      if (moves == stop_after) control.stop = true;
    };
    NameList names("n0\nn1\nn2\nn3\nn4");
    RunReport report = run_rename(names, *run.listing, &control).report;
    EXPECT_EQ(report.size(), stop_after);
    EXPECT_EQ(report.interrupted, stop_after < 5);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(control.done.load(), stop_after);
    std::vector<std::size_t> expected_progress(stop_after);
    std::iota(expected_progress.begin(), expected_progress.end(), std::size_t{0});
    EXPECT_EQ(progress, expected_progress);
    Names expected;
    for (std::size_t i = 0; i < 5; ++i) {
      expected.push_back(i < stop_after ? "n" + std::to_string(i) + ".txt"
                                        : "f0" + std::to_string(i) + ".txt");
    }
    std::sort(expected.begin(), expected.end());
    Names on_disk;
    for (const auto& [path, content] : snapshot(run.dir.path())) on_disk.push_back(path);
    EXPECT_EQ(on_disk, expected);
  }
}

TEST(RunControl, CountsRefusedRowsAndTheStopAtAMissingFile) {
  ControlledRun run(3);
  RunControl control;
  // Row 1 is refused (its target exists); row 3 has no file.
  RunReport report = run_rename(NameList("x\nf02\ny\nz"), *run.listing, &control).report;
  EXPECT_TRUE(report.stopped);
  EXPECT_FALSE(report.interrupted);
  EXPECT_EQ(control.done.load(), 3u);
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report.error(1), EEXIST);
}

// A share whose server went away answers every move with the same error for
// seconds: the run ends at the first such answer, the rows after it stay, and
// the listing after shows the moves made without reading the folder. A move
// refused on its own merits does not end the run.
TEST(RunControl, AFolderThatStopsAnsweringEndsTheRunAtThatRow) {
  struct Row {
    int error;
    bool ends;
  };
  for (const Row row : {Row{EIO, true}, Row{ENOTCONN, true}, Row{EHOSTDOWN, true},
                        Row{ETIMEDOUT, true}, Row{EACCES, false}, Row{ENOSPC, false}}) {
    SCOPED_TRACE(std::strerror(row.error));
    ControlledRun run(5);
    run.fail_at = 3;
    run.fail_with = row.error;
    RunControl control;
    RunResult result = run_rename(NameList("n0\nn1\nn2\nn3\nn4"), *run.listing, &control);
    const RunReport& report = result.report;
    ASSERT_EQ(report.size(), row.ends ? 3u : 5u);
    EXPECT_EQ(report.error(2), row.error);
    EXPECT_EQ(report.folder_gone, row.ends ? row.error : 0);
    EXPECT_EQ(result.failure.kind,
              row.ends ? FailureKind::kFolderStoppedAnswering : FailureKind::kNone);
    EXPECT_EQ(result.failure.error, row.ends ? row.error : 0);
    EXPECT_EQ(control.done.load(), report.size());
    const Names expected = row.ends ? Names{"f02.txt", "f03.txt", "f04.txt", "n0.txt", "n1.txt"}
                                    : Names{"f02.txt", "n0.txt", "n1.txt", "n3.txt", "n4.txt"};
    Names on_disk;
    for (const auto& [path, content] : snapshot(run.dir.path())) on_disk.push_back(path);
    EXPECT_EQ(on_disk, expected);
    if (row.ends) {
      EXPECT_FALSE(result.listing_after.reread);
    }
    FolderListing& listing = *run.listing;
    listing.take(std::move(result.listing_after));
    Names shown = listing.entries();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected);
  }
}

// A run looks at each row's file ahead of its move, on another thread: in a
// folder of many files, files changed after the listing far apart (several
// rounds of those looks) are each refused by their own row, every other row
// is renamed, and a stop midway leaves the rest as they were.
TEST(RunControl, EachRowIsJudgedByItsOwnFileAcrossAManyFileRun) {
  constexpr std::size_t kFiles = 1500;
  const std::map<std::size_t, std::pair<const char*, int>> changed = {
      {0, {"gone", ENOENT}},   {255, {"folder", EISDIR}},
      {256, {"fifo", EINVAL}}, {511, {"link to folder", EISDIR}},
      {700, {"gone", ENOENT}}, {1499, {"folder", EISDIR}}};
  for (const std::optional<std::size_t> stop_after :
       {std::optional<std::size_t>(), std::optional<std::size_t>(900)}) {
    SCOPED_TRACE(stop_after ? "stopped after move " + std::to_string(*stop_after) : "whole run");
    ScratchDir dir;
    auto file_name = [](std::size_t k) {
      char name[32];
      std::snprintf(name, sizeof name, "f%04zu.txt", k);
      return std::string(name);
    };
    for (std::size_t k = 0; k < kFiles; ++k) write_file(dir / file_name(k), file_name(k));
    ::mkdir((dir / "sub").c_str(), 0700);
    PosixFileServices files;
    FolderListing listing(files, dir.path(), "en_US");
    listing.fill();
    ASSERT_EQ(listing.count(), kFiles);
    for (const auto& [k, change] : changed) {
      const std::string path = dir / file_name(k);
      std::filesystem::remove(path);
      const std::string kind = change.first;
      if (kind == "folder") ::mkdir(path.c_str(), 0700);
      if (kind == "fifo") ::mkfifo(path.c_str(), 0600);
      if (kind == "link to folder") make_link("sub", path);
    }
    std::string text;
    for (std::size_t k = 0; k < kFiles; ++k) text += "n" + std::to_string(k) + "\n";
    RunControl control;
    if (stop_after) {
      control.progress = [&](std::size_t done) {
        if (done >= *stop_after) control.stop = true;
      };
    }
    const RunReport report = run_rename(NameList(text), listing, &control).report;

    const std::size_t reached = report.size();
    if (stop_after) {
      EXPECT_TRUE(report.interrupted);
      EXPECT_GE(reached, *stop_after);
      EXPECT_LT(reached, kFiles);
    } else {
      EXPECT_EQ(reached, kFiles);
    }
    for (std::size_t k = 0; k < reached; ++k) {
      const auto found = changed.find(k);
      EXPECT_EQ(report.error(k), found == changed.end() ? 0 : found->second.second) << "row " << k;
    }
    for (std::size_t k = 0; k < kFiles; ++k) {
      if (changed.count(k)) continue;
      const std::string now = k < reached ? "n" + std::to_string(k) + ".txt" : file_name(k);
      EXPECT_EQ(read_file(dir / now), file_name(k)) << "row " << k;
    }
  }
}

// A folder unchanged since its reading is moved by what the reading told of
// its files; anything that took a file's place after the reading changed
// the folder, and is judged by itself: a folder put there stays. Every file
// moved is recorded by its own inode.
struct ChangeAfterReading {
  const char* label;
  std::function<void(const std::string& path)> change;  // of b.txt
  int error;
};

void PrintTo(const ChangeAfterReading& c, std::ostream* os) { *os << c.label; }

class BatchRenameAfterAReading : public ::testing::TestWithParam<ChangeAfterReading> {};

TEST_P(BatchRenameAfterAReading, WhatTookAFilesPlaceIsJudgedByItself) {
  const ChangeAfterReading& c = GetParam();
  ScratchDir dir;
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) write_file(dir / name, name);
  // Past a clock tick of the last change, so that the folder's stamp can
  // vouch for the reading.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  ASSERT_EQ(listing.entries(), (Names{"a.txt", "b.txt", "c.txt"}));
  if (listing.opened_folder()->stamps_trusted()) {
    EXPECT_TRUE(listing.unchanged_since_read());
  }
  if (c.change) c.change(dir / "b.txt");

  const RunReport report = run_rename(NameList("x\ny\nz"), listing).report;
  ASSERT_EQ(report.size(), 3u);
  EXPECT_EQ(report.error(0), 0);
  EXPECT_EQ(report.error(1), c.error);
  EXPECT_EQ(report.error(2), 0);
  const bool lasting = listing.opened_folder()->inodes_stable();
  for (std::size_t k = 0; k < 3; ++k) {
    struct stat st;
    const std::string now = dir / (report.error(k) == 0 ? report.new_name(k) : report.old_name(k));
    if (::lstat(now.c_str(), &st) != 0) {
      EXPECT_EQ(report.error(k), ENOENT);
      continue;
    }
    if (report.error(k) == 0) {
      EXPECT_EQ(report.outcome(k).inode, lasting ? st.st_ino : 0) << k;
    }
    if (k == 1 && c.error == EISDIR) {
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BatchRenameAfterAReading,
    ::testing::Values(ChangeAfterReading{"unchanged", nullptr, 0},
                      ChangeAfterReading{
                          "gone", [](const std::string& path) { ::unlink(path.c_str()); }, ENOENT},
                      ChangeAfterReading{"folder",
                                         [](const std::string& path) {
                                           ::unlink(path.c_str());
                                           ::mkdir(path.c_str(), 0700);
                                         },
                                         EISDIR},
                      ChangeAfterReading{"another_file",
                                         [](const std::string& path) {
                                           write_file(path + ".new", "another");
                                           ::rename((path + ".new").c_str(), path.c_str());
                                         },
                                         0}),
    [](const auto& info) { return std::string(info.param.label); });

// A link is judged by where it leads when its own move comes: an earlier
// move of the run can make a dangling link lead to a folder.
TEST(RunControl, ALinkThatAnEarlierMoveLeadsToAFolderStays) {
  ScratchDir dir;
  ::mkdir((dir / "dir").c_str(), 0700);
  ::mkdir((dir / "sub").c_str(), 0700);
  ASSERT_TRUE(make_link("../dir", dir / "e"));  // leads to dir once it is sub/d
  ASSERT_TRUE(make_link("sub/d", dir / "k"));   // dangling until then
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  ASSERT_EQ(listing.entries(), (Names{"e", "k"}));

  const RunReport report = run_rename(NameList("sub/d\nx"), listing).report;
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report.error(0), 0);
  EXPECT_EQ(report.error(1), EISDIR);
  struct stat st;
  EXPECT_EQ(::lstat((dir / "k").c_str(), &st), 0);
  EXPECT_NE(::lstat((dir / "x").c_str(), &st), 0);
}

// The listing updated from a run shows what a fresh read of the folder shows.
TEST(ListingAfterRun, MergeEqualsAFreshRead) {
  const Names stems = {"a", "A", "b", "B", "é", "É", "e", "z", "Z", "10", "9", "_", "ab", "Ab"};
  const Names extensions = {".txt", ".TXT", "", ".jpg"};
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    auto pick = [&](const Names& from) { return from[random() % from.size()]; };
    ScratchDir dir;
    ::mkdir((dir / "sub").c_str(), 0700);
    std::set<std::string> created;
    const std::size_t file_count = 1 + random() % 25;
    while (created.size() < file_count)
      created.insert(pick(stems) + pick(stems) + pick(extensions));
    for (const std::string& name : created) write_file(dir / name, name);

    std::string text;
    const std::size_t name_count = random() % (file_count + 1);
    for (std::size_t i = 0; i < name_count; ++i) {
      std::string name;
      switch (random() % 8) {
        case 0:
          name = "sub/" + pick(stems) + std::to_string(i);
          break;  // leaves the listing
        case 1:
          name = "./" + pick(stems) + pick(stems);
          break;
        case 2:
          name = "sub/../" + pick(stems);
          break;
        case 3:
          name = "missing/" + pick(stems);
          break;   // refused
        case 4: {  // an existing name, its case only changed, or refused
          std::string existing = *std::next(created.begin(), random() % created.size());
          name = existing.substr(0, existing.rfind('.'));
          for (char& c : name) c = static_cast<char>(random() % 2 ? std::toupper(c) : c);
          break;
        }
        default:
          name = pick(stems) + pick(stems);
          break;
      }
      text += name + "\n";
    }

    PosixFileServices files;
    FolderListing merged(files, dir.path(), "en_US");
    merged.fill();
    RunReport report = run_rename(NameList(text), merged).report;
    std::vector<MovedRow> moved;
    for (std::size_t k = 0; k < report.size(); ++k) {
      ASSERT_EQ(report.left_at(k), "");
      if (report.error(k) == 0) moved.push_back({k, report.new_name(k)});
    }
    merged.apply_moves(moved);

    FolderListing fresh(files, dir.path(), "en_US");
    fresh.fill();
    ASSERT_EQ(merged.entries(), fresh.entries()) << text;
  }
}

// When every file got a new name the new names become the rows whole; a
// later run merges into them as into any listing.
TEST(ListingAfterRun, RowsAllRenamedTakeLaterMerges) {
  ScratchDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) write_file(dir / name, name);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  const std::vector<std::vector<MovedRow>> runs = {
      {{0, "s.txt"}, {1, "Q.txt"}, {2, "r.txt"}, {3, "p.txt"}},
      {{0, "b.txt"}, {3, "t.txt"}},
  };
  for (const std::vector<MovedRow>& moves : runs) {
    for (const MovedRow& move : moves) {
      ASSERT_EQ(::rename((dir / listing.entry(move.row)).c_str(), (dir / move.new_name).c_str()),
                0);
    }
    listing.apply_moves(moves);
    FolderListing fresh(files, dir.path(), "en_US");
    fresh.fill();
    ASSERT_EQ(listing.entries(), fresh.entries());
  }
}

TEST(ListingAfterRun, MergesOnlyWhenNothingElseChangedTheFolder) {
  for (bool late_file : {false, true}) {
    SCOPED_TRACE(late_file);
    InMemoryFiles files;
    files.add_file("/folder/a.txt");
    files.add_file("/folder/c.txt");
    FolderListing listing(files, "/folder", "en_US");
    listing.fill();
    if (late_file) files.add_file("/folder/late.txt");
    RunResult result = run_rename(NameList("d"), listing);
    EXPECT_EQ(result.report.listing_was_current, !late_file);
    EXPECT_EQ(result.listing_after.reread, late_file);
    EXPECT_EQ(files.moves(), (std::vector<InMemoryFiles::Move>{{"/folder", "a.txt", "d.txt", 0}}));
    listing.take(std::move(result.listing_after));
    EXPECT_EQ(listing.entries(),
              late_file ? Names({"c.txt", "d.txt", "late.txt"}) : Names({"c.txt", "d.txt"}));
  }
}

// A caller that shows no listing after the run gets the same moves and
// report, and no listing worked out for it, big run or failed journal.
TEST(ListingAfterRun, ReportOnlyRunWorksOutNoListing) {
  constexpr std::size_t kFiles = 5000;
  ScratchDir dir;
  for (std::size_t i = 0; i < kFiles; ++i) write_file(dir / ("f" + std::to_string(i) + ".txt"), "");
  PosixFileServices files(MoveSyscalls::real(), testing::clock_a_minute_ahead);
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  // Every seventh row asks for the name its next row's file still holds.
  auto refused = [](std::size_t k) { return k % 7 == 0; };
  std::string text;
  for (std::size_t k = 0; k < kFiles; ++k) {
    const std::string& next = listing.entry(std::min(k + 1, kFiles - 1));
    text += (refused(k) ? next.substr(0, next.rfind('.')) : "n" + std::to_string(k)) + "\n";
  }
  const RunResult result =
      run_rename(NameList(text), listing, nullptr, nullptr, AfterRun::kReportOnly);
  ASSERT_EQ(result.failure.kind, FailureKind::kNone);
  ASSERT_EQ(result.report.size(), kFiles);
  for (std::size_t k = 0; k + 1 < kFiles; ++k) {
    ASSERT_EQ(result.report.error(k), refused(k) ? EEXIST : 0) << listing.entry(k);
    if (!refused(k)) {
      ASSERT_TRUE(std::filesystem::exists(dir / ("n" + std::to_string(k) + ".txt")));
    }
  }
  EXPECT_TRUE(result.listing_after.entries.empty());
  EXPECT_FALSE(result.listing_after.reread);
  EXPECT_FALSE(result.listing_after.stamp);

  // A journal that cannot be kept (its folder would lie beneath a file)
  // refuses the run; the folder is not read again for it either.
  write_file(dir / "not-a-folder", "");
  RunJournal journal(dir / "not-a-folder/journal");
  const RunResult refused_run =
      run_rename(NameList("x"), listing, nullptr, &journal, AfterRun::kReportOnly);
  EXPECT_EQ(refused_run.failure.kind, FailureKind::kJournalUnavailable);
  EXPECT_TRUE(refused_run.report.empty());
  EXPECT_TRUE(refused_run.listing_after.entries.empty());
  EXPECT_FALSE(refused_run.listing_after.reread);
}

// A run big enough that the new names are put in order while the moves go
// on: the listing it leaves is still what a fresh read shows, whatever the
// order, the refused rows and where the run was stopped.
TEST(ListingAfterRun, NamesOrderedDuringTheMovesMergeLikeAFreshRead) {
  struct Case {
    const char* label;
    ListingOrder order;
    std::size_t stop_at;  // a stop asked once this many rows are done; 0: none
    bool read_afresh;     // an order that reads the files: a fill, not a merge
  };
  const Case cases[] = {
      {"name order, complete", {}, 0, false},
      {"reversed, complete", {FileOrder::kName, true}, 0, false},
      {"natural, stopped midway", {FileOrder::kNatural, false}, 2560, false},
      {"modification time, complete", {FileOrder::kModified, false}, 0, true},
  };
  constexpr std::size_t kFiles = 5000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    ::mkdir((dir / "sub").c_str(), 0700);
    for (std::size_t i = 0; i < kFiles; ++i)
      write_file(dir / ("f" + std::to_string(i) + ".txt"), "");
    std::string text;
    std::mt19937 random(7);
    for (std::size_t i = 0; i < kFiles; ++i) {
      switch (random() % 6) {
        case 0:
          text += "sub/s" + std::to_string(i);  // leaves the listing
          break;
        case 1:
          text += "f" + std::to_string(random() % kFiles);  // often taken, so refused
          break;
        case 2:
          text += "F" + std::to_string(i);  // its own name, in capitals
          break;
        default:
          text += (random() % 2 ? "n" : "N") + std::to_string(random() % 100000);
          break;
      }
      text += '\n';
    }
    // Only the run changes the folder: the listing read now vouches for it.
    PosixFileServices files(MoveSyscalls::real(), testing::clock_a_minute_ahead);
    FolderListing listing(files, dir.path(), "en_US");
    listing.set_order(c.order);
    listing.fill();
    RunControl control;
    control.progress = [&](std::size_t done) {
      if (c.stop_at != 0 && done >= c.stop_at) control.stop = true;
    };
    RunResult result = run_rename(NameList(text), listing, &control);
    ASSERT_EQ(result.failure.kind, FailureKind::kNone) << result.failure.detail;
    ASSERT_TRUE(result.report.listing_was_current);
    ASSERT_EQ(result.report.interrupted, c.stop_at != 0);
    ASSERT_EQ(result.listing_after.reread, c.read_afresh);
    listing.take(std::move(result.listing_after));

    FolderListing fresh(files, dir.path(), "en_US");
    fresh.set_order(c.order);
    fresh.fill();
    ASSERT_EQ(listing.entries(), fresh.entries());
  }
}

}  // namespace
}  // namespace zentaro
