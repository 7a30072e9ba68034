#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace zentaro {

/// The collation keys of a list of names, packed in one buffer: key(i)
/// belongs to name i of that list.
struct SortKeys {
  std::string bytes;
  std::vector<std::size_t> starts{0};

  std::size_t count() const { return starts.size() - 1; }
  std::string_view key(std::size_t i) const {
    return std::string_view(bytes).substr(starts[i], starts[i + 1] - starts[i]);
  }
  void append(std::string_view key) {
    bytes.append(key);
    starts.push_back(bytes.size());
  }
  void clear() {
    bytes.clear();
    starts.assign(1, 0);
  }
};

/// The alphabetical order of file names: case ignored, accents not, by the
/// collation of a locale. Names that compare equal are ordered by their
/// bytes, so the order is total.
class NameCollator {
 public:
  /// How runs of digits compare.
  enum class Digits {
    kAsText,   ///< digit by digit: "file10" before "file2"
    kByValue,  ///< as numbers: "file2" before "file10" (and "file02" ties "file2")
  };

  /// `locale` is an ICU locale id; empty means the user's default. The POSIX
  /// locale, whose ICU collation puts every capital first, sorts by the root
  /// collation instead.
  explicit NameCollator(const std::string& locale = {}, Digits digits = Digits::kAsText);
  ~NameCollator();
  NameCollator(const NameCollator&) = delete;
  NameCollator& operator=(const NameCollator&) = delete;

  /// Sorts `names` (UTF-8 expected; other bytes compare as U+FFFD first).
  /// With `keys`, also leaves there the keys of the sorted names.
  void sort(std::vector<std::string>& names, SortKeys* keys = nullptr) const;

  /// The keys of `names`, in their order.
  SortKeys keys_of(const std::vector<std::string>& names) const;

  /// The order sort gives: name `a` with key `key_a` comes before `b`.
  static bool before(std::string_view key_a, std::string_view a, std::string_view key_b,
                     std::string_view b) {
    int by_key = key_a.compare(key_b);
    return by_key != 0 ? by_key < 0 : a < b;
  }

 private:
  struct CloseCollator {
    void operator()(UCollator* collator) const;
  };
  std::unique_ptr<UCollator, CloseCollator> collator_;
};

}  // namespace zentaro
