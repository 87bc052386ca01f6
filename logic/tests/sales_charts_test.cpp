// The sums behind the sales charts, on a scratch company whose postings are summed here by hand:
// credit notes, postings of articles and customers no longer in the master data, a deleted
// posting, the year before, gross amounts rounded per posting, and the pages that print them.

#include "logic/sales_charts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "report/document.h"
#include "support/company.h"

namespace zentor::logic {
namespace {

using dbf::Date;
using dbf::Value;
using testing::addRecord;
using testing::Company;

// One posting as written to the sales table: date, article, customer, quantity, net amount and VAT
// rate in percent.
struct Posting {
  Date datum;
  int artnr, kndnr;
  double menge, umsnto;
  int mwst;
};

// SetUp puts articles 10, 20 and 30 in groups 1 to 3. Customer 1 goes in group 1, and customers 2
// and 3 go in group 2, so each posting's group sum can be worked out by hand.
class SalesChartsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data::DBAGR agr(c.ctx.env);
    for (auto [nr, txt] : {std::pair{1, "Holz"}, {2, "Glas"}, {3, "Metall"}}) {
      addRecord(agr.table(), {{"AGRNR", Value(nr)}, {"TXT", Value(txt)}});
    }
    data::DBKGR kgr(c.ctx.env);
    for (auto [nr, txt] : {std::pair{1, "Privat"}, {2, "Gewerbe"}}) {
      addRecord(kgr.table(), {{"KGRNR", Value(nr)}, {"TXT", Value(txt)}});
    }
    data::DBART art(c.ctx.env);
    for (auto [nr, g] : {std::pair{10, 1}, {20, 2}, {30, 3}}) {
      addRecord(art.table(), {{"ARTNR", Value(nr)}, {"AGRNR", Value(g)}, {"TXT", Value("Artikel")}});
    }
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(),
              {{"KNDNR", Value(1)}, {"KGRNR", Value(1)}, {"ZUNAME", Value("Maier")}, {"VORNAME", Value("Hans")}});
    addRecord(knd.table(), {{"KNDNR", Value(2)}, {"KGRNR", Value(2)}, {"ZUNAME", Value("Huber")}});
    addRecord(knd.table(), {{"KNDNR", Value(3)}, {"KGRNR", Value(2)}, {"ZUNAME", Value("Berger")}});
    // Net 2025 sums to 100,00 + 50,50 + 200,00 - 30,00 + 10,01 + 0,05 = 330,56, which is the 33056
    // cents expected below.
    post("2025", {{d(2025, 1, 10), 10, 1, 2, 100.00, 20},
                  {d(2025, 1, 20), 20, 2, 1, 50.50, 20},
                  {d(2025, 2, 5), 30, 3, 3, 200.00, 10},
                  {d(2025, 3, 1), 10, 2, -1, -30.00, 20},  // a credit note
                  {d(2025, 3, 15), 99, 7, 1, 10.01, 20},   // article and customer long gone
                  {d(2025, 12, 31), 20, 1, 1, 0.05, 10}});
    // The year before sums to 40,00 + 60,00 + 5,00 = 105,00, spread over January, March and
    // December.
    post("2024", {{d(2024, 1, 15), 10, 1, 1, 40.00, 20},
                  {d(2024, 3, 20), 20, 2, 1, 60.00, 20},
                  {d(2024, 12, 31), 30, 3, 1, 5.00, 20}});
    // A deleted posting counts nowhere.
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
    // If this posting were counted, its 1000,00 would add 100000 cents to January; the expected
    // totals leave it out.
    addRecord(ums.table(), {{"DATUM", Value(d(2025, 1, 5))},
                            {"ARTNR", Value(10)},
                            {"KNDNR", Value(1)},
                            {"MENGE", Value(1.0)},
                            {"UMSNTO", Value(1000.0)},
                            {"MWST", Value(20)}});
    ASSERT_TRUE(ums->lock());
    ASSERT_TRUE(ums->deleteRecord().ok());
    ASSERT_TRUE(ums->commit().ok());
    ASSERT_TRUE(ums->unlock().ok());
  }

  static Date d(int y, int m, int day) { return Date::fromYmd(y, m, day); }

  // Each call opens the sales table of the given year. Every posting gets order 1 and type 1.
  void post(const std::string& year, const std::vector<Posting>& ps) {
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, year);
    for (const Posting& p : ps) {
      addRecord(ums.table(), {{"DATUM", Value(p.datum)},
                              {"ARTNR", Value(p.artnr)},
                              {"KNDNR", Value(p.kndnr)},
                              {"MENGE", Value(p.menge)},
                              {"UMSNTO", Value(p.umsnto)},
                              {"MWST", Value(p.mwst)},
                              {"AUFTRAG", Value(1)},
                              {"TYPNR", Value(1)}});
    }
  }

  // A failed computation counts as a test failure and returns an empty overview, so the checks
  // that follow fail instead of reading a missing value.
  SalesOverview overview(SalesChartRequest r, SalesChartLimits limits = {}) {
    auto o = computeSalesOverview(c.ctx, r, limits);
    EXPECT_TRUE(o.ok()) << o.status().toString();
    return o.ok() ? o.value() : SalesOverview{};
  }

  // The whole of 2025, with net amounts unless another amount kind is given.
  static SalesChartRequest year2025(SalesAmount a = SalesAmount::kNet) {
    return {"2025", d(2025, 1, 1), d(2025, 12, 31), a};
  }

  Company c;
};

