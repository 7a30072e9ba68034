#pragma once

#include <sys/stat.h>

#include <string>
#include <utility>

#include "core/run_journal.h"

namespace zentaro::testing {

/// The header of a run in `folder`, named by its path as given and by the
/// device and inode it has now (0 when it cannot be looked at), whose
/// temporary names begin with `temporary_prefix`.
inline RunHeader header_for(const std::string& folder,
                            std::string temporary_prefix = default_temporary_prefix()) {
  RunHeader header;
  header.folder = folder;
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) {
    header.device = st.st_dev;
    header.inode = st.st_ino;
  }
  header.temporary_prefix = std::move(temporary_prefix);
  return header;
}

}  // namespace zentaro::testing
