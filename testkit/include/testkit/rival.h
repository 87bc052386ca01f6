// Rival processes: a test forks a second "workstation" and steps it through a scenario over
// one-byte pipes.
#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace zentor::testkit {

// A one-byte channel between a test and its forked rival: send() a tag, wait() for it. Create it
// before the fork so that both sides hold both ends.
class Pipe {
 public:
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void send(char c);
  char wait();  // blocks; 0 when the other end closed

 private:
  int fd_[2];
};

// Lets forked children start together: each blocks in waitInChild() until the parent calls
// release(), which closes the pipe (so a parent that fails on its way releases them as well).
class Barrier {
 public:
  Barrier();
  ~Barrier();
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;
  void waitInChild();
  void release();

 private:
  int fd_[2] = {-1, -1};
};

// Runs `body` in a forked child; its return value is the exit status (98 when it throws). The
// child never returns into the test framework.
pid_t spawn(const std::function<int()>& body);
// Forks `n` children running body(0) .. body(n - 1), each as spawn() runs its body.
std::vector<pid_t> spawn(int n, const std::function<int(int)>& body);
// The exit status of the child, or -1 when it did not exit normally.
int join(pid_t pid);
// join() of every child, in order.
std::vector<int> joinAll(const std::vector<pid_t>& pids);

}  // namespace zentor::testkit
