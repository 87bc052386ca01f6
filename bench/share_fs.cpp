// share_fs: a pass-through file system that behaves like a file server as far as timing goes.
//
//   share_fs BACKING_DIR MOUNT_POINT [--delay-us N] [-- fuse options]
//
// Every call that reaches it waits N microseconds (default 300, a round trip on a good office
// network) before it does its work on BACKING_DIR, and is counted by kind. Nothing is cached in
// the kernel: attributes and names time out at once and every read and write goes through, as
// on a share that several stations have open, where the client may not keep what it read.
// Byte-range locks and flock pass through to the backing files, one open file description per
// open of the mount, so two processes on the mount exclude each other as on a local disk.
//
// The counts are the text of the file ".share-calls" in the mount's root: "<kind> <count>" per
// line. Calls on that file are neither counted nor delayed, so a script can read it between the
// phases of a benchmark. The program runs in the foreground until the mount is unmounted
// (fusermount3 -u MOUNT_POINT) or it is stopped with SIGINT/SIGTERM.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum Kind {
  kGetattr,
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kFlush,
  kRelease,
  kFsync,
  kTruncate,
  kLock,
  kFlock,
  kUnlink,
  kRename,
  kReaddir,
  kStatfs,
  kOther,
  kKinds
};
const char* const kKindNames[kKinds] = {"getattr", "open",    "create",   "read", "write", "flush",
                                        "release", "fsync",   "truncate", "lock", "flock", "unlink",
                                        "rename",  "readdir", "statfs",   "other"};

std::atomic<unsigned long long> gCounts[kKinds];
int gBacking = -1;  // the backing directory
long gDelayUs = 300;

bool isCountsFile(const char* path) { return path != nullptr && std::strcmp(path, "/.share-calls") == 0; }

// The round trip. A sleep, not a spin: a server's latency costs the station no CPU time.
void roundTrip(Kind k) {
  gCounts[k].fetch_add(1, std::memory_order_relaxed);
  if (gDelayUs <= 0) return;
  timespec ts{gDelayUs / 1000000, (gDelayUs % 1000000) * 1000};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

// Paths relative to the backing directory; the root is ".".
std::string rel(const char* path) {
  while (*path == '/') ++path;
  return *path ? std::string(path) : std::string(".");
}

std::string countsText() {
  std::string out;
  for (int k = 0; k < kKinds; ++k)
    out += std::string(kKindNames[k]) + " " + std::to_string(gCounts[k].load(std::memory_order_relaxed)) + "\n";
  return out;
}

int sfGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (isCountsFile(path)) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = 4096;
    return 0;
  }
  roundTrip(kGetattr);
  int r = fi != nullptr ? fstat(static_cast<int>(fi->fh), st)
                        : fstatat(gBacking, rel(path).c_str(), st, AT_SYMLINK_NOFOLLOW);
  return r == -1 ? -errno : 0;
}

int sfAccess(const char* path, int mask) {
  if (isCountsFile(path)) return 0;
  roundTrip(kOther);
  return faccessat(gBacking, rel(path).c_str(), mask, 0) == -1 ? -errno : 0;
}

