/*
 * Turns the plan and the results of a run into the codes and JSON text of the command line. The
 * append functions add to a string the caller owns, so that a line grows in place piece by piece.
 * Names go through append_json_name, which relies on append_json_string for the readable form and
 * on base64 for bytes that form cannot carry.
 */
#include "cli/row_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/new_name.h"
#include "core/utf8.h"

namespace zentaro::cli {
namespace {

void append_base64(std::string& out, std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise widen to a
    // negative number and spoil the bits of its neighbours.
    const unsigned value = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += kAlphabet[(value >> shift) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return;
  // One or two bytes are left; the missing ones count as zero bits and '=' fills the group up to
  // four characters. The single byte "M" (0x4D) gives the indexes 19 and 16, hence "TQ==".
  unsigned value = static_cast<unsigned char>(bytes[i]) << 16;
  if (rest == 2) value |= static_cast<unsigned char>(bytes[i + 1]) << 8;
  out += kAlphabet[(value >> 18) & 63];
  out += kAlphabet[(value >> 12) & 63];
  out += rest == 2 ? kAlphabet[(value >> 6) & 63] : '=';
  out += '=';
}

}  // namespace

const char* row_warning(std::string_view old_name, const PlannedRow& row) {
  return row.fate == RowFate::kRenamed && becomes_hidden(old_name, row.new_name) ? "hidden"
                                                                                 : nullptr;
}

// These codes are also the keys under which count_stay groups rows, so renaming one changes both
// the rows and the summary.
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
    // Only one byte is dropped, so decoding resumes at the very next one and each bad byte gets
    // its own mark.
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
  // The run's answer outweighs the plan: a row that was to stay but met no error counts as
  // renamed. An error is a failure only where a rename was planned.
  if (outcome.error == 0) return RowState::kRenamed;
  return planned.fate == RowFate::kRenamed ? RowState::kFailed : RowState::kStayed;
}

std::string summary_json(const wording::Tally& tally, bool applied) {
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
  // Commas go before every entry but the first, so an empty table gives {}.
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
