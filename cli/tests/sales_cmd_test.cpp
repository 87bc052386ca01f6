// zentorctl export umsaetze and list VUMSAGR ... on a demo installation: the file holds every
// posting of the year without options and is narrowed by the options; the lists write a PDF; the
// dialog's checks answer with its German sentences.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/strings.h"
#include "dbf/value.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;

class SalesCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    year_ = std::to_string(dbf::Date::today().year());
    postings_ = dumpRows(home_.file("FIRMA01") + "/UMS" + year_ + ".DBF");
    ASSERT_FALSE(postings_.empty()) << "the demo posts its final invoices";
  }
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home_.path(), "--company", "1"});
    return runZentorctl(args);
  }
  std::vector<std::string> fileLines() {
    // CR LF ends: split at LF, then every line must have lost exactly its CR.
    auto lines = splitLines(testkit::readFile(home_.file("UMSAETZE.DAT")));
    for (auto& l : lines) {
      EXPECT_TRUE(!l.empty() && l.back() == '\r') << l;
      if (!l.empty() && l.back() == '\r') l.pop_back();
    }
    return lines;
  }

  ScratchDir home_;
  std::string year_;
  std::vector<Row> postings_;
};

TEST_F(SalesCommands, ExportWritesTheYearOrWhatTheOptionsNarrow) {
  auto r = run({"export", "umsaetze", "--year", year_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  auto lines = fileLines();
  ASSERT_EQ(lines.size(), postings_.size() + 1);
  EXPECT_EQ(lines[0], "Datum     |Auftrag |Re/Gu-Nr|Artnr|Kndnr|Menge|Umsatz Nto|%");
  EXPECT_EQ(r.out, std::to_string(postings_.size()) + " postings written to " + home_.file("UMSAETZE.DAT") + "\n");

  // One order alone.
  const std::string order = postings_.front().at("AUFTRAG");
  const auto inOrder =
      std::count_if(postings_.begin(), postings_.end(), [&](const Row& p) { return p.at("AUFTRAG") == order; });
  r = run({"export", "umsaetze", "--year", year_, "--orders", order, order});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  lines = fileLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(inOrder) + 1);
  for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(std::stoul(lines[i].substr(11, 8)), std::stoul(order));

  // A day without postings (the demo posts today): the header alone.
  const dbf::Date today = dbf::Date::today();
  if (today.month() != 1 || today.day() != 1) {
    r = run({"export", "umsaetze", "--year", year_, "--from", "01.01." + year_, "--to", "01.01." + year_});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(fileLines().size(), 1u);
  }
}

TEST_F(SalesCommands, RefusalsSayWhatIsWrong) {
  const std::string next = std::to_string(std::stoi(year_) + 1);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"export", "umsaetze", "--year", year_, "--from", "15.03." + year_, "--to", "10.01." + next},
       "zentorctl: Zeitraum muß im gewählten Jahr liegen\n"},
      {{"export", "umsaetze"}, "zentorctl: export umsaetze needs --year YYYY\n"},
      {{"export", "umsaetze", "--year", "1999"},
       "zentorctl: there is no sales table for the year 1999 (UMS1999.DBF)\n"},
      {{"export", "umsaetze", "--year", year_, "--orders", "5"},
       "zentorctl: --orders takes two order numbers: --orders FROM TO\n"},
      {{"list", "VUMSAGR", "--from-date", "31.12." + next, "--pdf", home_.file("x.pdf")},
       "zentorctl: Zeitraum muß im gewählten Jahr liegen\n"},
      {{"list", "DUMSAGR", "--from", "Gibt es nicht", "--pdf", home_.file("x.pdf")},
       "zentorctl: --from Gibt es nicht: no such entry in the list\n"},
  };
  for (const Case& c : cases) {
#ifndef ZENTOR_WITH_REPORTS
    // Without the report renderer a list command says so before it looks at its choices.
    if (c.args[0] == "list") continue;
#endif
    SCOPED_TRACE(c.args[1]);
    const auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(fs::exists(home_.file("x.pdf")));
}

TEST_F(SalesCommands, ListsWriteTheirPdf) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer";
#endif
  // The condensed list takes one page; the detailed one as many as the demo's orders of the year
  // fill, which depends on the day the demo dates them back from.
  for (const std::string list : {"VUMSKGR", "DUMSAUF"}) {
    SCOPED_TRACE(list);
    const std::string pdf = home_.file(list + ".pdf");
    const auto r = run({"list", list, "--year", year_, "--pdf", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    if (list == "VUMSKGR") {
      EXPECT_EQ(r.out, "1 page written to " + pdf + "\n");
    } else {
      EXPECT_TRUE(r.out == "1 page written to " + pdf + "\n" || r.out == "2 pages written to " + pdf + "\n") << r.out;
    }
    EXPECT_EQ(testkit::readFile(pdf).rfind("%PDF", 0), 0u);
  }
}

// The article list's range is one of article numbers: from the second to the last but one
// article with sales, the list holds exactly the articles with sales between the two numbers,
// whatever their texts.
TEST_F(SalesCommands, ArticleListPrintsExactlyTheArticlesOfTheNumberRange) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer";
#endif
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  }
  std::set<long> sold;
  for (const Row& p : postings_) {
    const long nr = std::stol(p.at("ARTNR"));
    if (nr != 0) sold.insert(nr);
  }
  ASSERT_GE(sold.size(), 4u) << "the demo sells enough articles";
  const long lo = *std::next(sold.begin()), hi = *std::prev(sold.end(), 2);
  for (const std::string list : {"VUMSART", "DUMSART"}) {
    SCOPED_TRACE(list);
    const std::string pdf = home_.file(list + ".pdf");
    const auto r =
        run({"list", list, "--year", year_, "--from", std::to_string(lo), "--to", std::to_string(hi), "--pdf", pdf});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The condensed list starts each article's line with its number, the detailed one each
    // article's heading with "Artikel <number>".
    std::set<long> printed;
    for (const std::string& line : splitLines(pdfText(pdf))) {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      const std::string& number = list == "VUMSART" ? first : second;
      if ((list == "VUMSART" || first == "Artikel") && !number.empty() && base::allDigits(number)) {
        printed.insert(std::stol(number));
      }
    }
    std::set<long> want;
    for (long nr : sold) {
      if (nr >= lo && nr <= hi) want.insert(nr);
    }
    EXPECT_EQ(printed, want);
  }
}

}  // namespace
}  // namespace zentor::cli::test
