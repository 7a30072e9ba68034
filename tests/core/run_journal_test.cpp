#include "core/run_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "tests/support/run_header.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::header_for;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// Every byte on its own, and the sequences that are not UTF-8 while looking
// close to it.
std::vector<std::string> awkward_names() {
  std::vector<std::string> names;
  for (int byte = 1; byte < 256; ++byte) names.push_back(std::string("a") + char(byte) + "b");
  names.push_back(std::string("\0x", 2));
  names.insert(names.end(), {
                                "\xC0\xAF",          // overlong '/'
                                "\xED\xA0\x80",      // a surrogate
                                "\xF4\x90\x80\x80",  // beyond U+10FFFF
                                "\xE2\x82",          // cut short
                                "\xD0",              // cut short at the end
                                "\\x41",             // an escape's spelling
                                "\\",
                                "name\\",
                                "\t\n\r",
                                " leading and trailing ",
                                "Горы 01.jpg",
                                "😀.png",
                                "",
                            });
  return names;
}

TEST(JournalNames, EveryNameRoundTripsThroughOneField) {
  for (const std::string& name : awkward_names()) {
    SCOPED_TRACE(::testing::PrintToString(name));
    std::string text = escape_name(name);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(unescape_name(text), name);
  }
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string name(random() % 12, '\0');
    for (char& c : name) c = static_cast<char>(random() % 256);
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(unescape_name(escape_name(name)), name);
  }
}

TEST(JournalNames, OrdinaryNamesReadAsThemselves) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Горы 01.jpg", "Горы 01.jpg"},
      {"sub/x.txt", "sub/x.txt"},
      {"😀.png", "😀.png"},
      {"a\\b", "a\\\\b"},
      {"a\tb", "a\\tb"},
      {"a\nb", "a\\nb"},
      {"a\x7F", "a\\x7F"},
      {"\xFF\xFE", "\\xFF\\xFE"},
      {"\xD0\x93\xD0", "Г\\xD0"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(escape_name(name), text);
  }
}

