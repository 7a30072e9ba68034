#include "core/run_journal.h"

#include "core/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>
#include <utility>

namespace zentaro {

namespace {

// The journal is the program's own state, not a file of the folder being
// renamed, so it is written here by plain POSIX calls rather than through
// the folder handles.

constexpr std::string_view kMagic = "zentaro run journal ";

// Outcomes reach the disk in batches, each appended and fdatasync'ed: a sync
// per move would cost a disk flush per file and make a million-file run take
// hours. What a crash can lose is the tail of one batch, and nothing of it
// is needed to find the files: the plan on disk names every file's old, new
// and temporary name, and recovery looks for each. The outcomes add the
// inodes that keep recovery off a file someone changed since, and the errnos
// a user may want to read.
constexpr std::size_t kBatchRows = 65536;
constexpr auto kBatchInterval = std::chrono::milliseconds(100);
// Looking at the clock after every move would cost more than the formatting.
constexpr std::size_t kClockEvery = 64;

// The plan of a large run is written in pieces of about this size.
constexpr std::size_t kWriteChunk = 64 << 10;

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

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

void append_number(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

template <typename T>
bool parse_number(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// The length of the valid UTF-8 sequence at `s`, or 0.
std::size_t utf8_length(const unsigned char* s, std::size_t left) {
  unsigned char c = s[0];
  std::size_t n;
  std::uint32_t min;
  std::uint32_t code;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, code = c & 0x07;
  } else {
    return 0;
  }
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (s[i] & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

void append_escaped(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t i = 0;
  while (i < name.size()) {
    unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (std::size_t n = utf8_length(bytes + i, name.size() - i)) {
        out.append(name.data() + i, n);
        i += n;
        continue;
      }
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::vector<std::string_view> split_tabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

const char* end_word(RunEnd end) {
  switch (end) {
    case RunEnd::kComplete:
      return "complete";
    case RunEnd::kStoppedByUser:
      return "stopped-by-user";
    case RunEnd::kStoppedAtMissingFile:
      return "stopped-at-missing-file";
    case RunEnd::kFolderStoppedAnswering:
      return "stopped-folder-gone";
  }
  return "complete";
}

std::optional<RunEnd> end_of_word(std::string_view word) {
  for (RunEnd end : {RunEnd::kComplete, RunEnd::kStoppedByUser, RunEnd::kStoppedAtMissingFile,
                     RunEnd::kFolderStoppedAnswering}) {
    if (word == end_word(end)) return end;
  }
  return std::nullopt;
}

std::string utc_now(bool for_file_name) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  ::gmtime_r(&now.tv_sec, &parts);
  char buffer[64];
  if (for_file_name) {
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d.%06ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  now.tv_nsec / 1000);
  } else {
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  }
  return buffer;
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

bool held_by_a_run(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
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

// Calls `line` for each complete line of `text`; a last line without its LF
// was torn by a crash and is left out.
template <typename F>
void for_each_line(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return;
    line(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// What the header lines and the closing lines of a run say. Returns false
// for a line that is not one of them; `version_ok` tells the first line.
bool read_summary_line(std::string_view line, RunSummary& summary) {
  std::vector<std::string_view> f = split_tabs(line);
  const std::string_view tag = f[0];
  if (tag == "started" && f.size() >= 2) {
    summary.started = std::string(f[1]);
  } else if (tag == "folder" && f.size() >= 2) {
    auto folder = unescape_name(f[1]);
    if (!folder) return false;
    summary.header.folder = std::move(*folder);
  } else if (tag == "device" && f.size() >= 2) {
    return parse_number(f[1], summary.header.device);
  } else if (tag == "inode" && f.size() >= 2) {
    return parse_number(f[1], summary.header.inode);
  } else if (tag == "identity" && f.size() >= 2) {
    summary.header.fingerprint = std::string(f[1]);
  } else if (tag == "lasting" && f.size() >= 2 && (f[1] == "0" || f[1] == "1")) {
    summary.header.lasting = f[1] == "1";
  } else if (tag == "temporary" && f.size() >= 2) {
    auto prefix = unescape_name(f[1]);
    if (!prefix) return false;
    summary.header.temporary_prefix = std::move(*prefix);
  } else if (tag == "rows" && f.size() >= 2) {
    return parse_number(f[1], summary.planned);
  } else if (tag == "planned") {
    summary.plan_complete = true;
  } else if (tag == "end" && f.size() >= 2) {
    summary.end = end_of_word(f[1]);
    summary.plan_complete = true;
    std::size_t moved = 0;
    if (f.size() >= 3 && parse_number(f[2], moved)) summary.moved = moved;
    return summary.end.has_value();
  } else if (tag == "taken-back") {
    summary.resolution = RunResolution::kTakenBack;
    summary.undo_open = false;
    summary.plan_complete = true;
  } else if (tag == "kept") {
    if (summary.resolution != RunResolution::kTakenBack) summary.resolution = RunResolution::kKept;
    summary.plan_complete = true;
  } else if (tag == "undo" || tag == "undo-two-step" || tag == "back-left" || tag == "undo-park") {
    // The tail of a long undo may hold only its steps, not its first line.
    if (summary.resolution != RunResolution::kTakenBack) summary.undo_open = true;
  } else if (tag == "undo-stopped") {
    summary.undo_open = false;
  } else if (tag == "moved" || tag == "refused" || tag == "left" || tag == "park") {
    summary.plan_complete = true;
  } else {
    return false;
  }
  return true;
}

// Version 1 differs only by what it leaves out: its folder is the path as
// typed, with no word on whether identities last.
bool version_line_ok(std::string_view line) {
  if (line.substr(0, kMagic.size()) != kMagic) return false;
  int version = 0;
  return parse_number(line.substr(kMagic.size()), version) &&
         (version == kJournalVersion || version == 1);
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
  std::string tail = tail_from < head.size() ? std::string() : read_at(fd, tail_from, kTail);
  ::close(fd);

  bool first = true;
  bool ok = true;
  for_each_line(head, [&](std::string_view line) {
    if (first) {
      ok = version_line_ok(line);
      first = false;
      return;
    }
    if (ok) read_summary_line(line, summary);
  });
  if (first || !ok) return std::nullopt;
  if (!tail.empty()) {
    // The tail starts inside a line: skip to the first whole one.
    std::size_t lf = tail.find('\n');
    std::string_view rest = lf == std::string::npos ? std::string_view() : tail;
    rest.remove_prefix(lf == std::string::npos ? 0 : lf + 1);
    for_each_line(rest, [&](std::string_view line) { read_summary_line(line, summary); });
  }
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

RunHeader header_of(const FolderIdentity& identity) {
  RunHeader header;
  header.folder = identity.path;
  header.device = identity.device;
  header.inode = identity.inode;
  header.fingerprint = identity.fingerprint;
  header.lasting = identity.lasting;
  header.temporary_prefix = default_temporary_prefix();
  return header;
}

std::string default_temporary_prefix() { return ".zentaro-" + std::to_string(::getpid()) + "-"; }

std::string escape_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  append_escaped(out, name);
  return out;
}

std::optional<std::string> unescape_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hex_value(text[i + 1]);
        int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// RunRecord

// Writes and syncs the outcomes' batches on a thread of its own: a sync
// takes milliseconds on a disk, which the run's thread would otherwise
// spend idle. One batch is under way at a time; the next gathers meanwhile.
class RunRecord::Writer {
 public:
  explicit Writer(int fd) : fd_(fd), thread_([this] { loop(); }) {}
  ~Writer() { close(); }

  // Takes `bytes` (leaving an empty buffer in its place) unless the batch
  // before is still being written.
  bool offer(std::string& bytes) {
    std::lock_guard lock(mutex_);
    if (busy_) return false;
    batch_.swap(bytes);
    bytes.clear();
    busy_ = true;
    wake_.notify_all();
    return true;
  }

  // Lets the batch under way finish, stops the thread, then writes `last`
  // and syncs on the caller's thread, and closes the file.
  void close(std::string_view last = {}, bool sync = false) {
    if (fd_ < 0) return;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !busy_; });
      stopping_ = true;
      wake_.notify_all();
    }
    thread_.join();
    if (!last.empty() && !write_all(fd_, last)) fail(errno);
    if (sync && ::fdatasync(fd_) != 0) fail(errno);
    ::close(fd_);
    fd_ = -1;
  }

  // Appends `line` at once, from the caller's thread: one write, so that it
  // lands whole beside a batch the thread is appending.
  void write_now(std::string_view line, bool sync = false) {
    if (fd_ < 0 || error() != 0) return;
    if (!write_all(fd_, line) || (sync && ::fdatasync(fd_) != 0)) fail(errno);
  }

  int error() const { return error_.load(); }
  void fail(int error) {
    int none = 0;
    error_.compare_exchange_strong(none, error ? error : EIO);
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return busy_ || stopping_; });
      if (!busy_) return;
      lock.unlock();
      // After a failed write nothing more is appended: a torn line could
      // follow the part that did reach the file.
      if (error() == 0) {
        if (!write_all(fd_, batch_)) {
          fail(errno);
        } else if (::fdatasync(fd_) != 0) {
          fail(errno);
        }
      }
      lock.lock();
      batch_.clear();
      busy_ = false;
      wake_.notify_all();
    }
  }

  int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string batch_;
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic<int> error_{0};
  std::thread thread_;
};

RunRecord::RunRecord(std::string id, std::string path, std::unique_ptr<Writer> writer)
    : id_(std::move(id)),
      path_(std::move(path)),
      writer_(std::move(writer)),
      last_flush_(std::chrono::steady_clock::now()) {}

RunRecord::RunRecord(RunRecord&& other) noexcept = default;

RunRecord& RunRecord::operator=(RunRecord&& other) noexcept {
  if (this != &other) {
    close(nullptr);
    id_ = std::move(other.id_);
    path_ = std::move(other.path_);
    writer_ = std::move(other.writer_);
    pending_ = std::move(other.pending_);
    pending_rows_ = std::exchange(other.pending_rows_, 0);
    last_flush_ = other.last_flush_;
    error_ = other.error_;
  }
  return *this;
}

RunRecord::~RunRecord() { close(nullptr); }

int RunRecord::error() const noexcept {
  if (error_ != 0) return error_;
  return writer_ ? writer_->error() : 0;
}

namespace {

// The file's identity as a line's last fields: its inode, or 0 with its
// size and time where inodes do not last; nothing when unknown.
void append_identity(std::string& line, const RowResult& file) {
  if (file.inode != 0) {
    line += '\t';
    append_number(line, file.inode);
  } else if (file.size >= 0) {
    line += "\t0\t";
    append_number(line, static_cast<std::uint64_t>(file.size));
    line += '\t';
    line += std::to_string(file.modified_ns);
  }
}

void append_outcome(std::string& line, std::size_t row, const RowResult& result) {
  if (!result.left_at.empty()) {
    line += "left\t";
    append_number(line, row);
    line += '\t';
    append_escaped(line, result.left_at);
  } else if (result.error != 0) {
    line += "refused\t";
    append_number(line, row);
    line += '\t';
    append_number(line, static_cast<std::uint64_t>(result.error));
    if (const char* name = ::strerrorname_np(result.error)) {
      line += '\t';
      line += name;
    }
  } else {
    line += "moved\t";
    append_number(line, row);
  }
  if (result.error == 0 || !result.left_at.empty()) append_identity(line, result);
  line += '\n';
}

std::string park_line(std::string_view tag, std::size_t row, std::string_view name,
                      const RowResult& file) {
  std::string line(tag);
  line += '\t';
  append_number(line, row);
  line += '\t';
  append_escaped(line, name);
  append_identity(line, file);
  line += '\n';
  return line;
}

}  // namespace

void RunRecord::moved_now(std::size_t row, const RowResult& result) noexcept {
  if (!writer_) return;
  try {
    std::string line;
    append_outcome(line, row, result);
    writer_->write_now(line);
  } catch (...) {
    if (error_ == 0) error_ = ENOMEM;
  }
}

void RunRecord::parks(std::size_t row, std::string_view name, const RowResult& file) noexcept {
  if (!writer_) return;
  try {
    writer_->write_now(park_line("park", row, name, file), true);
  } catch (...) {
    if (error_ == 0) error_ = ENOMEM;
  }
}

void RunRecord::moved(std::size_t row, const RowResult& result) noexcept {
  if (!writer_) return;
  try {
    append_outcome(pending_, row, result);
  } catch (...) {
    if (error_ == 0) error_ = ENOMEM;
    return;
  }
  ++pending_rows_;
  // A file parked under a temporary name is the one thing recovery could
  // not tell from the plan alone: it goes out now.
  if (!result.left_at.empty() || pending_rows_ >= kBatchRows ||
      (pending_rows_ % kClockEvery == 0 &&
       std::chrono::steady_clock::now() - last_flush_ >= kBatchInterval)) {
    if (writer_->offer(pending_)) {
      pending_rows_ = 0;
      last_flush_ = std::chrono::steady_clock::now();
    }
  }
}

namespace {

std::string two_step_line(std::string_view tag, std::size_t row, std::string_view from,
                          std::string_view to, std::uint64_t inode, std::int64_t announced_s) {
  std::string line(tag);
  line += '\t';
  append_number(line, row);
  line += '\t';
  append_escaped(line, from);
  line += '\t';
  append_escaped(line, to);
  if (inode != 0 || announced_s > 0) {
    line += '\t';
    append_number(line, inode);
  }
  if (announced_s > 0) {
    line += '\t';
    append_number(line, static_cast<std::uint64_t>(announced_s));
  }
  line += '\n';
  return line;
}

std::string taken_back_line(std::size_t back, std::size_t not_back) {
  std::string line = "taken-back\t";
  append_number(line, back);
  line += '\t';
  append_number(line, not_back);
  line += '\n';
  return line;
}

}  // namespace

void RunRecord::two_steps(std::size_t row, std::string_view from, std::string_view to,
                          std::uint64_t inode, std::int64_t announced_s) noexcept {
  if (!writer_) return;
  try {
    writer_->write_now(two_step_line("two-step", row, from, to, inode, announced_s));
  } catch (...) {
    if (error_ == 0) error_ = ENOMEM;
  }
}

void RunRecord::finish(RunEnd end, std::optional<std::size_t> moved) noexcept {
  close(&end, moved);
}

void RunRecord::close(const RunEnd* end, std::optional<std::size_t> moved) noexcept {
  if (!writer_) return;
  if (end && moved && *moved == 0) {
    // Nothing to take back: the record goes, before its lock does, so that
    // no reader ever takes it for a run cut short.
    ::unlink(path_.c_str());
    writer_->close();
    writer_.reset();
    pending_.clear();
    return;
  }
  try {
    if (end) {
      // A failed write may have left a torn line: the LF ends it, and the
      // reader skips the empty line.
      if (writer_->error() != 0) pending_ = "\n";
      pending_ += "end\t";
      pending_ += end_word(*end);
      if (moved) {
        pending_ += '\t';
        append_number(pending_, *moved);
      }
      pending_ += '\n';
    }
    writer_->close(writer_->error() == 0 || end ? std::string_view(pending_) : std::string_view(),
                   true);
  } catch (...) {
    writer_->fail(ENOMEM);
    writer_->close();
  }
  if (error_ == 0) error_ = writer_->error();
  writer_.reset();
  pending_.clear();
}

// RunLog

const RunRow* RunLog::find(std::size_t row) const {
  // Planned rows are in ascending order, and usually row k is at k.
  if (row < rows.size() && rows[row].row == row) return &rows[row];
  auto it = std::lower_bound(rows.begin(), rows.end(), row,
                             [](const RunRow& r, std::size_t value) { return r.row < value; });
  return it != rows.end() && it->row == row ? &*it : nullptr;
}

RunRow* RunLog::find(std::size_t row) {
  return const_cast<RunRow*>(static_cast<const RunLog&>(*this).find(row));
}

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
  // A file system that keeps no locks (some FUSE drivers) only loses the
  // telling of a run under way from one broken off.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    const int err = errno;
    ::unlink(path.c_str());
    ::close(fd);
    throw JournalError(path, err);
  }
  std::unique_ptr<RunRecord::Writer> writer;
  try {
    const SignalsKeptFromNewThreads for_the_mover;
    writer = std::make_unique<RunRecord::Writer>(fd);
  } catch (...) {
    ::unlink(path.c_str());
    ::close(fd);
    throw JournalError(path, EAGAIN);
  }
  RunRecord record(id, path, std::move(writer));
  // A run refused before its first move leaves nothing behind.
  struct RemoveUnlessKept {
    const std::string& path;
    bool keep = false;
    ~RemoveUnlessKept() {
      if (!keep) ::unlink(path.c_str());
    }
  } remove_unless_kept{path};

