#include <windows.h>

#include "os/process.h"

namespace zentor::os {

// 137 is what a shell reports for a process killed by SIGKILL, so callers read both alike.
void killThisProcess() {
  ::TerminateProcess(::GetCurrentProcess(), 137);
  for (;;) ::Sleep(INFINITE);  // TerminateProcess on ourselves does not return
}

}  // namespace zentor::os
