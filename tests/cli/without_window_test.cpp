/*
 * Drives run_without_window the way a shell would: words and standard input go in, a status and
 * two texts come out. The helper builds temporary streams around each call and can swap in other
 * file services, which one test uses to make a single move fail. The tests go from answers that
 * need no folder, through plans, applied runs and swaps, to a run cut short and a journal that has
 * reached its limit. The last two redirect XDG_STATE_HOME for their runs and restore it before
 * checking the results.
 */
#include "cli/without_window.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "core/run_journal.h"
#include "core/shown_name.h"
#include "tests/support/scratch_dir.h"

namespace zentaro::cli {
namespace {

struct Answer {
  // Empty when the arguments ask for the window: there is then no exit status to report.
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Takes over the stream and closes it, so it can be called once for each file.
std::string read_back(std::FILE* file) {
  // Goes back to the start and flushes what was written; C requires such a step between writing
  // and reading on the same stream.
  std::rewind(file);
  std::string text;
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, got);
  std::fclose(file);
  return text;
}

// The input stands in for standard input and matters to calls that name "-" as their list. If
// given, the services in `through` make the moves, and the caller keeps ownership of them.
Answer answer(const std::vector<std::string>& arguments, const std::string& input = {},
              FileServices* through = nullptr) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  // Without this the run would start reading at the end of the input and find no names.
  std::rewind(in);
  PosixFileServices real;
  FileServices& files = through ? *through : real;
  Answer got;
  got.status = run_without_window(parse_arguments(arguments), files, Console{in, out, err});
  std::fclose(in);
  got.out = read_back(out);
  got.err = read_back(err);
  return got;
}

TEST(RunWithoutWindow, AnswersWhatNeedsNoFolder) {
  const Answer window = answer({"photos"});
  // No status and no output: the decision to open a window is left to the caller.
  EXPECT_EQ(window.status, std::nullopt);
  EXPECT_EQ(window.out + window.err, "");

  const Answer help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usage_text());
  // Searching backwards from position 0 can match only at the start, so this tests how the text
  // begins.
  EXPECT_EQ(help.out.rfind("Использование: zentaro [ПАПКА]\n", 0), 0u);

  const Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zentaro " ZENTARO_VERSION "\n");

  const Answer wrong = answer({"a", "--apply"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err,
            "zentaro: --apply задаётся только с --names СПИСОК или --template ШАБЛОН (см. zentaro "
            "--help)\n");
}

TEST(RunWithoutWindow, PlansFromTheGivenInputAndRunsOnlyWhenAsked) {
  testing::ScratchDir dir;
  testing::write_file(dir / "b.txt", "b");
  // Written after b.txt on purpose: the names must pair with the files in listing order, not in
  // the order of creation.
  testing::write_file(dir / "a.txt", "a");
  const std::string plan =
      "\u2068a.txt\u2069 → \u2068один.txt\u2069\n\u2068b.txt\u2069: имя не меняется\n";

  // The first line renames a.txt, keeping its extension; the second repeats b.txt's own name,
  // which counts as unchanged and leaves the status at 0.
  const Answer dry = answer({"--names", "-", dir.path()}, "один\nb\n");
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            plan + "Будет переименовано: 1 из 2; останутся как есть: 1 (имя не меняется: 1)\n");
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "a");

  // Prints the same row lines as the plan; the summary changes its tense and the file really
  // moves.
  const Answer run = answer({"--apply", "--names", "-", dir.path()}, "один\nb\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, plan + "Переименовано: 1 из 2; остались как есть: 1 (имя не меняется: 1)\n");
  EXPECT_EQ(testing::read_file(dir / "один.txt"), "a");
}

// With --chains a swap is planned and run; without, both rows stay. The
// plan's lines are the window's tooltips.
TEST(RunWithoutWindow, SwapsOnlyWithChains) {
  testing::ScratchDir dir;
  testing::write_file(dir / "a.txt", "a");
  testing::write_file(dir / "b.txt", "b");
  const Answer refused = answer({"--names", "-", dir.path()}, "b\na\n");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.substr(0, refused.out.find('\n')), "\u2068a.txt\u2069: имя уже занято");

  // Each row names the other as the one that has to move first, which is how a two-file cycle
  // reads.
  const std::string plan =
      "\u2068a.txt\u2069 → \u2068b.txt\u2069, после \u2068b.txt\u2069\n"
      "\u2068b.txt\u2069 → \u2068a.txt\u2069, после \u2068a.txt\u2069\n";
  const Answer dry = answer({"--chains", "--names", "-", dir.path()}, "b\na\n");
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out, plan + "Будет переименовано: 2 из 2\n");
  const Answer json = answer({"--chains", "--json", "--names", "-", dir.path()}, "b\na\n");
  EXPECT_NE(json.out.find("\"fate\":\"renamed\",\"after\":\"b.txt\""), std::string::npos)
      << json.out;

  const Answer run = answer({"--chains", "--apply", "--names", "-", dir.path()}, "b\na\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Both names exist before and after a swap, so only the contents can show that it took place.
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "b");
  EXPECT_EQ(testing::read_file(dir / "b.txt"), "a");
}

