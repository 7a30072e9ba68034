#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zentaro {
class FileServices;
}

namespace zentaro::cli {

/// What the paths of a command line ask to list: a folder, or a selection of
/// files of one folder (what a file manager hands over).
struct StartPaths {
  enum class Problem {
    kNone,
    kSeveralFolders,    ///< the files lie in more than one folder
    kFolderAmongFiles,  ///< one of several paths is a folder
  };

  /// The folder to list, as given or the files' folder ("." for bare names);
  /// nullopt for no path at all (the current folder).
  std::optional<std::string> folder;
  /// The files' bare names, in the order given, when files were given.
  std::optional<std::vector<std::string>> selection;
  /// With a problem, `folder` is the first path's folder and there is no
  /// selection; `offending` is the path that showed the problem.
  Problem problem = Problem::kNone;
  std::string offending;
};

/// Sorts `paths` out: one path that is a folder, or that names nothing at
/// all, is the folder; otherwise every path is a file (or a name for one) of
/// one folder, compared after making them absolute and plain ("a/./x" and
/// "$PWD/a/y" are in one folder; symbolic links are not followed).
StartPaths resolve_start_paths(FileServices& files, const std::vector<std::string>& paths);

}  // namespace zentaro::cli
