/*
 * POSIX side of the rivals and of forked helpers. startRival runs the program again from
 * /proc/self/exe with the rival flag, the rival's name and its arguments, and join, kill and
 * running act on the returned pid. A Pipe's descriptors survive exec, so a rival rebuilds it from
 * token() and exchanges single bytes with the test. A Barrier holds forked children in waitInChild
 * until the parent releases it. spawn forks children that run a function in place, and
 * join/joinAll collect their exit codes.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "rival_platform.h"
#include "testkit/rival.h"

namespace zentor::testkit {

std::vector<std::string> commandLineArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  // Each argument ends in a NUL, so "prog\0--zentor-rival\0x\0" yields three entries and the last
  // NUL ends the loop without an empty one.
  for (size_t pos = 0; pos < raw.size();) {
    const size_t end = raw.find('\0', pos);
    args.push_back(raw.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return args;
}

// The descriptors stay open across exec, so a started rival finds them under the same numbers.
Pipe::Pipe() {
  int fd[2];
  if (::pipe(fd) != 0) throw std::runtime_error("pipe failed");
  end_[0] = fd[0];
  end_[1] = fd[1];
}

Pipe::Pipe(const std::string& token) {
  // Reads the "read:write" form that token() writes, for example "5:6"; any other text throws.
  if (std::sscanf(token.c_str(), "%td:%td", &end_[0], &end_[1]) != 2) throw std::runtime_error("bad pipe " + token);
}

Pipe::~Pipe() {
  ::close(static_cast<int>(end_[0]));
  // The write end is -1 once closeSending has closed it.
  if (end_[1] != -1) ::close(static_cast<int>(end_[1]));
}

void Pipe::closeSending() {
  // The reader's wait() sees end of file only after every process has closed its copy of this end.
  if (end_[1] != -1) ::close(static_cast<int>(end_[1]));
  end_[1] = -1;
}

void Pipe::send(char c) {
  if (::write(static_cast<int>(end_[1]), &c, 1) != 1) std::perror("pipe write");
}

char Pipe::wait() {
  char c = 0;
  // Returns 0 on end of file and on error alike, so a sent '\0' looks the same as a closed pipe.
  return ::read(static_cast<int>(end_[0]), &c, 1) == 1 ? c : 0;
}

std::string Pipe::token() const { return std::to_string(end_[0]) + ":" + std::to_string(end_[1]); }

Rival startRivalOf(const std::vector<std::string>& command, const std::string& name,
                   const std::vector<std::string>& args) {
  std::vector<std::string> all = command;
  all.push_back(kRivalFlag);
  all.push_back(name);
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `all`, which must stay alive until execv.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(nullptr);  // buffered output would otherwise be written twice
  const pid_t pid = ::fork();
  // In the child, exit status 96 marks a failed exec, apart from the 97 (unknown rival) and 98
  // (exception) that the dispatch returns.
  if (pid == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(96);
  }
  // A failed fork gives pid -1, which join and kill then report as -1.
  return Rival{pid};
}

Rival startRival(const std::string& name, const std::vector<std::string>& args) {
  return startRivalOf({"/proc/self/exe"}, name, args);
}

int join(Rival& rival) {
  // Reset so that a second join or kill returns -1 instead of waiting again.
  if (rival.process == -1) return -1;  // waitpid(-1) would take any child
  const int rc = join(static_cast<pid_t>(rival.process));
  rival.process = -1;
  return rc;
}

int kill(Rival& rival) {
  if (rival.process == -1) return -1;
  ::kill(static_cast<pid_t>(rival.process), SIGKILL);
  return join(rival);
}

bool running(const Rival& rival) {
  siginfo_t info{};
  // WNOWAIT leaves the child waitable for join. si_pid stays 0 while it has not exited, and a
  // waitid error, such as an already reaped child, counts as not running.
  if (::waitid(P_PID, static_cast<id_t>(rival.process), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return false;
  return info.si_pid == 0;
}

Barrier::Barrier() {
  if (::pipe(fd_) != 0) throw std::runtime_error("pipe failed");
}

Barrier::~Barrier() {
  release();
  // Destruction releases any children still waiting.
  if (fd_[0] >= 0) ::close(fd_[0]);
}

void Barrier::waitInChild() {
  ::close(fd_[1]);
  fd_[1] = -1;
  char c;
  // read returns 0 only when every write end is closed.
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
    // _exit skips the atexit handlers and stdio flushing that belong to the parent.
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
  // Child i gets index i. With n=3 the children run body(0), body(1) and body(2), and their pids
  // come back in that order.
  for (int i = 0; i < n; ++i) pids.push_back(spawn([&body, i] { return body(i); }));
  return pids;
}

int join(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child ended by a signal gives -1, the same as a failed waitpid.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<int> joinAll(const std::vector<pid_t>& pids) {
  std::vector<int> codes;
  for (pid_t p : pids) codes.push_back(join(p));
  return codes;
}

}  // namespace zentor::testkit
