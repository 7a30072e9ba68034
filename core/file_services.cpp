#include "core/file_services.h"

#include "core/mount_table.h"
#include "core/new_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

namespace zentaro {
namespace {

int real_renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                   unsigned int flags) {
  return ::renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

int real_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  return ::linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

int real_openat2(int dirfd, const char* path, std::uint64_t flags, std::uint64_t resolve) {
  open_how how{};
  how.flags = flags;
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, dirfd, path, &how, sizeof how));
}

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

EntryKind kind_of(int dirfd, const char* name, unsigned char type) {
  struct stat st;
  if (type == DT_UNKNOWN) {
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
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
      return ::fstatat(dirfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? EntryKind::kFolder
                                                                        : EntryKind::kFile;
    default:
      return EntryKind::kOther;
  }
}

// Calls `visit(dirfd, entry)` for every entry of the open folder `dirfd` but
// "." and "..". Works on a duplicate, so `dirfd` stays usable and can be read
// again from its start.
template <typename Visit>
void for_each_entry(int dirfd, Visit visit) {
  int fd = ::fcntl(dirfd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  ::rewinddir(dir);  // the duplicate shares the position of earlier reads
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    visit(fd, *entry);
  }
  ::closedir(dir);
}

std::vector<std::string> entries_of_kind(int dirfd, EntryKind wanted) {
  std::vector<std::string> names;
  for_each_entry(dirfd, [&](int fd, const dirent& entry) {
    if (kind_of(fd, entry.d_name, entry.d_type) == wanted) names.emplace_back(entry.d_name);
  });
  return names;
}

std::vector<std::string> real_entry_names(int dirfd) {
  std::vector<std::string> names;
  for_each_entry(dirfd, [&](int, const dirent& entry) { names.emplace_back(entry.d_name); });
  return names;
}

// Errors by which a file system says it lacks the operation, not that the
// operation is refused on its merits.
bool is_unsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// `text` with its case folded the way Unicode folds it; bytes that are not
// UTF-8 are kept as they are, so only real letters can match.
std::string fold_case(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  std::u16string utf16(text.size() + 1, u'\0');
  u_strFromUTF8(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()), &length,
                text.data(), static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return text;
  std::u16string folded(static_cast<std::size_t>(length) * 3 + 1, u'\0');
  int32_t folded_length = u_strFoldCase(
      reinterpret_cast<UChar*>(folded.data()), static_cast<int32_t>(folded.size()),
      reinterpret_cast<const UChar*>(utf16.data()), length, U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return text;
  std::string out(static_cast<std::size_t>(folded_length) * 3 + 1, '\0');
  int32_t out_length = 0;
  u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &out_length,
              reinterpret_cast<const UChar*>(folded.data()), folded_length, &status);
  if (U_FAILURE(status)) return text;
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

// How often a file parked under a temporary name is tried back under its own
// name before the move reports where it was left.
constexpr int kPutBackAttempts = 5;

class PosixFolderHandle final : public FolderHandle {
 public:
  PosixFolderHandle(UniqueFd dir, MoveSyscalls syscalls)
      : dir_(std::move(dir)), syscalls_(std::move(syscalls)) {
    long name_max = ::fpathconf(dir_.get(), _PC_NAME_MAX);
    name_max_ = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
    rules_ = detect_file_system_rules(dir_.get());
  }

  std::vector<std::string> list_files() override {
    std::vector<std::string> files = entries_of_kind(dir_.get(), EntryKind::kFile);
    drop_system_files(dir_.get(), rules_, files);
    return files;
  }

  std::vector<std::string> list_entry_names() override { return real_entry_names(dir_.get()); }

  EntryState entry_state(const std::string& relative_path) override {
    struct stat st;
    if (::fstatat(dir_.get(), relative_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT || errno == ENOTDIR ? EntryState::kNone : EntryState::kOther;
    }
    if (S_ISDIR(st.st_mode)) return EntryState::kRealFolder;
    return S_ISLNK(st.st_mode) ? EntryState::kLink : EntryState::kOther;
  }

  std::size_t name_max() const override { return name_max_; }

  FileSystemRules name_rules() const override { return rules_; }

  std::optional<FolderStamp> stamp() const override {
    struct stat st;
    if (::fstat(dir_.get(), &st) != 0) return std::nullopt;
    constexpr std::int64_t kBillion = 1'000'000'000;
    FolderStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.modified_ns = std::int64_t(st.st_mtim.tv_sec) * kBillion + st.st_mtim.tv_nsec;
    stamp.changed_ns = std::int64_t(st.st_ctim.tv_sec) * kBillion + st.st_ctim.tv_nsec;
    stamp.links = st.st_nlink;
    stamp.size = st.st_size;
    return stamp;
  }

  MoveOutcome move_no_replace(const std::string& from, const std::string& to) override {
    if (from == to) return {};
    switch (check_new_name(to, name_max_)) {
      case NameVerdict::kValid:
        break;
      case NameVerdict::kInvalid:
        return {has_overlong_part(to, name_max_) ? ENAMETOOLONG : EINVAL, {}};
      case NameVerdict::kOutsideFolder:
        return {EXDEV, {}};
    }
    // Asked to, some drivers store a name their format forbids, or crash.
    if (!rules_.accepts(to)) return {EINVAL, {}};
    if (int err = check_source(from)) return {err, {}};

    std::size_t slash = to.rfind('/');
    std::string leaf = slash == std::string::npos ? to : to.substr(slash + 1);
    UniqueFd parent;
    if (slash != std::string::npos) {
      parent = open_beneath(to.substr(0, slash));
      if (parent.get() < 0) return {errno, {}};
    }
    const int parent_fd = parent.get() >= 0 ? parent.get() : dir_.get();
    int err = move_once(from.c_str(), parent_fd, leaf.c_str());
    if (err == EEXIST && slash == std::string::npos && is_case_variant(from, to)) {
      return move_via_temporary(from, to);
    }
    return {err, {}};
  }

 private:
  // The entry to move must still be what the listing showed: a file, or a
  // link that does not lead to a folder.
  int check_source(const std::string& from) const {
    if (from.empty() || from == "." || from == ".." || from.find('/') != std::string::npos) {
      return EINVAL;
    }
    struct stat st;
    if (::fstatat(dir_.get(), from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISLNK(st.st_mode)) {
      struct stat target;
      bool to_folder =
          ::fstatat(dir_.get(), from.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode);
      return to_folder ? EISDIR : 0;
    }
    return S_ISREG(st.st_mode) ? 0 : EINVAL;
  }

  // The folder `path` names beneath this one, reached without symbolic links
  // and without climbing above this folder; -1 with errno when there is none.
  UniqueFd open_beneath(const std::string& path) const {
    int fd = syscalls_.openat2(dir_.get(), path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC,
                               RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return UniqueFd(fd);
    return walk_beneath(path);
  }

  // open_beneath on kernels without openat2: one part at a time.
  UniqueFd walk_beneath(const std::string& path) const {
    std::vector<UniqueFd> stack;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      const std::string part = path.substr(start, slash - start);
      start = slash + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (stack.empty()) {
          errno = EXDEV;
          return UniqueFd();
        }
        stack.pop_back();
        continue;
      }
      const int at = stack.empty() ? dir_.get() : stack.back().get();
      int fd = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0) {
        int err = errno;
        struct stat st;
        if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
          err = ELOOP;
        }
        errno = err;
        return UniqueFd();
      }
      stack.emplace_back(fd);
    }
    if (!stack.empty()) return std::move(stack.back());
    return UniqueFd(::fcntl(dir_.get(), F_DUPFD_CLOEXEC, 0));
  }

  // A file system that ignores case answers "exists" for a new spelling of
  // the file itself. The folder tells: the new spelling is not one of its
  // entries, the old one is, and the two differ only in case.
  bool is_case_variant(const std::string& from, const std::string& to) const {
    const bool same =
        rules_.ignores_case() ? rules_.same_name(from, to) : fold_case(from) == fold_case(to);
    if (!same) return false;
    bool from_listed = false;
    for (const std::string& name : syscalls_.entry_names(dir_.get())) {
      if (name == to) return false;
      if (name == from) from_listed = true;
    }
    return from_listed;
  }

  MoveOutcome move_via_temporary(const std::string& from, const std::string& to) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = ".zentaro-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      int err = move_once(from.c_str(), dir_.get(), temp.c_str());
      if (err == EEXIST) continue;
      if (err != 0) return {err, {}};
      err = move_once(temp.c_str(), dir_.get(), to.c_str());
      if (err == 0) return {};
      for (int put_back = 0; put_back < kPutBackAttempts; ++put_back) {
        if (move_once(temp.c_str(), dir_.get(), from.c_str()) == 0) return {err, {}};
      }
      return {err, temp};
    }
    return {EEXIST, {}};
  }

  // One no-replace move of `from` in this folder to `to` in `to_dir`, by the
  // best means the file system offers.
  int move_once(const char* from, int to_dir, const char* to) {
    const int from_dir = dir_.get();
    if (syscalls_.renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
    int err = errno;
    if (!is_unsupported(err)) return err;

    if (syscalls_.linkat(from_dir, from, to_dir, to, 0) == 0) {
      if (::unlinkat(from_dir, from, 0) == 0) return 0;
      err = errno;
      ::unlinkat(to_dir, to, 0);  // the link just made; the file stays at `from`
      return err;
    }
    err = errno;
    if (err != EPERM && err != EMLINK && !is_unsupported(err)) return err;

    // No hard links here: reserve the new name with a placeholder of our own,
    // so the plain rename can only ever replace that.
    int fd = ::openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    ::close(fd);
    if (::renameat(from_dir, from, to_dir, to) == 0) return 0;
    err = errno;
    ::unlinkat(to_dir, to, 0);
    return err;
  }

  UniqueFd dir_;
  MoveSyscalls syscalls_;
  std::size_t name_max_ = NAME_MAX;
  FileSystemRules rules_;
};

}  // namespace

MoveSyscalls MoveSyscalls::real() {
  return MoveSyscalls{&real_renameat2, &real_linkat, &real_openat2, &real_entry_names};
}

std::vector<std::string> FileServices::list_files(const std::string& folder) {
  std::unique_ptr<FolderHandle> handle = open_folder(folder);
  return handle ? handle->list_files() : std::vector<std::string>();
}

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
  std::ifstream mounts("/proc/self/mounts", std::ios::binary);
  std::string table((std::istreambuf_iterator<char>(mounts)), std::istreambuf_iterator<char>());
  return real_mount_points(table);
}

std::unique_ptr<FolderHandle> PosixFileServices::open_folder(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return nullptr;
  return std::make_unique<PosixFolderHandle>(std::move(fd), syscalls_);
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
