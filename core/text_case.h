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

/// Changes the case of UTF-8 text by Unicode's rules, which hold for every
/// script; a locale adds its own (Turkish and Azerbaijani dotted and dotless
/// i, Lithuanian dots, Dutch "IJ" at a word's start, Greek accents in
/// capitals). Words are what ICU's word breaks find. Bytes that are not
/// UTF-8 pass unchanged. One changer per thread: title case keeps its word
/// breaker in it.
class CaseChanger {
 public:
  /// `locale` is an ICU locale id; empty means the root, whose rules are
  /// Unicode's own (so 'i' capitalises to 'I' whatever the user's language).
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
  // Title case keeps a word-break iterator in the map, opened at first use.
  std::unique_ptr<UCaseMap, CloseCaseMap> map_;
};

}  // namespace zentaro
