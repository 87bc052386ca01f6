// The running executable's own path, as the programs use it to find the files installed with them.
#include "os/process.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "os/files.h"

namespace zentor::os {
namespace {

TEST(ExecutablePath, NamesThisTestProgramByItsFullPath) {
  const std::string exe = executablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(isAbsolutePath(exe)) << exe;
  EXPECT_TRUE(pathExists(exe)) << exe;
  EXPECT_EQ(exe.find('\\'), std::string::npos) << exe;
  const std::string name = base::upperAscii(exe.substr(exe.find_last_of('/') + 1));
  EXPECT_TRUE(name == "OS_PROCESS" || name == "OS_PROCESS.EXE") << exe;
}

}  // namespace
}  // namespace zentor::os
