#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_dates.h"
#include "core/file_system_rules.h"

namespace zentaro {

/// What one no-replace move did.
struct MoveOutcome {
  /// 0 when the file now has the new name; else the errno of the refusal.
  int error = 0;
  /// Empty, except when a move through a temporary name could neither finish
  /// nor be undone: then the name, inside the folder, the file now has.
  std::string left_at;
  /// The moved file's inode, from its stat before the move; 0 when it was
  /// not moved (a file left at a temporary name was), or the file system
  /// cannot keep it (FolderHandle::inodes_stable).
  std::uint64_t inode = 0;
  /// The moved file's size and modification time from the same stat: what
  /// tells it again where inodes do not last. size is -1 when not moved.
  std::int64_t size = -1;
  std::int64_t modified_ns = 0;
};

/// A move's source as looked at before the move: whether it may be moved (a
/// file, or a link that does not lead to a folder) and which file it is.
struct SourceLook {
  int error = 0;  ///< why it may not be moved (ENOENT, EISDIR, EINVAL...); 0 when it may
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  /// A symbolic link: an earlier move can change what it leads to, so the
  /// move looks at it again.
  bool link = false;
};

/// A move about to take two steps, where the file system has no no-replace
/// rename: `to` first gets a second name of the file (a hard link) or an
/// empty placeholder, then the file leaves `from`. Killed in between, the
/// program leaves `to` holding one of those. Both names are relative to the
/// folder; `inode` is the file's.
struct TwoStepMove {
  std::string_view from;
  std::string_view to;
  std::uint64_t inode = 0;
  /// When the move was announced (seconds since the epoch; 0: unknown), set
  /// as it is told: a placeholder older than that, less a FAT clock's two
  /// seconds, was not made by it.
  std::int64_t announced_s = 0;
};
using TwoStepNotice = std::function<void(const TwoStepMove&)>;

/// What a no-replace move may take for granted.
struct MoveOptions {
  /// When not 0, the move is refused (ESTALE) unless `from` is, by its own
  /// lstat, the file with this inode.
  std::uint64_t expected_inode = 0;
  /// When not -1, the move is refused (ESTALE) unless `from` has this size
  /// and modification time (same_modification_time): where inodes do not
  /// last, what tells the file.
  std::int64_t expected_size = -1;
  std::int64_t expected_modified_ns = 0;
  /// `to` is a name the file had before: the new-name character rules do not
  /// apply (any character the file system took then comes back), every rule
  /// that keeps the file inside the folder does; and `from` may be a path
  /// beneath the folder ("sub/x"), reached as `to` is.
  bool restoring = false;
  /// A bare `from` as FolderHandle::look_at_source found it a moment ago, or
  /// as a reading of the folder that nothing has changed since found it: the
  /// move goes by that look instead of looking again.
  const SourceLook* looked = nullptr;
  /// Told before the first of two steps, so that a record of it made then
  /// lets a crash between them be mended (FolderHandle::mend_broken_move).
  const TwoStepNotice* before_two_steps = nullptr;
};

/// What fstat says of a folder that changes with its entries: any entry
/// created, removed or renamed in it moves the times on.
struct FolderStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  std::uint64_t links = 0;
  std::int64_t size = 0;  // on some file systems (tmpfs) it counts the entries
  bool operator==(const FolderStamp&) const = default;
};

/// The time now, in nanoseconds since the epoch, on the clock by which file
/// systems stamp a folder's changes: the system's real-time clock, which a
/// test may replace.
using FolderClock = std::function<std::int64_t()>;
std::int64_t system_time_ns();

/// Which folder a folder is, whatever path reaches it.
struct FolderIdentity {
  /// Its absolute path with no link, "." or ".." in it, as the system
  /// resolves the open folder.
  std::string path;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  /// What tells a folder from a later one given the same inode: the
  /// file system's handle of it (inode and generation), else its birth
  /// time; empty where the file system gives neither.
  std::string fingerprint;
  /// Whether device, inode and fingerprint name this folder for its life
  /// (FolderHandle::inodes_stable); where not, only its path does.
  bool lasting = true;
};

/// Whether two modification times (nanoseconds) are one file's as a file
/// system that does not keep inodes shows it at two moments: FAT keeps
/// times to two seconds, and a FUSE driver may show a time finer while the
/// kernel caches it than once it has stored it.
inline bool same_modification_time(std::int64_t a_ns, std::int64_t b_ns) {
  constexpr std::int64_t kFatClockNs = 2'000'000'000;
  return a_ns - b_ns <= kFatClockNs && b_ns - a_ns <= kFatClockNs;
}

/// A folder held open by descriptor: what it lists and what it moves stay
/// this folder's, whatever happens to its path or the current directory.
class FolderHandle {
 public:
  virtual ~FolderHandle() = default;

