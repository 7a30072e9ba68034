#include "core/folder_handle.h"

#include "core/file_services.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/batch_rename.h"
#include "core/folder_listing.h"
#include "core/rename_plan.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Snapshot = std::map<std::string, std::string>;

// How much of the no-replace machinery the simulated system offers. A
// "learned" folder handle has made one move already and goes by what that
// move found lacking.
enum class Support {
  kNative,
  kNoRenameFlag,
  kNoHardLinks,
  kNoOpenat2,
  kNoRenameFlagLearned,
  kNoHardLinksLearned
};

bool is_learned(Support support) {
  return support == Support::kNoRenameFlagLearned || support == Support::kNoHardLinksLearned;
}

MoveSyscalls syscalls_for(Support support) {
  MoveSyscalls calls = MoveSyscalls::real();
  if (support == Support::kNoOpenat2) {
    calls.openat2 = [](int, const char*, std::uint64_t, std::uint64_t) {
      errno = ENOSYS;
      return -1;
    };
    return calls;
  }
  if (support != Support::kNative) {
    calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
      errno = EINVAL;
      return -1;
    };
  }
  if (support == Support::kNoHardLinks || support == Support::kNoHardLinksLearned) {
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
    case Support::kNoOpenat2:
      return "no_openat2";
    case Support::kNoRenameFlagLearned:
      return "no_rename_flag_learned";
    case Support::kNoHardLinksLearned:
      return "no_hard_links_learned";
  }
  return "";
}

// `folder` opened through `files`; a learned handle first moves a file of
// its own there and back out of sight, leaving the folder as it was.
std::unique_ptr<FolderHandle> open_in(PosixFileServices& files, const std::string& folder,
                                      Support support) {
  auto handle = files.open_folder(folder);
  if (handle && is_learned(support)) {
    write_file(folder + "/.warm-up", "W");
    EXPECT_EQ(handle->move_no_replace(".warm-up", ".warmed-up").error, 0);
    ::unlink((folder + "/.warmed-up").c_str());
  }
  return handle;
}

const auto kEverySupport = ::testing::Values(
    Support::kNative, Support::kNoRenameFlag, Support::kNoHardLinks, Support::kNoOpenat2,
    Support::kNoRenameFlagLearned, Support::kNoHardLinksLearned);

struct MoveCase {
  const char* label;
  std::string to;
  int error;             // 0 when the move happens
  const char* moved_to;  // where src's content ends up when it moves, relative to in/
};

// Keeps test names readable in CTest.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.label; }

class NoReplaceMove : public ::testing::TestWithParam<std::tuple<Support, MoveCase>> {};

// The listed folder in/ holds src (content "S"), other ("O"), a dangling
// link, folder dir/ with dir/inner, hardlink (a second name of src), links
// to a folder outside (out_link) and inside (in_link); out/ beside it is
// outside the listed folder.
Snapshot make_fixture(const ScratchDir& dir) {
  ::mkdir((dir / "in").c_str(), 0700);
  ::mkdir((dir / "out").c_str(), 0700);
  write_file(dir / "in/src", "S");
  write_file(dir / "in/other", "O");
  ::symlink("nowhere", (dir / "in/dangling").c_str());
  ::mkdir((dir / "in/dir").c_str(), 0700);
  write_file(dir / "in/dir/inner", "I");
  ::link((dir / "in/src").c_str(), (dir / "in/hardlink").c_str());
  ::symlink((dir / "out").c_str(), (dir / "in/out_link").c_str());
  ::symlink("dir", (dir / "in/in_link").c_str());
  return snapshot(dir.path());
}

TEST_P(NoReplaceMove, MovesOnlyToAFreeNameBeneathTheFolderAndLosesNothing) {
  const auto& [support, c] = GetParam();
  ScratchDir dir;
  Snapshot before = make_fixture(dir);
  PosixFileServices files(syscalls_for(support));
  auto folder = open_in(files, dir / "in", support);
  ASSERT_TRUE(folder);

  MoveOutcome outcome = folder->move_no_replace("src", c.to);
  EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
  EXPECT_EQ(outcome.left_at, "");

  Snapshot expected = before;
  if (c.error == 0 && std::string(c.moved_to) != "src") {
    expected.erase("in/src");
    expected["in/" + std::string(c.moved_to)] = "S";
  }
  EXPECT_EQ(snapshot(dir.path()), expected);
}

