#include "cli/without_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "tests/support/scratch_dir.h"

namespace zentaro::cli {
namespace {

struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

std::string read_back(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char chunk[4096];
  while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) text.append(chunk, got);
  std::fclose(file);
  return text;
}

Answer answer(const std::vector<std::string>& arguments, const std::string& input = {}) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), in);
  std::rewind(in);
  PosixFileServices files;
  Answer got;
  got.status = run_without_window(parse_arguments(arguments), files, Console{in, out, err});
  std::fclose(in);
  got.out = read_back(out);
  got.err = read_back(err);
  return got;
}

TEST(RunWithoutWindow, AnswersWhatNeedsNoFolder) {
  const Answer window = answer({"photos"});
  EXPECT_EQ(window.status, std::nullopt);
  EXPECT_EQ(window.out + window.err, "");

  const Answer help = answer({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, usage_text());
  EXPECT_EQ(help.out.rfind("Использование: zentaro [ПАПКА]\n", 0), 0u);

  const Answer version = answer({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "zentaro " ZENTARO_VERSION "\n");

  const Answer wrong = answer({"a", "--apply"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "zentaro: --apply задаётся только с --names СПИСОК (см. zentaro --help)\n");
}

TEST(RunWithoutWindow, PlansFromTheGivenInputAndRunsOnlyWhenAsked) {
  testing::ScratchDir dir;
  testing::write_file(dir / "b.txt", "b");
  testing::write_file(dir / "a.txt", "a");
  const std::string plan =
      "\u2068a.txt\u2069 → \u2068один.txt\u2069\n\u2068b.txt\u2069: имя не меняется\n";

  const Answer dry = answer({"--names", "-", dir.path()}, "один\nb\n");
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out,
            plan + "Будет переименовано: 1 из 2; останутся как есть: 1 (имя не меняется: 1)\n");
  EXPECT_EQ(dry.err, "");
  EXPECT_EQ(testing::read_file(dir / "a.txt"), "a");

  const Answer run = answer({"--apply", "--names", "-", dir.path()}, "один\nb\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, plan + "Переименовано: 1 из 2; остались как есть: 1 (имя не меняется: 1)\n");
  EXPECT_EQ(testing::read_file(dir / "один.txt"), "a");
}

}  // namespace
}  // namespace zentaro::cli
