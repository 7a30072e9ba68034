#include "core/name_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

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

const std::shared_ptr<NameList::Lines>& NameList::empty_lines() {
  // Shared by every empty list, and never changed: own() copies it first.
  static const std::shared_ptr<Lines> empty = std::make_shared<Lines>();
  return empty;
}

NameList::NameList() : lines_(empty_lines()) {}

NameList::NameList(std::string text) : lines_(std::make_shared<Lines>()) {
  check_size(text.size());
  lines_->text = std::move(text);
  lines_->index();
}

NameList::NameList(NameList&& other) noexcept
    : lines_(std::exchange(other.lines_, empty_lines())) {}

NameList& NameList::operator=(NameList&& other) noexcept {
  if (this != &other) lines_ = std::exchange(other.lines_, empty_lines());
  return *this;
}

NameList::Lines& NameList::own() {
  if (lines_.use_count() == 1) {
    // The last other owner, on whatever thread, is done reading before its
    // release of the count; this makes its reads come before our writes.
    std::atomic_thread_fence(std::memory_order_acquire);
  } else {
    lines_ = std::make_shared<Lines>(*lines_);
  }
  return *lines_;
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

void NameList::Lines::index() {
  // Counting first spares a big list the vector's repeated growth.
  std::size_t breaks = 0;
  for_each_break(text.data(), text.size(), [&](std::size_t) { ++breaks; });
  starts.clear();
  starts.shrink_to_fit();
  starts.reserve(breaks + 1);
  starts.push_back(0);
  for_each_break(text.data(), text.size(),
                 [&](std::size_t at) { starts.push_back(static_cast<Offset>(at + 1)); });
  update_count();
}

void NameList::Lines::update_count() {
  count = starts.size();
  if (starts.back() == text.size()) --count;
}

std::size_t NameList::line_end(std::size_t k) const {
  return k + 1 < lines_->starts.size() ? lines_->starts[k + 1] - 1 : lines_->text.size();
}

std::string_view NameList::line(std::size_t k) const {
  const std::size_t start = lines_->starts[k];
  return std::string_view(lines_->text).substr(start, line_end(k) - start);
}

std::string_view NameList::name(std::size_t k) const {
  if (k >= lines_->count) throw std::out_of_range("no such name");
  return cut_to_chars(line(k), kMaxNameChars);
}

std::size_t NameList::line_of(std::size_t at) const {
  const std::vector<Offset>& starts = lines_->starts;
  auto after = std::upper_bound(starts.begin(), starts.end(), at);
  return static_cast<std::size_t>(after - starts.begin()) - 1;
}

void NameList::insert(std::size_t at, std::string_view bytes) {
  if (at > size()) throw std::out_of_range("insert past the end");
  if (bytes.empty()) return;
  check_size(size() + bytes.size());
  const std::size_t line = line_of(at);
  Lines& lines = own();
  lines.text.insert(at, bytes);
  const auto shift = static_cast<Offset>(bytes.size());
  for (std::size_t k = line + 1; k < lines.starts.size(); ++k) lines.starts[k] += shift;
  std::vector<Offset> added;
  for (std::size_t i = bytes.find('\n'); i != std::string_view::npos; i = bytes.find('\n', i + 1)) {
    added.push_back(static_cast<Offset>(at + i + 1));
  }
  if (!added.empty()) {
    lines.starts.insert(lines.starts.begin() + static_cast<std::ptrdiff_t>(line + 1), added.begin(),
                        added.end());
  }
  lines.update_count();
}

std::string NameList::erase(std::size_t from, std::size_t to) {
  if (from > to || to > size()) throw std::out_of_range("erase outside the text");
  std::string removed(text().substr(from, to - from));
  if (removed.empty()) return removed;
  Lines& lines = own();
  // Lines that start inside (from, to] lose the break before them.
  auto first = std::upper_bound(lines.starts.begin(), lines.starts.end(), from);
  auto last = std::upper_bound(first, lines.starts.end(), to);
  auto kept = lines.starts.erase(first, last);
  const auto shift = static_cast<Offset>(to - from);
  for (; kept != lines.starts.end(); ++kept) *kept -= shift;
  lines.text.erase(from, to - from);
  lines.update_count();
  return removed;
}

void NameList::replace_all(std::string text) {
  check_size(text.size());
  // A new text needs nothing of the old: shared or not, it is let go.
  auto lines = std::make_shared<Lines>();
  lines->text = std::move(text);
  lines->index();
  lines_ = std::move(lines);
}

}  // namespace zentaro
