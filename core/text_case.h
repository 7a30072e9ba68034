#pragma once

#include <memory>
#include <string>
#include <string_view>

struct UCaseMap;

namespace zentaro {

/// The case a line of names can be put in.
enum class TextCase {
  kLower,  ///< строчные
  kUpper,  ///< ПРОПИСНЫЕ
  kTitle,  ///< Каждое Слово С Прописной: each word's first letter in title case, the rest lowered
};

/// Changes the case of UTF-8 text by ICU's rules for the text's script.
/// Unicode's own rules (ICU's root) hold for every script and already bring
/// what follows from the text alone, such as the Greek final sigma. What a
/// language adds (Turkish and Azerbaijani dotted and dotless i, Lithuanian
/// dots, Dutch "IJ" at a word's start, Greek capitals without accents)
/// cannot be told from the text: those rules are the user's locale's, and
/// apply to a text whose dominant script (the script of most of its letters)
/// is the locale's own script; any other text gets the root's rules, so
/// that a Turkish user's Cyrillic or Greek names do not take Turkish rules,
/// nor a Russian user's Latin ones Russian rules. Words are what ICU's word
/// breaks find. Bytes that are not UTF-8 pass unchanged. One changer per
/// thread: title case keeps its word breaker in it.
class CaseChanger {
 public:
  /// `locale` is the user's ICU locale id; empty means the user's default.
  /// "root", like the POSIX locale, brings no language's rules.
  explicit CaseChanger(const std::string& locale = {});
  ~CaseChanger();
  CaseChanger(const CaseChanger&) = delete;
  CaseChanger& operator=(const CaseChanger&) = delete;

  /// `text` in case `to`. The result may be longer or shorter ("ß" gives "SS").
  std::string apply(std::string_view text, TextCase to) const;

 private:
  struct CloseCaseMap {
    void operator()(UCaseMap* map) const;
  };
  using CaseMap = std::unique_ptr<UCaseMap, CloseCaseMap>;
  static CaseMap open_map(const char* locale);
  UCaseMap* map_for(std::string_view text) const;

  // Title case keeps a word-break iterator in each map, opened at first use.
  CaseMap root_;
  CaseMap user_;     // nullptr when the user's locale is the root
  int user_script_;  // the UScriptCode the user's locale is written in
};

}  // namespace zentaro
