/*
 * Sizes, refills and empties the slot table that find() and intern() probe.
 */
#include "core/name_index.h"

#include <algorithm>

namespace zentaro {

void NameIndex::reserve(std::size_t keys) {
  grow_slots(keys);
  keys_.reserve(keys);
}

void NameIndex::clear() {
  keys_.clear();
  slots_.clear();
  // keep() checks for an empty arena_ first, so arena_left_ may stay stale.
  arena_.clear();
}

void NameIndex::grow_slots(std::size_t keys) {
  // At least half the slots stay empty, so probes end: 9 keys take 32.
  std::size_t size = 16;
  while (size < keys * 2) size *= 2;
  if (size <= slots_.size()) return;
  slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t key = 0; key < keys_.size(); ++key) {
    const std::uint64_t hash = hash_of(keys_[key].text());
    std::size_t at = hash & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = (hash & kTagMask) | (std::uint64_t{key} + 1);
  }
}

}  // namespace zentaro