TEST(JournalNames, MalformedEscapesAreRefused) {
  for (const char* text : {"\\", "a\\", "\\q", "\\x4", "\\xZZ", "\\x", "a\tb", "a\nb"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(unescape_name(text), std::nullopt);
  }
}

int mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(RunJournal, ARunReadsBackAsItWasWritten) {
  ScratchDir scratch;
  RunJournal journal(scratch / "state/zentaro");
  RunHeader header = header_for(scratch.path());
  header.folder = scratch.path() + "/Фото\t\xFF";
  std::vector<PlannedMove> plan;
  const std::vector<std::string> names = awkward_names();
  for (std::size_t k = 0; k < names.size(); ++k) {
    plan.push_back({k, "old " + names[k], names[k] + ".jpg", k % 3 ? 0 : 1000 + k});
  }
  RunRecord record = journal.begin(header, plan);
  record.moved(0, {});
  record.moved(1, {0, {}, 42});
  record.moved(2, {EEXIST, {}, 0});
  const std::string parked = header.temporary_prefix + "0";
  record.moved(3, {EEXIST, parked, 77});
  record.finish(RunEnd::kStoppedByUser);
  EXPECT_EQ(record.error(), 0);

  EXPECT_EQ(mode_of(journal.dir()), 0700);
  EXPECT_EQ(mode_of(journal.dir() + "/" + record.id()), 0600);
  // The folder's lock is the user's alone too.
  PosixFileServices files;
  const FolderLock lock = journal.lock_folder(*files.open_folder(scratch.path())->identity());
  for (const auto& entry : std::filesystem::directory_iterator(journal.dir())) {
    if (entry.path().filename().string().starts_with("lock-")) {
      EXPECT_EQ(mode_of(entry.path()), 0600);
    }
  }
  std::optional<RunLog> log = journal.read(record.id());
  ASSERT_TRUE(log);
  EXPECT_EQ(log->malformed_lines, 0u);
  EXPECT_EQ(log->summary.header.folder, header.folder);
  EXPECT_EQ(log->summary.header.device, header.device);
  EXPECT_EQ(log->summary.header.inode, header.inode);
  EXPECT_EQ(log->summary.header.temporary_prefix, header.temporary_prefix);
  EXPECT_EQ(log->summary.planned, plan.size());
  EXPECT_TRUE(log->summary.plan_complete);
  EXPECT_EQ(log->summary.end, RunEnd::kStoppedByUser);
  EXPECT_FALSE(log->summary.unfinished());
  ASSERT_EQ(log->rows.size(), plan.size());
  for (std::size_t k = 0; k < plan.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(log->rows[k].row, k);
    EXPECT_EQ(log->rows[k].old_name, plan[k].old_name);
    EXPECT_EQ(log->rows[k].new_name, plan[k].new_name);
  }
  using R = RunRow::Result;
  EXPECT_EQ(log->rows[0].result, R::kMoved);
  EXPECT_EQ(log->rows[0].inode, 1000u);  // the plan's, no outcome's
  EXPECT_EQ(log->rows[1].result, R::kMoved);
  EXPECT_EQ(log->rows[1].inode, 42u);
  EXPECT_EQ(log->rows[2].result, R::kRefused);
  EXPECT_EQ(log->rows[2].error, EEXIST);
  EXPECT_EQ(log->rows[3].result, R::kLeftAtTemporary);
  EXPECT_EQ(log->rows[3].left_at, parked);
  EXPECT_EQ(log->rows[3].inode, 77u);
  EXPECT_EQ(log->rows[4].result, R::kUnknown);

  // What a user opening the file sees.
  std::string text = read_file(journal.dir() + "/" + record.id());
  EXPECT_EQ(text.rfind("zentaro run journal 2\n", 0), 0u);
  EXPECT_NE(text.find("\nmove\t"), std::string::npos);
  EXPECT_NE(text.find("\told Горы 01.jpg\tГоры 01.jpg.jpg\n"), std::string::npos);
  EXPECT_NE(text.find("\nrefused\t2\t17\tEEXIST\n"), std::string::npos);
  EXPECT_NE(text.find("\nend\tstopped-by-user\n"), std::string::npos);
}

TEST(RunJournal, ARunWithoutItsEndIsUnfinishedUntilResolved) {
  ScratchDir scratch;
  RunJournal journal(scratch / "journal");
  const RunHeader here = header_for(scratch.path());
  const RunHeader elsewhere = header_for(scratch / "journal/..");
  std::string finished_id;
  {
    RunRecord record = journal.begin(here, {{0, "a.txt", "b.txt"}});
    finished_id = record.id();
    record.moved(0, {});
    record.finish(RunEnd::kComplete);
  }
  std::string broken_id;
  {
    RunRecord record = journal.begin(here, {{0, "c.txt", "d.txt"}, {1, "e.txt", "f.txt"}});
    broken_id = record.id();
    record.moved(0, {});
    // Under way is not broken off.
    EXPECT_TRUE(journal.unfinished().empty());
    EXPECT_TRUE(journal.runs().back().under_way);
  }  // the program died here
  RunHeader other = here;
  other.inode += 1;
  other.folder += "/other";
  journal.begin(other, {{0, "x", "y"}}).finish(RunEnd::kStoppedAtMissingFile);

  std::vector<RunSummary> unfinished = journal.unfinished();
  ASSERT_EQ(unfinished.size(), 1u);
  EXPECT_EQ(unfinished[0].id, broken_id);
  EXPECT_EQ(unfinished[0].planned, 2u);
  EXPECT_TRUE(unfinished[0].plan_complete);

  // The outcome written before the end still reached the file.
  std::optional<RunLog> log = journal.read(broken_id);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->rows[0].result, RunRow::Result::kMoved);
  EXPECT_EQ(log->rows[1].result, RunRow::Result::kUnknown);

  journal.resolve(broken_id, RunResolution::kTakenBack, 1, 0);
  EXPECT_TRUE(journal.unfinished().empty());
  journal.resolve(finished_id, RunResolution::kKept);
  std::vector<RunSummary> all = journal.runs();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].resolution, RunResolution::kKept);
  EXPECT_EQ(all[1].resolution, RunResolution::kTakenBack);
}

TEST(RunJournal, DamageFromACrashIsReadPast) {
  ScratchDir scratch;
  RunJournal journal(scratch / "journal");
  std::string id;
  {
    RunRecord record =
        journal.begin(header_for(scratch.path()), {{0, "a", "b"}, {1, "c", "d"}, {2, "e", "f"}});
    id = record.id();
    record.moved(0, {});
  }
  const std::string path = journal.dir() + "/" + id;
  struct Case {
    const char* name;
    std::string tail;
    RunRow::Result second;
    std::size_t malformed;
  };
  const std::vector<Case> cases = {
      {"torn last line", "moved\t1", RunRow::Result::kUnknown, 0},
      {"zeros a file system left", std::string(16, '\0') + "\nmoved\t1\n", RunRow::Result::kMoved,
       1},
  };
  const std::string intact = read_file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, intact + c.tail);
    std::optional<RunLog> log = journal.read(id);
    ASSERT_TRUE(log);
    EXPECT_EQ(log->rows.size(), 3u);
    EXPECT_EQ(log->rows[0].result, RunRow::Result::kMoved);
    EXPECT_EQ(log->rows[1].result, c.second);
    EXPECT_EQ(log->malformed_lines, c.malformed);
    EXPECT_TRUE(log->summary.unfinished());
  }
  // An outcome of a row the plan does not hold is no crash's doing.
  write_file(path, intact + "moved\t99\nmoved\t1\n");
  EXPECT_THROW(journal.read(id), JournalError);
}

