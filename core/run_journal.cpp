#include "core/run_journal.h"

#include "core/file_services.h"
#include "core/run_recovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace zentaro {

namespace {

using journal_format::append_escaped;
using journal_format::append_number;
using journal_format::utc_now;

// The journal is the program's own state, not a file of the folder being
// renamed, so it is written here by plain POSIX calls rather than through
// the folder handles.

// The plan of a large run is written in pieces of about this size.
constexpr std::size_t kWriteChunk = 64 << 10;

// mkdir -p, each part created 0700 as the state folder's parents should be.
int make_folders(const std::string& path) {
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int sync_folder(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}
// A journal file is opened only as the user's own regular file: never
// through a link, and never waiting on a FIFO someone put in its place.
int open_own_file(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// What a lock taken without waiting came to.
enum class LockAttempt {
  kTaken,
  kHeld,     // another open file holds it
  kNoLocks,  // the file system keeps no locks (an NFS mount without its lock daemon)
  kFailed,   // errno says why
};

LockAttempt try_lock(int fd, int operation) {
  while (true) {
    if (::flock(fd, operation | LOCK_NB) == 0) return LockAttempt::kTaken;
    switch (errno) {
      case EINTR:
        continue;
      case EWOULDBLOCK:
        return LockAttempt::kHeld;
      case ENOLCK:
      case EOPNOTSUPP:
      case ENOSYS:
        return LockAttempt::kNoLocks;
      default:
        return LockAttempt::kFailed;
    }
  }
}

// Where the file cannot be locked at all, nothing tells: it is taken as
// not held, as on a file system that keeps no locks.
bool held_by_a_run(int fd) {
  const LockAttempt attempt = try_lock(fd, LOCK_SH);
  if (attempt != LockAttempt::kTaken) return attempt == LockAttempt::kHeld;
  // Let go at once, or an undo could not start on the file while it is
  // read. Should that fail, the lock goes with the descriptor, which every
  // caller closes once it has read the file: nothing to do about it here.
  static_cast<void>(::flock(fd, LOCK_UN));
  return false;
}

// Takes the lock a run or an undo holds while it works. A file system that
// keeps no locks (some FUSE drivers) only loses the telling of a run under
// way from one broken off; any other failure to lock refuses the work.
void lock_for_work(int fd, const std::string& path, const std::string& busy_path) {
  switch (try_lock(fd, LOCK_EX)) {
    case LockAttempt::kTaken:
    case LockAttempt::kNoLocks:
      return;
    case LockAttempt::kHeld:
      throw JournalError(busy_path, EWOULDBLOCK, JournalProblem::kFolderBusy);
    case LockAttempt::kFailed:
      throw JournalError(path, errno);
  }
}

std::optional<std::string> read_whole(const std::string& path, bool& under_way) {
  int fd = open_own_file(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  under_way = held_by_a_run(fd);
  std::string bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  while (true) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

// Reads `length` bytes at `offset`; fewer at the end of the file.
std::string read_at(int fd, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd, bytes.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}
bool is_run_file(std::string_view name) {
  return name.size() > 8 && name.substr(0, 4) == "run-" && name.substr(name.size() - 4) == ".txt";
}

std::optional<RunSummary> read_summary(const std::string& dir, const std::string& id) {
  RunSummary summary;
  summary.id = id;
  summary.path = dir + "/" + id;
  int fd = open_own_file(summary.path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  summary.size = static_cast<std::uint64_t>(st.st_size);
  summary.under_way = held_by_a_run(fd);
  // The header is a few short lines, but a folder's path may be long.
  constexpr std::size_t kHead = 64 << 10;
  constexpr std::size_t kTail = 64 << 10;
  std::string head = read_at(fd, 0, kHead);
  std::uint64_t tail_from = summary.size > kTail ? summary.size - kTail : 0;
  // A tail that would reach into the head goes on from the head's last whole
  // line instead: a record a little longer than the head still has its end read.
  const bool tail_overlaps = tail_from < head.size();
  if (tail_overlaps) {
    const std::size_t last_lf = head.rfind('\n');
    tail_from = last_lf == std::string::npos ? head.size() : last_lf + 1;
  }
  std::string tail = tail_from < summary.size ? read_at(fd, tail_from, kTail) : std::string();
  ::close(fd);

  if (!journal_format::read_summary(head, tail, summary, tail_overlaps)) return std::nullopt;
  return summary;
}

}  // namespace

namespace {

std::string journal_error_text(const std::string& path, int error, JournalProblem problem) {
  switch (problem) {
    case JournalProblem::kCannotWrite:
      break;
    case JournalProblem::kFolderNotOwn:
      return "The run journal's folder " + path + " belongs to another user";
    case JournalProblem::kFolderOpenToOthers:
      return "Others may write in the run journal's folder " + path;
    case JournalProblem::kFolderNotPlain:
      return "The run journal's folder " + path + " is a link or no folder";
    case JournalProblem::kDamaged:
      return "The run journal's record " + path + " is damaged";
    case JournalProblem::kFolderBusy:
      return "A run or an undo is under way in the folder (" + path + ")";
  }
  return "Cannot write the run journal " + path + ": " + std::strerror(error);
}

}  // namespace

JournalError::JournalError(const std::string& path, int error, JournalProblem problem)
    : std::runtime_error(journal_error_text(path, error, problem)),
      path_(path),
      error_(error),
      problem_(problem) {}

// RunJournal

std::optional<RunJournal> RunJournal::open_default() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return RunJournal(std::string(state) + "/zentaro");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return RunJournal(std::string(home) + "/.local/state/zentaro");
  return std::nullopt;
}

RunJournal::RunJournal(std::string dir, JournalLimits limits)
    : dir_(std::move(dir)), limits_(limits) {}

RunRecord RunJournal::begin(const RunHeader& header, const std::vector<PlannedMove>& planned) {
  return begin(header, planned.size(), [&](std::size_t index) { return planned[index]; });
}

RunRecord RunJournal::begin(const RunHeader& header, std::size_t rows,
                            const std::function<PlannedMove(std::size_t index)>& planned) {
  check_folder(true);

  std::string id;
  std::string path;
  int fd = -1;
  const std::string stem = "run-" + utc_now(true) + "-" + std::to_string(::getpid());
  for (int attempt = 0; fd < 0; ++attempt) {
    id = stem + (attempt ? "-" + std::to_string(attempt) : "") + ".txt";
    path = dir_ + "/" + id;
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) throw JournalError(path, errno);
  }
  // Held while the run goes on, and let go by the system when the process
  // dies however it dies: what tells a run under way from a broken one.
  try {
    lock_for_work(fd, path, path);
  } catch (...) {
    ::unlink(path.c_str());
    ::close(fd);
    throw;
  }
  std::optional<RunRecord> started;
  try {
    started.emplace(RunRecord::start(id, path, fd));
  } catch (...) {
    ::unlink(path.c_str());
    ::close(fd);
    throw JournalError(path, EAGAIN);
  }
  RunRecord record = std::move(*started);
  // A run refused before its first move leaves nothing behind.
  struct RemoveUnlessKept {
    const std::string& path;
    bool keep = false;
    ~RemoveUnlessKept() {
      if (!keep) ::unlink(path.c_str());
    }
  } remove_unless_kept{path};

  std::string out = journal_format::opening_lines(header, rows);
  out.reserve(kWriteChunk + 4096);
  journal_format::PlanLines plan;
  for (std::size_t i = 0; i < rows; ++i) {
    plan.append(out, planned(i));
    if (out.size() >= kWriteChunk) {
      if (!write_to_journal(fd, out)) throw JournalError(path, errno);
      out.clear();
    }
  }
  out += journal_format::plan_end_line(rows);
  if (!write_to_journal(fd, out)) throw JournalError(path, errno);
  if (::fsync(fd) != 0) throw JournalError(path, errno);
  if (int err = sync_folder(dir_)) throw JournalError(dir_, err);
  remove_unless_kept.keep = true;

  // Once the run has moved a file: a run that moved none leaves no record,
  // and makes no room for one.
  record.make_room_ = [journal = *this, id, header] { return journal.prune(id, header); };
  return record;
}

bool RunJournal::check_folder(bool create) const {
  struct stat st;
  if (::lstat(dir_.c_str(), &st) != 0) {
    if (errno != ENOENT) throw JournalError(dir_, errno);
    if (!create) return false;
    if (int err = make_folders(dir_)) throw JournalError(dir_, err);
    if (::lstat(dir_.c_str(), &st) != 0) throw JournalError(dir_, errno);
    // Made just now: the user's alone, whatever the umask let through.
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 &&
        ::chmod(dir_.c_str(), 0700) == 0) {
      st.st_mode = (st.st_mode & ~07777u) | 0700;
    }
  }
  if (!S_ISDIR(st.st_mode)) throw JournalError(dir_, ENOTDIR, JournalProblem::kFolderNotPlain);
  if (st.st_uid != ::geteuid()) throw JournalError(dir_, EPERM, JournalProblem::kFolderNotOwn);
  // Anyone who may write there may plant a run for an undo to carry out.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    throw JournalError(dir_, EPERM, JournalProblem::kFolderOpenToOthers);
  }
  return true;
}

std::vector<RunSummary> RunJournal::runs() const {
  if (!check_folder(false)) return {};
  std::vector<std::string> ids;
  if (DIR* d = ::opendir(dir_.c_str())) {
    while (const dirent* entry = ::readdir(d)) {
      if (is_run_file(entry->d_name)) ids.emplace_back(entry->d_name);
    }
    ::closedir(d);
  }
  // The names begin with the UTC time of the start.
  std::sort(ids.begin(), ids.end());
  std::vector<RunSummary> summaries;
  for (const std::string& id : ids) {
    if (auto summary = read_summary(dir_, id)) summaries.push_back(std::move(*summary));
  }
  return summaries;
}

std::vector<RunSummary> RunJournal::unfinished() const {
  std::vector<RunSummary> all = runs();
  std::erase_if(all, [](const RunSummary& s) { return !s.unfinished(); });
  return all;
}
std::optional<RunLog> RunJournal::read(const std::string& id) const {
  if (!is_run_file(id) || id.find('/') != std::string::npos) return std::nullopt;
  if (!check_folder(false)) return std::nullopt;
  RunLog log;
  log.summary.id = id;
  log.summary.path = dir_ + "/" + id;
  std::optional<std::string> text = read_whole(log.summary.path, log.summary.under_way);
  if (!text) return std::nullopt;
  log.summary.size = text->size();

  if (!journal_format::read_log(*text, log)) return std::nullopt;
  if (log.damaged) throw JournalError(log.summary.path, EINVAL, JournalProblem::kDamaged);
  return log;
}

void RunJournal::resolve(const std::string& id, RunResolution resolution, std::size_t back,
                         std::size_t not_back) {
  if (resolution == RunResolution::kNone) return;
  const std::string path = dir_ + "/" + id;
  if (!is_run_file(id) || id.find('/') != std::string::npos) throw JournalError(path, EINVAL);
  check_folder(false);
  int fd = open_own_file(path, O_WRONLY | O_APPEND);
  if (fd < 0) throw JournalError(path, errno);
  // The leading LF ends a line a crash may have torn; the reader skips the
  // empty line.
  const std::string line = "\n" + (resolution == RunResolution::kTakenBack
                                       ? journal_format::taken_back_line(back, not_back)
                                       : std::string("kept\n"));
  int err = 0;
  if (!write_to_journal(fd, line) || ::fdatasync(fd) != 0) err = errno;
  ::close(fd);
  if (err) throw JournalError(path, err);
}

namespace {

// FNV-1a: a short, stable file name for a folder's lock.
std::string lock_name(std::string_view key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "lock-%016llx", static_cast<unsigned long long>(hash));
  return buffer;
}

}  // namespace

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock RunJournal::lock_folder(const FolderIdentity& identity) {
  check_folder(true);
  // Where identities last, the folder is known by them wherever it is;
  // elsewhere only its path names it.
  const std::string key = identity.lasting
                              ? "id:" + std::to_string(identity.device) + ":" +
                                    std::to_string(identity.inode) + ":" + identity.fingerprint
                              : "path:" + identity.path;
  const std::string path = dir_ + "/" + lock_name(key);
  const int fd = open_own_file(path, O_RDWR | O_CREAT);
  if (fd < 0) throw JournalError(path, errno);
  // Where the journal's file system keeps no locks, runs are not kept
  // apart: nothing better can be had there.
  try {
    lock_for_work(fd, path, identity.path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return FolderLock(fd);
}

UndoRecord RunJournal::begin_undo(const std::string& id) {
  const std::string path = dir_ + "/" + id;
  if (!is_run_file(id) || id.find('/') != std::string::npos) throw JournalError(path, EINVAL);
  check_folder(false);
  const int fd = open_own_file(path, O_WRONLY | O_APPEND);
  if (fd < 0) throw JournalError(path, errno);
  try {
    lock_for_work(fd, path, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  UndoRecord record(fd, default_temporary_prefix());
  // Before the first move, and synced: an undo cut short is then known as
  // one, with the temporary names it may have left.
  std::string line = "\nundo\t";
  append_escaped(line, record.prefix_);
  line += '\t';
  line += utc_now(false);
  line += '\n';
  if (!write_to_journal(fd, line) || ::fdatasync(fd) != 0) throw JournalError(path, errno);
  return record;
}

std::size_t RunJournal::prune(const std::string& keep_id, const RunHeader& header) const {
  // The new run's folder, as a run's record names it.
  FolderIdentity folder;
  folder.path = header.folder;
  folder.device = header.device;
  folder.inode = header.inode;
  folder.fingerprint = header.fingerprint;
  folder.lasting = header.lasting.value_or(false);
  std::vector<RunSummary> of_folder = runs();
  std::erase_if(of_folder, [&](const RunSummary& s) { return !run_belongs_to(s.header, folder); });
  std::size_t count = of_folder.size();
  std::uint64_t total = 0;
  for (const RunSummary& s : of_folder) total += s.size;
  std::size_t forgotten = 0;
  // Runs taken back go first, oldest first: nothing of them is left to
  // undo. Then the oldest that could still be taken back, each one told.
  for (const bool taken_back : {true, false}) {
    for (const RunSummary& s : of_folder) {
      if (count <= limits_.runs && total <= limits_.bytes) return forgotten;
      if (s.id == keep_id || s.cut_short() || s.under_way) continue;
      if ((s.resolution == RunResolution::kTakenBack) != taken_back) continue;
      if (::unlink(s.path.c_str()) == 0) {
        --count;
        total -= s.size;
        if (!taken_back) ++forgotten;
      }
    }
  }
  return forgotten;
}

}  // namespace zentaro