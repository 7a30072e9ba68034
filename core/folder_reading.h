#pragma once

// Reading an open folder's entries through the POSIX calls, as the folder
// handle and the file services both do.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace zentaro::posix {

/// A file descriptor closed when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

enum class EntryKind { kFile, kFolder, kOther };

/// What the entry `name` of the open folder `dirfd` is, from its readdir
/// type (`DT_UNKNOWN`: from its lstat). A link to a folder is a folder; any
/// other link, dangling ones included, is a file.
EntryKind kind_of(int dirfd, const char* name, unsigned char type);

// Calls `visit(dirfd, entry)` for every entry of the open folder `dirfd` but
// "." and "..". Reads through an open file of its own: a duplicate would share
// the read position with any other thread reading the same folder.
template <typename Visit>
void for_each_entry(int dirfd, Visit visit) {
  int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    visit(fd, *entry);
  }
  ::closedir(dir);
}

/// The names of the entries of `dirfd` that are of kind `wanted`.
std::vector<std::string> entries_of_kind(int dirfd, EntryKind wanted);

/// Every entry name of `dirfd`, "." and ".." excepted.
std::vector<std::string> real_entry_names(int dirfd);

}  // namespace zentaro::posix
