#include "core/batch_rename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/messages.h"
#include "tests/support/scratch_dir.h"

namespace zentaro {
namespace {

using testing::ScratchDir;
using testing::snapshot;
using testing::write_file;
using Names = std::vector<std::string>;

TEST(Extension, RunsFromTheLastDotAndKeepsItsCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"photo.JPG", ".JPG"},    {"archive.tar.gz", ".gz"}, {"README", ""},
      {".profile", ".profile"}, {"report.", "."},          {"a:b.txt", ".txt"},
      {"x.b\\c", ".b\\c"},      {"Фото.jpeg", ".jpeg"},    {"", ""},
  };
  for (const auto& [entry, extension] : cases) {
    EXPECT_EQ(extension_of(entry), extension) << entry;
  }
}

struct RunCase {
  const char* label;
  Names files;
  std::string names;  // the editor's text, LF breaks
  Names after;        // the folder's files after the run, sorted
  bool stopped;
};

// Keeps test names readable in CTest.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.label; }

class BatchRename : public ::testing::TestWithParam<RunCase> {};

// A file that appears only after the listing was filled shows whether the
// run read the folder again.
constexpr const char* kLateFile = "~late";

TEST_P(BatchRename, RenamesRowByRow) {
  const RunCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& name : c.files) write_file(dir / name, "content of " + name);
  ::mkdir((dir / "sub").c_str(), 0700);
  PosixFileServices files;
  FolderListing listing(files, dir.path(), "en_US");
  listing.fill();
  const Names listed = listing.entries();
  write_file(dir / kLateFile, "");

  bool stopped = false;
  try {
    run_batch_rename(NameList(c.names, "\n"), listing);
  } catch (const RenameStopped& error) {
    stopped = true;
    EXPECT_STREQ(error.what(), messages::kTooManyNames);
  }
  EXPECT_EQ(stopped, c.stopped);

  Names on_disk;
  for (const auto& [path, content] : snapshot(dir.path())) {
    if (path != kLateFile) on_disk.push_back(path);
  }
  Names expected = c.after;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(on_disk, expected);

  if (c.stopped) {
    EXPECT_EQ(listing.entries(), listed) << "a stopped run must not read the folder again";
  } else {
    Names relisted = files.list_files(dir.path());
    std::sort(relisted.begin(), relisted.end());
    Names shown = listing.entries();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, relisted) << "a complete run reads the folder again";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRename,
    ::testing::Values(
        RunCase{"empty_editor", {"a.txt", "b.txt"}, "", {"a.txt", "b.txt"}, false},
        RunCase{"fewer_names",
                {"a.txt", "b.txt", "c.txt"},
                "x\ny",
                {"x.txt", "y.txt", "c.txt"},
                false},
        RunCase{"more_names", {"a.txt", "b.txt"}, "x\ny\nz", {"x.txt", "y.txt"}, true},
        RunCase{"pairs_in_display_order",
                {"b.txt", "A.txt", "c.TXT"},
                "1\n2\n3",
                {"1.txt", "2.txt", "3.TXT"},
                false},
        RunCase{"one_trailing_break_ignored",
                {"a.txt", "b.txt"},
                "x\ny\n",
                {"x.txt", "y.txt"},
                false},
        RunCase{"second_trailing_break_is_empty_name",
                {"a.txt", "b.txt", "c.txt"},
                "x\ny\n\n",
                {"x.txt", "y.txt", ".txt"},
                false},
        RunCase{"empty_name_without_extension_stays", {"a", "b"}, "x\n\n", {"x", "b"}, false},
        RunCase{"name_of_a_later_file", {"a.txt", "b.txt"}, "b\nc", {"a.txt", "c.txt"}, false},
        RunCase{"extension_case_kept", {"IMG_1.JPG"}, "holiday", {"holiday.JPG"}, false},
        RunCase{"blank_name", {"a.txt"}, "   ", {"   .txt"}, false},
        RunCase{"duplicates_rename_only_the_first",
                {"a.txt", "b.txt", "c.txt"},
                "x\nx\nx",
                {"x.txt", "b.txt", "c.txt"},
                false},
        RunCase{"swap_fails_for_both", {"a.txt", "b.txt"}, "b\na", {"a.txt", "b.txt"}, false},
        RunCase{"slash_moves_into_existing_folder", {"a.txt"}, "sub/new", {"sub/new.txt"}, false},
        RunCase{"slash_into_missing_folder_refused", {"a.txt"}, "nope/new", {"a.txt"}, false},
        RunCase{"absolute_name_refused", {"a.txt"}, "/zentaro-escaped", {"a.txt"}, false},
        RunCase{"parent_folder_refused", {"a.txt", "b.txt"}, "../up\nx", {"a.txt", "x.txt"}, false},
        RunCase{"down_and_out_refused", {"a.txt"}, "sub/../../up", {"a.txt"}, false},
        RunCase{"down_and_back_allowed", {"a.txt"}, "sub/../back", {"back.txt"}, false},
        RunCase{"line_separator_refused",
                {"a.txt", "b.txt"},
                "x\xE2\x80\xA8y\nz",
                {"a.txt", "z.txt"},
                false},
        RunCase{"controls_refused",
                {"a.txt", "b.txt", "c.txt", "d.txt"},
                "x\fy\nx\vy\nx\ry\nx\xC2\x85y",
                {"a.txt", "b.txt", "c.txt", "d.txt"},
                false},
        RunCase{"last_extension_only", {"archive.tar.gz"}, "backup", {"backup.gz"}, false},
        RunCase{"no_files_and_a_name", {}, "x", {}, true}),
    [](const auto& info) { return std::string(info.param.label); });

