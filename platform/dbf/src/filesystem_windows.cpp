// The Windows file system behind FileSystem::defaultFileSystem().
//
// A shared open lets others read, write and rename; an exclusive open shares only renaming and
// deleting, so Windows itself refuses it while any other handle has the file and refuses every
// other open while it is held: the same rule the flock gives on POSIX, checked by the system in
// one step with the open.
//
// LockFileEx locks belong to the handle, which is what the engine needs, but they differ from the
// POSIX locks the engine was written against: Windows stacks a second lock of a range instead of
// treating it as held, cannot change a shared lock into an exclusive one, and unlocks only exactly
// the range that was locked. Each handle therefore remembers its ranges and gives the engine the
// POSIX behaviour on top of them.
//
// Two more differences are made up for here. Windows deletes a file that is still open only when
// its last handle closes, keeping the name taken until then, where POSIX frees it at once: a file
// is therefore renamed aside before it is deleted. And an exclusive open keeps out even the other
// opens of the same process, where the flock leaves plain opens alone: a plain open for reading of
// a file this process holds exclusively (a backup copying the tables its own run holds) gets a
// duplicate of the exclusive handle.
//
// Windows enforces byte locks against reads and writes of other handles. The engine's lock bytes
// lie far beyond any data except the memo file's first byte, whose lock is held only for the
// moment a memo is written: a read refused by a lock is tried again for a while.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwctype>
#include <mutex>
#include <vector>

#include "base/strings.h"
#include "base/utf16.h"
#include "dbf/filesystem.h"

namespace zentor::dbf {
namespace {

std::string errorText(DWORD err) {
  wchar_t* buf = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
      MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n > 0 ? base::fromUtf16(std::wstring_view(buf, n)) : std::string();
  if (buf) ::LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return (text.empty() ? "error" : text) + " (Windows error " + std::to_string(err) + ")";
}

std::string describe(const std::string& what, const std::string& path, DWORD err) {
  return what + " " + path + ": " + errorText(err);
}

Status windowsStatus(const std::string& what, const std::string& path, DWORD err) {
  switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Status::NoSpace(describe(what, path, err));
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return Status::NotFound(describe(what, path, err));
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Status::Locked(describe(what, path, err));
    default:
      return Status::IoError(describe(what, path, err));
  }
}

// The name Windows gets for `path`: UTF-16, made full (so that "." and ".." are resolved before
// the extended-length prefix turns off that processing) and prefixed against the path limit.
std::wstring systemPath(const std::string& path) {
  const std::wstring wide = base::toUtf16(path.empty() ? "." : path);
  DWORD need = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (need == 0) return wide;
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return wide;
  full.resize(got);
  return base::extendedLengthPath(full);
}

// A name beside `path` for moving it out of the way; unique in this process and among processes.
std::wstring asideOf(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  return path + L".~" + std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(counter.fetch_add(1));
}

// The exclusive handles this process holds, under the full name each was opened by (upper case,
// as Windows compares names).
class ExclusiveHandles {
 public:
  static std::wstring key(std::wstring path) {
    for (wchar_t& c : path) c = static_cast<wchar_t>(std::towupper(c));
    return path;
  }
  void add(const std::wstring& path, HANDLE h) {
    std::lock_guard<std::mutex> lock(m_);
    held_.emplace_back(key(path), h);
  }
  void remove(HANDLE h) {
    std::lock_guard<std::mutex> lock(m_);
    held_.erase(std::remove_if(held_.begin(), held_.end(), [h](const auto& e) { return e.second == h; }), held_.end());
  }
  // A handle for reading the file an exclusive handle of ours has open under `path`, or
  // INVALID_HANDLE_VALUE. The caller checks that the path still names that file.
  HANDLE duplicateForReading(const std::wstring& path) {
    const std::wstring k = key(path);
    std::lock_guard<std::mutex> lock(m_);
    for (const auto& [name, h] : held_) {
      HANDLE dup = INVALID_HANDLE_VALUE;
      if (name == k &&
          ::DuplicateHandle(::GetCurrentProcess(), h, ::GetCurrentProcess(), &dup, FILE_GENERIC_READ, FALSE, 0))
        return dup;
    }
    return INVALID_HANDLE_VALUE;
  }

