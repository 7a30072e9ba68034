#pragma once

// Local time is the machine's: tests of what it shows fix the zone while
// they run.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zentaro::testing {

/// Sets TZ to `zone` (POSIX spelling: "UTC-3" is three hours east of UTC)
/// for its lifetime, and puts back what was there.
class FixedTimeZone {
 public:
  explicit FixedTimeZone(const char* zone) {
    const char* before = std::getenv("TZ");
    if (before) saved_ = before;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~FixedTimeZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  FixedTimeZone(const FixedTimeZone&) = delete;
  FixedTimeZone& operator=(const FixedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace zentaro::testing
