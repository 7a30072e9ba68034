/*
 * Gives tests a real folder on disk and small helpers to fill it and read it back. ScratchDir
 * makes the folder and removes it again, while the free functions work on any path. The helpers
 * that try something a file system may refuse answer false and clean up after themselves, whereas
 * write_file and the constructor throw, as a test cannot go on without them.
 */
#include "tests/support/scratch_dir.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace zentaro::testing {

ScratchDir::ScratchDir(Use use) {
  // A user's journal stays on their own disk while the folder may be on a
  // share whose client cannot hold one (smbnetfs fails appends).
  const char* journals = std::getenv("ZENTARO_TEST_JOURNAL_DIR");
  const char* tmp =
      use == Use::kJournal && journals && *journals ? journals : std::getenv("TMPDIR");
  // An empty variable counts as unset. mkdtemp needs the six X at the end and writes the chosen
  // name over them in place.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zentaro-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // Resolves links in TMPDIR, so paths built from path() compare equal to resolved ones.
  path_ = fs::canonical(pattern).string();
}

ScratchDir::~ScratchDir() {
  std::error_code error;
  // Tests may leave read-only folders behind.
  for (auto it = fs::recursive_directory_iterator(path_, error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Rights are added before the iterator steps into the folder, which it could not list
    // otherwise. Links are skipped because permissions() would follow them and change a folder
    // outside.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }
  fs::remove_all(path_, error);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool make_link(const std::string& target, const std::string& path) {
  if (::symlink(target.c_str(), path.c_str()) != 0) return false;
  // One byte longer than the target, so that a longer text read back shows as different instead of
  // being cut to match.
  std::string read_back(target.size() + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), read_back.data(), read_back.size());
  if (length >= 0 && read_back.substr(0, static_cast<std::size_t>(length)) == target) return true;
  ::unlink(path.c_str());
  return false;
}

bool try_write_file(const std::string& path, const std::string& bytes) {
  // O_EXCL refuses an existing file, so the unlink below can only remove what this call made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  // close comes first so that it runs even after a short write; it may also be what reports a
  // failed write.
  if (::close(fd) == 0 && written) return true;
  ::unlink(path.c_str());
  return false;
}

// A file that cannot be opened reads as empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
       ++it) {
    std::string relative = it->path().lexically_relative(folder).string();
    // Asked first, because is_regular_file and is_directory follow links and would show the target
    // instead.
    if (it->is_symlink()) {
      files[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      files[relative] = read_file(it->path().string());
    } else if (!it->is_directory()) {
      files[relative] = "<special>";  // opening a FIFO would wait for a writer
    }
  }
  return files;
}

}  // namespace zentaro::testing
