// zentorctl list (master-data lists and labels) and export mailing on a demo installation: each
// list renders with its page count, the choices are checked before anything is opened, and the
// mailing file holds the customers of the range.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/session.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;

// Fixture: every test runs on a freshly installed demo, and run() adds --home and --company 1
// before the given arguments.
class ListCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  RunResult run(std::vector<std::string> args) {
    std::vector<std::string> all = {"--home", home_.path(), "--company", "1"};
    all.insert(all.end(), args.begin(), args.end());
    return runZentorctl(all);
  }
  ScratchDir home_;
};

// Each case is a list name followed by its options. The PDF name joins them with "_", e.g.
// ARTUMGRP_--from_2_--to_5.pdf, so every case writes its own file.
TEST_F(ListCommands, EveryListRendersWithItsPageCount) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer";
#endif
  const std::vector<std::vector<std::string>> cases = {{"ARTSTGRP"},
                                                       {"ARTSTTXT"},
                                                       {"ARTUMGRP", "--from", "2", "--to", "5"},
                                                       {"ARTUMTXT"},
                                                       {"KNDSTGRP"},
                                                       {"KNDSTTXT"},
                                                       {"KNDSTTXT", "--by", "plz"},
                                                       {"KNDUMGRP"},
                                                       {"KNDUMTXT"},
                                                       {"ETIKETTE", "--start", "7"}};
  for (const auto& c : cases) {
    std::string name = c[0];
    for (size_t i = 1; i < c.size(); ++i) name += "_" + c[i];
    SCOPED_TRACE(name);
    const std::string pdf = home_.file(name + ".pdf");
    std::vector<std::string> args = {"list"};
    args.insert(args.end(), c.begin(), c.end());
    args.insert(args.end(), {"--pdf", pdf});
    const RunResult r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto lines = splitLines(r.out);
    ASSERT_FALSE(lines.empty());
    int pages = 0;
    // The first output line starts with the page count. It is parsed first, then the whole line is
    // compared, including the singular "page" when the count is 1.
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d", &pages), 1) << lines[0];
    EXPECT_EQ(lines[0], std::to_string(pages) + (pages == 1 ? " page" : " pages") + " written to " + pdf);
    // The printed count must equal the number of pages actually in the PDF.
    EXPECT_EQ(pdfPages(pdf), pages);
  }
}

TEST_F(ListCommands, ChoicesAreCheckedBeforeAnythingIsWritten) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer, which every list command names first";
#endif
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The cases cover a sort order the list lacks, a group that is not a number, a first label
  // outside 1 to 24, an option of another list, and a missing --pdf.
  const std::vector<Case> cases = {
      {{"list", "ARTSTGRP", "--by", "name", "--pdf", "x.pdf"},
       "zentorctl: ARTSTGRP lists by group only; the lists by name are ARTSTTXT and ARTUMTXT\n"},
      {{"list", "ARTSTTXT", "--by", "plz", "--pdf", "x.pdf"},
       "zentorctl: --by plz: ARTSTTXT lists by name only (by group: ARTSTGRP, ARTUMGRP)\n"},
      {{"list", "KNDSTGRP", "--from", "abc", "--pdf", "x.pdf"},
       "zentorctl: --from abc: a group is a number of 1 or 2 digits\n"},
      {{"list", "ETIKETTE", "--start", "25", "--pdf", "x.pdf"},
       "zentorctl: --start 25: the first label is a number from 1 to 24\n"},
      {{"list", "KNDSTTXT", "--start", "2", "--pdf", "x.pdf"},
       "zentorctl: option --start does not apply to 'list KNDSTTXT'\n"},
      {{"list", "KNDSTTXT"}, "zentorctl: list needs --pdf OUT.pdf\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.message);
    // x.pdf must still be absent after every refusal, so each refusal happens before any output
    // file is created.
    EXPECT_FALSE(fs::exists(home_.file("x.pdf")));
  }
}

