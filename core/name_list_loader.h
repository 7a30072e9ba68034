#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "core/file_services.h"

namespace zentaro {

/// How many bytes of list file the name editor holds: room for a million
/// names of 64 bytes, while keeping the editor's memory reasonable.
inline constexpr std::size_t kEditorCapacity = std::size_t{64} << 20;

/// A list file that could not be loaded; what() is the message to show.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class LineBreak { kCrLf, kLf };

/// Reads the list file at `path` as the name editor's new text: every CR LF,
/// lone LF and lone CR becomes one `line_break`; the text ends before the
/// first zero byte. A UTF-8 byte-order mark is dropped and a UTF-16 one (LE
/// or BE) makes the file decode to UTF-8; other files are taken byte for byte.
/// Throws LoadError "Cannot open file <path>" when the file cannot be read
/// (also for folders, FIFOs and devices), or "Text exceeds memo capacity"
/// when it holds more than `capacity` bytes.
std::string load_list_file(FileServices& files, const std::string& path,
                           LineBreak line_break = LineBreak::kCrLf,
                           std::size_t capacity = kEditorCapacity);

}  // namespace zentaro