// Builds twelve month sums from 1-based month numbers and leaves all other months at zero.
std::array<int64_t, 12> months(std::initializer_list<std::pair<int, int64_t>> set) {
  std::array<int64_t, 12> m{};
  for (auto [month, cents] : set) m[static_cast<size_t>(month - 1)] = cents;
  return m;
}

TEST_F(SalesChartsTest, NetYearSumsMonthsGroupsAndCustomersWithCreditNotesLowering) {
  const SalesOverview o = overview(year2025());
  EXPECT_EQ(o.postings, 6u);
  EXPECT_EQ(o.totalCents, 33056);
  // January is 10000 + 5050 = 15050. March is the credit note's -3000 plus the 1001 of the unknown
  // article, giving -1999.
  EXPECT_EQ(o.months, months({{1, 15050}, {2, 20000}, {3, -1999}, {12, 5}}));
  EXPECT_TRUE(o.hasPrevious);
  EXPECT_EQ(o.previousMonths, months({{1, 4000}, {3, 6000}, {12, 500}}));
  EXPECT_EQ(o.previousTotalCents, 10500);

  // Holz is 10000 - 3000 = 7000 after the credit note, and Glas is 5050 + 5 = 5055. Article 99 is
  // missing from the master data, so it falls to group 0 "ohne Gruppe".
  EXPECT_EQ(
      o.articleGroups.top,
      (std::vector<RankedEntry>{{3, "Metall", 20000}, {1, "Holz", 7000}, {2, "Glas", 5055}, {0, "ohne Gruppe", 1001}}));
  EXPECT_EQ(o.articleGroups.restCount, 0u);
  // Gewerbe holds customers 2 and 3: 5050 - 3000 + 20000 = 22050. Privat is customer 1: 10000 + 5
  // = 10005.
  EXPECT_EQ(o.customerGroups.top,
            (std::vector<RankedEntry>{{2, "Gewerbe", 22050}, {1, "Privat", 10005}, {0, "ohne Gruppe", 1001}}));
  // A customer's name is surname then first name, and unknown customer 7 is named by number.
  // Huber's 5050 - 3000 gives 2050.
  EXPECT_EQ(o.customers.top,
            (std::vector<RankedEntry>{
                {3, "Berger", 20000}, {1, "Maier Hans", 10005}, {2, "Huber", 2050}, {7, "Kunde 7", 1001}}));
  EXPECT_EQ(o.customers.totalCents, 33056);
}

TEST_F(SalesChartsTest, GrossRoundsEachPostingHalfAwayFromZero) {
  const SalesOverview o = overview(year2025(SalesAmount::kGross));
  // 120,00 + 60,60 + 220,00 - 36,00 + 12,01 (12,012) + 0,06 (0,055)
  EXPECT_EQ(o.totalCents, 37667);
  // The months add up the rounded postings. March is -3600 + 1201 = -2399, and December's 5,5
  // cents rounds to 6 on its own.
  EXPECT_EQ(o.months, months({{1, 18060}, {2, 22000}, {3, -2399}, {12, 6}}));
}

