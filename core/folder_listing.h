#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "core/collation.h"
#include "core/file_services.h"

namespace zentaro {

/// The files of one folder in display order, which is also the order in
/// which the batch rename pairs them with names.
class FolderListing {
 public:
  /// Lists nothing until the first fill. `locale` picks the collation (empty:
  /// the user's default).
  FolderListing(FileServices& files, std::string folder, const std::string& locale = {});

  /// Opens the folder at its path again and reads it. The folder stays open
  /// by descriptor until the next fill, so the rename acts on the very folder
  /// that was read even if its path comes to name another. A folder that
  /// cannot be opened lists no files.
  void fill();

  /// Lists `folder` (an absolute path) unless it is, byte for byte, the folder
  /// already listed: then nothing is read. True when it filled.
  bool switch_to(const std::string& folder);

  /// Reads the listed folder again.
  void refresh() { fill(); }

  const std::string& folder() const { return folder_; }
  std::size_t count() const { return entries_.size(); }

  /// The bare name in row k; throws std::out_of_range past the last row.
  const std::string& entry(std::size_t k) const;

  const std::vector<std::string>& entries() const { return entries_; }

  /// The folder as read by the last fill; nullptr before the first fill or
  /// when it could not be opened.
  FolderHandle* opened_folder() const { return opened_.get(); }

 private:
  FileServices& files_;
  NameCollator collator_;
  std::string folder_;
  std::unique_ptr<FolderHandle> opened_;
  std::vector<std::string> entries_;
};

}  // namespace zentaro
