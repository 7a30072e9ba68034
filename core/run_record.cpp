#include "core/run_record.h"

#include "core/helper_thread.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

namespace zentaro {

using journal_format::append_escaped;
using journal_format::append_number;

namespace {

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

}  // namespace

bool write_to_journal(int fd, std::string_view bytes) {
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
    if (!last.empty() && !write_to_journal(fd_, last)) fail(errno);
    if (sync && ::fdatasync(fd_) != 0) fail(errno);
    ::close(fd_);
    fd_ = -1;
  }

  // Appends `line` at once, from the caller's thread: one write, so that it
  // lands whole beside a batch the thread is appending.
  void write_now(std::string_view line, bool sync = false) {
    if (fd_ < 0 || error() != 0) return;
    if (!write_to_journal(fd_, line) || (sync && ::fdatasync(fd_) != 0)) fail(errno);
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
        if (!write_to_journal(fd_, batch_)) {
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
  HelperThread thread_;  // last: it starts once the rest is there
};

RunRecord::RunRecord(std::string id, std::string path, std::unique_ptr<Writer> writer)
    : id_(std::move(id)),
      path_(std::move(path)),
      writer_(std::move(writer)),
      last_flush_(std::chrono::steady_clock::now()) {}

RunRecord RunRecord::start(std::string id, std::string path, int fd) {
  return RunRecord(std::move(id), std::move(path), std::make_unique<Writer>(fd));
}

RunRecord::RunRecord(RunRecord&& other) noexcept = default;

RunRecord& RunRecord::operator=(RunRecord&& other) noexcept {
  if (this != &other) {
    close(nullptr);
    id_ = std::move(other.id_);
    path_ = std::move(other.path_);
    writer_ = std::move(other.writer_);
    pending_ = std::move(other.pending_);
    pending_rows_ = std::exchange(other.pending_rows_, 0);
    outcomes_ = other.outcomes_;
    make_room_ = std::move(other.make_room_);
    runs_forgotten_ = other.runs_forgotten_;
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

void RunRecord::moved(std::size_t row, const RowResult& result) noexcept {
  if (!writer_) return;
  try {
    outcomes_.append(pending_, row, result);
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
      outcomes_.name_next_row();
      pending_rows_ = 0;
      last_flush_ = std::chrono::steady_clock::now();
    }
  }
}

void RunRecord::two_steps(std::size_t row, std::string_view from, std::string_view to,
                          std::uint64_t inode, std::int64_t announced_s) noexcept {
  if (!writer_) return;
  try {
    writer_->write_now(
        journal_format::two_step_line("two-step", row, from, to, inode, announced_s));
  } catch (...) {
    if (error_ == 0) error_ = ENOMEM;
  }
}

void RunRecord::chained() noexcept {
  if (!writer_) return;
  writer_->write_now("chains\n", true);
}

void RunRecord::moved_now(std::size_t row, const RowResult& result) noexcept {
  if (!writer_) return;
  try {
    // Named by its row, whatever the batches around it say: it may land
    // before a batch the writer still holds.
    std::string line;
    journal_format::OutcomeLines().append(line, row, result);
    writer_->write_now(line);
  } catch (...) {
    if (error_ == 0) error_ = ENOMEM;
  }
}

void RunRecord::parks(std::size_t row, std::string_view name, const RowResult& file) noexcept {
  if (!writer_) return;
  try {
    writer_->write_now(journal_format::park_line("park", row, name, file), true);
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
      if (writer_->error() != 0) pending_.assign(1, '\n');
      pending_ += "end\t";
      pending_ += journal_format::end_word(*end);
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
  if (end && make_room_) {
    // A journal that cannot shrink has recorded this run all the same.
    try {
      runs_forgotten_ = make_room_();
    } catch (...) {
    }
  }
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
    if (!write_to_journal(fd_, line()) || (sync && ::fdatasync(fd_) != 0))
      error_ = errno ? errno : EIO;
  } catch (...) {
    // A line that cannot be formed is a write that failed.
    error_ = ENOMEM;
  }
}

void UndoRecord::two_steps(std::size_t row, const TwoStepMove& move) noexcept {
  write(
      [&] {
        return journal_format::two_step_line("undo-two-step", row, move.from, move.to, move.inode,
                                             move.announced_s);
      },
      false);
}

void UndoRecord::parks(std::size_t row, std::string_view name, const RowResult& file) noexcept {
  write([&] { return journal_format::park_line("undo-park", row, name, file); }, true);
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
  write([&] { return journal_format::taken_back_line(back, not_back); }, true);
  close();
}

void UndoRecord::stopped() noexcept {
  write([] { return std::string("undo-stopped\n"); }, true);
  close();
}

}  // namespace zentaro
