/*
 * Checks the record that a rename run leaves on disk: how names are escaped into one field, how a
 * plan and its outcomes are written and read back, and how old, damaged or foreign records are
 * treated. A typical test opens a RunJournal on a scratch directory, calls begin with a header and
 * a plan, reports outcomes through the RunRecord's moved and closes it with finish. A record
 * destroyed without finish stands for a program that died. Results come back through read, runs or
 * unfinished, or from the raw text. Other tests write journal text by hand to get versions and
 * damage.
 */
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
  // Byte 0 is left out because a NUL needs the explicit length used below. The letters on both
  // sides keep the tested byte away from the ends of the name.
  for (int byte = 1; byte < 256; ++byte) names.push_back(std::string("a") + char(byte) + "b");
  // The length is passed because construction from a plain literal would stop at the NUL and give
  // an empty string.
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

// Fields are separated by tabs and lines by newlines, so an escaped name must contain neither, or
// a record holding it would split in the wrong place.
TEST(JournalNames, EveryNameRoundTripsThroughOneField) {
  for (const std::string& name : awkward_names()) {
    SCOPED_TRACE(::testing::PrintToString(name));
    std::string text = escape_name(name);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The result is an optional, so this comparison fails both when the text is refused and when
    // it decodes to another name.
    EXPECT_EQ(unescape_name(text), name);
  }
  // The fixed seed gives the same 2000 names on each run, so a failure can be repeated. Lengths
  // run from 0 to 11 bytes, and NUL is among the possible bytes.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string name(random() % 12, '\0');
    for (char& c : name) c = static_cast<char>(random() % 256);
    SCOPED_TRACE(::testing::PrintToString(name));
    EXPECT_EQ(unescape_name(escape_name(name)), name);
  }
}