// Seeded random folders and lists, run through the real file system: no file
// may ever be lost, duplicated, put outside the listed folder or anywhere but
// where its row says.
class RenameDataSafety : public ::testing::Test {
 protected:
  static std::string random_name(std::mt19937& rng, const Names& existing) {
    static const Names pool = {
        "a",      "A",          "b",          "photo",      "Photo",       "x y",
        "  ",     "",           ".hidden",    "sub/in",     "sub/a",       "nodir/x",
        "ж",      "\xFF\xFE",   "a.b",        "..",         ".",           "sub",
        "sub/",   "/",          "../x",       "../in/x",    "sub/../../x", "sub/../x",
        "out/x",  "out/../x",   "../../../../../../tmp/zentaro-x",         "a\xE2\x80\xA8" "b",
        "a\xE2\x80\xA9" "b",  "a\tb",       "a\fb",       "a\vb",        "a\rb",        "a\xC2\x85" "b",
        "a\x7F",  "a\x01"};
    std::uniform_int_distribution<int> pick(0, 9);
    int choice = pick(rng);
    if (choice < 3 && !existing.empty()) {
      std::string name = existing[rng() % existing.size()];
      return name.substr(0, name.rfind('.'));  // the stem of an existing file
    }
    if (choice == 3) return std::string(200 + rng() % 100, 'L');
    return pool[rng() % pool.size()];
  }

  static Names random_files(std::mt19937& rng) {
    static const Names pool = {"a.txt",    "A.TXT",   "b.txt",   "photo.jpg",   "Photo.JPG",
                               "noext",    ".hidden", "x y.png", "arch.tar.gz", "ж.txt",
                               "\xFF.bin", "a",       "report.", "a.b.txt",     "B"};
    std::set<std::string> chosen;
    std::size_t count = rng() % 9;
    while (chosen.size() < count) chosen.insert(pool[rng() % pool.size()]);
    return Names(chosen.begin(), chosen.end());
  }
};

TEST_F(RenameDataSafety, RandomRunsLoseNothingAndStayInTheFolder) {
  int cases = 2000;
  if (const char* env = std::getenv("ZENTARO_SAFETY_CASES")) cases = std::atoi(env);
  const char* support_names[] = {"native", "no_rename_flag", "no_hard_links", "no_openat2"};

  for (int seed = 1; seed <= cases; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", moves " + support_names[seed % 4]);
    std::mt19937 rng(seed);
    ScratchDir scratch;
    // The listed folder is in/; out/ beside it must never receive anything.
    const std::string dir = scratch / "in";
    ::mkdir(dir.c_str(), 0700);
    ::mkdir((scratch / "out").c_str(), 0700);
    write_file(scratch / "out/keep", "outside");
    Names created = random_files(rng);
    for (const std::string& name : created) write_file(dir + "/" + name, "content:" + name);
    if (rng() % 4 == 0) ::symlink("nowhere", (dir + "/dangling").c_str());
    ::symlink("../out", (dir + "/out").c_str());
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
    PosixFileServices files(calls);
    FolderListing listing(files, dir, "en_US");
    listing.fill();
    const Names rows = listing.entries();
    const auto before = snapshot(scratch.path());

    std::string text;
    std::size_t name_count = rng() % 10;
    for (std::size_t i = 0; i < name_count; ++i) {
      text += random_name(rng, rows);
      if (i + 1 < name_count || rng() % 2) text += "\n";
    }
    NameList list(text, "\n");
    bool stopped = false;
    try {
      run_batch_rename(list, listing);
    } catch (const RenameStopped&) {
      stopped = true;
    }
    ASSERT_EQ(stopped, list.count() > rows.size());

    const auto after = snapshot(scratch.path());
    if (std::getenv("ZENTARO_SAFETY_TRACE")) {
      for (const auto& [p, c] : before) std::cerr << "before " << p << " = " << c << "\n";
      for (std::size_t i = 0; i < list.count(); ++i) std::cerr << "name [" << list.name(i) << "]\n";
      for (const auto& [p, c] : after) std::cerr << "after " << p << " = " << c << "\n";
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
      if (k < list.count()) {
        std::string target =
            std::filesystem::path("in/" + std::string(list.name(k)) + std::string(extension_of(rows[k])))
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
