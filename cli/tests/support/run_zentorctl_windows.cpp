// Starting zentorctl.exe from the tests on Windows: CreateProcessW with the standard streams on
// anonymous pipes.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <thread>

#include "base/utf16.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/rival.h"

namespace zentor::cli::test {
namespace {

// What a process ended by TerminateProcess with the crash hook's status reports; the tests read it
// as "killed", like a signal on Linux.
constexpr DWORD kKilled = 137;

// Text mode turned every "\n" into CR LF on the way out; the tests expect "\n" alone.
std::string withoutCarriageReturns(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

void drain(HANDLE from, std::string& into) {
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(from, buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
}

// Sets the variables for the children started next and puts the old values back when it goes.
class EnvironmentForChild {
 public:
  explicit EnvironmentForChild(const std::vector<std::pair<std::string, std::string>>& vars) {
    for (const auto& [name, value] : vars) {
      const std::wstring w = base::toUtf16(name);
      std::optional<std::wstring> before;
      if (const DWORD size = ::GetEnvironmentVariableW(w.c_str(), nullptr, 0); size > 0) {
        std::wstring old(size, L'\0');
        old.resize(::GetEnvironmentVariableW(w.c_str(), old.data(), size));
        before = old;
      }
      saved_.emplace_back(w, before);
      ::SetEnvironmentVariableW(w.c_str(), base::toUtf16(value).c_str());
    }
  }
  ~EnvironmentForChild() {
    for (const auto& [name, value] : saved_) ::SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
  }
  EnvironmentForChild(const EnvironmentForChild&) = delete;
  EnvironmentForChild& operator=(const EnvironmentForChild&) = delete;

 private:
  std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved_;
};

// A pipe whose one end the child inherits; the other stays with us.
struct ChildPipe {
  HANDLE ours = nullptr;
  HANDLE childs = nullptr;
  bool make(bool childReads) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE r, w;
    if (!::CreatePipe(&r, &w, &inherit, 0)) return false;
    ours = childReads ? w : r;
    childs = childReads ? r : w;
    return ::SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0) != 0;
  }
  void closeOurs() { close(ours); }
  void closeChilds() { close(childs); }
  ~ChildPipe() {
    closeOurs();
    closeChilds();
  }
  static void close(HANDLE& h) {
    if (h) ::CloseHandle(h);
    h = nullptr;
  }
};

}  // namespace

RunResult runZentorctl(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult r;
  ChildPipe in, out, err;
  if (!in.make(true) || !out.make(false) || !err.make(false)) {
    ADD_FAILURE() << "CreatePipe failed: Windows error " << ::GetLastError();
    return r;
  }
  in.closeOurs();  // nothing to read: the child sees the end of its input at once
  // With no reader left, a write to the pipe fails (ERROR_NO_DATA), as on a pipe whose reader quit.
  if (options.failingOutput) out.closeOurs();

  const std::string prog = ZENTORCTL_PATH;
  std::wstring line = testkit::quotedArgument(prog);
  for (const std::string& a : args) line += L" " + testkit::quotedArgument(a);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.childs;
  si.hStdOutput = out.childs;
  si.hStdError = err.childs;
  PROCESS_INFORMATION pi{};
  DWORD error = 0;
  {
    const EnvironmentForChild environment(options.environment);
    // Under Wine on a loaded machine a start now and then fails with an internal error that the
    // next attempt does not repeat.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (::CreateProcessW(base::toUtf16(prog).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                           &pi)) {
        error = 0;
        break;
      }
      error = ::GetLastError();
      if (error != ERROR_INTERNAL_ERROR) break;
      ::Sleep(200);
    }
  }
  // Only the child may hold the writing ends now, so the reads below end when it does.
  in.closeChilds();
  out.closeChilds();
  err.closeChilds();
  if (error != 0) {
    ADD_FAILURE() << "CreateProcessW " << prog << " failed: Windows error " << error;
    return r;
  }
  ::CloseHandle(pi.hThread);
  // Both pipes are drained at once: a child that fills one while we wait on the other would never
  // finish.
  std::thread errReader([&] {
    if (err.ours) drain(err.ours, r.err);
  });
  if (out.ours) drain(out.ours, r.out);
  errReader.join();
  ::WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 0;
  const bool got = ::GetExitCodeProcess(pi.hProcess, &code);
  ::CloseHandle(pi.hProcess);
  r.exitCode = !got || code == kKilled ? -1 : static_cast<int>(code);
  r.out = withoutCarriageReturns(r.out);
  r.err = withoutCarriageReturns(r.err);
  return r;
}

// pdfinfo is a Linux program; the PDFs are checked in the Linux run.
int pdfPages(const std::string&) { return -1; }
std::string pdfText(const std::string&) { return {}; }
std::string captureOutput(const std::string&) { return {}; }

// Every child gets an empty pipe as its input from runZentorctl already; nothing to do here.
void detachStandardInput() {}

}  // namespace zentor::cli::test