  std::string out;
  out.reserve(kWriteChunk + 4096);
  out += kMagic;
  append_number(out, kJournalVersion);
  out += "\nstarted\t";
  out += utc_now(false);
  out += "\nfolder\t";
  append_escaped(out, header.folder);
  out += "\ndevice\t";
  append_number(out, header.device);
  out += "\ninode\t";
  append_number(out, header.inode);
  if (!header.fingerprint.empty()) {
    out += "\nidentity\t";
    append_escaped(out, header.fingerprint);
  }
  if (header.lasting) {
    out += "\nlasting\t";
    out += *header.lasting ? '1' : '0';
  }
  out += "\ntemporary\t";
  append_escaped(out, header.temporary_prefix);
  out += "\nrows\t";
  append_number(out, rows);
  out += '\n';
  for (std::size_t i = 0; i < rows; ++i) {
    const PlannedMove move = planned(i);
    out += "move\t";
    append_number(out, move.row);
    out += '\t';
    append_escaped(out, move.old_name);
    out += '\t';
    append_escaped(out, move.new_name);
    if (move.inode != 0) {
      out += '\t';
      append_number(out, move.inode);
    }
    out += '\n';
    if (out.size() >= kWriteChunk) {
      if (!write_all(fd, out)) throw JournalError(path, errno);
      out.clear();
    }
  }
  out += "planned\t";
  append_number(out, rows);
  out += '\n';
  if (!write_all(fd, out)) throw JournalError(path, errno);
  if (::fsync(fd) != 0) throw JournalError(path, errno);
  if (int err = sync_folder(dir_)) throw JournalError(dir_, err);
  remove_unless_kept.keep = true;

