/*
 * Answers path-based questions about files and folders with direct POSIX calls and standard
 * library streams. Failure mostly comes back as an empty result, false or nullopt, while read_file
 * also keeps an error number. Folders are either enumerated through a descriptor opened for that
 * one call, or handed out as a handle that is given the stored syscalls and clock. Relative paths
 * depend on the process-wide current directory, except in create_directories, which takes its own
 * base.
 */
#include "core/file_services.h"

#include "core/folder_reading.h"
#include "core/mount_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace zentaro {

using posix::EntryKind;
using posix::UniqueFd;
using posix::entries_of_kind;
using posix::for_each_entry;
using posix::kind_of;

// Goes through the virtual open_folder, so an implementation gets this listing by supplying that
// method; the handle is gone on return.
std::vector<std::string> FileServices::list_files(const std::string& folder) {
  std::unique_ptr<FolderHandle> handle = open_folder(folder);
  return handle ? handle->list_files() : std::vector<std::string>();
}
PosixFileServices::PosixFileServices(MoveSyscalls syscalls, FolderClock clock)
    : syscalls_(std::move(syscalls)), clock_(std::move(clock)) {}

std::string PosixFileServices::current_dir() {
  std::string buffer(PATH_MAX, '\0');
  // ERANGE means the path did not fit, so the buffer doubles, say from 4096 to 8192, and the call
  // is repeated.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  // Cuts the zero padding, which would otherwise count as part of the string and spoil comparisons
  // and joins.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool PosixFileServices::set_current_dir(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

std::vector<std::string> PosixFileServices::list_folders(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return {};
  return entries_of_kind(fd.get(), EntryKind::kFolder);
}

FolderEntries PosixFileServices::list_entries(const std::string& folder) {
  FolderEntries entries;
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return entries;
  for_each_entry(fd.get(), [&](int dirfd, const dirent& entry) {
    switch (kind_of(dirfd, entry.d_name, entry.d_type)) {
      case EntryKind::kFile:
        entries.files.emplace_back(entry.d_name);
        break;
      case EntryKind::kFolder:
        entries.folders.emplace_back(entry.d_name);
        break;
      case EntryKind::kOther:
        break;
    }
  });
  return entries;
}

bool PosixFileServices::is_folder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> PosixFileServices::mount_points() {
  // Files in /proc report no useful size, so the table is read until the stream ends.
  std::ifstream mounts("/proc/self/mounts", std::ios::binary);
  std::string table((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
  return real_mount_points(table);
}

std::unique_ptr<FolderHandle> PosixFileServices::open_folder(const std::string& folder) {
  return open_folder_handle(folder, syscalls_, clock_);
}

ReadResult PosixFileServices::read_file(const std::string& path, std::size_t max_bytes) {
  ReadResult result;
  // Clears the bytes too, so a read that fails halfway hands out no partial content.
  const auto cannot_open = [&result](int error) {
    result.status = ReadResult::Status::kCannotOpen;
    result.error = error;
    result.bytes.clear();
    return result;
  };
  // Non-blocking, so that nothing is waited for before its kind is known.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return cannot_open(errno);
  if (S_ISDIR(st.st_mode)) return cannot_open(EISDIR);
  if (S_ISFIFO(st.st_mode)) {
    // Opened again to wait for a named FIFO's writer, as `< fifo` does; a
    // pipe (`<(...)`, /dev/fd/N) never waits.
    fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
    // The path may lead to something else by now, so st must describe the descriptor that is read
    // below.
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return cannot_open(errno);
  } else if (S_ISCHR(st.st_mode)) {
    // Clears only O_NONBLOCK and keeps the other flags; with it set, a terminal without input
    // would fail with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
      return cannot_open(errno);
  } else if (!S_ISREG(st.st_mode)) {
    return cannot_open(EINVAL);
  }
  // A stream's size says nothing: it is read in big steps up to the cap.
  const bool stream = !S_ISREG(st.st_mode);
  std::size_t expected = stream ? 0 : static_cast<std::size_t>(st.st_size);
  if (expected > max_bytes) {
    result.status = ReadResult::Status::kTooLarge;
    return result;
  }
  // One byte of room past the expected size tells a file that grew.
  std::string& bytes = result.bytes;
  // A 10-byte file gets 11 bytes: one read fills 10, and the next returns 0 in the spare byte,
  // which proves the end.
  bytes.resize(stream ? std::min<std::size_t>(max_bytes + 1, 1 << 16) : expected + 1);
  std::size_t filled = 0;
  for (;;) {
    // With a cap of 100000 a stream's buffer goes from 65536 to 100001 bytes; once that is full,
    // the cap is exceeded and reading stops. A regular file reporting size 0 starts at 1 byte and
    // doubles.
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) break;
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      // A signal came before any data, so filled still holds and the same read is repeated.
      if (errno == EINTR) continue;
      return cannot_open(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  // Exactly max_bytes is still accepted; only the extra byte makes it too large.
  if (filled > max_bytes) {
    result.status = ReadResult::Status::kTooLarge;
    bytes.clear();
  }
  return result;
}

bool PosixFileServices::create_directories(const std::string& base, const std::string& path) {
  // An empty path joined to base would name base itself and report success without creating
  // anything.
  if (path.empty()) return false;
  std::filesystem::path target(path);
  if (target.is_relative()) target = std::filesystem::path(base) / target;
  std::error_code error;
  std::filesystem::create_directories(target, error);
  // Asks for the end state because create_directories returns false for a folder that already
  // existed.
  return std::filesystem::is_directory(target, error);
}

std::optional<EntryDetails> PosixFileServices::details(const std::string& path) {
  struct stat st;
  EntryDetails details;
  if (::stat(path.c_str(), &st) != 0) {
    // stat follows links, so its failure may concern only the target; lstat looks at the entry
    // itself.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    details.kind = EntryDetails::Kind::kDanglingLink;
  } else {
    details.kind = S_ISREG(st.st_mode)   ? EntryDetails::Kind::kFile
                   : S_ISDIR(st.st_mode) ? EntryDetails::Kind::kFolder
                                         : EntryDetails::Kind::kOther;
  }
  // For a dangling link st comes from lstat, so the size is the length of its target text: 8 for a
  // link to "gone.txt".
  details.size = static_cast<std::uint64_t>(st.st_size);
  details.modified = static_cast<std::int64_t>(st.st_mtime);
  return details;
}

}  // namespace zentaro
