// The parts of app/installation.h that ask the operating system: installation_posix.cpp and
// installation_windows.cpp.
#pragma once

#include <string>

#include "base/status.h"

namespace zentor::app::detail {

// The directory of the user's own settings of programs (XDG_CONFIG_HOME, ~/.config, APPDATA),
// without a trailing separator; empty when the environment names none.
std::string userConfigDirectory();
bool isDirectory(const std::string& path);
// Creates `dir` and every missing directory above it; OK when it exists already.
base::Status makeDirectories(const std::string& dir);

}  // namespace zentor::app::detail
