/*
 * Turns a pattern such as "{name}_{n:3}" into file names in two stages. The constructor parses the
 * pattern once into a list of fields, checks formats and expressions there, and notes whether
 * photo data or modification times are needed. read_template_facts consults those two flags to
 * gather one set of facts per entry, and template_names then pairs entries, facts and counter
 * values by index and has evaluate append each field's value in turn. A bad pattern throws
 * TemplateError while parsing; a value that a file lacks does not throw but is listed in
 * empty_fields.
 */
#include "core/name_template.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <limits>

#include "core/batch_rename.h"
#include "core/utf8.h"

namespace zentaro {

// One parsed piece of a pattern. `kind` decides which other members count: `width` for a counter,
// the range or `regex` for a name, `format` for the two dates. The header only declares the type,
// which keeps ICU out of it.
struct NameTemplate::Field {
  enum class Kind { kText, kCounter, kName, kTaken, kModified, kMake, kModel, kWidth, kHeight };
  Kind kind = Kind::kText;
  std::string text;  // the literal text, or the field as written
  // Stays nullopt for a plain {n}; evaluate then uses its caller's digits.
  std::optional<std::size_t> width;
  // Of {name:...}: characters [first, last] counted from 1, last 0 for the
  // end; or the last `from_end` characters.
  std::size_t first = 1;
  std::size_t last = 0;
  std::size_t from_end = 0;
  // Must have passed good_date_format, since append_date does no checking of its own.
  std::string format;
  // Null unless the argument was /REGEX/; when set, evaluate uses it and ignores the range.
  std::shared_ptr<const icu::RegexPattern> regex;
};

namespace {

using Field = NameTemplate::Field;
using Kind = Field::Kind;

// A counter this wide is no longer a name's part.
constexpr std::size_t kMaxCounterDigits = 255;
// Stands in when there is no ':' at all. "{taken:}" has an empty argument instead, which
// good_date_format refuses.
constexpr std::string_view kDefaultDateFormat = "%Y-%m-%d";

// A whole number of decimal digits that fits `max`; nullopt otherwise.
std::optional<std::size_t> whole_number(std::string_view text, std::size_t max) {
  // At most nine digits keep the value below 10^9, so the loop cannot overflow. Leading zeros
  // count too: "0000000001" is refused.
  if (text.empty() || text.size() > 9) return std::nullopt;
  std::size_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  // With a `max` of 255, "255" passes and "256" does not. Zero passes, so a caller that cannot
  // take it must test for it.
  if (value > max) return std::nullopt;
  return value;
}

// Accepts a format when each '%' is followed by one of the known letters or a second '%'.
// append_date relies on this when it reads the character after a '%'.
bool good_date_format(std::string_view format) {
  if (format.empty()) return false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // Steps onto the character after the '%'; a format that ends in a lone '%', as "%Y%", has
    // none.
    if (++i == format.size()) return false;
    if (std::string_view("YmdHMS%").find(format[i]) == std::string_view::npos) return false;
  }
  return true;
}

// "A-B", "A-" or "-N" into `field`.
bool parse_range(std::string_view text, Field& field) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  // A leading dash means the last N characters: "-3" sets from_end to 3. A lone "-" leaves no
  // digits and is refused.
  if (dash == 0) {
    const std::optional<std::size_t> count = whole_number(text.substr(1), kMax);
    if (!count || *count == 0) return false;
    field.from_end = *count;
    return true;
  }
  const std::optional<std::size_t> first = whole_number(text.substr(0, dash), kMax);
  // Positions count from 1, and characters() subtracts 1 from `first`, so a zero would wrap
  // around.
  if (!first || *first == 0) return false;
  field.first = *first;
  // "3-" leaves `last` at 0, the mark for "to the end".
  if (dash + 1 == text.size()) return true;
  const std::optional<std::size_t> last = whole_number(text.substr(dash + 1), kMax);
  // "3-3" is one character and "5-3" is refused. As `first` is at least 1, this also refuses a
  // written end of 0, which would otherwise read as "to the end".
  if (!last || *last < *first) return false;
  field.last = *last;
  return true;
}

