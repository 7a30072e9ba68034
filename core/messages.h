#pragma once

#include <string>

// The program's own texts that the core's failures carry or the window shows.
namespace zentaro::messages {

inline constexpr const char* kTooManyNames = "Число строк превышает количество файлов";
inline constexpr const char* kTextExceedsCapacity = "Text exceeds memo capacity";

/// "Cannot open file <path>".
inline std::string cannot_open_file(const std::string& path) { return "Cannot open file " + path; }

}  // namespace zentaro::messages
