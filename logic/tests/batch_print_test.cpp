/*
 * Checks runBatchPrint, which prints the orders of a range through a report, either as drafts or
 * as final documents, or reprints numbered documents by their number. setUp fills a company with
 * one customer, one article, document counters and one-position orders, and copies the real order
 * report in. run drives the batch into a page-list output. For each delivered document it records
 * the order, kind, number and the heading read back from its first page. documentNumbers and
 * salesRecords then show what a run changed: which numbers were given out and which sales records
 * were posted.
 */
#include "logic/batch_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "data/tables.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using dbf::Value;
using testing::addRecord;
using testing::Company;

struct Order {
  uint32_t auftrag;
  const char* typ;
  // 0 means the order has no document number yet and so still counts as open.
  uint32_t typnr = 0;
};

// Customer 1, article 7, the counters RENR 41, GUNR 7, ANNR 3 and the orders, each with one
// position of article 7; the real order report in the program directory.
void setUp(Company& c, const std::vector<Order>& orders) {
  testkit::writeFile(c.install.programDir + "AUFTRAG.RPT", testkit::readFile(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT"));
  {
    data::DBKRS krs(c.ctx.env);
    ASSERT_TRUE(krs.ok() && krs->goTop().ok() && krs->lock());
    // The next numbers issued are one above these: 42 for an invoice, 8 for a credit note and 4
    // for a quotation.
    ASSERT_TRUE(krs->put("RENR", Value(41)).ok() && krs->put("GUNR", Value(7)).ok() && krs->put("ANNR", Value(3)).ok());
    ASSERT_TRUE(krs->commit().ok());
  }
  data::DBKND knd(c.ctx.env);
  addRecord(knd.table(), {{"KNDNR", 1}, {"ZUNAME", "Huber"}, {"ORT", "Wels"}});
  data::DBART art(c.ctx.env);
  addRecord(art.table(), {{"ARTNR", 7}, {"TXT", "Schraube"}});
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  for (const Order& o : orders) {
    // Net prices at 20 % VAT. A document date is set only for numbered orders, and the reprint
    // headings show it.
    addRecord(ako.table(), {{"AUFTRAG", o.auftrag},
                            {"KNDNR", 1},
                            {"TYP", o.typ},
                            {"NTOBTO", "N"},
                            {"MWST", 20},
                            {"TYPNR", o.typnr},
                            {"TYPDATUM", o.typnr ? dbf::Date::fromYmd(2025, 2, 1) : dbf::Date()}});
    // One position of 2 x 10.00 per order, so no order starts empty.
    addRecord(apo.table(), {{"AUFTRAG", o.auftrag}, {"ARTNR", 7}, {"MENGE", 2.0}, {"VKP", 10.0}, {"SORT", 1}});
  }
}

struct Printed {
  uint32_t auftrag;
  std::string typ;
  uint32_t number;
  std::string heading;  // the document's heading line on its first page
  // The defaulted == lets EXPECT_EQ compare whole lists.
  friend bool operator==(const Printed&, const Printed&) = default;
};

// gtest calls PrintTo to show a Printed in failure messages.
void PrintTo(const Printed& p, std::ostream* os) {
  *os << p.auftrag << " " << p.typ << " " << p.number << " \"" << p.heading << "\"";
}

// The first page's title with the date of its information block ("Rechnung Nr. 42 vom 15.03.2025").
std::string heading(const report::Document& doc) {
  if (doc.pages.empty()) return "(no page)";
  const std::vector<std::string> texts = report::pageTexts(doc.pages[0]);
  std::string title = "(no title)", date = "(no date)";
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& t = texts[i];
    // A title is a text that starts with a document kind and holds either a number or the draft
    // mark. The date is the text right after the Datum label. Later matches overwrite earlier
    // ones.
    const bool kind = t.rfind("Rechnung", 0) == 0 || t.rfind("Gutschrift", 0) == 0 || t.rfind("Angebot", 0) == 0;
    if (kind && (t.find(" Nr. ") != std::string::npos || t.find(" (Entwurf)") != std::string::npos)) title = t;
    if (t == "Datum" && i + 1 < texts.size()) date = texts[i + 1];
  }
  return title + " vom " + date;
}

struct Batch {
  std::vector<Printed> printed;
  std::vector<BatchDocument> called;  // what the per-document callback heard
  report::PageListOutput output;
};

void run(Company& c, BatchPrintOptions o, Batch& b) {
  // The callback is set here, replacing any in o, so every document the run reports lands in
  // b.called.
  o.printed = [&](const BatchDocument& d) { b.called.push_back(d); };
  auto result = runBatchPrint(
      c.ctx, {1, 1}, [&] { return std::make_unique<report::RpReport>(b.output); }, o);
  ASSERT_TRUE(result.ok()) << result.status().toString();
  // There must be one result document, one delivery and one callback per printed document, in the
  // same order, so that index i pairs them.
  ASSERT_EQ(result.value().documents.size(), b.output.deliveries.size());
  ASSERT_EQ(b.called.size(), b.output.deliveries.size());
  for (size_t i = 0; i < b.called.size(); ++i) {
    const BatchDocument& d = result.value().documents[i];
    EXPECT_EQ(d.print.outcome, PrintResult::Outcome::kOutput);
    EXPECT_EQ(b.called[i].auftrag, d.auftrag);
    b.printed.push_back({d.auftrag, d.typ, d.number, heading(b.output.deliveries[i].doc)});
  }
}

std::map<uint32_t, double> documentNumbers(Company& c) {
  std::map<uint32_t, double> n;
  data::DBAKO ako(c.ctx.env);
  ako->eval([&](dbf::Table& t) {
    // Maps each order to its document number, which is 0 while it has none.
    n[static_cast<uint32_t>(t.getNumber("AUFTRAG"))] = t.getNumber("TYPNR");
    return true;
  });
  return n;
}

size_t salesRecords(Company& c) {
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
  return ums->recCount();
}

// 99 and 106 lie outside 100..105, 101 and 105 are numbered already, and 102 does not exist. 103
// is a credit note and 104 a quotation.
const std::vector<Order> kRange = {{99, "R"},  {100, "R"},    {101, "R", 40}, {103, "G"},
                                   {104, "A"}, {105, "A", 3}, {106, "R"}};

TEST(BatchPrint, OpenOrdersOfTheRangeAsDrafts) {
  Company c;
  setUp(c, kRange);
  Batch b;
  run(c, {BatchKind::kOpen, 100, 105, false}, b);
  EXPECT_EQ(b.printed, (std::vector<Printed>{{100, "R", 0, "Rechnung (Entwurf) vom 15.03.2025"},
                                             {103, "G", 0, "Gutschrift (Entwurf) vom 15.03.2025"},
                                             {104, "A", 0, "Angebot (Entwurf) vom 15.03.2025"}}));
  for (const auto& d : b.output.deliveries) EXPECT_FALSE(d.printed);  // no printer chosen: previews
  // A draft run gives out no number and posts nothing.
  EXPECT_EQ(documentNumbers(c),
            (std::map<uint32_t, double>{{99, 0}, {100, 0}, {101, 40}, {103, 0}, {104, 0}, {105, 3}, {106, 0}}));
  EXPECT_EQ(salesRecords(c), 0u);
}

TEST(BatchPrint, FinalPrintsNumberEachOpenDocumentAtItsFirstPrintAndPostInvoicesAndCreditNotes) {
  Company c;
  setUp(c, kRange);
  Batch b;
  BatchPrintOptions o{BatchKind::kOpen, 100, 105, true};
  o.printer = "Buchhaltung";
  run(c, o, b);
  // Each kind draws on its own counter: 41, 7 and 3 become 42, 8 and 4.
  EXPECT_EQ(b.printed, (std::vector<Printed>{{100, "R", 42, "Rechnung Nr. 42 vom 15.03.2025"},
                                             {103, "G", 8, "Gutschrift Nr. 8 vom 15.03.2025"},
                                             {104, "A", 4, "Angebot Nr. 4 vom 15.03.2025"}}));
  for (const auto& d : b.output.deliveries) {
    EXPECT_TRUE(d.printed);
    EXPECT_EQ(d.printer, "Buchhaltung");
  }
  EXPECT_EQ(documentNumbers(c),
            (std::map<uint32_t, double>{{99, 0}, {100, 42}, {101, 40}, {103, 8}, {104, 4}, {105, 3}, {106, 0}}));
  // The invoice and the credit note are posted, the quotation is not.
  EXPECT_EQ(salesRecords(c), 2u);

  // A second final run finds nothing open left in the range: numbers are issued only once.
  Batch again;
  // The numbered orders are no longer open, so the second final run prints nothing and posts
  // nothing more.
  run(c, {BatchKind::kOpen, 100, 105, true}, again);
  EXPECT_TRUE(again.printed.empty());
  EXPECT_EQ(salesRecords(c), 2u);
}

TEST(BatchPrint, ReprintByDocumentNumberTakesEveryKindAndChangesNothing) {
  Company c;
  // Three documents of different kinds carry number 5; 12 carries 4, 14 carries 6 and 15 has none.
  setUp(c, {{10, "R", 5}, {11, "G", 5}, {12, "A", 4}, {13, "A", 5}, {14, "R", 6}, {15, "R"}});
  Batch b;
  run(c, {BatchKind::kReprint, 5, 5, true}, b);
  EXPECT_EQ(b.printed, (std::vector<Printed>{{10, "R", 5, "Rechnung Nr. 5 vom 01.02.2025"},
                                             {11, "G", 5, "Gutschrift Nr. 5 vom 01.02.2025"},
                                             {13, "A", 5, "Angebot Nr. 5 vom 01.02.2025"}}));
  EXPECT_EQ(salesRecords(c), 0u);
  // A reprint changes no number and posts nothing, even when run as final.
  EXPECT_EQ(documentNumbers(c), (std::map<uint32_t, double>{{10, 5}, {11, 5}, {12, 4}, {13, 5}, {14, 6}, {15, 0}}));

  // The range is by document number, in its order, not the orders'.
  Batch wide;
  run(c, {BatchKind::kReprint, 0, 99, false}, wide);
  std::vector<uint32_t> orders;
  for (const Printed& p : wide.printed) orders.push_back(p.auftrag);
  ASSERT_EQ(orders.size(), 5u);
  EXPECT_EQ(orders[0], 12u);
  // Order 15 stays out of the 0..99 range: an unnumbered order is never reprinted, although 0 lies
  // in the range.
  EXPECT_EQ(orders[4], 14u);
}

TEST(BatchPrint, RangesThatPrintNothing) {
  struct Case {
    const char* what;
    BatchKind kind;
    uint32_t from, to;
  };
  const Case cases[] = {
      {"open, to below from", BatchKind::kOpen, 105, 100},
      {"open, to 0", BatchKind::kOpen, 100, 0},
      {"open, both 0 (the dialog's start)", BatchKind::kOpen, 0, 0},
      {"open, only numbered orders", BatchKind::kOpen, 101, 101},
      {"reprint, to below from", BatchKind::kReprint, 40, 3},
      {"reprint, both 0", BatchKind::kReprint, 0, 0},
  };
  // final is set in every case, yet order 100 must still have no number afterwards.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    setUp(c, kRange);
    Batch b;
    run(c, {k.kind, k.from, k.to, true}, b);
    EXPECT_TRUE(b.output.deliveries.empty());
    EXPECT_EQ(documentNumbers(c)[100], 0);
  }
}