const std::string kTooLong(NAME_MAX + 1, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, NoReplaceMove,
    ::testing::Combine(
        kEverySupport,
        ::testing::Values(
            MoveCase{"free_name", "new.txt", 0, "new.txt"}, MoveCase{"same_name", "src", 0, "src"},
            MoveCase{"onto_file", "other", EEXIST, nullptr},
            MoveCase{"onto_dangling_link", "dangling", EEXIST, nullptr},
            MoveCase{"onto_folder", "dir", EEXIST, nullptr},
            MoveCase{"onto_link_to_folder", "out_link", EEXIST, nullptr},
            MoveCase{"onto_hard_link_of_itself", "hardlink", EEXIST, nullptr},
            MoveCase{"into_existing_folder", "dir/moved", 0, "dir/moved"},
            MoveCase{"down_and_back_up", "dir/../back", 0, "back"},
            MoveCase{"onto_file_in_folder", "dir/inner", EEXIST, nullptr},
            MoveCase{"into_missing_folder", "nodir/x", ENOENT, nullptr},
            MoveCase{"through_a_file", "other/x", ENOTDIR, nullptr},
            MoveCase{"name_too_long", kTooLong, ENAMETOOLONG, nullptr},
            MoveCase{"empty_name", "", EINVAL, nullptr},
            MoveCase{"trailing_slash", "dir/", EINVAL, nullptr},
            MoveCase{"absolute_name", "/tmp/zentaro-escaped", EINVAL, nullptr},
            MoveCase{"zero_byte_in_name", std::string("new\0.txt", 8), EINVAL, nullptr},
            MoveCase{"form_feed_in_name", "new\f.txt", EINVAL, nullptr},
            MoveCase{"line_separator_in_name", "a\u2028b", EINVAL, nullptr},
            MoveCase{"parent_folder", "../escaped", EXDEV, nullptr},
            MoveCase{"down_and_out", "dir/../../escaped", EXDEV, nullptr},
            MoveCase{"far_up", "../../../../../../../../tmp/escaped", EXDEV, nullptr},
            MoveCase{"through_link_out", "out_link/escaped", ELOOP, nullptr},
            // Refused too, though it stays inside: a link may change meanwhile.
            MoveCase{"through_link_in", "in_link/x", ELOOP, nullptr})),
    [](const auto& info) {
      return support_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

class NoReplaceMoveRefusals : public ::testing::TestWithParam<Support> {};

TEST_P(NoReplaceMoveRefusals, VanishedSourceLeavesNoTrace) {
  ScratchDir dir;
  write_file(dir / "other", "O");
  PosixFileServices files(syscalls_for(GetParam()));
  auto folder = open_in(files, dir.path(), GetParam());
  EXPECT_EQ(folder->move_no_replace("gone", "new").error, ENOENT);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"other", "O"}}));
}

TEST_P(NoReplaceMoveRefusals, SourcesThatAreNoLongerFilesStay) {
  ScratchDir dir;
  ::mkdir((dir / "was_file").c_str(), 0700);
  write_file(dir / "was_file/inside", "I");
  ::symlink("was_file", (dir / "link_to_folder").c_str());
  ::mkfifo((dir / "fifo").c_str(), 0600);
  ::symlink("nowhere", (dir / "dangling").c_str());
  const Snapshot before = snapshot(dir.path());
  PosixFileServices files(syscalls_for(GetParam()));
  auto folder = open_in(files, dir.path(), GetParam());
  EXPECT_EQ(folder->move_no_replace("was_file", "new").error, EISDIR);
  EXPECT_EQ(folder->move_no_replace("link_to_folder", "new").error, EISDIR);
  EXPECT_EQ(folder->move_no_replace("fifo", "new").error, EINVAL);
  EXPECT_EQ(folder->move_no_replace("..", "new").error, EINVAL);
  EXPECT_EQ(folder->move_no_replace("was_file/inside", "new").error, EINVAL);
  EXPECT_EQ(snapshot(dir.path()), before);
  // A dangling link is a file the user sees listed: it moves.
  EXPECT_EQ(folder->move_no_replace("dangling", "moved").error, 0);
}

TEST_P(NoReplaceMoveRefusals, ReadOnlyFolderRefuses) {
  ScratchDir dir;
  write_file(dir / "src", "S");
  PosixFileServices files(syscalls_for(GetParam()));
  auto folder = open_in(files, dir.path(), GetParam());
  ::chmod(dir.path().c_str(), 0555);
  // Root may write anywhere: try the move as an ordinary user.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(folder->move_no_replace("src", "new").error == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the move was not refused";
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"src", "S"}}));
}

INSTANTIATE_TEST_SUITE_P(Support, NoReplaceMoveRefusals, kEverySupport,
                         [](const auto& info) { return support_name(info.param); });

// Undo moves a file back to a name it had: any character the file system
// took comes back, a file moved into a subfolder comes back out, and every
// rule that keeps files inside the folder and unreplaced still holds.
struct RestoreCase {
  const char* label;
  std::string from;
  std::string to;
  bool restoring;
  int error;
};

void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.label; }

class RestoringMove : public ::testing::TestWithParam<std::tuple<Support, RestoreCase>> {};

