/*
 * Finds home folders and puts them in place of a leading "~" or "~user" in a path.
 * expand_home_folder cuts out the user word and hands it to its lookup, by default home_folder,
 * which tries HOME for an empty word and then the password database by uid, or goes there by name
 * for any other word.
 */
#include "core/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zentaro {
namespace {

std::optional<std::string> folder_of(const passwd* entry) {
  if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return std::nullopt;
  // Copied, since pw_dir may point into look_up's buffer, which is gone once look_up returns.
  return std::string(entry->pw_dir);
}

// The reentrant lookups, with a buffer grown until the entry fits.
template <typename Lookup>
std::optional<std::string> look_up(Lookup lookup) {
  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  for (;;) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = lookup(&entry, buffer.data(), buffer.size(), &found);
    // A 1024-byte buffer can double ten times, to 1 MiB; ERANGE at that size ends the search with
    // nullopt.
    if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return error == 0 ? folder_of(found) : std::nullopt;
  }
}

}  // namespace

std::optional<std::string> home_folder(const std::string& user) {
  if (user.empty()) {
    // As shells do: HOME first, so that a changed HOME counts.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
      return std::string(home);
    }
    const uid_t uid = ::getuid();
    return look_up([uid](passwd* entry, char* buffer, std::size_t size, passwd** found) {
      return ::getpwuid_r(uid, entry, buffer, size, found);
    });
  }
  return look_up([&user](passwd* entry, char* buffer, std::size_t size, passwd** found) {
    return ::getpwnam_r(user.c_str(), entry, buffer, size, found);
  });
}

std::string expand_home_folder(const std::string& path, const HomeFolderLookup& lookup) {
  if (path.empty() || path.front() != '~') return path;
  const std::size_t slash = path.find('/');
  // For "~ann/docs" slash is 4, so three characters from index 1 give "ann"; without a slash, npos
  // takes everything after the '~'.
  const std::string user = path.substr(1, slash == std::string::npos ? slash : slash - 1);
  // A login name holds no zero byte; such a word names no user.
  if (user.find('\0') != std::string::npos) return path;
  std::optional<std::string> home = lookup(user);
  if (!home) return path;
  if (slash == std::string::npos) return *home;
  std::string rest = path.substr(slash);
  // Home "/" and rest "/docs" would otherwise join as "//docs".
  if (!home->empty() && home->back() == '/') rest.erase(0, 1);
  return *home + rest;
}

}  // namespace zentaro
