#include "cli/row_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/messages.h"
#include "core/new_name.h"
#include "core/shown_name.h"
#include "core/utf8.h"

namespace zentaro::cli {
namespace {

void append_base64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(value >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
  if (rest == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
  out += kAlphabet[(value >> 18) & 63];
  out += kAlphabet[(value >> 12) & 63];
  out += rest == 2 ? kAlphabet[(value >> 6) & 63] : '=';
  out += '=';
}

void append_count(std::string& out, const char* label, std::size_t count) {
  out += label;
  out += std::to_string(count);
}

}  // namespace

void append_plan_line(std::string& out, std::string_view old_name, const PlannedRow& row) {
  append_shown_name(out, old_name);
  if (row.fate == RowFate::kRenamed) {
    out += " → ";
    append_shown_name(out, row.new_name);
    if (row_warning(old_name, row)) {
      out += " (";
      out += messages::kBecomesHidden;
      out += ')';
    }
    return;
  }
  out += ": ";
  out += messages::reason_text(row.fate);
  // The name is formed as the line followed by the file's own extension.
  const std::string_view line =
      std::string_view(row.new_name).substr(0, row.new_name.size() - extension_of(old_name).size());
  if (row.fate == RowFate::kInvalid && is_damaged_line(line)) {
    out += " (";
    append_shown_name(out, row.new_name);
    out += ')';
  }
}

const char* row_warning(std::string_view old_name, const PlannedRow& row) {
  return row.fate == RowFate::kRenamed && becomes_hidden(old_name, row.new_name) ? "hidden"
                                                                                 : nullptr;
}

std::string plan_line(std::string_view old_name, const PlannedRow& row) {
  std::string line;
  append_plan_line(line, old_name, row);
  return line;
}

const char* fate_code(RowFate fate) {
  switch (fate) {
    case RowFate::kRenamed:
      return "renamed";
    case RowFate::kTakenByStayingFile:
      return "taken";
    case RowFate::kTakenByLaterFile:
      return "taken_by_later";
    case RowFate::kRepeated:
      return "repeated";
    case RowFate::kUnchanged:
      return "unchanged";
    case RowFate::kInvalid:
      return "invalid";
    case RowFate::kOutsideFolder:
      return "outside_folder";
    case RowFate::kNotWritable:
      return "not_writable";
  }
  return "";
}

void append_json_string(std::string& out, std::string_view bytes) {
  out += '"';
  while (!bytes.empty()) {
    const Utf8Char decoded = decode_utf8(bytes, 0);
    const std::size_t length = decoded.length;
    if (decoded.code == kNotUtf8) {
      out += "\\ufffd";
      bytes.remove_prefix(1);
      continue;
    }
    const char c = bytes[0];
    if (length > 1) {
      out.append(bytes.substr(0, length));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
    bytes.remove_prefix(length);
  }
  out += '"';
}

void append_json_name(std::string& out, const char* key, std::string_view bytes) {
  out += '"';
  out += key;
  out += "\":";
  append_json_string(out, bytes);
  if (is_valid_utf8(bytes)) return;
  out += ",\"";
  out += key;
  out += "_bytes\":\"";
  append_base64(out, bytes);
  out += '"';
}

RowState row_state(const PlannedRow& planned, const RowOutcome& outcome) {
  // A name that stays the same is no rename, whatever the move answered.
  if (planned.fate == RowFate::kUnchanged) return RowState::kStayed;
  if (outcome.error == 0) return RowState::kRenamed;
  return planned.fate == RowFate::kRenamed ? RowState::kFailed : RowState::kStayed;
}

std::size_t Tally::stayed() const {
  std::size_t count = 0;
  for (const auto& [reason, rows] : stay_reasons) count += rows;
  return count;
}

int Tally::status() const {
  const bool only_unchanged = stayed() == unchanged;
  return only_unchanged && not_reached == 0 && extra_names == 0 && !interrupted ? 0 : 1;
}

std::string summary_line(const Tally& tally, bool applied) {
  std::string line;
  append_count(line, applied ? "Переименовано: " : "Будет переименовано: ", tally.renamed);
  append_count(line, " из ", tally.rows);
  if (tally.stayed() > 0) {
    append_count(line,
                 applied ? "; остались как есть: " : "; останутся как есть: ", tally.stayed());
    line += " (";
    bool first = true;
    for (const auto& [reason, rows] : tally.stay_reasons) {
      if (!first) line += ", ";
      first = false;
      append_count(line, (reason + ": ").c_str(), rows);
    }
    line += ')';
  }
  if (tally.interrupted) append_count(line, "; остановлено, не пройдено: ", tally.not_reached);
  if (tally.files > tally.rows) {
    append_count(line, "; файлов без нового имени: ", tally.files - tally.rows);
  }
  if (tally.extra_names > 0) {
    line += "; ";
    line += messages::kTooManyNames;
    append_count(line, " (лишних строк: ", tally.extra_names);
    line += ')';
  }
  return line;
}

std::string summary_json(const Tally& tally, bool applied) {
  std::string out = "{\"kind\":\"summary\",\"applied\":";
  out += applied ? "true" : "false";
  const std::pair<const char*, std::size_t> counts[] = {{"files", tally.files},
                                                        {"rows", tally.rows},
                                                        {"renamed", tally.renamed},
                                                        {"stayed", tally.stayed()},
                                                        {"unchanged", tally.unchanged},
                                                        {"not_reached", tally.not_reached},
                                                        {"extra_names", tally.extra_names}};
  for (const auto& [key, count] : counts) {
    out += ",\"";
    out += key;
    out += "\":";
    out += std::to_string(count);
  }
  out += ",\"interrupted\":";
  out += tally.interrupted ? "true" : "false";
  out += ",\"reasons\":{";
  bool first = true;
  for (const auto& [code, rows] : tally.stay_codes) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, code);
    out += ':';
    out += std::to_string(rows);
  }
  out += "},\"status\":";
  out += std::to_string(tally.status());
  out += '}';
  return out;
}

}  // namespace zentaro::cli
