/*
 * Checks the reindex run and the data stock count against companies built record by record. The
 * helpers add customers, articles and order positions and delete chosen records, so a test can
 * compare the run's total with the live records left after the pack. The total counts every record
 * once per tag of its table, deleted records included. Recorder collects what the four
 * ReindexMeter callbacks report, in call order, for the progress checks. Later tests cover tables
 * only some companies have, a table held at another station (which refuses the whole run), the
 * German notice, the year check and the stock counts.
 */
#include "logic/reindex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/catalogue.h"
#include "data/tables.h"
#include "logic/bestand.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;

// Adds customers numbered 1 to n, then deletes the first `deleted` of them by record number, so
// records 1 to deleted stay in the file as deleted records until a pack.
void addCustomers(Company& c, int n, int deleted = 0) {
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok());
  for (int i = 1; i <= n; ++i)
    addRecord(knd.table(), {{"KNDNR", dbf::Value(i)}, {"ZUNAME", dbf::Value("Kunde " + std::to_string(i))}});
  for (int i = 1; i <= deleted; ++i) {
    ASSERT_TRUE(knd->go(i).ok());
    ASSERT_TRUE(knd->lock());
    ASSERT_TRUE(knd->deleteRecord().ok());
    ASSERT_TRUE(knd->commit().ok());
  }
}

void addArticles(Company& c, int n) {
  data::DBART art(c.ctx.env);
  ASSERT_TRUE(art.ok());
  for (int i = 1; i <= n; ++i) addRecord(art.table(), {{"ARTNR", dbf::Value(i)}, {"TXT", dbf::Value("Artikel")}});
}

// Positions: `texts` live ones with an additional text, `plain` live ones without, `deleted`
// deleted ones with a text.
void addPositions(Company& c, int texts, int plain, int deleted) {
  data::DBAPO apo(c.ctx.env);
  ASSERT_TRUE(apo.ok());
  // Record numbers run 1 to texts for the live texts, then texts+1 to texts+deleted for the ones
  // deleted below, then the plain ones. For example, 3, 2, 4 puts texts at 1 to 3, deleted ones at
  // 4 to 7 and plain ones at 8 and 9.
  int n = 0;
  for (int i = 0; i < texts + deleted; ++i)
    addRecord(apo.table(), {{"AUFTRAG", dbf::Value(++n)}, {"ZUSATZ", dbf::Value("Zusatz\r\nzweite Zeile")}});
  for (int i = 0; i < plain; ++i)
    addRecord(apo.table(), {{"AUFTRAG", dbf::Value(++n)}, {"ZUSATZ", dbf::Value(i == 0 ? " \r\n" : "")}});
  for (int i = 1; i <= deleted; ++i) {
    ASSERT_TRUE(apo->go(texts + i).ok());
    ASSERT_TRUE(apo->lock());
    ASSERT_TRUE(apo->deleteRecord().ok());
    ASSERT_TRUE(apo->commit().ok());
  }
}

// Records every meter callback. events counts calls of the first, labels receives each table
// label, and table and run receive each percentage in the order reported. The lambdas capture
// this, so the Recorder must outlive the meter it returns.
struct Recorder {
  std::vector<std::string> labels;
  std::vector<int> table, run;
  int events = 0;
  ReindexMeter meter() {
    return ReindexMeter({[this] { ++events; }, [this](const std::string& l) { labels.push_back(l); },
                         [this](int p) { table.push_back(p); }, [this](int p) { run.push_back(p); }});
  }
};

