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

int join(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zentor::testkit