TEST_F(SalesChartsTest, PeriodNarrowsBothYearsAndTheRestGathersTheSmallGroups) {
  // Only the credit note and the 10,01 posting fall in March 2025; in 2024, March holds the 6000.
  const SalesOverview o = overview({"2025", d(2025, 3, 1), d(2025, 3, 31), SalesAmount::kNet});
  EXPECT_EQ(o.postings, 2u);
  EXPECT_EQ(o.months, months({{3, -1999}}));
  EXPECT_EQ(o.previousMonths, months({{3, 6000}}));

  // With limits of two, Glas 5055 and the ungrouped 1001 go to the rest: 6056 cents from two
  // groups.
  const SalesOverview limited = overview(year2025(), {2, 2});
  EXPECT_EQ(limited.articleGroups.top, (std::vector<RankedEntry>{{3, "Metall", 20000}, {1, "Holz", 7000}}));
  EXPECT_EQ(limited.articleGroups.restCents, 6056);
  EXPECT_EQ(limited.articleGroups.restCount, 2u);
  const auto chart = salesChart(limited, SalesChartKind::kArticleGroups);
  EXPECT_EQ(chart->categories, (std::vector<std::string>{"Metall", "Holz", "Sonstige"}));
  ASSERT_EQ(chart->series.size(), 2u);
  // The top groups and the rest sit in separate series, each with zeros where the other has its
  // bar, so the rest can take its own style.
  EXPECT_EQ(chart->series[0].values, (std::vector<double>{200.0, 70.0, 0.0}));
  EXPECT_EQ(chart->series[1].values, (std::vector<double>{0.0, 0.0, 60.56}));
  EXPECT_EQ(chart->series[1].style, report::ChartStyle::kRest);
  const FigureTable t = salesChartFigures(limited, SalesChartKind::kArticleGroups);
  ASSERT_EQ(t.rows.size(), 4u);
  // Shares are taken of the 33056 total: 20000 / 33056 = 60,50 %, shown with one decimal. Group
  // numbers print with two digits.
  EXPECT_EQ(t.rows[0], (std::vector<std::string>{"03", "Metall", "200,00", "60,5 %"}));
  // 6056 / 33056 = 18,32 %, shown as 18,3 %. The rest row has no number and gives its group count
  // in brackets.
  EXPECT_EQ(t.rows[2], (std::vector<std::string>{"", "Sonstige (2)", "60,56", "18,3 %"}));
  EXPECT_EQ(t.rows[3], (std::vector<std::string>{"", "Summe", "330,56", "100,0 %"}));
  // The customers' rest stands in the figures, not as a bar.
  const auto customers = salesChart(limited, SalesChartKind::kCustomers);
  // Customer categories join the number and the name.
  EXPECT_EQ(customers->categories, (std::vector<std::string>{"3 Berger", "1 Maier Hans"}));
  EXPECT_EQ(salesChartFigures(limited, SalesChartKind::kCustomers).rows[2][1], "Übrige Kunden (2)");
}

TEST_F(SalesChartsTest, MonthChartRunsOverThePeriodWithTheYearBeforeAndTheCumulativeLines) {
  const SalesOverview o = overview({"2025", d(2025, 1, 1), d(2025, 3, 31), SalesAmount::kNet});
  const auto chart = salesChart(o, SalesChartKind::kMonths);
  // The period runs January to March only, so there are three categories.
  EXPECT_EQ(chart->categories, (std::vector<std::string>{"Jan", "Feb", "Mär"}));
  // There are four series: 2024 first, then 2025, with the 2025 running total fourth, on a second
  // axis.
  ASSERT_EQ(chart->series.size(), 4u);
  EXPECT_EQ(chart->series[0].name, "2024");
  EXPECT_EQ(chart->series[1].name, "2025");
  EXPECT_EQ(chart->series[1].values, (std::vector<double>{150.5, 200.0, -19.99}));
  EXPECT_EQ(chart->series[3].name, "2025 kumuliert");
  EXPECT_TRUE(chart->series[3].secondaryAxis);
  // 150,50 + 200,00 - 19,99 = 330,51 by the end of March.
  EXPECT_NEAR(chart->series[3].values[2], 330.51, 1e-9);
  const FigureTable t = salesChartFigures(o, SalesChartKind::kMonths);
  // The figures put the chosen year before the year before, the reverse of the chart's series
  // order.
  EXPECT_EQ(t.heading, (std::vector<std::string>{"Monat", "2025", "2024", "kumuliert"}));
  // The previous year's January to March is 40,00 + 60,00 = 100,00. The cumulative column stays
  // empty in the sum row.
  EXPECT_EQ(t.rows.back(), (std::vector<std::string>{"Summe", "330,51", "100,00", ""}));
}

