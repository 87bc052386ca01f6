// zentorctl init, and the opening of a company that every company command shares: registry,
// company choice, program directory check, preparation and data conversion.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::ScratchDir;

// The tables that a fresh company must get, each as a .DBF with its .CDX index.
const char* const kTables[] = {"KND", "KGR", "LND", "ART", "AGR", "MWS", "TXT", "AKO", "APO"};

// Puts --home and init in front of the case's own arguments.
RunResult init(const ScratchDir& home, std::vector<std::string> args) {
  args.insert(args.begin(), {"--home", home.path(), "init"});
  return runZentorctl(args);
}

// Binary mode writes the text byte for byte, with no newline translation.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class InitCommand : public ::testing::Test {
 protected:
  // Runs once for the suite: with standard input detached, no command can read a terminal answer,
  // so questions fall back to No.
  static void SetUpTestSuite() { detachStandardInput(); }
};

TEST_F(InitCommand, PreparesASingleCompanyInAnEmptyDirectory) {
  ScratchDir home;
  auto r = init(home, {"--name", "Müller & Söhne", "--mandant", "7"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("created " + home.path() + "/FIRMEN.TXT (single-company registry)\n"), std::string::npos);
  EXPECT_NE(r.out.find("registered company 01 Müller & Söhne\n"), std::string::npos);
  EXPECT_NE(r.out.find("created " + home.path() + "/FDT.INI\n"), std::string::npos);
  for (const char* t : kTables) {
    EXPECT_TRUE(fs::exists(home.file(std::string(t) + ".DBF"))) << t;
    EXPECT_TRUE(fs::exists(home.file(std::string(t) + ".CDX"))) << t;
    EXPECT_NE(r.out.find("created " + home.path() + "/" + t + ".DBF\n"), std::string::npos) << t;
  }
  EXPECT_TRUE(fs::exists(home.file("APO.FPT")));
  EXPECT_FALSE(fs::exists(home.file("KRS.DBF")));  // made when the first number is drawn
  // A fresh FDT.INI holds only the version section, with CRLF line ends.
  EXPECT_EQ(readFile(home.file("FDT.INI")), "[ZENTOR]\r\nVersion=1.5\r\n");
  // The registry stores the name as single bytes (ü as 0xFC), while the command prints it as
  // UTF-8.
  EXPECT_NE(readFile(home.file("FIRMEN.TXT")).find("MODUS=EINZELFIRMA\r\nFIRMA=01;7;M\xFCller & S\xF6hne"),
            std::string::npos);
  EXPECT_NE(
      r.out.find("company 01 Müller & Söhne ready: data in " + home.path() + "/, customers in " + home.path() + "/\n"),
      std::string::npos);
  // The created tables and indexes must pass the tool's own dbf check.
  EXPECT_EQ(runZentorctl({"dbf", "check", home.path()}).exitCode, 0);

  // Again, on the prepared company: nothing to create, nothing changed.
  const std::string registry = readFile(home.file("FIRMEN.TXT"));
  r = init(home, {});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out,
            "company 01 Müller & Söhne ready: data in " + home.path() + "/, customers in " + home.path() + "/\n");
  EXPECT_EQ(readFile(home.file("FIRMEN.TXT")), registry);
}