// Gives null when ICU refuses the expression, which parse_field turns into kBadRegex.
std::shared_ptr<const icu::RegexPattern> compile(std::string_view expression) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  // Owned before the status is looked at, so the early return below frees whatever was allocated.
  std::shared_ptr<const icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icu::StringPiece(
                                     expression.data(), static_cast<int32_t>(expression.size()))),
                                 where, status));
  if (U_FAILURE(status)) return nullptr;
  return compiled;
}

// The field `written` (braces included), whose name is `name` and argument
// `argument` (nullopt without a ':').
Field parse_field(std::string_view written, std::string_view name,
                  std::optional<std::string_view> argument, std::size_t position) {
  Field field;
  field.text = std::string(written);
  // Reads field.text when called, so the text has to be set first.
  const auto bad = [&] {
    return TemplateError(TemplateErrorKind::kBadFormat, field.text, position);
  };
  struct Known {
    std::string_view name;
    Kind kind;
  };
  static constexpr Known kKnown[] = {{"n", Kind::kCounter},   {"name", Kind::kName},
                                     {"taken", Kind::kTaken}, {"modified", Kind::kModified},
                                     {"make", Kind::kMake},   {"model", Kind::kModel},
                                     {"width", Kind::kWidth}, {"height", Kind::kHeight}};
  // The match is exact and case-sensitive: "{Name}" and "{}" are unknown fields.
  const auto known = std::find_if(std::begin(kKnown), std::end(kKnown),
                                  [&](const Known& k) { return k.name == name; });
  if (known == std::end(kKnown)) {
    throw TemplateError(TemplateErrorKind::kUnknownField, field.text, position);
  }
  field.kind = known->kind;
  switch (field.kind) {
    case Kind::kCounter:
      if (argument) {
        // "{n:3}" gives 3 and "{n:0}" gives 0, which means no padding; "{n:}" is refused, not
        // treated as "{n}".
        field.width = whole_number(*argument, kMaxCounterDigits);
        if (!field.width) throw bad();
      }
      break;
    case Kind::kName:
      if (!argument) break;
      // The length test stops a lone "/" from serving as both the opening and the closing slash;
      // it falls through to parse_range, which refuses it for want of a dash.
      if (argument->size() >= 2 && argument->front() == '/' && argument->back() == '/') {
        field.regex = compile(argument->substr(1, argument->size() - 2));
        if (!field.regex) throw TemplateError(TemplateErrorKind::kBadRegex, field.text, position);
      } else if (!parse_range(*argument, field)) {
        throw bad();
      }
      break;
    case Kind::kTaken:
    case Kind::kModified:
      field.format = std::string(argument.value_or(kDefaultDateFormat));
      if (!good_date_format(field.format)) throw bad();
      break;
    default:
      // The camera and size fields take no argument, not even an empty one: "{make:}" is refused.
      if (argument) throw bad();
      break;
  }
  return field;
}

// Without a temporary string: a name has several numbers, a folder many names.
void append_padded(std::string& out, std::uint64_t value, std::size_t digits) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits, so to_chars always has
  // room.
  char buffer[20];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  const auto length = static_cast<std::size_t>(end - buffer);
  // `digits` is a minimum, never a cut: with 3, 7 becomes "007" and 1234 stays "1234".
  if (length < digits) out.append(digits - length, '0');
  out.append(buffer, length);
}

