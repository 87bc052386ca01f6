// The pieces of an installed program: its shipped files found from the executable, the data folder
// each user chose and remembers, and the choice of the program directory at start.
#include "app/installation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "os/files.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::app {
namespace {

using testkit::ScratchDir;
using testkit::writeFile;

// Writes an empty file, creating its directories.
void place(const ScratchDir& root, const std::string& relative) {
  // Building the path with std::filesystem and handing writeFile its generic_string gives forward
  // slashes, so the same relative names in the cases serve on any platform.
  const std::filesystem::path p = std::filesystem::path(root.path()) / relative;
  std::filesystem::create_directories(p.parent_path());
  writeFile(p.generic_string(), "");
}

// Each case lays out empty files under a fresh root and asks for reports and help from the
// executable path alone. The expectations show the rules: a share/zentor tree wins although a
// reports folder with AUFTRAG.RPT also sits beside the binary, names match in any case, the
// executable's own folder can be the reports directory, a build tool finds reports one level up,
// and a reports folder without AUFTRAG.RPT counts as nothing shipped.
TEST(ShippedDirectory, FindsReportsAndHelpOfEachLayout) {
  struct Case {
    const char* name;
    std::vector<const char*> files;
    const char* exe;
    const char* reports;  // relative to the scratch root; "" for none
    const char* help;
  };
  const Case cases[] = {
      {"package",
       {"usr/bin/zentor", "usr/share/zentor/reports/AUFTRAG.RPT", "usr/share/zentor/help/index.html",
        "usr/bin/reports/AUFTRAG.RPT"},
       "usr/bin/zentor",
       "usr/share/zentor/reports/",
       "usr/share/zentor/help/"},
      {"unpacked download, names in another case",
       {"zentor/zentorctl.exe", "zentor/reports/auftrag.rpt"},
       "zentor/zentorctl.exe",
       "zentor/reports/",
       ""},
      {"one directory",
       {"inst/zentor", "inst/AUFTRAG.RPT", "inst/help/index.html"},
       "inst/zentor",
       "inst/",
       "inst/help/"},
      {"tool of a build tree",
       {"build/cli/zentorctl", "build/reports/AUFTRAG.RPT"},
       "build/cli/zentorctl",
       "build/reports/",
       ""},
      {"nothing shipped", {"bare/zentor", "bare/reports/OTHER.RPT"}, "bare/zentor", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir root;
    for (const char* f : c.files) place(root, f);
    const std::string exe = root.file(c.exe);
    EXPECT_EQ(shippedDirectory(Shipped::kReports, exe), *c.reports ? root.file(c.reports) : "");
    EXPECT_EQ(shippedDirectory(Shipped::kHelp, exe), *c.help ? root.file(c.help) : "");
  }
  // Without an executable path there is nothing to search from, and the result is empty.
  EXPECT_EQ(shippedDirectory(Shipped::kReports, ""), "");
}

TEST(DataFolderSetting, IsRememberedPerSettingsFileAndReadBackAsWritten) {
  ScratchDir home;
  const std::string settings = home.file(".config/zentor/zentor.conf");
  // A settings file that does not exist yet reads as no choice, as does an empty settings path.
  EXPECT_EQ(rememberedDataFolder(settings), std::nullopt);  // never chosen
  EXPECT_EQ(rememberedDataFolder(""), std::nullopt);

  // The settings directory is made as needed; umlauts and blanks stay as they are.
  ASSERT_TRUE(rememberDataFolder(settings, "/mnt/büro/Lumo Zentor").ok());
  // Reading back adds a trailing slash to the folder as written.
  EXPECT_EQ(rememberedDataFolder(settings), std::optional<std::string>("/mnt/büro/Lumo Zentor/"));
  ASSERT_TRUE(rememberDataFolder(settings, "/srv/zentor/").ok());
  EXPECT_EQ(rememberedDataFolder(settings), std::optional<std::string>("/srv/zentor/"));

  // Another user's file is another choice.
  const std::string other = home.file("other/zentor.conf");
  EXPECT_EQ(rememberedDataFolder(other), std::nullopt);

  // Edited by hand: CR LF, any case of the key, blanks and tabs around the value, comments.
  writeFile(settings, "; meine Wahl\r\n\r\n datenordner =\t/daten/firma \r\n");
  EXPECT_EQ(rememberedDataFolder(settings), std::optional<std::string>("/daten/firma/"));
  writeFile(settings, "DATENORDNER=\r\n");
  EXPECT_EQ(rememberedDataFolder(settings), std::nullopt);

  // What cannot be one line is refused and changes nothing.
  writeFile(settings, "DATENORDNER=/alt\n");
  // A value holding a line break would write a second DATENORDNER line; it is refused like an
  // empty folder, and the hand-written /alt is still read back afterwards.
  EXPECT_FALSE(rememberDataFolder(settings, "/a\nDATENORDNER=/b").ok());
  EXPECT_FALSE(rememberDataFolder(settings, "").ok());
  EXPECT_EQ(rememberedDataFolder(settings), std::optional<std::string>("/alt/"));
  EXPECT_FALSE(rememberDataFolder("", "/srv/zentor").ok());
}

#ifndef _WIN32
// Sets an environment variable (or removes it for nullptr) for the length of a test.
class EnvVar {
 public:
  // The old value is copied into a string before setenv runs, since the pointer getenv returned
  // may not survive a change of the environment; the optional keeps unset apart from set to empty.
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvVar() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  std::optional<std::string> old_;
};

// The expectations: XDG_CONFIG_HOME is used only when set, non-empty and absolute; otherwise HOME
// plus .config is used, a trailing slash on HOME is not doubled, and with HOME unset or empty
// there is no settings file, shown as an empty string.
TEST(DataFolderSetting, LivesInTheUsersConfigurationDirectory) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/x/cfg", "/home/anna", "/x/cfg/zentor/zentor.conf"},
      {nullptr, "/home/anna/", "/home/anna/.config/zentor/zentor.conf"},
      {"", "/home/anna", "/home/anna/.config/zentor/zentor.conf"},
      {"relativ/cfg", "/home/anna", "/home/anna/.config/zentor/zentor.conf"},  // not a valid XDG value
      {nullptr, nullptr, ""},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    EnvVar xdg("XDG_CONFIG_HOME", c.xdg);
    EnvVar home("HOME", c.home);
    EXPECT_EQ(userSettingsFile(), c.expected);
  }
}
#endif