// A share whose server went away midway: the rows after stay, counted as not
// gone through, and the run says why it ended.
TEST(RunWithoutWindow, EndsARunWhereTheFolderStopsAnswering) {
  testing::ScratchDir dir;
  testing::ScratchDir state;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) testing::write_file(dir / name, name);
  const char* state_before = std::getenv("XDG_STATE_HOME");
  // Copies the value, because setenv may invalidate the pointer; afterwards state_before serves
  // just to tell whether the variable was set.
  const std::string kept = state_before ? state_before : "";
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  MoveSyscalls calls = MoveSyscalls::real();
  // The capture takes the real call before the assignment replaces it, so the wrapper does not end
  // up calling itself.
  calls.renameat2 = [real = calls.renameat2](int a, const char* from, int b, const char* to,
                                             unsigned flags) {
    if (std::string(to) != "два.txt") return real(a, from, b, to, flags);
    // Imitates the failing system call in full: -1 as the result and the reason in errno. Just the
    // move to "два.txt" is hit, so the first row succeeds.
    errno = EIO;
    return -1;
  };
  PosixFileServices failing(calls);
  const Answer run = answer({"--apply", "--names", "-", dir.path()}, "один\nдва\nтри\n", &failing);
  if (state_before) {
    ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  // The message is taken from the C library, as its wording is not the same on every system or in
  // every locale.
  const std::string io_error = std::strerror(EIO);
  EXPECT_EQ(run.status, 1);
  // The three rows are counted once each: one renamed, one stayed with the error as its reason,
  // one not reached.
  EXPECT_EQ(run.out, shown_name("a.txt") + " → " + shown_name("один.txt") + "\n" +
                         shown_name("b.txt") + ": " + io_error + "\n" + shown_name("c.txt") +
                         ": не пройдено\n" + "Переименовано: 1 из 3; остались как есть: 1 (" +
                         io_error + ": 1); остановлено, не пройдено: 1\n");
  EXPECT_EQ(run.err,
            "zentaro: Папка перестала отвечать: " + shown_name(dir.path()) + ": " + io_error + "\n");
  EXPECT_EQ(testing::read_file(dir / "c.txt"), "c.txt");
}

// The journal keeps a folder's newest runs; the run that makes it drop one
// that could still be taken back says so, and only that run.
TEST(RunWithoutWindow, WarnsWhenTheOldestRunsCanNoLongerBeTakenBack) {
  testing::ScratchDir dir;
  testing::ScratchDir state;
  testing::write_file(dir / "a.txt", "a");
  const char* state_before = std::getenv("XDG_STATE_HOME");
  const std::string kept = state_before ? state_before : "";
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  // Read from the journal's default limits, so the test follows when that number changes.
  const std::size_t kept_runs = JournalLimits{}.runs;
  std::vector<Answer> runs;
  // The bound is included, which makes one run more than the journal keeps.
  for (std::size_t k = 0; k <= kept_runs; ++k) {
    // The names alternate, a.txt to b.txt and back, so that each run really renames the file and
    // has something to take back.
    runs.push_back(answer({"--apply", "--names", "-", dir.path()}, k % 2 ? "a\n" : "b\n"));
  }
  if (state_before) {
    ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_STATE_HOME");
  }
  for (std::size_t k = 0; k < kept_runs; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(runs[k].status, 0);
    EXPECT_EQ(runs[k].err, "");
  }
  // The warning goes to the error stream and leaves the status at 0, since the renaming itself
  // succeeded.
  EXPECT_EQ(runs.back().status, 0);
  EXPECT_EQ(runs.back().err,
            "zentaro: предупреждение: самые старые переименования в этой папке больше нельзя "
            "отменить\n");
}

}  // namespace
}  // namespace zentaro::cli