TEST(Reindex, TotalAndPercentagesOfTenCustomersAndFourArticles) {
  Company c;
  addCustomers(c, 10);
  addArticles(c, 4);
  // 62 is five tags over ten customers plus three tags over four articles, 5*10 + 3*4; every other
  // table is empty.
  EXPECT_EQ(reindexTotal(c.ctx.env, "2025"), 62u);

  Recorder r;
  ReindexMeter meter = r.meter();
  auto result = runReindex(c.ctx, meter);
  ASSERT_TRUE(result.ok()) << result.status().toString();
  EXPECT_EQ(result.value().total, 62u);
  // Without a year argument the run uses 2025, the same year the total above was asked for.
  EXPECT_EQ(result.value().year, "2025");
  EXPECT_TRUE(result.value().notIndexed.empty());
  EXPECT_EQ(meter.processed(), 62u);
  // Each counted record raises one event, so events equals processed here.
  EXPECT_EQ(r.events, 62);

  // The run climbs by 100/62 per record: every whole percentage it reaches, once, in order.
  std::vector<int> expectedRun;
  for (int k = 1; k <= 62; ++k) {
    // Integer division: k=1 gives 1, k=2 gives 3, so 2 is never reported; k=62 gives exactly 100.
    const int p = k * 100 / 62;
    if (expectedRun.empty() ? p != 0 : p != expectedRun.back()) expectedRun.push_back(p);
  }
  EXPECT_EQ(r.run, expectedRun);
  EXPECT_EQ(r.run.front(), 1);
  EXPECT_EQ(r.run.back(), 100);

  // Each tag of a table starts again from its first record: 10 % steps for the five customer
  // tags, 25 % steps for the three article tags.
  std::vector<int> expectedTable;
  // Ten customers make each customer tag report 10, 20, up to 100; four articles make 25, 50, 75,
  // 100. Empty tables add nothing to this list.
  for (int tag = 0; tag < 5; ++tag)
    for (int p = 10; p <= 100; p += 10) expectedTable.push_back(p);
  for (int tag = 0; tag < 3; ++tag)
    for (int p = 25; p <= 100; p += 25) expectedTable.push_back(p);
  EXPECT_EQ(r.table, expectedTable);

  std::vector<std::string> expectedLabels;
  // A label is reported for each of the ten tables, empty ones included, in exactly this order.
  for (const char* t : {"KND", "KGR", "LND", "ART", "AGR", "MWS", "TXT", "AKO", "APO", "UMS"})
    expectedLabels.push_back(data::tableDef(t).label);
  EXPECT_EQ(r.labels, expectedLabels);
}

TEST(Reindex, EmptyTotalCountsAsOneAndEndOfTableIsNoRecord) {
  Recorder r;
  ReindexMeter meter = r.meter();
  meter.UPDATEBAR(0, 2, 1);  // a total of 0 divides as 1
  EXPECT_EQ(meter.runPercent(), 100);
  EXPECT_EQ(meter.tablePercent(), 50);
  meter.UPDATEBAR(0, 3, 4);  // at the end: events run, nothing counts
  // Only the first call counted a record: processed stays 1 while the event callback fired on both
  // calls.
  EXPECT_EQ(meter.processed(), 1u);
  EXPECT_EQ(r.events, 2);
}

