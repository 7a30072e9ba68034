#include "core/name_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentaro {
namespace {

constexpr std::size_t kMaxTextBytes = std::numeric_limits<std::uint32_t>::max();

void check_size(std::size_t size) {
  if (size > kMaxTextBytes) throw std::length_error("text too long for a name list");
}

}  // namespace

std::string_view cut_to_chars(std::string_view text, std::size_t max_chars) {
  if (text.size() <= max_chars) return text;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && chars++ == max_chars) return text.substr(0, i);
  }
  return text;
}

void normalize_line_breaks(std::string& text) {
  char* data = text.data();
  const std::size_t size = text.size();
  std::size_t in = 0;
  // Most texts have nothing to change: find the first candidate fast.
  while (in < size && data[in] != '\r' && data[in] != '\xE2') {
    const void* cr = std::memchr(data + in, '\r', size - in);
    const void* e2 = std::memchr(data + in, '\xE2', size - in);
    std::size_t next = size;
    if (cr) next = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
    if (e2) next = std::min(next, static_cast<std::size_t>(static_cast<const char*>(e2) - data));
    in = next;
  }
  std::size_t out = in;
  while (in < size) {
    const char c = data[in];
    if (c == '\r') {
      data[out++] = '\n';
      in += (in + 1 < size && data[in + 1] == '\n') ? 2 : 1;
    } else if (c == '\xE2' && in + 2 < size && data[in + 1] == '\x80' &&
               (data[in + 2] == '\xA8' || data[in + 2] == '\xA9')) {
      data[out++] = '\n';
      in += 3;
    } else {
      data[out++] = data[in++];
    }
  }
  text.resize(out);
}

NameList::NameList() : line_starts_{0} {}

NameList::NameList(std::string text) : text_(std::move(text)) {
  check_size(text_.size());
  index_lines();
}

// Calls `found(i)` for the offset of every '\n' in `data`, in order. Lists
// are mostly short lines, where a memchr per line costs more than its scan:
// sixteen bytes are compared at a time instead.
template <typename Found>
void for_each_break(const char* data, std::size_t size, Found found) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  for (; i + 16 <= size; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, newline)));
    while (mask != 0) {
      found(i + static_cast<std::size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == '\n') found(i);
  }
}

void NameList::index_lines() {
  const char* data = text_.data();
  const std::size_t size = text_.size();
  // Counting first spares a big list the vector's repeated growth.
  std::size_t breaks = 0;
  for_each_break(data, size, [&](std::size_t) { ++breaks; });
  line_starts_.clear();
  line_starts_.shrink_to_fit();
  line_starts_.reserve(breaks + 1);
  line_starts_.push_back(0);
  for_each_break(data, size,
                 [&](std::size_t at) { line_starts_.push_back(static_cast<Offset>(at + 1)); });
  update_count();
}

void NameList::update_count() {
  count_ = line_starts_.size();
  if (line_starts_.back() == text_.size()) --count_;
}

std::size_t NameList::line_end(std::size_t k) const {
  return k + 1 < line_starts_.size() ? line_starts_[k + 1] - 1 : text_.size();
}

std::string_view NameList::line(std::size_t k) const {
  const std::size_t start = line_starts_[k];
  return std::string_view(text_).substr(start, line_end(k) - start);
}

std::string_view NameList::name(std::size_t k) const {
  if (k >= count_) throw std::out_of_range("no such name");
  return cut_to_chars(line(k), kMaxNameChars);
}

std::size_t NameList::line_of(std::size_t at) const {
  auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), at);
  return static_cast<std::size_t>(after - line_starts_.begin()) - 1;
}

void NameList::insert(std::size_t at, std::string_view bytes) {
  if (at > text_.size()) throw std::out_of_range("insert past the end");
  if (bytes.empty()) return;
  check_size(text_.size() + bytes.size());
  const std::size_t line = line_of(at);
  text_.insert(at, bytes);
  const auto shift = static_cast<Offset>(bytes.size());
  for (std::size_t k = line + 1; k < line_starts_.size(); ++k) line_starts_[k] += shift;
  std::vector<Offset> added;
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    added.push_back(static_cast<Offset>(at + i + 1));
  }
  if (!added.empty()) {
    line_starts_.insert(line_starts_.begin() + static_cast<std::ptrdiff_t>(line + 1), added.begin(),
                        added.end());
  }
  update_count();
}

std::string NameList::erase(std::size_t from, std::size_t to) {
  if (from > to || to > text_.size()) throw std::out_of_range("erase outside the text");
  std::string removed = text_.substr(from, to - from);
  if (removed.empty()) return removed;
  // Lines that start inside (from, to] lose the break before them.
  auto first = std::upper_bound(line_starts_.begin(), line_starts_.end(), from);
  auto last = std::upper_bound(first, line_starts_.end(), to);
  auto kept = line_starts_.erase(first, last);
  const auto shift = static_cast<Offset>(to - from);
  for (; kept != line_starts_.end(); ++kept) *kept -= shift;
  text_.erase(from, to - from);
  update_count();
  return removed;
}

void NameList::replace_all(std::string text) {
  check_size(text.size());
  text_ = std::move(text);
  index_lines();
}

}  // namespace zentaro
