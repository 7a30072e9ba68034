#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_dates.h"
#include "core/listing_order.h"

namespace zentaro {

/// What is wrong with a name pattern.
enum class TemplateErrorKind {
  kUnknownField,    ///< a field name that is none of those known
  kBadFormat,       ///< a known field with an argument it cannot take
  kBadRegex,        ///< `{name:/REGEX/}` whose expression ICU refuses
  kUnclosedField,   ///< a '{' with no '}' after it
  kUnmatchedBrace,  ///< a '}' outside a field, not doubled
  kLineBreak,       ///< a '\n' or '\r', which would split the names' lines
};

/// A pattern NameTemplate refuses: its kind, the offending field as written
/// (braces included; the rest of the pattern for an unclosed field, "}" for
/// an unmatched brace, the break itself for a line break) and the byte offset
/// where that text starts.
class TemplateError : public std::runtime_error {
 public:
  TemplateError(TemplateErrorKind kind, std::string field, std::size_t position);
  TemplateErrorKind kind() const { return kind_; }
  const std::string& field() const { return field_; }
  std::size_t position() const { return position_; }

 private:
  TemplateErrorKind kind_;
  std::string field_;
  std::size_t position_;
};

/// One name a template built, and the fields that came out empty for its
/// file (each as written in the pattern, once).
struct TemplateName {
  std::string name;
  std::vector<std::string> empty_fields;
};

/// A name pattern whose fields, in braces, take each file's own data; other
/// text is kept as it is, "{{" and "}}" standing for a brace:
///   {n} {n:W}              the counter, with at least W digits (else the
///                          caller's default); a negative one as "-07"
///   {name}                 the current name without its extension
///   {name:A-B} {name:A-}   its characters A to B, or A to its end (from 1)
///   {name:-N}              its last N characters
///   {name:/REGEX/}         the ICU regular expression's first capture (the
///                          whole match when it has no group); the
///                          expression runs to the first "/}"
///   {taken:FORMAT}         the date taken (EXIF), as the camera's clock showed it
///   {modified:FORMAT}      the modification time, in local time
///   {make} {model} {width} {height}   the camera and the picture's size (EXIF)
/// FORMAT is text with %Y %m %d %H %M %S (year, month, day, hour, minute,
/// second, zero-padded) and %% for a percent; without ":FORMAT", %Y-%m-%d.
/// Characters are Unicode code points (a byte that is not UTF-8 counts as
/// one). A value holding a line break (a file's name may) is left out as
/// an empty one: it would move every later name to another line. Copies
/// share the compiled expressions, which any thread may use.
class NameTemplate {
 public:
  /// Throws TemplateError for a line break anywhere, else for the first
  /// field, from the left, it refuses.
  explicit NameTemplate(std::string_view pattern);

  /// Whether the names need the files' EXIF data, or their modification time.
  bool reads_photos() const { return reads_photos_; }
  bool reads_modified() const { return reads_modified_; }

  /// The name for file `entry` (a bare name; empty for a line without a
  /// file) with `facts`, numbered `counter`; `digits` is the width of a
  /// counter whose field gives none.
  TemplateName evaluate(std::string_view entry, const FileFacts& facts, std::int64_t counter,
                        std::size_t digits) const;

  struct Field;

 private:
  std::vector<std::shared_ptr<const Field>> fields_;
  bool reads_photos_ = false;
  bool reads_modified_ = false;
};

/// The facts `pattern` needs of each of `entries` (files of the folder that
/// `dates` reads), in their order; empty facts, without reading anything,
/// when it needs none. With `control`, counts the files there and ends once
/// its `stop` is set: nullopt then.
std::optional<std::vector<FileFacts>> read_template_facts(const NameTemplate& pattern,
                                                          FolderDates* dates,
                                                          const std::vector<std::string>& entries,
                                                          FillControl* control = nullptr);

/// The names of `entries` (with `facts`, one each), the first numbered
/// `start` and each next `step` more. Throws std::out_of_range, and gives
/// nothing, when a number would not fit in 64 bits.
std::vector<TemplateName> template_names(const NameTemplate& pattern,
                                         const std::vector<std::string>& entries,
                                         const std::vector<FileFacts>& facts, std::int64_t start,
                                         std::int64_t step, std::size_t digits);

}  // namespace zentaro
