/*
 * Builds one new name for each listed file from the --template pattern and hands them back as the
 * text of a NameList, in the order of the listing. A bad pattern or a counter that overflows ends
 * it with std::runtime_error, while a field left empty only puts a warning on `err`.
 */
#include "cli/template_names.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "core/file_dates.h"
#include "core/folder_listing.h"
#include "core/name_template.h"
#include "core/shown_name.h"
#include "core/utf8.h"
#include "wording/template_text.h"

namespace zentaro::cli {
namespace {

std::string empty_fields_line(std::size_t row, const std::string& entry,
                              const std::vector<std::string>& fields) {
  std::string line = "zentaro: строка " + std::to_string(row + 1) + " (";
  append_shown_name(line, entry);
  line += fields.size() == 1 ? "): пусто поле" : "): пусты поля";
  for (const std::string& field : fields) line += ' ' + field;
  return line;
}

constexpr const char* kCounterTooBig = "номер не умещается в 64 бита";

}  // namespace

NameList template_name_list(const Arguments& arguments, const FolderListing& listing,
                            std::FILE* err) {
  std::optional<NameTemplate> pattern;
  try {
    pattern.emplace(*arguments.name_template);
  } catch (const TemplateError& error) {
    throw std::runtime_error(wording::template_error_text(error, *arguments.name_template));
  }
  const std::vector<std::string>& entries = listing.entries();
  // Stays null when the folder is not open, and is passed on as null.
  std::unique_ptr<FolderDates> dates;
  if (const std::shared_ptr<FolderHandle>& folder = listing.opened_folder()) {
    dates = folder->dates();
  }
  // When no facts come back, an empty vector stands in and the names are still built.
  const std::vector<FileFacts> facts =
      read_template_facts(*pattern, dates.get(), entries).value_or(std::vector<FileFacts>());
  std::vector<TemplateName> built;
  try {
    built = template_names(*pattern, entries, facts, arguments.start, arguments.step, 1);
  } catch (const std::out_of_range&) {
    throw std::runtime_error(kCounterTooBig);
  }
  std::string text;
  for (std::size_t k = 0; k < built.size(); ++k) {
    // Line breaks go only between names, so name k stays on line k, paired with entry k: three
    // names take two breaks.
    if (k > 0) text += '\n';
    text += built[k].name;
    if (!built[k].empty_fields.empty()) {
      // The name stays in the list despite the warning.
      std::fprintf(err, "%s\n", empty_fields_line(k, entries[k], built[k].empty_fields).c_str());
    }
  }
  return NameList(std::move(text));
}

}  // namespace zentaro::cli
