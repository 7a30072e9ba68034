#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/file_services.h"
#include "core/name_list.h"

namespace zentaro {

/// A list file that could not be loaded; what() is the exception's own
/// message, which the window's error box shows, and kind(), path() and
/// error() let the command line word it its own way.
class LoadError : public std::runtime_error {
 public:
  enum class Kind {
    kOther,
    kCannotOpen,  ///< the file at path() cannot be opened or read
    kTooLarge,    ///< the text exceeds the editor's capacity
  };
  static constexpr const char* kTooLargeMessage = "Text exceeds memo capacity";

  /// The text exceeds the editor's capacity: "Text exceeds memo capacity".
  static LoadError too_large() { return LoadError(kTooLargeMessage, Kind::kTooLarge); }
  /// The file at `path` cannot be read (errno `error`): "Cannot open file <path>".
  static LoadError cannot_open(const std::string& path, int error) {
    return LoadError("Cannot open file " + path, Kind::kCannotOpen, path, error);
  }

  explicit LoadError(const std::string& message, Kind kind = Kind::kOther, std::string path = {},
                     int error = 0)
      : std::runtime_error(message), kind_(kind), path_(std::move(path)), error_(error) {}

  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }
  /// The errno of the system call that failed; 0 when none did.
  int error() const { return error_; }

 private:
  Kind kind_;
  std::string path_;
  int error_;
};

/// The character set a list file is decoded from, as an ICU converter name:
/// the one its byte-order mark names; else "UTF-16LE"/"UTF-16BE" when its
/// zero bytes fall on one side of the 16-bit units and are most of them, or
/// at least eight and one in every 32 units, and the units decode without an
/// unpaired surrogate or a control other than tab and line breaks; else
/// "UTF-8" when the bytes before the first zero (the text ends there) are
/// valid UTF-8, or hold more well-formed characters of two to four bytes
/// than bytes that are not UTF-8; else the Windows code page of the language of `locale` (an ICU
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
/// decoded from list_file_charset, except that the bytes of a UTF-8 text
/// that are not UTF-8 are kept as they are (check_new_name refuses a name
/// that holds them); every CR LF, lone LF, lone CR, U+2028
/// and U+2029 becomes one LF; the text ends before the first zero character.
/// Throws LoadError "Cannot open file <path>" when the file cannot be read
/// (FileServices::read_file: also for folders), or "Text exceeds memo capacity"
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
