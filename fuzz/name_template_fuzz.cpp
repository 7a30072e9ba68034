// The name pattern's parser on any bytes, and what an accepted pattern builds.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/name_template.h"
#include "core/photo_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view pattern(reinterpret_cast<const char*>(data), size);
  try {
    const zentaro::NameTemplate parsed(pattern);
    zentaro::FileFacts facts;
    facts.modified_ns = 1'619'816'400'000'000'000;
    facts.photo.taken = zentaro::CivilTime{2024, 2, 29, 0, 0, 0};
    facts.photo.make = "Canon";
    facts.photo.width = 5472;
    const zentaro::TemplateName built = parsed.evaluate("Отпуск_0042.jpg", facts, -12, 3);
    // A field that came out empty is one the pattern holds.
    for (const std::string& field : built.empty_fields) {
      if (pattern.find(field) == std::string_view::npos) std::abort();
    }
  } catch (const zentaro::TemplateError& error) {
    // The refused field is the pattern's own text, where it says.
    if (error.position() >= size ||
        pattern.substr(error.position(), error.field().size()) != error.field()) {
      std::abort();
    }
  }
  return 0;
}
