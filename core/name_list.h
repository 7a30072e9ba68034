#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentaro {

/// How much text the name editor holds. Lines cost memory and time of their
/// own (an offset each, a step of every scan), so both are capped.
struct TextCapacity {
  std::size_t bytes;
  /// The most names, counted as NameList::count() does: the single empty
  /// line a final break leaves is no name, so a text of this many names
  /// ends with a break or not alike.
  std::size_t lines;
};
/// The one place the editor's limits live. Measured on a 2-core machine: 8
/// million empty lines load in about 0.1 s and 40 MB, 64 MiB of short names
/// in about 0.6 s and 100 MB; past that a list stops being one a person checks.
inline constexpr TextCapacity kNameListCapacity{std::size_t{64} << 20, 8'000'000};

/// The new names as the name editor holds them: UTF-8 text whose lines are
/// separated by '\n', kept as its bytes plus the offset of every line. It is
/// also the editor's text model: edits at byte positions keep the offsets right.
/// Copies share the text until one of them changes, so a snapshot of a big
/// list for a worker costs the editor nothing; a copy may be read on another
/// thread while the original is edited.
class NameList {
 public:
  /// Longest name, in characters (code points); longer lines are cut.
  static constexpr std::size_t kMaxNameChars = 4096;

  /// An empty text: one empty line, no names.
  NameList();
  NameList(const NameList&) = default;
  NameList& operator=(const NameList&) = default;
  /// Leaves `other` an empty text.
  NameList(NameList&& other) noexcept;
  NameList& operator=(NameList&& other) noexcept;

  /// `text` split at every '\n' (no other byte breaks a line). Throws
  /// std::length_error for a text of 4 GiB or more.
  explicit NameList(std::string text);

  /// Number of names: the lines, less one when the last line is empty. An
  /// empty text holds no names.
  std::size_t count() const { return lines_->count; }

  /// Line k without its break, cut to kMaxNameChars characters without
  /// splitting a UTF-8 sequence. Throws std::out_of_range unless k < count().
  std::string_view name(std::size_t k) const;

  /// Lines of the text: its '\n' bytes plus one (an empty text has one line).
  std::size_t line_count() const { return lines_->starts.size(); }

  /// Line k without its break, uncut. Requires k < line_count().
  std::string_view line(std::size_t k) const;

  /// Byte offset of line k's first byte, and of its end (its break, or the
  /// text's end for the last line). Require k < line_count().
  std::size_t line_start(std::size_t k) const { return lines_->starts[k]; }
  std::size_t line_end(std::size_t k) const;

  /// The line that holds byte offset `at` (at <= size(); a break belongs to
  /// the line it ends).
  std::size_t line_of(std::size_t at) const;

  std::size_t size() const { return lines_->text.size(); }
  std::string_view text() const { return lines_->text; }

  /// Whether the text is within `capacity` (bytes, and names by count()).
  bool fits(TextCapacity capacity) const {
    return size() <= capacity.bytes && count() <= capacity.lines;
  }

  /// Inserts `bytes` before byte offset `at` (at <= size()); every '\n' in
  /// them starts a line. Throws std::length_error past 4 GiB.
  void insert(std::size_t at, std::string_view bytes);

  /// Removes bytes [from, to) (from <= to <= size()) and returns them, which
  /// is what an undo puts back.
  std::string erase(std::size_t from, std::size_t to);

  /// Replaces the whole text in one step.
  void replace_all(std::string text);

 private:
  using Offset = std::uint32_t;  // a text stays below 4 GiB: half the memory of size_t

  struct Lines {
    std::string text;
    std::vector<Offset> starts{0};
    std::size_t count = 0;

    void index();
    void update_count();
  };

  static const std::shared_ptr<Lines>& empty_lines();
  /// The lines, this list's alone, for a change.
  Lines& own();

  std::shared_ptr<Lines> lines_;
};

/// `text` cut to at most `max_chars` UTF-8 characters, never inside one.
std::string_view cut_to_chars(std::string_view text, std::size_t max_chars);

/// Turns every CR LF, lone CR, U+2028 and U+2029 of UTF-8 `text` into '\n':
/// the breaks a pasted, typed or loaded text may bring all become name breaks.
void normalize_line_breaks(std::string& text);

}  // namespace zentaro
