/*
 * Tests the sales-list logic: the input check for year and period, the date range of a sales year,
 * the entries each list mode offers, and the report tables including the year's sales table. It
 * also tests the report calls printSalesList makes. Modes are looked up by their exact name. Order
 * entries come from the chosen year's sales table, while group, article and customer entries come
 * from the master data. Printing is observed through a recording report that keeps each call,
 * table and variable in order.
 */
#include "logic/sales_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/tables.h"
#include "report/recording.h"
#include "support/company.h"

namespace zentor::logic {
namespace {

using dbf::Date;
using dbf::Value;
using testing::addRecord;
using testing::Company;
using Problem = SalesInputProblem;

// Takes day, month and year in that order.
Date d(int day, int month, int year) { return Date::fromYmd(year, month, day); }

// Adds one posting dated 1 February of the year, under the given order number. A failed open ends
// only this helper.
void addPosting(Company& c, const std::string& year, uint32_t auftrag) {
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, year);
  ASSERT_TRUE(ums.ok());
  addRecord(ums.table(), {{"DATUM", Value(d(1, 2, std::stoi(year)))}, {"AUFTRAG", Value(auftrag)}});
}

TEST(SalesInputCheck, PeriodMustLieInTheChosenYearBeforeTheListsAreAskedFor) {
  struct Case {
    const char* what;
    std::string year;
    Date from, to;
    bool fromChosen, toChosen;
    Problem want;
  };
  // Each case gives the year, the period, whether the from and to entries were chosen, and the
  // problem expected.
  const Case cases[] = {
      {"the whole year", "2009", d(1, 1, 2009), d(31, 12, 2009), true, true, Problem::kNone},
      {"into the next year", "2009", d(15, 3, 2009), d(10, 1, 2010), true, true, Problem::kPeriodOutsideYear},
      {"from the year before", "2009", d(31, 12, 2008), d(10, 1, 2009), true, true, Problem::kPeriodOutsideYear},
      {"both dates in another year", "2009", d(1, 1, 2010), d(2, 1, 2010), true, true, Problem::kPeriodOutsideYear},
      {"an emptied date", "2009", Date(), d(2, 1, 2009), true, true, Problem::kPeriodOutsideYear},
      {"the period wins over a missing entry", "2009", d(1, 1, 2008), d(2, 1, 2009), false, false,
       Problem::kPeriodOutsideYear},
      {"no from-entry", "2009", d(1, 1, 2009), d(2, 1, 2009), false, true, Problem::kIncomplete},
      {"no to-entry", "2009", d(1, 1, 2009), d(2, 1, 2009), true, false, Problem::kIncomplete},
      {"no sales table at all: empty year, dates and lists", "", Date(), Date(), false, false, Problem::kIncomplete},
      {"no sales table, but group lists to choose from", "", Date(), Date(), true, true, Problem::kIncomplete},
  };
  // The period check comes before the completeness check, and an empty date counts as outside the
  // year.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(checkSalesInput(c.year, c.from, c.to, c.fromChosen, c.toChosen), c.want);
  }
  EXPECT_EQ(salesInputMessage(Problem::kPeriodOutsideYear), "Zeitraum muß im gewählten Jahr liegen");
  EXPECT_EQ(salesInputMessage(Problem::kIncomplete), "Noch nicht alle Werte eingegeben");
  // No problem gives no message.
  EXPECT_EQ(salesInputMessage(Problem::kNone), "");
  EXPECT_EQ(kSalesTitle, "Ausdruck Umsätze");
}

TEST(SalesYear, PeriodOfTheYear) {
  EXPECT_EQ(salesYearStart("2009"), d(1, 1, 2009));
  EXPECT_EQ(salesYearEnd("2009"), d(31, 12, 2009));
  // An empty or non-numeric year gives an empty date.
  EXPECT_TRUE(salesYearStart("").empty());
  EXPECT_TRUE(salesYearEnd("20x9").empty());
}

