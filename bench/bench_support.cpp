/*
 * Sets up what the benchmarks measure on and against: scratch folders, files to rename, the text
 * of a name list and a bare rename loop. File names come out shuffled while list lines count
 * upward, and rename_pairs joins a filled listing to a list row by row. The resulting pairs drive
 * the loops that serve as the floor for the real run.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <stdexcept>

#include "core/batch_rename.h"
#include "core/folder_listing.h"
#include "core/name_list.h"

namespace zentaro::bench {

BenchDir::BenchDir() {
  // ZENTARO_BENCH_DIR puts the folders on a file system of one's choice.
  const char* chosen = std::getenv("ZENTARO_BENCH_DIR");
  // A variable set to an empty string counts as unset here, and for TMPDIR below.
  std::string base = chosen && *chosen                           ? chosen
                     : std::filesystem::is_directory("/dev/shm") ? "/dev/shm"
                                                                 : "";
  if (base.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    base = tmp && *tmp ? tmp : "/tmp";
  }
  // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string of its
  // own.
  std::string pattern = base + "/zentaro-bench-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

BenchDir::~BenchDir() {
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::vector<std::string> photo_names(std::size_t count) {
  std::vector<std::string> names(count);
  char buffer[32];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, "IMG_%06zu.JPG", i + 1);
    names[i] = buffer;
  }
  // The fixed seed repeats the same order on every run, which keeps timings comparable.
  std::shuffle(names.begin(), names.end(), std::mt19937(42));
  return names;
}

void create_files(const std::string& folder, const std::vector<std::string>& names) {
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir < 0) throw std::runtime_error("cannot open " + folder);
  for (const std::string& name : names) {
    // O_EXCL makes a name that already exists an error, so names must be unique and new to the
    // folder.
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + name);
    ::close(fd);
  }
  ::close(dir);
}

void empty_folder(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::remove_all(entry.path());
  }
}

std::string name_list_text(std::size_t count) {
  std::string text;
  // "Holiday 000001\n" takes 15 bytes and a seven-digit number 16, so the text is not reallocated
  // up to 9,999,999 lines.
  text.reserve(count * 16);
  char buffer[32];
  for (std::size_t i = 0; i < count; ++i) {
    int length = std::snprintf(buffer, sizeof buffer, "Holiday %06zu\n", i + 1);
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text;
}

RenamePairs rename_pairs(const FolderListing& listing, const NameList& names) {
  RenamePairs pairs;
  // Surplus files or surplus names get no pair.
  const std::size_t rows = std::min(listing.count(), names.count());
  pairs.reserve(rows);
  for (std::size_t k = 0; k < rows; ++k) {
    pairs.emplace_back(listing.entry(k), new_name_for(names.name(k), listing.entry(k)));
  }
  return pairs;
}

double bare_rename_seconds(const std::string& folder, const RenamePairs& pairs) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) throw std::runtime_error("cannot open " + folder);
  const auto start = Clock::now();
  for (const auto& [from, to] : pairs) {
    ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
  }
  // Read before the close, so only the renames are timed.
  const double seconds = seconds_since(start);
  ::close(dir);
  return seconds;
}

}  // namespace zentaro::bench
