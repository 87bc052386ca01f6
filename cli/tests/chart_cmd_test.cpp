// zentorctl chart umsatz on a demo installation, and the figures of the charts against the sales
// lists of the same period: every group, every one of the ten largest customers, every month and
// the total equal the list's figures to the cent. The lists are laid out in process by the report
// core (no renderer needed for that part); the charts' sums come from the same functions the
// window and the command use.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "base/format.h"
#include "command.h"
#include "company_ctx.h"
#include "dbf/value.h"
#include "logic/sales_charts.h"
#include "logic/sales_lists.h"
#include "report/rpreport.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using dbf::Date;
using testkit::ScratchDir;

class ChartCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    year_ = std::to_string(Date::today().year());
  }
  RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--home", home_.path(), "--company", "1"});
    return runZentorctl(args);
  }

  ScratchDir home_;
  std::string year_;
};

// The texts of a list as the dialog prints it over the whole `year`, or over `from`..`to`.
std::vector<std::string> listTexts(const logic::Context& ctx, const std::string& mode, const std::string& year,
                                   Date from, Date to) {
  const logic::SalesMode& m = *logic::findSalesMode(mode);
  const auto entries = logic::salesEntries(ctx, m, year);
  EXPECT_FALSE(entries.empty()) << mode;
  if (entries.empty()) return {};
  report::PageListOutput out;
  report::RpReport rpt(out);
  const logic::SalesListRequest req{&m, year, from, to, entries.front(), entries.back(), "Demo"};
  const auto r = logic::printSalesList(rpt, ctx, nullptr, req, logic::salesReportTables(ctx, year));
  EXPECT_EQ(r.outcome, logic::SalesListResult::Outcome::kOutput) << r.status.toString();
  std::vector<std::string> all;
  if (out.deliveries.empty()) return all;
  for (const auto& p : out.deliveries[0].doc.pages) {
    for (const auto& t : report::pageTexts(p)) all.push_back(t);
  }
  return all;
}

// Whether the list has a condensed line "key | name | count | amount" with that key and amount.
bool hasLine(const std::vector<std::string>& texts, const std::string& key, const std::string& amount) {
  for (size_t i = 0; i + 3 < texts.size(); ++i) {
    if (texts[i] == key && texts[i + 3] == amount) return true;
  }
  return false;
}

std::string listTotal(const std::vector<std::string>& texts) {
  for (size_t i = 0; i + 2 < texts.size(); ++i) {
    if (texts[i] == "Gesamtsumme") return texts[i + 2];
  }
  return "(no total)";
}

