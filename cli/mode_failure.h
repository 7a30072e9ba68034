#pragma once

#include <stdexcept>

namespace zentaro::cli {

/// What ends a mode without a window with status 2: its message is the one
/// line printed.
class ModeFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace zentaro::cli
