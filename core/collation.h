#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace zentaro {

/// The collation keys of a list of names, their bytes in one buffer: key(i)
/// belongs to name i of that list. A key is found by where it lies in the
/// buffer, so that putting the names in another order moves 8 bytes a key
/// rather than the keys themselves.
class SortKeys {
 public:
  std::size_t count() const { return spans_.size(); }
  std::string_view key(std::size_t i) const {
    const std::uint64_t span = spans_[i];
    return std::string_view(bytes_).substr(span >> kLengthBits, span & kLengthMask);
  }
  void append(std::string_view key);
  /// Room for `keys` more keys of `bytes` more bytes.
  void reserve(std::size_t keys, std::size_t bytes) {
    spans_.reserve(spans_.size() + keys);
    bytes_.reserve(bytes_.size() + bytes);
  }
  std::size_t byte_size() const { return bytes_.size(); }
  /// Key i becomes the key that was at order[i]; `order` is a permutation.
  void reorder(const std::vector<std::size_t>& order);
  void reverse() { std::reverse(spans_.begin(), spans_.end()); }

  /// Appends the bytes of a key made in place by `make`, which is given the
  /// buffer and appends to it.
  template <typename Make>
  void append_made(Make&& make) {
    const std::size_t start = bytes_.size();
    make(bytes_);
    add_span(start, bytes_.size() - start);
  }

 private:
  // A span packs a key's offset (high bits) and length (low bits): a key of
  // a file name is a few hundred bytes at most.
  static constexpr int kLengthBits = 24;
  static constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << kLengthBits) - 1;
  void add_span(std::size_t start, std::size_t length);

  std::string bytes_;
  std::vector<std::uint64_t> spans_;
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
  /// With `keys`, also leaves there the keys of the sorted names; with
  /// `along` (one per name), puts its items in the names' new order.
  void sort(std::vector<std::string>& names, SortKeys* keys = nullptr,
            std::vector<std::uint64_t>* along = nullptr) const;

  /// The keys of `names`, in their order.
  SortKeys keys_of(const std::vector<std::string>& names) const;
  SortKeys keys_of(const std::vector<std::string_view>& names) const;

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
