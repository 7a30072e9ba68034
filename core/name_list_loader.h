#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/file_services.h"
#include "core/name_list.h"

namespace zentaro {

/// A list file that could not be loaded; what() is the message to show.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The character set a list file is decoded from, as an ICU converter name:
/// the one its byte-order mark names; else "UTF-16LE"/"UTF-16BE" when its
/// zero bytes fall on one side of the 16-bit units and are most of them, or
/// at least eight and one in every 32 units, and the units decode without an
/// unpaired surrogate or a control other than tab and line breaks; else
/// "UTF-8" when the bytes before the first zero are valid UTF-8 (the text
/// ends there); else the Windows code page of the language of `locale` (an ICU
/// locale id, empty for the user's); for a locale without a language (C,
/// POSIX) the single-byte code page ICU's detector finds likeliest, or
/// "windows-1252". `bom_size` receives the length of the mark to skip.
std::string list_file_charset(std::string_view bytes, const std::string& locale,
                              std::size_t& bom_size);

/// The Windows code page that the user's language wrote plain text in, as an
/// ICU converter name ("windows-1251" for ru, uk, be, bg, sr, mk...); empty
/// when `locale` names no language (C, POSIX).
std::string windows_code_page(const std::string& locale);

/// Reads the list file at `path` as the name editor's new text, in UTF-8:
/// decoded from list_file_charset; every CR LF, lone LF, lone CR, U+2028
/// and U+2029 becomes one LF; the text ends before the first zero character.
/// Throws LoadError "Cannot open file <path>" when the file cannot be read
/// (also for folders, FIFOs and devices), or "Text exceeds memo capacity"
/// when the text holds more than `capacity` bytes or names (counted as
/// NameList::count() does).
std::string load_list_file(FileServices& files, const std::string& path,
                           const std::string& locale = {},
                           TextCapacity capacity = kNameListCapacity);

/// The decoding and line-break work of load_list_file on bytes already read.
/// Throws LoadError "Text exceeds memo capacity" as load_list_file does.
std::string list_text_from_bytes(std::string bytes, const std::string& locale = {},
                                 TextCapacity capacity = kNameListCapacity);

}  // namespace zentaro
