#include "core/batch_rename.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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
#include <thread>
#include <vector>

#include "core/rename_plan.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::make_link;
using testing::ScratchDir;
using testing::snapshot;
using testing::try_write_file;
using testing::write_file;
using Names = std::vector<std::string>;

// Seeded random folders and lists, run through the real file system: no file
// may ever be lost, duplicated, put outside the listed folder or anywhere but
// where its row says.
class RenameDataSafety : public ::testing::Test {
 protected:
  static std::string random_name(std::mt19937& rng, const Names& existing) {
    // Literals such as "a\xE2\x80\xA8" "b" are split because b is a hex digit and would otherwise
    // be read as part of the escape before it.
    static const Names pool = {"a",
                               "A",
                               "b",
                               "photo",
                               "Photo",
                               "x y",
                               "  ",
                               "",
                               ".hidden",
                               "sub/in",
                               "sub/a",
                               "nodir/x",
                               "ж",
                               "\xFF\xFE",
                               "a.b",
                               "..",
                               ".",
                               "sub",
                               "sub/",
                               "/",
                               "../x",
                               "../in/x",
                               "sub/../../x",
                               "sub/../x",
                               "out/x",
                               "out/../x",
                               "../../../../../../tmp/zentaro-x",
                               "a\xE2\x80\xA8"
                               "b",
                               "a\xE2\x80\xA9"
                               "b",
                               "a\tb",
                               "a\fb",
                               "a\vb",
                               "a\rb",
                               "a\xC2\x85"
                               "b",
                               "a\x7F",
                               "a\x01"};
    // Both ends are included: 0 to 2 take a stem from the folder, 3 gives a long name, 4 to 9 draw
    // from the pool. In an empty folder 0 to 2 fall through to the pool as well.
    std::uniform_int_distribution<int> pick(0, 9);
    int choice = pick(rng);
    if (choice < 3 && !existing.empty()) {
      std::string name = existing[rng() % existing.size()];
      // "arch.tar.gz" gives "arch.tar" and ".hidden" gives an empty name; without a dot rfind
      // returns npos and the whole name is kept.
      return name.substr(0, name.rfind('.'));  // the stem of an existing file
    }
    // 200 to 299 bytes, on both sides of the usual limit of 255 for one name, before the extension
    // is added.
    if (choice == 3) return std::string(200 + rng() % 100, 'L');
    return pool[rng() % pool.size()];
  }

  static Names random_files(std::mt19937& rng) {
    static const Names pool = {"a.txt",    "A.TXT",   "b.txt",   "photo.jpg",   "Photo.JPG",
                               "noext",    ".hidden", "x y.png", "arch.tar.gz", "ж.txt",
                               "\xFF.bin", "a",       "report.", "a.b.txt",     "B"};
    std::set<std::string> chosen;
    // 0 to 8 files, so the empty folder is covered. The count must stay within the 15 distinct
    // names of the pool, or the loop below would never end.
    std::size_t count = rng() % 9;
    while (chosen.size() < count) chosen.insert(pool[rng() % pool.size()]);
    return Names(chosen.begin(), chosen.end());
  }
};

// The run's record reads back as the run went: its plan, every row's
// outcome, its end.
void expect_journal_tells(const RunJournal& journal, const RunResult& result, std::size_t planned) {
  std::size_t moved = result.report.left_at_temporary().size();
  for (std::size_t k = 0; k < result.report.size(); ++k) moved += result.report.renamed(k);
  // A run that gave no file another name has nothing to take back.
  if (moved == 0) {
    EXPECT_TRUE(result.journal_id.empty());
    EXPECT_TRUE(journal.runs().empty());
    return;
  }
  ASSERT_FALSE(result.journal_id.empty());
  const std::optional<RunLog> log = journal.read(result.journal_id);
  ASSERT_TRUE(log);
  const RunReport& report = result.report;
  EXPECT_TRUE(log->summary.plan_complete);
  EXPECT_EQ(log->summary.planned, planned);
  EXPECT_EQ(log->summary.end, report.stopped       ? RunEnd::kStoppedAtMissingFile
                              : report.interrupted ? RunEnd::kStoppedByUser
                                                   : RunEnd::kComplete);
  EXPECT_EQ(log->summary.moved, moved);
  EXPECT_EQ(log->malformed_lines, 0u);
  ASSERT_EQ(log->rows.size(), planned);
  for (std::size_t k = 0; k < planned; ++k) {
    const RunRow& row = log->rows[k];
    SCOPED_TRACE("journal row " + std::to_string(k));
    EXPECT_EQ(row.row, k);
    if (!report.reached(k)) {
      EXPECT_EQ(row.result, RunRow::Result::kUnknown);
      continue;
    }
    EXPECT_EQ(row.old_name, report.old_name(k));
    EXPECT_EQ(row.new_name, report.new_name(k));
    if (!report.left_at(k).empty()) {
      EXPECT_EQ(row.result, RunRow::Result::kLeftAtTemporary);
      EXPECT_EQ(row.left_at, report.left_at(k));
    } else if (report.error(k) == 0) {
      EXPECT_EQ(row.result, RunRow::Result::kMoved);
    } else {
      EXPECT_EQ(row.result, RunRow::Result::kRefused);
      EXPECT_EQ(row.error, report.error(k));
    }
  }
}

