#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentaro {
class TemplateError;
}  // namespace zentaro

namespace zentaro::wording {

/// What is wrong with a pattern, as one line in Russian (lower case first,
/// no period) naming the field and where it stands.
std::string template_error_text(const TemplateError& error, std::string_view pattern);

/// Why `pattern` cannot be a name template, as template_error_text() words
/// it; nullopt when it can.
std::optional<std::string> template_refusal(const std::string& pattern);

}  // namespace zentaro::wording
