/*
 * Explains in one line why a name pattern is rejected. template_refusal() tries to build the
 * template and, if that throws a TemplateError, passes it with the same pattern to
 * template_error_text(), which turns the error's byte position into a character number.
 */
#include "wording/template_text.h"

#include "core/name_template.h"
#include "core/shown_name.h"
#include "core/utf8.h"

namespace zentaro::wording {

std::string template_error_text(const TemplateError& error, std::string_view pattern) {
  const char* what = "";
  switch (error.kind()) {
    case TemplateErrorKind::kUnknownField:
      what = "неизвестное поле";
      break;
    case TemplateErrorKind::kBadFormat:
      what = "неверный формат поля";
      break;
    case TemplateErrorKind::kBadRegex:
      what = "неверное регулярное выражение в поле";
      break;
    case TemplateErrorKind::kUnclosedField:
      what = "не закрыто поле";
      break;
    case TemplateErrorKind::kUnmatchedBrace:
      what = "лишняя скобка";
      break;
    case TemplateErrorKind::kLineBreak:
      what = "перевод строки";
      break;
  }
  // Counted as a person counts them: characters, not bytes.
  std::size_t characters = 1;
  // Starts at 1 and adds one per decoded character before the error. In "имя{" the brace is at
  // byte 6, so `at` goes 0, 2, 4, 6 and the result is 4. The size test stops the walk at the end
  // of the pattern.
  for (std::size_t at = 0; at < error.position() && at < pattern.size();
       at += decode_utf8(pattern, at).length) {
    ++characters;
  }
  std::string line = std::string("в шаблоне ") + what + ' ' + shown_name(error.field()) +
                     " (знак " + std::to_string(characters) + ')';
  if (error.kind() == TemplateErrorKind::kUnmatchedBrace) line += "; скобка в имени пишется }}";
  return line;
}

std::optional<std::string> template_refusal(const std::string& pattern) {
  try {
    // Built only to see whether the constructor throws. The braces matter:
    // `NameTemplate(pattern);` would declare a new variable called `pattern` instead. Exceptions
    // other than TemplateError pass through to the caller.
    NameTemplate{pattern};
  } catch (const TemplateError& error) {
    return template_error_text(error, pattern);
  }
  return std::nullopt;
}

}  // namespace zentaro::wording
