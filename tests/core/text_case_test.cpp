#include "core/text_case.h"

#include <gtest/gtest.h>

#include <string>

namespace zentaro {
namespace {

struct CaseCase {
  const char* label;
  std::string locale;
  std::string text;
  std::string lower;
  std::string upper;
  std::string title;
};

void PrintTo(const CaseCase& c, std::ostream* os) { *os << c.label; }

class TextCaseChange : public ::testing::TestWithParam<CaseCase> {};

TEST_P(TextCaseChange, ByTheRulesOfTheScript) {
  const CaseCase& c = GetParam();
  const CaseChanger changer(c.locale);
  EXPECT_EQ(changer.apply(c.text, TextCase::kLower), c.lower);
  EXPECT_EQ(changer.apply(c.text, TextCase::kUpper), c.upper);
  EXPECT_EQ(changer.apply(c.text, TextCase::kTitle), c.title);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TextCaseChange,
    ::testing::Values(
        CaseCase{"cyrillic", "", "каждое слово С прописной", "каждое слово с прописной",
                 "КАЖДОЕ СЛОВО С ПРОПИСНОЙ", "Каждое Слово С Прописной"},
        CaseCase{"latin_mixed", "", "iPHONE photo 2024_summer", "iphone photo 2024_summer",
                 "IPHONE PHOTO 2024_SUMMER", "Iphone Photo 2024_summer"},
        CaseCase{"separators_between_words", "", "горы-и.море", "горы-и.море", "ГОРЫ-И.МОРЕ",
                 "Горы-И.море"},
        CaseCase{"greek_final_sigma", "", "ΟΔΟΣ", "οδος", "ΟΔΟΣ", "Οδος"},
        CaseCase{"german_sharp_s_grows", "", "straße", "straße", "STRASSE", "Straße"},
        // Without a Turkish locale, i is the Latin i of every other language.
        CaseCase{"root_i", "", "istanbul IĞDIR", "istanbul iğdir", "ISTANBUL IĞDIR",
                 "Istanbul Iğdir"},
        CaseCase{"turkish_i", "tr", "istanbul IĞDIR", "istanbul ığdır", "İSTANBUL IĞDIR",
                 "İstanbul Iğdır"},
        CaseCase{"russian_locale_like_root", "ru_RU", "ёлка Ёж", "ёлка ёж", "ЁЛКА ЁЖ", "Ёлка Ёж"},
        CaseCase{"no_letters", "", "2024 - 01", "2024 - 01", "2024 - 01", "2024 - 01"},
        CaseCase{"empty", "", "", "", "", ""},
        // Each side of a byte that is no character is a word of its own.
        CaseCase{"invalid_utf8_kept", "",
                 "a\xFF"
                 "b",
                 "a\xFF"
                 "b",
                 "A\xFF"
                 "B",
                 "A\xFF"
                 "B"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zentaro
