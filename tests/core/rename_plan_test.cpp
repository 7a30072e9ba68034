#include "core/rename_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Names = std::vector<std::string>;
using Fates = std::vector<RowFate>;

constexpr RowFate kRenamed = RowFate::kRenamed;
constexpr RowFate kStaying = RowFate::kTakenByStayingFile;
constexpr RowFate kLater = RowFate::kTakenByLaterFile;
constexpr RowFate kRepeated = RowFate::kRepeated;
constexpr RowFate kUnchanged = RowFate::kUnchanged;
constexpr RowFate kInvalid = RowFate::kInvalid;
constexpr RowFate kOutside = RowFate::kOutsideFolder;

// The folder of every case: the listed files, plus a subfolder sub/ holding
// sub/a.txt, a link out -> .. and an unlisted FIFO.
struct PlanCase {
  const char* label;
  Names files;
  std::string names;
  Fates fates;
  std::size_t extra_lines = 0;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.label; }

class PlanAgainstRun : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanAgainstRun, PredictsEveryRowTheRunRenames) {
  const PlanCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& name : c.files) write_file(dir / name, name);
  ::mkdir((dir / "sub").c_str(), 0700);
  write_file(dir / "sub/a.txt", "sub");
  ::symlink("..", (dir / "out").c_str());
  ::mkfifo((dir / "pipe.txt").c_str(), 0600);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();

  RenamePlan plan(listing);
  NameList names(c.names);
  plan.update(names);
  Fates fates;
  for (std::size_t k = 0; k < plan.row_count(); ++k) fates.push_back(plan.row(k).fate);
  EXPECT_EQ(fates, c.fates);
  EXPECT_EQ(plan.extra_lines(), c.extra_lines);

  RunReport report = run_rename(names, listing).report;
  ASSERT_EQ(report.rows.size(), plan.row_count());
  for (std::size_t k = 0; k < report.rows.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    EXPECT_EQ(report.rows[k].new_name, plan.row(k).new_name);
    const bool moves = fates[k] == kRenamed || fates[k] == kUnchanged;
    EXPECT_EQ(report.rows[k].error == 0, moves) << "errno " << report.rows[k].error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanAgainstRun,
    ::testing::Values(
        PlanCase{"plain", {"a.txt", "b.txt"}, "x\ny", {kRenamed, kRenamed}},
        PlanCase{"fewer_names", {"a.txt", "b.txt"}, "x", {kRenamed}},
        PlanCase{"more_names", {"a.txt"}, "x\ny\nz", {kRenamed}, 2},
        PlanCase{"unchanged", {"a.txt", "b.txt"}, "a\nq", {kUnchanged, kRenamed}},
        PlanCase{"later_file", {"a.txt", "b.txt"}, "b\nc", {kLater, kRenamed}},
        PlanCase{"later_file_without_a_name", {"a.txt", "b.txt"}, "b", {kLater}},
        PlanCase{"swap", {"a.txt", "b.txt"}, "b\na", {kLater, kStaying}},
        PlanCase{"earlier_renamed_away", {"a.txt", "b.txt"}, "x\na", {kRenamed, kRenamed}},
        PlanCase{
            "repeated", {"a.txt", "b.txt", "c.txt"}, "x\nx\nx", {kRenamed, kRepeated, kRepeated}},
        PlanCase{"repeated_after_refusal", {"a.txt", "b.txt"}, "b\nb", {kLater, kUnchanged}},
        PlanCase{"taken_by_folder", {"a"}, "sub", {kStaying}},
        PlanCase{"taken_by_link", {"a"}, "out", {kStaying}},
        PlanCase{"taken_by_unlisted_entry", {"a.txt"}, "pipe", {kStaying}},
        PlanCase{"into_subfolder", {"b.txt"}, "sub/b", {kRenamed}},
        PlanCase{"taken_in_subfolder", {"b.txt"}, "sub/a", {kStaying}},
        PlanCase{
            "repeated_in_subfolder", {"b.txt", "c.txt"}, "sub/n\nsub/./n", {kRenamed, kRepeated}},
        PlanCase{"missing_subfolder", {"a.txt"}, "nodir/x", {kInvalid}},
        PlanCase{"file_as_folder", {"a.txt", "b.txt"}, "x\na.txt/y", {kRenamed, kInvalid}},
        PlanCase{"through_link", {"a.txt"}, "out/x", {kOutside}},
        PlanCase{"down_and_back", {"a.txt", "b.txt"}, "sub/../x\nsub/../x", {kRenamed, kRepeated}},
        PlanCase{"own_name_spelt_otherwise", {"a.txt"}, "sub/../a", {kStaying}},
        PlanCase{"climbs_out", {"a.txt"}, "../x", {kOutside}},
        PlanCase{"empty_name_no_extension", {"a", "b"}, "x\n\n", {kRenamed, kInvalid}},
        PlanCase{"empty_name_keeps_extension", {"a.txt"}, "\n\n", {kRenamed}, 1},
        PlanCase{"control_character", {"a.txt"}, "x\ty", {kInvalid}},
        PlanCase{"too_long", {"a.txt"}, std::string(300, 'L'), {kInvalid}},
        PlanCase{"absolute", {"a.txt"}, "/tmp/x", {kInvalid}}),
    [](const auto& info) { return std::string(info.param.label); });