TEST(ProgramDirectory, ABuildTreeOrGivenDirectoryWinsThenTheRememberedFolder) {
  ScratchDir beside, remembered, gone;
  // The company list is written in mixed case here and in capitals below, so it is found in any
  // case.
  writeFile(remembered.file("Firmen.txt"), "MODUS=MEHRFIRMEN\r\nFIRMA=1;1;A\r\n");
  const std::optional<std::string> none;

  // A given directory wins without being checked, as /given/ does not exist.
  auto d = decideProgramDirectory(std::string("/given/"), beside.dir(), remembered.dir());
  EXPECT_EQ(d.source, HomeSource::kGiven);
  EXPECT_EQ(d.directory, "/given/");

  // No company list beside the program: the user's folder, whichever workstation asks.
  d = decideProgramDirectory(none, beside.dir(), remembered.dir());
  EXPECT_EQ(d.source, HomeSource::kRemembered);
  EXPECT_EQ(d.directory, remembered.dir());

  // Once the program's directory holds its own company list, it wins over the remembered folder.
  writeFile(beside.file("FIRMEN.TXT"), "MODUS=EINZELFIRMA\r\nFIRMA=1;1;B\r\n");
  d = decideProgramDirectory(none, beside.dir(), remembered.dir());
  EXPECT_EQ(d.source, HomeSource::kBesideProgram);
  EXPECT_EQ(d.directory, beside.dir());

  // A remembered folder without a company list (a share not mounted) is asked for again, named.
  d = decideProgramDirectory(none, gone.dir(), gone.file("nicht-da/"));
  EXPECT_EQ(d.source, HomeSource::kAsk);
  EXPECT_EQ(d.directory, "");
  EXPECT_EQ(d.unreachable, gone.file("nicht-da/"));
  d = decideProgramDirectory(none, gone.dir(), none);
  EXPECT_EQ(d.source, HomeSource::kAsk);
  EXPECT_EQ(d.unreachable, "");
}

// The steps build on each other: a missing name, the empty folder, a foreign file, the file
// itself, and finally a lower-case company list, which outranks the foreign file still lying
// there.
TEST(DataFolder, TellsWhatAFolderHolds) {
  ScratchDir dir;
  EXPECT_EQ(inspectDataFolder(dir.file("neu")), FolderState::kMissing);
  EXPECT_EQ(inspectDataFolder(dir.dir()), FolderState::kEmpty);
  writeFile(dir.file("notiz.txt"), "x");
  EXPECT_EQ(inspectDataFolder(dir.dir()), FolderState::kOtherFiles);
  EXPECT_EQ(inspectDataFolder(dir.file("notiz.txt")), FolderState::kNotADirectory);
  writeFile(dir.file("firmen.txt"), "");
  EXPECT_EQ(inspectDataFolder(dir.dir()), FolderState::kRegistry);
}

// Paths are judged after collapsing repeated slashes and resolving dot-dot, so a climb back into
// /usr is refused; matching is by whole component, so usrdata and a usr below /home pass, and
// relative paths are not refused.
TEST(DataFolder, TheInstalledSystemIsNoDataFolder) {
  const std::pair<const char*, bool> cases[] = {
      {"/usr/share/zentor", true},
      {"/usr", true},
      {"/usr/", true},
      {"/", true},
      {"//etc//x", true},
      {"/home/a/../../usr/x", true},
      {"/home/anna/Zentor", false},
      {"/srv/usrdata", false},
      {"/mnt/buero", false},
      {"/home/./usr", false},
      {"relativ/usr", false},
  };
  for (const auto& [folder, refused] : cases) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(isInstallationFolder(folder), refused);
  }
}

TEST(DataFolder, FirstCompanyMakesAMultiCompanyList) {
  ScratchDir dir;
  ASSERT_EQ(createFirstCompany(dir.path(), "  Bäckerei Korn  "), std::nullopt);
  auto loaded = CompanyRegistry::load(dir.dir());
  ASSERT_TRUE(loaded.ok()) << registryErrorText(loaded.error);
  // Even a single first company makes a list in multi-company mode, numbered 01 with Mandant 1.
  EXPECT_EQ(loaded.registry->mode(), RegistryMode::kMulti);
  EXPECT_EQ(loaded.registry->displayLines(), std::vector<std::string>{"01 Bäckerei Korn"});
  EXPECT_EQ(loaded.registry->entries().front().nMandant, 1);

  ScratchDir empty;
  // A name of blanks only is refused before anything is written, so no company list appears in any
  // case of its name.
  const auto refused = createFirstCompany(empty.dir(), " ");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->kind, RegistryError::Kind::kEmptyName);
  EXPECT_FALSE(os::existsIgnoringCase(empty.dir(), kRegistryFileName));
}

}  // namespace
}  // namespace zentor::app
