#include <signal.h>
#include <unistd.h>

#include "os/process.h"

namespace zentor::os {

void killThisProcess() {
  ::kill(::getpid(), SIGKILL);
  ::_exit(137);  // not reached: SIGKILL cannot be caught
}

}  // namespace zentor::os
