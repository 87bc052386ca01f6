// The invoice a credit note refers to: stored, changed and removed in its own table, the
// customer's invoices to choose from, and the text the credit note prints.
#include "logic/invoice_reference.h"

#include <gtest/gtest.h>

#include "data/tables.h"
#include "support/company.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;

// Writes a reference for credit notes 6 and 7, rewrites 6, then removes it; each read-back shows
// that a change to one note leaves the other as it was.
TEST(InvoiceReference, StoredChangedAndRemoved) {
  Company c;
  const dbf::Date march = dbf::Date::fromYmd(2025, 3, 14);
  auto none = readInvoiceReference(c.ctx, 6);
  ASSERT_TRUE(none.ok()) << none.status().toString();
  EXPECT_FALSE(none.value());
  ASSERT_TRUE(writeInvoiceReference(c.ctx, 6, InvoiceReference{250001, march}).ok());
  ASSERT_TRUE(writeInvoiceReference(c.ctx, 7, InvoiceReference{250002, {}}).ok());
  // A second write for the same credit note replaces its record rather than adding one; the count
  // of live records at the end checks this.
  ASSERT_TRUE(writeInvoiceReference(c.ctx, 6, InvoiceReference{250003, march}).ok());  // changed in place
  EXPECT_EQ(*readInvoiceReference(c.ctx, 6).value(), (InvoiceReference{250003, march}));
  EXPECT_EQ(*readInvoiceReference(c.ctx, 7).value(), (InvoiceReference{250002, {}}));
  ASSERT_TRUE(writeInvoiceReference(c.ctx, 6, std::nullopt).ok());
  EXPECT_FALSE(readInvoiceReference(c.ctx, 6).value());
  EXPECT_TRUE(readInvoiceReference(c.ctx, 7).value());
  data::DBAKOREF t(c.ctx.env);
  // Only live records are counted, so a removal that marks the record deleted still leaves a count
  // of one.
  t->setFilter("!Deleted()");
  EXPECT_EQ(t->count().value(), 1u);  // one record per credit note, none left behind
}

TEST(InvoiceReference, TheCustomersNumberedInvoicesNewestFirst) {
  Company c;
  const dbf::Date d = dbf::Date::fromYmd(2025, 1, 2);
  {
    data::DBAKO ako(c.ctx.env);
    struct Row {
      int auftrag, kndnr;
      const char* typ;
      int typnr;
    };
    // Of customer 7's rows, only orders 1 and 6 are numbered invoices: order 2 has TYPNR 0, order
    // 3 is type G, order 5 is type A, and order 4 belongs to customer 8.
    for (const Row& r : {Row{1, 7, "R", 100}, Row{2, 7, "R", 0}, Row{3, 7, "G", 101}, Row{4, 8, "R", 102},
                         Row{5, 7, "A", 103}, Row{6, 7, "R", 104}}) {
      addRecord(ako.table(), {{"AUFTRAG", r.auftrag},
                              {"KNDNR", r.kndnr},
                              {"TYP", r.typ},
                              {"TYPNR", r.typnr},
                              {"TYPDATUM", r.typnr ? d : dbf::Date()}});
    }
  }
  auto found = customerInvoices(c.ctx, 7);
  ASSERT_TRUE(found.ok()) << found.status().toString();
  // Both invoices carry the same date, so placing 104 ahead of 100 cannot come from the date
  // alone.
  EXPECT_EQ(found.value(), (std::vector<InvoiceReference>{{104, d}, {100, d}}));
  EXPECT_EQ(invoiceReferenceText({104, d}), "zu Rechnung Nr. 104 vom 02.01.2025");
  // With an empty date, the text ends after the number.
  EXPECT_EQ(invoiceReferenceText({104, {}}), "zu Rechnung Nr. 104");
}

}  // namespace
}  // namespace zentor::logic
