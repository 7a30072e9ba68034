#include "core/rename_plan.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/clock_ahead.h"
#include "tests/support/in_memory_files.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::InMemoryFiles;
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
  // One new name a line, without the extension: "x" for a.txt gives x.txt.
  std::string names;
  // One fate for each planned row, so there are fewer than files when there are fewer names.
  Fates fates;
  // Lines beyond the last file: three names for one file leave 2. A final line break ends its line
  // and does not start another, so "\n\n" is two empty lines and leaves 1.
  std::size_t extra_lines = 0;
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.label; }

void make_plan_folder(const ScratchDir& dir, const Names& files) {
  for (const std::string& name : files) write_file(dir / name, name);
  ::mkdir((dir / "sub").c_str(), 0700);
  write_file(dir / "sub/a.txt", "sub");
  ::symlink("..", (dir / "out").c_str());
  ::mkfifo((dir / "pipe.txt").c_str(), 0600);
}

class PlanAgainstRun : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanAgainstRun, PredictsEveryRowTheRunRenames) {
  const PlanCase& c = GetParam();
  ScratchDir dir;
  make_plan_folder(dir, c.files);
  // Nothing changes the folder until the run: a listing read now vouches for it.
  PosixFileServices files(MoveSyscalls::real(), testing::clock_a_minute_ahead);
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  ASSERT_NE(listing.current_other_entries(), nullptr);

  // From the listing's own reading of the folder, and from a reading of its own.
  RenamePlan plan(listing);
  RenamePlan plan_read_afresh(listing.opened_folder(), listing.shared_entries());
  NameList names(c.names);
  plan.update(names);
  plan_read_afresh.update(names);
  Fates fates;
  Fates fates_read_afresh;
  for (std::size_t k = 0; k < plan.row_count(); ++k) fates.push_back(plan.fate(k));
  for (std::size_t k = 0; k < plan_read_afresh.row_count(); ++k) {
    fates_read_afresh.push_back(plan_read_afresh.fate(k));
  }
  EXPECT_EQ(fates, c.fates);
  EXPECT_EQ(fates_read_afresh, c.fates);
  EXPECT_EQ(plan.extra_lines(), c.extra_lines);

  RunReport report = run_rename(names, listing).report;
  ASSERT_EQ(report.size(), plan.row_count());
  for (std::size_t k = 0; k < report.size(); ++k) {
    SCOPED_TRACE("row " + std::to_string(k));
    EXPECT_EQ(report.new_name(k), plan.row(k, names).new_name);
    const bool moves = fates[k] == kRenamed || fates[k] == kUnchanged;
    EXPECT_EQ(report.error(k) == 0, moves) << "errno " << report.error(k);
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
        PlanCase{"absolute", {"a.txt"}, "/tmp/x", {kInvalid}},
        // A damaged line of a list is refused; a file's own bytes are not.
        PlanCase{"line_not_utf8", {"a.txt", "b.txt"}, "Море\xFF\nx", {kInvalid, kRenamed}},
        PlanCase{"extension_not_utf8", {"a.j\xE9g"}, "x", {kRenamed}},
        PlanCase{"own_name_not_utf8_unchanged", {"caf\xE9.txt"}, "caf\xE9", {kUnchanged}}),
    [](const auto& info) { return std::string(info.param.label); });

// With shifts and swaps allowed, a row may take the name of a listed file
// that moves away first; the run moves them so and ends with each file
// under the name the plan gave it. The folder as for the table above.
struct ChainCase {
  const char* label;
  Names files;
  std::string names;
  Fates fates;
  Names after;  // the listed file each row waits on; "" for none
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.label; }

class ChainPlanAgainstRun : public ::testing::TestWithParam<ChainCase> {};