 private:
  std::mutex m_;
  std::vector<std::pair<std::wstring, HANDLE>> held_;
};

ExclusiveHandles& exclusiveHandles() {
  static ExclusiveHandles all;
  return all;
}

OVERLAPPED at(uint64_t off) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(off & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(off >> 32);
  return o;
}

class WindowsFile final : public File {
 public:
  WindowsFile(std::string path, HANDLE h, bool exclusive = false)
      : File(std::move(path)), h_(h), exclusive_(exclusive) {}
  ~WindowsFile() override {
    if (exclusive_) exclusiveHandles().remove(h_);
    ::CloseHandle(h_);  // closing releases the handle's locks
  }

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    int refusals = 0;
    while (done < n) {
      OVERLAPPED o = at(off + done);
      DWORD r = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
      if (!::ReadFile(h_, p + done, want, &r, &o)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_HANDLE_EOF) break;
        // A writer holds the memo file's first byte for the moment of a write; wait it out.
        if (err == ERROR_LOCK_VIOLATION && ++refusals < 2000) {
          ::Sleep(1);
          continue;
        }
        *got = done;
        return windowsStatus("cannot read", path(), err);
      }
      if (r == 0) break;
      done += r;
    }
    *got = done;
    return Status::OK();
  }

  Status write(uint64_t off, const void* buf, size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    int refusals = 0;
    while (done < n) {
      OVERLAPPED o = at(off + done);
      DWORD w = 0;
      const DWORD want = static_cast<DWORD>(std::min<size_t>(n - done, 1u << 30));
      if (!::WriteFile(h_, p + done, want, &w, &o)) {
        const DWORD err = ::GetLastError();
        if (err == ERROR_LOCK_VIOLATION && ++refusals < 2000) {
          ::Sleep(1);
          continue;
        }
        if (err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL)
          return Status::NoSpace(describe("cannot write", path(), err));
        return Status::IoError(describe("cannot write", path(), err));
      }
      if (w == 0) return Status::IoError("cannot write " + path() + ": short write");
      done += w;
    }
    return Status::OK();
  }

  Status size(uint64_t* out) override {
    LARGE_INTEGER s;
    if (!::GetFileSizeEx(h_, &s)) return windowsStatus("cannot stat", path(), ::GetLastError());
    *out = static_cast<uint64_t>(s.QuadPart);
    return Status::OK();
  }

  Status truncate(uint64_t size) override {
    FILE_END_OF_FILE_INFO info{};
    info.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info))
      return windowsStatus("cannot truncate", path(), ::GetLastError());
    return Status::OK();
  }

  Status sync() override {
    if (!::FlushFileBuffers(h_)) {
      const DWORD err = ::GetLastError();
      // A handle opened for reading only has nothing of its own to flush.
      if (err == ERROR_ACCESS_DENIED) return Status::OK();
      return windowsStatus("cannot sync", path(), err);
    }
    return Status::OK();
  }

  Status lock(uint64_t off, uint64_t len, LockType type, bool wait) override {
    auto held = find(off, len);
    if (held != ranges_.end()) {
      if (held->type == LockType::kExclusive || type == LockType::kShared) return Status::OK();
      // Shared to exclusive: Windows cannot convert, so the shared lock goes first, as a POSIX
      // conversion may also let another waiter in between.
      if (Status st = release(held); !st.ok()) return st;
    }
    DWORD flags = type == LockType::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!wait) flags |= LOCKFILE_FAIL_IMMEDIATELY;
    OVERLAPPED o = at(off);
    if (!::LockFileEx(h_, flags, 0, static_cast<DWORD>(len & 0xFFFFFFFFu), static_cast<DWORD>(len >> 32), &o)) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING)
        return Status::Locked("range " + std::to_string(off) + "+" + std::to_string(len) + " of " + path() +
                              " is locked by another handle");
      return windowsStatus("cannot lock", path(), err);
    }
    ranges_.push_back(Range{off, len, type});
    return Status::OK();
  }

  Status unlock(uint64_t off, uint64_t len) override {
    // As on POSIX: every range of this handle inside the span goes, and a span without any is fine.
    Status result;
    for (size_t i = ranges_.size(); i-- > 0;) {
      const Range& r = ranges_[i];
      if (r.off >= off && r.off + r.len <= off + len) {
        Status st = release(ranges_.begin() + static_cast<std::ptrdiff_t>(i));
        if (!st.ok() && result.ok()) result = st;
      }
    }
    return result;
  }

 private:
  struct Range {
    uint64_t off, len;
    LockType type;
  };

  std::vector<Range>::iterator find(uint64_t off, uint64_t len) {
    return std::find_if(ranges_.begin(), ranges_.end(), [&](const Range& r) { return r.off == off && r.len == len; });
  }

  Status release(std::vector<Range>::iterator it) {
    OVERLAPPED o = at(it->off);
    const BOOL ok =
        ::UnlockFileEx(h_, 0, static_cast<DWORD>(it->len & 0xFFFFFFFFu), static_cast<DWORD>(it->len >> 32), &o);
    const DWORD err = ok ? 0 : ::GetLastError();
    ranges_.erase(it);
    if (!ok && err != ERROR_NOT_LOCKED) return windowsStatus("cannot unlock", path(), err);
    return Status::OK();
  }

  HANDLE h_;
  bool exclusive_;
  std::vector<Range> ranges_;
};

