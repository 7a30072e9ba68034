#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace zentaro::cli {

/// Where the modes without a window read and write.
struct Console {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

/// Lines to a stream through one large buffer: a million rows print in one
/// pass of big writes. A write that fails is noted (first_output_error) and
/// the mode's work goes on; the failure is told once it is done.
class Lines {
 public:
  explicit Lines(std::FILE* file);
  ~Lines();
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;

  /// The line being written, and what is not yet flushed before it.
  std::string& buffer() { return buffer_; }
  void end_line();
  void flush();

 private:
  static constexpr std::size_t kFlushAt = 1 << 16;
  std::FILE* file_;
  std::string buffer_;
};

/// The errno of the first write to the output that failed since
/// forget_output_errors, 0 while none has. Only the thread that prints
/// touches it.
int first_output_error();
void forget_output_errors();
/// Notes errno (EIO when unset) as a failed write, unless one came before.
void note_output_error();

}  // namespace zentaro::cli