TEST_P(ChainPlanAgainstRun, PlansEachChainAndTheRunEndsAsPlanned) {
  const ChainCase& c = GetParam();
  ScratchDir dir;
  make_plan_folder(dir, c.files);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  RenamePlan plan(listing);
  plan.allow_chains(true);
  NameList names(c.names);
  plan.update(names);
  Fates fates;
  Names after;
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    fates.push_back(plan.fate(k));
    after.emplace_back(plan.row(k, names).after);
  }
  EXPECT_EQ(fates, c.fates);
  EXPECT_EQ(after, c.after);

  auto expected = snapshot(dir.path());
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    if (fates[k] != kRenamed) continue;
    expected.erase(plan.old_name(k));
  }
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    if (fates[k] != kRenamed) continue;
    expected[plain_relative_path(plan.row(k, names).new_name)] = plan.old_name(k);
  }
  RunOptions options;
  options.chains = true;
  const RunReport report =
      run_rename(names, listing, nullptr, nullptr, AfterRun::kReportOnly, options).report;
  ASSERT_EQ(report.size(), plan.row_count());
  for (std::size_t k = 0; k < report.size(); ++k) {
    EXPECT_EQ(report.error(k) == 0, fates[k] == kRenamed || fates[k] == kUnchanged) << "row " << k;
    EXPECT_EQ(report.left_at(k), "") << "row " << k;
  }
  EXPECT_EQ(snapshot(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChainPlanAgainstRun,
    ::testing::Values(
        ChainCase{"shift_up",
                  {"1.txt", "2.txt", "3.txt"},
                  "2\n3\n4",
                  {kRenamed, kRenamed, kRenamed},
                  {"2.txt", "3.txt", ""}},
        ChainCase{"shift_down",
                  {"1.txt", "2.txt", "3.txt"},
                  "0\n1\n2",
                  {kRenamed, kRenamed, kRenamed},
                  {"", "1.txt", "2.txt"}},
        ChainCase{"swap", {"a.txt", "b.txt"}, "b\na", {kRenamed, kRenamed}, {"b.txt", "a.txt"}},
        ChainCase{"three_cycle",
                  {"a.txt", "b.txt", "c.txt"},
                  "b\nc\na",
                  {kRenamed, kRenamed, kRenamed},
                  {"b.txt", "c.txt", "a.txt"}},
        // The chain's end keeps its name, and so does every row before it.
        ChainCase{"ends_on_a_staying_file",
                  {"a.txt", "b.txt", "c.txt"},
                  "b\nc\nc",
                  {kStaying, kStaying, kUnchanged},
                  {"", "", ""}},
        ChainCase{"ends_on_an_unlisted_entry",
                  {"a.txt", "b.txt"},
                  "b\npipe",
                  {kStaying, kStaying},
                  {"", ""}},
        ChainCase{"ends_on_a_file_without_a_line",
                  {"a.txt", "b.txt", "c.txt"},
                  "b\nc",
                  {kStaying, kStaying},
                  {"", ""}},
        ChainCase{"into_a_subfolder",
                  {"a.txt", "b.txt"},
                  "sub/b\na",
                  {kRenamed, kRenamed},
                  {"", "a.txt"}},
        ChainCase{"onto_a_name_taken_in_the_subfolder",
                  {"a.txt", "b.txt"},
                  "sub/a\na",
                  {kStaying, kStaying},
                  {"", ""}},
        // The first row aiming at a freed name takes it.
        ChainCase{"two_rows_aim_at_a_freed_name",
                  {"a.txt", "b.txt", "c.txt"},
                  "c\nc\nz",
                  {kRenamed, kRepeated, kRenamed},
                  {"c.txt", "", ""}},
        ChainCase{"a_broken_link_in_a_cycle",
                  {"a.txt", "b.txt", "c.txt"},
                  "b\nc\n../a",
                  {kStaying, kStaying, kOutside},
                  {"", "", ""}}),
    [](const auto& info) { return std::string(info.param.label); });

// A plan made after the folder changed reads it again: an entry made since
// the listing was read takes a name as any entry does, and so do the files
// outside a selection.
struct ChangedSinceCase {
  const char* label;
  std::optional<Names> selection;
  std::function<void(InMemoryFiles&)> change;  // after the listing was read
  std::string names;
  Fates fates;
};

void PrintTo(const ChangedSinceCase& c, std::ostream* os) { *os << c.label; }

class PlanAfterTheListing : public ::testing::TestWithParam<ChangedSinceCase> {};

constexpr const char* kFolder = "/folder";

std::string in_folder(const std::string& name) { return std::string(kFolder) + "/" + name; }

TEST_P(PlanAfterTheListing, KnowsEveryEntryTheFolderHasThen) {
  const ChangedSinceCase& c = GetParam();
  InMemoryFiles files;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) files.add_file(in_folder(name), name);
  FolderListing listing(files, kFolder, "en_US");
  listing.set_selection(c.selection);
  listing.fill();
  if (c.change) c.change(files);

  RenamePlan plan(listing);
  const NameList names(c.names);
  plan.update(names);
  Fates fates;
  for (std::size_t k = 0; k < plan.row_count(); ++k) fates.push_back(plan.fate(k));
  EXPECT_EQ(fates, c.fates);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanAfterTheListing,
    ::testing::Values(
        ChangedSinceCase{
            "unchanged", std::nullopt, nullptr, "c\nx\ny", {kLater, kRenamed, kRenamed}},
        ChangedSinceCase{"file_made_since",
                         std::nullopt,
                         [](InMemoryFiles& files) { files.add_file(in_folder("x.txt"), "late"); },
                         "x\ny",
                         {kStaying, kRenamed}},
        ChangedSinceCase{"folder_made_since",
                         std::nullopt,
                         [](InMemoryFiles& files) { files.add_folder(in_folder("y.txt")); },
                         "x\ny",
                         {kRenamed, kStaying}},
        ChangedSinceCase{"outside_the_selection", Names{"a.txt"}, nullptr, "b", {kStaying}},
        ChangedSinceCase{"outside_the_selection_made_since",
                         Names{"a.txt"},
                         [](InMemoryFiles& files) { files.add_file(in_folder("z.txt"), "late"); },
                         "z",
                         {kStaying}}),
    [](const auto& info) { return std::string(info.param.label); });

