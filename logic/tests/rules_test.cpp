/*
 * Tests the master-data rules: existence checks that can leave one record out, deletion checks
 * that say whether a key is still referenced, and lookups for country names, address blocks, VAT
 * rates, quotation text, report tables and a year's order numbers. Each test builds a scratch
 * Company and writes records through the table classes inside a scope, so the tables are closed
 * again. The rules are then called on c.ctx. The last test holds each table open elsewhere and
 * expects every rule that reads it to return an error status, not a plain false.
 */
#include "logic/rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/tables.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;

// The third argument is a record number left out of the search; -1 leaves no record out.
TEST(ExistenceChecks, OtherRecordsOnly) {
  Company c;
  {
    data::DBAGR agr(c.ctx.env);
    // Eleven groups numbered 21 to 31 fill records 1 to 11, so the group 5 record becomes record
    // number 12.
    for (int i = 1; i <= 11; ++i) addRecord(agr.table(), {{"AGRNR", i + 20}, {"TXT", "Gruppe"}});
    addRecord(agr.table(), {{"AGRNR", 5}, {"TXT", "Fünf"}});  // record 12
    data::DBTXT txt(c.ctx.env);
    addRecord(txt.table(), {{"TXTNR", "ABCDE"}});
    addRecord(txt.table(), {{"TXTNR", "     "}});
    data::DBLND lnd(c.ctx.env);
    addRecord(lnd.table(), {{"LAND", "DK"}, {"TXT", "DÄNEMARK"}});
  }
  // Group 5 exists only in record 12, and that record is the one left out, so no other record
  // holds the key.
  EXPECT_FALSE(CHKEXISTAGRNR(c.ctx, 5, 12).value());
  EXPECT_TRUE(CHKEXISTAGRNR(c.ctx, 5, -1).value());
  EXPECT_FALSE(CHKEXISTAGRNR(c.ctx, 6, -1).value());
  EXPECT_TRUE(CHKEXISTTXTNR(c.ctx, "ABCDE", -1).value());
  EXPECT_FALSE(CHKEXISTTXTNR(c.ctx, "ABC", -1).value());  // a prefix is another key
  // A key made of five blanks is stored and matched like any other key.
  EXPECT_TRUE(CHKEXISTTXTNR(c.ctx, "     ", -1).value());
  EXPECT_TRUE(CHKEXISTLAND(c.ctx, "DK", 0).value());
  // Country keys are compared whole: "DK" is found, "D" alone is not.
  EXPECT_FALSE(CHKEXISTLAND(c.ctx, "D", 0).value());
  // Nothing was written to the customer-group or VAT tables, so these checks answer false with an
  // ok status.
  EXPECT_FALSE(CHKEXISTKGRNR(c.ctx, 1, -1).value());
  EXPECT_FALSE(CHKEXISTMWST(c.ctx, 20, -1).value());
}

// A deletion check answers true while some record still refers to the key: an article to its group
// or rate, a customer to its group, an order position to its order.
TEST(DeletionChecks, ReferencedKeys) {
  Company c;
  {
    data::DBART art(c.ctx.env);
    addRecord(art.table(), {{"ARTNR", 1}, {"AGRNR", 5}, {"MWST", 20}});
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"KGRNR", 3}});
    data::DBAPO apo(c.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", 17}, {"SORT", 10}});
  }
  EXPECT_TRUE(CHKDELETEAGRNR(c.ctx, 5).value());
  EXPECT_FALSE(CHKDELETEAGRNR(c.ctx, 6).value());
  EXPECT_TRUE(CHKDELETEKGRNR(c.ctx, 3).value());
  EXPECT_FALSE(CHKDELETEKGRNR(c.ctx, 4).value());
  // Whether or not rate 20 is still active in the VAT table.
  EXPECT_TRUE(CHKDELETEMWST(c.ctx, 20).value());
  EXPECT_FALSE(CHKDELETEMWST(c.ctx, 10).value());
  EXPECT_TRUE(CHKDELETEAUFTRAG(c.ctx, 17).value());
  EXPECT_FALSE(CHKDELETEAUFTRAG(c.ctx, 18).value());
  {
    // The only article moves from group 5 to group 6 through lock, put and commit, so the next
    // checks must see the committed record.
    data::DBART art(c.ctx.env);
    art->goTop();
    ASSERT_TRUE(art->lock());
    art->put("AGRNR", dbf::Value(6));
    art->commit();
  }
  EXPECT_FALSE(CHKDELETEAGRNR(c.ctx, 5).value());
  EXPECT_TRUE(CHKDELETEAGRNR(c.ctx, 6).value());
}

