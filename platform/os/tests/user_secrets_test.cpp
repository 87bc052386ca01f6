// The workstation user's secrets: stored where only the user reads them, refused when others could.
#include "os/user_secrets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "testkit/scratch_dir.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace zentor::os {
namespace {

class UserSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(_WIN32)
    old_ = std::getenv("APPDATA") ? std::getenv("APPDATA") : "";
    _putenv_s("APPDATA", dir_.path().c_str());
#else
    old_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1);
#endif
  }
  void TearDown() override {
#if defined(_WIN32)
    _putenv_s("APPDATA", old_.c_str());
#else
    setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
#endif
  }
  testkit::ScratchDir dir_;
  std::string old_;
};

TEST_F(UserSecrets, AreStoredInTheUsersOwnFolderAndComeBack) {
  EXPECT_EQ(userConfigDirectory(), (std::filesystem::path(dir_.path()) / "zentor").string());
  EXPECT_EQ(readUserSecret("smtp-1").status().code(), base::Status::Code::kNotFound);
  ASSERT_TRUE(writeUserSecret("smtp-1", "Geheim ü 4711").ok());
  ASSERT_TRUE(writeUserSecret("smtp-1", "neu").ok());  // replaced, not appended
  auto r = readUserSecret("smtp-1");
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_EQ(r.value(), "neu");
#if !defined(_WIN32)
  struct stat st {};
  ASSERT_EQ(stat(userSecretPath("smtp-1").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir_.path() + "/zentor/secrets").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
#endif
  ASSERT_TRUE(eraseUserSecret("smtp-1").ok());
  EXPECT_EQ(readUserSecret("smtp-1").status().code(), base::Status::Code::kNotFound);
  EXPECT_TRUE(eraseUserSecret("smtp-1").ok());
}

TEST_F(UserSecrets, RefuseBadNamesAndFilesOthersMayRead) {
  for (const char* bad : {"", "../x", "a/b", "a b"}) {
    EXPECT_EQ(writeUserSecret(bad, "x").code(), base::Status::Code::kInvalidArgument) << bad;
    EXPECT_EQ(readUserSecret(bad).status().code(), base::Status::Code::kInvalidArgument) << bad;
  }
#if !defined(_WIN32)
  ASSERT_TRUE(writeUserSecret("smtp-2", "x").ok());
  ASSERT_EQ(chmod(userSecretPath("smtp-2").c_str(), 0644), 0);
  EXPECT_EQ(readUserSecret("smtp-2").status().code(), base::Status::Code::kReadOnly);
  // Storing it anew makes it the user's alone again.
  ASSERT_TRUE(writeUserSecret("smtp-2", "y").ok());
  EXPECT_EQ(readUserSecret("smtp-2").value(), "y");
#endif
}

}  // namespace
}  // namespace zentor::os
