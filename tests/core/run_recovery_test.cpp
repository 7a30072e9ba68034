#include "core/run_recovery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_header.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::header_for;
using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Files = std::map<std::string, std::string>;
using Reason = RecoveryProblem::Reason;

// lstat gives a symbolic link's own inode, not its target's, since the link is what a move
// renames. A missing file gives 0, the same value that stands for an unknown inode in plans and
// outcomes.
std::uint64_t inode_at(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The prefix of the temporary names of the runs these tests record.
constexpr const char* kRunPrefix = ".zentaro-4242-";

// A folder with a run's files, a journal beside it, and what the run did.
class RunFolder {
 public:
  RunFolder(const std::vector<std::pair<std::string, std::string>>& moves, const Files& extra = {})
      : folder_(scratch_ / "folder"), journal_(state_.path()) {
    std::filesystem::create_directory(folder_);
    for (std::size_t k = 0; k < moves.size(); ++k) {
      plan_.push_back({k, moves[k].first, moves[k].second, 0});
      write_file(folder_ + "/" + moves[k].first, "content of " + moves[k].first);
    }
    for (const auto& [name, bytes] : extra) write_file(folder_ + "/" + name, bytes);
    before_ = snapshot(folder_);
    handle_ = services_.open_folder(folder_);
  }

  // The run's first `count` moves, done as the run does them; each outcome
  // recorded when `recorded` says so for its row, with the file's inode
  // when `inodes`.
  void move(std::size_t count, bool recorded, bool inodes, bool finish = false) {
    RunRecord record = journal_.begin(header_for(folder_, kRunPrefix), plan_);
    id_ = record.id();
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint64_t inode = inodes ? inode_at(folder_ + "/" + plan_[k].old_name) : 0;
      MoveOutcome outcome = handle_->move_no_replace(plan_[k].old_name, plan_[k].new_name);
      if (recorded) record.moved(k, {outcome.error, outcome.left_at, inode});
    }
    if (finish) record.finish(RunEnd::kComplete);
  }

  // Needs an id from move() or set_id() first, because the result of the read is dereferenced
  // unchecked. The file is read anew on each call, so the log shows what is on disk by then.
  RunLog log() const { return *journal_.read(id_); }
  RecoveryReport recover(RunControl* control = nullptr) {
    return recover_run(*handle_, log(), control);
  }
  RecoveryReport survey() { return survey_run(*handle_, log()); }

  const std::string& folder() const { return folder_; }
  std::string at(const std::string& name) const { return folder_ + "/" + name; }
  const Files& before() const { return before_; }
  RunJournal& journal() { return journal_; }
  FolderHandle& handle() { return *handle_; }
  const std::string& id() const { return id_; }
  // For a test that writes its own record through journal(): log() must then be told which run to
  // read.
  void set_id(const std::string& id) { id_ = id; }

 private:
  ScratchDir scratch_;
  ScratchDir state_{ScratchDir::Use::kJournal};
  std::string folder_;
  RunJournal journal_;
  PosixFileServices services_;
  std::unique_ptr<FolderHandle> handle_;
  std::vector<PlannedMove> plan_;
  Files before_;
  std::string id_;
};

// Row 1 becomes IMG_1001.jpg to Горы 1.jpg. Old and new names never meet here, so the rows can be
// undone in any order; tests about chained names write their own lists.
std::vector<std::pair<std::string, std::string>> numbered(std::size_t count) {
  std::vector<std::pair<std::string, std::string>> moves;
  for (std::size_t k = 0; k < count; ++k) {
    moves.emplace_back("IMG_" + std::to_string(1000 + k) + ".jpg",
                       "Горы " + std::to_string(k) + ".jpg");
  }
  return moves;
}

