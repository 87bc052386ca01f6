// Starting zentorctl from the tests on Linux: fork and exec, the output through pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "support/cli_support.h"
#include "support/company_support.h"

namespace zentor::cli::test {

RunResult runZentorctl(const std::vector<std::string>& args, const RunOptions& options) {
  RunResult r;
  int outPipe[2], errPipe[2];
  if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
    ADD_FAILURE() << "pipe failed";
    return r;
  }
  std::vector<char*> argv;
  std::string prog = ZENTORCTL_PATH;
  argv.push_back(prog.data());
  // execv wants char* rather than const char*, so the arguments are copied and pointed at; copies
  // and prog must stay alive until execv.
  std::vector<std::string> copies(args);
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // In the child, standard input reads from /dev/null, so any read sees the end of input at
    // once.
    const int nothing = ::open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, 0);
    // /dev/full takes no byte: every write fails with "no space left on device".
    const int full = options.failingOutput ? ::open("/dev/full", O_WRONLY) : -1;
    // With failingOutput, standard output goes to /dev/full; otherwise, or when /dev/full cannot
    // be opened, it goes to the pipe.
    dup2(full >= 0 ? full : outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The original pipe descriptors are no longer needed once duplicated onto 1 and 2.
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    execv(prog.c_str(), argv.data());
    // A failed execv ends the child with 127, which the test sees as the exit code; _exit skips
    // the exit handlers copied from the test process.
    _exit(127);
  }
  // The parent closes its write ends, so each read returns 0 once the child has closed its own.
  close(outPipe[1]);
  close(errPipe[1]);
  // Both pipes are drained together: a child that fills one while we block on the other would
  // never finish.
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&r.out, &r.err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    // poll waits with no timeout and is retried when a signal interrupts it.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

int pdfPages(const std::string& path) {
  // The path is put in single quotes for the shell.
  const std::string cmd = "pdfinfo '" + path + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return -1;
  char line[512];
  int pages = -1;
  while (fgets(line, sizeof line, p) != nullptr) {
    // Stops at the "Pages:" line; pages stays -1 when pdfinfo prints none.
    if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
  }
  pclose(p);
  return pages;
}

std::string captureOutput(const std::string& command) {
  std::string text;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
  pclose(p);
  return text;
}

// -layout keeps the page's columns, and "-" sends the text to standard output.
std::string pdfText(const std::string& path) { return captureOutput("pdftotext -layout '" + path + "' - 2>/dev/null"); }

void detachStandardInput() {
  // Replaces the test process's own standard input, which every child then inherits.
  const int fd = ::open("/dev/null", O_RDONLY);
  if (fd >= 0) {
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
  }
}

}  // namespace zentor::cli::test
