// The POSIX file system behind FileSystem::defaultFileSystem().
//
// Byte-range locks are open-file-description locks: they belong to the open file, not to the
// process, so two handles of one process exclude each other and closing one handle leaves the
// other's locks alone. The whole-file share lock taken at open is an flock, which is per open file
// description as well and independent of the byte-range locks.
#include <dirent.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dbf/filesystem.h"

namespace zentor::dbf {
namespace {

std::string describe(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

Status errnoStatus(const std::string& what, const std::string& path, int err) {
  if (err == ENOSPC || err == EDQUOT) return Status::NoSpace(describe(what, path, err));
  if (err == ENOENT) return Status::NotFound(describe(what, path, err));
  if (err == EAGAIN || err == EACCES || err == EWOULDBLOCK) return Status::Locked(describe(what, path, err));
  return Status::IoError(describe(what, path, err));
}

// File systems whose files live in this machine's page cache alone, so that a shared mapping
// shows every process's writes the moment they are made. Network file systems (NFS, SMB, FUSE)
// keep caches of their own and are left out, as is anything not named here.
bool localFileSystem(long type) {
  switch (static_cast<unsigned long>(type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // f2fs
      return true;
    default:
      return false;
  }
}

// A view of a file's head faults (SIGBUS) once another program cuts the file below it: the kernel
// has no bytes left to show. Our own engine never cuts an index below its header while it is open,
// but another program beside us may rebuild the file, and a look at the counter must then fail
// like a short read instead of ending the process. A copy out of a view runs under a per-thread
// jump target; the handler jumps back to it, and hands every other SIGBUS on to whatever handled
// it before.
// volatile: the compiler must not drop or move the stores around the copy, which it sees no use of.
thread_local sigjmp_buf* volatile tViewGuard = nullptr;
struct sigaction gBusBefore;

void onBus(int sig, siginfo_t* info, void* ctx) {
  if (sigjmp_buf* guard = tViewGuard) {
    tViewGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  if (gBusBefore.sa_flags & SA_SIGINFO) {
    gBusBefore.sa_sigaction(sig, info, ctx);
  } else if (gBusBefore.sa_handler != SIG_IGN && gBusBefore.sa_handler != SIG_DFL) {
    gBusBefore.sa_handler(sig);
  } else {
    ::signal(SIGBUS, SIG_DFL);
    ::raise(SIGBUS);
  }
}

void guardViews() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa {};
    sa.sa_sigaction = onBus;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER: the jump out of the handler skips the mask's restore, so the signal must not be
    // blocked while the handler runs.
    sa.sa_flags = SA_SIGINFO | SA_NODEFER;
    ::sigaction(SIGBUS, &sa, &gBusBefore);
  });
}

// Copies n bytes of a view; false when the file no longer has them. The barriers keep the
// compiler from moving the copy out from between the guard's setting and clearing.
bool copyGuarded(const volatile uint8_t* from, uint8_t* out, size_t n) {
  sigjmp_buf here;
  if (sigsetjmp(here, 0) != 0) return false;
  tViewGuard = &here;
  asm volatile("" ::: "memory");
  std::memcpy(out, const_cast<const uint8_t*>(from), n);
  asm volatile("" ::: "memory");
  tViewGuard = nullptr;
  return true;
}

class PosixFile final : public File {
 public:
  PosixFile(std::string path, int fd) : File(std::move(path)), fd_(fd) {}
  ~PosixFile() override {
    if (view_) ::munmap(view_, viewLen_);
    if (map_) ::munmap(map_, mapLen_);
    if (fd_ >= 0) ::close(fd_);
  }

  const volatile uint8_t* viewHead(size_t n) override {
    if (view_) return n <= viewLen_ ? static_cast<const volatile uint8_t*>(view_) : nullptr;
    if (n == 0 || !viewable()) return nullptr;
    struct stat st;
    if (::fstat(fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < n) return nullptr;
    guardViews();
    void* p = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
      noView_ = true;
      return nullptr;
    }
    view_ = p;
    viewLen_ = n;
    return static_cast<const volatile uint8_t*>(view_);
  }

