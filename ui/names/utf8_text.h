#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace zentaro::ui {

/// One character of UTF-8 text under a strict decode: each byte that starts
/// no valid sequence stands for one U+FFFD. The pane's display, caret, hit
/// testing and accessible offsets all go through it, so offsets in bytes and
/// in UTF-16 units always agree.
struct Utf8Char {
  char32_t code;
  std::size_t length;
};

/// The character starting at byte `i` (i < s.size()).
Utf8Char decode_at(std::string_view s, std::size_t i);

/// `s` as UTF-16, one U+FFFD per byte that starts no valid sequence.
QString decode(std::string_view s);

/// UTF-16 units of `s` before byte `byte` (clamped to s.size()).
qsizetype utf16_index(std::string_view s, std::size_t byte);

/// The byte offset in `s` of UTF-16 index `units`; a unit inside a character
/// gives the character's end.
std::size_t byte_index(std::string_view s, qsizetype units);

/// The start of the character that holds byte `at` of `s` (at <= s.size());
/// looks back at most three bytes, so it costs the same on any line.
std::size_t char_start(std::string_view s, std::size_t at);

/// Text entering the pane as UTF-8: every kind of line break becomes '\n',
/// and like a loaded list it ends at a zero character.
std::string entered_bytes(const QString& text);

}  // namespace zentaro::ui