// Customers 5 and 6 have orders. Customer 7's only order is deleted, so customer 7 no longer
// counts. Customer 8 has no orders.
TEST(DeletionChecks, ACustomerWithOrdersOfAnyStateIsKeptAndUnreadableOrdersAreNoAnswer) {
  Company c;
  {
    data::DBAKO ako(c.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", 1}, {"KNDNR", 5}});
    // A set type number does not stop the order from counting for its customer.
    addRecord(ako.table(), {{"AUFTRAG", 2}, {"KNDNR", 6}, {"TYPNR", 25000001}});
    addRecord(ako.table(), {{"AUFTRAG", 3}, {"KNDNR", 7}});
    // Record 3 is marked deleted under a lock, and the change is committed before the checks run.
    ako->go(3);
    ASSERT_TRUE(ako->lock());
    ASSERT_TRUE(ako->deleteRecord().ok());
    ASSERT_TRUE(ako->commit().ok());
  }
  // Each pair holds a customer number and the expected answer; true means the customer still has
  // orders.
  const std::pair<uint32_t, bool> cases[] = {{5, true}, {6, true}, {7, false}, {8, false}};
  for (auto [kndnr, hasOrders] : cases) {
    SCOPED_TRACE(kndnr);
    const auto r = CHKDELETEKNDNR(c.ctx, kndnr);
    ASSERT_TRUE(r.ok()) << r.status().toString();
    EXPECT_EQ(r.value(), hasOrders);
  }
  // The orders file is overwritten with text that is not a dBase table, so the check must fail
  // with an error status; a false here would let the customer be deleted.
  testkit::writeFile(c.ctx.env.dataDir + "AKO.DBF", "kein dBase");
  EXPECT_FALSE(CHKDELETEKNDNR(c.ctx, 8).ok());
}

TEST(Lookups, AddressCountryAndVatRates) {
  Company c;
  {
    data::DBLND lnd(c.ctx.env);
    addRecord(lnd.table(), {{"LAND", "A"}, {"TXT", "ÖSTERREICH"}});
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1},
                            {"ANREDE", "Herrn"},
                            {"TITEL", "Dr."},
                            {"ZUNAME", "Gruber"},
                            {"STRASSE", "Ringstraße 4"},
                            {"PLZ", "1010"},
                            {"ORT", "Wien"},
                            {"LAND", "A"}});
    addRecord(knd.table(), {{"KNDNR", 2}, {"ZUNAME", "Nirgendwo"}, {"LAND", "XX"}});
    data::DBMWS mws(c.ctx.env);
    addRecord(mws.table(), {{"MWST", 10}, {"AKTIV", dbf::Value::logical(true)}});
    addRecord(mws.table(),
              {{"MWST", 20}, {"AKTIV", dbf::Value::logical(true)}, {"DEFAULT", dbf::Value::logical(true)}});
    addRecord(mws.table(), {{"MWST", 13}, {"AKTIV", dbf::Value::logical(true)}});
    addRecord(mws.table(), {{"MWST", 7}, {"AKTIV", dbf::Value::logical(false)}});
  }
  // Trailing blanks in the key do not matter: "A  " and "A" find the same country.
  EXPECT_EQ(GETLAND(c.ctx, "A  ").value(), "ÖSTERREICH");
  EXPECT_EQ(GETLAND(c.ctx, "A").value(), "ÖSTERREICH");
  // An unknown country gives an ok, empty name, not an error.
  EXPECT_EQ(GETLAND(c.ctx, "XX ").value(), "");
  data::DBKND knd(c.ctx.env);
  // Ordering by customer number and going to the top puts customer 1 under the cursor, and
  // GETREADR reads that record.
  knd->selectTag("KNDNR");
  knd->goTop();
  // Fields keep their width; the postcode's own trailing blank stays before the separating one.
  const std::string pad25(20, ' ');
  EXPECT_EQ(GETREADR(c.ctx, knd.table()).value(), "Herrn" + pad25 + "\r\nDr.  Gruber" + std::string(19, ' ') + "\r\n" +
                                                      std::string(25, ' ') + "\r\nRingstraße 4" + std::string(13, ' ') +
                                                      "\r\n1010  Wien" + std::string(16, ' ') + "\r\nÖSTERREICH");
  // Customer 2 has country XX, which is not in the country table, so the block ends with the
  // separator and an empty last line.
  knd->skip(1);
  const std::string second = GETREADR(c.ctx, knd.table()).value();
  EXPECT_EQ(second.substr(second.size() - 2), "\r\n");  // unknown country: empty last line
  // Only active rates come back, the default rate 20 first and then 10 and 13; the inactive 7 is
  // left out.
  EXPECT_EQ(GETMWSARR(c.ctx).value(), (std::vector<double>{20, 10, 13}));
}

