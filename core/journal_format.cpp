/*
 * Writes and reads a run's record as lines of tab-separated fields. Names are escaped, so a tab or
 * line feed inside one cannot pass for a separator. Plan rows are written as differences from the
 * row before, and a move recorded right after its neighbour needs no row number, so PlanLines and
 * OutcomeLines carry state from call to call, and read_log rebuilds that state line by line.
 * read_summary makes do with a record's head and tail where read_log takes the whole text; both
 * get the run-wide facts through read_summary_line.
 */
#include "core/journal_format.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace zentaro {

namespace journal_format {

// The largest 64-bit value has 20 digits, so to_chars cannot run out of the 24 bytes and its error
// code needs no check.
void append_number(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

namespace {

template <typename T>
bool parse_number(std::string_view text, T& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "12x" fails, as does a value too large for T. After a
  // failure `value` may still have changed, to 12 in the first case.
  return ec == std::errc() && end == text.data() + text.size();
}

// The length of the valid UTF-8 sequence at `s`, or 0.
std::size_t utf8_length(const unsigned char* s, std::size_t left) {
  unsigned char c = s[0];
  std::size_t n;
  std::uint32_t min;
  std::uint32_t code;
  // 0xC0 and 0xC1 could begin only overlong forms of ASCII, and 0xF5 upwards only codes past
  // 0x10FFFF, so no branch takes them.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2, min = 0x80, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, min = 0x800, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, min = 0x10000, code = c & 0x07;
  } else {
    return 0;
  }
  // Comes before the loop, which would otherwise read past the end of a name that stops in the
  // middle of a character.
  if (left < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (s[i] & 0x3F);
  }
  // `min` catches the overlong forms that the first byte does not show: E0 80 80 decodes to 0,
  // below 0x800. Surrogates are no characters either.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

// Printable ASCII and valid UTF-8 pass through, a backslash is doubled, and other bytes become
// escapes, so the output holds no raw tab or line feed and unescape_name gives the exact bytes
// back. A lone byte 0xFF becomes \xFF.
void append_escaped(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t i = 0;
  while (i < name.size()) {
    unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') out += '\\';
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (c >= 0x80) {
      // When this gives 0, just the one byte is escaped below, and the byte after it is tried
      // afresh as the start of a character.
      if (std::size_t n = utf8_length(bytes + i, name.size() - i)) {
        out.append(name.data() + i, n);
        i += n;
        continue;
      }
    }
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    ++i;
  }
}

// Takes lower case too, though append_escaped writes upper case; -1 makes unescape_name refuse the
// text.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

namespace {

// A line's tab-separated fields, without an allocation: a record of a
// million rows is read a line at a time. No line has as many fields as
// kMost; past them, the last holds the rest of the line.
class Fields {
 public:
  static constexpr std::size_t kMost = 16;
  explicit Fields(std::string_view line) {
    std::size_t start = 0;
    while (count_ + 1 < kMost) {
      const std::size_t tab = line.find('\t', start);
      if (tab == std::string_view::npos) break;
      fields_[count_++] = line.substr(start, tab - start);
      start = tab + 1;
    }
    // An empty line still gives one empty field, so callers may read f[0] without looking at
    // size().
    fields_[count_++] = line.substr(start);
  }
  std::size_t size() const { return count_; }
  // Does not check `i` against size(): an index between the count and kMost gives an empty view,
  // and one from kMost on is out of bounds.
  std::string_view operator[](std::size_t i) const { return fields_[i]; }

 private:
  std::array<std::string_view, kMost> fields_;
  std::size_t count_ = 0;
};

}  // namespace

// These words are part of the record's format. end_of_word recognises a word by comparing it with
// what this returns, so changing one makes the end lines already written unreadable.
const char* end_word(RunEnd end) {
  switch (end) {
    case RunEnd::kComplete:
      return "complete";
    case RunEnd::kStoppedByUser:
      return "stopped-by-user";
    case RunEnd::kStoppedAtMissingFile:
      return "stopped-at-missing-file";
    case RunEnd::kFolderStoppedAnswering:
      return "stopped-folder-gone";
  }
  return "complete";
}

namespace {

std::optional<RunEnd> end_of_word(std::string_view word) {
  // A new way to end must be added here as well as in end_word, or its word reads back as nullopt
  // and the end line is refused.
  for (RunEnd end : {RunEnd::kComplete, RunEnd::kStoppedByUser, RunEnd::kStoppedAtMissingFile,
                     RunEnd::kFolderStoppedAnswering}) {
    if (word == end_word(end)) return end;
  }
  return std::nullopt;
}

}  // namespace

std::string utc_now(bool for_file_name) {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  ::gmtime_r(&now.tv_sec, &parts);
  char buffer[64];
  if (for_file_name) {
    // Fixed widths make the byte order of such names their time order, and the microseconds tell
    // apart names made within one second: 678000 ns is written as .000678. This form has no ':'.
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d.%06ldZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  now.tv_nsec / 1000);
  } else {
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  }
  return buffer;
}

namespace {

// Calls `line` for each complete line of `text`; a last line without its LF
// was torn by a crash and is left out.
template <typename F>
void for_each_line(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) return;
    line(text.substr(start, lf - start));
    start = lf + 1;
  }
}

// What the header lines and the closing lines of a run say. Returns false
// for a line that is not one of them; `version_ok` tells the first line.
bool read_summary_line(std::string_view line, RunSummary& summary) {
  // Most lines of a record are its rows and their outcomes ("p", "P", "m"),
  // which tell nothing of the run as a whole: a history of hundreds of runs
  // reads the head and tail of each.
  const bool row_line = (line.size() >= 2 && line[1] == '\t' &&
                         (line[0] == 'p' || line[0] == 'P' || line[0] == 'm')) ||
                        line == "m";
  // read_log handles these tags itself, so the shortcut serves read_summary, which ignores the
  // result.
  if (row_line) return false;
  const Fields f(line);
  const std::string_view tag = f[0];
  // A known tag with too few fields passes through every branch to the last one and is refused
  // there like an unknown tag.
  if (tag == "started" && f.size() >= 2) {
    summary.started = std::string(f[1]);
  } else if (tag == "folder" && f.size() >= 2) {
    auto folder = unescape_name(f[1]);
    if (!folder) return false;
    summary.header.folder = std::move(*folder);
  } else if (tag == "device" && f.size() >= 2) {
    return parse_number(f[1], summary.header.device);
  } else if (tag == "inode" && f.size() >= 2) {
    return parse_number(f[1], summary.header.inode);
  } else if (tag == "identity" && f.size() >= 2) {
    summary.header.fingerprint = std::string(f[1]);
  } else if (tag == "lasting" && f.size() >= 2 && (f[1] == "0" || f[1] == "1")) {
    summary.header.lasting = f[1] == "1";
  } else if (tag == "temporary" && f.size() >= 2) {
    auto prefix = unescape_name(f[1]);
    if (!prefix) return false;
    summary.header.temporary_prefix = std::move(*prefix);
  } else if (tag == "rows" && f.size() >= 2) {
    return parse_number(f[1], summary.planned);
  } else if (tag == "planned") {
    summary.plan_complete = true;
  } else if (tag == "end" && f.size() >= 2) {
    summary.end = end_of_word(f[1]);
    // A head and tail may both miss the "planned" line, so a line that belongs after the plan is
    // taken as proof that the plan was written in full. The branches below do the same.
    summary.plan_complete = true;
    std::size_t moved = 0;
    // The count is optional: without a readable one `moved` stays as it was, and the line is still
    // good if its word is known.
    if (f.size() >= 3 && parse_number(f[2], moved)) summary.moved = moved;
    return summary.end.has_value();
  } else if (tag == "taken-back") {
    summary.resolution = RunResolution::kTakenBack;
    // Taken back is final: later undo steps do not open the undo again, and a later "kept" does
    // not replace the resolution.
    summary.undo_open = false;
    summary.plan_complete = true;
  } else if (tag == "kept") {
    if (summary.resolution != RunResolution::kTakenBack) summary.resolution = RunResolution::kKept;
    summary.plan_complete = true;
  } else if (tag == "undo" || tag == "undo-two-step" || tag == "back-left" || tag == "undo-park") {
    // The tail of a long undo may hold only its steps, not its first line.
    if (summary.resolution != RunResolution::kTakenBack) summary.undo_open = true;
  } else if (tag == "undo-stopped") {
    // Closes the undo without resolving the run, so a later undo line can open it again.
    summary.undo_open = false;
  } else if (tag == "chains") {
    summary.plan_complete = true;
  } else if (tag == "moved" || tag == "m" || tag == "refused" || tag == "left" || tag == "park") {
    summary.plan_complete = true;
  } else {
    // read_log counts such a line as malformed; read_summary passes over it.
    return false;
  }
  return true;
}

// Version 1 differs only by what it leaves out: its folder is the path as
// typed, with no word on whether identities last.
bool version_line_ok(std::string_view line) {
  if (line.substr(0, kMagic.size()) != kMagic) return false;
  int version = 0;
  // The number must run to the end of the line and lie between 1 and kJournalVersion, so a record
  // of a later version is refused as a whole.
  return parse_number(line.substr(kMagic.size()), version) && version >= 1 &&
         version <= kJournalVersion;
}

bool starts_with_prefix(std::string_view name, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
    // With the prefix ".zentaro-12-", neither the bare prefix nor ".zentaro-12-a/b" matches: a
    // match has something after the prefix and is a plain entry of the folder.
    return name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix &&
           name.find('/') == std::string_view::npos;
  });
}

