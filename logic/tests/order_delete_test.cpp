/*
 * Tests for the order deletion run: which orders qualify, the status texts and default cut-off,
 * and the full run against a company's tables. Each test builds its own Company, fills AKO, APO
 * and UMS through addOrders, and calls runOrderDelete. It then checks the result, the tables read
 * back through fresh handles by left, and the raw bytes of the order table files from filesOf.
 * Those bytes show that a refused or failed run changed nothing and that the backup holds the
 * files as they were before the run.
 */
#include "logic/order_delete.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data/tables.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;

// Takes day, month, year in that order and hands them to fromYmd reversed, so d(31, 12, 2006) is
// the last day of 2006.
dbf::Date d(int day, int month, int year) { return dbf::Date::fromYmd(year, month, day); }

// One order for addOrders: typnr 0 makes it an open order, fibuDone marks it transferred, and
// positions gives how many APO rows with SORT 1 to n it gets, zero allowed.
struct Order {
  uint32_t auftrag;
  const char* typ;
  uint32_t typnr;
  bool fibuDone;
  dbf::Date typdatum;
  int positions;
};

// Orders with their positions (each with an additional text, so that the memo file takes part in
// the pack) and one sales posting per order in UMS2006.
void addOrders(Company& c, const std::vector<Order>& orders) {
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  // Sales postings go to the UMS table of 2006, one per order; the run must leave them all in
  // place.
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2006");
  ASSERT_TRUE(ako.ok() && apo.ok() && ums.ok());
  for (const Order& o : orders) {
    addRecord(ako.table(), {{"AUFTRAG", dbf::Value(static_cast<int>(o.auftrag))},
                            {"TYP", dbf::Value(o.typ)},
                            {"TYPNR", dbf::Value(static_cast<int>(o.typnr))},
                            {"FIBU_DONE", dbf::Value::logical(o.fibuDone)},
                            {"TYPDATUM", dbf::Value(o.typdatum)}});
    for (int p = 1; p <= o.positions; ++p) {
      addRecord(apo.table(), {{"AUFTRAG", dbf::Value(static_cast<int>(o.auftrag))},
                              {"SORT", dbf::Value(p)},
                              {"TXT", dbf::Value("Position " + std::to_string(p))},
                              {"ZUSATZ", dbf::Value("Zusatz " + std::to_string(o.auftrag) + "/" + std::to_string(p))}});
    }
    addRecord(ums.table(), {{"AUFTRAG", dbf::Value(static_cast<int>(o.auftrag))}, {"DATUM", dbf::Value(o.typdatum)}});
  }
}

// The live orders, and the positions as "order/sort:additional text", read from the tables as the
// run left them; the physical counts must equal the live ones (packed).
struct Left {
  std::set<uint32_t> orders;
  std::multiset<std::string> positions;
  // Physical record counts from recCount; compared with the live sets they show whether deleted
  // records were packed away.
  uint32_t akoRecords = 0, apoRecords = 0, umsRecords = 0;
};
Left left(Company& c) {
  Left l;
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2006");
  EXPECT_TRUE(ako.ok() && apo.ok() && ums.ok());
  for (ako->goTop(); !ako->eof(); ako->skip(1)) l.orders.insert(static_cast<uint32_t>(ako->getNumber("AUFTRAG")));
  for (apo->goTop(); !apo->eof(); apo->skip(1)) {
    // Each position becomes a string such as "1/2:Zusatz 1/2", so a memo text that ended up on the
    // wrong position shows as a mismatch.
    l.positions.insert(std::to_string(static_cast<int>(apo->getNumber("AUFTRAG"))) + "/" +
                       std::to_string(static_cast<int>(apo->getNumber("SORT"))) + ":" + apo->getString("ZUSATZ"));
  }
  l.akoRecords = ako->recCount();
  l.apoRecords = apo->recCount();
  l.umsRecords = ums->recCount();
  // check() must report no problems with either table after the run.
  EXPECT_EQ(ako->check(), std::vector<std::string>{});
  EXPECT_EQ(apo->check(), std::vector<std::string>{});
  return l;
}

std::string filesOf(Company& c) {
  std::string all;
  // Concatenates the raw bytes of every file tableFiles lists for AKO and APO, in that order;
  // equal strings mean the files were not touched.
  for (const std::string& f : tableFiles(c.ctx.env, {"AKO", "APO"})) all += testkit::readFile(f);
  return all;
}

