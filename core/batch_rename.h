#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/file_services.h"
#include "core/folder_listing.h"
#include "core/name_list.h"

namespace zentaro {

/// The extension a file keeps: from the last '.' of `entry` to its end, the
/// dot included; empty when there is no dot.
std::string_view extension_of(std::string_view entry);

/// The run stopped at a name for which the folder has no file.
class RenameStopped : public std::runtime_error {
 public:
  RenameStopped();
};

/// The moves of a batch rename, without the re-read of the folder that ends
/// a complete run. Throws RenameStopped as run_batch_rename does.
void rename_rows(const NameList& names, const FolderListing& listing, FileServices& files);

/// Renames the file in row k of `listing` to name k of `names` followed by
/// the file's extension, for every name in order, each as one no-replace
/// move inside the listed folder. A refused move leaves that file as it was
/// and the run goes on. After the last name the listing is read again.
/// Throws RenameStopped when there are more names than files (the renames
/// before that stay, the listing is not read again); any other failure also
/// ends the run as an exception.
void run_batch_rename(const NameList& names, FolderListing& listing, FileServices& files);

}  // namespace zentaro
