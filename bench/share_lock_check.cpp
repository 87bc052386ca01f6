// share_lock_check DIR: two processes on the files of DIR must exclude each other's locks.
//
// Written for the simulated share (share_fs), whose locks must reach the backing files as a
// server's do: a child takes the kinds of lock the engines take (an open-file-description byte
// lock at the header byte, a process-owned one at a record byte, a shared flock of the open),
// and the parent, a second process, must be refused each conflicting one and granted it once the
// child is gone. Exit status 0 when every check held, 1 with a line per failure otherwise.

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int gFailures = 0;

void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "share_lock_check: %s (%s)\n", what, std::strerror(errno));
  ++gFailures;
}

bool byteLock(int fd, int cmd, off_t at, short type) {
  struct flock l;
  std::memset(&l, 0, sizeof l);
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  return fcntl(fd, cmd, &l) == 0;
}

constexpr off_t kHeaderByte = 0x7FFFFFFE;
constexpr off_t kRecordByte = 0x7FFFFFFE - 5;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: share_lock_check DIR\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/LOCKS.DBF";
  int made = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (made == -1 || write(made, "x", 1) != 1) {
    std::fprintf(stderr, "share_lock_check: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  close(made);

  int ready[2], done[2];
  if (pipe(ready) != 0 || pipe(done) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    int fd = open(path.c_str(), O_RDWR);
    bool ok = fd != -1 && flock(fd, LOCK_SH | LOCK_NB) == 0 && byteLock(fd, F_OFD_SETLK, kHeaderByte, F_WRLCK) &&
              byteLock(fd, F_SETLK, kRecordByte, F_WRLCK);
    char c = ok ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(done[0], &c, 1) < 0) _exit(1);  // holds everything until the parent has tried
    _exit(ok ? 0 : 1);
  }
  char c = 'n';
  expect(read(ready[0], &c, 1) == 1 && c == 'y', "the first process could not take its locks");

  int fd = open(path.c_str(), O_RDWR);
  expect(fd != -1, "second open");
  expect(!byteLock(fd, F_OFD_SETLK, kHeaderByte, F_WRLCK), "header byte granted to a second process");
  expect(!byteLock(fd, F_SETLK, kHeaderByte, F_RDLCK), "header byte granted shared to a second process");
  expect(!byteLock(fd, F_OFD_SETLK, kRecordByte, F_WRLCK), "record byte granted to a second process");
  expect(byteLock(fd, F_OFD_SETLK, kRecordByte + 1, F_WRLCK), "a free byte beside the held ones refused");
  expect(flock(fd, LOCK_EX | LOCK_NB) != 0, "exclusive flock granted beside a shared one");
  expect(flock(fd, LOCK_SH | LOCK_NB) == 0, "shared flock refused beside a shared one");
  flock(fd, LOCK_UN);
  struct flock probe;
  std::memset(&probe, 0, sizeof probe);
  probe.l_type = F_WRLCK;
  probe.l_start = kHeaderByte;
  probe.l_len = 1;
  expect(fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK, "the held header byte not reported");

  if (write(done[1], "x", 1) != 1) return 1;
  int status = 0;
  waitpid(child, &status, 0);
  expect(byteLock(fd, F_OFD_SETLKW, kHeaderByte, F_WRLCK), "header byte still held after the first process ended");
  expect(byteLock(fd, F_OFD_SETLK, kRecordByte, F_WRLCK), "record byte still held after the first process ended");
  expect(flock(fd, LOCK_EX | LOCK_NB) == 0, "exclusive flock refused after the first process ended");
  close(fd);
  unlink(path.c_str());
  return gFailures == 0 ? 0 : 1;
}