TEST_F(SalesChartsTest, WithoutTheYearBeforeThereIsNoComparisonAndWithoutTheYearNothing) {
  // There is no 2023 sales table, so 2024 has nothing to compare with.
  const SalesOverview o = overview({"2024", d(2024, 1, 1), d(2024, 12, 31), SalesAmount::kNet});
  EXPECT_FALSE(o.hasPrevious);
  const auto chart = salesChart(o, SalesChartKind::kMonths);
  // Without the year before, the chart keeps two series, with the chosen year first.
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[0].name, "2024");
  // The previous-year column of the figures is left empty.
  EXPECT_EQ(salesChartFigures(o, SalesChartKind::kMonths).rows[0][2], "");

  // A year without a sales table is an error that names the missing file.
  const auto missing = computeSalesOverview(c.ctx, {"2023", d(2023, 1, 1), d(2023, 12, 31), SalesAmount::kNet});
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.status().toString().find("UMS2023.DBF"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(c.ctx.env.dataDir + "UMS2023.DBF")) << "looking creates no table";
}

TEST_F(SalesChartsTest, CustomerAndArticleMonthsRunOverTheTurnOfTheYear) {
  // The result covers twenty-four months ending with the month of the given date, so January 2024
  // to December 2025.
  auto knd = customerMonths(c.ctx, 1, d(2025, 12, 15));
  ASSERT_TRUE(knd.ok()) << knd.status().toString();
  ASSERT_EQ(knd.value().size(), 24u);
  // The last value is ten times the quantity here: 1 unit gives 10, and the 2 units of January
  // 2025 give 20.
  EXPECT_EQ(knd.value().front(), (MonthFigure{2024, 1, 4000, 10}));
  EXPECT_EQ(knd.value()[12], (MonthFigure{2025, 1, 10000, 20}));
  EXPECT_EQ(knd.value().back(), (MonthFigure{2025, 12, 5, 10}));
  int64_t sum = 0;
  for (const auto& m : knd.value()) sum += m.cents;
  // Customer 1's sums over both years: 4000 + 10000 + 5 = 14005.
  EXPECT_EQ(sum, 14005);

  // Fourteen months ending March 2025 start in February 2024. Article 20's December 2025 posting
  // lies after the end and is not counted.
  auto art = articleMonths(c.ctx, 20, d(2025, 3, 31), 14);
  ASSERT_TRUE(art.ok()) << art.status().toString();
  ASSERT_EQ(art.value().size(), 14u);
  EXPECT_EQ(art.value().front(), (MonthFigure{2024, 2, 0, 0}));
  EXPECT_EQ(art.value()[1], (MonthFigure{2024, 3, 6000, 10}));
  EXPECT_EQ(art.value()[11], (MonthFigure{2025, 1, 5050, 10}));

  // Categories are the month abbreviation and a two-digit year. The second series shows the
  // quantity: March 2024 holds 10 in the figures and 1.0 in the chart.
  const auto chart = monthHistoryChart(art.value(), true);
  EXPECT_EQ(chart->categories.front(), "Feb 24");
  ASSERT_EQ(chart->series.size(), 2u);
  EXPECT_EQ(chart->series[1].values[1], 1.0);
}

TEST_F(SalesChartsTest, PagesCarryCompanyTitlePeriodChartAndFigures) {
  const SalesOverview o = overview(year2025());
  // The document has one page per requested chart kind, in the order requested.
  const report::Document doc =
      salesChartDocument(o, {SalesChartKind::kMonths, SalesChartKind::kCustomers}, "Tischlerei Holzer");
  ASSERT_EQ(doc.pages.size(), 2u);
  const auto texts = report::pageTexts(doc.pages[1]);
  const std::vector<std::string> head = {"Tischlerei Holzer", "Seite 2 von 2",
                                         "Umsatzübersicht: Die zehn größten Kunden",
                                         "Zeitraum 01.01.2025 bis 31.12.2025, netto"};
  // The page begins with the company, the page count, the title, and the period with the amount
  // kind.
  EXPECT_TRUE(std::equal(head.begin(), head.end(), texts.begin())) << ::testing::PrintToString(texts);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Berger"), texts.end());
  // The last text on the page is the share in the sum row.
  EXPECT_EQ(texts.back(), "100,0 %");
  // The page dump must contain this chart line exactly.
  EXPECT_NE(report::dumpPage(doc.pages[1], false).find("C 20.0 32.0 175.0 115.0 4\n"), std::string::npos);
}

// Thousands are grouped with dots and cents follow a comma. A minus sign appears even before
// amounts under one euro.
TEST(FormatCents, GermanMoney) {
  for (auto [cents, text] : {std::pair<int64_t, const char*>{0, "0,00"},
                             {-5, "-0,05"},
                             {123456, "1.234,56"},
                             {-100000000, "-1.000.000,00"},
                             {99, "0,99"}}) {
    EXPECT_EQ(formatCents(cents), text);
  }
}

}  // namespace
}  // namespace zentor::logic
