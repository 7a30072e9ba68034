#pragma once

#include <map>
#include <string>

namespace zentaro::testing {

/// A fresh folder for one test, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir();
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

/// Every non-folder entry below `folder`, by path relative to it, with its
/// bytes (a symbolic link's are "-> target", a FIFO's or socket's "<special>").
std::map<std::string, std::string> snapshot(const std::string& folder);

}  // namespace zentaro::testing