TEST(Reindex, PacksCompactsAndLeavesOtherYearsAlone) {
  Company c;
  // Six customers with the first two deleted, and positions with three live texts, two plain and
  // four deleted: 4 customers and 5 positions remain after the pack.
  addCustomers(c, 6, 2);
  addPositions(c, 3, 2, 4);
  {
    // Opening the 2023 sales table gives it an index file, which a run for 2024 must leave
    // unchanged byte for byte.
    data::DBUMS old(c.ctx.env, true, false, nullptr, 0, "2023");
    ASSERT_TRUE(old.ok());
  }
  const std::string oldCdx = c.install.dataDir + "UMS2023.CDX";
  ASSERT_TRUE(testkit::fileExists(oldCdx));
  const std::string oldBytes = testkit::readFile(oldCdx);
  ASSERT_TRUE(testkit::fileExists(c.install.programDir + "KND.CDX"));

  ReindexMeter meter;
  auto result = runReindex(c.ctx, meter, "2024");
  ASSERT_TRUE(result.ok()) << result.status().toString();
  // Records deleted before the run still count: five customer tags over 6 records plus 9 positions
  // make 39.
  EXPECT_EQ(result.value().total, 5u * 6 + 9);

  data::DBKND knd(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  ASSERT_TRUE(knd.ok() && apo.ok());
  EXPECT_EQ(knd->recCount(), 4u);
  EXPECT_EQ(apo->recCount(), 5u);
  EXPECT_TRUE(knd->hasIndex());
  EXPECT_TRUE(apo->hasIndex());
  EXPECT_EQ(knd->check(), std::vector<std::string>{});
  EXPECT_EQ(apo->check(), std::vector<std::string>{});
  // Tables without records still get their index files, including the sales index of the run's
  // year.
  for (const char* f : {"AKO.CDX", "UMS2024.CDX", "ART.CDX"})
    EXPECT_TRUE(testkit::fileExists(c.install.dataDir + f)) << f;
  EXPECT_EQ(testkit::readFile(oldCdx), oldBytes);
}

TEST(Reindex, EInvoiceTablesAreRebuiltWhereTheyExistAndNotCreated) {
  // Runs once for a company without the e-invoice tables and once with them; only opening them
  // here creates their files.
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "the company has them" : "the company has none");
    Company c;
    if (present) {
      data::DBKNDERE buyers(c.ctx.env);
      ASSERT_TRUE(buyers.ok());
      for (int i = 1; i <= 3; ++i) addRecord(buyers.table(), {{"KNDNR", dbf::Value(i)}});
      // Deleting record 2 of 3 leaves 2 after the pack.
      ASSERT_TRUE(buyers->go(2).ok() && buyers->lock() && buyers->deleteRecord().ok() && buyers->commit().ok());
      data::DBLNDISO countries(c.ctx.env);
      data::DBEINHCODE units(c.ctx.env);
      ASSERT_TRUE(countries.ok() && units.ok());
    }
    // The two mapping tables hold their default records once opened, so those records add to the
    // total alongside the three buyers.
    const uint32_t mappings =
        present ? static_cast<uint32_t>(data::defaultRecords("LNDISO").size() + data::defaultRecords("EINHCODE").size())
                : 0;
    ReindexMeter meter;
    auto result = runReindex(c.ctx, meter, "2024");
    ASSERT_TRUE(result.ok()) << result.status().toString();
    // Without them the total is 0, as no other table of a fresh company has a record.
    EXPECT_EQ(result.value().total, present ? 3 + mappings : 0u);
    EXPECT_EQ(result.value().notIndexed, std::vector<std::string>{});
    for (const std::string& f :
         {c.ctx.env.customerDir + "KNDERE", c.ctx.env.customerDir + "LNDISO", c.ctx.env.dataDir + "EINHCODE"}) {
      EXPECT_EQ(testkit::fileExists(f + ".DBF"), present) << f;
      EXPECT_EQ(testkit::fileExists(f + ".CDX"), present) << f;
    }
    if (present) {
      data::DBKNDERE buyers(c.ctx.env);
      EXPECT_EQ(buyers->recCount(), 2u) << "packed like the others";
      EXPECT_EQ(buyers->check(), std::vector<std::string>{});
    }
  }
}

