#include <gtest/gtest.h>

#include <cstdlib>

#include "os/process.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#endif

// The guard only acts on Windows consoles; elsewhere there is nothing to look at.
namespace zentor::os {
namespace {

#ifdef _WIN32
// Standard output pointed at a console of this process for the length of a test, and back.
class ConsoleOnStdout {
 public:
  ConsoleOnStdout() {
    if (isTerminal(1)) {
      ok_ = true;
      return;
    }
    if (::GetConsoleWindow() == nullptr && !::AllocConsole() && ::GetConsoleOutputCP() == 0) return;
    // Read access too: a console handle without it cannot be asked for its mode.
    const int con = ::_open("CONOUT$", _O_RDWR);
    if (con < 0) return;
    saved_ = ::_dup(1);
    ok_ = saved_ >= 0 && ::_dup2(con, 1) == 0;
    ::_close(con);
  }
  ~ConsoleOnStdout() {
    if (saved_ >= 0) {
      ::_dup2(saved_, 1);
      ::_close(saved_);
    }
  }
  bool ok() const { return ok_; }

 private:
  int saved_ = -1;
  bool ok_ = false;
};

TEST(Utf8Console, AConsoleShowsUtf8WhileTheGuardLivesAndGetsItsCodePageBack) {
  ConsoleOnStdout console;
  if (!console.ok() || !isTerminal(1)) {
    if (std::getenv("ZENTOR_TEST_NEEDS_CONSOLE") != nullptr) FAIL() << "no console, although the run gave one";
    GTEST_SKIP() << "no console to be had here";
  }
  ASSERT_TRUE(::SetConsoleOutputCP(850));
  {
    const Utf8Console utf8;
    EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  }
  EXPECT_EQ(::GetConsoleOutputCP(), 850u);

  // A console that already shows UTF-8 is left as it is, also when the guard ends.
  ASSERT_TRUE(::SetConsoleOutputCP(CP_UTF8));
  { const Utf8Console utf8; }
  EXPECT_EQ(::GetConsoleOutputCP(), static_cast<UINT>(CP_UTF8));
  ::SetConsoleOutputCP(850);
}

// Output to a pipe or a file, as under ctest, is no console: the guard changes nothing there.
TEST(Utf8Console, OutputThatIsNoConsoleIsLeftAlone) {
  if (isTerminal(1) || isTerminal(2)) GTEST_SKIP() << "standard output is a console";
  const UINT before = ::GetConsoleOutputCP();
  { const Utf8Console utf8; }
  EXPECT_EQ(::GetConsoleOutputCP(), before);
}
#endif

}  // namespace
}  // namespace zentor::os
