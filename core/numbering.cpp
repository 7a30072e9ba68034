/*
 * Builds numbered names from a '#' pattern and joins such a name to a line's text. numbered_names
 * splits the pattern around its last run of '#', has last_number check the whole sequence, and
 * only then writes each number between the two halves. default_digits makes the same check and
 * picks a width that fits the digits parameter. The letter-or-digit tests decide, in both kinds of
 * joining, whether a space goes in.
 */
#include "core/numbering.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <stdexcept>

namespace zentaro {
namespace {

bool ends_in_letter_or_digit(std::string_view text) {
  if (text.empty()) return false;
  auto length = static_cast<int32_t>(text.size());
  int32_t at = length;
  UChar32 last = 0;
  // Steps back over one whole code point, so a multi-byte letter is judged as a letter; malformed
  // UTF-8 gives a negative value, which counts as neither letter nor digit.
  U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), 0, at, last);
  return last >= 0 && u_isalnum(last);
}

bool starts_with_letter_or_digit(std::string_view text) {
  if (text.empty()) return false;
  int32_t at = 0;
  UChar32 first = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), at, static_cast<int32_t>(text.size()),
          first);
  return first >= 0 && u_isalnum(first);
}

std::size_t digits_of(std::int64_t number) {
  // The sign is not counted (-12 has 2 digits), matching append_number, which pads after the '-'.
  std::uint64_t magnitude = number < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(number)
                                       : static_cast<std::uint64_t>(number);
  std::size_t digits = 1;
  while (magnitude >= 10) {
    magnitude /= 10;
    ++digits;
  }
  return digits;
}

// The last number of `count` from `start` by `step`; throws where it does not fit.
std::int64_t last_number(std::int64_t start, std::int64_t step, std::size_t count) {
  // With no step taken, any step is accepted; this also keeps count - 1 from wrapping at 0.
  if (count <= 1) return start;
  std::int64_t span = 0;
  std::int64_t end = 0;
  // The size test must come first, as it makes the cast to signed valid. The numbers run one way,
  // so if the end fits, those between do too.
  if (count - 1 > static_cast<std::size_t>(INT64_MAX) ||
      __builtin_mul_overflow(step, static_cast<std::int64_t>(count - 1), &span) ||
      __builtin_add_overflow(start, span, &end)) {
    throw std::out_of_range("the numbers do not fit in 64 bits");
  }
  return end;
}

// The length of the pattern's last run of '#'; 0 without one.
std::size_t last_run(std::string_view pattern) {
  const std::size_t last = pattern.rfind('#');
  if (last == std::string_view::npos) return 0;
  std::size_t first = last;
  while (first > 0 && pattern[first - 1] == '#') --first;
  return last + 1 - first;
}

void append_number(std::string& out, std::int64_t number, std::size_t width) {
  // The magnitude as unsigned, so that the lowest 64-bit number has one too.
  std::uint64_t magnitude = number < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(number)
                                       : static_cast<std::uint64_t>(number);
  // The largest magnitude, 2^63, has 19 digits. They are stored lowest first and written out
  // backwards.
  char digits[20];
  std::size_t length = 0;
  do {
    digits[length++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) out.push_back('-');
  // Without the test the unsigned difference would wrap for a number wider than the width.
  if (width > length) out.append(width - length, '0');
  while (length > 0) out.push_back(digits[--length]);
}

}  // namespace

std::vector<std::string> numbered_names(std::string_view pattern, std::int64_t start,
                                        std::int64_t step, std::size_t count, std::size_t digits) {
  std::string_view before = pattern;
  std::string_view after;
  std::size_t width = 0;
  // Owns the text that before may view, so it must live until the loop ends.
  std::string with_space;
  const std::size_t last = pattern.rfind('#');
  if (last != std::string_view::npos) {
    std::size_t first = last;
    while (first > 0 && pattern[first - 1] == '#') --first;
    before = pattern.substr(0, first);
    after = pattern.substr(last + 1);
    width = last + 1 - first;
  } else if (ends_in_letter_or_digit(pattern)) {
    with_space.assign(pattern).push_back(' ');
    before = with_space;
  }

  width = std::max(width, digits);
  // Called only for its throw, before anything is reserved or built.
  last_number(start, step, count);
  std::vector<std::string> names;
  names.reserve(count);
  std::int64_t number = start;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name;
    name.reserve(before.size() + after.size() + width + 1);
    name.append(before);
    append_number(name, number, width);
    name.append(after);
    names.push_back(std::move(name));
    // The check above keeps every step in range; the last one is not taken.
    if (i + 1 < count) number += step;
  }
  return names;
}

std::size_t default_digits(std::string_view pattern, std::int64_t start, std::int64_t step,
                           std::size_t count) {
  const std::int64_t end = last_number(start, step, count);
  if (const std::size_t run = last_run(pattern); run > 1) return run;
  // The widest number is at one end: 5 by -5, four times, ends at -10, so 2 digits.
  return std::max(digits_of(start), digits_of(end));
}

std::string with_number(std::string_view text, std::string_view numbered, NumberPlace place) {
  if (place == NumberPlace::kInsteadOfText || text.empty()) return std::string(numbered);
  const std::string_view first = place == NumberPlace::kBeforeText ? numbered : text;
  const std::string_view second = place == NumberPlace::kBeforeText ? text : numbered;
  std::string line(first);
  if (ends_in_letter_or_digit(first) && starts_with_letter_or_digit(second)) line += ' ';
  line.append(second);
  return line;
}

}  // namespace zentaro