  // A journal that cannot shrink still records this run.
  try {
    prune(id);
  } catch (...) {
  }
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

namespace {

bool starts_with_prefix(std::string_view name, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
           name.find('/') == std::string_view::npos;
  });
}

// What this program's temporary names begin with: ".zentaro-PID-".
bool is_temporary_prefix(std::string_view prefix) {
  constexpr std::string_view kStart = ".zentaro-";
  if (prefix.size() < kStart.size() + 2 || prefix.substr(0, kStart.size()) != kStart ||
      prefix.back() != '-') {
    return false;
  }
  const std::string_view digits = prefix.substr(kStart.size(), prefix.size() - kStart.size() - 1);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `name` is one a move of `row` may leave a file or a step at.
bool names_of_row(std::string_view name, const RunRow& row,
                  const std::vector<std::string>& prefixes) {
  return name == row.old_name || name == row.new_name || starts_with_prefix(name, prefixes);
}

}  // namespace

std::optional<RunLog> RunJournal::read(const std::string& id) const {
  if (!is_run_file(id) || id.find('/') != std::string::npos) return std::nullopt;
  if (!check_folder(false)) return std::nullopt;
  RunLog log;
  log.summary.id = id;
  log.summary.path = dir_ + "/" + id;
  std::optional<std::string> text = read_whole(log.summary.path, log.summary.under_way);
  if (!text) return std::nullopt;
  log.summary.size = text->size();

  bool first = true;
  bool ok = true;
  bool in_undo = false;
  std::optional<TwoStepRecord> undo_step;
  auto close_undo = [&] {
    if (undo_step) log.undo_two_steps.insert(log.undo_two_steps.begin(), std::move(*undo_step));
    undo_step.reset();
  };
  // Read a number field that may be absent.
  auto optional_number = [](const std::vector<std::string_view>& f, std::size_t i, auto& value) {
    return f.size() <= i || parse_number(f[i], value);
  };
  for_each_line(*text, [&](std::string_view line) {
    if (!ok) return;
    if (first) {
      ok = version_line_ok(line);
      first = false;
      return;
    }
    if (line.empty()) return;
    std::vector<std::string_view> f = split_tabs(line);
    const std::string_view tag = f[0];
    bool good = false;
    if (tag == "move") {
      RunRow row;
      std::optional<std::string> old_name;
      std::optional<std::string> new_name;
      good = f.size() >= 4 && parse_number(f[1], row.row) && (old_name = unescape_name(f[2])) &&
             (new_name = unescape_name(f[3])) && optional_number(f, 4, row.inode) &&
             (log.rows.empty() || log.rows.back().row < row.row);
      if (good) {
        row.old_name = std::move(*old_name);
        row.new_name = std::move(*new_name);
        log.rows.push_back(std::move(row));
      }
    } else if (tag == "moved" || tag == "refused" || tag == "left" || tag == "back-left") {
      std::size_t index = 0;
      const bool numbered = f.size() >= 2 && parse_number(f[1], index);
      RunRow* row = numbered ? log.find(index) : nullptr;
      // An outcome of a row the plan does not hold: the record was altered.
      if (numbered && !row) log.damaged = true;
      if (row && tag == "moved") {
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        good = optional_number(f, 2, inode) && optional_number(f, 3, size) &&
               optional_number(f, 4, modified);
        if (good) {
          row->result = RunRow::Result::kMoved;
          if (inode) row->inode = inode;
          if (f.size() >= 5) {
            row->size = static_cast<std::int64_t>(size);
            row->modified_ns = modified;
          }
        }
      } else if (row && tag == "refused") {
        int error = 0;
        good = f.size() >= 3 && parse_number(f[2], error);
        if (good) {
          row->result = RunRow::Result::kRefused;
          row->error = error;
        }
      } else if (row) {
        std::optional<std::string> at = f.size() >= 3 ? unescape_name(f[2]) : std::nullopt;
        std::uint64_t inode = 0;
        good = at && !at->empty() && optional_number(f, 3, inode);
        if (good && !starts_with_prefix(*at, log.temporary_prefixes)) log.damaged = true;
        if (good) {
          row->result = RunRow::Result::kLeftAtTemporary;
          row->left_at = std::move(*at);
          if (inode) row->inode = inode;
        }
      }
      log.summary.plan_complete = true;
      if (tag == "back-left") log.summary.undo_open = true;
    } else if (tag == "park" || tag == "undo-park") {
      ParkRecord park;
      std::optional<std::string> name = f.size() >= 3 ? unescape_name(f[2]) : std::nullopt;
      std::uint64_t size = 0;
      good = name && !name->empty() && parse_number(f[1], park.row) &&
             optional_number(f, 3, park.inode) && optional_number(f, 4, size) &&
             optional_number(f, 5, park.modified_ns);
      if (good) {
        // A park may only name a temporary name of its own row's.
        if (!log.find(park.row) || !starts_with_prefix(*name, log.temporary_prefixes)) {
          log.damaged = true;
        }
        park.name = std::move(*name);
        if (f.size() >= 6) park.size = static_cast<std::int64_t>(size);
        log.parks.push_back(std::move(park));
      }
      log.summary.plan_complete = true;
      if (tag == "undo-park") log.summary.undo_open = true;
    } else if (tag == "two-step" || tag == "undo-two-step") {
      TwoStepRecord step;
      std::optional<std::string> from = f.size() >= 4 ? unescape_name(f[2]) : std::nullopt;
      std::optional<std::string> to = f.size() >= 4 ? unescape_name(f[3]) : std::nullopt;
      std::uint64_t announced = 0;
      good = from && to && parse_number(f[1], step.row) && optional_number(f, 4, step.inode) &&
             optional_number(f, 5, announced);
      if (good) {
        const RunRow* row = log.find(step.row);
        // A step may only touch its own row's names: never a name of the
        // user's that a crafted line points at.
        if (!row || !names_of_row(*from, *row, log.temporary_prefixes) ||
            !names_of_row(*to, *row, log.temporary_prefixes)) {
          log.damaged = true;
        }
        step.from = std::move(*from);
        step.to = std::move(*to);
        step.announced_s = static_cast<std::int64_t>(announced);
        if (tag == "two-step" && !in_undo) {
          log.last_two_steps = std::move(step);
        } else {
          undo_step = std::move(step);
        }
      }
      log.summary.plan_complete = true;
    } else if (tag == "undo") {
      std::optional<std::string> prefix = f.size() >= 2 ? unescape_name(f[1]) : std::nullopt;
      good = prefix && is_temporary_prefix(*prefix);
      if (good) {
        close_undo();
        in_undo = true;
        if (std::find(log.temporary_prefixes.begin(), log.temporary_prefixes.end(), *prefix) ==
            log.temporary_prefixes.end()) {
          log.temporary_prefixes.push_back(std::move(*prefix));
        }
        read_summary_line(line, log.summary);
      }
    } else if (tag == "temporary") {
      good = read_summary_line(line, log.summary);
      const std::string& prefix = log.summary.header.temporary_prefix;
      if (good && !prefix.empty()) {
        if (!is_temporary_prefix(prefix)) log.damaged = true;
        log.temporary_prefixes.push_back(prefix);
      }
    } else {
      good = read_summary_line(line, log.summary);
    }
    if (!good) ++log.malformed_lines;
  });
  close_undo();
  if (first || !ok) return std::nullopt;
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
  const std::string line =
      "\n" + (resolution == RunResolution::kTakenBack ? taken_back_line(back, not_back)
                                                      : std::string("kept\n"));
  int err = 0;
  if (!write_all(fd, line) || ::fdatasync(fd) != 0) err = errno;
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
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    throw JournalError(identity.path, EWOULDBLOCK, JournalProblem::kFolderBusy);
  }
  return FolderLock(fd);
}

