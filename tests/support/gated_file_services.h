#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/file_services.h"

namespace zentaro::testing {

/// The real file services, whose folders and files can be held shut for a
/// while: a reading on a worker then waits at its start until the test lets
/// it go on, so that a command (Stop) or a look at the window reaches it
/// before it reads anything.
class GatedFileServices : public PosixFileServices {
 public:
  /// While true, open_folder waits.
  std::atomic<bool> held{false};

  /// While true, read_file waits.
  std::atomic<bool> reads_held{false};

  std::unique_ptr<FolderHandle> open_folder(const std::string& folder) override {
    while (held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return PosixFileServices::open_folder(folder);
  }

  ReadResult read_file(const std::string& path, std::size_t max_bytes) override {
    while (reads_held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return PosixFileServices::read_file(path, max_bytes);
  }
};

}  // namespace zentaro::testing
