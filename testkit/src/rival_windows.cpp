// Rivals on Windows: the test program started again with CreateProcess. The pipes are anonymous
// pipes with inheritable handles, which the started program finds under the same values.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <stdexcept>

#include "base/utf16.h"
#include "rival_platform.h"
#include "testkit/rival.h"

namespace zentor::testkit {
namespace {

// What a rival killed by kill() ends with; join() reports it as "did not exit normally".
constexpr UINT kKilled = 137;

HANDLE handleOf(std::intptr_t v) { return reinterpret_cast<HANDLE>(v); }

}  // namespace

std::wstring quotedArgument(const std::string& arg) {
  const std::wstring w = base::toUtf16(arg);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : w) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');  // before the closing quote
  out += L'"';
  return out;
}

std::vector<std::string> commandLineArguments() {
  int n = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 0; argv != nullptr && i < n; ++i) args.push_back(base::fromUtf16(argv[i]));
  if (argv) ::LocalFree(argv);
  return args;
}

Pipe::Pipe() {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE r, w;
  if (!::CreatePipe(&r, &w, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  end_[0] = reinterpret_cast<std::intptr_t>(r);
  end_[1] = reinterpret_cast<std::intptr_t>(w);
}

Pipe::Pipe(const std::string& token) {
  long long r = 0, w = 0;
  if (std::sscanf(token.c_str(), "%lld:%lld", &r, &w) != 2) throw std::runtime_error("bad pipe " + token);
  end_[0] = static_cast<std::intptr_t>(r);
  end_[1] = static_cast<std::intptr_t>(w);
}

Pipe::~Pipe() {
  ::CloseHandle(handleOf(end_[0]));
  if (end_[1] != -1) ::CloseHandle(handleOf(end_[1]));
}

void Pipe::closeSending() {
  if (end_[1] != -1) ::CloseHandle(handleOf(end_[1]));
  end_[1] = -1;
}

void Pipe::send(char c) {
  DWORD n = 0;
  if (!::WriteFile(handleOf(end_[1]), &c, 1, &n, nullptr) || n != 1) std::fprintf(stderr, "pipe write failed\n");
}

char Pipe::wait() {
  char c = 0;
  DWORD n = 0;
  return ::ReadFile(handleOf(end_[0]), &c, 1, &n, nullptr) && n == 1 ? c : 0;
}

std::string Pipe::token() const {
  return std::to_string(static_cast<long long>(end_[0])) + ":" + std::to_string(static_cast<long long>(end_[1]));
}

Rival startRival(const std::string& name, const std::vector<std::string>& args) {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (n < exe.size()) {
      exe.resize(n);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  std::wstring line =
      quotedArgument(base::fromUtf16(exe)) + L" " + quotedArgument(kRivalFlag) + L" " + quotedArgument(name);
  for (const std::string& a : args) line += L" " + quotedArgument(a);
  std::fflush(nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // Under Wine on a loaded machine a start now and then fails with an internal error (1359) that
  // the next attempt does not repeat; a rival that never starts is still a failure.
  DWORD error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      error = 0;
      break;
    }
    error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR) break;
    ::Sleep(200);
  }
  if (error != 0) throw std::runtime_error("CreateProcess failed: Windows error " + std::to_string(error));
  ::CloseHandle(pi.hThread);
  return Rival{reinterpret_cast<std::intptr_t>(pi.hProcess)};
}

int join(Rival& rival) {
  if (rival.process == -1) return -1;
  HANDLE h = handleOf(rival.process);
  ::WaitForSingleObject(h, INFINITE);
  DWORD code = 0;
  const bool got = ::GetExitCodeProcess(h, &code);
  ::CloseHandle(h);
  rival.process = -1;
  if (!got || code == kKilled) return -1;
  return static_cast<int>(code);
}

int kill(Rival& rival) {
  if (rival.process == -1) return -1;
  ::TerminateProcess(handleOf(rival.process), kKilled);
  return join(rival);
}

bool running(const Rival& rival) {
  return rival.process != -1 && ::WaitForSingleObject(handleOf(rival.process), 0) == WAIT_TIMEOUT;
}

}  // namespace zentor::testkit
