/*
 * Runs the template mode from the words of a command line to its printed answer, on real files in
 * a scratch folder. The helper parses the words, passes them to run_without_window and collects
 * both output streams and the status. The fixture makes three files with different metadata for
 * each test and points XDG_STATE_HOME at a second scratch folder, putting the old value back
 * afterwards. One test looks at a plan, the other at an applied run and a refused template.
 */
#include "cli/template_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/without_window.h"
#include "core/file_services.h"
#include "tests/support/exif_fixture.h"
#include "tests/support/scratch_dir.h"

namespace zentaro::cli {
namespace {

using testing::exif_jpeg;
using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;

// What the mode printed, each stream kept in memory.
struct Answer {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// Each call is a run of its own with new streams. Standard input is the test program's, which is
// fine as long as no case reads its names from "-".
Answer answer(const std::vector<std::string>& arguments) {
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE* out = ::open_memstream(&out_text, &out_size);
  std::FILE* err = ::open_memstream(&err_text, &err_size);
  PosixFileServices files;
  Answer got;
  got.status = run_without_window(parse_arguments(arguments), files, Console{stdin, out, err});
  // The text pointers and sizes of open_memstream are current only after a flush or a close, so
  // both streams are closed before their buffers are read.
  std::fclose(out);
  std::fclose(err);
  got.out.assign(out_text, out_size);
  got.err.assign(err_text, err_size);
  // Closing the stream leaves its buffer to the caller, so it is freed here, once the text has
  // been copied.
  std::free(out_text);
  std::free(err_text);
  return got;
}

// U+2068 and U+2069 around a name, as the plan's lines show it.
std::string shown(const std::string& name) { return "\u2068" + name + "\u2069"; }

// The runs' journal goes to a scratch folder of the test's own.
class TemplateOnTheCommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string on the next line because setenv may invalidate the pointer that getenv
    // returned.
    const char* state = std::getenv("XDG_STATE_HOME");
    saved_state_ = state ? std::optional<std::string>(state) : std::nullopt;
    ::setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    write_file(dir_ / "IMG_0007.jpg",
               exif_jpeg({.original = "2021:05:01 14:03:09", .model = "Canon EOS 5D"}));
    write_file(dir_ / "IMG_0008.JPG", exif_jpeg({.original = "2020:02:29 00:00:00"}, false));
    write_file(dir_ / "notes.txt", "text");
  }
  // Unset and empty are different states of a variable, so one that was absent before is removed
  // again rather than set to "".
  void TearDown() override {
    if (saved_state_) {
      ::setenv("XDG_STATE_HOME", saved_state_->c_str(), 1);
    } else {
      ::unsetenv("XDG_STATE_HOME");
    }
  }
  ScratchDir dir_;
  // Kept apart from dir_, so that files written for the journal never appear among those being
  // listed and renamed.
  ScratchDir state_;
  std::optional<std::string> saved_state_;
};

// Starting at 10 with step -3 the counter gives 10, 7 and 4, padded to two digits as 10, 07 and
// 04. Where the date and model are empty, the blanks around them remain, hence the two leading
// blanks in "  07.JPG". Empty fields are reported on the error stream and leave the status at 0.
TEST_F(TemplateOnTheCommandLine, PlansTheNamesAndTellsTheEmptyFields) {
  const Answer plan = answer({"--template", "{taken:%Y-%m-%d} {model} {n:2}", "--start", "10",
                              "--step", "-3", dir_.path()});
  EXPECT_EQ(plan.status, 0);
  EXPECT_EQ(plan.out, shown("IMG_0007.jpg") + " → " + shown("2021-05-01 Canon EOS 5D 10.jpg") +
                          "\n" + shown("IMG_0008.JPG") + " → " + shown("  07.JPG") + "\n" +
                          shown("notes.txt") + " → " + shown("  04.txt") + "\n" +
                          "Будет переименовано: 3 из 3\n");
  EXPECT_EQ(plan.err, "zentaro: строка 2 (" + shown("IMG_0008.JPG") +
                          "): пусты поля {taken:%Y-%m-%d} {model}\n"
                          "zentaro: строка 3 (" +
                          shown("notes.txt") + "): пусты поля {taken:%Y-%m-%d} {model}\n");
}

// For IMG_0007 the pattern's group gives 0007 and characters 1 to 2 give IM, together 0007IM. In
// notes nothing matches, so that part is empty and just "no" is left.
TEST_F(TemplateOnTheCommandLine, RenamesWithApplyAndRefusesABadPattern) {
  const Answer run = answer({"--template", "{name:/_(\\d+)/}{name:1-2}", "--apply", dir_.path()});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> names;
  for (const auto& [name, bytes] : snapshot(dir_.path())) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"0007IM.jpg", "0008IM.JPG", "no.txt"}));

  // The first field takes 10 characters and the blank is the 11th, so the unknown field starts at
  // character 12. The refusal gives status 2 and prints no plan.
  const Answer refused = answer({"--template", "{taken:%Y} {camera}", dir_.path()});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find(shown("{camera}") + " (знак 12)"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace zentaro::cli