TEST_F(ListCommands, MailingFileOfAGroupRange) {
  // Removing the file first ensures the file checked below comes from this run.
  fs::remove(home_.file("MAILING.DAT"));
  const RunResult r = run({"export", "mailing", "--by", "group", "--from", "1", "--to", "3"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  size_t inRange = 0;
  for (const Row& k : dumpRows(home_.file("KND.DBF"))) {
    const int g = std::stoi(k.at("KGRNR"));
    // The bool adds 0 or 1, counting the customers whose group lies in 1 to 3, the same range the
    // export is given.
    inRange += g >= 1 && g <= 3;
  }
  // The range must hold at least one customer, or the count comparisons below would prove nothing.
  ASSERT_GT(inRange, 0u);
  EXPECT_EQ(r.out, std::to_string(inRange) + " customers written to " + home_.file("MAILING.DAT") + "\n");
  const std::string bytes = testkit::readFile(home_.file("MAILING.DAT"));
  // rfind at position 0 tests whether the file starts with this text: the header line of twelve
  // fields, ending in CRLF.
  EXPECT_EQ(bytes.rfind("Anrede|Titel|Vorname|Zuname|Zusatz|Land|Landtext|Plz|Ort|TelBuero|TelPrivat|Fax\r\n", 0), 0u);
  size_t lines = 0;
  // Counting newlines gives the header line plus one line per exported customer.
  for (char ch : bytes) lines += ch == '\n';
  EXPECT_EQ(lines, inRange + 1);
}

// Renames customer `kndnr` of the demo as the customer window would, under its lock and with
// its index kept up to date.
void renameCustomer(const std::string& home, uint32_t kndnr, const std::string& zuname, const std::string& ort) {
  // The table is opened directly in this process with its own session. It is closed again before
  // the test runs zentorctl.
  dbf::Session session;
  const data::Env env{&session, home + "/", home + "/FIRMA01/", home + "/"};
  data::DBKND knd(env);
  ASSERT_TRUE(knd.ok()) << knd.status().toString();
  ASSERT_TRUE(knd->selectTag("KNDNR").ok());
  // The KNDNR tag is searched with the number formatted five wide by dbaseStr, and the record must
  // be found.
  ASSERT_TRUE(knd->seek(dbf::dbaseStr(kndnr, 5), false).ok());
  ASSERT_TRUE(knd->found());
  // The record lock is held while both fields are put and committed; commit writes the record with
  // its index.
  ASSERT_TRUE(knd->lock());
  ASSERT_TRUE(knd->put("ZUNAME", dbf::Value(zuname)).ok());
  ASSERT_TRUE(knd->put("ORT", dbf::Value(ort)).ok());
  ASSERT_TRUE(knd->commit().ok());
  ASSERT_TRUE(knd.close().ok());
}

// A name with an apostrophe is a range bound like any other: the list by name prints from it, and
// the mailing file holds the customer with the apostrophe and without the "|" of its town, every
// line with its twelve fields.
TEST_F(ListCommands, NamesWithAnApostropheAreRangeBoundsLikeAnyOther) {
  // Customer 1 gets an apostrophe in its surname and a "|" in its town; "|" is the field separator
  // of the mailing file.
  renameCustomer(home_.path(), 1, "O'Brien", "Cork|Nord");
#ifdef ZENTOR_WITH_REPORTS
  const std::string pdf = home_.file("obrien.pdf");
  const RunResult list = run({"list", "KNDSTTXT", "--from", "O'Brien", "--to", "O'Brien", "--pdf", pdf});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out, "1 page written to " + pdf + "\n");
  // The text check runs only when pdftotext is available; otherwise only the page line is checked.
  if (std::system("command -v pdftotext >/dev/null 2>&1") == 0) {
    EXPECT_NE(pdfText(pdf).find("O'Brien"), std::string::npos) << pdfText(pdf);
  }
#endif
  fs::remove(home_.file("MAILING.DAT"));
  const RunResult r = run({"export", "mailing", "--by", "name", "--from", "O'Brien", "--to", "O'Brien"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "1 customer written to " + home_.file("MAILING.DAT") + "\n");
  const auto lines = splitLines(testkit::readFile(home_.file("MAILING.DAT")));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("|O'Brien|"), std::string::npos) << lines[1];
  // The "|" is dropped from the town, so "Cork|Nord" appears as "CorkNord" and the field count
  // stays intact.
  EXPECT_NE(lines[1].find("|CorkNord|"), std::string::npos) << lines[1];
  // Eleven separators mean twelve fields, matching the header.
  EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), '|'), 11) << lines[1];
}

}  // namespace
}  // namespace zentor::cli::test