TEST_P(RestoringMove, BringsBackAnyOldNameButNothingUnsafe) {
  const auto& [support, c] = GetParam();
  ScratchDir dir;
  Snapshot before = make_fixture(dir);
  PosixFileServices files(syscalls_for(support));
  auto folder = open_in(files, dir / "in", support);
  ASSERT_TRUE(folder);
  struct stat st {};
  ::lstat((dir / ("in/" + c.from)).c_str(), &st);
  MoveOptions options;
  options.restoring = c.restoring;
  MoveOutcome outcome = folder->move_no_replace(c.from, c.to, options);
  EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
  EXPECT_EQ(outcome.inode, c.error == 0 ? st.st_ino : 0);
  Snapshot expected = before;
  if (c.error == 0) {
    auto moved = expected.extract("in/" + plain_relative_path(c.from));
    ASSERT_FALSE(moved.empty());
    moved.key() = "in/" + c.to;
    expected.insert(std::move(moved));
  }
  EXPECT_EQ(snapshot(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoringMove,
    ::testing::Combine(
        kEverySupport,
        ::testing::Values(RestoreCase{"tab", "src", "a\tb", true, 0},
                          RestoreCase{"line_feed", "src", "a\nb", true, 0},
                          RestoreCase{"next_line", "src", "a\u0085b", true, 0},
                          RestoreCase{"other_c1_control", "src", "a\xC2\x9B", true, 0},
                          RestoreCase{"line_separator", "src", "a\u2028b", true, 0},
                          RestoreCase{"paragraph_separator", "src", "a\u2029b", true, 0},
                          RestoreCase{"tab_as_a_new_name", "src", "a\tb", false, EINVAL},
                          RestoreCase{"out_of_subfolder", "dir/inner", "a.txt", true, 0},
                          RestoreCase{"out_of_subfolder_by_dots", "dir/../src", "a.txt", true, 0},
                          RestoreCase{"out_of_subfolder_as_a_new_name", "dir/inner", "a.txt", false,
                                      EINVAL},
                          RestoreCase{"onto_a_file", "dir/inner", "other", true, EEXIST},
                          RestoreCase{"onto_a_folder", "src", "dir", true, EEXIST},
                          RestoreCase{"climbing_out", "src", "../escaped", true, EXDEV},
                          RestoreCase{"from_above", "../out/x", "a.txt", true, EXDEV},
                          RestoreCase{"absolute", "src", "/tmp/zentaro-escaped", true, EINVAL},
                          RestoreCase{"zero_byte", "src", std::string("a\0b", 3), true, EINVAL},
                          RestoreCase{"no_last_part", "src", "dir/", true, EINVAL},
                          RestoreCase{"too_long", "src", kTooLong, true, ENAMETOOLONG},
                          RestoreCase{"through_a_link", "src", "in_link/x", true, ELOOP},
                          RestoreCase{"from_through_a_link", "in_link/inner", "a.txt", true, ELOOP},
                          RestoreCase{"from_a_missing_file", "dir/missing", "a.txt", true, ENOENT},
                          RestoreCase{"a_folder", "dir", "a.txt", true, EISDIR})),
    [](const auto& info) {
      return support_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).label;
    });

// Undo names the file it moves back by inode: another file that has taken
// the name meanwhile stays where it is.
TEST_P(NoReplaceMoveRefusals, MovesOnlyTheFileWithTheExpectedInode) {
  ScratchDir dir;
  write_file(dir / "x.txt", "newcomer");
  write_file(dir / "y.txt", "Y");
  struct stat newcomer {
  }, y{};
  ::lstat((dir / "x.txt").c_str(), &newcomer);
  ::lstat((dir / "y.txt").c_str(), &y);
  PosixFileServices files(syscalls_for(GetParam()));
  auto folder = open_in(files, dir.path(), GetParam());
  MoveOptions options;
  options.expected_inode = y.st_ino;
  options.restoring = true;
  const MoveOutcome refused = folder->move_no_replace("x.txt", "a.txt", options);
  EXPECT_EQ(refused.error, ESTALE);
  EXPECT_EQ(refused.inode, 0u);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"x.txt", "newcomer"}, {"y.txt", "Y"}}));
  const MoveOutcome moved = folder->move_no_replace("y.txt", "b.txt", options);
  EXPECT_EQ(moved.error, 0);
  EXPECT_EQ(moved.inode, y.st_ino);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"x.txt", "newcomer"}, {"b.txt", "Y"}}));
  EXPECT_EQ(folder->move_no_replace("x.txt", "c.txt").inode, newcomer.st_ino);
}

// openat2 answers EAGAIN when it sees a rename or mount anywhere on the
// machine meanwhile: the move asks again a bounded number of times, then
// walks the path part by part, with the same refusals.
struct BusyKernelCase {
  const char* label;
  int busy_answers;  // how many calls answer EAGAIN before the real one; -1: all
  std::string to;
  int error;
  const char* moved_to;
};

void PrintTo(const BusyKernelCase& c, std::ostream* os) { *os << c.label; }

class BusyKernel : public ::testing::TestWithParam<BusyKernelCase> {};

