#pragma once

#include <map>
#include <string>

namespace zentaro::testing {

/// A fresh folder for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  enum class Use {
    kFiles,    ///< under TMPDIR, on the file system under test
    kJournal,  ///< under ZENTARO_TEST_JOURNAL_DIR where it is set, else TMPDIR
  };
  explicit ScratchDir(Use use = Use::kFiles);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

/// Makes a symbolic link at `path` to `target`: true when it reads back as
/// `target`. Some file systems make none (FAT, exFAT), sshfs makes links it
/// cannot read back when they point up or are absolute; then nothing is
/// left at `path` and the fixture can skip what needs the link.
bool make_link(const std::string& target, const std::string& path);

/// Writes `bytes` to a new file `path`: false, with nothing left there, when
/// the file system refuses the name (FAT, exFAT: bytes that are not UTF-8,
/// control characters; fusefat: anything but ASCII).
bool try_write_file(const std::string& path, const std::string& bytes);

/// Every non-folder entry below `folder`, by path relative to it, with its
/// bytes (a symbolic link's are "-> target", a FIFO's or socket's "<special>").
std::map<std::string, std::string> snapshot(const std::string& folder);

}  // namespace zentaro::testing