TEST(OrderDelete, WhichOrdersQualify) {
  const dbf::Date cutoff = d(31, 12, 2006);
  struct Case {
    const char* what;
    DeleteCandidate order;
    bool plain, withQuotations;
  };
  // The first candidate field zero marks an open order, which never qualifies; a quotation (A)
  // qualifies only when quotations are included, while transferred invoices (R) and credit notes
  // (G) qualify in both modes, the cut-off date itself still counting.
  const Case cases[] = {
      {"transferred invoice", {17, true, "R", d(30, 6, 2006)}, true, true},
      {"on the cut-off date", {17, true, "R", cutoff}, true, true},
      {"a day after it", {17, true, "R", d(1, 1, 2007)}, false, false},
      {"not transferred", {17, false, "R", d(30, 6, 2006)}, false, false},
      {"transferred credit note", {3, true, "G", d(1, 1, 2000)}, true, true},
      {"transferred quotation", {5, true, "A", d(1, 1, 2000)}, false, true},
      {"open order, however old", {0, true, "R", d(1, 1, 1990)}, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(orderQualifies(k.order, cutoff, false), k.plain);
    EXPECT_EQ(orderQualifies(k.order, cutoff, true), k.withQuotations);
  }
}

TEST(OrderDelete, Texts) {
  EXPECT_EQ(deleteWorkText(17), "Bearbeitet wird:       17");
  EXPECT_EQ(deleteDoneText(0), "fertig ... gelöscht wurden 0 Aufträge");
  EXPECT_EQ(deleteDoneText(1234), "fertig ... gelöscht wurden 1234 Aufträge");
  // The default cut-off is the end of the year three years back: 15.3.2009 gives 31.12.2006 and
  // 1.1.2025 gives 31.12.2022.
  EXPECT_EQ(deleteDefaultCutoff(d(15, 3, 2009)), d(31, 12, 2006));
  EXPECT_EQ(deleteDefaultCutoff(d(1, 1, 2025)), d(31, 12, 2022));
}

// Each kept order and its positions survive whole, each deleted one goes with all of its
// positions, and the sales postings stay.
TEST(OrderDelete, DeletesByDateKindAndTransferWithThePositions) {
  const std::vector<Order> orders = {
      {1, "R", 17, true, d(30, 6, 2006), 3},   // the transferred invoice
      {2, "R", 18, false, d(30, 6, 2006), 2},  // not transferred
      {3, "A", 4, true, d(1, 2, 2005), 2},     // transferred quotation
      {4, "R", 0, true, d(1, 1, 2001), 1},     // open order
      {5, "G", 2, true, d(31, 12, 2006), 1},   // credit note on the cut-off date
      {6, "R", 19, true, d(1, 1, 2007), 2},    // after the cut-off date
      {7, "R", 20, true, d(2, 2, 2006), 0},    // without positions
  };
  struct Case {
    bool withQuotations;
    std::set<uint32_t> kept;
    uint32_t positionsDeleted;
  };
  // Without quotations orders 1, 5 and 7 go, with 3 + 1 + 0 = 4 positions; with quotations order 3
  // goes as well, adding its 2 positions for 6.
  const Case cases[] = {{false, {2, 3, 4, 6}, 4}, {true, {2, 4, 6}, 6}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.withQuotations ? "with quotations" : "without quotations");
    Company c;
    addOrders(c, orders);
    const std::string before = filesOf(c);
    std::vector<uint32_t> told;
    DeleteOptions o;
    o.until = d(31, 12, 2006);
    o.withQuotations = k.withQuotations;
    // Collects each order number the run announces, so the test can check they come in table
    // order.
    o.deleting = [&told](uint32_t a) { told.push_back(a); };
    auto r = runOrderDelete(c.ctx, o);
    ASSERT_TRUE(r.ok()) << r.status().toString();
    EXPECT_EQ(r.value().outcome, DeleteResult::Outcome::kDone);
    EXPECT_EQ(deleteRefusal(r.value()), "");
    EXPECT_EQ(r.value().orders, orders.size() - k.kept.size());
    EXPECT_EQ(r.value().positions, k.positionsDeleted);

    const Left l = left(c);
    EXPECT_EQ(l.orders, k.kept);
    std::multiset<std::string> expected;
    for (const Order& order : orders) {
      if (!k.kept.count(order.auftrag)) continue;
      for (int p = 1; p <= order.positions; ++p) {
        const std::string a = std::to_string(order.auftrag), s = std::to_string(p);
        expected.insert(a + "/" + s + ":Zusatz " + a + "/" + s);
      }
    }
    EXPECT_EQ(l.positions, expected);
    EXPECT_EQ(l.akoRecords, k.kept.size());
    EXPECT_EQ(l.apoRecords, expected.size());
    // Every UMS posting survives, one per order, whatever was deleted.
    EXPECT_EQ(l.umsRecords, orders.size());
    std::vector<uint32_t> deletedInOrder;
    for (const Order& order : orders)
      if (!k.kept.count(order.auftrag)) deletedInOrder.push_back(order.auftrag);
    EXPECT_EQ(told, deletedInOrder);

    // The copy holds the tables as they were before the run.
    ASSERT_TRUE(r.value().backup.has_value());
    std::string copied;
    // Relies on backup->files listing the copies in the same order as tableFiles, since the two
    // concatenations are compared byte for byte.
    for (const BackupFile& f : r.value().backup->files) copied += testkit::readFile(r.value().backup->dir + f.copy);
    EXPECT_EQ(copied, before);
  }
}

