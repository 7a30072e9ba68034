#include "core/file_services.h"

#include "core/mount_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace zentaro {
namespace {

int real_renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                   unsigned int flags) {
  return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

int real_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Errors by which a file system says it lacks the operation, not that the
// operation is refused on its merits.
bool is_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

class PosixRenameFolder final : public RenameFolder {
 public:
  PosixRenameFolder(int dirfd, MoveSyscalls syscalls) : dir_(dirfd), syscalls_(syscalls) {
    long name_max = ::fpathconf(dirfd, _PC_NAME_MAX);
    name_max_ = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
  }

  int move_no_replace(const std::string& from, const std::string& to) override {
    if (from == to) return 0;
    // Names are relative to this folder: an absolute one would move the file
    // out of it to wherever the path points.
    if (!to.empty() && to.front() == '/') return EINVAL;
    // The system would stop reading the name at a zero byte: another name.
    if (to.find('\0') != std::string::npos) return EINVAL;
    if (has_overlong_part(to)) return ENAMETOOLONG;
    int err = move_once(from.c_str(), to.c_str());
    if (err == EEXIST && same_file(from.c_str(), to.c_str())) {
      // A case-insensitive file system sees the new spelling as the file
      // itself; go round through a free name so the change still happens.
      return move_via_temporary(from, to);
    }
    return err;
  }

 private:
  bool has_overlong_part(const std::string& path) const {
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      if (slash - start > name_max_) return true;
      start = slash + 1;
    }
    return false;
  }

  bool same_file(const char* a, const char* b) const {
    struct stat sa, sb;
    if (::fstatat(dir_.get(), a, &sa, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (::fstatat(dir_.get(), b, &sb, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  int move_via_temporary(const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = ".zentaro-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      int err = move_once(from.c_str(), temp.c_str());
      if (err == EEXIST) continue;
      if (err != 0) return err;
      err = move_once(temp.c_str(), to.c_str());
      if (err != 0) move_once(temp.c_str(), from.c_str());
      return err;
    }
    return EEXIST;
  }

  // One no-replace move, by the best means the file system offers.
  int move_once(const char* from, const char* to) {
    if (syscalls_.renameat2(dir_.get(), from, dir_.get(), to, RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (!is_unsupported(err)) return err;

    if (syscalls_.linkat(dir_.get(), from, dir_.get(), to, 0) == 0) {
      if (::unlinkat(dir_.get(), from, 0) == 0) return 0;
      err = errno;
      ::unlinkat(dir_.get(), to, 0);  // the link just made; the file stays at `from`
      return err;
    }
    err = errno;
    if (err != EPERM && err != EMLINK && !is_unsupported(err)) return err;

    // No hard links here: reserve the new name with a placeholder of our own,
    // so the plain rename can only ever replace that.
    int fd = ::openat(dir_.get(), to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    if (::renameat(dir_.get(), from, dir_.get(), to) == 0) return 0;
    err = errno;
    ::unlinkat(dir_.get(), to, 0);
    return err;
  }

  UniqueFd dir_;
  MoveSyscalls syscalls_;
  std::size_t name_max_ = NAME_MAX;
};

}  // namespace

MoveSyscalls MoveSyscalls::real() { return MoveSyscalls{&real_renameat2, &real_linkat}; }

PosixFileServices::PosixFileServices(MoveSyscalls syscalls) : syscalls_(syscalls) {}

std::string PosixFileServices::current_dir() {
  std::string buffer(PATH_MAX, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

bool PosixFileServices::set_current_dir(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

namespace {

enum class EntryKind { kFile, kFolder, kOther };

EntryKind kind_of(int dirfd, const dirent& entry) {
  unsigned char type = entry.d_type;
  struct stat st;
  if (type == DT_UNKNOWN) {
    if (::fstatat(dirfd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
    type = S_ISREG(st.st_mode)   ? DT_REG
           : S_ISLNK(st.st_mode) ? DT_LNK
           : S_ISDIR(st.st_mode) ? DT_DIR
                                 : DT_FIFO;
  }
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      // A link counts as a file unless it leads to a folder; a dangling one
      // is still a file the user can rename.
      return ::fstatat(dirfd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? EntryKind::kFolder
                                                                                : EntryKind::kFile;
    default:
      return EntryKind::kOther;
  }
}

// Calls `take(name, kind)` for each entry of `folder` but "." and "..".
template <typename Take>
void enumerate(const std::string& folder, Take&& take) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    take(name, kind_of(fd, *entry));
  }
  ::closedir(dir);
}

std::vector<std::string> list_entries_of_kind(const std::string& folder, EntryKind wanted) {
  std::vector<std::string> names;
  enumerate(folder, [&](const char* name, EntryKind kind) {
    if (kind == wanted) names.emplace_back(name);
  });
  return names;
}

}  // namespace

std::vector<std::string> PosixFileServices::list_files(const std::string& folder) {
  return list_entries_of_kind(folder, EntryKind::kFile);
}

std::vector<std::string> PosixFileServices::list_folders(const std::string& folder) {
  return list_entries_of_kind(folder, EntryKind::kFolder);
}

FolderEntries PosixFileServices::list_entries(const std::string& folder) {
  FolderEntries entries;
  enumerate(folder, [&](const char* name, EntryKind kind) {
    if (kind == EntryKind::kFile) entries.files.emplace_back(name);
    if (kind == EntryKind::kFolder) entries.folders.emplace_back(name);
  });
  return entries;
}

bool PosixFileServices::is_folder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> PosixFileServices::mount_points() {
  std::ifstream mounts("/proc/self/mounts", std::ios::binary);
  std::string table((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
  return real_mount_points(table);
}

std::unique_ptr<RenameFolder> PosixFileServices::open_for_rename(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  return std::make_unique<PosixRenameFolder>(fd, syscalls_);
}

ReadResult PosixFileServices::read_file(const std::string& path, std::size_t max_bytes) {
  ReadResult result;
  // Non-blocking, so that a FIFO without a writer cannot hang the open.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    result.status = ReadResult::Status::kCannotOpen;
    return result;
  }
  std::size_t expected = static_cast<std::size_t>(st.st_size);
  if (expected > max_bytes) {
    result.status = ReadResult::Status::kTooLarge;
    return result;
  }
  // One byte of room past the expected size tells a file that grew.
  std::string& bytes = result.bytes;
  bytes.resize(expected + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) break;
      bytes.resize(std::min(bytes.size() * 2, max_bytes + 1));
    }
    ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      result.status = ReadResult::Status::kCannotOpen;
      bytes.clear();
      return result;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  if (filled > max_bytes) {
    result.status = ReadResult::Status::kTooLarge;
    bytes.clear();
  }
  return result;
}

bool PosixFileServices::create_directories(const std::string& base, const std::string& path) {
  if (path.empty()) return false;
  std::filesystem::path target(path);
  if (target.is_relative()) target = std::filesystem::path(base) / target;
  std::error_code error;
  std::filesystem::create_directories(target, error);
  return std::filesystem::is_directory(target, error);
}

std::optional<EntryDetails> PosixFileServices::details(const std::string& path) {
  struct stat st;
  EntryDetails details;
  if (::stat(path.c_str(), &st) != 0) {
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    details.kind = EntryDetails::Kind::kDanglingLink;
  } else {
    details.kind = S_ISREG(st.st_mode)   ? EntryDetails::Kind::kFile
                   : S_ISDIR(st.st_mode) ? EntryDetails::Kind::kFolder
                                         : EntryDetails::Kind::kOther;
  }
  details.size = static_cast<std::uint64_t>(st.st_size);
  details.modified = static_cast<std::int64_t>(st.st_mtime);
  return details;
}

}  // namespace zentaro