TEST_F(InitCommand, MultiCompanyDataGoIntoTheCompanyDirectoryAndCustomersStayShared) {
  ScratchDir home;
  auto r = init(home, {"--company", "3", "--name", "Drei"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(multi-company registry)"), std::string::npos);
  EXPECT_TRUE(fs::exists(home.file("FIRMA03/AKO.CDX")));
  EXPECT_TRUE(fs::exists(home.file("FIRMA03/FDT.INI")));
  EXPECT_TRUE(fs::exists(home.file("KND.DBF")));  // the customer tables live in the program directory
  EXPECT_FALSE(fs::exists(home.file("FIRMA03/KND.DBF")));
  EXPECT_FALSE(fs::exists(home.file("AKO.DBF")));

  // The second company is registered in the existing multi-company registry. Company 03 got the
  // default client number 1, this one the given 2.
  r = init(home, {"--company", "4", "--name", "Vier", "--mandant", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("registered company 04 Vier\n"), std::string::npos);
  EXPECT_EQ(r.out.find("created " + home.path() + "/KND.DBF"), std::string::npos);  // shared, there already
  const std::string file = readFile(home.file("FIRMEN.TXT"));
  EXPECT_NE(file.find("MODUS=MEHRFIRMEN\r\nFIRMA=03;1;Drei\r\nFIRMA=04;2;Vier"), std::string::npos);
  // company list shows the companies in registry order, as "NN name".
  EXPECT_EQ(runZentorctl({"--home", home.path(), "company", "list"}).out, "03 Drei\n04 Vier\n");
}

TEST_F(InitCommand, CustomerTablesPlacedInTheCompanyDirectoryStayThere) {
  ScratchDir home;
  ASSERT_EQ(init(home, {"--company", "1", "--name", "Eins"}).exitCode, 0);
  ASSERT_EQ(runZentorctl({"--home", home.path(), "company", "add", "2", "Zwei"}).exitCode, 0);
  for (const char* ext : {".DBF", ".CDX"})
    fs::copy_file(home.file(std::string("KND") + ext), home.file(std::string("FIRMA02/KND") + ext));
  // Because KND already sits in FIRMA02, init reports the customers there and creates the other
  // missing tables, such as KGR, beside it.
  const auto r = init(home, {"--company", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("customers in " + home.path() + "/FIRMA02/\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(home.file("FIRMA02/KGR.DBF")));
}

// One init refusal case; `what` also gives the test's name.
struct Refusal {
  const char* what;
  std::vector<std::string> setup;  // an init run before, on the same home; empty for none
  std::vector<std::string> args;
  std::string err;  // the expected error stream, "@" standing for the home directory
};

class InitRefusal : public ::testing::TestWithParam<Refusal> {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
};

// The optional setup run creates the state being refused. The refused run must exit 2, print
// exactly the expected message and leave FIRMEN.TXT exactly as it was, even where there was none
// before.
TEST_P(InitRefusal, ExitsWithOneLineAndLeavesTheRegistry) {
  ScratchDir home;
  const Refusal& c = GetParam();
  if (!c.setup.empty()) {
    ASSERT_EQ(init(home, c.setup).exitCode, 0);
  }
  const std::string before = readFile(home.file("FIRMEN.TXT"));
  const auto r = init(home, c.args);
  EXPECT_EQ(r.exitCode, 2);
  std::string err = c.err;
  // Replaces every '@' with the home path and a slash, so "@." in a message becomes "<home>/.".
  for (size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, home.path() + "/");
  EXPECT_EQ(r.err, err);
  EXPECT_EQ(readFile(home.file("FIRMEN.TXT")), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InitRefusal,
    ::testing::Values(
        Refusal{"no registry, no name",
                {},
                {},
                "zentorctl: Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT fehlt im Programmverzeichnis "
                "@. (--name NAME creates it)\n"},
        Refusal{"single company, other number",
                {"--name", "Eins"},
                {"--company", "2"},
                "zentorctl: FIRMEN.TXT is a single-company registry for 01 Eins; leave out --company or give 1\n"},
        Refusal{"multi company without choice",
                {"--company", "1", "--name", "Eins"},
                {},
                "zentorctl: FIRMEN.TXT serves several companies; choose one with --company N (01 Eins)\n"},
        Refusal{"unknown company without name",
                {"--company", "1", "--name", "Eins"},
                {"--company", "5"},
                "zentorctl: Die Firma 05 ist nicht eingerichtet. (--name NAME registers it)\n"},
        Refusal{"another name",
                {"--name", "Eins"},
                {"--name", "Anders"},
                "zentorctl: company 01 Eins is registered under that name already; zentorctl company rename "
                "changes it\n"},
        Refusal{"bad company number",
                {},
                {"--company", "x1", "--name", "X"},
                "zentorctl: Die Firmennummer muss zwischen 1 und 99 liegen.\n"},
        Refusal{"bad client number",
                {},
                {"--name", "X", "--mandant", "40000"},
                "zentorctl: Die Mandantennummer muss zwischen 0 und 32767 liegen.\n"},
        Refusal{"empty name",
                {},
                {"--name", " "},
                "zentorctl: Der Firmenname darf nicht leer sein und keine Zeilenumbrüche oder Steuerzeichen "
                "enthalten.\n"}),
    [](const ::testing::TestParamInfo<Refusal>& info) {
      // Turns the description into a gtest name by making every character that is not alphanumeric
      // an underscore. For example, "no registry, no name" becomes "no_registry__no_name".
      std::string n;
      for (const char* p = info.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

// Without --home, init has no program directory to work in.
TEST_F(InitCommand, NeedsTheProgramDirectory) {
  auto r = runZentorctl({"init", "--name", "X"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: init needs --home DIR (the program directory)\n");
  // A full path on every system ("/nonexistent" is one on the current drive on Windows).
  const ScratchDir dir;
  r = runZentorctl({"--home", dir.file("fehlt"), "init", "--name", "X"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: the program directory " + dir.file("fehlt") + "/ does not exist\n");
}

TEST_F(InitCommand, DataFilesInTheProgramDirectoryOfAMultiCompanyInstallationAreRefused) {
  ScratchDir home;
  ASSERT_EQ(init(home, {"--company", "1", "--name", "Eins"}).exitCode, 0);
  // A lowercase name is created so that the check is seen to ignore case.
  writeFile(home.file("ako.dbf"), "");  // any case counts
  const std::string before = readFile(home.file("FIRMEN.TXT"));
  const auto r = init(home, {"--company", "2", "--name", "Zwei"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "Fehler (ZENTOR): Datenfiles im Programmverzeichnis\n"
            "zentorctl: company 02 Zwei not opened: the program directory " +
                home.path() + "/ holds company data files, which belong in the FIRMAnn directories\n");
  // The failed opening also undoes the registration of company 02, and its directory gets no
  // FDT.INI.
  EXPECT_EQ(readFile(home.file("FIRMEN.TXT")), before);  // not registered after all
  EXPECT_FALSE(fs::exists(home.file("FIRMA02/FDT.INI")));
}

TEST_F(InitCommand, OldDataAreConvertedOnlyWhenTheQuestionIsAnsweredYes) {
  ScratchDir home;
  ASSERT_EQ(init(home, {"--name", "Alt"}).exitCode, 0);
  // Setting the stored version back to 1.4 makes the next opening of the company ask whether to
  // convert.
  writeFile(home.file("FDT.INI"), "[ZENTOR]\r\nVersion=1.4\r\n");

  // No terminal, no --yes: the question is answered No and nothing runs.
  auto r = runZentorctl({"--home", home.path(), "krs", "next", "AUNR"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Frage (Lumo-Zentor): Neue Programmversion (V1.4/1.50)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[j/n] n (keine Eingabe möglich)\n"), std::string::npos);
  EXPECT_NE(r.err.find("zentorctl: company 01 Alt not opened: its data must be converted to version 1.5 first "
                       "(answer Yes, or give --yes)\n"),
            std::string::npos);
  // KRS.DBF is made only when a number is drawn, so its absence shows the command never ran.
  EXPECT_FALSE(fs::exists(home.file("KRS.DBF")));
  EXPECT_EQ(readFile(home.file("FDT.INI")), "[ZENTOR]\r\nVersion=1.4\r\n");

  // With --yes the question is answered j: the data are backed up and converted, then the first
  // AUNR number, 1, is drawn.
  r = runZentorctl({"--home", home.path(), "krs", "next", "AUNR", "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");
  EXPECT_NE(r.err.find("[j/n] j\nHinweis (Lumo-Zentor): Datenumstellung durchgeführt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Die Daten wurden vorher gesichert in " + home.path()), std::string::npos) << r.err;
  EXPECT_NE(readFile(home.file("FDT.INI")).find("Version=1.5"), std::string::npos);
}

}  // namespace
}  // namespace zentor::cli::test