TEST_P(BusyKernel, RetriesThenWalksAndKeepsEveryRefusal) {
  const BusyKernelCase& c = GetParam();
  ScratchDir dir;
  Snapshot before = make_fixture(dir);
  int calls = 0;
  MoveSyscalls syscalls = MoveSyscalls::real();
  syscalls.openat2 = [&](int dirfd, const char* path, std::uint64_t flags, std::uint64_t resolve) {
    if (c.busy_answers < 0 || calls++ < c.busy_answers) {
      errno = EAGAIN;
      return -1;
    }
    return MoveSyscalls::real().openat2(dirfd, path, flags, resolve);
  };
  PosixFileServices files(syscalls);
  auto folder = files.open_folder(dir / "in");
  ASSERT_TRUE(folder);
  MoveOutcome outcome = folder->move_no_replace("src", c.to);
  EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
  EXPECT_LE(calls, 100) << "the retries have no bound";
  Snapshot expected = before;
  if (c.error == 0) {
    expected.erase("in/src");
    expected["in/" + std::string(c.moved_to)] = "S";
  }
  EXPECT_EQ(snapshot(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BusyKernel,
    ::testing::Values(BusyKernelCase{"once_into_folder", 1, "dir/moved", 0, "dir/moved"},
                      BusyKernelCase{"once_down_and_back", 1, "dir/../back", 0, "back"},
                      BusyKernelCase{"seven_times", 7, "dir/moved", 0, "dir/moved"},
                      BusyKernelCase{"always_into_folder", -1, "dir/moved", 0, "dir/moved"},
                      BusyKernelCase{"always_down_and_back", -1, "dir/../back", 0, "back"},
                      BusyKernelCase{"always_through_link", -1, "in_link/x", ELOOP, nullptr},
                      BusyKernelCase{"always_missing_folder", -1, "nodir/x", ENOENT, nullptr},
                      BusyKernelCase{"always_onto_file", -1, "dir/inner", EEXIST, nullptr}),
    [](const auto& info) { return std::string(info.param.label); });

// A call that answers with an error: `done` says whether it did its work
// first, as a resent request on a network file system may report a failure
// of what the first request did.
enum class Call { kRenameat2, kLinkat, kUnlinkat, kRenameat, kOpenat };
struct Fault {
  Call call;
  std::string name;  // the name the call acts on (the new one for renames)
  bool done;
  int error;
};

MoveSyscalls with_faults(Support support, std::vector<Fault> faults) {
  MoveSyscalls calls = syscalls_for(support);
  auto fault_for = [faults](Call call, const char* name) -> const Fault* {
    for (const Fault& fault : faults) {
      if (fault.call == call && fault.name == name) return &fault;
    }
    return nullptr;
  };
  // Runs the real call unless the fault says it is not done, then answers
  // as the fault says.
  auto answer = [](const Fault* fault, auto real) {
    if (!fault) return real();
    if (fault->done) real();
    errno = fault->error;
    return -1;
  };
  calls.renameat2 = [=, inner = calls.renameat2](int a, const char* b, int c, const char* d,
                                                 unsigned flags) {
    return answer(fault_for(Call::kRenameat2, d), [&] { return inner(a, b, c, d, flags); });
  };
  calls.linkat = [=, inner = calls.linkat](int a, const char* b, int c, const char* d, int e) {
    return answer(fault_for(Call::kLinkat, d), [&] { return inner(a, b, c, d, e); });
  };
  calls.unlinkat = [=](int a, const char* b, int c) {
    return answer(fault_for(Call::kUnlinkat, b), [&] { return ::unlinkat(a, b, c); });
  };
  calls.renameat = [=](int a, const char* b, int c, const char* d) {
    return answer(fault_for(Call::kRenameat, d), [&] { return ::renameat(a, b, c, d); });
  };
  calls.openat = [=](int a, const char* b, int c, unsigned mode) {
    const Fault* fault = fault_for(Call::kOpenat, b);
    if (!fault) return ::openat(a, b, c, mode);
    if (fault->done) ::close(::openat(a, b, c, mode));
    errno = fault->error;
    return -1;
  };
  return calls;
}

struct LyingCase {
  const char* label;
  Support support;
  std::vector<Fault> faults;
  int error;
  Snapshot after;  // besides other ("O")
};

void PrintTo(const LyingCase& c, std::ostream* os) { *os << c.label; }

// Each case on a fresh folder handle, and on one that learned what the file
// system lacks from an earlier move.
class ErrorsThatLie : public ::testing::TestWithParam<std::tuple<LyingCase, bool>> {};

// Whatever a call answers, the file's content is afterwards under exactly
// one of its two names, and nothing else is gone.
TEST_P(ErrorsThatLie, TheFileKeepsExactlyOneNameAndNothingElseGoes) {
  const auto& [c, learned] = GetParam();
  Support support = c.support;
  if (learned && support == Support::kNoRenameFlag) support = Support::kNoRenameFlagLearned;
  if (learned && support == Support::kNoHardLinks) support = Support::kNoHardLinksLearned;
  ScratchDir dir;
  write_file(dir / "src", "S");
  write_file(dir / "other", "O");
  PosixFileServices files(with_faults(support, c.faults));
  auto folder = open_in(files, dir.path(), support);
  ASSERT_TRUE(folder);
  MoveOutcome outcome = folder->move_no_replace("src", "new");
  EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);
  EXPECT_EQ(outcome.left_at, "");
  Snapshot expected = c.after;
  expected["other"] = "O";
  EXPECT_EQ(snapshot(dir.path()), expected);
}

constexpr bool kDone = true, kNotDone = false;

// Every case, and a learned handle's copy of each where there is something
// to learn.
std::vector<std::tuple<LyingCase, bool>> fresh_and_learned(std::vector<LyingCase> cases) {
  std::vector<std::tuple<LyingCase, bool>> out;
  for (const LyingCase& c : cases) {
    out.emplace_back(c, false);
    if (c.support != Support::kNative) out.emplace_back(c, true);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorsThatLie,
    ::testing::ValuesIn(fresh_and_learned(
        {LyingCase{"rename_moved_but_failed",
                   Support::kNative,
                   {{Call::kRenameat2, "new", kDone, EIO}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"rename_moved_but_source_gone",
                   Support::kNative,
                   {{Call::kRenameat2, "new", kDone, ENOENT}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"rename_failed",
                   Support::kNative,
                   {{Call::kRenameat2, "new", kNotDone, EIO}},
                   EIO,
                   {{"src", "S"}}},
         LyingCase{"link_made_but_failed",
                   Support::kNoRenameFlag,
                   {{Call::kLinkat, "new", kDone, EEXIST}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"link_failed",
                   Support::kNoRenameFlag,
                   {{Call::kLinkat, "new", kNotDone, EIO}},
                   EIO,
                   {{"src", "S"}}},
         LyingCase{"unlink_removed_but_not_found",
                   Support::kNoRenameFlag,
                   {{Call::kUnlinkat, "src", kDone, ENOENT}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"unlink_removed_but_failed",
                   Support::kNoRenameFlag,
                   {{Call::kUnlinkat, "src", kDone, EIO}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"unlink_failed",
                   Support::kNoRenameFlag,
                   {{Call::kUnlinkat, "src", kNotDone, EIO}},
                   EIO,
                   {{"src", "S"}}},
         LyingCase{"unlink_failed_taking_back_removed_but_failed",
                   Support::kNoRenameFlag,
                   {{Call::kUnlinkat, "src", kNotDone, EIO}, {Call::kUnlinkat, "new", kDone, EIO}},
                   EIO,
                   {{"src", "S"}}},
         LyingCase{"placeholder_rename_moved_but_failed",
                   Support::kNoHardLinks,
                   {{Call::kRenameat, "new", kDone, EIO}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"placeholder_rename_moved_but_source_gone",
                   Support::kNoHardLinks,
                   {{Call::kRenameat, "new", kDone, ENOENT}},
                   0,
                   {{"new", "S"}}},
         LyingCase{"placeholder_rename_failed",
                   Support::kNoHardLinks,
                   {{Call::kRenameat, "new", kNotDone, EIO}},
                   EIO,
                   {{"src", "S"}}},
         LyingCase{"placeholder_rename_failed_removal_done_but_failed",
                   Support::kNoHardLinks,
                   {{Call::kRenameat, "new", kNotDone, EIO}, {Call::kUnlinkat, "new", kDone, EIO}},
                   EIO,
                   {{"src", "S"}}},
         // Not known to be ours, the empty file stays.
         LyingCase{"placeholder_made_but_failed",
                   Support::kNoHardLinks,
                   {{Call::kOpenat, "new", kDone, EEXIST}},
                   EEXIST,
                   {{"src", "S"}, {"new", ""}}},
         LyingCase{"placeholder_refused",
                   Support::kNoHardLinks,
                   {{Call::kOpenat, "new", kNotDone, EACCES}},
                   EACCES,
                   {{"src", "S"}}}})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) +
             (std::get<1>(info.param) ? "_learned" : "");
    });

// The calls a folder handle makes, counted; on a share each is a round trip.
struct CallCounts {
  int all = 0;
  int asked_for_features = 0;  // the no-replace rename and hard links
};

MoveSyscalls counting(Support support, std::shared_ptr<CallCounts> counts) {
  MoveSyscalls calls = syscalls_for(support);
  auto counted = [counts](auto inner, bool feature) {
    return [counts, inner, feature](auto... args) {
      ++counts->all;
      if (feature) ++counts->asked_for_features;
      return inner(args...);
    };
  };
  calls.renameat2 = counted(calls.renameat2, true);
  calls.linkat = counted(calls.linkat, true);
  calls.openat2 = counted(calls.openat2, false);
  calls.entry_names = counted(calls.entry_names, false);
  calls.unlinkat = counted(calls.unlinkat, false);
  calls.renameat = counted(calls.renameat, false);
  calls.openat = counted(calls.openat, false);
  calls.fstatat = counted(calls.fstatat, false);
  return calls;
}

struct CallsCase {
  Support support;
  int first_move;  // calls of the handle's first move
  int later_move;  // of each move after it
  int later_features;
};

void PrintTo(const CallsCase& c, std::ostream* os) { *os << support_name(c.support); }

class CallsPerMove : public ::testing::TestWithParam<CallsCase> {};

// What the file system lacks is asked at the first move only: later moves go
// straight to what works (on a share without either: a placeholder, then a
// rename onto it).
TEST_P(CallsPerMove, DropOnceTheFirstMoveLearnedWhatTheFileSystemLacks) {
  const CallsCase& c = GetParam();
  ScratchDir dir;
  for (const char* name : {"a", "b", "c"}) write_file(dir / name, name);
  auto counts = std::make_shared<CallCounts>();
  PosixFileServices files(counting(c.support, counts));
  auto folder = files.open_folder(dir.path());
  ASSERT_TRUE(folder);
  *counts = {};
  ASSERT_EQ(folder->move_no_replace("a", "x").error, 0);
  EXPECT_EQ(counts->all, c.first_move);
  for (const auto& [from, to] : {std::pair{"b", "y"}, std::pair{"c", "z"}}) {
    *counts = {};
    ASSERT_EQ(folder->move_no_replace(from, to).error, 0);
    EXPECT_EQ(counts->all, c.later_move) << from;
    EXPECT_EQ(counts->asked_for_features, c.later_features) << from;
  }
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"x", "a"}, {"y", "b"}, {"z", "c"}}));
}

// The look at the source is one call of each move; the placeholder's own
// look (for removing it should the rename fail) is another.
INSTANTIATE_TEST_SUITE_P(Table, CallsPerMove,
                         ::testing::Values(CallsCase{Support::kNative, 2, 2, 1},
                                           CallsCase{Support::kNoRenameFlag, 6, 4, 1},
                                           CallsCase{Support::kNoHardLinks, 9, 4, 0}),
                         [](const auto& info) { return support_name(info.param.support); });

// A folder on a file system that ignores case, simulated over a scratch
// folder: a name whose spelling folds to an existing entry's "exists", as
// exFAT and FAT answer; chosen moves can be told to fail.
class CaseInsensitiveFolder {
 public:
  static std::string fold(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }

  MoveSyscalls syscalls() {
    MoveSyscalls calls = MoveSyscalls::real();
    calls.renameat2 = [this](int from_dir, const char* from, int to_dir, const char* to,
                             unsigned flags) {
      for (const std::string& name : MoveSyscalls::real().entry_names(to_dir)) {
        if (fold(name) == fold(to)) {
          errno = EEXIST;
          return -1;
        }
      }
      if (failures_[to] > 0) {
        --failures_[to];
        errno = EIO;
        return -1;
      }
      if (lies_[to] > 0) {
        --lies_[to];
        ::renameat2(from_dir, from, to_dir, to, flags);
        errno = EIO;
        return -1;
      }
      return ::renameat2(from_dir, from, to_dir, to, flags);
    };
    return calls;
  }

  /// The next `times` moves onto `name` fail with EIO.
  void fail_moves_to(const std::string& name, int times) { failures_[name] = times; }
  /// The next `times` moves onto `name` are made, then answer EIO.
  void lie_on_moves_to(const std::string& name, int times) { lies_[name] = times; }

 private:
  std::map<std::string, int> failures_;
  std::map<std::string, int> lies_;
};

struct CaseChangeCase {
  const char* label;
  std::string to;
  std::vector<std::pair<std::string, int>> failing;  // name, how many times
  int error;
  Snapshot after;
  bool left_under_temporary;
  std::vector<std::pair<std::string, int>> lying = {};  // made, then reported failed
};

void PrintTo(const CaseChangeCase& c, std::ostream* os) { *os << c.label; }

class CaseOnlyRename : public ::testing::TestWithParam<CaseChangeCase> {};

TEST_P(CaseOnlyRename, GoesThroughATemporaryNameAndNeverLeavesAFileThere) {
  const CaseChangeCase& c = GetParam();
  ScratchDir dir;
  write_file(dir / "a.txt", "A");
  write_file(dir / "b.txt", "B");
  write_file(dir / (".zentaro-" + std::to_string(::getpid()) + "-0"), "taken");
  CaseInsensitiveFolder simulated;
  for (const auto& [name, times] : c.failing) {
    std::string real_name = name;
    if (real_name == "TEMP") real_name = ".zentaro-" + std::to_string(::getpid()) + "-1";
    simulated.fail_moves_to(real_name, times);
  }
  for (const auto& [name, times] : c.lying) {
    std::string real_name = name;
    if (real_name == "TEMP") real_name = ".zentaro-" + std::to_string(::getpid()) + "-1";
    simulated.lie_on_moves_to(real_name, times);
  }
  PosixFileServices files(simulated.syscalls());
  auto folder = files.open_folder(dir.path());
  MoveOutcome outcome = folder->move_no_replace("a.txt", c.to);
  EXPECT_EQ(outcome.error, c.error) << std::strerror(outcome.error);

  Snapshot expected = c.after;
  expected[".zentaro-" + std::to_string(::getpid()) + "-0"] = "taken";
  if (c.left_under_temporary) {
    const std::string temp = ".zentaro-" + std::to_string(::getpid()) + "-1";
    EXPECT_EQ(outcome.left_at, temp);
    expected[temp] = "A";
  } else {
    EXPECT_EQ(outcome.left_at, "");
  }
  EXPECT_EQ(snapshot(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaseOnlyRename,
    ::testing::Values(
        CaseChangeCase{"changes_case", "A.txt", {}, 0, {{"A.txt", "A"}, {"b.txt", "B"}}, false},
        CaseChangeCase{"changes_case_of_extension_too",
                       "A.TXT",
                       {},
                       0,
                       {{"A.TXT", "A"}, {"b.txt", "B"}},
                       false},
        CaseChangeCase{"another_file_in_other_case_stays_refused",
                       "B.txt",
                       {},
                       EEXIST,
                       {{"a.txt", "A"}, {"b.txt", "B"}},
                       false},
        CaseChangeCase{"second_move_fails_file_goes_back",
                       "A.txt",
                       {{"A.txt", 1}},
                       EIO,
                       {{"a.txt", "A"}, {"b.txt", "B"}},
                       false},
        CaseChangeCase{"going_back_fails_at_first_then_works",
                       "A.txt",
                       {{"A.txt", 1}, {"a.txt", 3}},
                       EIO,
                       {{"a.txt", "A"}, {"b.txt", "B"}},
                       false},
        CaseChangeCase{"going_back_never_works_is_reported",
                       "A.txt",
                       {{"A.txt", 1}, {"a.txt", 1000}},
                       EIO,
                       {{"b.txt", "B"}},
                       true},
        CaseChangeCase{"temporary_name_refused_nothing_moves",
                       "A.txt",
                       {{"TEMP", 1}},
                       EIO,
                       {{"a.txt", "A"}, {"b.txt", "B"}},
                       false},
        CaseChangeCase{"move_to_temporary_made_but_failed",
                       "A.txt",
                       {},
                       0,
                       {{"A.txt", "A"}, {"b.txt", "B"}},
                       false,
                       {{"TEMP", 1}}},
        CaseChangeCase{"second_move_made_but_failed",
                       "A.txt",
                       {},
                       0,
                       {{"A.txt", "A"}, {"b.txt", "B"}},
                       false,
                       {{"A.txt", 1}}},
        CaseChangeCase{"going_back_made_but_failed",
                       "A.txt",
                       {{"A.txt", 1}},
                       EIO,
                       {{"a.txt", "A"}, {"b.txt", "B"}},
                       false,
                       {{"a.txt", 1}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CaseOnlyRename, ASecondFileSpelledThatWayOnACaseSensitiveFolderIsNotReplaced) {
  ScratchDir dir;
  write_file(dir / "a.txt", "lower");
  write_file(dir / "A.txt", "upper");
  PosixFileServices files;
  auto folder = files.open_folder(dir.path());
  EXPECT_EQ(folder->move_no_replace("a.txt", "A.txt").error, EEXIST);
  EXPECT_EQ(snapshot(dir.path()), (Snapshot{{"A.txt", "upper"}, {"a.txt", "lower"}}));
}

// The same on a real exFAT file system through FUSE, where this machine lets
// a test attach a loop device and mount (root, /dev/fuse, exfat-fuse).
TEST(CaseOnlyRename, OnARealExfatImage) {
  if (::geteuid() != 0) GTEST_SKIP() << "attaching a loop device needs root";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no usable /dev/fuse";
  if (std::system("command -v mkfs.exfat mount.exfat-fuse losetup >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs mkfs.exfat (exfatprogs), mount.exfat-fuse (exfat-fuse), losetup";
  }
  ScratchDir dir;
  const std::string image = dir / "volume.img", mount_point = dir / "mnt";
  ::mkdir(mount_point.c_str(), 0700);
  auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
  ASSERT_TRUE(run("truncate -s 4M '" + image + "' && mkfs.exfat '" + image + "' >/dev/null 2>&1"));
  FILE* attach = ::popen(("losetup -f --show '" + image + "' 2>/dev/null").c_str(), "r");
  char device[64] = {};
  if (attach == nullptr || std::fgets(device, sizeof device, attach) == nullptr) {
    if (attach) ::pclose(attach);
    GTEST_SKIP() << "no free loop device";
  }
  ::pclose(attach);
  std::string loop(device);
  loop.erase(loop.find_last_not_of('\n') + 1);
  if (!run("mount.exfat-fuse '" + loop + "' '" + mount_point + "' >/dev/null 2>&1")) {
    run("losetup -d '" + loop + "'");
    GTEST_SKIP() << "exfat-fuse could not mount " << loop;
  }
  write_file(mount_point + "/a.txt", "A");
  write_file(mount_point + "/b.txt", "B");
  {
    PosixFileServices files;
    auto folder = files.open_folder(mount_point);
    ASSERT_TRUE(folder);
    // exfat-fuse numbers a file anew whenever the kernel meets it again, so
    // a move keeps no inode for undo or the journal.
    EXPECT_FALSE(folder->inodes_stable());
    const MoveOutcome moved = folder->move_no_replace("a.txt", "A.txt");
    EXPECT_EQ(moved.error, 0);
    EXPECT_EQ(moved.inode, 0u);
    EXPECT_EQ(folder->move_no_replace("b.txt", "A.TXT").error, EEXIST);
  }
  {
    // Without the no-replace flag and hard links (older FUSE drivers), the
    // lookup of the new spelling stays cached after the file left for its
    // temporary name, and must not refuse the move.
    MoveSyscalls calls = MoveSyscalls::real();
    calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
      errno = EINVAL;
      return -1;
    };
    calls.linkat = [](int, const char*, int, const char*, int) {
      errno = EPERM;
      return -1;
    };
    PosixFileServices files(calls);
    auto folder = files.open_folder(mount_point);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->move_no_replace("b.txt", "B.txt").error, 0);
    EXPECT_EQ(folder->move_no_replace("B.txt", "a.TXT").error, EEXIST);
  }
  const Snapshot after = snapshot(mount_point);

  // The plan may be more cautious than the run here, never less: c.txt's new
  // name differs from d.txt's in case alone. In a block of its own, so that
  // nothing holds the volume open when it is unmounted.
  {
    write_file(mount_point + "/c.txt", "C");
    write_file(mount_point + "/d.txt", "D");
    PosixFileServices files;
    FolderListing listing(files, mount_point);
    listing.fill();
    const NameList names("a\nB\nD\nx\n");
    RenamePlan plan(listing);
    plan.update(names, 0);
    const RunReport report = run_rename(names, listing).report;
    EXPECT_EQ(report.size(), 4u);
    for (std::size_t k = 0; k < report.size(); ++k) {
      SCOPED_TRACE(listing.entry(k));
      if (plan.fate(k) == RowFate::kRenamed) {
        EXPECT_EQ(report.error(k), 0);
      }
    }
    if (report.size() > 2) {
      EXPECT_NE(report.error(2), 0);
    }
  }

  run("umount '" + mount_point + "'");
  run("losetup -d '" + loop + "'");
  EXPECT_EQ(after, (Snapshot{{"A.txt", "A"}, {"B.txt", "B"}}));
}

// b.txt with these bytes and a.txt's times.
bool copy_with(const std::string& dir, const char* bytes) {
  write_file(dir + "/b.txt", bytes);
  struct stat a {};
  if (::stat((dir + "/a.txt").c_str(), &a) != 0) return false;
  const timespec times[2] = {a.st_atim, a.st_mtim};
  return ::utimensat(AT_FDCWD, (dir + "/b.txt").c_str(), times, 0) == 0;
}

// A run killed between a move's two steps left, at the new name, a second
// name of the file or an empty placeholder: that goes, and nothing else.
// Also run on exFAT and sshfs, where the rows that need hard links are left
// out or second names show inodes of their own.
TEST(MendBrokenMove, RemovesOnlyWhatTheFirstStepLeft) {
  enum class Inode { kUnknown, kTheFile, kAnother };
  struct Case {
    const char* label;
    // With a.txt holding "A" already there; false where this file system
    // cannot make it.
    bool (*make)(const std::string& dir);
    Inode recorded;
    bool mended;
    Snapshot kept;  // the folder when nothing is mended
    // Where a second name shows an inode of its own (sshfs), only the type,
    // size and time tell, then the bytes; only looking, the bytes are not
    // read.
    enum class Looks { kOther, kSameButBytes, kSame } looks = Looks::kOther;
  };
  const auto link_b = [](const std::string& dir) {
    return ::link((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()) == 0;
  };
  const auto rename_a_to_b = [](const std::string& dir) {
    return ::rename((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()) == 0;
  };
  const Case cases[] = {
      {"a second name of the file", link_b, Inode::kTheFile, true, {}},
      {"a second name, the inode not recorded", link_b, Inode::kUnknown, true, {}},
      {"an empty placeholder",
       [](const std::string& dir) { return write_file(dir + "/b.txt", ""), true; },
       Inode::kTheFile,
       true,
       {}},
      {"another file with content",
       [](const std::string& dir) { return write_file(dir + "/b.txt", "BB"), true; },
       Inode::kTheFile,
       false,
       {{"a.txt", "A"}, {"b.txt", "BB"}}},
      {"another file of the same size and time",
       [](const std::string& dir) { return copy_with(dir, "B"); },
       Inode::kTheFile,
       false,
       {{"a.txt", "A"}, {"b.txt", "B"}},
       Case::Looks::kSameButBytes},
      {"a copy, the same bytes, size and time",
       [](const std::string& dir) { return copy_with(dir, "A"); },
       Inode::kTheFile,
       false,
       {{"a.txt", "A"}, {"b.txt", "A"}},
       Case::Looks::kSame},
      {"the source is not the file the run moved",
       [](const std::string& dir) { return write_file(dir + "/b.txt", ""), true; },
       Inode::kAnother,
       false,
       {{"a.txt", "A"}, {"b.txt", ""}}},
      {"no first step made",
       [](const std::string&) { return true; },
       Inode::kTheFile,
       false,
       {{"a.txt", "A"}}},
      {"both steps made", rename_a_to_b, Inode::kTheFile, false, {{"b.txt", "A"}}},
      {"an empty file moved, and another made at its old name",
       [](const std::string& dir) {
         write_file(dir + "/empty.txt", "");
         return ::rename((dir + "/a.txt").c_str(), (dir + "/b.txt").c_str()) == 0 &&
                ::rename((dir + "/empty.txt").c_str(), (dir + "/a.txt").c_str()) == 0;
       },
       Inode::kTheFile,
       false,
       {{"a.txt", ""}, {"b.txt", "A"}}},
  };
  for (const Case& c : cases) {
    for (bool only_look : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (only_look ? ", only looking" : ""));
      ScratchDir dir;
      write_file(dir / "a.txt", "A");
      struct stat file {};
      ASSERT_EQ(::lstat((dir / "a.txt").c_str(), &file), 0);
      if (!c.make(dir.path())) {
        ASSERT_TRUE(errno == EPERM || errno == EOPNOTSUPP) << std::strerror(errno);
        continue;  // no hard links here
      }
      std::unique_ptr<FolderHandle> folder = PosixFileServices().open_folder(dir.path());
      const Snapshot before = snapshot(dir.path());
      const std::uint64_t inode = c.recorded == Inode::kUnknown   ? 0
                                  : c.recorded == Inode::kTheFile ? file.st_ino
                                                                  : file.st_ino + 1;
      const bool by_looks =
          !folder->inodes_stable() &&
          (c.looks == Case::Looks::kSame || (only_look && c.looks == Case::Looks::kSameButBytes));
      const bool mended = c.mended || by_looks;
      EXPECT_EQ(folder->mend_broken_move({"a.txt", "b.txt", inode}, only_look), mended);
      EXPECT_EQ(snapshot(dir.path()), (only_look ? before
                                       : mended  ? Snapshot{{"a.txt", "A"}}
                                                 : c.kept));
    }
  }
}

}  // namespace
}  // namespace zentaro
