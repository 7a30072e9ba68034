/*
 * Turns file names into ICU sort keys and orders the names by comparing those keys as bytes. Each
 * name is converted to UTF-16, its key is appended to one shared buffer, and a packed offset and
 * length records where the key lies. Sorting works on a list of indices, which is then applied to
 * the names, to the caller's parallel values and to the key spans, so that all three stay in step.
 */
#include "core/collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string_view>

namespace zentaro {
namespace {

std::string collation_locale(const std::string& requested) {
  std::string locale = requested.empty() ? uloc_getDefault() : requested;
  // Tested after the default is resolved, so a user default of en_US_POSIX is caught as well as a
  // requested one.
  if (locale == "en_US_POSIX" || locale == "C" || locale == "POSIX" || locale == "c") return "";
  return locale;
}

// Appends the key of `name` to `keys`; `utf16` is scratch space kept between calls.
void append_key(const UCollator* collator, std::string_view name, std::u16string& utf16,
                std::string& keys) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // UTF-16 never needs more units than UTF-8 has bytes (a 4-byte character takes 2 units), so this
  // always fits, terminator included.
  if (utf16.size() < name.size() + 1) utf16.resize(name.size() + 1);
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()),
                       &length, name.data(), static_cast<int32_t>(name.size()), 0xFFFD, nullptr,
                       &status);
  if (U_FAILURE(status)) length = 0;
  const UChar* text = reinterpret_cast<const UChar*>(utf16.data());
  std::size_t start = keys.size();
  // A first guess that spares most names a second pass: 10 bytes get 64, 100 bytes get 316.
  std::size_t room = std::max<std::size_t>(64, name.size() * 3 + 16);
  for (;;) {
    keys.resize(start + room);
    int32_t needed =
        ucol_getSortKey(collator, text, length, reinterpret_cast<uint8_t*>(keys.data() + start),
                        static_cast<int32_t>(room));
    // ICU returns the full size needed even when the key did not fit, so a retry with exactly that
    // room succeeds.
    if (needed <= static_cast<int32_t>(room)) {
      // The key ends in a zero byte that memcmp does not need.
      keys.resize(start + (needed > 0 ? needed - 1 : 0));
      return;
    }
    room = static_cast<std::size_t>(needed);
  }
}

template <typename Names>
SortKeys keys_of_names(const UCollator* collator, const Names& names) {
  SortKeys keys;
  keys.reserve(names.size(), 0);
  std::u16string scratch;
  for (std::string_view name : names) {
    keys.append_made([&](std::string& bytes) { append_key(collator, name, scratch, bytes); });
  }
  return keys;
}

}  // namespace

void NameCollator::CloseCollator::operator()(UCollator* collator) const { ucol_close(collator); }

NameCollator::NameCollator(const std::string& locale, Digits digits) {
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(ucol_open(collation_locale(locale).c_str(), &status));
  // A fallback to another locale is only a warning in ICU and passes this test.
  if (U_FAILURE(status) || !collator_) throw std::runtime_error("Cannot open the collation");
  // Case differs only at the tertiary level, so "Resume" and "resume" get equal keys while
  // "résumé" gets another.
  ucol_setStrength(collator_.get(), UCOL_SECONDARY);
  if (digits == Digits::kByValue) {
    ucol_setAttribute(collator_.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
    if (U_FAILURE(status)) throw std::runtime_error("Cannot open the collation");
  }
}

NameCollator::~NameCollator() = default;

void SortKeys::add_span(std::size_t start, std::size_t length) {
  if (length > kLengthMask || start > (std::uint64_t{1} << (64 - kLengthBits)) - 1) {
    throw std::length_error("a sort key too long to keep");
  }
  // Offset 5 and length 3 pack as 5 * 2^24 + 3 = 83886083.
  spans_.push_back((std::uint64_t{start} << kLengthBits) | length);
}

void SortKeys::append(std::string_view key) {
  const std::size_t start = bytes_.size();
  bytes_.append(key);
  add_span(start, key.size());
}

// Only the spans move; the key bytes stay where they were appended. With order {2, 0, 1}, key 0
// becomes the former key 2.
void SortKeys::reorder(const std::vector<std::size_t>& order) {
  std::vector<std::uint64_t> spans;
  spans.reserve(order.size());
  for (std::size_t i : order) spans.push_back(spans_[i]);
  spans_ = std::move(spans);
}

SortKeys NameCollator::keys_of(const std::vector<std::string>& names) const {
  return keys_of_names(collator_.get(), names);
}

SortKeys NameCollator::keys_of(const std::vector<std::string_view>& names) const {
  return keys_of_names(collator_.get(), names);
}

void NameCollator::sort(std::vector<std::string>& names, SortKeys* sorted_keys,
                        std::vector<std::uint64_t>* along) const {
  // One key per name, all in one buffer, so the sort compares bytes only.
  SortKeys keys = keys_of(names);
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return before(keys.key(a), names[a], keys.key(b), names[b]);
  });

  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  // The names may be moved from only now, since the comparison above reads them to break ties.
  for (std::size_t i : order) sorted.push_back(std::move(names[i]));
  names = std::move(sorted);
  // Values that do not match the names one to one cannot be arranged, so they come back empty.
  if (along && along->size() != order.size()) along->clear();
  if (along && !along->empty()) {
    std::vector<std::uint64_t> arranged;
    arranged.reserve(order.size());
    for (std::size_t i : order) arranged.push_back((*along)[i]);
    *along = std::move(arranged);
  }
  if (sorted_keys) {
    keys.reorder(order);
    *sorted_keys = std::move(keys);
  }
}

}  // namespace zentaro
