/*
 * Gathers lines into large writes to a C stream; one process-wide variable, shared by every Lines
 * object, keeps the errno of the first failed write.
 */
#include "cli/output.h"

#include <cerrno>

namespace zentaro::cli {
namespace {

int output_error = 0;

}  // namespace

int first_output_error() { return output_error; }
void forget_output_errors() { output_error = 0; }

void note_output_error() {
  if (output_error == 0) output_error = errno != 0 ? errno : EIO;
}

Lines::Lines(std::FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }

Lines::~Lines() { flush(); }

void Lines::end_line() {
  buffer_ += '\n';
  if (buffer_.size() >= kFlushAt) flush();
}

void Lines::flush() {
  // Cleared first so that a stale errno is not blamed for this write.
  errno = 0;
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
    note_output_error();
  }
  buffer_.clear();
  errno = 0;
  if (std::fflush(file_) != 0) note_output_error();
}

}  // namespace zentaro::cli