TEST(JournalNames, OrdinaryNamesReadAsThemselves) {
  // Valid UTF-8 stays readable, while the backslash, control characters and stray bytes are
  // escaped. In the last pair D0 93 is a whole letter and is kept, but the D0 after it starts a
  // character that never ends, so that byte alone becomes \xD0.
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
  // Refusal is strict: a backslash needs a known escape after it, \x needs two hex digits, and a
  // raw tab or newline is an error because escape_name never leaves one in its output.
  for (const char* text : {"\\", "a\\", "\\q", "\\x4", "\\xZZ", "\\x", "a\tb", "a\nb"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(unescape_name(text), std::nullopt);
  }
}

// Gives the permission bits without the file type, or -1 when stat fails, so a missing file cannot
// match an expected mode.
int mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// One run carries each kind of outcome, and the plan uses the awkward names, so both the field
// escaping and the outcome rules are exercised on a real file.
TEST(RunJournal, ARunReadsBackAsItWasWritten) {
  ScratchDir scratch;
  RunJournal journal(scratch / "state/zentaro");
  RunHeader header = header_for(scratch.path());
  // A tab and a byte that is not UTF-8 in the folder path show that header fields are escaped like
  // names.
  header.folder = scratch.path() + "/Фото\t\xFF";
  std::vector<PlannedMove> plan;
  const std::vector<std::string> names = awkward_names();
  for (std::size_t k = 0; k < names.size(); ++k) {
    // Rows divisible by 3 get an inode in the plan, so row 0 has 1000 and row 3 has 1003; the
    // others have 0. The checks on rows 0 and 3 below depend on this. The "old " prefix keeps the
    // old name from being empty where the awkward name is.
    plan.push_back({k, "old " + names[k], names[k] + ".jpg", k % 3 ? 0 : 1000 + k});
  }
  RunRecord record = journal.begin(header, plan);
  // An outcome without an inode leaves the plan's in force, so row 0 must read back with 1000.
  record.moved(0, {});
  record.moved(1, {0, {}, 42});
  // An error with no temporary name means the file stayed where it was, which reads back as
  // kRefused.
  record.moved(2, {EEXIST, {}, 0});
  const std::string parked = header.temporary_prefix + "0";
  // An error together with a temporary name means the file is stuck under that name. The outcome's
  // inode 77 replaces the plan's 1003.
  record.moved(3, {EEXIST, parked, 77});
  record.finish(RunEnd::kStoppedByUser);
  EXPECT_EQ(record.error(), 0);

  // Directory and record are open to their owner alone, since a record lists the user's file
  // names.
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
  // A fatal check is needed here because the lines after it dereference the optional.
  ASSERT_TRUE(log);
  EXPECT_EQ(log->malformed_lines, 0u);
  EXPECT_EQ(log->summary.header.folder, header.folder);
  EXPECT_EQ(log->summary.header.device, header.device);
  EXPECT_EQ(log->summary.header.inode, header.inode);
  EXPECT_EQ(log->summary.header.temporary_prefix, header.temporary_prefix);
  EXPECT_EQ(log->summary.planned, plan.size());
  EXPECT_TRUE(log->summary.plan_complete);
  EXPECT_EQ(log->summary.end, RunEnd::kStoppedByUser);
  // A run stopped by the user still has its end line, so it does not count as unfinished even
  // though most rows have no outcome.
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
  // Row 4 was planned but never reported, and reads as kUnknown rather than as moved or refused.
  EXPECT_EQ(log->rows[4].result, R::kUnknown);

  // What a user opening the file sees.
  std::string text = read_file(journal.dir() + "/" + record.id());
  // Searching backwards from position 0 can match only at the start, so this tests that the
  // version line comes first.
  EXPECT_EQ(text.rfind("zentaro run journal 3\n", 0), 0u);
  EXPECT_NE(text.find("\nrows\t" + std::to_string(plan.size()) + "\np\t0\told "),
            std::string::npos);
  // A refusal is written as the row, the error number and the error's symbolic name, so the line
  // can be read without a table of numbers.
  EXPECT_NE(text.find("\nrefused\t2\t17\tEEXIST\n"), std::string::npos);
  EXPECT_NE(text.find("\nend\tstopped-by-user\n"), std::string::npos);
}

// A plan's line writes only what its names add to the line before's, and
// its row only where the plan skips one; a move of the row after the last
// outcome's goes without its number. All of it reads back as written.
TEST(RunJournal, APlanOfSimilarNamesIsWrittenCompactlyAndReadsBack) {
  struct Case {
    const char* name;
    std::vector<PlannedMove> plan;
    std::size_t most_bytes_a_row;  // plan line and outcome together
  };
  // The names of each pair differ from the pair before in a few digits. Written whole, the two
  // names alone would take 14 + 23 = 37 bytes a row, above the limit of 30 for plan line and
  // outcome together, so this case passes only if shared parts are left out.
  std::vector<PlannedMove> series;
  for (std::size_t k = 0; k < 2000; ++k) {
    char old_name[32];
    char new_name[64];
    std::snprintf(old_name, sizeof old_name, "IMG_%06zu.JPG", k + 1);
    std::snprintf(new_name, sizeof new_name, "Отпуск %06zu.JPG", k + 1);
    series.push_back({k, old_name, new_name});
  }
  // The second case aims at the edges of sharing. ÿ and Ä have the same first byte in UTF-8 but
  // are different characters, one pair is not UTF-8 at all, .profile starts with its only dot, and
  // "Жук." ends in one. The third case has gaps in its row numbers, which must be written out.
  const std::vector<Case> cases = {
      {"a photo series", series, 30},
      {"names that share nothing or all, and new names without the old extension",
       {{0, "a.txt", "b.txt"},
        {1, "a.txt.bak", "a.txt"},
        {2, "ÿ.txt", "Ä.txt"},
        {3, "ÿ.txt", "Äb"},
        {4, "\xFF\xFE.txt", "\xFF\xFD.txt"},
        {5, "x", "sub/Горы"},
        {6, ".profile", ".profile.profile"},
        {7, "Жук.", "Жуки."},
        {8, "Жук.", "Жу"}},
       64},
      {"rows the plan skips",
       {{0, "a1", "b1"}, {2, "a2", "b2"}, {3, "a3", "b3"}, {7, "a4", "a4"}},
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    RunJournal journal(scratch / "j");
    RunRecord record = journal.begin(header_for(scratch.path()), c.plan);
    for (std::size_t i = 0; i < c.plan.size(); ++i) {
      // Each third outcome is a refusal, so moves written without a number also have to follow a
      // refused row and still land on the right one.
      if (i % 3 == 2) {
        record.moved(c.plan[i].row, {EEXIST, {}, 0});
      } else {
        record.moved(c.plan[i].row, {0, {}, 5000 + i});
      }
    }
    record.finish(RunEnd::kComplete);
    const std::string text = read_file(journal.dir() + "/" + record.id());
    // Measuring starts at the rows line because the header before it contains the scratch path,
    // whose length varies. The closing lines are still counted within the limit.
    const std::size_t header = text.find("\nrows\t");
    ASSERT_NE(header, std::string::npos);
    EXPECT_LE(text.size() - header, c.plan.size() * c.most_bytes_a_row);
    std::optional<RunLog> log = journal.read(record.id());
    ASSERT_TRUE(log);
    EXPECT_EQ(log->malformed_lines, 0u);
    ASSERT_EQ(log->rows.size(), c.plan.size());
    for (std::size_t i = 0; i < c.plan.size(); ++i) {
      SCOPED_TRACE(i);
      const RunRow& row = log->rows[i];
      // Rows are stored by position in the plan, not by row number: in the case with gaps,
      // position 1 holds row 2 and position 3 holds row 7.
      EXPECT_EQ(row.row, c.plan[i].row);
      EXPECT_EQ(row.old_name, c.plan[i].old_name);
      EXPECT_EQ(row.new_name, c.plan[i].new_name);
      if (i % 3 == 2) {
        EXPECT_EQ(row.result, RunRow::Result::kRefused);
      } else {
        EXPECT_EQ(row.result, RunRow::Result::kMoved);
        EXPECT_EQ(row.inode, 5000 + i);
      }
    }
  }
}

// A run is unfinished when its record has no end line, no live RunRecord is writing it and no
// resolution has been given.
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
    // The newest run is last, and it is marked as under way for as long as the RunRecord in this
    // scope exists.
    EXPECT_TRUE(journal.runs().back().under_way);
  }  // the program died here
  RunHeader other = here;
  other.inode += 1;
  other.folder += "/other";
  // Stopping at a missing file is an end like any other, so this run must not appear among the
  // unfinished ones below.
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

  // Resolving takes the run off the unfinished list without giving it an end line of the usual
  // kind.
  journal.resolve(broken_id, RunResolution::kTakenBack, 1, 0);
  EXPECT_TRUE(journal.unfinished().empty());
  // A finished run can be resolved too. The order of runs stays that of their beginning, so the
  // indexes below are the finished run, the broken one and the other folder's.
  journal.resolve(finished_id, RunResolution::kKept);
  std::vector<RunSummary> all = journal.runs();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].resolution, RunResolution::kKept);
  EXPECT_EQ(all[1].resolution, RunResolution::kTakenBack);
}