TEST(SalesEntries, EachModeListsItsTableInItsOrder) {
  Company c;
  {
    data::DBAGR agr(c.ctx.env);
    addRecord(agr.table(), {{"AGRNR", Value(12)}, {"TXT", Value("Beschläge")}});
    addRecord(agr.table(), {{"AGRNR", Value(3)}, {"TXT", Value("Holz")}});
    data::DBKGR kgr(c.ctx.env);
    addRecord(kgr.table(), {{"KGRNR", Value(5)}, {"TXT", Value("Händler")}});
    data::DBART art(c.ctx.env);
    addRecord(art.table(), {{"ARTNR", Value(20)}, {"TXT", Value("Anker")}});
    addRecord(art.table(), {{"ARTNR", Value(4)}, {"TXT", Value("Zange")}});
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", Value(9)}, {"ZUNAME", Value("Aigner")}});
    addRecord(knd.table(), {{"KNDNR", Value(2)}, {"ZUNAME", Value("Zöhrer")}});
  }
  // Order 300 is posted twice and order 17 once in 2009; order 5000 goes into 2010.
  for (uint32_t n : {300u, 17u, 300u}) addPosting(c, "2009", n);
  addPosting(c, "2010", 5000);

  using E = std::vector<SalesEntry>;
  struct Case {
    const char* mode;
    E want;
  };
  // Group entries pad the number to two digits and are sorted by number. Each order appears once,
  // in ascending order.
  const Case cases[] = {
      {"VUMSAGR", {{"03 Holz", 3}, {"12 Beschläge", 12}}},
      {"DUMSKGR", {{"05 Händler", 5}}},
      // In number order, whatever the texts say, each with its number: the range runs over them.
      {"VUMSART", {{"4 Zange", 4}, {"20 Anker", 20}}},
      {"DUMSKND", {{"2 Zöhrer", 2}, {"9 Aigner", 9}}},
      {"VUMSAUF", {{"17", 17}, {"300", 300}}},
      {"EXCEL", {{"17", 17}, {"300", 300}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    // findSalesMode matches the mode name exactly.
    const SalesMode* m = findSalesMode(k.mode);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(salesEntries(c.ctx, *m, "2009"), k.want);
  }
  // The orders follow the year; the master-data lists do not.
  EXPECT_EQ(salesEntries(c.ctx, *findSalesMode("DUMSAUF"), "2010"), (E{{"5000", 5000}}));
  // The two article groups come back whatever year is asked for.
  EXPECT_EQ(salesEntries(c.ctx, *findSalesMode("DUMSAGR"), "2010").size(), 2u);
  EXPECT_EQ(findSalesMode("VUMSXYZ"), nullptr);
  // Case matters: the lower-case name is not found.
  EXPECT_EQ(findSalesMode("vumsagr"), nullptr);
}

TEST(SalesReportTables, AddTheYearsSalesTableAndRebuildItsMissingIndex) {
  Company c;
  addPosting(c, "2009", 1);
  const std::string cdx = c.ctx.env.dataDir + "UMS2009.CDX";
  ASSERT_TRUE(std::filesystem::remove(cdx));
  // status starts as an error, so an ok status afterwards shows that the call wrote it.
  dbf::Status status = dbf::Status::Corruption("not touched");
  // The index removed above must be built again by this call.
  const auto tables = salesReportTables(c.ctx, "2009", &status);
  EXPECT_TRUE(status.ok()) << status.toString();
  EXPECT_TRUE(std::filesystem::exists(cdx));
  const auto base = GETDBFARR(c.ctx);
  // The result is GETDBFARR's tables with the year's sales table added at the end.
  ASSERT_EQ(tables.size(), base.size() + 1);
  const ReportTable& ums = tables.back();
  EXPECT_EQ(ums.alias, "Ums");
  EXPECT_EQ(ums.file, c.ctx.env.dataDir + "UMS2009.DBF");
  EXPECT_EQ(ums.index, cdx);
}

// Condensed and detailed lists of one kind differ only in the report file they open.
TEST(PrintSalesList, CallsTheReportWithTheModesVariablesInOrder) {
  Company c;
  struct Case {
    const char* mode;
    SalesEntry from, to;
    std::vector<std::pair<std::string, Value>> range;
    const char* title;
  };
  const Case cases[] = {
      {"VUMSAGR",
       {"01 Holz", 1},
       {"07 Glas", 7},
       {{"nVonGruppe", Value(1)}, {"nBisGruppe", Value(7)}},
       "Umsätze nach Artikelgruppen"},
      {"DUMSKGR",
       {"02 Privat", 2},
       {"02 Privat", 2},
       {{"nVonGruppe", Value(2)}, {"nBisGruppe", Value(2)}},
       "Umsätze nach Kundengruppen"},
      // Articles and customers: the range by the entries' numbers, their texts for the heading.
      {"VUMSART",
       {"4 Zange", 4},
       {"20 Anker", 20},
       {{"nVonArtikel", Value(4)},
        {"nBisArtikel", Value(20)},
        {"cVonTxt", Value("4 Zange")},
        {"cBisTxt", Value("20 Anker")}},
       "Umsätze nach Artikel"},
      {"VUMSKND",
       {"2 Müller", 2},
       {"9 Maier", 9},
       {{"nVonKunde", Value(2)},
        {"nBisKunde", Value(9)},
        {"cVonZuname", Value("2 Müller")},
        {"cBisZuname", Value("9 Maier")}},
       "Umsätze nach Kunden"},
      {"DUMSKND",
       {"2 Müller", 2},
       {"9 Maier", 9},
       {{"nVonKunde", Value(2)},
        {"nBisKunde", Value(9)},
        {"cVonZuname", Value("2 Müller")},
        {"cBisZuname", Value("9 Maier")}},
       "Umsätze nach Kunden"},
      {"DUMSAUF",
       {"17", 17},
       {"300", 300},
       {{"nVonAuftrag", Value(17)}, {"nBisAuftrag", Value(300)}},
       "Umsätze nach Aufträgen"},
  };
  // The tables are built once and shared by every case.
  const auto tables = salesReportTables(c.ctx, "2009");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    report::RecordingRpReport rpt;
    // The request holds the mode, the year, the period, the from and to entries, and the company
    // name.
    const SalesListRequest req{findSalesMode(k.mode), "2009", d(1, 2, 2009), d(28, 2, 2009), k.from, k.to,
                               "Tischlerei Holzer"};
    const SalesListResult r = printSalesList(rpt, c.ctx, nullptr, req, tables);
    EXPECT_EQ(r.outcome, SalesListResult::Outcome::kOutput);
    ASSERT_FALSE(rpt.calls().empty());
    // The report file is the mode's name plus .RPT in the program directory; the data directory is
    // the next argument.
    EXPECT_EQ(rpt.calls().front().args.at(0), c.ctx.env.programDir + k.mode + ".RPT");
    EXPECT_EQ(rpt.calls().front().args.at(1), c.ctx.env.dataDir);
    EXPECT_EQ(rpt.tables().back().alias, "Ums");
    // Company and period come first, then the mode's range variables in the order the case lists
    // them.
    std::vector<std::pair<std::string, Value>> want = {{"cFirma", Value("Tischlerei Holzer")},
                                                       {"dVonDatum", Value(d(1, 2, 2009))},
                                                       {"dBisDatum", Value(d(28, 2, 2009))}};
    want.insert(want.end(), k.range.begin(), k.range.end());
    EXPECT_TRUE(rpt.variables() == want);
    // Preview is the last call before Close. It takes the mode, its .PRN name, the list title and
    // a progress text.
    const auto& preview = rpt.calls().at(rpt.calls().size() - 2);
    EXPECT_EQ(preview.name, "PrintPreview");
    EXPECT_EQ(preview.args,
              (std::vector<std::string>{k.mode, std::string(k.mode) + ".PRN", k.title, "Bericht in Bearbeitung..."}));
    EXPECT_EQ(rpt.calls().back().name, "Close");
    // No narrowing: the report file selects by the variables.
    for (const auto& call : rpt.callNames()) {
      EXPECT_TRUE(call != "SetIndex" && call != "SetSortOrder" && call != "SeekExpression" && call != "WhileExpression")
          << call;
    }
  }

  // A report that does not load: nothing but Init, IsValid and Close, and no message to show.
  report::RecordingRpReport broken(false);
  const SalesListRequest req{findSalesMode("VUMSAGR"), "2009", d(1, 1, 2009), d(31, 12, 2009), {}, {}, "X"};
  // A report that fails to load ends with kNoReport rather than output.
  EXPECT_EQ(printSalesList(broken, c.ctx, nullptr, req, tables).outcome, SalesListResult::Outcome::kNoReport);
  EXPECT_EQ(broken.callNames(), (std::vector<std::string>{"Init", "IsValid", "Close"}));
}

}  // namespace
}  // namespace zentor::logic