// The files a listing hides, a desktop's own file and an AppleDouble
// companion, take their names as well, read with the listing.
TEST(PlanAfterTheListing, KnowsTheFilesTheListingHides) {
  ScratchDir dir;
  for (const char* name : {"c.txt", "e.ini", "desktop.ini", "._c.txt"})
    write_file(dir / name, name);
  PosixFileServices files(MoveSyscalls::real(), testing::clock_a_minute_ahead);
  const struct {
    const char* label;
    std::optional<Names> selection;
    const char* names;
  } cases[] = {{"desktop_file", Names{"e.ini"}, "desktop"}, {"companion", std::nullopt, "._c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    FolderListing listing(files, dir.path(), "en_US");
    listing.set_selection(c.selection);
    listing.fill();
    ASSERT_NE(listing.current_other_entries(), nullptr);
    RenamePlan plan(listing);
    plan.update(NameList(c.names));
    ASSERT_EQ(plan.row_count(), 1u);
    EXPECT_EQ(plan.fate(0), kStaying);
  }
}

// Read afresh, a big folder is taken in batches: an entry in any of them
// takes its name.
TEST(PlanAfterTheListing, KnowsEveryEntryOfABigFolder) {
  constexpr int kListed = 200;
  constexpr int kMadeSince = 5000;
  auto numbered = [](const char* stem, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d.txt", stem, i);
    return std::string(name);
  };
  InMemoryFiles files;
  for (int i = 0; i < kListed; ++i) files.add_file(in_folder(numbered("f", i)));
  FolderListing listing(files, kFolder, "en_US");
  listing.fill();
  for (int i = 0; i < kMadeSince; ++i) files.add_file(in_folder(numbered("n", i)));

  std::string text;
  for (int i = 0; i < kListed; ++i) {
    text += numbered("n", i * (kMadeSince / kListed)).substr(0, 5) + "\n";
  }
  RenamePlan plan(listing);
  plan.update(NameList(text));
  ASSERT_EQ(plan.row_count(), std::size_t{kListed});
  for (std::size_t k = 0; k < plan.row_count(); ++k) EXPECT_EQ(plan.fate(k), kStaying) << k;
}

constexpr RowFate kNotWritable = RowFate::kNotWritable;

// Each row's fate, and whether the run then moved it ('1') or not ('0').
std::string plan_then_run(const std::string& folder, const std::string& text) {
  // The result is plain text so that it can come back from a child process through a pipe. The
  // listing is made here, under the ids the run will have, because access is judged for the
  // current user.
  PosixFileServices files;
  FolderListing listing(files, folder, "en_US");
  listing.fill();
  RenamePlan plan(listing);
  const NameList names(text);
  plan.update(names);
  std::string out;
  for (std::size_t k = 0; k < plan.row_count(); ++k) {
    // One letter for each fate, counted from 'A' by its enum value; truthful has to build its
    // letters in the same way for the two strings to compare equal.
    out += static_cast<char>('A' + static_cast<int>(plan.fate(k)));
  }
  out += '|';
  // Only after the plan's letters are written, as the run changes the folder.
  const RunReport report = run_rename(names, listing).report;
  for (std::size_t k = 0; k < report.size(); ++k) out += report.error(k) == 0 ? '1' : '0';
  return out;
}

// What plan_then_run gives when the plan has `fates`, each true to the run.
std::string truthful(const Fates& fates) {
  std::string out;
  for (RowFate fate : fates) out += static_cast<char>('A' + static_cast<int>(fate));
  out += '|';
  // For one renamed, one not writable and one unchanged row the part after the bar is "101".
  for (RowFate fate : fates) out += fate == kRenamed || fate == kUnchanged ? '1' : '0';
  return out;
}

// Runs `work` as uid and gid 65534, in a child when this process is root
// (permission bits do not bind root); nullopt when the ids cannot be dropped.
std::optional<std::string> as_unprivileged(const std::function<std::string()>& work) {
  // Without root the permission bits already bind this process, so no child is needed.
  if (::geteuid() != 0) return work();
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The order matters: once the user id is dropped, the process may no longer change its groups.
    // The child leaves through _exit here and below, so it does not run the exit handlers or flush
    // the buffers it inherited from the parent.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    const std::string out = work();
    // A partial write counts as failure, so the parent does not take half an answer for a whole
    // one.
    const bool written =
        ::write(pipe_ends[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  // The parent's own write end must be closed by now, or the loop would wait for an end that does
  // not come. Reading before waiting also matters: a child whose answer filled the pipe would
  // block while the parent waited for it to exit.
  std::string out;
  char buffer[256];
  for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, got);
  ::close(pipe_ends[0]);
  int status = 0;
  // A failed fork gets here as well, since with no writer left the loop ends at once. A child that
  // was killed or left with any status but 0 gives no answer either.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return out;
}

struct AccessCase {
  const char* label;
  // Mode of the folder that holds the files; renaming takes entries out of it, so it needs write
  // permission even when the new name lies in a subfolder.
  mode_t folder_mode;
  mode_t sub_mode;  // sub/ holds sub/inner/, open to all
  std::string names;
  Fates fates;
};

void PrintTo(const AccessCase& c, std::ostream* os) { *os << c.label; }

class PlanWithoutWriteAccess : public ::testing::TestWithParam<AccessCase> {};

// Where the user may not write, the plan says so, row by row, and the run
// agrees; a subfolder that cannot be searched is no taken name.
TEST_P(PlanWithoutWriteAccess, SaysSoAndTheRunAgrees) {
  const AccessCase& c = GetParam();
  ScratchDir dir;
  // A folder below the scratch folder, so that the mode under test does not touch the scratch
  // folder itself; that one is opened with 0755 to let the other user pass through.
  const std::string folder = dir / "in";
  ::chmod(dir.path().c_str(), 0755);
  ::mkdir(folder.c_str(), 0777);
  // All files and subfolders are made while the folders are still writable, and the restrictive
  // modes are set last. The modes are set by chmod because mkdir takes the umask off the mode it
  // is given.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(folder + "/" + name, name);
  ::mkdir((folder + "/sub").c_str(), 0777);
  ::mkdir((folder + "/sub/inner").c_str(), 0777);
  ::chmod((folder + "/sub/inner").c_str(), 0777);
  ::chmod((folder + "/sub").c_str(), c.sub_mode);
  ::chmod(folder.c_str(), c.folder_mode);
  const std::optional<std::string> got =
      as_unprivileged([&] { return plan_then_run(folder, c.names); });
  // A skip and not a failure: a sandbox or a container may not allow the change of ids.
  if (!got) GTEST_SKIP() << "cannot drop to uid and gid 65534 here";
  EXPECT_EQ(*got, truthful(c.fates));
}

INSTANTIATE_TEST_SUITE_P(Table, PlanWithoutWriteAccess,
                         ::testing::Values(AccessCase{"read_only_folder",
                                                      0555,
                                                      0777,
                                                      "x\nsub/y\nc",
                                                      {kNotWritable, kNotWritable, kUnchanged}},
                                           AccessCase{"read_only_subfolder",
                                                      0777,
                                                      0555,
                                                      "x\nsub/y\nsub/inner/z",
                                                      {kRenamed, kNotWritable, kRenamed}},
                                           AccessCase{"subfolder_not_searchable",
                                                      0777,
                                                      0000,
                                                      "x\nsub/y\nsub/inner/z",
                                                      {kRenamed, kNotWritable, kNotWritable}},
                                           AccessCase{"subfolder_not_readable",
                                                      0777,
                                                      0333,
                                                      "x\nsub/y\nsub/inner/z",
                                                      {kRenamed, kRenamed, kRenamed}}),
                         [](const auto& info) { return std::string(info.param.label); });

// Mounts for as long as it lives; unmounted whatever the test's outcome.
class Mount {
 public:
  // Failure does not throw: the caller asks mounted() and can skip the test with the reason from
  // why().
  Mount(const std::string& target, const char* source, const char* type, unsigned long flags,
        const char* options = nullptr)
      : target_(target) {
    mounted_ = ::mount(source, target.c_str(), type, flags, options) == 0;
    // Read straight after the call, before another one can change errno.
    if (!mounted_) why_ = std::strerror(errno);
  }
  // Detaching takes the mount out of the tree at once even if something in it is still open.
  ~Mount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same target a second time, and that could take away a mount lying
  // beneath it.
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }

 private:
  std::string target_;
  bool mounted_ = false;
  std::string why_;
};

// A read-only file system, the whole folder or a subfolder bound read-only
// into it: root cannot write there either.
TEST(PlanWithoutWriteAccess, ReadOnlyMounts) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  ScratchDir dir;
  const std::string folder = dir / "in";
  ::mkdir(folder.c_str(), 0755);
  // Declared after the scratch folder and before the bind mount: destruction runs backwards, so
  // the inner mount goes first, then this one, and the scratch folder last.
  Mount volume(folder, "zentaro-test", "tmpfs", 0, "size=1m");
  if (!volume.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << volume.why();
  // Written after the mount, which would hide files put into the folder before it.
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(folder + "/" + name, name);
  ::mkdir((folder + "/sub").c_str(), 0755);
  ::mkdir((folder + "/frozen").c_str(), 0755);
  const std::string frozen = folder + "/frozen";
  // Bound onto itself, the subfolder becomes a mount of its own and can have its own read-only
  // flag while the rest stays writable.
  Mount bound(frozen, frozen.c_str(), nullptr, MS_BIND);
  if (!bound.mounted()) GTEST_SKIP() << "cannot bind a folder here: " << bound.why();
  // A second call is needed because the kernel ignores the read-only flag in the call that makes
  // the bind.
  if (::mount(nullptr, frozen.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "cannot make a bound folder read-only here: " << std::strerror(errno);
  }
  {
    SCOPED_TRACE("subfolder bound read-only");
    EXPECT_EQ(plan_then_run(folder, "frozen/x\nsub/y\nz"),
              truthful({kNotWritable, kRenamed, kRenamed}));
  }
  // Without MS_BIND the flag applies to the file system itself and not to one mount of it.
  if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=1m") != 0) {
    GTEST_SKIP() << "cannot remount read-only here: " << std::strerror(errno);
  }
  {
    SCOPED_TRACE("whole file system read-only");
    // Two files are left in the folder itself.
    EXPECT_EQ(plan_then_run(folder, "p\nq"), truthful({kNotWritable, kNotWritable}));
  }
}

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
  // By either rule, and across a change of rule, which changes every row.
  bool chains = false;
  std::vector<std::string> lines(30, "x");
  auto text = [&] {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
  };
  NameList previous(text());
  kept.update(previous);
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
    for (std::size_t k = 0; k < kept.row_count(); ++k) before.push_back(kept.row(k, previous));
    const bool rule_changes = step % 100 == 99;
    if (rule_changes) {
      chains = !chains;
      kept.allow_chains(chains);
    }
    const std::size_t first_change = kept.update(names, first);
    if (rule_changes) {
      ASSERT_EQ(first_change, 0u);
    }
    // The rows before the first change it reports are as they were.
    for (std::size_t k = 0; k < first_change && k < kept.row_count(); ++k) {
      ASSERT_LT(k, before.size());
      ASSERT_EQ(kept.fate(k), before[k].fate) << "row " << k;
      ASSERT_EQ(kept.row(k, names).new_name, before[k].new_name) << "row " << k;
      ASSERT_EQ(kept.row(k, names).after, before[k].after) << "row " << k;
    }
    previous = names;
    RenamePlan fresh(listing);
    fresh.allow_chains(chains);
    fresh.update(names);
    SCOPED_TRACE("step " + std::to_string(step) + (chains ? ", chains" : ""));
    ASSERT_EQ(kept.row_count(), fresh.row_count());
    ASSERT_EQ(kept.extra_lines(), fresh.extra_lines());
    for (std::size_t k = 0; k < fresh.row_count(); ++k) {
      ASSERT_EQ(kept.fate(k), fresh.fate(k)) << "row " << k;
      ASSERT_EQ(kept.waits_on(k), fresh.waits_on(k)) << "row " << k;
      ASSERT_TRUE(kept.planned_for(k, names.name(k))) << "row " << k;
    }
  }
}