// A directory's listing comes from a descriptor of its own taken at opendir: with nullpath_ok
// the listing calls get no path.
int sfOpendir(const char* path, fuse_file_info* fi) {
  roundTrip(kOther);
  int fd = openat(gBacking, rel(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd == -1) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int sfReleasedir(const char*, fuse_file_info* fi) {
  close(static_cast<int>(fi->fh));
  return 0;
}

int sfReaddir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
  roundTrip(kReaddir);
  int fd = openat(static_cast<int>(fi->fh), ".", O_RDONLY | O_DIRECTORY);
  if (fd == -1) return -errno;
  DIR* d = fdopendir(fd);
  if (d == nullptr) {
    int e = errno;
    close(fd);
    return -e;
  }
  while (dirent* e = readdir(d)) {
    struct stat st;
    std::memset(&st, 0, sizeof st);
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  closedir(d);
  return 0;
}

int sfMkdir(const char* path, mode_t mode) {
  roundTrip(kOther);
  return mkdirat(gBacking, rel(path).c_str(), mode) == -1 ? -errno : 0;
}

int sfRmdir(const char* path) {
  roundTrip(kOther);
  return unlinkat(gBacking, rel(path).c_str(), AT_REMOVEDIR) == -1 ? -errno : 0;
}

int sfUnlink(const char* path) {
  roundTrip(kUnlink);
  return unlinkat(gBacking, rel(path).c_str(), 0) == -1 ? -errno : 0;
}

int sfRename(const char* from, const char* to, unsigned int flags) {
  roundTrip(kRename);
  return renameat2(gBacking, rel(from).c_str(), gBacking, rel(to).c_str(), flags) == -1 ? -errno : 0;
}

int sfChmod(const char* path, mode_t mode, fuse_file_info* fi) {
  roundTrip(kOther);
  int r = fi != nullptr ? fchmod(static_cast<int>(fi->fh), mode) : fchmodat(gBacking, rel(path).c_str(), mode, 0);
  return r == -1 ? -errno : 0;
}

int sfTruncate(const char* path, off_t size, fuse_file_info* fi) {
  roundTrip(kTruncate);
  if (fi != nullptr) return ftruncate(static_cast<int>(fi->fh), size) == -1 ? -errno : 0;
  int fd = openat(gBacking, rel(path).c_str(), O_WRONLY);
  if (fd == -1) return -errno;
  int r = ftruncate(fd, size) == -1 ? -errno : 0;
  close(fd);
  return r;
}

int sfUtimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
  roundTrip(kOther);
  int r = fi != nullptr ? futimens(static_cast<int>(fi->fh), tv) : utimensat(gBacking, rel(path).c_str(), tv, 0);
  return r == -1 ? -errno : 0;
}

int sfOpen(const char* path, fuse_file_info* fi) {
  fi->direct_io = 1;
  if (isCountsFile(path)) {
    fi->fh = static_cast<uint64_t>(-1);
    return 0;
  }
  roundTrip(kOpen);
  int fd = openat(gBacking, rel(path).c_str(), fi->flags & ~O_NOFOLLOW);
  if (fd == -1) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int sfCreate(const char* path, mode_t mode, fuse_file_info* fi) {
  roundTrip(kCreate);
  int fd = openat(gBacking, rel(path).c_str(), fi->flags | O_CREAT, mode);
  if (fd == -1) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int sfRead(const char*, char* buf, size_t size, off_t off, fuse_file_info* fi) {
  if (fi->fh == static_cast<uint64_t>(-1)) {
    const std::string text = countsText();
    if (off >= static_cast<off_t>(text.size())) return 0;
    size_t n = std::min(size, text.size() - static_cast<size_t>(off));
    std::memcpy(buf, text.data() + off, n);
    return static_cast<int>(n);
  }
  roundTrip(kRead);
  ssize_t r = pread(static_cast<int>(fi->fh), buf, size, off);
  return r == -1 ? -errno : static_cast<int>(r);
}

int sfWrite(const char*, const char* buf, size_t size, off_t off, fuse_file_info* fi) {
  roundTrip(kWrite);
  ssize_t r = pwrite(static_cast<int>(fi->fh), buf, size, off);
  return r == -1 ? -errno : static_cast<int>(r);
}

int sfStatfs(const char*, struct statvfs* st) {
  roundTrip(kStatfs);
  return fstatvfs(gBacking, st) == -1 ? -errno : 0;
}

int sfFlush(const char*, fuse_file_info* fi) {
  if (fi->fh == static_cast<uint64_t>(-1)) return 0;
  roundTrip(kFlush);
  return 0;
}

int sfRelease(const char*, fuse_file_info* fi) {
  if (fi->fh == static_cast<uint64_t>(-1)) return 0;
  roundTrip(kRelease);
  close(static_cast<int>(fi->fh));
  return 0;
}

int sfFsync(const char*, int dataOnly, fuse_file_info* fi) {
  roundTrip(kFsync);
  int fd = static_cast<int>(fi->fh);
  return (dataOnly ? fdatasync(fd) : fsync(fd)) == -1 ? -errno : 0;
}

int sfFallocate(const char*, int mode, off_t off, off_t len, fuse_file_info* fi) {
  roundTrip(kOther);
  return fallocate(static_cast<int>(fi->fh), mode, off, len) == -1 ? -errno : 0;
}

// Every open of the mount has a backing descriptor of its own, and its byte-range locks are
// open-file-description locks on it: so locks of different opens exclude each other whichever
// process made them, and the opens of one process holding the same file once (as both engines
// do) keep the rules of process-owned locks as well.
int sfLock(const char*, fuse_file_info* fi, int cmd, struct flock* fl) {
  roundTrip(kLock);
  int ofd = cmd == F_GETLK ? F_OFD_GETLK : cmd == F_SETLKW ? F_OFD_SETLKW : F_OFD_SETLK;
  struct flock l = *fl;
  l.l_pid = 0;
  if (fcntl(static_cast<int>(fi->fh), ofd, &l) == -1) return -errno;
  if (cmd == F_GETLK) {
    *fl = l;
    if (l.l_type != F_UNLCK) fl->l_pid = -1;
  }
  return 0;
}

int sfFlock(const char*, fuse_file_info* fi, int op) {
  roundTrip(kFlock);
  return flock(static_cast<int>(fi->fh), op) == -1 ? -errno : 0;
}

void* sfInit(fuse_conn_info*, fuse_config* cfg) {
  // Nothing the kernel could answer itself: each stat, name and byte goes to the "server".
  cfg->attr_timeout = 0;
  cfg->entry_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  cfg->kernel_cache = 0;
  cfg->use_ino = 1;
  // Opens keep their backing descriptor, so a file renamed over or removed while open goes on
  // working through it, as on a server.
  cfg->hard_remove = 1;
  cfg->nullpath_ok = 1;
  return nullptr;
}

[[noreturn]] void usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "share_fs: %s\n", why);
  std::fprintf(stderr, "usage: share_fs BACKING_DIR MOUNT_POINT [--delay-us N] [-- fuse options]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> pos;
  std::vector<std::string> extra;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--delay-us") {
      if (i + 1 >= argc) usage("--delay-us wants a number");
      char* end = nullptr;
      gDelayUs = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || gDelayUs < 0 || gDelayUs > 1000000) usage("--delay-us wants 0 to 1000000");
    } else if (a == "--") {
      for (++i; i < argc; ++i) extra.emplace_back(argv[i]);
    } else if (a == "-h" || a == "--help") {
      usage(nullptr);
    } else {
      pos.emplace_back(a);
    }
  }
  if (pos.size() != 2) usage("give the backing directory and the mount point");
  gBacking = open(pos[0].c_str(), O_RDONLY | O_DIRECTORY);
  if (gBacking == -1) {
    std::fprintf(stderr, "share_fs: %s: %s\n", pos[0].c_str(), std::strerror(errno));
    return 2;
  }

  fuse_operations ops;
  std::memset(&ops, 0, sizeof ops);
  ops.getattr = sfGetattr;
  ops.access = sfAccess;
  ops.opendir = sfOpendir;
  ops.releasedir = sfReleasedir;
  ops.readdir = sfReaddir;
  ops.mkdir = sfMkdir;
  ops.rmdir = sfRmdir;
  ops.unlink = sfUnlink;
  ops.rename = sfRename;
  ops.chmod = sfChmod;
  ops.truncate = sfTruncate;
  ops.utimens = sfUtimens;
  ops.open = sfOpen;
  ops.create = sfCreate;
  ops.read = sfRead;
  ops.write = sfWrite;
  ops.statfs = sfStatfs;
  ops.flush = sfFlush;
  ops.release = sfRelease;
  ops.fsync = sfFsync;
  ops.fallocate = sfFallocate;
  ops.lock = sfLock;
  ops.flock = sfFlock;
  ops.init = sfInit;

  std::vector<std::string> args = {"share_fs", pos[1], "-f", "-o", "fsname=zentor-share,noatime"};
  for (auto& e : extra) args.push_back(e);
  std::vector<char*> cargs;
  for (auto& s : args) cargs.push_back(s.data());
  cargs.push_back(nullptr);
  return fuse_main(static_cast<int>(args.size()), cargs.data(), &ops, nullptr);
}
