/*
 * Starts a helper's thread while a guard keeps signals from new threads.
 */
#include "core/helper_thread.h"

#include "core/folder_handle.h"

namespace zentaro {

HelperThread::HelperThread(std::function<void()> work) {
  const SignalsKeptFromNewThreads for_the_mover;
  thread_ = std::thread(std::move(work));
}

}  // namespace zentaro
