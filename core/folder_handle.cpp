#include "core/folder_handle.h"

#include "core/folder_reading.h"
#include "core/new_name.h"
#include "core/relative_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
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

using posix::EntryKind;
using posix::for_each_entry;
using posix::kind_of;
using posix::real_entry_names;
using posix::UniqueFd;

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

int real_unlinkat(int dirfd, const char* path, int flags) { return ::unlinkat(dirfd, path, flags); }

int real_renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  return ::renameat(olddirfd, oldpath, newdirfd, newpath);
}

int real_openat(int dirfd, const char* path, int flags, unsigned int mode) {
  return ::openat(dirfd, path, flags, mode);
}

int real_fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  return ::fstatat(dirfd, path, st, flags);
}

// Which file an entry is, whatever its name.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& st) { return {st.st_dev, st.st_ino}; }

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

// How often openat2 is asked again when it cannot tell whether a path stays
// beneath the folder, before the path is walked part by part instead.
constexpr int kBeneathAttempts = 8;

// How often a file parked under a temporary name is tried back under its own
// name before the move reports where it was left.
constexpr int kPutBackAttempts = 5;

// Reads until `buffer` is full or the file ends: how much it holds, or -1.
ssize_t read_full(int fd, std::vector<char>& buffer) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether two entries hold the same bytes: two regular files' contents, or
// two links' targets.
bool same_bytes(int dir_a, const std::string& a, int dir_b, const std::string& b, bool links) {
  if (links) {
    std::string target_a(PATH_MAX, '\0');
    std::string target_b(PATH_MAX, '\0');
    const ssize_t size_a = ::readlinkat(dir_a, a.c_str(), target_a.data(), target_a.size());
    const ssize_t size_b = ::readlinkat(dir_b, b.c_str(), target_b.data(), target_b.size());
    return size_a >= 0 && size_a == size_b &&
           target_a.compare(0, static_cast<std::size_t>(size_a), target_b, 0,
                            static_cast<std::size_t>(size_b)) == 0;
  }
  const UniqueFd file_a(::openat(dir_a, a.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  const UniqueFd file_b(::openat(dir_b, b.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file_a.get() < 0 || file_b.get() < 0) return false;
  std::vector<char> buffer_a(1 << 16);
  std::vector<char> buffer_b(buffer_a.size());
  while (true) {
    const ssize_t got_a = read_full(file_a.get(), buffer_a);
    const ssize_t got_b = read_full(file_b.get(), buffer_b);
    if (got_a < 0 || got_a != got_b) return false;
    if (got_a == 0) return true;
    if (!std::equal(buffer_a.begin(), buffer_a.begin() + got_a, buffer_b.begin())) return false;
  }
}

std::int64_t now_seconds() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

// What tells the folder open as `fd` from a later one that gets its inode:
// the file system's handle (it holds the inode's generation where the file
// system has one), else the birth time; empty where neither can be had.
std::string fingerprint_of(int fd) {
  static constexpr char kHex[] = "0123456789abcdef";
  alignas(file_handle) unsigned char buffer[sizeof(file_handle) + MAX_HANDLE_SZ] = {};
  auto* handle = reinterpret_cast<file_handle*>(buffer);
  handle->handle_bytes = MAX_HANDLE_SZ;
  int mount_id = 0;
  if (::name_to_handle_at(fd, "", handle, &mount_id, AT_EMPTY_PATH) == 0) {
    const unsigned char* bytes = buffer + sizeof(file_handle);
    std::string text = "h";
    for (unsigned i = 0; i < handle->handle_bytes && i < MAX_HANDLE_SZ; ++i) {
      text += kHex[bytes[i] >> 4];
      text += kHex[bytes[i] & 0xF];
    }
    return text;
  }
  struct statx st;
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &st) == 0 && (st.stx_mask & STATX_BTIME)) {
    return "b" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
  }
  return {};
}

// A move about to take two steps, and whom to tell before the first.
struct Announcement {
  const TwoStepNotice* before = nullptr;
  TwoStepMove move;
  void tell() const {
    if (!before) return;
    TwoStepMove told = move;
    told.announced_s = now_seconds();
    (*before)(told);
  }
};

class PosixFolderHandle final : public FolderHandle {
 public:
  PosixFolderHandle(UniqueFd dir, MoveSyscalls syscalls, FolderClock clock)
      : dir_(std::move(dir)), syscalls_(std::move(syscalls)), clock_(std::move(clock)) {
    long name_max = ::fpathconf(dir_.get(), _PC_NAME_MAX);
    name_max_ = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
    rules_ = detect_file_system_rules(dir_.get());
    // A share's client may report the longest name of its own side only.
    if (rules_.max_part_bytes != 0) name_max_ = std::min(name_max_, rules_.max_part_bytes);
    struct statfs volume;
    if (::fstatfs(dir_.get(), &volume) == 0) {
      switch (static_cast<unsigned long>(volume.f_type)) {
        case 0x65735546:  // FUSE (sshfs, exfat-fuse...)
        case 0x6969:      // NFS
        case 0xFF534D42:  // CIFS
        case 0xFE534D42:  // SMB2
        case 0x517B:      // SMB
        case 0x01021997:  // 9P
        case 0x00C36400:  // Ceph
          stamps_trusted_ = false;
          break;
        default:
          break;
      }
      switch (static_cast<unsigned long>(volume.f_type)) {
        case 0x65735546:  // FUSE: a node forgotten by the kernel comes back numbered anew
        case 0x4d44:      // FAT
        case 0x2011BAB0:  // exFAT
          inodes_stable_ = false;
          break;
        default:
          break;
      }
      // Where a reading's inode is known to be the file's own: an overlay,
      // for one, may number its entries otherwise than their lstat does.
      switch (static_cast<unsigned long>(volume.f_type)) {
        case 0x01021994:  // tmpfs
        case 0xEF53:      // ext2, ext3, ext4
        case 0x58465342:  // XFS
        case 0x9123683E:  // Btrfs
          listed_inodes_are_own_ = true;
          break;
        default:
          break;
      }
    }
  }

  bool stamps_trusted() const override { return stamps_trusted_; }
  bool inodes_stable() const override { return inodes_stable_; }

  std::unique_ptr<FolderDates> dates() const override { return dates_of_open_folder(dir_.get()); }
  std::int64_t now_ns() const override { return clock_(); }

  std::optional<FolderIdentity> identity() const override {
    struct stat st;
    if (::fstat(dir_.get(), &st) != 0) return std::nullopt;
    FolderIdentity identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.lasting = inodes_stable_;
    // The kernel's own name for the open folder: the path as resolved, not
    // as typed, and it follows the folder when it is moved.
    std::string link = "/proc/self/fd/" + std::to_string(dir_.get());
    std::string path(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size() || path[0] != '/') {
      return std::nullopt;
    }
    path.resize(static_cast<std::size_t>(length));
    // A folder deleted meanwhile reads "… (deleted)": no path names it now.
    if (path.ends_with(" (deleted)") && ::fstat(dir_.get(), &st) == 0 && st.st_nlink == 0) {
      return std::nullopt;
    }
    identity.path = std::move(path);
    identity.fingerprint = fingerprint_of(dir_.get());
    return identity;
  }

  std::vector<std::string> list_files_and_others(std::vector<std::string>& others) override {
    std::vector<std::uint64_t> inodes;
    return list_files_with_inodes(others, inodes);
  }

  std::vector<std::string> list_files_with_inodes(std::vector<std::string>& others,
                                                  std::vector<std::uint64_t>& inodes) override {
    std::vector<std::string> files;
    inodes.clear();
    for_each_entry(dir_.get(), [&](int fd, const dirent& entry) {
      if (kind_of(fd, entry.d_name, entry.d_type) != EntryKind::kFile) {
        others.emplace_back(entry.d_name);
        return;
      }
      files.emplace_back(entry.d_name);
      // What a link leads to can change, so a link is looked at by its move.
      inodes.push_back(listed_inodes_are_own_ && entry.d_type == DT_REG ? entry.d_ino : 0);
    });
    const std::size_t read = files.size();
    drop_system_files(dir_.get(), rules_, files, &others);
    // Which file kept which inode is not told: rarely any is dropped, and
    // then each move looks for itself.
    if (!listed_inodes_are_own_ || files.size() != read) inodes.clear();
    return files;
  }

  std::vector<std::string> list_entry_names() override { return real_entry_names(dir_.get()); }
  void visit_entry_names(const std::function<void(std::string_view)>& visit) override {
    for_each_entry(dir_.get(), [&](int, const dirent& entry) { visit(entry.d_name); });
  }
  bool visit_regular_files(const std::function<void(std::string_view, std::uint64_t)>& visit,
                           std::size_t* others) override {
    if (!listed_inodes_are_own_) return false;
    for_each_entry(dir_.get(), [&](int, const dirent& entry) {
      if (entry.d_type == DT_REG) {
        visit(entry.d_name, entry.d_ino);
      } else if (others && entry.d_type != DT_DIR) {
        ++*others;
      }
    });
    return true;
  }

  EntryState entry_state(const std::string& relative_path) override {
    struct stat st;
    if (::fstatat(dir_.get(), relative_path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == EACCES) return EntryState::kNoAccess;
      return errno == ENOENT || errno == ENOTDIR ? EntryState::kNone : EntryState::kOther;
    }
    if (S_ISDIR(st.st_mode)) return EntryState::kRealFolder;
    return S_ISLNK(st.st_mode) ? EntryState::kLink : EntryState::kOther;
  }

  std::size_t name_max() const override { return name_max_; }

  bool writable(const std::string& relative_folder) override {
    UniqueFd below;
    if (!relative_folder.empty()) {
      below = open_beneath(relative_folder);
      if (below.get() < 0) return errno != EACCES;
    }
    const int fd = below.get() >= 0 ? below.get() : dir_.get();
    struct statvfs volume;
    if (::fstatvfs(fd, &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) return false;
    // As the kernel will judge the move: by the effective ids, root included.
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) == 0) return true;
    return errno != EACCES && errno != EROFS && errno != EPERM;
  }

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

  MoveOutcome move_no_replace(const std::string& from, const std::string& to,
                              const MoveOptions& options) override {
    if (from == to) return {};
    // A file's own earlier name comes back whatever its characters; the
    // rules that keep the file inside this folder hold all the same.
    const NameVerdict verdict =
        options.restoring ? check_relative_path(to, name_max_) : check_new_name(to, name_max_);
    if (int err = refusal_of(verdict, to)) return {err, {}};
    // A listed file is a bare name; only undo moves one back from below.
    if (from == "." || from == ".." ||
        (!options.restoring && from.find('/') != std::string::npos)) {
      return {EINVAL, {}};
    }
    // Asked to, some drivers store a name their format forbids, or crash.
    if (!options.restoring && !rules_.accepts(to)) return {EINVAL, {}};
    if (int err = refusal_of(check_relative_path(from, name_max_), from)) return {err, {}};

    const Place source_place = place_of(from);
    const Place target_place = place_of(to);
    if (source_place.folder_error) return {source_place.folder_error, {}};
    const bool bare = source_place.leaf.size() == from.size();
    const SourceLook source = options.looked && bare && !options.looked->link
                                  ? *options.looked
                                  : look_at(source_place.folder(dir_), source_place.leaf);
    if (source.error) return {source.error, {}};
    if (options.expected_inode != 0 && source.inode != options.expected_inode) {
      return {ESTALE, {}};
    }
    if (options.expected_size >= 0 &&
        (source.size != options.expected_size ||
         !same_modification_time(source.modified_ns, options.expected_modified_ns))) {
      return {ESTALE, {}};
    }
    if (target_place.folder_error) return {target_place.folder_error, {}};
    const FileIdentity file{static_cast<dev_t>(source.device), static_cast<ino_t>(source.inode)};

    MoveOutcome outcome;
    outcome.error = move_once(source_place.folder(dir_), source_place.leaf.c_str(),
                              target_place.folder(dir_), target_place.leaf.c_str(), file,
                              {options.before_two_steps, {from, to, lasting(source.inode)}});
    if (outcome.error == EEXIST && from.find('/') == std::string::npos &&
        to.find('/') == std::string::npos && is_case_variant(from, to)) {
      outcome = move_via_temporary(from, to, file, options.before_two_steps);
    }
    if (outcome.error == 0 || !outcome.left_at.empty()) {
      outcome.inode = lasting(source.inode);
      outcome.size = source.size;
      outcome.modified_ns = source.modified_ns;
    }
    return outcome;
  }

  bool mend_broken_move(const TwoStepMove& move, bool only_look) override {
    const std::string from(move.from);
    const std::string to(move.to);
    const Place from_place = place_of(from);
    const Place to_place = place_of(to);
    if (from_place.folder_error || to_place.folder_error) return false;
    const int to_dir = to_place.folder(dir_);
    struct stat source;
    struct stat second;
    if (::fstatat(from_place.folder(dir_), from_place.leaf.c_str(), &source, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        ::fstatat(to_dir, to_place.leaf.c_str(), &second, AT_SYMLINK_NOFOLLOW) != 0) {
      return false;  // one step was never made, or both were
    }
    if (move.inode != 0 && source.st_ino != move.inode) return false;
    // Where case is ignored, another spelling of `from` is the file itself.
    if (rules_.ignores_case() && from_place.folder(dir_) == to_dir &&
        rules_.same_name(from_place.leaf, to_place.leaf)) {
      return false;
    }
    const bool same_inode = source.st_dev == second.st_dev && source.st_ino == second.st_ino;
    // A placeholder is made after the move was announced (an empty file
    // older than that is somebody's own; FAT keeps times to two seconds) and
    // after the file last changed, which without the file's inode also tells
    // it from an empty file that was moved there after all.
    constexpr std::int64_t kCoarsestClock = 2;
    const bool placeholder =
        S_ISREG(second.st_mode) && second.st_size == 0 && !same_inode &&
        (move.announced_s == 0 || second.st_mtim.tv_sec >= move.announced_s - kCoarsestClock) &&
        (move.inode != 0 ? second.st_ino != move.inode
                         : std::pair(second.st_mtim.tv_sec, second.st_mtim.tv_nsec) >=
                               std::pair(source.st_mtim.tv_sec, source.st_mtim.tv_nsec));
    // sshfs numbers each path's node itself, so a second name of a file
    // shows an inode of its own: there only the same bytes under the same
    // type, size and time make it the same file. Only looking, the bytes are
    // left unread: a big file would hold up every listing of the folder.
    const auto same_file_by_looks = [&] {
      return !inodes_stable_ && (source.st_mode & S_IFMT) == (second.st_mode & S_IFMT) &&
             source.st_size == second.st_size && source.st_mtim.tv_sec == second.st_mtim.tv_sec &&
             source.st_mtim.tv_nsec == second.st_mtim.tv_nsec &&
             (only_look || same_bytes(from_place.folder(dir_), from_place.leaf, to_dir,
                                      to_place.leaf, S_ISLNK(source.st_mode)));
    };
    if (!same_inode && !placeholder && !same_file_by_looks()) return false;
    return only_look || syscalls_.unlinkat(to_dir, to_place.leaf.c_str(), 0) == 0;
  }

  SourceLook look_at_source(const std::string& from) const override {
    if (from.find('/') != std::string::npos) return {EINVAL};
    return look_at(dir_.get(), from);
  }

  std::optional<SourceLook> file_at(const std::string& relative_path) const override {
    if (check_relative_path(relative_path, name_max_) != NameVerdict::kValid) return std::nullopt;
    const Place place = place_of(relative_path);
    if (place.folder_error) return std::nullopt;
    SourceLook look = look_at(place.folder(dir_), place.leaf);
    if (look.error == ENOENT || look.error == ENOTDIR) return std::nullopt;
    return look;
  }

 private:
  // An inode as it may be kept for later: 0 where it would not last.
  std::uint64_t lasting(std::uint64_t inode) const { return inodes_stable_ ? inode : 0; }

  // The errno a move is refused with for a name judged `verdict`.
  int refusal_of(NameVerdict verdict, const std::string& name) const {
    switch (verdict) {
      case NameVerdict::kValid:
        return 0;
      case NameVerdict::kInvalid:
        return has_overlong_part(name, name_max_) ? ENAMETOOLONG : EINVAL;
      case NameVerdict::kOutsideFolder:
        return EXDEV;
    }
    return EINVAL;
  }

  // A path beneath this folder as the move reaches it: the folder its last
  // part is in, opened beneath this one, and that part.
  struct Place {
    UniqueFd opened;       // invalid for this folder itself
    int folder_error = 0;  // the errno when the folder could not be reached
    std::string leaf;
    int folder(const UniqueFd& top) const { return opened.get() >= 0 ? opened.get() : top.get(); }
  };

  Place place_of(const std::string& path) const {
    Place place;
    const PathEnd end = split_last_part(path);
    place.leaf = end.leaf;
    if (end.leaf.size() == path.size()) return place;
    place.opened = open_beneath(std::string(end.folder));
    if (place.opened.get() < 0) place.folder_error = errno;
    return place;
  }

  // What `name` in `dirfd` is now, not following a link; nullopt for nothing
  // there (or nothing that can be seen).
  std::optional<FileIdentity> identity_at(int dirfd, const char* name) const {
    struct stat st;
    if (syscalls_.fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return identity_of(st);
  }

  // The entry to move must still be what the listing showed: a file, or a
  // link that does not lead to a folder.
  SourceLook look_at(int dirfd, const std::string& leaf) const {
    if (leaf.empty() || leaf == "." || leaf == "..") return {EINVAL};
    struct stat st;
    if (syscalls_.fstatat(dirfd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {errno};
    SourceLook look{0, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    static_cast<std::int64_t>(st.st_size),
                    std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    if (S_ISDIR(st.st_mode)) {
      look.error = EISDIR;
    } else if (S_ISLNK(st.st_mode)) {
      look.link = true;
      struct stat target;
      if (syscalls_.fstatat(dirfd, leaf.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode)) {
        look.error = EISDIR;
      }
    } else if (!S_ISREG(st.st_mode)) {
      look.error = EINVAL;
    }
    return look;
  }

  // The folder `path` names beneath this one, reached without symbolic links
  // and without climbing above this folder; -1 with errno when there is none.
  UniqueFd open_beneath(const std::string& path) const {
    for (int attempt = 0; attempt < kBeneathAttempts; ++attempt) {
      int fd = syscalls_.openat2(dir_.get(), path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC,
                                 RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
      if (fd >= 0) return UniqueFd(fd);
      // EAGAIN: a rename or mount elsewhere on the machine kept the kernel
      // from proving that a ".." stayed beneath; asking again is the cure.
      if (errno != EAGAIN) {
        if (errno != ENOSYS && errno != EPERM) return UniqueFd();
        break;
      }
    }
    return walk_beneath(path);
  }

  // open_beneath on kernels without openat2: one part at a time.
  UniqueFd walk_beneath(const std::string& path) const {
    std::vector<UniqueFd> stack;
    PathWalker walk(path);
    while (walk.next()) {
      switch (walk.step()) {
        case PathStep::kStay:
          continue;
        case PathStep::kClimbOut:
          errno = EXDEV;
          return UniqueFd();
        case PathStep::kUp:
          stack.pop_back();
          continue;
        case PathStep::kDown:
          break;
      }
      const std::string part(walk.part());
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

  MoveOutcome move_via_temporary(const std::string& from, const std::string& to,
                                 const FileIdentity& file, const TwoStepNotice* before) {
    const int dir = dir_.get();
    const std::uint64_t inode = lasting(file.inode);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = ".zentaro-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      int err =
          move_once(dir, from.c_str(), dir, temp.c_str(), file, {before, {from, temp, inode}});
      if (err == EEXIST) continue;
      if (err != 0) return {err, {}};
      // The folder was just read without `to` among its entries; a lookup of
      // `to` made while the file still had its old name may linger in the
      // cache of a FUSE file system that ignores case and show `to` taken.
      err = move_once(dir, temp.c_str(), dir, to.c_str(), file, {before, {temp, to, inode}},
                      /*target_read_absent=*/true);
      if (err == 0) return {};
      for (int put_back = 0; put_back < kPutBackAttempts; ++put_back) {
        if (move_once(dir, temp.c_str(), dir, from.c_str(), file, {before, {temp, from, inode}}) ==
            0) {
          return {err, {}};
        }
      }
      return {err, temp};
    }
    return {EEXIST, {}};
  }

  // Whether the file went from `from` to `to` after all, whatever the call
  // answered (a resent request on a network file system may report a failure
  // of what it did the first time).
  bool moved(const FileIdentity& file, int from_dir, const char* from, int to_dir,
             const char* to) const {
    return identity_at(to_dir, to) == file && identity_at(from_dir, from) != file;
  }

  // One no-replace move of the file `file`, at `from` in `from_dir`, to `to`
  // in `to_dir`, by the best means the file system offers. An error is never
  // taken at its word: what the names hold now decides what happened, and a
  // name is removed only while another is seen to hold the same file (or it
  // is the empty placeholder this move made).
  int move_once(int from_dir, const char* from, int to_dir, const char* to,
                const FileIdentity& file, const Announcement& two_steps,
                bool target_read_absent = false) {
    int err = 0;
    if (!lacks_no_replace_) {
      if (syscalls_.renameat2(from_dir, from, to_dir, to, RENAME_NOREPLACE) == 0) return 0;
      err = errno;
      if (moved(file, from_dir, from, to_dir, to)) return 0;
      if (!is_unsupported(err)) return err;
      // A file system that lacks the flag lacks it for every move; each
      // question is a round trip on a share.
      lacks_no_replace_ = true;
    }
    if (lacks_hard_links_) {
      // The placeholder's exclusive creation refuses a taken name itself.
      two_steps.tell();
      return move_by_placeholder(from_dir, from, to_dir, to, file);
    }

    // A name already there is taken, be it a second name of this very file.
    // Without that (`target_read_absent`), the link and the placeholder,
    // which never replace, still refuse a name taken since.
    if (!target_read_absent && identity_at(to_dir, to)) return EEXIST;
    two_steps.tell();
    if (syscalls_.linkat(from_dir, from, to_dir, to, 0) != 0) {
      err = errno;
      if (identity_at(to_dir, to) != file) {
        if (err != EPERM && err != EMLINK && !is_unsupported(err)) return err;
        // Too many links is this file's own lot, not the file system's.
        if (err != EMLINK) lacks_hard_links_ = true;
        return move_by_placeholder(from_dir, from, to_dir, to, file);
      }
    }
    // Both names hold the file now: drop the old one.
    if (syscalls_.unlinkat(from_dir, from, 0) == 0) return 0;
    err = errno;
    if (identity_at(from_dir, from) != file) return identity_at(to_dir, to) == file ? 0 : err;
    // The old name stays; take back the new one, while the old is seen to
    // hold the file.
    for (int attempt = 0; attempt < kPutBackAttempts; ++attempt) {
      if (identity_at(to_dir, to) != file || identity_at(from_dir, from) != file) break;
      if (syscalls_.unlinkat(to_dir, to, 0) == 0) break;
    }
    return err;
  }

  // No hard links here: reserve the new name with a placeholder of our own,
  // so the plain rename can only ever replace that.
  int move_by_placeholder(int from_dir, const char* from, int to_dir, const char* to,
                          const FileIdentity& file) {
    // A failure here may hide a placeholder made; being empty and perhaps not
    // ours, it stays.
    const int fd =
        syscalls_.openat(to_dir, to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    struct stat st;
    const bool known = syscalls_.fstatat(fd, "", &st, AT_EMPTY_PATH) == 0;
    ::close(fd);
    if (!known) return EIO;  // never rename onto what cannot be told from the file
    const FileIdentity placeholder = identity_of(st);
    if (syscalls_.renameat(from_dir, from, to_dir, to) == 0) return 0;
    const int err = errno;
    if (moved(file, from_dir, from, to_dir, to)) return 0;
    for (int attempt = 0; attempt < kPutBackAttempts; ++attempt) {
      if (identity_at(to_dir, to) != placeholder) break;
      if (syscalls_.unlinkat(to_dir, to, 0) == 0) break;
    }
    return err;
  }

  UniqueFd dir_;
  MoveSyscalls syscalls_;
  FolderClock clock_;
  std::size_t name_max_ = NAME_MAX;
  bool stamps_trusted_ = true;
  bool inodes_stable_ = true;
  bool listed_inodes_are_own_ = false;
  FileSystemRules rules_;
  // Learned by the moves, which run on one thread at a time.
  bool lacks_no_replace_ = false;
  bool lacks_hard_links_ = false;
};

}  // namespace

MoveSyscalls MoveSyscalls::real() {
  return MoveSyscalls{&real_renameat2, &real_linkat,   &real_openat2, &real_entry_names,
                      &real_unlinkat,  &real_renameat, &real_openat,  &real_fstatat};
}

std::unique_ptr<FolderHandle> open_folder_handle(const std::string& folder,
                                                 const MoveSyscalls& syscalls, FolderClock clock) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return nullptr;
  return std::make_unique<PosixFolderHandle>(std::move(fd), syscalls, std::move(clock));
}

std::int64_t system_time_ns() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

SignalsKeptFromNewThreads::SignalsKeptFromNewThreads() {
  sigset_t all;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before_);
}

SignalsKeptFromNewThreads::~SignalsKeptFromNewThreads() {
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void give_way_to_other_threads() {
  // Linux takes a nice value per thread; raising it needs no privilege, and
  // failing to only leaves the thread as it was.
  constexpr int kLeastPriority = 19;
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kLeastPriority);
}

}  // namespace zentaro
