#include "core/name_list_loader.h"

#include <cstring>
#include <string_view>

#include "core/messages.h"

namespace zentaro {
namespace {

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::string_view bytes, bool big_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  auto unit_at = [&](std::size_t i) -> char32_t {
    auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    return static_cast<char32_t>(hi << 8 | lo);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unit_at(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
  }
  return out;
}

void lf_breaks_in_place(std::string& text) {
  char* data = text.data();
  const std::size_t size = text.size();
  auto* first_cr = static_cast<char*>(std::memchr(data, '\r', size));
  if (first_cr == nullptr) return;
  std::size_t in = static_cast<std::size_t>(first_cr - data);
  std::size_t out = in;
  while (in < size) {
    // data[in] is a CR: it and an LF right after it make one break.
    data[out++] = '\n';
    ++in;
    if (in < size && data[in] == '\n') ++in;
    auto* next_cr = static_cast<char*>(std::memchr(data + in, '\r', size - in));
    std::size_t next = next_cr ? static_cast<std::size_t>(next_cr - data) : size;
    std::memmove(data + out, data + in, next - in);
    out += next - in;
    in = next;
  }
  text.resize(out);
}

std::string crlf_breaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      out.push_back('\r');
      out.push_back('\n');
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool starts_with(const std::string& bytes, std::string_view prefix) {
  return std::string_view(bytes).substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string load_list_file(FileServices& files, const std::string& path, LineBreak line_break,
                           std::size_t capacity) {
  ReadResult read = files.read_file(path, capacity);
  if (read.status == ReadResult::Status::kCannotOpen) {
    std::string_view format = messages::kCannotOpenFile;
    std::size_t slot = format.find("%s");
    std::string message(format.substr(0, slot));
    message += path;
    message += format.substr(slot + 2);
    throw LoadError(message);
  }
  if (read.status == ReadResult::Status::kTooLarge) throw LoadError(messages::kTextExceedsCapacity);

  std::string text;
  if (starts_with(read.bytes, "\xEF\xBB\xBF")) {
    text = read.bytes.substr(3);
  } else if (starts_with(read.bytes, "\xFF\xFE")) {
    text = utf16_to_utf8(std::string_view(read.bytes).substr(2), false);
  } else if (starts_with(read.bytes, "\xFE\xFF")) {
    text = utf16_to_utf8(std::string_view(read.bytes).substr(2), true);
  } else {
    text = std::move(read.bytes);
  }
  if (const void* zero = std::memchr(text.data(), '\0', text.size())) {
    text.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  if (line_break == LineBreak::kLf) {
    lf_breaks_in_place(text);
    return text;
  }
  return crlf_breaks(text);
}

}  // namespace zentaro
