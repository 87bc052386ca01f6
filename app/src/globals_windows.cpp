// Where the program lies, as Windows tells it: the full name of the running executable, whatever
// the command line or a shortcut called it.
#include <windows.h>

#include <string>

#include "app/globals.h"
#include "base/utf16.h"

namespace zentor::app {

std::string detectProgramDirectory() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) {
      exe.clear();
      break;
    }
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);  // cut short: the path is longer than the buffer
  }
  std::string commandLine = base::fromUtf16(exe);
  if (commandLine.find(' ') != std::string::npos) {
    commandLine.insert(commandLine.begin(), '"');
    commandLine.push_back('"');
  }
  std::wstring cwd(MAX_PATH, L'\0');
  DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
  if (n >= cwd.size()) {
    cwd.resize(n);
    n = ::GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), cwd.data());
  }
  cwd.resize(n < cwd.size() ? n : 0);
  const bool marker = ::GetFileAttributesW(base::toUtf16(kWindowsMarkerFile).c_str()) != INVALID_FILE_ATTRIBUTES;
  return findProgramDirectory(PathStyle::kWindows, marker, commandLine, cwd.empty() ? "." : base::fromUtf16(cwd));
}

}  // namespace zentor::app