TEST(RunJournal, OtherVersionsAndStrayFilesAreNotRead) {
  ScratchDir scratch;
  RunJournal journal(scratch.path());
  write_file(scratch / "run-20260101T000000.000000Z-1.txt", "zentaro run journal 3\nrows\t0\n");
  write_file(scratch / "run-20260101T000000.000000Z-2.txt", "something else\n");
  write_file(scratch / "notes.txt", "zentaro run journal 1\nrows\t0\n");
  EXPECT_TRUE(journal.runs().empty());
  EXPECT_FALSE(journal.read("run-20260101T000000.000000Z-1.txt"));
  EXPECT_FALSE(journal.read("../notes.txt"));
  // The version before is read: its runs can still be taken back.
  write_file(scratch / "run-20250101T000000.000000Z-1.txt",
             "zentaro run journal 1\nfolder\t/photos\ndevice\t1\ninode\t2\nrows\t1\n"
             "move\t0\ta\tb\nplanned\t1\nmoved\t0\nend\tcomplete\n");
  ASSERT_EQ(journal.runs().size(), 1u);
  EXPECT_FALSE(journal.runs()[0].header.lasting);
  EXPECT_EQ(journal.read("run-20250101T000000.000000Z-1.txt")->rows.at(0).result,
            RunRow::Result::kMoved);
}

TEST(RunJournal, PruningKeepsTheNewestAndEveryUnfinishedRun) {
  struct Case {
    const char* name;
    JournalLimits limits;
    std::size_t finished_before;
    std::size_t expected_runs;  // after one more run begins
  };
  // Each run's file is a few hundred bytes; the size limit bites at 4 of them.
  const std::vector<Case> cases = {
      {"by count", {5, 1 << 30}, 8, 5},
      {"by size", {50, 4 * 700}, 8, 0},
      {"under both", {50, 1 << 30}, 8, 8 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    RunJournal journal(scratch / "j", c.limits);
    const RunHeader header = header_for(scratch.path());
    const std::vector<PlannedMove> plan = {{0, std::string(200, 'o'), std::string(200, 'n')}};
    std::string unfinished_id;
    {
      RunRecord record = journal.begin(header, plan);
      unfinished_id = record.id();
    }
    std::vector<std::string> finished;
    for (std::size_t i = 0; i < c.finished_before; ++i) {
      RunRecord record = journal.begin(header, plan);
      finished.push_back(record.id());
      record.finish(RunEnd::kComplete);
    }
    RunRecord last = journal.begin(header, plan);
    std::vector<RunSummary> left = journal.runs();
    ASSERT_GE(left.size(), 2u);
    EXPECT_EQ(left.front().id, unfinished_id);
    EXPECT_EQ(left.back().id, last.id());
    std::uint64_t finished_bytes = 0;
    for (std::size_t i = 1; i + 1 < left.size(); ++i) finished_bytes += left[i].size;
    if (c.expected_runs) {
      EXPECT_EQ(left.size(), c.expected_runs);
      // The finished ones that stayed are the newest.
      EXPECT_EQ(left[left.size() - 2].id, finished.back());
    } else {
      EXPECT_LE(finished_bytes + left.front().size + left.back().size, c.limits.bytes);
      EXPECT_LT(left.size(), c.finished_before + 2);
    }
  }
}

TEST(RunJournal, APlanThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  ScratchDir scratch;
  write_file(scratch / "file", "");
  RunJournal journal(scratch / "file/zentaro");
  EXPECT_THROW(journal.begin(header_for(scratch.path()), {{0, "a", "b"}}), JournalError);
  if (::geteuid() != 0) {
    std::filesystem::create_directory(scratch / "locked");
    std::filesystem::permissions(scratch / "locked", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
    RunJournal locked(scratch / "locked");
    EXPECT_THROW(locked.begin(header_for(scratch.path()), {{0, "a", "b"}}), JournalError);
  }
}

TEST(RunJournal, TheDefaultPlaceFollowsTheStateHome) {
  const char* saved_state = std::getenv("XDG_STATE_HOME");
  const char* saved_home = std::getenv("HOME");
  const std::string state = saved_state ? saved_state : "";
  const std::string home = saved_home ? saved_home : "";
  struct Case {
    const char* state;
    const char* home;
    std::optional<std::string> dir;
  };
  const std::vector<Case> cases = {
      {"/s", "/h", "/s/zentaro"},
      {nullptr, "/h", "/h/.local/state/zentaro"},
      {"relative", "/h", "/h/.local/state/zentaro"},
      {"", "/h", "/h/.local/state/zentaro"},
      {nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.state ? c.state : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    c.state ? ::setenv("XDG_STATE_HOME", c.state, 1) : ::unsetenv("XDG_STATE_HOME");
    c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
    std::optional<RunJournal> journal = RunJournal::open_default();
    EXPECT_EQ(journal ? std::optional<std::string>(journal->dir()) : std::nullopt, c.dir);
  }
  saved_state ? ::setenv("XDG_STATE_HOME", state.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
  saved_home ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace zentaro
