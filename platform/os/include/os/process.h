// The running process as the operating system sees it.
#pragma once

#include <string>
#include <vector>

namespace zentor::os {

// Ends this process at once, the way a power cut or a killed task would: no destructors, no
// flushing of buffers, nothing written after this point. For the crash-test hooks only.
[[noreturn]] void killThisProcess();

// The program's arguments after its name, in UTF-8 like every string of ours. `argc` and `argv` are
// main's. On Windows they are read from the wide command line instead: main's argv holds them in
// the ANSI code page there, which turns a name like "Müller" into other bytes or loses letters.
std::vector<std::string> programArguments(int argc, char** argv);

// Whether the standard stream `fd` (0, 1 or 2) is a terminal, where a person can answer a question
// or watch a progress line being rewritten. Windows' own check also says yes for the NUL device.
bool isTerminal(int fd);

// The full path of the running executable in UTF-8, whatever the command line called it (a link,
// a name found through PATH, a relative path); empty when the system does not tell.
std::string executablePath();

// While it lives, a Windows console attached to standard output or error shows our UTF-8 text as
// UTF-8: by default it reads it in the console's OEM code page, and "Müller" comes out as "MÃ¼ller".
// The console's own code page is put back at the end, since it outlives us in the shell that
// started us. Pipes and files get the bytes unchanged either way; elsewhere this does nothing.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;

 private:
  unsigned previous_ = 0;  // the code page to put back, 0 when nothing was changed
};

}  // namespace zentor::os