// What this program's temporary names begin with: ".zentaro-PID-".
bool is_temporary_prefix(std::string_view prefix) {
  constexpr std::string_view kStart = ".zentaro-";
  // The + 2 stands for at least one digit and the closing '-'. ".zentaro-7-" has 9 + 2 bytes and
  // passes; ".zentaro--" is one short. Without this, the digit check would accept an empty run of
  // digits.
  if (prefix.size() < kStart.size() + 2 || prefix.substr(0, kStart.size()) != kStart ||
      prefix.back() != '-') {
    return false;
  }
  const std::string_view digits = prefix.substr(kStart.size(), prefix.size() - kStart.size() - 1);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether `name` is one a move of `row` may leave a file or a step at.
bool names_of_row(std::string_view name, const RunRow& row,
                  const std::vector<std::string>& prefixes) {
  return name == row.old_name || name == row.new_name || starts_with_prefix(name, prefixes);
}

// The extension a file keeps, as a run forms its new name: from the last
// '.' of `name` on.
std::string_view extension_of_name(std::string_view name) {
  // PlanLines::append cuts this part off and read_log puts it back, so a change here would alter
  // the new names read from records already written. A name without a '.' gives an empty view,
  // which every name ends with.
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

// How many bytes of the line before's `before` a name's line keeps for
// `now`: their common start, ended where a character of `now` begins so
// that what the line writes reads as text.
std::size_t kept_of(std::string_view before, std::string_view now) {
  const std::size_t limit = std::min(before.size(), now.size());
  std::size_t kept = 0;
  while (kept < limit && before[kept] == now[kept]) ++kept;
  // Steps back while the first byte to be written would be the inside of a character. After C3 A9,
  // the name C3 A8 shares one byte, but A8 is a continuation byte, so kept falls to 0 and both
  // bytes are written.
  while (kept > 0 && kept < now.size() && (static_cast<unsigned char>(now[kept]) & 0xC0) == 0x80) {
    --kept;
  }
  return kept;
}

}  // namespace

std::string park_line(std::string_view tag, std::size_t row, std::string_view name,
                      const RowResult& file) {
  std::string line(tag);
  line += '\t';
  append_number(line, row);
  line += '\t';
  append_escaped(line, name);
  // An inode of 0 and a negative size both mean unknown. The inode is enough by itself; without
  // it, a 0 holds its place so that size and time stay in the fields where read_log looks for
  // them.
  if (file.inode != 0) {
    line += '\t';
    append_number(line, file.inode);
  } else if (file.size >= 0) {
    line += "\t0\t";
    append_number(line, static_cast<std::uint64_t>(file.size));
    line += '\t';
    // A time before 1970 is negative, which append_number, taking an unsigned value, could not
    // write.
    line += std::to_string(file.modified_ns);
  }
  line += '\n';
  return line;
}

std::string two_step_line(std::string_view tag, std::size_t row, std::string_view from,
                          std::string_view to, std::uint64_t inode, std::int64_t announced_s) {
  std::string line(tag);
  line += '\t';
  append_number(line, row);
  line += '\t';
  append_escaped(line, from);
  line += '\t';
  append_escaped(line, to);
  // Fields are known by their position, so an announced time needs the inode field before it even
  // when that is 0: inode 0 with time 5 ends the line in the fields 0 and 5.
  if (inode != 0 || announced_s > 0) {
    line += '\t';
    append_number(line, inode);
  }
  if (announced_s > 0) {
    line += '\t';
    append_number(line, static_cast<std::uint64_t>(announced_s));
  }
  line += '\n';
  return line;
}

// read_summary_line goes by the tag alone; the two counts are not read back into the summary.
std::string taken_back_line(std::size_t back, std::size_t not_back) {
  std::string line = "taken-back\t";
  append_number(line, back);
  line += '\t';
  append_number(line, not_back);
  line += '\n';
  return line;
}

// Each piece first ends the line before it, so the optional identity and lasting lines can drop
// out whole. The version must come first, the temporary prefix before any line that uses it, and
// the row count before the plan, as read_log sizes its rows by it.
std::string opening_lines(const RunHeader& header, std::size_t rows) {
  std::string out;
  out += kMagic;
  append_number(out, kJournalVersion);
  out += "\nstarted\t";
  out += utc_now(false);
  out += "\nfolder\t";
  append_escaped(out, header.folder);
  out += "\ndevice\t";
  append_number(out, header.device);
  out += "\ninode\t";
  append_number(out, header.inode);
  if (!header.fingerprint.empty()) {
    out += "\nidentity\t";
    append_escaped(out, header.fingerprint);
  }
  if (header.lasting) {
    out += "\nlasting\t";
    out += *header.lasting ? '1' : '0';
  }
  out += "\ntemporary\t";
  append_escaped(out, header.temporary_prefix);
  out += "\nrows\t";
  append_number(out, rows);
  out += '\n';
  return out;
}

// old_text_ and new_text_ hold, still escaped, what read_log will have rebuilt after the line
// before. One PlanLines must therefore write a record's plan rows in the order they stand in the
// file; a row left out of the text would garble the names after it.
void PlanLines::append(std::string& out, const PlannedMove& move) {
  old_scratch_.clear();
  append_escaped(old_scratch_, move.old_name);
  new_scratch_.clear();
  if (move.row != next_row_) {
    // Out of the plan's order: the row is named, and the names written whole.
    append_escaped(new_scratch_, move.new_name);
    out += "move\t";
    append_number(out, move.row);
    out += '\t';
    out += old_scratch_;
    out += '\t';
    out += new_scratch_;
  } else {
    // A name part begins with '.', so the two halves escape as the whole.
    const std::string_view extension = extension_of_name(move.old_name);
    const bool carries = std::string_view(move.new_name).ends_with(extension);
    append_escaped(
        new_scratch_,
        carries ? std::string_view(move.new_name).substr(0, move.new_name.size() - extension.size())
                : std::string_view(move.new_name));
    // a.jpg to b.jpg is tagged "p" with the new name cut to "b", and read_log adds ".jpg" again.
    // a.jpg to b.png is tagged "P" and keeps its new name whole.
    out += carries ? "p\t" : "P\t";
    const std::size_t old_kept = kept_of(old_text_, old_scratch_);
    append_number(out, old_kept);
    out += '\t';
    // Appends the text from position old_kept on. After IMG_1.jpg, the name IMG_2.jpg shares 4
    // bytes and is written as 4 and "2.jpg".
    out.append(old_scratch_, old_kept);
    out += '\t';
    const std::size_t new_kept = kept_of(new_text_, new_scratch_);
    append_number(out, new_kept);
    out += '\t';
    out.append(new_scratch_, new_kept);
  }
  if (move.inode != 0) {
    out += '\t';
    append_number(out, move.inode);
  }
  out += '\n';
  // What was just written becomes the text the next row is compared with, after a "move" line too.
  // Swapping keeps both buffers' memory, so a long plan does not allocate for each row.
  old_text_.swap(old_scratch_);
  new_text_.swap(new_scratch_);
  next_row_ = move.row + 1;
}

void OutcomeLines::append(std::string& out, std::size_t row, const RowResult& result) {
  // Looked at before the error, so a file left at a temporary name is recorded with its place even
  // when the result has an error as well.
  if (!result.left_at.empty()) {
    out += "left\t";
    append_number(out, row);
    out += '\t';
    append_escaped(out, result.left_at);
  } else if (result.error != 0) {
    out += "refused\t";
    append_number(out, row);
    out += '\t';
    append_number(out, static_cast<std::uint64_t>(result.error));
    // A GNU extension that gives null for an unknown number. The name helps a person reading the
    // record; read_log uses the number alone.
    if (const char* name = ::strerrorname_np(result.error)) {
      out += '\t';
      out += name;
    }
  } else if (next_row_ == row) {
    // The row follows the last one recorded, so its number is left out: after "moved" with row 5,
    // rows 6 and 7 are an "m" each.
    out += 'm';
  } else {
    out += "moved\t";
    append_number(out, row);
  }
  // A refused file stays where it was, so its line ends with the error and tells nothing of the
  // file.
  if (result.error == 0 || !result.left_at.empty()) {
    if (result.inode != 0) {
      out += '\t';
      append_number(out, result.inode);
    } else if (result.size >= 0) {
      out += "\t0\t";
      append_number(out, static_cast<std::uint64_t>(result.size));
      out += '\t';
      out += std::to_string(result.modified_ns);
    }
  }
  out += '\n';
  // Moves on after refused and left files too, just as read_log counts on from each numbered
  // outcome.
  next_row_ = row + 1;
}

std::string plan_end_line(std::size_t rows) {
  std::string out = "planned\t";
  append_number(out, rows);
  out += '\n';
  return out;
}

// False means that the head has no complete first line or one of an unfit version; later lines
// that cannot be read are passed over. The tail is read after the head, so its word on the run's
// state is the last.
bool read_summary(std::string_view head, std::string_view tail, RunSummary& summary,
                  bool tail_at_line) {
  bool first = true;
  bool ok = true;
  for_each_line(head, [&](std::string_view line) {
    if (first) {
      ok = version_line_ok(line);
      first = false;
      return;
    }
    if (ok) read_summary_line(line, summary);
  });
  if (first || !ok) return false;
  if (!tail.empty()) {
    // Else the tail starts inside a line: skip to the first whole one.
    std::string_view rest = tail;
    if (!tail_at_line) {
      const std::size_t lf = tail.find('\n');
      // A tail cut at some byte may begin with "ved" and a row, the rest of a "moved" line, which
      // must not be taken for a tag. A tail without any line feed tells nothing.
      rest = lf == std::string_view::npos ? std::string_view() : rest.substr(lf + 1);
    }
    for_each_line(rest, [&](std::string_view line) { read_summary_line(line, summary); });
  }
  return true;
}

// Returns false just for a first line that is absent or of an unfit version. Later trouble does
// not stop the reading: malformed_lines counts lines that could not be used, and `damaged` tells
// of a row the plan lacks or a name or prefix that does not belong, so a caller must look at those
// as well.
bool read_log(std::string_view text, RunLog& log) {
  bool first = true;
  bool ok = true;
  bool in_undo = false;
  std::optional<TwoStepRecord> undo_step;
  auto close_undo = [&] {
    // Inserting at the front puts the latest undo's step first. Earlier steps of the same undo are
    // gone by then, each replaced in undo_step by the next.
    if (undo_step) log.undo_two_steps.insert(log.undo_two_steps.begin(), std::move(*undo_step));
    undo_step.reset();
  };
  // Where the plan's names and the outcomes' rows are, told by the lines before.
  struct {
    // The same escaped texts that PlanLines::append compares with; after a "p" line new_text lacks
    // the extension.
    std::string old_text;
    std::string new_text;
    std::size_t next_row = 0;
    // A plan may begin with a short line: it is row 0, built on empty names.
    bool readable = true;
  } plan;
  // The row an "m" line is of; none past a line that could not be read.
  constexpr std::size_t kNoRow = static_cast<std::size_t>(-1);
  std::size_t next_outcome_row = 0;
  // Read a number field that may be absent.
  auto optional_number = [](const Fields& f, std::size_t i, auto& value) {
    // An absent field leaves `value` at its default and counts as read; one that is there but
    // unreadable fails the line.
    return f.size() <= i || parse_number(f[i], value);
  };
  for_each_line(text, [&](std::string_view line) {
    // for_each_line cannot be stopped early, so after an unfit version line the rest is passed
    // over here.
    if (!ok) return;
    if (first) {
      ok = version_line_ok(line);
      first = false;
      return;
    }
    if (line.empty()) return;
    const Fields f(line);
    const std::string_view tag = f[0];
    // Goes by the tag before the fields are read: even an unreadable undo line shows that an undo
    // began.
    if (tag.starts_with("undo") || tag == "back-left" || tag == "taken-back") log.undo_begun = true;
    bool good = false;
    // Rows come after the header that counts them; a count no text of this
    // size could hold is not believed.
    if (log.rows.capacity() == 0 && (tag == "move" || tag == "p" || tag == "P")) {
      // The shortest row is "p", 0, nothing, 0, nothing: with four tabs and the line feed, 8
      // bytes. A text of 800 bytes thus reserves at most 101 rows, whatever its header claims.
      constexpr std::size_t kShortestRowLine = 8;
      log.rows.reserve(std::min(log.summary.planned, text.size() / kShortestRowLine + 1));
    }
    if (tag == "move") {
      RunRow row;
      std::optional<std::string> old_name;
      std::optional<std::string> new_name;
      // Row numbers must grow, since RunLog::find relies on ascending rows; a "move" line that
      // repeats a row or goes back is refused.
      good = f.size() >= 4 && parse_number(f[1], row.row) && (old_name = unescape_name(f[2])) &&
             (new_name = unescape_name(f[3])) && optional_number(f, 4, row.inode) &&
             (log.rows.empty() || log.rows.back().row < row.row);
      if (good) {
        row.old_name = std::move(*old_name);
        row.new_name = std::move(*new_name);
        plan.old_text.assign(f[2]);
        plan.new_text.assign(f[3]);
        plan.next_row = row.row + 1;
        plan.readable = true;
        log.rows.push_back(std::move(row));
      }
    } else if (tag == "p" || tag == "P") {
      RunRow row;
      std::size_t old_kept = 0;
      std::size_t new_kept = 0;
      // A count beyond the text before it would make resize pad the name with null bytes, so it
      // fails the line instead.
      good = plan.readable && f.size() >= 5 && parse_number(f[1], old_kept) &&
             old_kept <= plan.old_text.size() && parse_number(f[3], new_kept) &&
             new_kept <= plan.new_text.size() && optional_number(f, 5, row.inode);
      std::optional<std::string> old_name;
      std::optional<std::string> new_name;
      if (good) {
        plan.old_text.resize(old_kept);
        plan.old_text.append(f[2]);
        plan.new_text.resize(new_kept);
        plan.new_text.append(f[4]);
        // Unescaped only once joined, because the kept part may end inside an escape: \xFE after
        // \xFF keeps \xF and writes just E.
        good =
            (old_name = unescape_name(plan.old_text)) && (new_name = unescape_name(plan.new_text));
      }
      if (good) {
        row.row = plan.next_row++;
        // Added to the row's name alone; plan.new_text stays without it, as the writer's copy
        // does.
        if (tag == "p") new_name->append(extension_of_name(*old_name));
        row.old_name = std::move(*old_name);
        row.new_name = std::move(*new_name);
        log.rows.push_back(std::move(row));
      } else {
        // Each line's names build on the line before's: past one that
        // cannot be read, none can until a row is named again.
        plan.readable = false;
      }
    } else if (tag == "moved" || tag == "m" || tag == "refused" || tag == "left" ||
               tag == "back-left") {
      // "m": the row after the last outcome's moved; its fields come at once.
      const bool next = tag == "m";
      std::size_t index = next_outcome_row;
      const bool numbered =
          next ? next_outcome_row != kNoRow : f.size() >= 2 && parse_number(f[1], index);
      RunRow* row = numbered ? log.find(index) : nullptr;
      // An outcome of a row the plan does not hold: the record was altered.
      if (numbered && !row) log.damaged = true;
      if (tag != "back-left") {
        // "back-left" belongs to an undo and leaves the count alone. An outcome whose number
        // cannot be read leaves nothing for a following "m" to count from.
        next_outcome_row = numbered ? index + 1 : kNoRow;
      }
      if (row && (next || tag == "moved")) {
        // An "m" line has no row field, so its details begin one field earlier.
        const std::size_t first_field = next ? 1 : 2;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        good = optional_number(f, first_field, inode) &&
               optional_number(f, first_field + 1, size) &&
               optional_number(f, first_field + 2, modified);
        if (good) {
          row->result = RunRow::Result::kMoved;
          // 0 stands for an unknown inode and must not wipe out the one the plan gave.
          if (inode) row->inode = inode;
          // Size and time count only when both are there, behind the inode field.
          if (f.size() >= first_field + 3) {
            row->size = static_cast<std::int64_t>(size);
            row->modified_ns = modified;
          }
        }
      } else if (row && tag == "refused") {
        int error = 0;
        good = f.size() >= 3 && parse_number(f[2], error);
        if (good) {
          row->result = RunRow::Result::kRefused;
          row->error = error;
        }
      } else if (row) {
        std::optional<std::string> at = f.size() >= 3 ? unescape_name(f[2]) : std::nullopt;
        std::uint64_t inode = 0;
        good = at && !at->empty() && optional_number(f, 3, inode);
        // A place outside the record's temporary names marks the record as damaged, though the row
        // still takes it.
        if (good && !starts_with_prefix(*at, log.temporary_prefixes)) log.damaged = true;
        if (good) {
          row->result = RunRow::Result::kLeftAtTemporary;
          row->left_at = std::move(*at);
          if (inode) row->inode = inode;
        }
      }
      log.summary.plan_complete = true;
      if (tag == "back-left") log.summary.undo_open = true;
    } else if (tag == "chains") {
      good = true;
      log.chained = true;
      log.summary.plan_complete = true;
    } else if (tag == "park" || tag == "undo-park") {
      ParkRecord park;
      std::optional<std::string> name = f.size() >= 3 ? unescape_name(f[2]) : std::nullopt;
      std::uint64_t size = 0;
      good = name && !name->empty() && parse_number(f[1], park.row) &&
             optional_number(f, 3, park.inode) && optional_number(f, 4, size) &&
             optional_number(f, 5, park.modified_ns);
      if (good) {
        // A park may only name a temporary name of its own row's.
        if (!log.find(park.row) || !starts_with_prefix(*name, log.temporary_prefixes)) {
          log.damaged = true;
        }
        park.name = std::move(*name);
        // When the field is absent, park.size keeps its default instead of taking the local 0,
        // which would read as an empty file.
        if (f.size() >= 6) park.size = static_cast<std::int64_t>(size);
        log.parks.push_back(std::move(park));
      }
      log.summary.plan_complete = true;
      if (tag == "undo-park") log.summary.undo_open = true;
    } else if (tag == "two-step" || tag == "undo-two-step") {
      TwoStepRecord step;
      std::optional<std::string> from = f.size() >= 4 ? unescape_name(f[2]) : std::nullopt;
      std::optional<std::string> to = f.size() >= 4 ? unescape_name(f[3]) : std::nullopt;
      std::uint64_t announced = 0;
      good = from && to && parse_number(f[1], step.row) && optional_number(f, 4, step.inode) &&
             optional_number(f, 5, announced);
      if (good) {
        const RunRow* row = log.find(step.row);
        // A step may only touch its own row's names: never a name of the
        // user's that a crafted line points at.
        if (!row || !names_of_row(*from, *row, log.temporary_prefixes) ||
            !names_of_row(*to, *row, log.temporary_prefixes)) {
          log.damaged = true;
        }
        step.from = std::move(*from);
        step.to = std::move(*to);
        step.announced_s = static_cast<std::int64_t>(announced);
        // Once an undo has begun, a plain "two-step" counts as the undo's, so last_two_steps stays
        // the last one of the run itself.
        if (tag == "two-step" && !in_undo) {
          log.last_two_steps = std::move(step);
        } else {
          undo_step = std::move(step);
        }
      }
      log.summary.plan_complete = true;
    } else if (tag == "undo") {
      std::optional<std::string> prefix = f.size() >= 2 ? unescape_name(f[1]) : std::nullopt;
      // Later lines may name files under this prefix, so one of another form is refused before it
      // joins the list.
      good = prefix && is_temporary_prefix(*prefix);
      if (good) {
        // Must come before this undo's first step, which would overwrite the step of the undo
        // before.
        close_undo();
        in_undo = true;
        if (std::find(log.temporary_prefixes.begin(), log.temporary_prefixes.end(), *prefix) ==
            log.temporary_prefixes.end()) {
          log.temporary_prefixes.push_back(std::move(*prefix));
        }
        read_summary_line(line, log.summary);
      }
    } else if (tag == "temporary") {
      good = read_summary_line(line, log.summary);
      const std::string& prefix = log.summary.header.temporary_prefix;
      if (good && !prefix.empty()) {
        if (!is_temporary_prefix(prefix)) log.damaged = true;
        log.temporary_prefixes.push_back(prefix);
      }
    } else {
      good = read_summary_line(line, log.summary);
    }
    if (!good) {
      ++log.malformed_lines;
      // The row of a following "m" is now unknown, and guessing would credit the wrong files. Such
      // lines are malformed too, until an outcome gives its row number again.
      next_outcome_row = kNoRow;
    }
  });
  // The last undo has no further "undo" line to store its step.
  close_undo();
  return !first && ok;
}

}  // namespace journal_format