// The posting journal is in the catalogue: a reindex packs it where it exists (it has no index)
// and does not make one where no final print has.
TEST(Reindex, PostingJournalIsPackedWhereItExists) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "with a journal" : "without");
    Company c;
    const std::string path = c.install.dataDir + "BUCHUNG.DBF";
    if (present) {
      // The journal is created straight from its catalogue fields; record 2 of 3 is deleted and
      // the table closed before the run.
      ASSERT_TRUE(dbf::Table::create(*c.ctx.env.session, path, data::tableDef("BUCHUNG").fields).ok());
      auto j = dbf::Table::open(*c.ctx.env.session, path);
      ASSERT_TRUE(j.ok());
      for (int i = 1; i <= 3; ++i) addRecord(*j.value(), {{"SATZ", dbf::Value("B")}, {"AUFTRAG", dbf::Value(i)}});
      ASSERT_TRUE(j.value()->go(2).ok() && j.value()->lock() && j.value()->deleteRecord().ok());
      ASSERT_TRUE(j.value()->commit().ok() && j.value()->close().ok());
    }
    ReindexMeter meter;
    auto result = runReindex(c.ctx, meter, "2025");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().notIndexed, std::vector<std::string>{});
    EXPECT_EQ(testkit::fileExists(path), present);
    // No index is made for the journal in either case.
    EXPECT_FALSE(testkit::fileExists(c.install.dataDir + "BUCHUNG.CDX"));
    if (present) {
      auto j = dbf::Table::open(*c.ctx.env.session, path);
      ASSERT_TRUE(j.ok());
      EXPECT_EQ(j.value()->recCount(), 2u);
    }
  }
}

// A table another station has open is not touched: its index stays, so that station and every
// other one go on working with it; the run names it, in German for the user.
TEST(Reindex, TableOpenElsewhereKeepsItsIndexAndIsNamed) {
  Company c;
  addCustomers(c, 3);
  {
    // Opening AKO once gives it an index, so there is one to keep.
    data::DBAKO ako(c.ctx.env);
    ASSERT_TRUE(ako.ok());
  }
  // Raw bytes of the held table's index and of an unheld one, both compared after the refused run.
  const auto cdxBefore = testkit::readFileBytes(c.install.dataDir + "AKO.CDX");
  const auto kndBefore = testkit::readFileBytes(c.install.programDir + "KND.CDX");
  // Rival works on the same company as a second station; it holds AKO until the end of the block.
  Company::Rival other(c);
  {
    data::DBAKO held(other.ctx.env);
    ASSERT_TRUE(held.ok());
    ReindexMeter meter;
    auto result = runReindex(c.ctx, meter);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().notIndexed, std::vector<std::string>{"AKO"});
    EXPECT_EQ(result.value().failures, std::vector<std::string>{});
    ASSERT_TRUE(testkit::fileExists(c.install.dataDir + "AKO.CDX")) << "the index of a table in use stays";
    EXPECT_EQ(testkit::readFileBytes(c.install.dataDir + "AKO.CDX"), cdxBefore);
    EXPECT_TRUE(held->hasIndex());
    EXPECT_TRUE(held->selectTag("TYPNR").ok()) << "the other station keeps working with its tags";
    // Nothing else rebuilt either: the run is refused as a whole.
    EXPECT_TRUE(result.value().refused);
    // The customer index, not held by anyone, is untouched as well.
    EXPECT_EQ(testkit::readFileBytes(c.install.programDir + "KND.CDX"), kndBefore);
    EXPECT_EQ(reindexNotice(result.value()),
              "Der Reindex wurde nicht ausgeführt, denn diese Tabellen sind an einem anderen Arbeitsplatz "
              "geöffnet:\n"
              "Aufträge (AKO)\n"
              "Alle Tabellen behalten ihren bisherigen Index. Bitte den Reindex wiederholen, wenn dort niemand mehr "
              "im Programm arbeitet.");
  }
  // Once the other station released AKO at the end of the block, the table opens with its kept
  // index and a clean check.
  data::DBAKO again(c.ctx.env);
  EXPECT_TRUE(again.ok() && again->hasIndex());
  EXPECT_EQ(again->check(), std::vector<std::string>{});
}