  bool readView(size_t off, void* out, size_t n) override {
    if (!view_ || off > viewLen_ || n > viewLen_ - off) return false;
    return copyGuarded(static_cast<const volatile uint8_t*>(view_) + off, static_cast<uint8_t*>(out), n);
  }

  bool readMapped(uint64_t off, void* out, size_t n) override {
    if (off > mapSize_ || n > mapSize_ - off) {
      if (!mapTo(off + n)) return false;
    }
    return copyGuarded(static_cast<const volatile uint8_t*>(map_) + off, static_cast<uint8_t*>(out), n);
  }

  Status read(uint64_t off, void* buf, size_t n, size_t* got) override {
    auto* p = static_cast<char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return Status::IoError(describe("cannot read", path(), errno));
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::OK();
  }

  Status write(uint64_t off, const void* buf, size_t n) override {
    const auto* p = static_cast<const char*>(buf);
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(off + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        int err = errno;
        if (err == ENOSPC || err == EDQUOT) return Status::NoSpace(describe("cannot write", path(), err));
        return Status::IoError(describe("cannot write", path(), err));
      }
      if (r == 0) return Status::IoError("cannot write " + path() + ": short write");
      done += static_cast<size_t>(r);
    }
    return Status::OK();
  }

  Status size(uint64_t* out) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Status::IoError(describe("cannot stat", path(), errno));
    *out = static_cast<uint64_t>(st.st_size);
    return Status::OK();
  }

  Status truncate(uint64_t size) override {
    if (size < mapSize_) mapSize_ = size;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno == EINTR) continue;
      return errnoStatus("cannot truncate", path(), errno);
    }
    return Status::OK();
  }

  Status sync() override {
    while (::fdatasync(fd_) != 0) {
      if (errno == EINTR) continue;
      return errnoStatus("cannot sync", path(), errno);
    }
    return Status::OK();
  }

  Status lock(uint64_t off, uint64_t len, LockType type, bool wait) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type == LockType::kShared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    for (;;) {
      if (::fcntl(fd_, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return Status::OK();
      int err = errno;
      if (err == EINTR) continue;
      if (err == EAGAIN || err == EACCES)
        return Status::Locked("range " + std::to_string(off) + "+" + std::to_string(len) + " of " + path() +
                              " is locked by another handle");
      return Status::IoError(describe("cannot lock", path(), err));
    }
  }

  Status unlock(uint64_t off, uint64_t len) override {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    while (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
      if (errno == EINTR) continue;
      return Status::IoError(describe("cannot unlock", path(), errno));
    }
    return Status::OK();
  }

 private:
  // Whether views of this file show every write at once; asked of the file system once.
  bool viewable() {
    if (viewChecked_) return !noView_;
    viewChecked_ = true;
    struct statfs fs;
    noView_ = ::fstatfs(fd_, &fs) != 0 || !localFileSystem(static_cast<long>(fs.f_type));
    return !noView_;
  }

  // Makes the mapping reach at least `end`, when the file does. It is made larger than the file,
  // so that a file others append to is mapped anew only now and then; pages past the end fault,
  // and the guarded copy reports that as bytes the file lacks.
  bool mapTo(uint64_t end) {
    if (!viewable()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size < end) return false;
    if (size > mapLen_) {
      const uint64_t page = 65536;
      const uint64_t want = (size + size / 2 + (1u << 20) + page - 1) / page * page;
      if (want > SIZE_MAX) return false;
      if (map_) ::munmap(map_, mapLen_);
      map_ = nullptr;
      mapLen_ = mapSize_ = 0;
      guardViews();
      void* p = ::mmap(nullptr, static_cast<size_t>(want), PROT_READ, MAP_SHARED, fd_, 0);
      if (p == MAP_FAILED) {
        noView_ = true;
        return false;
      }
      map_ = p;
      mapLen_ = static_cast<size_t>(want);
    }
    mapSize_ = size;
    return true;
  }

  int fd_;
  void* view_ = nullptr;
  size_t viewLen_ = 0;
  bool viewChecked_ = false;
  bool noView_ = false;  // the file system offers none
  // The whole file mapped for readMapped: mapLen_ bytes, of which the first mapSize_ were in the
  // file when it last looked.
  void* map_ = nullptr;
  size_t mapLen_ = 0;
  uint64_t mapSize_ = 0;
};

