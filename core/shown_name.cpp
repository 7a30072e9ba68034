/*
 * Rewrites raw name bytes as display text in one pass from left to right. Printable ASCII is
 * copied at once; anything else is decoded and then either copied or replaced by a mark.
 * append_shown_name adds to what the caller's string already holds, and shown_name runs it on an
 * empty one.
 */
#include "core/shown_name.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "core/utf8.h"

namespace zentaro {
namespace {

constexpr std::string_view kFirstStrongIsolate = "\u2068";
constexpr std::string_view kPopDirectionalIsolate = "\u2069";

bool shown_as_mark(char32_t c) {
  // The joiners shape Persian, Indic and emoji names; they cannot reorder text.
  if (c == 0x200C || c == 0x200D) return false;
  // The joiners are format characters themselves, so they must be let through before this switch.
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      return false;
  }
}

}  // namespace

void append_shown_name(std::string& out, std::string_view bytes) {
  // The 6 is the two isolates, 3 bytes each in UTF-8; marks may still make the string grow.
  out.reserve(out.size() + bytes.size() + 6);
  out += kFirstStrongIsolate;
  char mark[24];
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Most names are printable ASCII: copied without a decode.
    if (byte >= 0x20 && byte < 0x7F) {
      out += bytes[i++];
      continue;
    }
    const Utf8Char c = decode_utf8(bytes, i);
    if (c.code == kNotUtf8) {
      std::snprintf(mark, sizeof mark, "⟨0x%02X⟩", byte);
      out += mark;
    } else if (shown_as_mark(c.code)) {
      std::snprintf(mark, sizeof mark, "⟨U+%04X⟩", static_cast<unsigned>(c.code));
      out += mark;
    } else {
      out.append(bytes.substr(i, c.length));
    }
    i += c.length;
  }
  out += kPopDirectionalIsolate;
}

std::string shown_name(std::string_view bytes) {
  std::string shown;
  append_shown_name(shown, bytes);
  return shown;
}

}  // namespace zentaro
