#include "cli/interrupts.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace zentaro::cli {
namespace {

// A run shorter than this shows no progress, as in the window.
constexpr std::chrono::milliseconds kQuietRun(500);
constexpr std::chrono::milliseconds kProgressStep(100);

// The run that Ctrl+C stops; the handler only stores to a lock-free atomic.
static_assert(std::atomic<bool>::is_always_lock_free);
std::atomic<bool>* volatile stop_on_interrupt = nullptr;
extern "C" void request_stop(int) {
  if (std::atomic<bool>* stop = stop_on_interrupt) stop->store(true, std::memory_order_relaxed);
}

// While it lives, SIGINT reaches no thread but the one that does the moves:
// that thread takes it before its next move, however busy the machine is,
// whereas a watching thread might be scheduled only moves later. One that
// came meanwhile is taken here when the scope ends.
class InterruptOnlyTheMover {
 public:
  InterruptOnlyTheMover() {
    const sigset_t interrupt = interrupt_only();
    pthread_sigmask(SIG_BLOCK, &interrupt, &before_);
  }
  ~InterruptOnlyTheMover() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  InterruptOnlyTheMover(const InterruptOnlyTheMover&) = delete;
  InterruptOnlyTheMover& operator=(const InterruptOnlyTheMover&) = delete;

  // Called first on the mover's own thread, which began with this mask.
  static void let_in() {
    const sigset_t interrupt = interrupt_only();
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  }

 private:
  static sigset_t interrupt_only() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    return set;
  }

  sigset_t before_{};
};

}  // namespace

StopOnInterrupt::StopOnInterrupt(std::atomic<bool>& stop) {
  stop_on_interrupt = &stop;
  struct sigaction handler {};
  handler.sa_handler = request_stop;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &handler, &before_);
}

StopOnInterrupt::~StopOnInterrupt() {
  sigaction(SIGINT, &before_, nullptr);
  stop_on_interrupt = nullptr;
}

void on_worker(const std::function<void(RunControl&)>& work, RunControl& control, std::size_t total,
               wording::WorkCount counted, std::FILE* err) {
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;

  std::optional<InterruptOnlyTheMover> only_the_mover(std::in_place);

  std::thread worker([&] {
    InterruptOnlyTheMover::let_in();
    try {
      work(control);
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard lock(mutex);
    finished = true;
    ended.notify_one();
  });

  const bool terminal = ::isatty(::fileno(err));
  const auto start = std::chrono::steady_clock::now();
  bool progress_shown = false;
  auto show_progress = [&] {
    const std::string text =
        wording::count_text(counted, std::to_string(control.done.load()), std::to_string(total));
    std::fprintf(err, "\r%s", text.c_str());
    std::fflush(err);
    progress_shown = true;
  };
  {
    std::unique_lock lock(mutex);
    while (!ended.wait_for(lock, kProgressStep, [&] { return finished; })) {
      if (terminal && std::chrono::steady_clock::now() - start >= kQuietRun) show_progress();
    }
  }
  worker.join();
  only_the_mover.reset();
  if (progress_shown) {
    show_progress();
    std::fputc('\n', err);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zentaro::cli
