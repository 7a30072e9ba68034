#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/file_services.h"

namespace zentaro::testing {

/// The real file services, whose folders can be held shut for a while: a
/// reading on a worker then waits at its start until the test lets it go
/// on, so that a command (Stop) reaches it before it reads anything.
class GatedFileServices : public PosixFileServices {
 public:
  /// While true, open_folder waits.
  std::atomic<bool> held{false};

  std::unique_ptr<FolderHandle> open_folder(const std::string& folder) override {
    while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return PosixFileServices::open_folder(folder);
  }
};

}  // namespace zentaro::testing
