#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// The new names as the name editor holds them: its text, split into lines.
class NameList {
 public:
  /// Longest name, in characters (code points); longer lines are cut.
  static constexpr std::size_t kMaxNameChars = 4096;

  /// `text` is the editor's text as bytes, its lines separated by
  /// `line_break` (CR LF, or the single separator an editor control uses).
  explicit NameList(std::string text, std::string_view line_break = "\r\n");

  /// Number of names: the editor's lines, less one when the last line is
  /// empty. An empty text holds no names.
  std::size_t count() const { return count_; }

  /// Line k without its break, cut to kMaxNameChars characters without
  /// splitting a UTF-8 sequence. Requires k < count().
  std::string_view name(std::size_t k) const;

  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::size_t> line_starts_;
  std::size_t break_size_;
  std::size_t count_;
};

/// `text` cut to at most `max_chars` UTF-8 characters, never inside one.
std::string_view cut_to_chars(std::string_view text, std::size_t max_chars);

}  // namespace zentaro
