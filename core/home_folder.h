#pragma once

#include <functional>
#include <optional>
#include <string>

namespace zentaro {

/// A user's home folder: for an empty `user` the process's own, $HOME or,
/// when HOME is unset or empty, its entry in the password database; for
/// another the password database's entry of that login name. nullopt for an
/// unknown user or an entry without a folder.
std::optional<std::string> home_folder(const std::string& user);

/// Looks up a user's home folder as home_folder() does.
using HomeFolderLookup = std::function<std::optional<std::string>(const std::string& user)>;

/// `path` as a shell expands a typed word: a leading "~" or "~user", up to
/// the first '/' or the end, becomes that user's home folder (without a
/// doubled '/' where they join). Anything else stays as it is: a '~' that
/// does not begin the path, and a "~user" whose user `lookup` does not know.
std::string expand_home_folder(const std::string& path,
                               const HomeFolderLookup& lookup = home_folder);

}  // namespace zentaro