class PosixFileSystem final : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, const FileOpenOptions& opts) override {
    // A pack renames new files over the old ones while holding the old ones locked; whoever opened
    // the old file just before the rename gets its lock only after the pack let go of it, and
    // would then work on a file nobody else sees any more. So the lock is taken, then the path is
    // looked at again.
    for (int attempt = 0;; ++attempt) {
      bool replaced = false;
      auto f = openOnce(path, opts, &replaced);
      if (!replaced || attempt == 100) return f;
    }
  }

  Result<std::unique_ptr<File>> openOnce(const std::string& path, const FileOpenOptions& opts, bool* replaced) {
    int flags = opts.readOnly ? O_RDONLY : O_RDWR;
    if (opts.create && !opts.readOnly) flags |= O_CREAT;
    if (opts.create && opts.truncate && !opts.readOnly) flags |= O_TRUNC;
    flags |= O_CLOEXEC;
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      int err = errno;
      if (err == ENOENT) return Status::NotFound(describe("cannot open", path, err));
      return errnoStatus("cannot open", path, err);
    }
    if (opts.share != FileOpenOptions::Share::kNone) {
      int op = (opts.share == FileOpenOptions::Share::kShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
      int rc;
      do {
        rc = ::flock(fd, op);
      } while (rc != 0 && errno == EINTR);
      if (rc != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
          return Status::Locked(path + (opts.share == FileOpenOptions::Share::kShared
                                            ? " is open exclusively by another handle"
                                            : " is open by another handle"));
        return Status::IoError(describe("cannot lock", path, err));
      }
      struct stat held, named;
      if (::fstat(fd, &held) == 0 &&
          (::stat(path.c_str(), &named) != 0 || held.st_dev != named.st_dev || held.st_ino != named.st_ino)) {
        ::close(fd);
        *replaced = true;
        return Status::Locked(path + " was replaced while it was being opened");
      }
    }
    return std::unique_ptr<File>(new PosixFile(path, fd));
  }

  bool exists(const std::string& path) override {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
  }

  Status remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return errnoStatus("cannot remove", path, errno);
    return Status::OK();
  }

  Status rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      int err = errno;
      if (err == ENOENT) return Status::NotFound(describe("cannot rename", from, err));
      return Status::IoError(describe("cannot rename " + from + " to", to, err));
    }
    return Status::OK();
  }

  Status syncDirectory(const std::string& dir) override {
    int fd;
    do {
      fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errnoStatus("cannot open directory", dir, errno);
    int rc;
    do {
      rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    int err = errno;
    ::close(fd);
    // Some file systems refuse to sync a directory; there is nothing more we could do there.
    if (rc != 0 && err != EINVAL && err != EROFS) return errnoStatus("cannot sync directory", dir, err);
    return Status::OK();
  }

  Result<std::vector<std::string>> list(const std::string& dir) override {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return errnoStatus("cannot list", dir, errno);
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
  }

  Status makeDirectory(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) == 0) return Status::OK();
    int err = errno;
    struct stat st;
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Status::OK();
    return errnoStatus("cannot create directory", path, err);
  }
};

}  // namespace

FileSystem& FileSystem::defaultFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

}  // namespace zentor::dbf
