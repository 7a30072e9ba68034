#pragma once

#include <memory>
#include <string>
#include <vector>

struct UCollator;

namespace zentaro {

/// The alphabetical order of file names: case ignored, accents not, by the
/// collation of a locale. Names that compare equal are ordered by their
/// bytes, so the order is total.
class NameCollator {
 public:
  /// `locale` is an ICU locale id; empty means the user's default. The POSIX
  /// locale, whose ICU collation puts every capital first, sorts by the root
  /// collation instead.
  explicit NameCollator(const std::string& locale = {});
  ~NameCollator();
  NameCollator(const NameCollator&) = delete;
  NameCollator& operator=(const NameCollator&) = delete;

  /// Sorts `names` (UTF-8 expected; other bytes compare as U+FFFD first).
  void sort(std::vector<std::string>& names) const;

 private:
  struct CloseCollator {
    void operator()(UCollator* collator) const;
  };
  std::unique_ptr<UCollator, CloseCollator> collator_;
};

}  // namespace zentaro
