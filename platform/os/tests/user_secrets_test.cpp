// The workstation user's secrets: stored where only the user reads them, refused when others could.
#include "os/user_secrets.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    // The file store, whatever keyring the session running the tests may have.
    setenv("ZENTOR_SECRETS", "file", 1);
#endif
  }
  void TearDown() override {
#if defined(_WIN32)
    _putenv_s("APPDATA", old_.c_str());
#else
    setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    unsetenv("ZENTOR_SECRETS");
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

#if !defined(_WIN32)
std::string secretTool(const std::string& args) {
  std::string out;
  if (FILE* p = popen(("secret-tool " + args + " 2>/dev/null").c_str(), "r")) {
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// In a desktop session with a keyring (scripts/with-keyring.sh starts one): the secret goes there,
// seen by the desktop's own tool, and no file holds it; one stored in a file before the keyring
// came is still found, and goes from the file once stored again.
TEST(UserSecretsKeyring, AreKeptInTheDesktopsKeyringAndNoFileHoldsThem) {
  if (!std::getenv("ZENTOR_TEST_KEYRING")) GTEST_SKIP() << "needs a keyring session (scripts/with-keyring.sh)";
  ASSERT_EQ(userSecretPlace(), SecretPlace::kKeyring);
  setenv("ZENTOR_SECRETS", "file", 1);
  EXPECT_EQ(userSecretPlace(), SecretPlace::kFile);
  ASSERT_TRUE(writeUserSecret("smtp-k", "alt").ok());
  unsetenv("ZENTOR_SECRETS");
  ASSERT_TRUE(std::filesystem::exists(userSecretPath("smtp-k")));
  EXPECT_EQ(readUserSecret("smtp-k").value(), "alt");
  EXPECT_EQ(secretTool("lookup name smtp-k"), "");

  ASSERT_TRUE(writeUserSecret("smtp-k", "Geheim ü 4711").ok());
  EXPECT_FALSE(std::filesystem::exists(userSecretPath("smtp-k")));
  EXPECT_EQ(readUserSecret("smtp-k").value(), "Geheim ü 4711");
  EXPECT_EQ(secretTool("lookup name smtp-k"), "Geheim ü 4711");
  ASSERT_TRUE(writeUserSecret("smtp-k", "neu").ok());
  EXPECT_EQ(secretTool("lookup name smtp-k"), "neu");  // replaced, not a second item

  ASSERT_TRUE(eraseUserSecret("smtp-k").ok());
  EXPECT_EQ(readUserSecret("smtp-k").status().code(), base::Status::Code::kNotFound);
  EXPECT_EQ(secretTool("lookup name smtp-k"), "");
  EXPECT_TRUE(eraseUserSecret("smtp-k").ok());
}
#endif

}  // namespace
}  // namespace zentor::os
