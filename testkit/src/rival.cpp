#include "testkit/rival.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace zentor::testkit {

Pipe::Pipe() {
  if (::pipe(fd_) != 0) throw std::runtime_error("pipe failed");
}

Pipe::~Pipe() {
  ::close(fd_[0]);
  ::close(fd_[1]);
}

void Pipe::send(char c) {
  if (::write(fd_[1], &c, 1) != 1) std::perror("pipe write");
}

char Pipe::wait() {
  char c = 0;
  return ::read(fd_[0], &c, 1) == 1 ? c : 0;
}

Barrier::Barrier() {
  if (::pipe(fd_) != 0) throw std::runtime_error("pipe failed");
}

Barrier::~Barrier() {
  release();
  if (fd_[0] >= 0) ::close(fd_[0]);
}

void Barrier::waitInChild() {
  ::close(fd_[1]);
  fd_[1] = -1;
  char c;
  while (::read(fd_[0], &c, 1) > 0) {
  }
}

void Barrier::release() {
  if (fd_[1] >= 0) ::close(fd_[1]);
  fd_[1] = -1;
}

pid_t spawn(const std::function<int()>& body) {
  // Buffered output would otherwise be written twice, once by each process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int rc = 99;
    try {
      rc = body();
    } catch (...) {
      rc = 98;
    }
    ::_exit(rc);
  }
  return pid;
}

std::vector<pid_t> spawn(int n, const std::function<int(int)>& body) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) pids.push_back(spawn([&body, i] { return body(i); }));
  return pids;
}

int join(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int> joinAll(const std::vector<pid_t>& pids) {
  std::vector<int> codes;
  for (pid_t p : pids) codes.push_back(join(p));
  return codes;
}

}  // namespace zentor::testkit
