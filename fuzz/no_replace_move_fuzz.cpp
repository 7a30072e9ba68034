// Runs of no-replace moves with names from the fuzzer on a scratch folder:
// whatever the names, every file keeps its content, exactly once, inside the
// folder; nothing beside the folder changes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/file_services.h"
#include "core/relative_path.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using zentaro::testing::snapshot;
using zentaro::testing::write_file;

// The folder in/ and, beside it, out/; made afresh for every input.
void make_folder(const std::string& root) {
  std::error_code error;
  fs::remove_all(root + "/in", error);
  fs::remove_all(root + "/out", error);
  fs::create_directories(root + "/in/sub");
  fs::create_directories(root + "/out");
  write_file(root + "/out/keep", "outside");
  for (const char* name : {"a.txt", "B.TXT", ".hidden", "noext", "x.tar.gz"}) {
    write_file(root + "/in/" + name, std::string("content of ") + name);
  }
  write_file(root + "/in/sub/d.txt", "content of sub/d.txt");
  ::symlink("../out", (root + "/in/out_link").c_str());
  ::symlink("nowhere", (root + "/in/dangling").c_str());
  ::symlink("a.txt", (root + "/in/file_link").c_str());
}

zentaro::MoveSyscalls syscalls_for(uint8_t mode) {
  zentaro::MoveSyscalls calls = zentaro::MoveSyscalls::real();
  if (mode & 1) {
    calls.renameat2 = [](int, const char*, int, const char*, unsigned) {
      errno = EINVAL;
      return -1;
    };
  }
  if (mode & 2) {
    calls.linkat = [](int, const char*, int, const char*, int) {
      errno = EPERM;
      return -1;
    };
  }
  if (mode & 4) {
    calls.openat2 = [](int, const char*, std::uint64_t, std::uint64_t) {
      errno = ENOSYS;
      return -1;
    };
  }
  return calls;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const zentaro::testing::ScratchDir scratch;
  const std::string& root = scratch.path();
  if (size == 0) return 0;
  make_folder(root);
  const auto before = snapshot(root);
  // What every entry should hold after the moves, by what each move says it did.
  auto expected = before;
  auto move_expected = [&](const std::string& from, const std::string& to) {
    auto node = expected.extract("in/" + from);
    if (node.empty()) std::abort();  // a listed file the snapshot did not see
    node.key() = "in/" + to;
    if (!expected.insert(std::move(node)).inserted) std::abort();  // the move replaced a file
  };

  zentaro::PosixFileServices files(syscalls_for(data[0]));
  auto folder = files.open_folder(root + "/in");
  if (!folder) std::abort();
  // Then moves: [which listed file][length][new name].
  for (size_t at = 1; at + 2 <= size;) {
    std::vector<std::string> listed = folder->list_files();
    std::sort(listed.begin(), listed.end());
    const uint8_t pick = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const std::string to(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
    if (listed.empty()) break;
    const std::string& from = listed[pick % listed.size()];
    const zentaro::MoveOutcome outcome = folder->move_no_replace(from, to);
    if (!outcome.left_at.empty()) std::abort();  // only a failing file system strands a file
    if (outcome.error == 0 && from != to) move_expected(from, zentaro::plain_relative_path(to));
  }

  // Each file is where its moves put it, and nowhere else: none lost,
  // duplicated, overwritten, outside the folder, or stranded at a temporary
  // name (whatever the names the fuzzer chose look like).
  if (snapshot(root) != expected) std::abort();
  return 0;
}
