#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/file_services.h"

namespace zentaro::testing {

/// File services over folders held in memory, for tests that need no real
/// disk: the test makes the folders, files, links and FIFOs (absolute
/// paths), every handle's call reads and changes them, and every move asked
/// for is recorded with its answer. Like a local disk, its stamps are
/// trusted, its inodes last and names compare byte for byte; it lists every
/// file, dropping no system or desktop file. Its clock moves on by
/// clock_step_ns at each change and each reading, so that a folder read is
/// always a step past its last change. Safe to use from several threads.
class InMemoryFiles : public FileServices {
 public:
  enum class Kind { kFile, kFolder, kLink, kFifo };

  /// One move asked of a handle: its folder, its names and what it answered.
  struct Move {
    std::string folder;
    std::string from;
    std::string to;
    int error = 0;
    bool operator==(const Move&) const = default;
  };

  InMemoryFiles();

  /// Each makes the folders above `path` as needed and changes the stamp of
  /// the folder it lands in; an entry already at `path` is replaced.
  void add_folder(const std::string& path);
  void add_file(const std::string& path, const std::string& bytes = {});
  void add_link(const std::string& path, const std::string& target);
  void add_fifo(const std::string& path);
  /// Sets the modification time of the entry at `path`.
  void set_modified(const std::string& path, std::int64_t modified_ns);

  /// The entries below `folder` that are no folder, by path relative to it,
  /// as testing::snapshot shows a real one: a file's bytes, a link's
  /// "-> target", a FIFO's "<special>".
  std::map<std::string, std::string> snapshot(const std::string& folder) const;

  /// The moves asked of every handle, in order.
  std::vector<Move> moves() const;

  /// What to fail, and how; set before the calls it is to fail.
  /// open_folder of a path here fails with its errno.
  std::map<std::string, int> open_errors;
  /// A move to this name (as the move was given it) is refused with its
  /// errno, nothing moved.
  std::map<std::string, int> move_errors;
  /// Folders (absolute paths) not writable: moves out of and into them are
  /// refused with EACCES.
  std::set<std::string> read_only;
  /// Whether a handle's stamp can be read, and proves the folder unchanged.
  bool stamps_readable = true;
  bool stamps_trusted = true;
  /// How far the clock moves on at each change and reading; 0 holds it
  /// still, as if everything happened within one tick.
  std::int64_t clock_step_ns = 1'000'000'000;

  /// The clock, moved on by a step.
  std::int64_t now_ns();

  std::string current_dir() override;
  bool set_current_dir(const std::string& path) override;
  std::unique_ptr<FolderHandle> open_folder(const std::string& folder) override;
  std::vector<std::string> list_folders(const std::string& folder) override;
  FolderEntries list_entries(const std::string& folder) override;
  bool is_folder(const std::string& path) override;
  std::vector<std::string> mount_points() override { return {"/"}; }
  ReadResult read_file(const std::string& path, std::size_t max_bytes) override;
  bool create_directories(const std::string& base, const std::string& path) override;
  std::optional<EntryDetails> details(const std::string& path) override;

 private:
  class Handle;
  class Dates;
  struct Entry {
    Kind kind = Kind::kFile;
    std::string bytes;  // a file's contents; a link's target
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
  };

  // The callers below hold mutex_.
  std::int64_t tick();
  void put(const std::string& path, Entry entry);
  /// The entry at `path`; nullptr when none.
  const Entry* find(const std::string& path) const;
  /// What a link at `path` leads to, links followed; nullptr when nothing.
  const Entry* followed(const std::string& path) const;
  /// The bare names of the entries right inside `folder`.
  std::vector<std::string> names_in(const std::string& folder) const;
  /// Marks a change of the folder holding `path`.
  void touch_folder_of(const std::string& path);

  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::vector<Move> moves_;
  std::int64_t clock_ns_ = 0;
  std::uint64_t next_inode_ = 1;
  std::string current_dir_ = "/";
};

}  // namespace zentaro::testing
