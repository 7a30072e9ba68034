#include "core/name_list_loader.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>
#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "core/utf8.h"

namespace zentaro {
namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Whether `units` (UTF-16 in `charset`) decode cleanly up to their first
// U+0000: no unpaired surrogate (ICU's converter stopping at the first), and
// no control character a list of names does not hold. `whole` says whether
// the units end the file, so that a pair cut by the sample is no fault.
bool decodes_as_utf16_text(std::string_view units, const char* charset, bool whole) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset, &status),
                                                               &ucnv_close);
  ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return false;
  std::u16string decoded(units.size() / 2 + 1, u'\0');
  UChar* target = reinterpret_cast<UChar*>(decoded.data());
  const char* source = units.data();
  ucnv_toUnicode(converter.get(), &target, target + decoded.size(), &source,
                 units.data() + units.size(), nullptr, whole, &status);
  if (U_FAILURE(status)) return false;
  decoded.resize(static_cast<std::size_t>(target - reinterpret_cast<UChar*>(decoded.data())));
  for (char16_t unit : decoded) {
    if (unit == u'\0') break;
    // Tab and the breaks are whitespace a list may hold; no other C0 control.
    if (unit < 0x20 && (unit < u'\t' || unit > u'\r')) return false;
  }
  return true;
}

// Without a mark, UTF-16 shows in its zero bytes: the high byte of every
// Latin letter, digit, blank and line break, always on the same side. One or
// a few zeros prove nothing (a single stray zero is always on one side): the
// zeros must be most of the units, as in a short text of Latin names, or
// many and steady, as in a long one in another script, where only blanks,
// digits and breaks give them; and the units must decode cleanly.
const char* utf16_by_zero_bytes(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return nullptr;
  const std::size_t sample = std::min<std::size_t>(bytes.size(), 1 << 20);
  std::size_t zeros_even = 0, zeros_odd = 0;
  for (std::size_t i = 0; i < sample; ++i) {
    if (bytes[i] == '\0') ++(i % 2 == 0 ? zeros_even : zeros_odd);
  }
  const std::size_t units = sample / 2;
  // Eight zeros all on one side happen by chance once in 128 texts; line
  // breaks alone give a zero in about one unit of thirty in lists of names in
  // scripts beyond Latin. A rare U+xx00 character puts one on the other side.
  constexpr std::size_t kManyZeros = 8;
  auto enough = [units](std::size_t side, std::size_t other) {
    if (other * 16 > side) return false;
    return side * 2 > units || (side >= kManyZeros && side * 32 >= units);
  };
  const char* charset = enough(zeros_odd, zeros_even)   ? "UTF-16LE"
                        : enough(zeros_even, zeros_odd) ? "UTF-16BE"
                                                        : nullptr;
  if (charset == nullptr ||
      !decodes_as_utf16_text(bytes.substr(0, sample), charset, sample == bytes.size())) {
    return nullptr;
  }
  return charset;
}

// The single-byte code page ICU's detector finds likeliest, for text whose
// locale says nothing of its language.
std::string detected_code_page(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, decltype(&ucsdet_close)> detector(ucsdet_open(&status),
                                                                      &ucsdet_close);
  if (U_FAILURE(status)) return "windows-1252";
  const auto sample = static_cast<int32_t>(std::min<std::size_t>(bytes.size(), 1 << 20));
  ucsdet_setText(detector.get(), bytes.data(), sample, &status);
  int32_t found = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &found, &status);
  if (U_FAILURE(status)) return "windows-1252";
  for (int32_t i = 0; i < found; ++i) {
    std::string name = ucsdet_getName(matches[i], &status);
    if (U_FAILURE(status)) break;
    // The Windows pages are what such files were written in; they extend
    // their ISO relatives with the printable characters of 0x80-0x9F.
    if (name == "ISO-8859-1") return "windows-1252";
    if (name == "ISO-8859-9") return "windows-1254";
    if (starts_with(name, "windows-125") || starts_with(name, "ISO-8859-") || name == "KOI8-R") {
      return name;
    }
  }
  return "windows-1252";
}

// Whether text that is not valid UTF-8 is still UTF-8 with a few damaged
// bytes: its well-formed characters of more than one byte outnumber the bytes
// that start none. Text in a code page forms such characters only by chance
// (in windows-1251 a capital followed by "Ё" or a closing quote), among
// many stray bytes, and Latin text in a code page forms none.
bool mostly_utf8(std::string_view text) {
  std::size_t characters = 0;
  std::size_t stray = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char c = decode_utf8(text, at);
    if (c.code == kNotUtf8) {
      ++stray;
    } else if (c.length > 1) {
      ++characters;
    }
    at += c.length;
  }
  return characters > stray;
}

// `bytes` in `charset`, as UTF-8; what does not decode becomes U+FFFD.
std::string to_utf8(std::string_view bytes, const char* charset) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(charset, &status),
                                                               &ucnv_close);
  if (U_FAILURE(status)) throw LoadError("No converter for " + std::string(charset));
  // Every charset chosen here gives at most one UTF-16 unit per byte.
  std::u16string utf16(bytes.size() + 1, u'\0');
  int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(utf16.data()),
                                 static_cast<int32_t>(utf16.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status)) throw LoadError("Cannot decode the list as " + std::string(charset));
  std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
  int32_t out_length = 0;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &out_length,
                     reinterpret_cast<const UChar*>(utf16.data()), length, 0xFFFD, nullptr,
                     &status);
  if (U_FAILURE(status)) throw LoadError("Cannot decode the list as " + std::string(charset));
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

}  // namespace

