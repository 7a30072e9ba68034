#include "core/name_list.h"

#include <algorithm>
#include <stdexcept>

namespace zentaro {

std::string_view cut_to_chars(std::string_view text, std::size_t max_chars) {
  if (text.size() <= max_chars) return text;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool starts_char = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_char && chars++ == max_chars) return text.substr(0, i);
  }
  return text;
}

NameList::NameList(std::string text, std::string_view line_break)
    : text_(std::move(text)), break_size_(line_break.size()) {
  if (line_break.empty()) throw std::invalid_argument("empty line break");
  std::string_view view(text_);
  // Counting first spares a big list the vector's repeated growth.
  std::size_t breaks = 0;
  if (break_size_ == 1) {
    breaks = static_cast<std::size_t>(std::count(view.begin(), view.end(), line_break[0]));
  }
  line_starts_.reserve(breaks + 1);
  line_starts_.push_back(0);
  for (std::size_t at = view.find(line_break); at != std::string_view::npos;
       at = view.find(line_break, at + break_size_)) {
    line_starts_.push_back(at + break_size_);
  }
  count_ = line_starts_.size();
  if (line_starts_.back() == text_.size()) --count_;
}

std::string_view NameList::name(std::size_t k) const {
  if (k >= count_) throw std::out_of_range("no such name");
  std::size_t start = line_starts_[k];
  std::size_t end = k + 1 < line_starts_.size() ? line_starts_[k + 1] - break_size_ : text_.size();
  return cut_to_chars(std::string_view(text_).substr(start, end - start), kMaxNameChars);
}

}  // namespace zentaro