// Needs a format that good_date_format accepted; with a trailing '%' the lookup below would run
// past the end.
void append_date(std::string& out, const CivilTime& time, std::string_view format) {
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    switch (format[++i]) {
      case 'Y':
        append_padded(out, static_cast<std::uint64_t>(time.year), 4);
        break;
      case 'm':
        append_padded(out, static_cast<std::uint64_t>(time.month), 2);
        break;
      case 'd':
        append_padded(out, static_cast<std::uint64_t>(time.day), 2);
        break;
      case 'H':
        append_padded(out, static_cast<std::uint64_t>(time.hour), 2);
        break;
      case 'M':
        append_padded(out, static_cast<std::uint64_t>(time.minute), 2);
        break;
      case 'S':
        append_padded(out, static_cast<std::uint64_t>(time.second), 2);
        break;
      // In a checked format only "%%" gets here, so a single percent is written.
      default:
        out += '%';
        break;
    }
  }
}

void append_counter(std::string& out, std::int64_t counter, std::size_t digits) {
  // The magnitude as unsigned: the most negative number has no positive twin.
  const std::uint64_t magnitude =
      counter < 0 ? 0 - static_cast<std::uint64_t>(counter) : static_cast<std::uint64_t>(counter);
  // The sign comes before the zeros and does not count towards the width: -7 with 2 digits is
  // "-07".
  if (counter < 0) out += '-';
  append_padded(out, magnitude, digits);
}

std::optional<CivilTime> local_time(std::optional<std::int64_t> ns) {
  if (!ns) return std::nullopt;
  std::int64_t seconds = *ns / 1'000'000'000;
  // Division truncates towards zero, so a time before 1970 with a fraction needs one second less:
  // -1 ns divides to 0 with remainder -1, and belongs to second -1.
  if (*ns % 1'000'000'000 < 0) --seconds;
  const auto when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&when, &local)) return std::nullopt;
  // std::tm counts years from 1900 and months from 0.
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec};
}

// Characters [first, last] of `text` (last 0: to its end), or its last
// `from_end` characters.
std::string_view characters(std::string_view text, const Field& field) {
  // Byte offset at which each character starts, so that positions in characters can be turned into
  // byte positions. For "añob" these are 0, 1, 3, 4; the range 2-3 gives first 1 and end 3, hence
  // bytes 1 up to 4, "ño".
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); at += decode_utf8(text, at).length) {
    starts.push_back(at);
  }
  const std::size_t count = starts.size();
  std::size_t first = field.first - 1;
  std::size_t end = field.last == 0 ? count : std::min(field.last, count);
  if (field.from_end > 0) {
    // Capped at the count, so asking for the last 10 of four characters gives all four instead of
    // wrapping below zero.
    first = count - std::min(field.from_end, count);
    end = count;
  }
  // Covers an empty text and a range that starts past the end, as "5-" on three characters;
  // without it starts[first] would be read out of bounds.
  if (first >= end) return {};
  const std::size_t from = starts[first];
  // `starts` has no entry for the end of the text, so that case takes the byte size.
  const std::size_t to = end == count ? text.size() : starts[end];
  return text.substr(from, to - from);
}

// Makes a new matcher on each call, because a matcher holds the state of its search while the
// compiled pattern is shared. The matcher refers to `input`, which must therefore outlive it.
std::string captured(std::string_view text, const icu::RegexPattern& regex) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::unique_ptr<icu::RegexMatcher> matcher(regex.matcher(input, status));
  std::string out;
  // find() searches anywhere in the name, not for a match of the whole. The status is tested
  // first, so a matcher that could not be made is never used.
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return out;
  // On "IMG_0042", both "IMG_(\d+)" and plain "\d+" give "0042". Further groups are ignored.
  const icu::UnicodeString group = matcher->group(matcher->groupCount() > 0 ? 1 : 0, status);
  if (U_SUCCESS(status)) group.toUTF8String(out);
  return out;
}

// A missing value appends nothing, which evaluate reports as an empty field; a value of 0 is
// written as "0".
void append_number(std::string& out, std::optional<std::uint32_t> value) {
  if (value) append_padded(out, *value, 1);
}

}  // namespace