UndoRecord RunJournal::begin_undo(const std::string& id) {
  const std::string path = dir_ + "/" + id;
  if (!is_run_file(id) || id.find('/') != std::string::npos) throw JournalError(path, EINVAL);
  check_folder(false);
  const int fd = open_own_file(path, O_WRONLY | O_APPEND);
  if (fd < 0) throw JournalError(path, errno);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    ::close(fd);
    throw JournalError(path, EWOULDBLOCK, JournalProblem::kFolderBusy);
  }
  UndoRecord record(fd, default_temporary_prefix());
  // Before the first move, and synced: an undo cut short is then known as
  // one, with the temporary names it may have left.
  std::string line = "\nundo\t";
  append_escaped(line, record.prefix_);
  line += '\t';
  line += utc_now(false);
  line += '\n';
  if (!write_all(fd, line) || ::fdatasync(fd) != 0) throw JournalError(path, errno);
  return record;
}

UndoRecord::UndoRecord(UndoRecord&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), prefix_(std::move(other.prefix_)), error_(other.error_) {}

UndoRecord::~UndoRecord() { close(); }

void UndoRecord::close() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void UndoRecord::write(const std::function<std::string()>& line, bool sync) noexcept {
  if (fd_ < 0 || error_ != 0) return;
  try {
    if (!write_all(fd_, line()) || (sync && ::fdatasync(fd_) != 0)) error_ = errno ? errno : EIO;
  } catch (...) {
    // A line that cannot be formed is a write that failed.
    error_ = ENOMEM;
  }
}

