/*
 * Changes the case of UTF-8 text with one of two ICU case maps. The constructor opens the root map
 * and, where the user's locale has rules and a known script, a second one for that locale. For
 * each text, apply() has map_for() count the letters by script to choose the map, then lets ICU
 * write into a buffer that is enlarged once if too small.
 */
#include "core/text_case.h"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <array>
#include <stdexcept>

namespace zentaro {
namespace {

// The locale whose rules the user's names take; empty for the root.
std::string case_locale(const std::string& requested) {
  std::string locale = requested.empty() ? uloc_getDefault() : requested;
  if (locale == "root" || locale == "en_US_POSIX" || locale == "C" || locale == "POSIX" ||
      locale == "c") {
    return {};
  }
  return locale;
}

// The script `locale` is written in: its own script subtag, else the likely
// one ("tr" is written in Latin, "sr" in Cyrillic).
int script_of(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::array<char, ULOC_FULLNAME_CAPACITY> full{};
  // ICU calls do nothing once `status` holds a failure, so one status serves the whole chain: "tr"
  // becomes "tr_Latn_TR", then "Latn", then the Latin code.
  uloc_addLikelySubtags(locale.c_str(), full.data(), static_cast<int32_t>(full.size()), &status);
  std::array<char, ULOC_SCRIPT_CAPACITY> script{};
  if (U_SUCCESS(status)) {
    uloc_getScript(full.data(), script.data(), static_cast<int32_t>(script.size()), &status);
  }
  if (U_FAILURE(status) || script[0] == '\0') return USCRIPT_INVALID_CODE;
  UScriptCode code = USCRIPT_INVALID_CODE;
  uscript_getCode(script.data(), &code, 1, &status);
  return U_SUCCESS(status) ? code : USCRIPT_INVALID_CODE;
}

// The script of most of `text`'s letters (the first to reach that count
// wins a tie); USCRIPT_COMMON when it has none.
int dominant_script(std::string_view text) {
  std::array<int, USCRIPT_CODE_LIMIT> letters{};
  int best = USCRIPT_COMMON;
  int best_count = 0;
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    // U8_NEXT has already moved `i` on, and gives a negative `c` for ill-formed bytes, so skipping
    // here cannot stall the loop.
    if (c < 0 || !u_isalpha(c)) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    // Letters of the common or inherited script belong to no single script and would only blur the
    // count; the bounds also keep the index inside `letters`.
    if (U_FAILURE(status) || script <= USCRIPT_INHERITED || script >= USCRIPT_CODE_LIMIT) continue;
    // Strictly greater, so a later script that merely draws level does not take over: two Latin
    // letters followed by two Cyrillic ones give Latin.
    if (++letters[script] > best_count) {
      best_count = letters[script];
      best = script;
    }
  }
  return best;
}

}  // namespace

void CaseChanger::CloseCaseMap::operator()(UCaseMap* map) const { ucasemap_close(map); }

CaseChanger::CaseMap CaseChanger::open_map(const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  CaseMap map(ucasemap_open(locale, 0, &status));
  if (U_FAILURE(status) || !map) throw std::runtime_error("Cannot open the case mapping");
  return map;
}

CaseChanger::CaseChanger(const std::string& locale) : user_script_(USCRIPT_INVALID_CODE) {
  // "root" rather than "", which ICU would read as the user's default locale.
  root_ = open_map("root");
  const std::string user = case_locale(locale);
  if (user.empty()) return;
  user_script_ = script_of(user);
  // With the script unknown, `user_` stays null and every text takes the root map, because there
  // would be nothing to compare its letters with.
  if (user_script_ != USCRIPT_INVALID_CODE) user_ = open_map(user.c_str());
}

CaseChanger::~CaseChanger() = default;

UCaseMap* CaseChanger::map_for(std::string_view text) const {
  if (user_ && dominant_script(text) == user_script_) return user_.get();
  return root_.get();
}

std::string CaseChanger::apply(std::string_view text, TextCase to) const {
  UCaseMap* map = map_for(text);
  // The spare 16 bytes let most small growth fit at the first attempt.
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Reset for each attempt: ICU would return at once on the overflow left by the first.
    UErrorCode status = U_ZERO_ERROR;
    const auto capacity = static_cast<int32_t>(out.size());
    const auto length = static_cast<int32_t>(text.size());
    int32_t needed = 0;
    switch (to) {
      case TextCase::kLower:
        needed = ucasemap_utf8ToLower(map, out.data(), capacity, text.data(), length, &status);
        break;
      case TextCase::kUpper:
        needed = ucasemap_utf8ToUpper(map, out.data(), capacity, text.data(), length, &status);
        break;
      case TextCase::kTitle:
        needed = ucasemap_utf8ToTitle(map, out.data(), capacity, text.data(), length, &status);
        break;
    }
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      // On overflow ICU returns the full length needed, so the second attempt fits exactly; a
      // missing terminator is only a warning. Twenty "ŉ" take 40 bytes and get 56, but their
      // capitals need 60.
      out.resize(static_cast<std::size_t>(needed));
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("Cannot change the case");
    out.resize(static_cast<std::size_t>(needed));
    return out;
  }
  throw std::runtime_error("Cannot change the case");
}

}  // namespace zentaro