// what() is the same for every kind; the details are in kind(), field() and position().
TemplateError::TemplateError(TemplateErrorKind kind, std::string field, std::size_t position)
    : std::runtime_error("bad name pattern"),
      kind_(kind),
      field_(std::move(field)),
      position_(position) {}

// Scans from left to right, gathering literal bytes in `text` until a field or the end of the
// pattern stores them as a field of their own.
NameTemplate::NameTemplate(std::string_view pattern) {
  // Looked for ahead of the parsing, so a break inside an expression or a date format is refused
  // as well.
  if (const std::size_t at = pattern.find_first_of("\n\r"); at != std::string_view::npos) {
    throw TemplateError(TemplateErrorKind::kLineBreak, std::string(1, pattern[at]), at);
  }
  std::string text;
  const auto flush_text = [&] {
    // Two fields side by side have no literal between them, and none is stored.
    if (text.empty()) return;
    auto literal = std::make_shared<Field>();
    literal->text = std::move(text);
    fields_.push_back(std::move(literal));
    // A moved-from string has an unspecified value; clearing it makes it fit for the next literal.
    text.clear();
  };
  for (std::size_t at = 0; at < pattern.size();) {
    const char c = pattern[at];
    if (c == '}') {
      // substr stops at the pattern's end, so a single '}' in last place compares unequal without
      // reading further.
      if (pattern.substr(at, 2) != "}}") {
        throw TemplateError(TemplateErrorKind::kUnmatchedBrace, "}", at);
      }
      text += '}';
      at += 2;
      continue;
    }
    if (c != '{') {
      text += c;
      ++at;
      continue;
    }
    // Tested before a field is assumed: "{{n}}" becomes the literal "{n}", not a counter.
    if (pattern.substr(at, 2) == "{{") {
      text += '{';
      at += 2;
      continue;
    }
    const std::size_t name_end = pattern.find_first_of(":}", at + 1);
    // Without a ':' the name ends at the closing brace itself, or nothing was found and npos
    // carries over to the check below.
    std::size_t close = name_end;
    if (name_end != std::string_view::npos && pattern[name_end] == ':') {
      // An expression may hold '}' itself ("\d{4}"): it ends at "/}".
      const bool expression = pattern.substr(at + 1, name_end - at - 1) == "name" &&
                              pattern.substr(name_end + 1, 1) == "/";
      close = expression ? pattern.find("/}", name_end + 1) : pattern.find('}', name_end);
      // The search stopped at the slash; one step further puts `close` on the brace, as for other
      // fields.
      if (expression && close != std::string_view::npos) ++close;
    }
    if (close == std::string_view::npos) {
      throw TemplateError(TemplateErrorKind::kUnclosedField, std::string(pattern.substr(at)), at);
    }
    const std::string_view name = pattern.substr(at + 1, name_end - at - 1);
    std::optional<std::string_view> argument;
    // True only when a ':' was found. "{n:}" thus has an empty argument while "{n}" has none, and
    // parse_field tells the two apart.
    if (name_end < close) argument = pattern.substr(name_end + 1, close - name_end - 1);
    Field field = parse_field(pattern.substr(at, close + 1 - at), name, argument, at);
    flush_text();
    // Each flag stays set once one field needs it; read_template_facts skips the reading when both
    // are false.
    reads_photos_ |= field.kind == Kind::kTaken || field.kind == Kind::kMake ||
                     field.kind == Kind::kModel || field.kind == Kind::kWidth ||
                     field.kind == Kind::kHeight;
    reads_modified_ |= field.kind == Kind::kModified;
    fields_.push_back(std::make_shared<const Field>(std::move(field)));
    at = close + 1;
  }
  flush_text();
}

