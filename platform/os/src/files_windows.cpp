// The Windows side of the file helpers (files_posix.cpp is the POSIX side): UTF-16 names with the
// extended-length prefix, replacement by MoveFileEx, and the directory lock as a lock file, since
// Windows locks no directory handles.
#include <windows.h>

#include <atomic>

#include "base/utf16.h"
#include "os/files.h"

namespace zentor::os {
namespace {

std::wstring systemPath(const std::string& path) {
  const std::wstring wide = base::toUtf16(path.empty() ? "." : path);
  const DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  return base::extendedLengthPath(full);
}

base::Status failure(const std::string& what, const std::string& path, DWORD err) {
  std::string msg = what + " " + path + ": Windows error " + std::to_string(err);
  if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL) return base::Status::NoSpace(msg);
  return base::Status::IoError(msg);
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash);
}

}  // namespace

bool isAbsolutePath(std::string_view path) {
  const auto slash = [](char c) { return c == '/' || c == '\\'; };
  // "\a" is not quite full (it is on the working directory's drive), but it is not relative to
  // the working directory either.
  if (path.size() >= 3 && path[1] == ':' && slash(path[2])) return true;
  return !path.empty() && slash(path[0]);
}

std::string workingDirectory() {
  const DWORD need = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring cwd(need, L'\0');
  const DWORD got = need == 0 ? 0 : ::GetCurrentDirectoryW(need, cwd.data());
  if (got == 0 || got >= need) return ".";
  cwd.resize(got);
  return base::fromUtf16(cwd);
}

bool pathExists(const std::string& path) {
  return ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

base::Result<std::string> readWholeFile(const std::string& path) {
  HANDLE h =
      ::CreateFileW(systemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
      return base::Status::NotFound(path + " does not exist");
    return failure("cannot open", path, err);
  }
  std::string out;
  char buf[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(h, buf, sizeof buf, &n, nullptr)) {
      const DWORD err = ::GetLastError();
      ::CloseHandle(h);
      return failure("cannot read", path, err);
    }
    if (n == 0) break;
    out.append(buf, n);
  }
  ::CloseHandle(h);
  return out;
}

base::Status replaceFileAtomically(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = directoryOf(path);
  const auto slash = path.find_last_of("/\\");
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // Unique per process and call, so concurrent writers never share a temporary file.
  const std::string tmp =
      dir + "\\" + name + ".tmp" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(counter.fetch_add(1));
  const std::wstring wtmp = systemPath(tmp);
  HANDLE h = ::CreateFileW(wtmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failure("cannot create", tmp, ::GetLastError());
  DWORD err = 0;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (err == 0 && left > 0) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(left < (1u << 30) ? left : (1u << 30));
    if (!::WriteFile(h, p, want, &n, nullptr)) err = ::GetLastError();
    p += n;
    left -= n;
  }
  if (err == 0 && !::FlushFileBuffers(h)) err = ::GetLastError();
  ::CloseHandle(h);
  // The temporary file was hidden only while it was incomplete.
  if (err == 0 && !::SetFileAttributesW(wtmp.c_str(), FILE_ATTRIBUTE_NORMAL)) err = ::GetLastError();
  if (err == 0 &&
      !::MoveFileExW(wtmp.c_str(), systemPath(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    err = ::GetLastError();
  if (err != 0) {
    ::DeleteFileW(wtmp.c_str());
    return failure("cannot write", path, err);
  }
  return base::Status::OK();
}

// A hidden file nobody else may open while it is held, gone again when it is let go.
DirectoryLock::DirectoryLock(const std::string& dir) {
  const std::wstring lockPath = systemPath(withTrailingSeparator(dir.empty() ? "." : dir) + "~ZENTOR.LCK");
  // A minute of waiting, far more than any settings write takes; after that, as where a file
  // system refuses locks, the lock is not held.
  for (int attempt = 0; attempt < 12000; ++attempt) {
    HANDLE h = ::CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(h);
      return;
    }
    const DWORD err = ::GetLastError();
    // Held by someone else, or just let go and not yet deleted.
    if (err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) return;
    ::Sleep(5);
  }
}

DirectoryLock::~DirectoryLock() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::vector<std::string> listDirectory(const std::string& dir) {
  std::vector<std::string> out;
  std::wstring pattern = systemPath(dir);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring_view name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    out.push_back(base::fromUtf16(name));
  } while (::FindNextFileW(h, &found));
  ::FindClose(h);
  return out;
}

}  // namespace zentor::os