  /// The bare names of the entries that are files: regular files and
  /// symbolic links that do not lead to a folder (dangling ones count). Not:
  /// "." and "..", folders, FIFOs, sockets, devices, nor what
  /// drop_system_files drops (system files, desktop metadata). Unsorted. A failure
  /// midway ends the enumeration with what was found so far.
  std::vector<std::string> list_files() {
    std::vector<std::string> others;
    return list_files_and_others(others);
  }

  /// list_files, and every other entry's name added to `others`, from one
  /// reading: what a plan needs besides the files.
  virtual std::vector<std::string> list_files_and_others(std::vector<std::string>& others) = 0;

  /// list_files_and_others, and in `inodes` (one per file, in the same
  /// order) the inode the reading gave each regular file where that is the
  /// one its lstat would give and lasts (FolderHandle::inodes_stable); 0 for
  /// links. Empty where the reading vouches for none.
  virtual std::vector<std::string> list_files_with_inodes(std::vector<std::string>& others,
                                                          std::vector<std::uint64_t>& inodes) {
    inodes.clear();
    return list_files_and_others(others);
  }

  /// The bare names of every entry, of any kind ("." and ".." excepted),
  /// unsorted; what a new name may collide with.
  virtual std::vector<std::string> list_entry_names() = 0;
  /// Calls `visit` with each name list_entry_names() would give, holding
  /// none of them: a folder of a million entries costs no list of them.
  virtual void visit_entry_names(const std::function<void(std::string_view)>& visit) {
    for (const std::string& name : list_entry_names()) visit(name);
  }

  /// Calls `visit` with each regular file's name and the inode the reading
  /// gave it, where that is the one its lstat would give and lasts (as
  /// list_files_with_inodes); returns false, having called nothing, where
  /// the reading vouches for none. Counts in `others`, when given, the
  /// entries the reading tells as neither a regular file nor a folder
  /// (links, devices, entries of a kind not told).
  virtual bool visit_regular_files(
      const std::function<void(std::string_view, std::uint64_t)>& /*visit*/,
      std::size_t* /*others*/ = nullptr) {
    return false;
  }

  /// What move_no_replace checks of a bare `from` before it moves it, and
  /// which file it is. May be called on another thread while this handle
  /// moves.
  virtual SourceLook look_at_source(const std::string& from) const = 0;

  /// Which file `relative_path` names beneath this folder, not following a
  /// link in its last part, reached as a move reaches it; nullopt when
  /// nothing is there. `error` is set as look_at_source sets it.
  virtual std::optional<SourceLook> file_at(const std::string& relative_path) const {
    if (relative_path.find('/') != std::string::npos) return std::nullopt;
    SourceLook look = look_at_source(relative_path);
    if (look.error == ENOENT) return std::nullopt;
    return look;
  }

  /// What `relative_path` names beneath this folder, not following a link in
  /// its last part (earlier parts are taken as the caller walked them).
  /// kNoAccess: a folder on the way may not be searched, so nothing can be
  /// told, and nothing can be moved there.
  enum class EntryState { kNone, kRealFolder, kLink, kOther, kNoAccess };
  virtual EntryState entry_state(const std::string& relative_path) = 0;

  /// False when entries cannot be added to or removed from the folder
  /// `relative_folder` beneath this one ("" for this folder itself) by this
  /// process: a file system mounted read-only, or no write and search
  /// permission there for the process's effective ids. True when that
  /// cannot be told (the move then finds out).
  virtual bool writable(const std::string& relative_folder) {
    (void)relative_folder;
    return true;
  }

  /// The longest name part this folder's file system takes, in bytes.
  virtual std::size_t name_max() const = 0;

  /// What this folder's file system refuses in names and how it compares
  /// them; plain POSIX rules where a handle cannot tell.
  virtual FileSystemRules name_rules() const { return {}; }

  /// Moves the entry `from` (a bare name, or with options.restoring a path
  /// beneath) to `to`, relative to this folder; `to` may name a place in a
  /// subfolder ("sub/x"). Never replaces an existing entry of any kind, and
  /// never puts the file outside this folder.
  /// Refused, with the errno in the outcome and every file left as it was:
  /// - `to` judged by check_new_name (by check_relative_path when restoring,
  ///   as `from` always is): kInvalid gives EINVAL (ENAMETOOLONG for an
  ///   overlong part), kOutsideFolder gives EXDEV; a new name name_rules()
  ///   refuses gives EINVAL;
  /// - `from` not the file options.expected_inode names (ESTALE);
  /// - a path through a symbolic link (ELOOP) or a missing folder (ENOENT);
  /// - `from` gone (ENOENT), now a folder or a link to one (EISDIR), or some
  ///   other kind that is not a file (EINVAL);
  /// - whatever the file system refuses (EEXIST, EACCES, EXDEV...).
  /// A change of case only, on a file system that ignores case, goes through
  /// a temporary name; see MoveOutcome::left_at. What the file system lacks
  /// (the no-replace rename, hard links) is learned by the handle's first
  /// move that needs it and not asked again: later moves go the shortest way
  /// that still never replaces a file.
  virtual MoveOutcome move_no_replace(const std::string& from, const std::string& to,
                                      const MoveOptions& options = {}) = 0;

