/*
 * Sorts directory entries into files, folders and others, and gathers names by that sorting. Both
 * gatherers run for_each_entry, which opens the folder afresh, so when that open fails they return
 * an empty list, just as for an empty folder. Names come in the order readdir gives them.
 */
#include "core/folder_reading.h"

#include <sys/stat.h>

namespace zentaro::posix {


EntryKind kind_of(int dirfd, const char* name, unsigned char type) {
  struct stat st;
  if (type == DT_UNKNOWN) {
    // An entry that cannot be examined, such as one removed since it was read, counts as kOther.
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::kOther;
    // DT_FIFO stands in for every remaining type; it only has to reach the default case.
    type = S_ISREG(st.st_mode)   ? DT_REG
           : S_ISLNK(st.st_mode) ? DT_LNK
           : S_ISDIR(st.st_mode) ? DT_DIR
                                 : DT_FIFO;
  }
  switch (type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kFolder;
    case DT_LNK:
      // A link counts as a file unless it leads to a folder; a dangling one
      // is still a file the user can rename.
      return ::fstatat(dirfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? EntryKind::kFolder
                                                                        : EntryKind::kFile;
    default:
      return EntryKind::kOther;
  }
}

std::vector<std::string> entries_of_kind(int dirfd, EntryKind wanted) {
  std::vector<std::string> names;
  for_each_entry(dirfd, [&](int fd, const dirent& entry) {
    if (kind_of(fd, entry.d_name, entry.d_type) == wanted) names.emplace_back(entry.d_name);
  });
  return names;
}

std::vector<std::string> real_entry_names(int dirfd) {
  std::vector<std::string> names;
  for_each_entry(dirfd, [&](int, const dirent& entry) { names.emplace_back(entry.d_name); });
  return names;
}

}  // namespace zentaro::posix
