// Where the program lies, as a POSIX system tells it; globals_windows.cpp asks Windows.
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "app/globals.h"
#include "base/strings.h"

namespace zentor::app {

std::string detectProgramDirectory() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string argv0 = raw.substr(0, raw.find('\0'));
  if (argv0.find('/') == std::string::npos) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
      const std::string exe(buf, static_cast<size_t>(n));
      if (base::upperAscii(exe.substr(exe.find_last_of('/') + 1)) == base::upperAscii(argv0)) argv0 = exe;
    }
  }
  std::string commandLine = argv0.find(' ') == std::string::npos ? argv0 : "\"" + argv0 + "\"";
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  } else {
    cwd.assign(1, '.');  // not = ".": GCC 12 then warns falsely (-Wrestrict) once this is inlined
  }
  const bool marker = ::access(std::string(kPosixMarkerFile).c_str(), F_OK) == 0;
  return findProgramDirectory(PathStyle::kPosix, marker, commandLine, cwd);
}

}  // namespace zentor::app