std::string windows_code_page(const std::string& locale) {
  std::string id = locale.empty() ? uloc_getDefault() : locale;
  UErrorCode status = U_ZERO_ERROR;
  std::array<char, ULOC_LANG_CAPACITY> language{};
  uloc_getLanguage(id.c_str(), language.data(), static_cast<int32_t>(language.size()), &status);
  std::array<char, ULOC_SCRIPT_CAPACITY> script{};
  uloc_getScript(id.c_str(), script.data(), static_cast<int32_t>(script.size()), &status);
  std::array<char, ULOC_FULLNAME_CAPACITY> variant{};
  uloc_getVariant(id.c_str(), variant.data(), static_cast<int32_t>(variant.size()), &status);
  const std::string_view lang(language.data());
  // ICU reports the C and POSIX locales as en_US_POSIX.
  if (U_FAILURE(status) || lang.empty() || lang == "c" || lang == "posix" ||
      std::string_view(variant.data()) == "POSIX") {
    return {};
  }
  struct Page {
    const char* name;
    std::array<const char*, 9> languages;
  };
  static const Page pages[] = {
      {"windows-1251", {"ru", "uk", "be", "bg", "sr", "mk"}},
      {"windows-1250", {"pl", "cs", "sk", "hu", "sl", "hr", "ro", "sq", "bs"}},
      {"windows-1253", {"el"}},
      {"windows-1254", {"tr", "az"}},
      {"windows-1255", {"he", "iw", "yi"}},
      {"windows-1256", {"ar", "fa", "ur"}},
      {"windows-1257", {"lt", "lv", "et"}},
      {"windows-1258", {"vi"}},
      {"windows-874", {"th"}},
  };
  // Serbian in Latin letters was written in the Central European page.
  if (lang == "sr" && std::string_view(script.data()) == "Latn") return "windows-1250";
  for (const Page& page : pages) {
    for (const char* name : page.languages) {
      if (name != nullptr && lang == name) return page.name;
    }
  }
  return "windows-1252";
}

std::string list_file_charset(std::string_view bytes, const std::string& locale,
                              std::size_t& bom_size) {
  bom_size = 0;
  if (starts_with(bytes, "\xEF\xBB\xBF")) {
    bom_size = 3;
    return "UTF-8";
  }
  if (starts_with(bytes, "\xFF\xFE") || starts_with(bytes, "\xFE\xFF")) {
    bom_size = 2;
    return bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE";
  }
  // Text ends at a zero character, so UTF-8 is judged up to the first zero
  // byte; zero bytes that speak for UTF-16 are asked about first. One stray
  // byte must not turn a whole UTF-8 list into mojibake of a code page.
  if (const char* utf16 = utf16_by_zero_bytes(bytes)) return utf16;
  const std::string_view text = bytes.substr(0, bytes.find('\0'));
  if (is_valid_utf8(text) || mostly_utf8(text)) return "UTF-8";
  std::string page = windows_code_page(locale);
  return page.empty() ? detected_code_page(bytes) : page;
}

std::string list_text_from_bytes(std::string bytes, const std::string& locale,
                                 TextCapacity capacity) {
  std::size_t bom_size = 0;
  const std::string charset = list_file_charset(bytes, locale, bom_size);
  std::string text;
  if (charset == "UTF-8") {
    // Bytes that are not UTF-8 stay as they are: the plan refuses the names
    // that hold them rather than renaming to a guess.
    text = std::move(bytes);
    text.erase(0, bom_size);
  } else {
    text = to_utf8(std::string_view(bytes).substr(bom_size), charset.c_str());
  }
  if (const void* zero = std::memchr(text.data(), '\0', text.size())) {
    text.resize(static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
  }
  normalize_line_breaks(text);
  // Counted as names are: the empty line after a final break is none.
  const auto breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  const std::size_t names = text.empty() || text.back() == '\n' ? breaks : breaks + 1;
  if (text.size() > capacity.bytes || names > capacity.lines) {
    throw LoadError::too_large();
  }
  return text;
}

std::string load_list_file(FileServices& files, const std::string& path, const std::string& locale,
                           TextCapacity capacity) {
  // UTF-16 takes up to twice the bytes of its UTF-8 text: a larger file can
  // only be too large, found without reading it all.
  const std::size_t max_file_bytes = capacity.bytes * 2 + 4;
  ReadResult read = files.read_file(path, max_file_bytes);
  if (read.status == ReadResult::Status::kCannotOpen) {
    throw LoadError::cannot_open(path, read.error);
  }
  if (read.status == ReadResult::Status::kTooLarge) {
    throw LoadError::too_large();
  }
  return list_text_from_bytes(std::move(read.bytes), locale, capacity);
}

}  // namespace zentaro
