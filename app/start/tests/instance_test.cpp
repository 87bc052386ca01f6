// The single-instance lock across processes: forked rivals that hold it or wait in their company
// selection, and the real program sitting in its selection. No QApplication is made here, so the
// forked children are plain processes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app/start/app_start.h"
#include "app/start/instance_lock.h"
#include "testkit/files.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::app::start {
namespace {

using testkit::join;
using testkit::Pipe;
using testkit::spawn;
using testkit::writeFile;

// Multi-company mode with one company, so a start that gets past the lock always reaches the
// selection.
const char* const kRegistry = "MODUS=MEHRFIRMEN\r\nFIRMA=01;1;Muster GmbH\r\n";

TEST(InstanceLock, TwoObjectsOnOneDesktopExcludeEachOtherOthersDoNot) {
  testkit::ScratchDir dir;
  // a and b share a desktop key and directory and exclude each other; `other` has a different key
  // and is independent of both.
  InstanceLock a(dir.dir(), "x11-_0"), b(dir.dir(), "x11-_0"), other(dir.dir(), "x11-_1");
  EXPECT_EQ(a.acquire(), InstanceLock::Result::kAcquired);
  EXPECT_EQ(a.acquire(), InstanceLock::Result::kAcquired);  // asking again keeps it
  EXPECT_EQ(b.acquire(), InstanceLock::Result::kHeldElsewhere);
  EXPECT_EQ(other.acquire(), InstanceLock::Result::kAcquired);
  a.release();
  // release() frees the lock at once for another object of the same key.
  EXPECT_EQ(b.acquire(), InstanceLock::Result::kAcquired);
}

TEST(InstanceLock, NoLockAtAllLetsTheProgramStart) {
  // The lock directory does not exist, so the lock cannot be taken. The check still answers "not
  // running" and shows no message, and the reason is only kept in problem(), so a missing lock
  // never blocks the start.
  InstanceLock lock("/nonexistent/zentor-locks", "x11-_0");
  base::RecordingMessageService messages;
  EXPECT_FALSE(CHKWINLIST(lock, messages));
  EXPECT_TRUE(messages.messages.empty());
  EXPECT_FALSE(lock.problem().empty());
}

TEST(InstanceLock, DesktopKeys) {
  const struct {
    const char *wayland, *x11, *platform, *key;
  } cases[] = {
      {"wayland-0", ":0", "wayland", "wayland-wayland-0"},
      {"", ":0.1", "xcb", "x11-_0"},
      {"", ":0", "xcb", "x11-_0"},
      {"", "host.example:10.0", "xcb", "x11-host.example_10"},
      {"", "", "offscreen", "offscreen"},
      {"", "", "", "console"},
  };
  // X11 displays drop the screen part after the last dot and turn the colon into an underscore.
  // For example, ":0.1" and ":0" both give "x11-_0", and "host.example:10.0" gives
  // "x11-host.example_10". Without a display the platform name is used, and with nothing at all
  // the key is "console".
  for (const auto& c : cases) EXPECT_EQ(desktopKey(c.wayland, c.x11, c.platform), c.key) << c.x11;
}

// One start in this process with the selection answered by `choose`.
struct StartRun {
  testkit::ScratchDir program;
  std::string lockDir;
  base::RecordingMessageService messages;
  // Counts the selection calls; a refused start must leave it at 0.
  int asked = 0;
  explicit StartRun(std::string locks) : lockDir(std::move(locks)) {
    writeFile(program.dir() + "FIRMEN.TXT", kRegistry);
  }
  int start() {
    StartPieces p;
    p.messages = &messages;
    p.programDir = program.dir();
    p.lockDirectory = lockDir;
    // The desktop key "offscreen" matches the key the rival children and the real program use, so
    // all of them compete for the same lock file.
    p.desktop = "offscreen";
    // The selection always cancels, so a start that gets the lock ends with kExitOk and never
    // shows the shell.
    p.chooseCompany = [this](QWidget*, const std::vector<std::string>&) -> std::optional<size_t> {
      ++asked;
      return std::nullopt;
    };
    return APP(p).START();
  }
};

TEST(InstanceLock, ARivalProcessHoldingTheLockRefusesTheStartUntilItDies) {
  testkit::ScratchDir locks;
  Pipe ready, done;
  // The child reports 'L' only after it really holds the lock; if acquire fails it returns 1
  // without sending anything.
  const pid_t rival = spawn([&] {
    InstanceLock lock(locks.dir(), "offscreen");
    if (lock.acquire() != InstanceLock::Result::kAcquired) return 1;
    ready.send('L');
    done.wait();  // until the test ends it, or forever
    return 0;
  });
  ASSERT_EQ(ready.wait(), 'L');

  StartRun second(locks.dir());
  // While the child holds the lock, this start is refused with the single "already running"
  // message and never reaches the selection.
  EXPECT_EQ(second.start(), kExitRefused);
  EXPECT_EQ(second.messages.texts(), (std::vector<std::string>{"Das Programm läuft bereits"}));
  EXPECT_EQ(second.asked, 0);

  // A holder that dies without tidying up leaves nothing behind.
  ::kill(rival, SIGKILL);
  // The test expects join to give -1 for the child ended by SIGKILL.
  EXPECT_EQ(join(rival), -1);
  // The killed holder never released its lock, yet the next start gets it: the lock ends with its
  // holder process.
  StartRun third(locks.dir());
  EXPECT_EQ(third.start(), kExitOk);
  EXPECT_EQ(third.asked, 1);
  EXPECT_TRUE(third.messages.messages.empty());
}

TEST(InstanceLock, ARivalProcessInItsCompanySelectionRefusesTheStart) {
  testkit::ScratchDir locks;
  Pipe inSelection, goOn;
  // The rival runs a whole start and blocks inside its selection after sending 'S', so it is known
  // to hold the lock while selecting. It returns 0 only if its own start then ends with kExitOk
  // and no message.
  const pid_t rival = spawn([&] {
    testkit::ScratchDir program;
    writeFile(program.dir() + "FIRMEN.TXT", kRegistry);
    base::RecordingMessageService messages;
    StartPieces p;
    p.messages = &messages;
    p.programDir = program.dir();
    p.lockDirectory = locks.dir();
    p.desktop = "offscreen";
    p.chooseCompany = [&](QWidget*, const std::vector<std::string>&) -> std::optional<size_t> {
      inSelection.send('S');
      goOn.wait();
      return std::nullopt;
    };
    const int rc = APP(p).START();
    return rc == kExitOk && messages.messages.empty() ? 0 : 1;
  });
  ASSERT_EQ(inSelection.wait(), 'S');

  StartRun second(locks.dir());
  EXPECT_EQ(second.start(), kExitRefused);
  EXPECT_EQ(second.messages.texts(), (std::vector<std::string>{"Das Programm läuft bereits"}));
  EXPECT_EQ(second.asked, 0);

  // Letting the rival cancel its selection; exit 0 shows that the refused second start did not
  // disturb it.
  goOn.send('G');
  EXPECT_EQ(join(rival), 0);
}

// Starts the built program with `args`, Qt offscreen and its runtime directory in `runtimeDir`.
pid_t startProgram(const std::vector<std::string>& args, const std::string& runtimeDir, bool quiet) {
  // Buffered stdio output is flushed before forking, so the child does not write the parent's
  // pending output a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // The parent returns the child's pid; only the child goes on to set its environment and exec the
  // program.
  if (pid != 0) return pid;
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
  if (quiet) {
    ::freopen("/dev/null", "w", stdout);
    ::freopen("/dev/null", "w", stderr);
  }
  // ZENTOR_BINARY_DIR comes from the build; the built program lies below it.
  const std::string exe = std::string(ZENTOR_BINARY_DIR) + "/app/start/zentor";
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  // argv points into `exe` and `args`, which stay alive until execv replaces the child or it
  // exits.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(exe.c_str(), argv.data());
  // This is reached only when execv failed. _exit skips the copied atexit handlers and stdio
  // buffers, and 127 is the shell's code for a command that could not run.
  _exit(127);
}

TEST(Program, HelpAndAWrongCommandLine) {
  testkit::ScratchDir runtime;
  EXPECT_EQ(join(startProgram({"--help"}, runtime.dir(), true)), kExitOk);
  // An unknown option and "--home" without its value are both usage errors.
  EXPECT_EQ(join(startProgram({"--bogus"}, runtime.dir(), true)), kExitUsage);
  EXPECT_EQ(join(startProgram({"--home"}, runtime.dir(), true)), kExitUsage);
}

TEST(Program, TheRealProgramHoldsItsLockWhileItShowsTheSelection) {
  testkit::ScratchDir runtime, program;
  ::chmod(runtime.dir().c_str(), 0700);
  writeFile(program.dir() + "FIRMEN.TXT", kRegistry);
  // The child uses the scratch runtime directory as XDG_RUNTIME_DIR, and the probe below uses that
  // same directory with the key "offscreen", so both address the same lock.
  const pid_t first = startProgram({"--home", program.dir()}, runtime.dir(), true);

  // The program cannot tell the test when it is ready, so the lock itself is watched: it is
  // taken before the selection opens and then kept while the dialog waits.
  InstanceLock probe(runtime.dir(), "offscreen");
  bool held = false;
  // Polls for up to two minutes, every 20 ms, until the lock turns out to be held by someone else.
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       std::chrono::steady_clock::now() < deadline;) {
    if (probe.acquire() == InstanceLock::Result::kHeldElsewhere) {
      held = true;
      break;
    }
    // A probe that won the lock must drop it at once, or the program itself would be refused and
    // never show its selection.
    probe.release();
    int status = 0;
    if (::waitpid(first, &status, WNOHANG) == first) break;  // ended early: no selection shown
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(held) << "the program never took its instance lock";

  StartRun second(runtime.dir());
  // The real program's lock refuses a start in this process just as the forked rival's did.
  EXPECT_EQ(second.start(), kExitRefused);
  EXPECT_EQ(second.messages.texts(), (std::vector<std::string>{"Das Programm läuft bereits"}));
  EXPECT_EQ(second.asked, 0);

  ::kill(first, SIGTERM);
  // Reaps the terminated program so no zombie stays behind; its exit status is not checked.
  join(first);
}

}  // namespace
}  // namespace zentor::app::start