  /// Mends what a two-step move killed between its steps left: while the
  /// file with `move.inode` is still at `move.from`, a second name of it at
  /// `move.to` (the same inode, or on a file system whose inodes cannot
  /// tell, the same type, size and times), or an empty placeholder there, is
  /// removed. True when it was (or, `only_look`, would be, the bytes of a
  /// second name shown with an inode of its own not yet compared); nothing
  /// else is ever touched.
  virtual bool mend_broken_move(const TwoStepMove& move, bool only_look) = 0;

  /// The folder's stamp now; nullopt when it cannot be read (or a handle
  /// cannot tell), which callers take as "changed".
  virtual std::optional<FolderStamp> stamp() const { return std::nullopt; }

  /// Whether an unchanged stamp proves the folder unchanged. Not on network
  /// and FUSE file systems, which may cache a folder's times.
  virtual bool stamps_trusted() const { return true; }

  /// Which folder this is; nullopt when that cannot be told.
  virtual std::optional<FolderIdentity> identity() const { return std::nullopt; }

  /// Whether a file keeps its inode number while it lives. Not where the
  /// driver numbers files as it meets them again (FUSE, FAT, exFAT): there
  /// the inode a move reports for later (MoveOutcome, TwoStepMove) is 0,
  /// unknown, and a folder is known by its path.
  virtual bool inodes_stable() const { return true; }

  /// The times of this folder's files, read through this handle: of the
  /// very folder it holds, whatever its path names now. Not to outlive the
  /// handle; one thread at a time. nullptr when a handle cannot read times.
  virtual std::unique_ptr<FolderDates> dates() const { return nullptr; }

  /// The time now by the clock this folder's changes are stamped with: a
  /// stamp no older than that clock's tick proves nothing.
  virtual std::int64_t now_ns() const { return system_time_ns(); }
};

/// The system calls behind the no-replace move, replaceable so that tests can
/// act as a file system that lacks a feature, ignores case or answers with an
/// error for what it did.
struct MoveSyscalls {
  std::function<int(int, const char*, int, const char*, unsigned int)> renameat2;
  std::function<int(int, const char*, int, const char*, int)> linkat;
  /// openat2(2) with RESOLVE_BENEATH; -1 with ENOSYS makes the move walk the
  /// path part by part instead, as on kernels before 5.6.
  std::function<int(int, const char*, std::uint64_t flags, std::uint64_t resolve)> openat2;
  /// Every entry name of the open folder `dirfd`, "." and ".." excluded.
  std::function<std::vector<std::string>(int dirfd)> entry_names;
  std::function<int(int, const char*, int)> unlinkat;
  /// The plain rename that may replace, used only onto a placeholder the
  /// move made itself.
  std::function<int(int, const char*, int, const char*)> renameat;
  /// Creates the placeholder (O_CREAT | O_EXCL) where there are no hard links.
  std::function<int(int, const char*, int, unsigned int mode)> openat;
  /// fstatat(2): what a move looks at (its source, what a name holds, the
  /// placeholder it made, by AT_EMPTY_PATH). On a share each is a round trip.
  std::function<int(int, const char*, struct stat*, int)> fstatat;
  static MoveSyscalls real();
};

/// `folder` opened by descriptor, moving through `syscalls`, its stamps
/// compared with `clock`; nullptr, with errno set, when it cannot be opened.
std::unique_ptr<FolderHandle> open_folder_handle(const std::string& folder,
                                                 const MoveSyscalls& syscalls,
                                                 FolderClock clock = system_time_ns);

/// While it lives, the threads this thread starts take no asynchronous
/// signal (they begin with its mask): a signal meant for a run, Ctrl+C,
/// reaches the thread that moves the files, not a helper of it.
class SignalsKeptFromNewThreads {
 public:
  SignalsKeptFromNewThreads();
  ~SignalsKeptFromNewThreads();
  SignalsKeptFromNewThreads(const SignalsKeptFromNewThreads&) = delete;
  SignalsKeptFromNewThreads& operator=(const SignalsKeptFromNewThreads&) = delete;

 private:
  sigset_t before_;
};

/// Lowers the calling thread's priority to the least: for work whose result
/// is wanted only once the moves beside it are done, so that it takes no
/// processor time from them or from the window.
void give_way_to_other_threads();

}  // namespace zentaro