TEST(Reindex, NoticeIsEmptyWhenEveryTableWasRebuiltAndNamesFailures) {
  // A default result has neither list, so there is no notice at all.
  EXPECT_EQ(reindexNotice(ReindexResult{}), "");
  ReindexResult r;
  // UMS2025 is shown with the sales label, so a year suffix still finds its table's label. refused
  // stays unset here, so the wording differs from the refused run: the busy tables keep their
  // index, and the failed ones are rebuilt on their next opening.
  r.notIndexed = {"UMS2025", "APO"};
  r.failures = {"APO: disk full"};
  EXPECT_EQ(reindexNotice(r),
            "Diese Tabellen sind an einem anderen Arbeitsplatz geöffnet und wurden nicht neu indiziert:\n"
            "Umsätze (UMS2025)\n"
            "Sie behalten ihren bisherigen Index. Bitte den Reindex wiederholen, wenn dort niemand mehr im "
            "Programm arbeitet.\n\n"
            "Diese Tabellen konnten nicht neu indiziert werden:\n"
            "Positionen (APO): disk full\n"
            "Ihr Index wird beim nächsten Öffnen neu aufgebaut.");
}

TEST(Reindex, RefusesAYearThatIsNotFourDigits) {
  Company c;
  ReindexMeter meter;
  // Two digits, a letter among four characters and five digits are each refused.
  for (const char* y : {"25", "20x5", "20255"}) EXPECT_FALSE(runReindex(c.ctx, meter, y).ok()) << y;
  // A refused year creates no sales table either.
  EXPECT_FALSE(testkit::fileExists(c.install.dataDir + "UMS25.DBF"));
}

TEST(DataStock, CountsDeletedRecordsAndLivePositionsWithText) {
  Company c;
  // Counts include deleted records: five customers with two deleted show 5, and nine positions
  // with four deleted show 9. positionsWithText counts only the three live positions with
  // non-blank text.
  addCustomers(c, 5, 2);
  addArticles(c, 3);
  addPositions(c, 3, 2, 4);
  DataStock stock = dataStock(c.ctx.env);
  // years is empty while no sales table exists.
  EXPECT_TRUE(stock.years.empty());
  std::vector<std::pair<std::string, uint32_t>> counts;
  for (const StockRow& r : stock.rows) counts.emplace_back(r.label, r.count.value_or(99999));
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"Kunden", 5},      {"Kundengruppen", 0}, {"Länder", 0},   {"Artikel", 3},   {"Artikelgruppen", 0},
      {"Steuersätze", 0}, {"Texte", 0},         {"Aufträge", 0}, {"Positionen", 9}};
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(stock.positionsWithText, 3u);
  EXPECT_EQ(positionsLabel(stock.positionsWithText), "Positionen ( 3 )");

  {
    // The 2024 table gets one record and the 2025 table none.
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2024");
    addRecord(ums.table(), {{"AUFTRAG", dbf::Value(1)}});
  }
  { data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025"); }
  stock = dataStock(c.ctx.env);
  std::vector<std::string> years = stock.years;
  // Sorted first, so the order in which dataStock lists the years does not matter.
  std::sort(years.begin(), years.end());
  EXPECT_EQ(years, (std::vector<std::string>{"2024", "2025"}));
  EXPECT_EQ(salesCount(c.ctx.env, "2024"), 1u);
  EXPECT_EQ(salesCount(c.ctx.env, "2025"), 0u);
  // A year without a table counts 0 rather than failing.
  EXPECT_EQ(salesCount(c.ctx.env, "1999"), 0u);

  // A table held exclusively elsewhere shows as unread, not as empty.
  auto held = dbf::Table::open(*c.ctx.env.session, c.install.dataDir + "ART.DBF", dbf::OpenOptions{false, false});
  ASSERT_TRUE(held.ok());
  stock = dataStock(c.ctx.env);
  // ART is row 3 in the fixed row order. Only its count is missing, while the customer row still
  // reads 5.
  ASSERT_EQ(stock.rows[3].table, "ART");
  EXPECT_FALSE(stock.rows[3].count.has_value());
  EXPECT_EQ(stockCountText(stock.rows[3].count), "?");
  EXPECT_EQ(stockCountText(stock.rows[0].count), "5");
}

}  // namespace
}  // namespace zentor::logic
