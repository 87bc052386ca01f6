// zentorctl company list|add|rename, run as a child process on scratch installations.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/cli_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::ScratchDir;

// Puts "--home DIR company" in front of the arguments, so each call runs the company subcommand
// against that scratch home.
RunResult company(const ScratchDir& home, std::vector<std::string> args) {
  args.insert(args.begin(), {"--home", home.path(), "company"});
  return runZentorctl(args);
}

// The first add without --multi creates a single-company registry. The number is padded to two
// digits, and the mandant is stored as the second field of the FIRMA line.
TEST(CompanyCommand, AddCreatesASingleCompanyRegistryAndListShowsIt) {
  ScratchDir home;
  auto r = company(home, {"add", "1", "Müller & Söhne", "--mandant", "2"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "01 Müller & Söhne\n");
  const std::string file = readFile(home.file("FIRMEN.TXT"));
  // The registry uses CRLF line ends and stores the name as single bytes (\xFC, \xF6), while
  // stdout shows it in UTF-8.
  EXPECT_NE(file.find("MODUS=EINZELFIRMA\r\nFIRMA=01;2;M\xFCller & S\xF6hne\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(home.file("FIRMA01")));  // single company: data in the program directory

  r = company(home, {"list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "01 Müller & Söhne\n");

  // A single-company registry refuses any second add with exit 2, whatever number is given.
  r = company(home, {"add", "2", "Zweite"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: Im Einzelfirmenbetrieb kann nur eine Firma eingerichtet werden.\n");
}

// With --multi each company gets a FIRMAnn directory. The list keeps the order of adding (05
// before 02), not numeric order, and a rename keeps the entry's place.
TEST(CompanyCommand, MultiCompanyRegistryGetsDirectoriesAndKeepsOrder) {
  ScratchDir home;
  ASSERT_EQ(company(home, {"add", "5", "Fünf", "--multi"}).exitCode, 0);
  ASSERT_EQ(company(home, {"add", "02", "Zwei"}).exitCode, 0);
  EXPECT_TRUE(fs::is_directory(home.file("FIRMA05")));
  EXPECT_TRUE(fs::is_directory(home.file("FIRMA02")));
  auto r = company(home, {"rename", "5", "Fünf GmbH"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "05 Fünf GmbH\n");
  r = company(home, {"list"});
  EXPECT_EQ(r.out, "05 Fünf GmbH\n02 Zwei\n");
}

struct Refusal {
  std::vector<std::string> args;
  const char* err;
};

// Every refusal runs against a fresh multi-company registry that already holds company 01.
class CompanyRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CompanyRefusalTest, ExitsWithTheRegistryMessage) {
  ScratchDir home;
  ASSERT_EQ(company(home, {"add", "1", "Eins", "--multi"}).exitCode, 0);
  // Taking a byte copy of the registry before the call shows that a refused command leaves
  // FIRMEN.TXT exactly as it was.
  const std::string before = readFile(home.file("FIRMEN.TXT"));
  const auto r = company(home, GetParam().args);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, GetParam().err);
  EXPECT_EQ(readFile(home.file("FIRMEN.TXT")), before);
}

// The cases cover a duplicate number, numbers outside 1..99, a mandant below 0, a blank name and a
// rename of an unknown company. All of them exit with 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompanyRefusalTest,
    ::testing::Values(Refusal{{"add", "1", "Doppelt"}, "zentorctl: Die Firmennummer 01 ist bereits vergeben.\n"},
                      Refusal{{"add", "100", "X"}, "zentorctl: Die Firmennummer muss zwischen 1 und 99 liegen.\n"},
                      Refusal{{"add", "0", "X"}, "zentorctl: Die Firmennummer muss zwischen 1 und 99 liegen.\n"},
                      Refusal{{"add", "3", "X", "--mandant", "-1"},
                              "zentorctl: Die Mandantennummer muss zwischen 0 und 32767 liegen.\n"},
                      Refusal{{"add", "3", " "},
                              "zentorctl: Der Firmenname darf nicht leer sein und keine Zeilenumbrüche oder "
                              "Steuerzeichen enthalten.\n"},
                      Refusal{{"rename", "9", "Neu"}, "zentorctl: Die Firma 09 ist nicht eingerichtet.\n"}));

// Without FIRMEN.TXT, list fails and names the home directory. Without --home at all it fails
// earlier, with a usage message.
TEST(CompanyCommand, MissingRegistryOrHomeIsAFailure) {
  ScratchDir home;
  auto r = company(home, {"list"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "zentorctl: Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT fehlt im "
            "Programmverzeichnis " +
                home.path() + ".\n");
  r = runZentorctl({"company", "list"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: company list needs --home DIR (the program directory)\n");
}

}  // namespace
}  // namespace zentor::cli::test
