// Cells of the order, position and sales lists: pictures with blank zeros, the computed
// position value and texts looked up in another table, each as its column describes it.
#include <gtest/gtest.h>

#include "data/tables.h"
#include "support/window_fixture.h"
#include "ui/masterdata/order_lists.h"
#include "ui/shell/mydatawindow.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::WindowFixture;

// Three positions of order 1. The third sets only its key fields, so its quantity, price, discount
// and value are left unset. The value cells match quantity times price less the discount percent:
// 0.5 × 2.01 = 1.005 shows as 1,01, and 2 × 10.05 = 20.10 less 10 % shows as 18,09.
TEST(CellFormatting, PositionCellsShowPicturesAndTheComputedValue) {
  WindowFixture f;
  data::DBAPO apo(f.company.ctx.env);
  addRecord(apo.table(), {{"AUFTRAG", 1}, {"SORT", 10}, {"MENGE", 0.5}, {"VKP", 2.01}, {"RABATT", 0}});
  addRecord(apo.table(), {{"AUFTRAG", 1}, {"SORT", 20}, {"MENGE", 2.0}, {"VKP", 10.05}, {"RABATT", 10}});
  addRecord(apo.table(), {{"AUFTRAG", 1}, {"SORT", 30}});
  ui::shell::MYDATALISTVIEW list("DLVAPO");
  for (const toolkit::ListColumn& c : positionListColumns()) list.addColumn(c);
  apo->goTop();
  // Compared untrimmed, so the picture's width is checked too: ten characters with a comma as the
  // decimal sign, and SORT in four.
  EXPECT_EQ(list.fieldGet(apo.table(), "WERT"), "      1,01");  // 1.005 rounds up, exactly
  EXPECT_EQ(list.fieldGet(apo.table(), "SORT"), "  10");
  apo->skip(1);
  EXPECT_EQ(list.fieldGet(apo.table(), "WERT").trimmed(), "18,09");
  EXPECT_EQ(list.fieldGet(apo.table(), "MENGE").trimmed(), "2,0");
  EXPECT_EQ(list.fieldGet(apo.table(), "RABATT").trimmed(), "10");
  apo->skip(1);
  // The record with no quantity, price or discount shows blank cells rather than zeros, and its
  // computed value is blank as well.
  for (const char* field : {"MENGE", "VKP", "RABATT", "WERT"}) {
    EXPECT_TRUE(list.fieldGet(apo.table(), field).trimmed().isEmpty()) << field;
  }
}

// Order 1 refers to customer 42 and shows that customer's street and city. Order 2 refers to
// customer 4, which does not exist, so its lookup must fail and not match 42 by its leading digit.
// TYPNR uses an eight-character picture, and its zero shows blank.
TEST(CellFormatting, CustomerAndArticleLookups) {
  WindowFixture f;
  data::DBKND knd(f.company.ctx.env);
  addRecord(knd.table(), {{"KNDNR", 42}, {"STRASSE", "Ringstraße 4"}, {"ORT", "Wels"}});
  data::DBART art(f.company.ctx.env);
  addRecord(art.table(), {{"ARTNR", 7}, {"TXT", "Schraube M6"}});
  data::DBAKO ako(f.company.ctx.env);
  addRecord(ako.table(), {{"AUFTRAG", 1}, {"KNDNR", 42}, {"TYPNR", 123}});
  addRecord(ako.table(), {{"AUFTRAG", 2}, {"KNDNR", 4}});  // 4 must not find 42 by its prefix
  data::DBUMS ums(f.company.ctx.env, true, false, nullptr, 0, "2025");
  addRecord(ums.table(), {{"ARTNR", 7}});
  addRecord(ums.table(), {{"ARTNR", 8}});

  ui::shell::MYDATALISTVIEW orders("DLVAKO");
  for (const toolkit::ListColumn& c : orderListColumns(knd.table())) orders.addColumn(c);
  ako->goTop();
  EXPECT_EQ(orders.fieldGet(ako.table(), "STRASSE").trimmed(), "Ringstraße 4");
  EXPECT_EQ(orders.fieldGet(ako.table(), "ORT").trimmed(), "Wels");
  EXPECT_EQ(orders.fieldGet(ako.table(), "TYPNR"), "     123");
  ako->skip(1);
  EXPECT_EQ(orders.fieldGet(ako.table(), "STRASSE"), "");
  EXPECT_EQ(orders.fieldGet(ako.table(), "TYPNR").trimmed(), "");
  // Painted, the list reads each order through its own handle and still finds the customer.
  orders.attachTable(&ako.table());
  // Column 4 is the street of the first order. Column 5 of the second order stays empty because
  // its customer is missing.
  ASSERT_EQ(orders.model()->rowCount(), 2);
  EXPECT_EQ(orders.model()->index(0, 4).data().toString().trimmed(), "Ringstraße 4");
  EXPECT_EQ(orders.model()->index(1, 5).data().toString(), "");

  ui::shell::MYDATALISTVIEW sales("DLVUMS");
  for (const toolkit::ListColumn& c : salesListColumns(art.table())) sales.addColumn(c);
  ums->goTop();
  // The sales list shows the article text in the ARTNR column. Article 8 has no record, so its
  // cell is empty.
  EXPECT_EQ(sales.fieldGet(ums.table(), "ARTNR").trimmed(), "Schraube M6");
  ums->skip(1);
  EXPECT_EQ(sales.fieldGet(ums.table(), "ARTNR"), "");
}

}  // namespace
}  // namespace zentor::ui::masterdata
