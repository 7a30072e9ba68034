#include "core/relative_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentaro {
namespace {

// The walk every path check shares: what keeps a file inside its folder.
TEST(PathWalker, WalksEveryPartAsTheKernelResolvesThemBeneathAFolder) {
  struct Case {
    std::string path;
    std::string steps;  // S stay, D down, U up, O climb out
    std::string plain;
    bool climbed_out;
  };
  const std::vector<Case> cases = {
      // group: plain names and folders
      {"x", "D", "x", false},
      {"sub/x", "DD", "sub/x", false},
      {"...", "D", "...", false},
      {".hidden", "D", ".hidden", false},
      // group: dots and empty parts
      {"./x", "SD", "x", false},
      {"sub//x", "DSD", "sub/x", false},
      {"sub/", "DS", "sub", false},
      {"", "S", "", false},
      {".", "S", "", false},
      {"/x", "SD", "x", false},  // absolute paths are refused before any walk
      // group: going up inside
      {"sub/../x", "DUD", "x", false},
      {"a/b/../../c", "DDUUD", "c", false},
      {"a/./b/..", "DSDU", "a", false},
      {"sub/..", "DU", "", false},
      // group: climbing above the top, even when coming back down
      {"..", "O", "", true},
      {"../x", "OD", "x", true},
      {"./../x", "SOD", "x", true},
      {"sub/../../x", "DUOD", "x", true},
      {"../../a/b", "OODD", "a/b", true},
      {"a/../../a", "DUOD", "a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.path + "\"");
    PathWalker walk(c.path);
    std::string steps;
    std::string joined_parts;
    while (walk.next()) {
      steps += "SDUO"[static_cast<int>(walk.step())];
      joined_parts += std::string(walk.part()) + "|";
    }
    EXPECT_EQ(steps, c.steps);
    EXPECT_EQ(walk.plain_path(), c.plain);
    EXPECT_EQ(walk.climbed_out(), c.climbed_out);
    // The parts as written, n + 1 of them for n slashes.
    std::string expected_parts = c.path;
    for (char& ch : expected_parts) {
      if (ch == '/') ch = '|';
    }
    EXPECT_EQ(joined_parts, expected_parts + "|");
    EXPECT_FALSE(walk.next());
  }
}

TEST(PathWalker, SplitsOffTheLastPartAndMakesPathsPlain) {
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> ends = {
      {"x", {"", "x"}}, {"sub/x", {"sub", "x"}}, {"a/b/", {"a/b", ""}}, {"/x", {"", "x"}}};
  for (const auto& [path, end] : ends) {
    SCOPED_TRACE(path);
    EXPECT_EQ(split_last_part(path).folder, end.first);
    EXPECT_EQ(split_last_part(path).leaf, end.second);
  }
  const std::vector<std::pair<std::string, std::string>> plain = {{"x", "x"},
                                                                  {"sub/x", "sub/x"},
                                                                  {"sub/../x", "x"},
                                                                  {"./sub//x", "sub/x"},
                                                                  {"a/b/../../c", "c"}};
  for (const auto& [name, made_plain] : plain)
    EXPECT_EQ(plain_relative_path(name), made_plain) << name;
}

}  // namespace
}  // namespace zentaro