struct Identity {
  DWORD volume = 0, high = 0, low = 0;
  bool operator==(const Identity&) const = default;
};

bool identityOf(HANDLE h, Identity* out) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(h, &info)) return false;
  *out = Identity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return true;
}

// Whether `path` still names the file `h` has open. Asks for no access, so no share mode stands in
// the way.
bool stillNamed(HANDLE h, const std::wstring& path) {
  Identity held, named;
  if (!identityOf(h, &held)) return true;  // nothing to compare: take the handle as it is
  HANDLE n = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (n == INVALID_HANDLE_VALUE) return false;
  const bool same = identityOf(n, &named) && named == held;
  ::CloseHandle(n);
  return same;
}

class WindowsFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, const FileOpenOptions& opts) override {
    // A pack renames its new files over the old ones; whoever opened the old file just before
    // would work on a file nobody else sees any more. So the path is looked at again after the open.
    for (int attempt = 0;; ++attempt) {
      bool replaced = false;
      auto f = openOnce(path, opts, &replaced);
      if (!replaced || attempt == 100) return f;
    }
  }

  bool exists(const std::string& path) override {
    return ::GetFileAttributesW(systemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
  }

  Status remove(const std::string& path) override {
    // Renamed aside first, so that the name is free at once even while some handle still has the
    // file (a reindex removes the index of a table another station has open, and builds it anew
    // once nobody has). The file itself goes with its last handle.
    const std::wstring p = systemPath(path);
    const std::wstring aside = asideOf(p);
    if (::MoveFileExW(p.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
      if (::DeleteFileW(aside.c_str())) return Status::OK();
      const DWORD err = ::GetLastError();
      ::MoveFileExW(aside.c_str(), p.c_str(), MOVEFILE_WRITE_THROUGH);  // the file back under its name
      return windowsStatus("cannot remove", path, err);
    }
    if (!::DeleteFileW(p.c_str())) return windowsStatus("cannot remove", path, ::GetLastError());
    return Status::OK();
  }

  Status rename(const std::string& from, const std::string& to) override {
    // A name that changes only its case names the same file to Wine, which then does nothing;
    // through a name of its own the new spelling holds everywhere.
    if (from != to && base::upperAscii(from) == base::upperAscii(to)) {
      const std::string between = from + ".~case";
      if (Status st = move(from, between); !st.ok()) return st;
      return move(between, to);
    }
    return move(from, to);
  }

  // MOVEFILE_WRITE_THROUGH has made every rename durable already, and Windows has no call that
  // flushes a directory's entries on their own.
  Status syncDirectory(const std::string& dir) override {
    (void)dir;
    return Status::OK();
  }

  Result<std::vector<std::string>> list(const std::string& dir) override {
    std::wstring pattern = systemPath(dir);
    if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    std::vector<std::string> names;
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_FILE_NOT_FOUND) return names;  // an empty directory
      return windowsStatus("cannot list", dir, err);
    }
    do {
      const std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      names.push_back(base::fromUtf16(name));
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return names;
  }

  Status makeDirectory(const std::string& path) override {
    const std::wstring p = systemPath(path);
    if (::CreateDirectoryW(p.c_str(), nullptr)) return Status::OK();
    const DWORD err = ::GetLastError();
    const DWORD attrs = ::GetFileAttributesW(p.c_str());
    if (err == ERROR_ALREADY_EXISTS && attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY))
      return Status::OK();
    return windowsStatus("cannot create directory", path, err);
  }

 private:
  Status move(const std::string& from, const std::string& to) {
    const std::wstring wfrom = systemPath(from), wto = systemPath(to);
    if (::MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      return Status::OK();
    DWORD err = ::GetLastError();
    // Windows replaces no file that is open, even by handles that allow renaming it, as a pack's
    // own handles on the old files do. Such a file can still be renamed out of the way and
    // deleted (it goes when its last handle closes). A crash in between leaves the new file
    // under its own name and none under the old one, which the pack's switch file puts right.
    if ((err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION) &&
        ::GetFileAttributesW(wto.c_str()) != INVALID_FILE_ATTRIBUTES) {
      const std::wstring aside = asideOf(wto);
      if (::MoveFileExW(wto.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        if (::MoveFileExW(wfrom.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH)) {
          ::DeleteFileW(aside.c_str());
          return Status::OK();
        }
        err = ::GetLastError();
        ::MoveFileExW(aside.c_str(), wto.c_str(), MOVEFILE_WRITE_THROUGH);  // the old file back
      }
    }
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
      return Status::NotFound(describe("cannot rename", from, err));
    return windowsStatus("cannot rename " + from + " to", to, err);
  }

  Result<std::unique_ptr<File>> openOnce(const std::string& path, const FileOpenOptions& opts, bool* replaced) {
    const std::wstring p = systemPath(path);
    const DWORD access = opts.readOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Deleting and renaming stay allowed beside every handle, as on POSIX: a pack renames its new
    // files over the old ones it holds exclusively, and whoever still has an old one notices it by
    // the check below. Sharing nothing else keeps every other open out while an exclusive handle
    // is held, and an exclusive open out while any other handle reads or writes.
    const DWORD share = opts.share == FileOpenOptions::Share::kExclusive
                            ? FILE_SHARE_DELETE
                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    DWORD disposition = OPEN_EXISTING;
    if (opts.create && !opts.readOnly) disposition = opts.truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE h = ::CreateFileW(p.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD err = ::GetLastError();
      if (err == ERROR_SHARING_VIOLATION && opts.share == FileOpenOptions::Share::kNone && opts.readOnly) {
        HANDLE dup = exclusiveHandles().duplicateForReading(p);
        if (dup != INVALID_HANDLE_VALUE && stillNamed(dup, p)) return std::unique_ptr<File>(new WindowsFile(path, dup));
        if (dup != INVALID_HANDLE_VALUE) ::CloseHandle(dup);
      }
      if (err == ERROR_SHARING_VIOLATION)
        return Status::Locked(path + (opts.share == FileOpenOptions::Share::kExclusive
                                          ? " is open by another handle"
                                          : " is open exclusively by another handle"));
      return windowsStatus("cannot open", path, err);
    }
    if (opts.share != FileOpenOptions::Share::kNone && !stillNamed(h, p)) {
      ::CloseHandle(h);
      *replaced = true;
      return Status::Locked(path + " was replaced while it was being opened");
    }
    const bool exclusive = opts.share == FileOpenOptions::Share::kExclusive;
    if (exclusive) exclusiveHandles().add(p, h);
    return std::unique_ptr<File>(new WindowsFile(path, h, exclusive));
  }
};

}  // namespace

FileSystem& FileSystem::defaultFileSystem() {
  static WindowsFileSystem fs;
  return fs;
}

}  // namespace zentor::dbf