// Names typed and replaced leave names behind that no row aims at any more;
// once they pile up the plan drops them, and still plans as a fresh plan does.
TEST(RenamePlan, ManyNamesComeAndGoWithoutChangingThePlan) {
  ScratchDir dir;
  ::mkdir((dir / "sub").c_str(), 0700);
  constexpr int kFiles = 100;
  for (int i = 0; i < kFiles; ++i) write_file(dir / ("a" + std::to_string(i) + ".txt"), "");
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  std::mt19937 rng(11);
  RenamePlan kept(listing);
  std::vector<std::string> lines(kFiles, "x");
  // Counts up and is not reset, so a generated name does not come back, and each one typed over
  // leaves an unused name in the plan.
  int fresh_names = 0;
  // About a quarter of the names belong to files in the folder, a quarter are new in sub/, and
  // half are new in the folder itself.
  auto some_name = [&]() -> std::string {
    switch (rng() % 4) {
      case 0:
        return "a" + std::to_string(rng() % kFiles);  // another file's name
      case 1:
        return "sub/n" + std::to_string(fresh_names++);
      default:
        return "n" + std::to_string(fresh_names++);
    }
  };
  for (int step = 0; step < 1500; ++step) {
    std::size_t first = lines.size();
    // Every line at once now and then: planned in order rather than followed.
    const bool all = rng() % 4 == 0;
    // Steps that replace all 100 lines supply most of the new names: about 375 such steps with
    // three new names in four make some 28,000, against fewer than 2,000 from the small steps.
    for (int e = 0; e < (all ? kFiles : 2); ++e) {
      const std::size_t line = all ? static_cast<std::size_t>(e) : rng() % lines.size();
      lines[line] = some_name();
      first = std::min(first, line);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const NameList names(text);
    // The same kept plan takes in every step, so names left over from earlier steps would show
    // here if they still held a place.
    kept.update(names, first);
    RenamePlan fresh(listing);
    fresh.update(names);
    SCOPED_TRACE("step " + std::to_string(step));
    ASSERT_EQ(kept.row_count(), fresh.row_count());
    for (std::size_t k = 0; k < fresh.row_count(); ++k) {
      ASSERT_EQ(kept.fate(k), fresh.fate(k)) << "row " << k;
    }
  }
}

// A plan nobody waits for any longer stops being made when it is told to,
// in the index of its rows, in the reading of its folder or in the planning
// of its rows; one never told plans as a plan without the question does.
TEST(RenamePlan, GivesUpWhenToldTo) {
  ScratchDir dir;
  constexpr int kFiles = 20'000;
  std::string text;
  for (int i = 0; i < kFiles; ++i) {
    write_file(dir / ("IMG_" + std::to_string(10000 + i) + ".jpg"), "");
    text += "n" + std::to_string(i % 15000) + "\n";
  }
  const NameList names(text);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  RenamePlan whole(listing.opened_folder(), listing.shared_entries());
  whole.update(names);
  // Where each phase asks: the plan reads the folder itself (no other
  // entries given), after indexing the rows.
  int asks = 0;
  int stop_at = -1;
  const std::function<bool()> told = [&] { return stop_at >= 0 && asks++ >= stop_at; };
  const std::function<bool()> counted = [&] {
    ++asks;
    return false;
  };
  RenamePlan counting(listing.opened_folder(), listing.shared_entries(), nullptr, counted);
  const int asked_in_making = asks;
  counting.update(names, 0, counted);
  const int asked_in_all = asks;
  // The question is its calls' only: a later update, as the window makes
  // after an edit, asks nothing.
  std::string edited;
  for (int i = 0; i < kFiles; ++i) edited += "m" + std::to_string(i) + "\n";
  counting.update(NameList(edited));
  EXPECT_EQ(asks, asked_in_all);
  const int asked_indexing = (listing.count() + 4095) / 4096;
  ASSERT_LT(asked_indexing, asked_in_making);
  ASSERT_LT(asked_in_making, asked_in_all);
  struct Case {
    const char* label;
    int stop_at;
  };
  for (const Case& c : {Case{"never told", -1}, Case{"told at once", 0},
                        Case{"told while reading the folder", asked_indexing},
                        Case{"told while planning the rows", asked_in_making + 1}}) {
    SCOPED_TRACE(c.label);
    stop_at = c.stop_at;
    asks = 0;
    RenamePlan plan(listing.opened_folder(), listing.shared_entries(), nullptr, told);
    plan.update(names, 0, told);
    EXPECT_EQ(plan.abandoned(), c.stop_at >= 0);
    if (plan.abandoned()) {
      // Not asked again once it gave up.
      EXPECT_EQ(asks, c.stop_at + 1);
      continue;
    }
    ASSERT_EQ(plan.row_count(), whole.row_count());
    for (std::size_t k = 0; k < whole.row_count(); ++k) {
      ASSERT_EQ(plan.fate(k), whole.fate(k)) << "row " << k;
    }
  }
}

// Only the text is worked on, so none of these folders need to exist: in "a/b/../../c" the two
// steps up cancel a and b, and c is left.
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
