// The POSIX side of the file helpers; files_windows.cpp is the same for Windows.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "os/files.h"

namespace zentor::os {
namespace {

std::string errnoText(int err) { return std::strerror(err); }

// ENOSPC and EDQUOT both count as a full disk, so reaching a quota also reports NoSpace.
base::Status failure(const std::string& what, const std::string& path, int err) {
  std::string msg = what + " " + path + ": " + errnoText(err);
  if (err == ENOSPC || err == EDQUOT) return base::Status::NoSpace(msg);
  return base::Status::IoError(msg);
}

// Examples: "cfg" gives ".", "/cfg" gives "/", and "a/b/cfg" gives "a/b".
std::string directoryOf(const std::string& path) {
  const auto slash = path.find_last_of(kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Loops because write may take fewer bytes than asked. EINTR retries; any other error returns
// false and leaves errno for the caller.
bool writeAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool isAbsolutePath(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string workingDirectory() {
  std::string cwd(PATH_MAX, '\0');
  // getcwd fails, for example, for a path longer than PATH_MAX or a removed directory; "." is
  // returned then.
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return ".";
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return cwd;
}

bool pathExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

base::Result<std::string> readWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // ENOTDIR is also NotFound: some component of the path is a file, so the path cannot exist.
    if (err == ENOENT || err == ENOTDIR) return base::Status::NotFound(path + " does not exist");
    return failure("cannot open", path, err);
  }
  std::string out;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return failure("cannot read", path, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

base::Status replaceFileAtomically(const std::string& path, std::string_view bytes) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = directoryOf(path);
  const std::string base =
      path.substr(path.find_last_of(kPathSeparator) == std::string::npos ? 0 : path.find_last_of(kPathSeparator) + 1);
  // Hidden, and unique per process and call, so concurrent writers never share a temporary file.
  const std::string tmp =
      dir + "/." + base + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter.fetch_add(1));
  // Only an existing file's bits are copied over, by fchmod; a new file keeps what open's 0666 and
  // the umask give it.
  mode_t mode = 0666;
  struct stat st {};
  const bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed) mode = st.st_mode & 07777;

  // O_EXCL refuses to reuse a leftover file of the same name.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure("cannot create", tmp, errno);
  int err = 0;
  if (!writeAll(fd, bytes)) err = errno;
  if (err == 0 && existed && ::fchmod(fd, mode) != 0) err = errno;
  // The data is flushed before the rename, so the name never points at content that is not yet on
  // disk.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  // close is always called; its error counts only when nothing failed before.
  if (::close(fd) != 0 && err == 0) err = errno;
  // rename within one directory swaps path to the new content in a single step.
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    return failure("cannot write", path, err);
  }
  return base::Status::OK();
}

DirectoryLock::DirectoryLock(const std::string& dir) {
  // An empty dir means the working directory, as in listDirectory.
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  int rc;
  // flock waits until the lock is free and is retried when a signal interrupts it. Any other
  // refusal leaves held() false.
  do {
    rc = ::flock(fd, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

DirectoryLock::~DirectoryLock() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));  // closing the descriptor releases the flock
}

std::vector<std::string> listDirectory(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return out;
  // Entries come in readdir's order, unsorted.
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    out.emplace_back(name);
  }
  ::closedir(d);
  return out;
}

}  // namespace zentor::os