TEST(OrderDelete, NothingQualifiesAndTheTablesAreStillPacked) {
  Company c;
  // Order 1 is not transferred, so it stays; order 2 would qualify but is removed by hand first,
  // so the run itself deletes nothing.
  addOrders(c, {{1, "R", 17, false, d(30, 6, 2006), 2}, {2, "R", 18, true, d(30, 6, 2006), 1}});
  {
    // Order 2 deleted by hand earlier, positions along; the pack removes them physically.
    data::DBAKO ako(c.ctx.env);
    data::DBAPO apo(c.ctx.env);
    // Seeks the key in the form the AUFTRAG tag holds it; order 2 has a single position, so one
    // seek and delete on APO removes all of them.
    ASSERT_TRUE(ako->selectTag("AUFTRAG").ok() && ako->seek(dbf::dbaseStr(2, 8), false).ok() && ako->found());
    ASSERT_TRUE(ako->lock() && ako->deleteRecord().ok() && ako->commit().ok());
    ASSERT_TRUE(apo->selectTag("AUFTRAG").ok() && apo->seek(dbf::dbaseStr(2, 8), false).ok() && apo->found());
    ASSERT_TRUE(apo->lock() && apo->deleteRecord().ok() && apo->commit().ok());
  }
  DeleteOptions o;
  o.until = d(31, 12, 2006);
  auto r = runOrderDelete(c.ctx, o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().orders, 0u);
  EXPECT_EQ(deleteDoneText(r.value().orders), "fertig ... gelöscht wurden 0 Aufträge");
  const Left l = left(c);
  EXPECT_EQ(l.orders, std::set<uint32_t>{1});
  // Counts of 1 and 2 show that the pack ran and removed order 2 and its position physically,
  // although zero orders qualified.
  EXPECT_EQ(l.akoRecords, 1u);
  EXPECT_EQ(l.apoRecords, 2u);
}

TEST(OrderDelete, RefusedWhileAnotherStationHasAnOrderTable) {
  for (const char* table : {"AKO", "APO"}) {
    SCOPED_TRACE(table);
    Company c;
    addOrders(c, {{1, "R", 17, true, d(30, 6, 2006), 2}});
    const std::string before = filesOf(c);
    // A second station opens AKO or APO and keeps it open through the run, so the exclusive open
    // fails.
    Company::Rival other(c);
    std::unique_ptr<data::CatalogueTable> held;
    if (std::string(table) == "AKO")
      held = std::make_unique<data::DBAKO>(other.ctx.env);
    else
      held = std::make_unique<data::DBAPO>(other.ctx.env);
    ASSERT_TRUE(held->ok());
    DeleteOptions o;
    o.until = d(31, 12, 2006);
    auto r = runOrderDelete(c.ctx, o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().outcome, DeleteResult::Outcome::kBusy);
    EXPECT_EQ(deleteRefusal(r.value()), "Aufträge können nicht exklusiv geöffnet werden");
    EXPECT_EQ(filesOf(c), before);
    // A refused run does not even create the backup folder.
    EXPECT_FALSE(testkit::fileExists(c.install.programDir + kBackupFolder));
  }
}

TEST(OrderDelete, AFailedCopyStopsTheRunWithNothingChanged) {
  Company c;
  addOrders(c, {{1, "R", 17, true, d(30, 6, 2006), 2}});
  const std::string before = filesOf(c);
  // A plain file at the backup folder's path keeps the copy from being made.
  testkit::writeFile(c.install.programDir + kBackupFolder, "not a folder");
  DeleteOptions o;
  o.until = d(31, 12, 2006);
  auto r = runOrderDelete(c.ctx, o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().outcome, DeleteResult::Outcome::kBackupFailed);
  EXPECT_EQ(r.value().orders, 0u);
  // rfind from position 0 is a prefix check: the text starts with the fixed sentence and then
  // gives the cause in parentheses.
  EXPECT_EQ(deleteRefusal(r.value()).rfind("Die Daten konnten nicht gesichert werden, es wurde nichts verändert (", 0),
            0u);
  EXPECT_EQ(filesOf(c), before);
}

}  // namespace
}  // namespace zentor::logic