RunHeader header_of(const FolderIdentity& identity) {
  RunHeader header;
  header.folder = identity.path;
  header.device = identity.device;
  header.inode = identity.inode;
  header.fingerprint = identity.fingerprint;
  header.lasting = identity.lasting;
  // The prefix comes from the running process, not from the folder, so two processes make
  // different headers for the same folder.
  header.temporary_prefix = default_temporary_prefix();
  return header;
}

// The process id keeps the temporary names of processes running side by side apart. Process 12
// gives ".zentaro-12-", a form is_temporary_prefix must go on accepting, or read_log marks new
// records as damaged.
std::string default_temporary_prefix() { return ".zentaro-" + std::to_string(::getpid()) + "-"; }

std::string escape_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  journal_format::append_escaped(out, name);
  return out;
}

// Undoes append_escaped and gives nullopt for a raw tab or line feed and for an unknown or
// unfinished escape. It also takes escapes the writer does not make, such as \x41 for "A", so two
// texts can give one name.
std::optional<std::string> unescape_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n') return std::nullopt;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        // `i` is at the 'x' and both digits must lie inside the text: in \x4, 1 + 2 reaches the
        // size of 3, so it is refused.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = journal_format::hex_value(text[i + 1]);
        int low = journal_format::hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

const RunRow* RunLog::find(std::size_t row) const {
  // Planned rows are in ascending order, and usually row k is at k.
  if (row < rows.size() && rows[row].row == row) return &rows[row];
  // Needed when the plan skips rows: of rows 0, 2 and 5, row 2 is not at position 2, and the
  // search finds it at 1.
  auto it = std::lower_bound(rows.begin(), rows.end(), row,
                             [](const RunRow& r, std::size_t value) { return r.row < value; });
  return it != rows.end() && it->row == row ? &*it : nullptr;
}

RunRow* RunLog::find(std::size_t row) {
  // This log is not const, so taking const off its row again is allowed. The pointer holds until
  // `rows` grows.
  return const_cast<RunRow*>(static_cast<const RunLog&>(*this).find(row));
}

}  // namespace zentaro