// Planning again after edits gives what a fresh plan gives: one line or a
// few changed (followed row by row), many changed (planned in order), lines
// added and removed at the end.
TEST(RenamePlan, UpdateAfterEditsMatchesAFreshPlan) {
  ScratchDir dir;
  ::mkdir((dir / "sub").c_str(), 0700);
  Names stems;
  for (int i = 0; i < 90; ++i) stems.push_back("f" + std::to_string(i % 30) + (i < 30 ? "" : "x"));
  for (int i = 0; i < 30; ++i) write_file(dir / (stems[i] + ".txt"), stems[i]);
  stems.insert(stems.end(), {"sub/q", "sub/../f1", "", "../up", "sub"});
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  std::mt19937 rng(7);
  RenamePlan kept(listing);
  std::vector<std::string> lines(30, "x");
  auto text = [&] {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
  };
  kept.update(NameList(text()));
  for (int step = 0; step < 2000; ++step) {
    const std::size_t lines_before = lines.size();
    std::size_t first = lines.size();
    const int edits = rng() % 20 == 0 ? 100 : 1 + static_cast<int>(rng() % 3);
    for (int e = 0; e < edits && !lines.empty(); ++e) {
      std::size_t line = rng() % lines.size();
      lines[line] = stems[rng() % stems.size()];
      first = std::min(first, line);
    }
    if (rng() % 10 == 0) lines.resize(1 + rng() % 45, "y");
    if (lines.size() != lines_before) first = std::min(first, std::min(lines.size(), lines_before));
    NameList names(text());
    std::vector<PlannedRow> before;
    for (std::size_t k = 0; k < kept.row_count(); ++k) before.push_back(kept.row(k));
    const std::size_t first_change = kept.update(names, first);
    // The rows before the first change it reports are as they were.
    for (std::size_t k = 0; k < first_change && k < kept.row_count(); ++k) {
      ASSERT_LT(k, before.size());
      ASSERT_EQ(kept.row(k).fate, before[k].fate) << "row " << k;
      ASSERT_EQ(kept.row(k).new_name, before[k].new_name) << "row " << k;
    }
    RenamePlan fresh(listing);
    fresh.update(names);
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(kept.row_count(), fresh.row_count());
    ASSERT_EQ(kept.extra_lines(), fresh.extra_lines());
    for (std::size_t k = 0; k < fresh.row_count(); ++k) {
      ASSERT_EQ(kept.row(k).fate, fresh.row(k).fate) << "row " << k;
      ASSERT_EQ(kept.row(k).new_name, fresh.row(k).new_name) << "row " << k;
    }
  }
}

TEST(PlainRelativePath, WalksDotsLexically) {
  const std::vector<std::pair<std::string, std::string>> cases = {{"x", "x"},
                                                                  {"sub/x", "sub/x"},
                                                                  {"sub/../x", "x"},
                                                                  {"./sub//x", "sub/x"},
                                                                  {"a/b/../../c", "c"}};
  for (const auto& [name, plain] : cases) EXPECT_EQ(plain_relative_path(name), plain) << name;
}

}  // namespace
}  // namespace zentaro