TEST_F(ChartCommand, FiguresEqualTheSalesListsToTheCent) {
  ParsedArgs args;
  args.setValue("home", home_.path());
  args.setValue("company", "1");
  std::ostringstream out, err;
  const Invocation inv{args, out, err};
  std::unique_ptr<CompanySession> company;
  ASSERT_EQ(openCompany(inv, "test", &company), kExitOk) << err.str();
  const logic::Context& ctx = company->context();

  const Date from = logic::salesYearStart(year_), to = logic::salesYearEnd(year_);
  // Every group and customer by name, so each can be found in its list.
  auto all = logic::computeSalesOverview(ctx, {year_, from, to, logic::SalesAmount::kNet}, {100000, 100000});
  ASSERT_TRUE(all.ok()) << all.status().toString();
  const logic::SalesOverview& o = all.value();
  ASSERT_GT(o.postings, 0u) << "the demo posts its final invoices";
  ASSERT_GE(o.customers.top.size(), 2u);

  struct Case {
    const char* mode;
    const logic::Ranking* ranking;
    bool twoDigits;
  };
  for (const Case& k : {Case{"VUMSAGR", &o.articleGroups, true}, Case{"VUMSKGR", &o.customerGroups, true},
                        Case{"VUMSKND", &o.customers, false}}) {
    SCOPED_TRACE(k.mode);
    const auto texts = listTexts(ctx, k.mode, year_, from, to);
    // Postings whose article or customer has no group (the demo sells a free "article" 0) stand
    // in the chart as "ohne Gruppe"; the group lists run from the first group to the last and
    // leave them out, so their total is smaller by exactly that.
    int64_t withoutGroup = 0;
    for (const auto& e : k.ranking->top) {
      SCOPED_TRACE(e.name);
      if (k.twoDigits && e.number == 0) {
        EXPECT_EQ(e.name, "ohne Gruppe");
        withoutGroup = e.cents;
        continue;
      }
      const std::string key = k.twoDigits ? base::zeroPadded(e.number, 2) : std::to_string(e.number);
      EXPECT_TRUE(hasLine(texts, key, logic::formatCents(e.cents))) << ::testing::PrintToString(texts);
    }
    EXPECT_EQ(listTotal(texts), logic::formatCents(k.ranking->totalCents - withoutGroup));
  }
  EXPECT_EQ(o.totalCents, o.articleGroups.totalCents);

  // Each month against the list of that month alone (by customer group: every demo customer has one).
  for (int m = 1; m <= 12; ++m) {
    SCOPED_TRACE(m);
    const Date first = Date::fromYmd(std::stoi(year_), m, 1);
    const Date last =
        (m == 12 ? Date::fromYmd(std::stoi(year_) + 1, 1, 1) : Date::fromYmd(std::stoi(year_), m + 1, 1)).addDays(-1);
    const auto texts = listTexts(ctx, "VUMSKGR", year_, first, last);
    EXPECT_EQ(listTotal(texts), logic::formatCents(o.months[static_cast<size_t>(m - 1)]));
  }

  // The ten largest of the chart are the first ten of the full ranking.
  auto ten = logic::computeSalesOverview(ctx, {year_, from, to, logic::SalesAmount::kNet});
  ASSERT_TRUE(ten.ok());
  const size_t n = std::min<size_t>(10, o.customers.top.size());
  ASSERT_EQ(ten.value().customers.top.size(), n);
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(ten.value().customers.top[i], o.customers.top[i]);
}

TEST_F(ChartCommand, WritesThePageAndPrintsItsFigures) {
#ifndef ZENTOR_WITH_REPORTS
  auto r = run({"chart", "umsatz", "--year", year_, "--png", home_.file("x.png")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("built without the chart renderer"), std::string::npos) << r.err;
  GTEST_SKIP() << "built without the report renderer";
#else
  struct Case {
    std::vector<std::string> options;
    std::string file, heading;
  };
  const std::vector<Case> cases = {
      {{"--png", home_.file("monate.png")}, home_.file("monate.png"), "Monat | " + year_},
      {{"--by", "agr", "--pdf", home_.file("agr.pdf")},
       home_.file("agr.pdf"),
       "Gruppe | Bezeichnung | Umsatz | Anteil"},
      {{"--by", "kunden", "--brutto", "--png", home_.file("kunden.png")},
       home_.file("kunden.png"),
       "Kunde | Bezeichnung | Umsatz | Anteil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args = {"chart", "umsatz", "--year", year_};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind(c.heading, 0), 0u) << r.out;
    EXPECT_NE(r.out.find("written to " + c.file), std::string::npos) << r.out;
    EXPECT_GT(fs::file_size(c.file), 10000u);
  }
  if (pdfPages(home_.file("agr.pdf")) >= 0) {
    EXPECT_EQ(pdfPages(home_.file("agr.pdf")), 1);
  }
#endif
}

TEST_F(ChartCommand, RefusalsSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> options;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--year", year_}, "chart umsatz needs either --png OUT.png or --pdf OUT.pdf"},
      {{"--png", "a.png"}, "chart umsatz needs --year YYYY"},
      {{"--year", year_, "--by", "woche", "--png", "a.png"}, "--by woche: expected month, agr, kgr or kunden"},
      {{"--year", "1999", "--png", "a.png"}, "there is no sales table for the year 1999 (UMS1999.DBF)"},
      {{"--year", year_, "--from-date", "01.01.1999", "--png", "a.png"}, "Zeitraum muß im gewählten Jahr liegen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"chart", "umsatz"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run(args);
#ifndef ZENTOR_WITH_REPORTS
    EXPECT_EQ(r.exitCode, 2);
    continue;
#endif
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(home_.file("a.png")));
  }
}

}  // namespace
}  // namespace zentor::cli::test