// Open orders without a position are left out and named, as the order window refuses to print
// them: a final run gives them no number and posts nothing, whether drafts or final prints.
TEST(BatchPrint, OpenOrdersWithoutPositionsAreLeftOutAndListed) {
  for (bool final : {true, false}) {
    SCOPED_TRACE(final ? "final" : "draft");
    Company c;
    setUp(c, {{100, "R"}, {102, "R"}, {103, "G"}, {104, "A"}});
    {
      // 102 and 104 lose their positions.
      data::DBAPO apo(c.ctx.env);
      ASSERT_TRUE(apo.ok());
      // Deletes the positions of 102 and 104 one record at a time, each under its own lock.
      for (auto s = apo->goTop(); s.ok() && !apo->eof(); s = apo->skip(1)) {
        const double auftrag = apo->getNumber("AUFTRAG");
        if (auftrag != 102 && auftrag != 104) continue;
        ASSERT_TRUE(apo->lock());
        ASSERT_TRUE(apo->deleteRecord().ok());
        ASSERT_TRUE(apo->commit().ok());
        apo->unlock().ignoreError();
      }
    }
    report::PageListOutput output;
    std::vector<uint32_t> heard;
    BatchPrintOptions o{BatchKind::kOpen, 100, 104, final};
    o.printed = [&](const BatchDocument& d) { heard.push_back(d.auftrag); };
    auto result = runBatchPrint(
        c.ctx, {1, 1}, [&] { return std::make_unique<report::RpReport>(output); }, o);
    ASSERT_TRUE(result.ok()) << result.status().toString();
    // Both orders come back as without positions, whatever their kind.
    EXPECT_EQ(result.value().withoutPositions, (std::vector<uint32_t>{102, 104}));
    EXPECT_EQ(heard, (std::vector<uint32_t>{100, 103}));
    EXPECT_EQ(output.deliveries.size(), 2u);
    // In a final run, 100 and 103 draw 42 and 8. 104 is left out and so draws no quotation number.
    EXPECT_EQ(documentNumbers(c), final ? (std::map<uint32_t, double>{{100, 42}, {102, 0}, {103, 8}, {104, 0}})
                                        : (std::map<uint32_t, double>{{100, 0}, {102, 0}, {103, 0}, {104, 0}}));
    EXPECT_EQ(salesRecords(c), final ? 2u : 0u);
    // No lock of the run is left on any order.
    data::DBAKO other(c.ctx.env);
    for (auto s = other->goTop(); s.ok() && !other->eof(); s = other->skip(1)) EXPECT_TRUE(other->lock());
  }
  EXPECT_EQ(batchWithoutPositionsMessage({}), "");
  // One order is named in the singular, several are listed with commas in the plural form, and
  // none gives an empty text.
  EXPECT_EQ(batchWithoutPositionsMessage({102}), "Keine Positionen vorhanden: Auftrag 102 wurde nicht gedruckt.");
  EXPECT_EQ(batchWithoutPositionsMessage({102, 104}),
            "Keine Positionen vorhanden: Aufträge 102, 104 wurden nicht gedruckt.");
}

TEST(BatchPrint, NoprintTurnsThePrinterIntoAPreview) {
  Company c;
  setUp(c, kRange);
  // An empty NOPRINT file in the program directory is enough: the delivery goes to preview
  // although a printer is named.
  testkit::writeFile(c.install.programDir + "NOPRINT", "");
  Batch b;
  BatchPrintOptions o{BatchKind::kOpen, 100, 100, false};
  o.printer = "Buchhaltung";
  run(c, o, b);
  ASSERT_EQ(b.output.deliveries.size(), 1u);
  EXPECT_FALSE(b.output.deliveries[0].printed);
}

}  // namespace
}  // namespace zentor::logic
