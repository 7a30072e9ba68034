#pragma once

#include <signal.h>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>

#include "core/batch_rename.h"
#include "wording/run_summary.h"

namespace zentaro::cli {

/// While it lives, Ctrl+C sets `stop`; a second one ends the program at once,
/// between two moves or in one. The handler before it comes back however the
/// scope is left.
class StopOnInterrupt {
 public:
  explicit StopOnInterrupt(std::atomic<bool>& stop);
  ~StopOnInterrupt();
  StopOnInterrupt(const StopOnInterrupt&) = delete;
  StopOnInterrupt& operator=(const StopOnInterrupt&) = delete;

 private:
  struct sigaction before_ {};
};

/// Runs `work` on a worker, which alone takes Ctrl+C (the caller set
/// `control` to stop on it), while this thread shows on `err`, when it is a
/// terminal and the work takes longer than half a second, how many of
/// `total` steps are done, counted as `counted`. Rethrows what `work` threw.
void on_worker(const std::function<void(RunControl&)>& work, RunControl& control, std::size_t total,
               wording::WorkCount counted, std::FILE* err);

}  // namespace zentaro::cli
