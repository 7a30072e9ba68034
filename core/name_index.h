#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// Every name a rename plan compares, each held once, with the rows of the
/// plan that hold it and aim at it. Open-addressed: a slot holds the key's
/// number plus one (0: empty) under the high half of its hash. Key numbers
/// and row numbers are 32-bit: a folder of four billion files would not fit
/// in memory anyway.
class NameIndex {
 public:
  using Index = std::uint32_t;
  static constexpr Index kNone = static_cast<Index>(-1);
  /// A key's holder that is an entry of the folder, not a listed row.
  static constexpr Index kUnlisted = kNone - 1;

  /// A name as the folder tells names apart (folded where it ignores case):
  /// the entry that has it before the run and the rows that aim at it.
  struct Key {
    /// The text, into the listing's rows or the index's own blocks; a pointer
    /// and a 32-bit size keep a key at 24 bytes, two million of them in a big
    /// folder.
    const char* data = nullptr;
    Index size = 0;
    Index holder = kNone;  ///< the row whose file it is; kUnlisted; kNone: no entry
    Index first_taker = kNone;
    Index more_takers = kNone;  ///< the plan's list of the later takers, ascending
    std::string_view text() const { return {data, size}; }
  };

  static std::uint64_t hash_of(std::string_view text) {
    return std::hash<std::string_view>{}(text);
  }

  /// The key with the text `text` (whose hash is `hash`); kNone when none has it.
  Index find(std::string_view text) const { return find(text, hash_of(text)); }
  Index find(std::string_view text, std::uint64_t hash) const;
  /// The key `text`, added when new; a new key's text is copied into the
  /// index unless `kept` says it outlives the index. Throws
  /// std::length_error when the key numbers run out.
  Index intern(std::string_view text, bool kept) { return intern(text, kept, hash_of(text)); }
  Index intern(std::string_view text, bool kept, std::uint64_t hash);

  Key& operator[](Index key) { return keys_[key]; }
  const Key& operator[](Index key) const { return keys_[key]; }
  std::size_t size() const { return keys_.size(); }
  const std::vector<Key>& keys() const { return keys_; }

  /// Room for `keys` keys, so that adding that many never grows the index.
  void reserve(std::size_t keys);
  /// Drops every key and the texts copied for them.
  void clear();

  /// Ask memory for the slot of a name with this hash; the key in it, when
  /// the slot is cached; its text, when the key is. Nothing for nullopt.
  void warm_slot(std::optional<std::uint64_t> hash) const {
    if (!hash || slots_.empty()) return;
    __builtin_prefetch(&slots_[*hash & (slots_.size() - 1)]);
  }
  void warm_key(std::optional<std::uint64_t> hash) const {
    if (const Key* key = first_candidate(hash)) __builtin_prefetch(key);
  }
  void warm_text(std::optional<std::uint64_t> hash) const {
    if (const Key* key = first_candidate(hash)) __builtin_prefetch(key->data);
  }

  /// How many names ahead a long pass asks for what it will read.
  static constexpr std::size_t kAhead = 8;
  /// The hashes of a pass's names, each worked out once, for the last
  /// 4 * kAhead names asked, in ascending order; nullopt past the end.
  class HashesAhead {
   public:
    explicit HashesAhead(const std::vector<std::string>& names) : names_(names) {}
    std::optional<std::uint64_t> at(std::size_t i) {
      if (i >= names_.size()) return std::nullopt;
      // Each name is asked for at most four times, its hash worked out once.
      for (; next_ <= i; ++next_) ring_[next_ % ring_.size()] = hash_of(names_[next_]);
      return ring_[i % ring_.size()];
    }

   private:
    const std::vector<std::string>& names_;
    std::array<std::uint64_t, 4 * kAhead> ring_{};
    std::size_t next_ = 0;
  };

 private:
  static constexpr std::uint64_t kTagMask = 0xFFFFFFFF00000000u;

  const Key* first_candidate(std::optional<std::uint64_t> hash) const {
    if (!hash || slots_.empty()) return nullptr;
    const std::uint64_t slot = slots_[*hash & (slots_.size() - 1)];
    if (slot == 0 || (slot & kTagMask) != (*hash & kTagMask)) return nullptr;
    return &keys_[(slot & ~kTagMask) - 1];
  }
  std::string_view keep(std::string_view text);
  void grow_slots(std::size_t keys);

  std::vector<Key> keys_;
  std::vector<std::uint64_t> slots_;
  /// Key texts that nothing else keeps, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> arena_;
  std::size_t arena_block_ = 0;
  std::size_t arena_left_ = 0;
};

// Lookups and new keys are the plan's inner loop: kept where the compiler
// can inline them.
inline NameIndex::Index NameIndex::find(std::string_view text, std::uint64_t hash) const {
  if (slots_.empty()) return kNone;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) return kNone;
    if ((slot & kTagMask) != (hash & kTagMask)) continue;
    const auto key = static_cast<Index>((slot & ~kTagMask) - 1);
    if (keys_[key].text() == text) return key;
  }
}

inline NameIndex::Index NameIndex::intern(std::string_view text, bool kept, std::uint64_t hash) {
  if ((keys_.size() + 1) * 2 > slots_.size()) grow_slots(keys_.size() + 1);
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash & mask;
  for (;; at = (at + 1) & mask) {
    const std::uint64_t slot = slots_[at];
    if (slot == 0) break;
    if ((slot & kTagMask) != (hash & kTagMask)) continue;
    const auto key = static_cast<Index>((slot & ~kTagMask) - 1);
    if (keys_[key].text() == text) return key;
  }
  if (keys_.size() >= kUnlisted) throw std::length_error("too many names to plan");
  const auto key = static_cast<Index>(keys_.size());
  const std::string_view stored = kept ? text : keep(text);
  keys_.push_back(Key{stored.data(), static_cast<Index>(stored.size())});
  slots_[at] = (hash & kTagMask) | (std::uint64_t{key} + 1);
  return key;
}

inline std::string_view NameIndex::keep(std::string_view text) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  if (text.empty()) return {};
  if (arena_.empty() || text.size() > arena_left_) {
    arena_block_ = std::max(kBlock, text.size());
    arena_.push_back(std::make_unique<char[]>(arena_block_));
    arena_left_ = arena_block_;
  }
  char* at = arena_.back().get() + (arena_block_ - arena_left_);
  std::memcpy(at, text.data(), text.size());
  arena_left_ -= text.size();
  return {at, text.size()};
}

}  // namespace zentaro
