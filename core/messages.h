#pragma once

// The program's own texts that the core's failures carry or the window shows.
namespace zentaro::messages {

inline constexpr const char* kTooManyNames = "Число строк превышает количество файлов";
inline constexpr const char* kCannotOpenFile = "Cannot open file %s";
inline constexpr const char* kTextExceedsCapacity = "Text exceeds memo capacity";

}  // namespace zentaro::messages
