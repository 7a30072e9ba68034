#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace zentaro {

/// Below this many rows, work beside a run's moves is not worth a thread.
inline constexpr std::size_t kRowsWorthAHelper = 4096;

/// The one way the core runs work on a thread of its own, beside moves that
/// wait on the disk. The thread takes no asynchronous signal (a Ctrl+C meant
/// for a run reaches the thread that moves the files) and is joined, at the
/// latest, when this goes.
class HelperThread {
 public:
  /// Starts `work`; throws std::system_error when no thread can be had.
  explicit HelperThread(std::function<void()> work);
  ~HelperThread() { join(); }
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;

  /// Waits until the work is done.
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

/// A result worked out on a HelperThread while its caller does other work.
template <typename T>
class WorkAhead {
 public:
  /// Starts `work`; throws std::system_error when no thread can be had.
  template <typename Work>
  explicit WorkAhead(Work work)
      : thread_([this, work = std::move(work)]() mutable {
          try {
            result_.emplace(work());
          } catch (...) {
            error_ = std::current_exception();
          }
        }) {}

  /// Waits for the result; rethrows what the work threw.
  T take() {
    thread_.join();
    if (error_) std::rethrow_exception(error_);
    return std::move(*result_);
  }

 private:
  std::optional<T> result_;
  std::exception_ptr error_;
  HelperThread thread_;  // last: it starts once the rest is there
};

}  // namespace zentaro
