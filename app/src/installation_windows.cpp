// The user's places and directory creation as Windows gives them.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

#include "base/utf16.h"
#include "installation_platform.h"

namespace zentor::app::detail {

// Backslashes become '/' and trailing ones are dropped, so that userSettingsFile can append
// "/zentor/zentor.conf" the same way as on POSIX.
std::string userConfigDirectory() {
  const wchar_t* appData = ::_wgetenv(L"APPDATA");
  if (appData == nullptr || *appData == L'\0') return {};
  std::string dir = base::fromUtf16(appData);
  for (char& c : dir) {
    if (c == '\\') c = '/';
  }
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

bool isDirectory(const std::string& path) {
  const DWORD a = ::GetFileAttributesW(base::toUtf16(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

base::Status makeDirectories(const std::string& dir) {
  // From the first separator after the drive or the share's name on.
  const size_t start = dir.rfind(':', 2) != std::string::npos ? 3 : 2;
  for (size_t pos = start; pos <= dir.size(); ++pos) {
    if (pos < dir.size() && dir[pos] != '/' && dir[pos] != '\\') continue;
    const std::string part = dir.substr(0, pos);
    // Existing levels are skipped before CreateDirectoryW is called. ERROR_ALREADY_EXISTS below
    // also counts as success when another process creates a level in between.
    if (isDirectory(part)) continue;
    if (::CreateDirectoryW(base::toUtf16(part).c_str(), nullptr)) continue;
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
      return base::Status::IoError(part + ": cannot be created (Windows error " + std::to_string(error) + ")");
    }
  }
  if (!isDirectory(dir)) return base::Status::IoError(dir + ": no directory");
  return base::Status::OK();
}

}  // namespace zentor::app::detail