// Appends field by field to one string and tells an empty value by the length not having grown.
// Literals and counters `continue` past that check; fields that depend on the file `break` into
// it.
TemplateName NameTemplate::evaluate(std::string_view entry, const FileFacts& facts,
                                    std::int64_t counter, std::size_t digits) const {
  TemplateName result;
  result.name.reserve(64);
  const std::string_view bare = entry.substr(0, entry.size() - extension_of(entry).size());
  for (const auto& field : fields_) {
    const std::size_t before = result.name.size();
    std::string& out = result.name;
    switch (field->kind) {
      case Kind::kText:
        out += field->text;
        continue;
      case Kind::kCounter:
        append_counter(out, counter, field->width.value_or(digits));
        continue;
      case Kind::kName:
        if (field->regex) {
          out += captured(bare, *field->regex);
        } else if (field->first != 1 || field->last != 0 || field->from_end != 0) {
          out += characters(bare, *field);
        } else {
          out += bare;
        }
        break;
      case Kind::kTaken:
        if (facts.photo.taken) append_date(out, *facts.photo.taken, field->format);
        break;
      case Kind::kModified:
        if (auto time = local_time(facts.modified_ns)) append_date(out, *time, field->format);
        break;
      case Kind::kMake:
        out += facts.photo.make;
        break;
      case Kind::kModel:
        out += facts.photo.model;
        break;
      case Kind::kWidth:
        append_number(out, facts.photo.width);
        break;
      case Kind::kHeight:
        append_number(out, facts.photo.height);
        break;
    }
    // Searches from `before`, so just this field's value is dropped, and the check below then
    // counts it as empty.
    if (out.find_first_of("\n\r", before) != std::string::npos) out.resize(before);
    // Compared as written: "{make}-{make}" is listed once, but "{taken}" and "{taken:%Y}" are two
    // entries.
    if (out.size() == before && std::find(result.empty_fields.begin(), result.empty_fields.end(),
                                          field->text) == result.empty_fields.end()) {
      result.empty_fields.push_back(field->text);
    }
  }
  return result;
}

// The result has one slot per entry, in the same positions, which template_names depends on to
// match them up.
std::optional<std::vector<FileFacts>> read_template_facts(const NameTemplate& pattern,
                                                          FolderDates* dates,
                                                          const std::vector<std::string>& entries,
                                                          FillControl* control) {
  std::vector<FileFacts> facts(entries.size());
  if (!pattern.reads_photos() && !pattern.reads_modified()) return facts;
  if (control) control->total.store(entries.size(), std::memory_order_relaxed);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Tested before each file; the facts gathered so far are dropped, so a caller never gets a
    // half-filled list.
    if (control && control->stop.load(std::memory_order_relaxed)) return std::nullopt;
    // A line without a file, or a null `dates`, keeps its default facts but still counts as done,
    // so `done` can reach `total`.
    if (dates && !entries[i].empty()) {
      facts[i] = dates->file_facts(entries[i], pattern.reads_photos());
    }
    if (control) control->done.store(i + 1, std::memory_order_relaxed);
  }
  return facts;
}

std::vector<TemplateName> template_names(const NameTemplate& pattern,
                                         const std::vector<std::string>& entries,
                                         const std::vector<FileFacts>& facts, std::int64_t start,
                                         std::int64_t step, std::size_t digits) {
  std::vector<TemplateName> names;
  names.reserve(entries.size());
  std::int64_t counter = start;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Steps before each name but the first, so a number that no entry needs cannot throw: one
    // entry starting at the largest value is fine. A negative step counts down. The builtin
    // reports overflow, which plain signed addition would leave undefined.
    if (i > 0 && __builtin_add_overflow(counter, step, &counter)) {
      throw std::out_of_range("counter past 64 bits");
    }
    // An entry beyond the end of `facts` gets default ones, so its name is still built.
    names.push_back(
        pattern.evaluate(entries[i], i < facts.size() ? facts[i] : FileFacts{}, counter, digits));
  }
  return names;
}

}  // namespace zentaro