TEST(Lookups, QuotationTextAndReportTables) {
  Company c;
  c.ini->WRITESTRING("BELEG", "Angebotstext", "Wir freuen uns auf Ihren Auftrag.");
  c.ini->WRITESTRING("BELEG", "Grussformel", "Mit freundlichen Grüßen");
  // The result is the ini quotation text, a blank line and the closing formula, followed by CR LF
  // and a single blank.
  EXPECT_EQ(GETANGEBOTSTEXT(c.ctx), "Wir freuen uns auf Ihren Auftrag.\r\n\r\nMit freundlichen Grüßen\r\n ");
  // Nine report tables come back. KND comes from the customer directory, and APO's index is
  // APO.CDX in the data directory.
  const auto tables = GETDBFARR(c.ctx);
  ASSERT_EQ(tables.size(), 9u);
  EXPECT_EQ(tables[0].alias, "KND");
  EXPECT_EQ(tables[0].file, c.ctx.env.customerDir + "KND.DBF");
  EXPECT_EQ(tables[3].alias, "ART");
  EXPECT_EQ(tables[8].index, c.ctx.env.dataDir + "APO.CDX");
}

TEST(Lookups, OrdersOfASalesYear) {
  Company c;
  {
    // The postings go into the sales table of year 2025.
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
    for (int a : {30, 10, 20, 10, 30, 30}) addRecord(ums.table(), {{"AUFTRAG", a}});
  }
  int events = 0;
  // The hook counts its calls; one call per posting read is expected.
  c.ctx.pendingEvents = [&] { ++events; };
  // Six postings with repeated orders give each order number once, in ascending order.
  EXPECT_EQ(GETUMSAUFTRAEGE(c.ctx, "2025").value(), (std::vector<uint32_t>{10, 20, 30}));
  EXPECT_EQ(events, 6);
}

// A check or lookup whose table another station holds exclusively says it could not look: a
// "not there" would let a duplicate key be saved, a referenced record be deleted, an address go out
// without its country, a rate pass unchecked.
TEST(RulesAndLookups, ATableHeldElsewhereIsAnErrorNeverNotFound) {
  Company c;
  {  // the tables come into being through their classes
    data::DBAGR agr(c.ctx.env);
    data::DBKGR kgr(c.ctx.env);
    data::DBMWS mws(c.ctx.env);
    data::DBTXT txt(c.ctx.env);
    data::DBLND lnd(c.ctx.env);
    data::DBART art(c.ctx.env);
    data::DBKND knd(c.ctx.env);
    data::DBAPO apo(c.ctx.env);
  }
  // Each case names a table and a closure that is true only when every rule it calls returns a
  // failed status.
  struct Case {
    const char* table;
    std::function<bool()> failsClosed;
  };
  const Case cases[] = {
      {"AGR", [&] { return !CHKEXISTAGRNR(c.ctx, 1, -1).ok(); }},
      {"KGR", [&] { return !CHKEXISTKGRNR(c.ctx, 1, -1).ok(); }},
      {"MWS", [&] { return !CHKEXISTMWST(c.ctx, 20, -1).ok() && !GETMWSARR(c.ctx).ok(); }},
      {"TXT", [&] { return !CHKEXISTTXTNR(c.ctx, "A", -1).ok(); }},
      {"LND", [&] { return !CHKEXISTLAND(c.ctx, "A", 0).ok() && !GETLAND(c.ctx, "A").ok(); }},
      {"ART", [&] { return !CHKDELETEAGRNR(c.ctx, 1).ok() && !CHKDELETEMWST(c.ctx, 20).ok(); }},
      {"KND", [&] { return !CHKDELETEKGRNR(c.ctx, 1).ok(); }},
      {"APO", [&] { return !CHKDELETEAUFTRAG(c.ctx, 1).ok(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    // The table definition says whether the file lives in the customer directory or the data
    // directory.
    const std::string dir =
        data::tableDef(k.table).directory == data::DirectoryKind::kCustomer ? c.ctx.env.customerDir : c.ctx.env.dataDir;
    // held keeps the table open until the end of this loop pass, so the closure runs while the
    // table is taken.
    auto held = dbf::Table::open(*c.ctx.env.session, dir + k.table + ".DBF", dbf::OpenOptions{false, false});
    ASSERT_TRUE(held.ok()) << held.status().toString();
    EXPECT_TRUE(k.failsClosed());
  }
  // The error text names the table and says it may be in exclusive use elsewhere or being
  // reindexed.
  EXPECT_EQ(tableUnreadableText("LND"),
            "Die Tabelle LND kann nicht gelesen werden (sie wird vielleicht an einem anderen Arbeitsplatz exklusiv "
            "benutzt oder neu indiziert).");
}

}  // namespace
}  // namespace zentor::logic
