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
        CaseCase{"cyrillic", "root", "каждое слово С прописной", "каждое слово с прописной",
                 "КАЖДОЕ СЛОВО С ПРОПИСНОЙ", "Каждое Слово С Прописной"},
        CaseCase{"latin_mixed", "root", "iPHONE photo 2024_summer", "iphone photo 2024_summer",
                 "IPHONE PHOTO 2024_SUMMER", "Iphone Photo 2024_summer"},
        CaseCase{"separators_between_words", "root", "горы-и.море", "горы-и.море", "ГОРЫ-И.МОРЕ",
                 "Горы-И.море"},
        CaseCase{"greek_final_sigma", "root", "ΟΔΟΣ", "οδος", "ΟΔΟΣ", "Οδος"},
        CaseCase{"german_sharp_s_grows", "root", "straße", "straße", "STRASSE", "Straße"},
        // Without a Turkish locale, i is the Latin i of every other language.
        CaseCase{"root_i", "root", "istanbul IĞDIR", "istanbul iğdir", "ISTANBUL IĞDIR",
                 "Istanbul Iğdir"},
        CaseCase{"turkish_i", "tr", "istanbul IĞDIR", "istanbul ığdır", "İSTANBUL IĞDIR",
                 "İstanbul Iğdır"},
        CaseCase{"russian_locale_like_root", "ru_RU", "ёлка Ёж", "ёлка ёж", "ЁЛКА ЁЖ", "Ёлка Ёж"},
        CaseCase{"no_letters", "root", "2024 - 01", "2024 - 01", "2024 - 01", "2024 - 01"},
        CaseCase{"empty", "root", "", "", "", ""},
        // Each side of a byte that is no character is a word of its own.
        CaseCase{"invalid_utf8_kept", "root",
                 "a\xFF"
                 "b",
                 "a\xFF"
                 "b",
                 "A\xFF"
                 "B",
                 "A\xFF"
                 "B"}),
    [](const auto& info) { return std::string(info.param.label); });

// The user's locale brings its language's rules to the lines written in its
// script, and only to those: the root's rules hold for the others.
INSTANTIATE_TEST_SUITE_P(
    LocaleForItsScript, TextCaseChange,
    ::testing::Values(
        CaseCase{"turkish_latin_line", "tr_TR", "ilk ışık", "ilk ışık", "İLK IŞIK", "İlk Işık"},
        CaseCase{"azerbaijani_latin_line", "az", "ilham", "ilham", "İLHAM", "İlham"},
        // Four Cyrillic letters to three Latin: the Latin i is Unicode's.
        CaseCase{"turkish_user_cyrillic_line", "tr_TR", "фото img", "фото img", "ФОТО IMG",
                 "Фото Img"},
        CaseCase{"turkish_user_greek_line", "tr", "ίριδα i", "ίριδα i", "ΊΡΙΔΑ I", "Ίριδα I"},
        CaseCase{"dutch_ij", "nl_NL", "ijsselmeer bij ijmuiden", "ijsselmeer bij ijmuiden",
                 "IJSSELMEER BIJ IJMUIDEN", "IJsselmeer Bij IJmuiden"},
        CaseCase{"dutch_rules_not_for_others", "en_GB", "ijsselmeer", "ijsselmeer", "IJSSELMEER",
                 "Ijsselmeer"},
        // Greek capitals drop the accents in Greek only.
        CaseCase{"greek_user_greek_line", "el_GR", "άδεια οδός", "άδεια οδός", "ΑΔΕΙΑ ΟΔΟΣ",
                 "Άδεια Οδός"},
        CaseCase{"russian_user_greek_line", "ru_RU", "άδεια οδός", "άδεια οδός", "ΆΔΕΙΑ ΟΔΌΣ",
                 "Άδεια Οδός"},
        CaseCase{"posix_is_root", "en_US_POSIX", "ilk", "ilk", "ILK", "Ilk"},
        CaseCase{"no_letters_any_locale", "tr", "2024-01", "2024-01", "2024-01", "2024-01"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace zentaro