// The history reads a record's head and tail only; whatever the record's
// length, its closing lines are among what it reads.
TEST(RunJournal, TheEndOfARecordIsReadWhateverItsLength) {
  ScratchDir scratch;
  RunJournal journal(scratch / "journal");
  const RunHeader here = header_for(scratch.path());
  // About 120 bytes a row: records of some 12 KiB, a little more than the
  // 64 KiB head, less than head and tail together, and far beyond both.
  for (std::size_t rows : {100, 600, 1000, 3000}) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    std::string id;
    {
      // This form of begin takes a row count and a function that produces row k, so a large plan
      // need not be built as a vector first.
      RunRecord record = journal.begin(here, rows, [](std::size_t k) {
        const std::string stem = std::string(50, 'n') + std::to_string(k);
        return PlannedMove{k, stem + ".old", stem + ".new", 0};
      });
      id = record.id();
      for (std::size_t k = 0; k < rows; ++k) record.moved(k, {});
      // The second argument is the number of moved files. It goes with the end, so the history can
      // give the count without reading the outcomes between head and tail.
      record.finish(RunEnd::kComplete, rows);
    }
    // Reads the journal anew on each call, so the check after resolve sees the file and not an
    // earlier summary. Lookup is by id because the records of the earlier sizes stay in the same
    // journal.
    const auto summary_of = [&] {
      for (const RunSummary& run : journal.runs()) {
        if (run.id == id) return run;
      }
      return RunSummary{};
    };
    EXPECT_FALSE(summary_of().cut_short());
    EXPECT_EQ(summary_of().moved, std::optional<std::size_t>(rows));
    journal.resolve(id, RunResolution::kTakenBack, rows, 0);
    EXPECT_EQ(summary_of().resolution, RunResolution::kTakenBack);
  }
}

