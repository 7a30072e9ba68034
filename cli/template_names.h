#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "core/name_list.h"

namespace zentaro {
class FolderListing;
class TemplateError;
}  // namespace zentaro

namespace zentaro::cli {

/// What is wrong with a pattern, as one line in Russian (lower case first,
/// no period) naming the field and where it stands; the window shows it too.
std::string template_error_text(const TemplateError& error, std::string_view pattern);

/// Why `pattern` cannot be a name template, as one line in Russian naming
/// the field and where it stands; nullopt when it can.
std::optional<std::string> template_refusal(const std::string& pattern);

/// The names `arguments.name_template` builds for the rows of `listing`, in
/// its order, numbered from `arguments.start` by `arguments.step`. Each row
/// whose fields came out empty is told on `err`, one line each. Throws
/// std::runtime_error, worded, when the pattern is refused or a number would
/// not fit in 64 bits.
NameList template_name_list(const Arguments& arguments, const FolderListing& listing,
                            std::FILE* err);

}  // namespace zentaro::cli
