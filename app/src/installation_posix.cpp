// The user's places and directory creation as a POSIX system gives them.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "installation_platform.h"

namespace zentor::app::detail {

namespace {

std::string variable(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace

std::string userConfigDirectory() {
  // A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored.
  if (std::string xdg = variable("XDG_CONFIG_HOME"); !xdg.empty() && xdg.front() == '/') return xdg;
  std::string home = variable("HOME");
  if (home.empty() || home.front() != '/') return {};
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return (home == "/" ? "" : home) + "/.config";
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

base::Status makeDirectories(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return base::Status::IoError(part + ": " + std::strerror(errno));
    }
  }
  if (!isDirectory(dir)) return base::Status::IoError(dir + ": " + std::strerror(ENOTDIR));
  return base::Status::OK();
}

}  // namespace zentor::app::detail
