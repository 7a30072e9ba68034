#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/folder_handle.h"

namespace zentaro {

/// Outcome of reading a whole file with a size cap.
struct ReadResult {
  enum class Status { kOk, kCannotOpen, kTooLarge };
  Status status = Status::kOk;
  std::string bytes;
  /// For kCannotOpen: the errno of the call that failed.
  int error = 0;
};

/// A folder's entries that list_folders and list_files give, from one reading.
struct FolderEntries {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

/// What a file dialog shows of one entry besides its name.
struct EntryDetails {
  enum class Kind { kFile, kFolder, kDanglingLink, kOther };
  Kind kind = Kind::kOther;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

/// The one boundary between the program and the operating system's files.
class FileServices {
 public:
  virtual ~FileServices() = default;

  /// The process's current directory as an absolute path; empty if unknown.
  virtual std::string current_dir() = 0;

  /// Makes `path` the current directory. False when it cannot be entered.
  virtual bool set_current_dir(const std::string& path) = 0;

  /// Opens `folder` by descriptor; nullptr when it cannot be opened.
  virtual std::unique_ptr<FolderHandle> open_folder(const std::string& folder) = 0;

  /// The files of `folder`, as FolderHandle::list_files gives them; empty
  /// when it cannot be opened.
  std::vector<std::string> list_files(const std::string& folder);

  /// The bare names of the subfolders of `folder` (links to folders included),
  /// unsorted; empty when it cannot be read.
  virtual std::vector<std::string> list_folders(const std::string& folder) = 0;

  /// What list_folders and list_files give, from a single enumeration.
  virtual FolderEntries list_entries(const std::string& folder) = 0;

  /// True when `path` is an existing folder (or a link to one).
  virtual bool is_folder(const std::string& path) = 0;

  /// The mount points of this machine's real file systems: disks and network
  /// shares, not the kernel's virtual ones. "/" always comes first.
  virtual std::vector<std::string> mount_points() = 0;

  /// Reads the file at `path` whole, as standard input would be read: a
  /// regular file, a FIFO or pipe (`/dev/fd/N`; a named FIFO waits for its
  /// writer, as a shell's redirection does) or a character device. A folder,
  /// a block device or what cannot be opened or read is kCannotOpen; more
  /// than `max_bytes` is kTooLarge, found without reading further than that.
  virtual ReadResult read_file(const std::string& path, std::size_t max_bytes) = 0;

  /// Creates `path` and its missing parents; a relative path counts from
  /// `base`. False when it could not be created.
  virtual bool create_directories(const std::string& base, const std::string& path) = 0;

  /// Kind, size and modification time of `path`, of what a link leads to
  /// (a dangling link describes itself); nullopt when nothing is there.
  virtual std::optional<EntryDetails> details(const std::string& path) = 0;
};

/// FileServices on the POSIX calls of this machine.
class PosixFileServices : public FileServices {
 public:
  /// Folders opened here move through `syscalls` and compare their stamps
  /// with `clock`.
  explicit PosixFileServices(MoveSyscalls syscalls = MoveSyscalls::real(),
                             FolderClock clock = system_time_ns);

  std::string current_dir() override;
  bool set_current_dir(const std::string& path) override;
  std::vector<std::string> list_folders(const std::string& folder) override;
  FolderEntries list_entries(const std::string& folder) override;
  bool is_folder(const std::string& path) override;
  std::vector<std::string> mount_points() override;
  std::unique_ptr<FolderHandle> open_folder(const std::string& folder) override;
  ReadResult read_file(const std::string& path, std::size_t max_bytes) override;
  bool create_directories(const std::string& base, const std::string& path) override;
  std::optional<EntryDetails> details(const std::string& path) override;

 private:
  MoveSyscalls syscalls_;
  FolderClock clock_;
};

}  // namespace zentaro
