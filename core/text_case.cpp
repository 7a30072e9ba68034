#include "core/text_case.h"

#include <unicode/ucasemap.h>

#include <stdexcept>

namespace zentaro {

void CaseChanger::CloseCaseMap::operator()(UCaseMap* map) const { ucasemap_close(map); }

CaseChanger::CaseChanger(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  // "root" rather than "", which ICU would read as the user's default locale.
  map_.reset(ucasemap_open(locale.empty() ? "root" : locale.c_str(), 0, &status));
  if (U_FAILURE(status) || !map_) throw std::runtime_error("Cannot open the case mapping");
}

CaseChanger::~CaseChanger() = default;

std::string CaseChanger::apply(std::string_view text, TextCase to) const {
  std::string out(text.size() + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const auto capacity = static_cast<int32_t>(out.size());
    const auto length = static_cast<int32_t>(text.size());
    int32_t needed = 0;
    switch (to) {
      case TextCase::kLower:
        needed =
            ucasemap_utf8ToLower(map_.get(), out.data(), capacity, text.data(), length, &status);
        break;
      case TextCase::kUpper:
        needed =
            ucasemap_utf8ToUpper(map_.get(), out.data(), capacity, text.data(), length, &status);
        break;
      case TextCase::kTitle:
        needed =
            ucasemap_utf8ToTitle(map_.get(), out.data(), capacity, text.data(), length, &status);
        break;
    }
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(needed));
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error("Cannot change the case");
    out.resize(static_cast<std::size_t>(needed));
    return out;
  }
  throw std::runtime_error("Cannot change the case");
}

}  // namespace zentaro