struct HalfDone {
  const char* name;
  std::size_t moved;  // of 6
  bool recorded;
  // Counts only together with recorded, since the inode travels inside the outcome.
  bool inodes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HalfDone. A failure then shows the case's name instead of raw bytes.
void PrintTo(const HalfDone& c, std::ostream* out) { *out << c.name; }

class RecoverHalfDone : public ::testing::TestWithParam<HalfDone> {};

TEST_P(RecoverHalfDone, PutsEveryFileBackUnderItsOldName) {
  const HalfDone& c = GetParam();
  RunFolder run(numbered(6));
  run.move(c.moved, c.recorded, c.inodes);
  ASSERT_EQ(run.journal().unfinished().size(), 1u);

  RecoveryReport survey = run.survey();
  EXPECT_EQ(survey.planned, 6u);
  // The number must be right even when no outcome was recorded: then the row's state has to come
  // from which of its two names exists.
  EXPECT_EQ(survey.found_moved, c.moved);
  // For a survey this is the number a recovery would take back, so a caller can show it before
  // anything is touched.
  EXPECT_EQ(survey.taken_back, c.moved);
  // With no file moved the folder equals its first snapshot anyway, so the comparison says
  // something just when c.moved is above 0.
  if (c.moved) {
    EXPECT_NE(snapshot(run.folder()), run.before()) << "the survey moved nothing";
  }

  RunControl control;
  RecoveryReport report = run.recover(&control);
  EXPECT_EQ(report.taken_back, c.moved);
  EXPECT_EQ(report.at_old_name, 6 - c.moved);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_FALSE(report.interrupted);
  // Progress counts rows looked at, not files moved: with 3 of 6 moved it still ends at 6.
  EXPECT_EQ(control.done.load(), 6u);
  EXPECT_EQ(snapshot(run.folder()), run.before());

  // A second recovery finds everything home.
  RecoveryReport again = run.recover();
  // The journal still says these rows were moved, as nothing resolved the run. Finding the files
  // at their old names must outweigh that, which makes it harmless to repeat a recovery that was
  // cut off.
  EXPECT_EQ(again.taken_back, 0u);
  EXPECT_EQ(again.at_old_name, 6u);
}

INSTANTIATE_TEST_SUITE_P(Runs, RecoverHalfDone,
                         ::testing::Values(HalfDone{"NothingMoved", 0, true, true},
                                           HalfDone{"HalfWithoutOutcomes", 3, false, false},
                                           HalfDone{"HalfWithOutcomes", 3, true, false},
                                           HalfDone{"HalfWithInodes", 3, true, true},
                                           HalfDone{"AllWithoutOutcomes", 6, false, false},
                                           HalfDone{"AllWithInodes", 6, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Recover, NamesThatChainComeBackInReverseOrder) {
  // b takes the name a gave up, c the one b gave up.
  RunFolder run({{"a.txt", "z.txt"}, {"b.txt", "a.txt"}, {"c.txt", "b.txt"}});
  // After the run z.txt holds a's content, a.txt holds b's and b.txt holds c's. Undoing row 2
  // first frees b.txt, row 1 then frees a.txt, and row 0 takes it. Starting at row 0 would find
  // a.txt occupied.
  for (bool recorded : {false, true}) {
    SCOPED_TRACE(recorded);
    // The second round can reuse the folder because the first recovery restored it; it begins a
    // second run in the same journal.
    run.move(3, recorded, false);
    EXPECT_EQ(run.survey().taken_back, 3u);
    RecoveryReport report = run.recover();
    EXPECT_EQ(report.taken_back, 3u);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(snapshot(run.folder()), run.before());
  }
}

TEST(Recover, WhatTookANewNameSinceStaysWhereItIs) {
  // Row 1's file was moved away and something else took its new name.
  struct Case {
    const char* name;
    void (*put)(const std::string& path, const std::string& moved_away);
  };
  const Case cases[] = {
      {"another file",
       [](const std::string& path, const std::string&) { write_file(path, "someone else's"); }},
      {"a folder",
       [](const std::string& path, const std::string&) {
         std::filesystem::create_directory(path);
         write_file(path + "/inside.txt", "inside");
       }},
      {"a link to the file",
       [](const std::string& path, const std::string& moved_away) {
         std::filesystem::create_symlink(moved_away, path);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunFolder run(numbered(3));
    run.move(3, true, true);
    std::filesystem::rename(run.at("Горы 1.jpg"), run.at("kept elsewhere.jpg"));
    c.put(run.at("Горы 1.jpg"), "kept elsewhere.jpg");
    const Files changed = snapshot(run.folder());

    RecoveryReport report = run.recover();
    EXPECT_EQ(report.taken_back, 2u);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].row, 1u);
    EXPECT_EQ(report.problems[0].reason, Reason::kChanged);
    EXPECT_EQ(report.problems[0].where, "Горы 1.jpg");
    Files expected = changed;
    for (const std::string back : {"0", "2"}) {
      expected.erase("Горы " + back + ".jpg");
      expected["IMG_100" + back + ".jpg"] = run.before().at("IMG_100" + back + ".jpg");
    }
    EXPECT_EQ(snapshot(run.folder()), expected);
  }
}

TEST(Recover, TwoNamesOfOneFileBothComeBack) {
  RunFolder run({{"a.txt", "x.txt"}, {"b.txt", "y.txt"}, {"c.txt", "z.txt"}});
  std::filesystem::remove(run.at("b.txt"));
  std::filesystem::create_hard_link(run.at("a.txt"), run.at("b.txt"));
  run.move(3, true, true, true);
  RecoveryReport report = run.recover();
  EXPECT_EQ(report.taken_back, 3u);
  EXPECT_TRUE(report.problems.empty());
  Files expected = run.before();
  expected["b.txt"] = expected.at("a.txt");
  EXPECT_EQ(snapshot(run.folder()), expected);
}

// Taking a run back looks at each file once, by the move that puts it back
// or by one reading of the folder, and at a name only where a move fails.
TEST(Recover, EachFileIsLookedAtOnceByItsMoveBack) {
  RunFolder run(numbered(40));
  run.move(40, true, true, true);
  std::filesystem::remove(run.at("Горы 7.jpg"));
  std::size_t looks = 0;
  std::size_t moves = 0;
  MoveSyscalls calls = MoveSyscalls::real();
  calls.fstatat = [&, real = calls.fstatat](int dir, const char* path, struct stat* st, int flags) {
    ++looks;
    return real(dir, path, st, flags);
  };
  calls.renameat2 = [&, real = calls.renameat2](int a, const char* from, int b, const char* to,
                                                unsigned flags) {
    ++moves;
    return real(a, from, b, to, flags);
  };
  PosixFileServices counting(calls);
  const std::unique_ptr<FolderHandle> folder = counting.open_folder(run.folder());
  // Where the folder's reading tells inodes, it vouches for the files found.
  const bool reading_vouches = folder->visit_regular_files([](std::string_view, std::uint64_t) {});
  const RecoveryReport report = recover_run(*folder, run.log());
  EXPECT_EQ(report.taken_back, 39u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].reason, Reason::kNotFound);
  EXPECT_EQ(moves, 39u);
  // The missing file's row: its new name, then its old name.
  EXPECT_EQ(looks, (reading_vouches ? 0u : 39u) + 2);
}

TEST(Recover, NothingIsReplacedAndNothingOutsideThePlanMoves) {
  RunFolder run(numbered(4), {{"unrelated.txt", "x"}});
  run.move(4, true, false);
  // The run refused row 0 in truth; say so, and put a file at its old name.
  write_file(run.at("IMG_1002.jpg"), "new file at an old name");
  // Row 3 now has neither of its names in the folder, while row 2 has both, the old one held by a
  // file that is not the run's.
  std::filesystem::remove(run.at("Горы 3.jpg"));
  RecoveryReport report = run.recover();
  EXPECT_EQ(report.taken_back, 2u);
  ASSERT_EQ(report.problems.size(), 2u);
  // Problems come in the order recovery works, from the last row to the first, so row 3 is
  // reported before row 2. Rows 0 and 1 still come back, as one bad row does not stop the rest.
  EXPECT_EQ(report.problems[0].row, 3u);
  EXPECT_EQ(report.problems[0].reason, Reason::kNotFound);
  EXPECT_EQ(report.problems[1].row, 2u);
  EXPECT_EQ(report.problems[1].reason, Reason::kOldNameTaken);
  EXPECT_EQ(report.problems[1].where, "Горы 2.jpg");
  Files files = snapshot(run.folder());
  EXPECT_EQ(files.at("IMG_1002.jpg"), "new file at an old name");
  // The file stays under its new name, since putting it back would overwrite what now sits at the
  // old one.
  EXPECT_EQ(files.at("Горы 2.jpg"), "content of IMG_1002.jpg");
  EXPECT_EQ(files.at("unrelated.txt"), "x");
  EXPECT_EQ(files.at("IMG_1000.jpg"), "content of IMG_1000.jpg");
}

TEST(Recover, ARowTheRunRefusedIsLeftAlone) {
  // Row 0's new name was taken: the run refused it, and that file is not the row's.
  RunFolder run({{"a.txt", "taken.txt"}, {"b.txt", "c.txt"}}, {{"taken.txt", "not the run's"}});
  run.move(2, true, false);
  // Now the old name is missing and the new one exists, exactly as after a successful move. The
  // recorded refusal is the one thing that tells recovery that taken.txt is not this row's file.
  std::filesystem::rename(run.at("a.txt"), run.at("a moved by hand.txt"));
  RecoveryReport report = run.recover();
  EXPECT_EQ(report.refused_by_run, 1u);
  EXPECT_EQ(report.taken_back, 1u);
  Files files = snapshot(run.folder());
  EXPECT_EQ(files.at("taken.txt"), "not the run's");
  EXPECT_EQ(files.count("a.txt"), 0u);
}

TEST(Recover, AFileAtATemporaryNameComesBack) {
  struct Case {
    const char* name;
    bool recorded;
    bool finished;  // every other row moved, and the run's end recorded
  };
  for (const Case& c : {Case{"recorded", true, false}, Case{"recorded, run finished", true, true},
                        Case{"lost in the crash", false, false}}) {
    SCOPED_TRACE(c.name);
    RunFolder run({{"a.txt", "x.txt"}, {"photo.jpg", "Photo.jpg"}, {"z.txt", "y.txt"}},
                  {{".zentaro-4242-7", "a stray of some other run"}});
    {
      RunRecord record = run.journal().begin(header_for(run.folder(), kRunPrefix), [] {
        std::vector<PlannedMove> plan = {
            {0, "a.txt", "x.txt"}, {1, "photo.jpg", "Photo.jpg"}, {2, "z.txt", "y.txt"}};
        return plan;
      }());
      ASSERT_EQ(run.handle().move_no_replace("a.txt", "x.txt").error, 0);
      record.moved(0, {});
      // As a case-only move does where case is ignored, cut short.
      ASSERT_EQ(run.handle().move_no_replace("photo.jpg", ".zentaro-4242-0").error, 0);
      if (c.recorded) record.moved(1, {EEXIST, ".zentaro-4242-0", 0});
      if (c.finished) {
        ASSERT_EQ(run.handle().move_no_replace("z.txt", "y.txt").error, 0);
        record.moved(2, {});
        record.finish(RunEnd::kComplete);
      }
      run.set_id(record.id());
    }
    if (!c.recorded) {
      // An unrecorded temporary name is matched only when it is the one candidate.
      std::filesystem::rename(run.at(".zentaro-4242-7"), run.at("stray"));
    }
    RecoveryReport report = run.recover();
    EXPECT_EQ(report.taken_back, c.finished ? 3u : 2u);
    EXPECT_TRUE(report.problems.empty());
    Files files = snapshot(run.folder());
    EXPECT_EQ(files.at("photo.jpg"), "content of photo.jpg");
    EXPECT_EQ(files.at("a.txt"), "content of a.txt");
    EXPECT_EQ(files.count(".zentaro-4242-0"), 0u);
  }
}

TEST(Recover, AFileMovedIntoASubfolderComesBack) {
  RunFolder run(
      std::vector<std::pair<std::string, std::string>>{{"a.txt", "sub/a.txt"}, {"b.txt", "c.txt"}});
  // A rename does not create the directory it moves into, so sub has to exist before the run. It
  // is missing from the first snapshot, so the check below looks at one file instead of comparing
  // whole snapshots.
  std::filesystem::create_directory(run.at("sub"));
  run.move(2, false, false);
  RecoveryReport report = run.recover();
  EXPECT_EQ(report.found_moved, 2u);
  EXPECT_EQ(report.taken_back, 2u);
  EXPECT_TRUE(report.problems.empty());
  EXPECT_EQ(snapshot(run.folder()).at("a.txt"), "content of a.txt");
}

TEST(Recover, AnotherFolderIsNotTouched) {
  RunFolder run(numbered(2));
  run.move(2, true, false);
  // Both folders hold the same names and went through the same moves, so by names alone the log
  // would fit either. What differs is the folder's identity in the header, and a mismatch must
  // stop recovery before the first row.
  RunFolder other(numbered(2));
  other.move(2, true, false);
  const Files files = snapshot(other.folder());
  RecoveryReport report = recover_run(other.handle(), run.log());
  EXPECT_TRUE(report.wrong_folder);
  EXPECT_EQ(snapshot(other.folder()), files);
}

TEST(Recover, StopsWhenAsked) {
  RunFolder run(numbered(5));
  run.move(5, true, false);
  RunControl control;
  // Set before recovery starts, so not one row may be handled: the progress count stays at 0 along
  // with the files taken back.
  control.stop = true;
  RecoveryReport report = run.recover(&control);
  EXPECT_TRUE(report.interrupted);
  EXPECT_EQ(report.taken_back, 0u);
  EXPECT_EQ(control.done.load(), 0u);
  // The rest is taken back by the next recovery.
  control.stop = false;
  // The stopped attempt left the journal and the files as they were, so the same run can be
  // recovered from the start. Without clearing the flag the second call would stop at once too.
  EXPECT_EQ(run.recover(&control).taken_back, 5u);
  EXPECT_EQ(snapshot(run.folder()), run.before());
}

TEST(Recover, ACompleteRunIsTakenBackAfterARestart) {
  RunFolder run(numbered(4));
  run.move(4, true, true, /*finish=*/true);
  EXPECT_TRUE(run.journal().unfinished().empty());
  // A run that has its end is absent from unfinished(), so undoing it later goes through the full
  // list and its id, as a program started afresh would have to do.
  std::vector<RunSummary> runs = run.journal().runs();
  ASSERT_EQ(runs.size(), 1u);
  std::optional<RunLog> log = run.journal().read(runs[0].id);
  ASSERT_TRUE(log);
  RecoveryReport report = recover_run(run.handle(), *log);
  EXPECT_EQ(report.taken_back, 4u);
  run.journal().resolve(runs[0].id, RunResolution::kTakenBack, report.taken_back,
                        report.problems.size());
  EXPECT_EQ(run.journal().runs()[0].resolution, RunResolution::kTakenBack);
  EXPECT_EQ(snapshot(run.folder()), run.before());
}

// A real run in a child process, killed at some moment: before the plan is
// whole, after some moves, or whenever the parent strikes.
struct Kill {
  enum class When { kDuringPlan, kAfterMoves, kAnyTime } when;
  std::size_t at = 0;  // a row of the plan, a count of moves, or microseconds
};

void run_then_die(const std::string& folder, const std::string& state,
                  const std::vector<PlannedMove>& plan, Kill kill) {
  PosixFileServices services;
  std::unique_ptr<FolderHandle> handle = services.open_folder(folder);
  RunJournal journal(state);
  const RunHeader header = header_for(folder);
  RunRecord record = journal.begin(header, plan.size(), [&](std::size_t k) {
    if (kill.when == Kill::When::kDuringPlan && k == kill.at) ::raise(SIGKILL);
    return plan[k];
  });
  std::size_t k = 0;
  const TwoStepNotice tell_journal = [&](const TwoStepMove& move) {
    record.two_steps(k, move.from, move.to, move.inode, move.announced_s);
  };
  MoveOptions options;
  options.before_two_steps = &tell_journal;
  for (; k < plan.size(); ++k) {
    if (kill.when == Kill::When::kAfterMoves && k == kill.at) ::raise(SIGKILL);
    MoveOutcome outcome = handle->move_no_replace(plan[k].old_name, plan[k].new_name, options);
    record.moved(k, {outcome.error, outcome.left_at, 0});
  }
  record.finish(RunEnd::kComplete);
}

TEST(KilledRun, EveryFileEndsUnderOneOfItsNamesAndComesBack) {
  // Fewer where every entry of a folder slows the file system down.
  const char* files = std::getenv("ZENTARO_KILLED_RUN_FILES");
  const std::size_t kFiles = files ? std::strtoul(files, nullptr, 10) : 3000;
  std::mt19937 random(std::random_device{}());
  // The plan goes out in pieces of 64 KiB: the last sixth of 3000 rows comes
  // after the first piece.
  std::vector<Kill> kills = {{Kill::When::kDuringPlan, kFiles * 5 / 6 + random() % (kFiles / 6)}};
  for (int i = 0; i < 4; ++i) kills.push_back({Kill::When::kAfterMoves, random() % (kFiles + 1)});
  for (int i = 0; i < 3; ++i) kills.push_back({Kill::When::kAnyTime, 20000 + random() % 100000});

  for (const Kill& kill : kills) {
    SCOPED_TRACE("kill " + std::to_string(int(kill.when)) + " at " + std::to_string(kill.at));
    ScratchDir scratch;
    const std::string folder = scratch / "folder";
    std::filesystem::create_directory(folder);
    // Every odd row takes the name the row before it gives up.
    std::vector<PlannedMove> plan;
    for (std::size_t k = 0; k < kFiles; ++k) {
      char old_name[32];
      std::snprintf(old_name, sizeof old_name, "a%05zu.dat", k);
      char new_name[32];
      std::snprintf(new_name, sizeof new_name, k % 2 ? "a%05zu.dat" : "b%05zu.dat",
                    k % 2 ? k - 1 : k);
      plan.push_back({k, old_name, new_name, 0});
      write_file(folder + "/" + old_name, std::string("content of ") + old_name);
    }
    const Files before = snapshot(folder);
    const ScratchDir state(ScratchDir::Use::kJournal);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      run_then_die(folder, state.path(), plan, kill);
      ::_exit(0);
    }
    if (kill.when == Kill::When::kAnyTime) {
      std::this_thread::sleep_for(std::chrono::microseconds(kill.at));
      ::kill(child, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (kill.when != Kill::When::kAnyTime) {
      ASSERT_TRUE(WIFSIGNALED(status) || kill.at == kFiles);
    }

    // Before recovery: each file under one of its names, as the journal says.
    RunJournal journal(state.path());
    std::vector<RunSummary> runs = journal.runs();
    if (runs.empty()) {
      // Killed before the journal's file was made: so before any move.
      EXPECT_EQ(snapshot(folder), before);
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    std::optional<RunLog> log = journal.read(runs[0].id);
    ASSERT_TRUE(log);
    if (kill.when == Kill::When::kDuringPlan) {
      EXPECT_FALSE(log->summary.plan_complete);
      EXPECT_LT(log->rows.size(), kFiles);
      EXPECT_EQ(snapshot(folder), before);
    }
    const Files during = snapshot(folder);
    // Where a move takes two steps (no no-replace rename), one cut between
    // them leaves its file under both names, or an empty placeholder at the
    // new one; the journal names that move last.
    const std::optional<TwoStepRecord>& cut = log->last_two_steps;
    bool cut_between_steps = false;
    std::size_t moved = 0;
    for (const RunRow& row : log->rows) {
      SCOPED_TRACE(row.old_name);
      const std::string content = "content of " + row.old_name;
      const bool at_old = during.count(row.old_name) && during.at(row.old_name) == content;
      const bool at_new = during.count(row.new_name) && during.at(row.new_name) == content;
      if (cut && cut->row == row.row && row.result == RunRow::Result::kUnknown && at_old &&
          during.count(row.new_name)) {
        EXPECT_TRUE(at_new || during.at(row.new_name).empty());
        EXPECT_EQ(cut->to, row.new_name);
        cut_between_steps = true;
        continue;
      }
      EXPECT_NE(at_old, at_new);
      if (row.result == RunRow::Result::kMoved) {
        EXPECT_TRUE(at_new);
      }
      moved += at_new;
    }
    // A second name of a file shows as one more entry.
    EXPECT_EQ(during.size(), kFiles + cut_between_steps);

    RunControl control;
    RecoveryReport report = recover_run(*PosixFileServices().open_folder(folder), *log, &control);
    EXPECT_EQ(report.broken_move_mended, cut_between_steps);
    EXPECT_EQ(report.taken_back, moved);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(snapshot(folder), before);
  }
}

// Without the no-replace rename a move takes two steps: a hard link then an
// unlink, or, without hard links, an empty placeholder then a rename over
// it. A run killed between them leaves the file's new name taken; recovery
// clears it, also where a later row's file must come back to that name.
TEST(KilledRun, BetweenTheTwoStepsOfAMoveIsMended) {
  for (bool hard_links : {true, false}) {
    // Row 0 gives up b.txt, which row 1 takes; row 2 stands alone.
    for (std::size_t cut_row : {1, 2}) {
      SCOPED_TRACE(std::string(hard_links ? "link" : "placeholder") + ", cut at row " +
                   std::to_string(cut_row));
      ScratchDir scratch;
      const std::string folder = scratch / "folder";
      std::filesystem::create_directory(folder);
      const std::vector<PlannedMove> plan = {
          {0, "b.txt", "c.txt", 0}, {1, "a.txt", "b.txt", 0}, {2, "x.txt", "y.txt", 0}};
      for (const PlannedMove& move : plan) write_file(folder + "/" + move.old_name, move.old_name);
      const Files before = snapshot(folder);
      const ScratchDir state(ScratchDir::Use::kJournal);

      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::size_t k = 0;
        MoveSyscalls calls = MoveSyscalls::real();
        calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
          errno = EINVAL;
          return -1;
        };
        if (!hard_links) {
          calls.linkat = [](int, const char*, int, const char*, int) {
            errno = EPERM;
            return -1;
          };
        }
        // The second step never comes for the row cut.
        auto second_step = [&] {
          if (k == cut_row) ::raise(SIGKILL);
        };
        calls.unlinkat = [&, unlink = calls.unlinkat](int dir, const char* name, int flags) {
          second_step();
          return unlink(dir, name, flags);
        };
        calls.renameat = [&, rename = calls.renameat](int from_dir, const char* from, int to_dir,
                                                      const char* to) {
          second_step();
          return rename(from_dir, from, to_dir, to);
        };
        std::unique_ptr<FolderHandle> handle = open_folder_handle(folder, calls);
        RunJournal journal(state.path());
        RunRecord record = journal.begin(header_for(folder, kRunPrefix), plan);
        const TwoStepNotice tell_journal = [&](const TwoStepMove& move) {
          record.two_steps(k, move.from, move.to, move.inode, move.announced_s);
        };
        MoveOptions options;
        options.before_two_steps = &tell_journal;
        for (; k < plan.size(); ++k) {
          MoveOutcome outcome =
              handle->move_no_replace(plan[k].old_name, plan[k].new_name, options);
          record.moved(k, {outcome.error, outcome.left_at, outcome.inode});
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));

      const std::string& cut_name = plan[cut_row].new_name;
      const Files during = snapshot(folder);
      ASSERT_TRUE(during.count(cut_name));
      // Where the file system has no hard links either (exFAT), a placeholder.
      EXPECT_TRUE(during.at(cut_name).empty() ||
                  (hard_links && during.at(cut_name) == plan[cut_row].old_name));
      EXPECT_EQ(during.at(plan[cut_row].old_name), plan[cut_row].old_name);

      RunJournal journal(state.path());
      ASSERT_EQ(journal.unfinished().size(), 1u);
      std::optional<RunLog> log = journal.read(journal.unfinished()[0].id);
      ASSERT_TRUE(log);
      ASSERT_TRUE(log->last_two_steps);
      EXPECT_EQ(log->last_two_steps->row, cut_row);
      EXPECT_EQ(log->last_two_steps->to, cut_name);

      std::unique_ptr<FolderHandle> handle = PosixFileServices().open_folder(folder);
      const RecoveryReport survey = survey_run(*handle, *log);
      EXPECT_TRUE(survey.broken_move_mended);
      EXPECT_EQ(snapshot(folder), during);
      const RecoveryReport report = recover_run(*handle, *log);
      EXPECT_TRUE(report.broken_move_mended);
      EXPECT_EQ(report.taken_back, survey.taken_back);
      EXPECT_TRUE(report.problems.empty());
      EXPECT_EQ(snapshot(folder), before);
    }
  }
}

}  // namespace
}  // namespace zentaro