TEST(RunJournal, DamageFromACrashIsReadPast) {
  ScratchDir scratch;
  RunJournal journal(scratch / "journal");
  std::string id;
  {
    RunRecord record =
        journal.begin(header_for(scratch.path()), {{0, "a", "b"}, {1, "c", "d"}, {2, "e", "f"}});
    id = record.id();
    // Row 0 is reported and the record is then dropped without finish, so each damaged tail below
    // follows an outcome for row 0.
    record.moved(0, {});
  }
  const std::string path = journal.dir() + "/" + id;
  struct Case {
    const char* name;
    std::string tail;
    RunRow::Result second;
    std::size_t malformed;
  };
  // A last line without its newline is an interrupted write and is ignored without being counted.
  // A line of zeros counts as malformed, yet a numbered move after it is still accepted. A bare m
  // means the row after the last outcome, here row 1; after the zeros that anchor is lost, so the
  // m is counted as well, which makes 2.
  const std::vector<Case> cases = {
      {"torn last line", "moved\t1", RunRow::Result::kUnknown, 0},
      {"zeros a file system left", std::string(16, '\0') + "\nmoved\t1\n", RunRow::Result::kMoved,
       1},
      {"the next row's move", "m\n", RunRow::Result::kMoved, 0},
      // Past a line that cannot be read, a move without its row's number is
      // nobody's: it might be any row's.
      {"the next row's move after zeros", std::string(16, '\0') + "\nm\n", RunRow::Result::kUnknown,
       2},
  };
  const std::string intact = read_file(path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the intact text, so damage does not add up from one case to the
    // next.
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
  // The plan has rows 0 to 2, so row 99 makes the whole record unreadable, even though a valid
  // line for row 1 follows.
  EXPECT_THROW(journal.read(id), JournalError);
}

// Both the file name and the first line decide whether a file is a record: notes.txt has a
// readable version line but not the name of a run, and the other two have the name but not a
// version that is known.
TEST(RunJournal, OtherVersionsAndStrayFilesAreNotRead) {
  ScratchDir scratch;
  RunJournal journal(scratch.path());
  write_file(scratch / "run-20260101T000000.000000Z-1.txt", "zentaro run journal 4\nrows\t0\n");
  write_file(scratch / "run-20260101T000000.000000Z-2.txt", "something else\n");
  write_file(scratch / "notes.txt", "zentaro run journal 1\nrows\t0\n");
  EXPECT_TRUE(journal.runs().empty());
  // An unknown version gives an empty result, not an exception, in contrast to a known version
  // with contradictory content.
  EXPECT_FALSE(journal.read("run-20260101T000000.000000Z-1.txt"));
  EXPECT_FALSE(journal.read("../notes.txt"));
  // The version before is read: its runs can still be taken back.
  write_file(scratch / "run-20250101T000000.000000Z-1.txt",
             "zentaro run journal 1\nfolder\t/photos\ndevice\t1\ninode\t2\nrows\t1\n"
             "move\t0\ta\tb\nplanned\t1\nmoved\t0\nend\tcomplete\n");
  ASSERT_EQ(journal.runs().size(), 1u);
  // Version 1 has no such line in its header, so the field must fall back to false.
  EXPECT_FALSE(journal.runs()[0].header.lasting);
  EXPECT_EQ(journal.read("run-20250101T000000.000000Z-1.txt")->rows.at(0).result,
            RunRow::Result::kMoved);
  // And so is version 2, as it was written: every row named, names whole.
  write_file(scratch / "run-20250601T000000.000000Z-1.txt",
             "zentaro run journal 2\nfolder\t/photos\ndevice\t1\ninode\t2\nidentity\th01\n"
             "lasting\t1\ntemporary\t.zentaro-9-\nrows\t3\nmove\t0\ta.jpg\tГоры 1.jpg\n"
             "move\t1\tb.jpg\tГоры 2.jpg\nmove\t2\tc\td\nplanned\t3\nmoved\t0\t11\n"
             "refused\t1\t17\tEEXIST\nleft\t2\t.zentaro-9-0\t13\nend\tcomplete\t2\n");
  ASSERT_EQ(journal.runs().size(), 2u);
  // The 2 matches the number on the end line; only row 0 has a moved line, while row 2 was left
  // under a temporary name.
  EXPECT_EQ(journal.runs()[1].moved, 2u);
  const std::optional<RunLog> v2 = journal.read("run-20250601T000000.000000Z-1.txt");
  ASSERT_TRUE(v2);
  EXPECT_EQ(v2->malformed_lines, 0u);
  ASSERT_EQ(v2->rows.size(), 3u);
  EXPECT_EQ(v2->rows[0].new_name, "Горы 1.jpg");
  EXPECT_EQ(v2->rows[0].inode, 11u);
  EXPECT_EQ(v2->rows[1].result, RunRow::Result::kRefused);
  EXPECT_EQ(v2->rows[2].left_at, ".zentaro-9-0");
}

// Each case builds one run of another folder, one unfinished run, eight finished ones and a last
// one. Limits apply per folder, so 10 runs count here. The unfinished and the last run count
// towards the limit but are kept.
TEST(RunJournal, PruningKeepsEachFolderWithinItsLimitsAndTellsWhatCanNoLongerBeUndone) {
  struct Case {
    const char* name;
    JournalLimits limits;
    std::size_t taken_back;     // of the 8 finished runs before, the oldest so many
    std::size_t expected_runs;  // of the folder, once one more run finished; 0: by size
    std::size_t forgotten;      // runs removed that could still have been taken back
  };
  // Each run's file is a few hundred bytes; the size limit bites at 4 of them.
  const std::vector<Case> cases = {
      {"by count", {5, 1 << 30}, 0, 5, 5},
      {"runs taken back go first, untold", {5, 1 << 30}, 3, 5, 2},
      {"only runs taken back go", {7, 1 << 30}, 3, 7, 0},
      {"by size", {50, 4 * 700}, 0, 0, 0},
      {"under both", {50, 1 << 30}, 0, 8 + 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    // The runs before are made within the default limits.
    RunJournal before(scratch / "j");
    RunJournal journal(scratch / "j", c.limits);
    const RunHeader header = header_for(scratch.path());
    RunHeader elsewhere = header_for(scratch / "j/..");
    elsewhere.folder += "/elsewhere";
    // The two names share nothing, so compact writing saves little and each record holds some 400
    // bytes of names. That is what lets a few runs exceed the byte limit.
    const std::vector<PlannedMove> plan = {{0, std::string(200, 'o'), std::string(200, 'n')}};
    // Another folder's run, older than all, is none of this folder's limits.
    std::string other_id;
    {
      RunRecord record = before.begin(elsewhere, plan);
      other_id = record.id();
      record.finish(RunEnd::kComplete);
    }
    std::string unfinished_id;
    {
      RunRecord record = before.begin(header, plan);
      unfinished_id = record.id();
    }
    std::vector<std::string> finished;
    for (std::size_t i = 0; i < 8; ++i) {
      RunRecord record = before.begin(header, plan);
      finished.push_back(record.id());
      record.finish(RunEnd::kComplete);
      if (i < c.taken_back) journal.resolve(record.id(), RunResolution::kTakenBack, 1, 0);
    }
    RunRecord last = journal.begin(header, plan);
    // Nothing goes until the run has moved a file: one that moves none
    // leaves no record, and takes no room.
    EXPECT_EQ(journal.runs().size(), 8u + 3);
    // Finishing applies the limits, and runs_forgotten is meaningful only after it.
    last.finish(RunEnd::kComplete);
    std::vector<RunSummary> left = journal.runs();
    ASSERT_GE(left.size(), 3u);
    EXPECT_EQ(left[0].id, other_id);
    // The other folder's run is taken out before counting, so the numbers below concern the
    // limited folder alone.
    left.erase(left.begin());
    EXPECT_EQ(left.front().id, unfinished_id);
    EXPECT_EQ(left.back().id, last.id());
    const std::size_t removed = 8 + 2 - left.size();
    if (c.expected_runs) {
      EXPECT_EQ(left.size(), c.expected_runs);
      EXPECT_EQ(last.runs_forgotten(), c.forgotten);
      // The finished ones that stayed are the newest.
      EXPECT_EQ(left[left.size() - 2].id, finished.back());
    } else {
      std::uint64_t bytes = 0;
      for (const RunSummary& s : left) bytes += s.size;
      EXPECT_LE(bytes, c.limits.bytes);
      EXPECT_GT(removed, 0u);
      // In the size case no run had been taken back, so each removed run is one the user could
      // still have undone.
      EXPECT_EQ(last.runs_forgotten(), removed);
    }
    for (const RunSummary& s : left) {
      if (s.id != unfinished_id) {
        EXPECT_NE(s.resolution, RunResolution::kTakenBack) << s.id;
      }
    }
    // When nothing was forgotten, the removed runs must be exactly those taken back; the limit of
    // 7 is the case that gets here.
    if (c.taken_back > 0 && c.forgotten == 0) {
      EXPECT_EQ(removed, c.taken_back);
    }
  }
}

TEST(RunJournal, APlanThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  ScratchDir scratch;
  write_file(scratch / "file", "");
  RunJournal journal(scratch / "file/zentaro");
  // A regular file stands where a directory is needed. Construction succeeds, and the failure
  // comes from begin, before a caller has a record to report moves to.
  EXPECT_THROW(journal.begin(header_for(scratch.path()), {{0, "a", "b"}}), JournalError);
  // Root is not held back by permission bits, so the next check would fail for it.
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
  // The values are copied because setenv and unsetenv may invalidate what getenv returned. The old
  // pointers are used afterwards only to tell an unset variable from an empty one.
  const std::string state = saved_state ? saved_state : "";
  const std::string home = saved_home ? saved_home : "";
  struct Case {
    const char* state;
    const char* home;
    std::optional<std::string> dir;
  };
  // A state home that is relative or empty counts as unset, and the place under the home directory
  // is used instead. With neither variable there is no default journal.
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
    // A failed EXPECT does not leave the test, so the lines that restore the environment are still
    // reached.
    EXPECT_EQ(journal ? std::optional<std::string>(journal->dir()) : std::nullopt, c.dir);
  }
  // The environment belongs to the whole process, so tests that run later would otherwise see the
  // values of the last case.
  saved_state ? ::setenv("XDG_STATE_HOME", state.c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
  saved_home ? ::setenv("HOME", home.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace zentaro