TEST_F(RenameDataSafety, RandomRunsLoseNothingAndStayInTheFolder) {
  int cases = 2000;
  if (const char* env = std::getenv("ZENTARO_SAFETY_CASES")) cases = std::atoi(env);
  const char* support_names[] = {"native", "no_rename_flag", "no_hard_links", "no_openat2"};

  for (int seed = 1; seed <= cases; ++seed) {
    // Every other round of the four ways of moving allows shifts and swaps.
    const bool chains = seed / 4 % 2 == 1;
    SCOPED_TRACE("seed " + std::to_string(seed) + ", moves " + support_names[seed % 4] +
                 (chains ? ", chains" : ""));
    std::mt19937 rng(seed);
    ScratchDir scratch;
    // The listed folder is in/; out/ beside it must never receive anything.
    const std::string dir = scratch / "in";
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((scratch / "out").c_str(), 0700);
    write_file(scratch / "out/keep", "outside");
    // A file system that refuses a name (FAT and exFAT refuse some, or
    // already hold it in another case) makes the folder one file shorter.
    for (const std::string& name : random_files(rng)) {
      try_write_file(dir + "/" + name, "content:" + name);
    }
    // Where links cannot be made or read back, the folder goes without them.
    if (rng() % 4 == 0) make_link("nowhere", dir + "/dangling");
    make_link("../out", dir + "/out");
    ::mkdir((dir + "/sub").c_str(), 0700);
    write_file(dir + "/sub/a.txt", "content:sub");

    MoveSyscalls calls = MoveSyscalls::real();
    if (seed % 4 == 1 || seed % 4 == 2) {
      calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
        errno = EINVAL;
        return -1;
      };
    }
    if (seed % 4 == 2) {
      calls.linkat = [](int, const char*, int, const char*, int) {
        errno = EPERM;
        return -1;
      };
    }
    if (seed % 4 == 3) {
      calls.openat2 = [](int, const char*, std::uint64_t, std::uint64_t) {
        errno = ENOSYS;
        return -1;
      };
    }
    // One run in three is stopped, as Stop does, after a random number of moves.
    RunControl control;
    const std::size_t stop_after = seed % 3 == 0 ? rng() % 6 : SIZE_MAX;
    std::size_t move_calls = 0;
    calls.renameat2 = [&, move = calls.renameat2](int from_dir, const char* from, int to_dir,
                                                  const char* to, unsigned flags) {
      if (++move_calls >= stop_after) control.stop = true;
      return move(from_dir, from, to_dir, to, flags);
    };
    if (stop_after == 0) control.stop = true;
    PosixFileServices files(calls);
    FolderListing listing(files, dir, "en_US");
    listing.fill();
    const Names rows = listing.entries();
    const auto before = snapshot(scratch.path());

    std::string text;
    std::size_t name_count = rng() % 10;
    // Shifts and swaps come of the names of listed files that share the
    // row's extension: with chains, half the lines are such a name, drawn
    // apart so that every other draw is as without chains.
    std::mt19937 alike_rng(static_cast<unsigned>(seed));
    for (std::size_t i = 0; i < name_count; ++i) {
      std::string name = random_name(rng, rows);
      Names alike;
      for (const std::string& row : rows) {
        if (i < rows.size() && extension_of(row) == extension_of(rows[i])) alike.push_back(row);
      }
      if (chains && !alike.empty() && alike_rng() % 2) {
        const std::string& row = alike[alike_rng() % alike.size()];
        name = row.substr(0, row.size() - extension_of(row).size());
      }
      text += name;
      if (i + 1 < name_count || rng() % 2) text += "\n";
    }
    NameList list(text);
    // The plan, made before the run (and reached by an edit from another
    // list), must foretell exactly the rows the run moves.
    RenamePlan plan(listing);
    plan.allow_chains(chains);
    plan.update(NameList(random_name(rng, rows) + "\n" + text));
    plan.update(list, 0);
    // The journal sits on the same file system as the folder.
    ScratchDir state;
    RunJournal journal(state.path());
    RunOptions options;
    options.chains = chains;
    RunResult result =
        run_rename(list, listing, &control, &journal, AfterRun::kPrepareListing, options);
    const RunReport& report = result.report;
    const bool stopped = report.stopped;
    const auto after = snapshot(scratch.path());
    if (std::getenv("ZENTARO_SAFETY_TRACE")) {
      for (const auto& [p, c] : before) std::cerr << "before " << p << " = " << c << "\n";
      for (std::size_t i = 0; i < list.count(); ++i) std::cerr << "name [" << list.name(i) << "]\n";
      for (const auto& [p, c] : after) std::cerr << "after " << p << " = " << c << "\n";
    }
    ASSERT_EQ(result.failure.kind, FailureKind::kNone) << result.failure.detail;
    expect_journal_tells(journal, result, std::min(list.count(), rows.size()));
    if (report.interrupted && !chains) {
      ASSERT_LT(report.size(), plan.row_count());
    } else if (report.interrupted) {
      // Rows not got to are left out wherever they stand. Stopped before it
      // began, it has no rows.
      ASSERT_TRUE(report.empty() || report.size() == plan.row_count()) << report.size();
    } else {
      ASSERT_EQ(stopped, list.count() > rows.size());
      ASSERT_EQ(plan.extra_lines() > 0, stopped);
      ASSERT_EQ(report.size(), plan.row_count());
    }
    // However the run ended, the listing it leaves is what a read shows.
    listing.take(std::move(result.listing_after));
    Names shown = listing.entries();
    Names read = files.list_files(dir);
    std::sort(shown.begin(), shown.end());
    std::sort(read.begin(), read.end());
    ASSERT_EQ(shown, read);
    for (std::size_t k = 0; k < report.size(); ++k) {
      if (!report.reached(k)) continue;
      const RowFate fate = plan.fate(k);
      const bool planned = fate == RowFate::kRenamed || fate == RowFate::kUnchanged;
      ASSERT_EQ(report.error(k) == 0, planned)
          << "row " << k << " " << rows[k] << " -> " << report.new_name(k) << ": errno "
          << report.error(k) << ", planned " << static_cast<int>(fate);
    }

    std::map<std::string, int> seen;
    for (const auto& [path, content] : after) {
      ++seen[content];
      const bool inside = path.rfind("in/", 0) == 0 || path == "out/keep";
      ASSERT_TRUE(inside) << path << " landed outside the listed folder";
    }
    for (const auto& [path, content] : before) {
      ASSERT_EQ(seen[content], 1) << "content of " << path << " is not there exactly once";
    }
    ASSERT_EQ(after.size(), before.size()) << "something new appeared";

    for (std::size_t k = 0; k < rows.size(); ++k) {
      const std::string& content = before.at("in/" + rows[k]);
      bool untouched = after.count("in/" + rows[k]) && after.at("in/" + rows[k]) == content;
      bool renamed = false;
      if (report.reached(k)) {
        std::string target = std::filesystem::path("in/" + std::string(list.name(k)) +
                                                   std::string(extension_of(rows[k])))
                                 .lexically_normal()
                                 .string();
        renamed = after.count(target) && after.at(target) == content;
      }
      ASSERT_TRUE(untouched || renamed) << "row " << k << " (" << rows[k] << ") went elsewhere";
    }
  }
}

}  // namespace
}  // namespace zentaro
