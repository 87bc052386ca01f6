// Rival processes: a test starts a second "workstation" and steps it through a scenario over
// one-byte pipes.
//
// Two ways to start one. On POSIX systems a test may fork and run a closure (spawn). A closure
// cannot cross into a new process on Windows, so a rival that runs there is a named function of the
// test program (ZENTOR_RIVAL), started with startRival(): the test program is started once more,
// finds the function by its name and runs only it, with the arguments the test gave as strings.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>

#include <functional>
#endif

namespace zentor::testkit {

// A one-byte channel between a test and its rival: send() a tag, wait() for it. Create it before
// starting the rival; a forked rival holds both ends already, a started one gets them by
// Pipe(token()) from its arguments.
class Pipe {
 public:
  Pipe();
  // The pipe a parent created, in a rival started with startRival.
  explicit Pipe(const std::string& token);
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void send(char c);
  char wait();  // blocks; 0 when the other end closed
  // Closes the sending end in this process (after starting the rivals that send): wait() then
  // gives 0 once every rival holding it has ended, instead of blocking for ever.
  void closeSending();
  // Names both ends for a rival started with startRival.
  std::string token() const;

 private:
  std::intptr_t end_[2];  // read, write: descriptors or Windows handles
};

// A rival's entry point: returns its exit status; `args` are what startRival was given.
using RivalMain = int (*)(const std::vector<std::string>& args);

// Enters a rival under its name; the registration is a static object, see ZENTOR_RIVAL.
struct RivalRegistration {
  RivalRegistration(const char* name, RivalMain main);
};

#define ZENTOR_RIVAL(name)                                                           \
  static int name(const std::vector<std::string>& args);                             \
  static const ::zentor::testkit::RivalRegistration name##Registration(#name, name); \
  static int name(const std::vector<std::string>& args)

// A started rival process: a pid, or a Windows process handle.
struct Rival {
  std::intptr_t process = -1;
};

// Starts this test program again running only the rival `name` with `args`.
Rival startRival(const std::string& name, const std::vector<std::string>& args);
// The rival's exit status (98 when it threw, 97 when no rival has that name), or -1 when it did not
// exit normally (killed).
int join(Rival& rival);
// Kills the rival at once, as a power cut would, and reaps it: then join()'s answer, -1 unless the
// rival had ended by itself before.
int kill(Rival& rival);
// Whether the rival is still running.
bool running(const Rival& rival);

// In a rival: ends this process with `status` once `limit` has passed, so that a rival that never
// finishes fails its test instead of hanging it.
void endAfter(std::chrono::seconds limit, int status);

#if defined(_WIN32)
// One argument of a command line for CreateProcessW, quoted so that the started program's parser
// reads `arg` back exactly.
std::wstring quotedArgument(const std::string& arg);
#endif

#if !defined(_WIN32)
// Starts the rival `name` of another test program: `command` runs it (the program, or a launcher
// and the program, such as scripts/wine-run.sh and a Windows build of a test).
Rival startRivalOf(const std::vector<std::string>& command, const std::string& name,
                   const std::vector<std::string>& args);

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
#endif

}  // namespace zentor::testkit