void UndoRecord::two_steps(std::size_t row, const TwoStepMove& move) noexcept {
  write(
      [&] {
        return two_step_line("undo-two-step", row, move.from, move.to, move.inode,
                             move.announced_s);
      },
      false);
}

void UndoRecord::parks(std::size_t row, std::string_view name, const RowResult& file) noexcept {
  write([&] { return park_line("undo-park", row, name, file); }, true);
}

void UndoRecord::left(std::size_t row, std::string_view name, std::uint64_t inode) noexcept {
  write(
      [&] {
        std::string line = "back-left\t";
        append_number(line, row);
        line += '\t';
        append_escaped(line, name);
        if (inode != 0) {
          line += '\t';
          append_number(line, inode);
        }
        line += '\n';
        return line;
      },
      true);
}

void UndoRecord::taken_back(std::size_t back, std::size_t not_back) noexcept {
  write([&] { return taken_back_line(back, not_back); }, true);
  close();
}

void UndoRecord::stopped() noexcept {
  write([] { return std::string("undo-stopped\n"); }, true);
  close();
}

void RunJournal::prune(const std::string& keep_id) const {
  std::vector<RunSummary> all = runs();
  std::size_t count = all.size();
  std::uint64_t total = 0;
  for (const RunSummary& s : all) total += s.size;
  for (const RunSummary& s : all) {
    if (count <= limits_.runs && total <= limits_.bytes) break;
    if (s.id == keep_id || s.cut_short() || s.under_way) continue;
    if (::unlink(s.path.c_str()) == 0) {
      --count;
      total -= s.size;
    }
  }
}

}  // namespace zentaro
