/*
 * Works out from the command line's paths which folder to list and which of its files to select.
 * Paths are split and compared as text; the file services are asked only for the current folder,
 * whether a path is a folder and whether a lone path exists. The first path sets the folder, the
 * others are held against it, and the first mismatch ends the search without a selection.
 */
#include "cli/start_paths.h"

#include <filesystem>

#include "core/file_services.h"

namespace zentaro::cli {
namespace {

struct Split {
  std::string folder;
  std::string name;
};

// "a/b" gives "a" and "b", "b" gives "." and "b", "/b" gives "/" and "b". "a/" leaves the name
// empty, which names_a_folder relies on.
Split split_path(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A path whose last part cannot be a file's name can only mean a folder.
bool names_a_folder(FileServices& files, const std::string& path) {
  const std::string name = split_path(path).name;
  return name.empty() || name == "." || name == ".." || files.is_folder(path);
}

std::string plain_absolute(const std::string& folder, const std::string& current) {
  std::filesystem::path path(folder);
  if (path.is_relative()) path = std::filesystem::path(current) / path;
  // Normalizing can leave a slash at the end: "./a/." under "/w" becomes "/w/a/", which has to
  // lose it to equal "/w/a".
  std::string plain = path.lexically_normal().string();
  while (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return plain;
}

}  // namespace

StartPaths resolve_start_paths(FileServices& files, const std::vector<std::string>& paths) {
  StartPaths start;
  if (paths.empty()) return start;
  const std::string& first = paths.front();
  const bool first_is_folder = names_a_folder(files, first);
  start.folder = first_is_folder ? first : split_path(first).folder;
  // A lone path that does not exist is kept as the folder, so the failure shows when that folder
  // is opened.
  if (paths.size() == 1 && (first_is_folder || !files.details(first))) {
    start.folder = first;
    return start;
  }
  if (first_is_folder) {
    start.problem = StartPaths::Problem::kFolderAmongFiles;
    start.offending = first;
    return start;
  }

  const std::string current = files.current_dir();
  const std::string folder = plain_absolute(*start.folder, current);
  std::vector<std::string> names;
  for (const std::string& path : paths) {
    if (names_a_folder(files, path)) {
      start.problem = StartPaths::Problem::kFolderAmongFiles;
      start.offending = path;
      return start;
    }
    Split split = split_path(path);
    if (plain_absolute(split.folder, current) != folder) {
      start.problem = StartPaths::Problem::kSeveralFolders;
      start.offending = path;
      return start;
    }
    // Names keep the order of paths, repeats included, so selection[i] belongs to paths[i];
    // fill_listing depends on that.
    names.push_back(std::move(split.name));
  }
  start.selection = std::move(names);
  return start;
}

}  // namespace zentaro::cli
