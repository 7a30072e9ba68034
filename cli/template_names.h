#pragma once

#include <cstdio>
#include <string>

#include "cli/arguments.h"
#include "core/name_list.h"

namespace zentaro {
class FolderListing;
}  // namespace zentaro

namespace zentaro::cli {

/// The names `arguments.name_template` builds for the rows of `listing`, in
/// its order, numbered from `arguments.start` by `arguments.step`. Each row
/// whose fields came out empty is told on `err`, one line each. Throws
/// std::runtime_error, worded, when the pattern is refused or a number would
/// not fit in 64 bits.
NameList template_name_list(const Arguments& arguments, const FolderListing& listing,
                            std::FILE* err);

}  // namespace zentaro::cli
