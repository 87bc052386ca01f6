#include <windows.h>
// after windows.h, which it needs
#include <io.h>
#include <shellapi.h>

#include "base/utf16.h"
#include "os/process.h"

namespace zentor::os {

// 137 is what a shell reports for a process killed by SIGKILL, so callers read both alike.
void killThisProcess() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  for (;;) ::Sleep(INFINITE);  // TerminateProcess on ourselves does not return
}

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> args;
  int n = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  for (int i = 1; wide != nullptr && i < n; ++i) args.push_back(base::fromUtf16(wide[i]));
  if (wide != nullptr) ::LocalFree(wide);
  return args;
}

bool isTerminal(int fd) {
  // _isatty only asks for a character device, which NUL is as well; a console answers GetConsoleMode.
  const intptr_t h = ::_get_osfhandle(fd);
  DWORD mode = 0;
  return h != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(h), &mode) != 0;
}

std::string executablePath() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n == 0) return {};
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);  // cut short: the path is longer than the buffer
  }
  // Our paths keep '/' throughout, which Windows takes as well.
  std::string path = base::fromUtf16(exe);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

Utf8Console::Utf8Console() {
  if (!isTerminal(1) && !isTerminal(2)) return;
  const UINT now = ::GetConsoleOutputCP();
  if (now == 0 || now == CP_UTF8 || !::SetConsoleOutputCP(CP_UTF8)) return;
  previous_ = now;
}

Utf8Console::~Utf8Console() {
  if (previous_ != 0) ::SetConsoleOutputCP(previous_);
}

}  // namespace zentor::os
