// zentorctl fibu on the demo installation: the cut-off date, the refusal to replace the files
// without --yes, and a run whose printed list matches the files and the archive it leaves.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "command.h"
#include "dbf/filesystem.h"
#include "dbf/session.h"
#include "logic/fibu.h"
#include "logic/fibu_run.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/datev_checker.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

using testkit::readFile;
using testkit::ScratchDir;

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(FibuCommand, TransfersTheDemoInvoicesOnceAndArchivesEveryRun) {
  detachStandardInput();
  ScratchDir home;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const std::string data = home.path() + "/FIRMA01/";
  const auto fibu = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--home", home.path(), "--company", "1", "fibu"};
    args.insert(args.end(), more.begin(), more.end());
    return runZentorctl(args);
  };

  // Before every document of the demo: empty files, archived all the same.
  auto r = fibu({"--until", "01.01.2000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(
      r.out.rfind("0 documents transferred up to 01.01.2000 into " + data + "Debitor.txt and " + data + "Eurobu.txt\n",
                  0),
      0u)
      << r.out;
  EXPECT_EQ(readFile(data + "Eurobu.txt"), "");

  r = fibu({"--until", "31.02.2000"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: --until needs a date DD.MM.YYYY, not '31.02.2000'\n");

  // The files are there now: without a terminal and without --yes nothing is replaced.
  r = fibu({});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Exportdateien bereits vorhanden, OK trotzdem weiter!"), std::string::npos) << r.err;

  r = fibu({"--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = splitLines(r.out);
  size_t rows = 0;
  for (const auto& line : lines) {
    const auto cells = splitTabs(line);
    if (cells.size() != 4) continue;
    ++rows;
    EXPECT_EQ(cells[0], std::to_string(rows));
    EXPECT_EQ(cells[1].size(), 8u) << line;
  }
  ASSERT_GT(rows, 0u);
  const std::string posting = readFile(data + "Eurobu.txt");
  EXPECT_EQ(count(posting, "\r\n"), 2 * rows);
  EXPECT_EQ(count(readFile(data + "Debitor.txt"), "\r\n"), rows);

  // Everything is transferred: the next run has nothing left.
  r = fibu({"--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("0 documents transferred", 0), 0u) << r.out;

  size_t archived = 0;
  for (const auto& e : std::filesystem::directory_iterator(home.path() + "/Fibu")) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.rfind("01Debitor", 0) == 0 || name.rfind("01Eurobu", 0) == 0) << name;
    if (readFile(e.path().string()) == posting) ++archived;
  }
  EXPECT_EQ(archived, 1u);  // the run with the documents, among three runs' copies
}

// Another workstation's run holds the company's transfer lock: this run is refused at once, says
// why in the dialog's words, and neither writes the files nor marks a document.
TEST(FibuCommand, IsRefusedWhileAnotherWorkstationTransfers) {
  detachStandardInput();
  ScratchDir home;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const std::string data = home.path() + "/FIRMA01/";
  const std::vector<std::string> args = {"--home", home.path(), "--company", "1", "fibu", "--yes"};
  {
    dbf::FileOpenOptions options;
    options.create = true;
    auto other = dbf::FileSystem::defaultFileSystem().open(data + "FIBU.LCK", options);
    ASSERT_TRUE(other.ok()) << other.status().toString();
    ASSERT_TRUE((*other)->lock(0, 1, dbf::LockType::kExclusive, false).ok());

    const auto r = runZentorctl(args);
    EXPECT_EQ(r.exitCode, kExitFailure);
    EXPECT_EQ(r.err, "zentorctl: " + std::string(logic::kFibuBusy) + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(data + "Eurobu.txt"));
  }
  // The other run is over: nothing was marked, so this one finds every document still to transfer.
  const auto r = runZentorctl(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(splitLines(r.out).size(), 1u) << r.out;
  EXPECT_NE(r.out.find("documents transferred"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("0 documents transferred", 0), std::string::npos) << r.out;
}

// The demo's two companies through the tax adviser's formats: the Austrian joinery as BMD, the
// electrician as DATEV, both files of each, the DATEV ones through the outside checker where it
// runs (not under Wine: it is a node program).
TEST(FibuCommand, WritesTheDemoAsBmdAndAsDatev) {
  detachStandardInput();
  ScratchDir home;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const auto fibu = [&](const char* company, const char* format) {
    return runZentorctl({"--home", home.path(), "--company", company, "fibu", "--format", format});
  };
  auto r = fibu("1", "lexware");
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: --format needs standard, datev or bmd, not 'lexware'\n");

  r = fibu("1", "bmd");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> bmd;
  for (const auto& line : splitLines(r.out)) {
    if (line.rfind("written: ", 0) == 0) bmd.push_back(line.substr(9));
  }
  ASSERT_EQ(bmd.size(), 2u) << r.out;
  EXPECT_EQ(std::filesystem::path(bmd[0]).filename().string().rfind("BMD_Buchungen_", 0), 0u);
  EXPECT_EQ(readFile(bmd[0]).rfind(
                "satzart;konto;gkonto;belegnr;belegdatum;buchsymbol;buchcode;prozent;steuercode;betrag;steuer;text;"
                "extbelegnr;faelligkeit\r\n0;",
                0),
            0u);
  EXPECT_EQ(std::filesystem::path(bmd[1]).filename().string().rfind("BMD_Personenkonten_", 0), 0u);

  r = fibu("2", "datev");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> datev;
  for (const auto& line : splitLines(r.out)) {
    if (line.rfind("written: ", 0) == 0) datev.push_back(line.substr(9));
  }
  ASSERT_GE(datev.size(), 2u) << r.out;
  for (const auto& f : datev) EXPECT_EQ(readFile(f).rfind("\"EXTF\";700;", 0), 0u) << f;
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/FIRMA02/Eurobu.txt"));

  EXPECT_DATEV_CHECKER_PASSES(datev);
}

// A transfer that counted as done but did not finish (its posting file's rename failed, as a kill
// there would leave it) is finished by the next zentorctl fibu, which says so and exits 1: it made
// no run of its own.
TEST(FibuCommand, SaysWhenItCompletedAnInterruptedRun) {
  detachStandardInput();
  ScratchDir home;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const std::string program = home.path() + "/", data = program + "FIRMA01/";
  {
    testkit::SelectiveFaultFileSystem faulty;
    faulty.failRenamesOf = "Eurobu.txt.~fb";
    dbf::Session session(faulty);
    logic::Context ctx;
    ctx.env = data::Env{&session, program, data, program};
    logic::FibuRunRecord run;
    run.files = {{data + "Debitor.txt", "20000;5;\r\n"}, {data + "Eurobu.txt", "20000;4000;26000001;\r\n"}};
    run.rows = {{1, "26000001", "Huber Anna Wien", "    120,00"}};
    ASSERT_FALSE(logic::commitFibuRun(ctx, run, std::chrono::milliseconds(0)).ok());
  }
  const auto r = runZentorctl({"--home", home.path(), "--company", "1", "fibu", "--yes"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.out, "1\t26000001\tHuber Anna Wien\t    120,00\n1 documents of an interrupted run transferred into " +
                       data + "Debitor.txt and " + data + "Eurobu.txt (no new run made)\n");
  EXPECT_NE(r.err.find(logic::kFibuCompletedAfterInterruption), std::string::npos) << r.err;
  EXPECT_EQ(readFile(data + "Eurobu.txt"), "20000;4000;26000001;\r\n");
  EXPECT_FALSE(testkit::fileExists(data + "FIBU.JNL"));
}

}  // namespace
}  // namespace zentor::cli::test
