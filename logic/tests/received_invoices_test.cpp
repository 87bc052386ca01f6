// The incoming-invoice book: the original filed byte for byte, an invoice filed once however
// often it is offered, a different file of the same name kept apart, the rerun after an
// interruption between the copy and the entry, and a book that cannot be read never taken for
// an empty one.
#include "logic/received_invoices.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/company.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::logic {
namespace {

namespace fs = std::filesystem;
using testing::Company;

ReceivedInvoiceEntry entry(const std::string& supplier, const std::string& number, int day) {
  ReceivedInvoiceEntry e;
  e.supplier = supplier;
  e.number = number;
  e.date = dbf::Date::fromYmd(2026, 11, day);
  e.grossCents = 11900;
  e.currency = "EUR";
  e.due = dbf::Date::fromYmd(2026, 12, day);
  return e;
}

TEST(ReceivedInvoices, FiledOnceEachWithItsOriginal) {
  Company c;
  testkit::ScratchDir in;
  const std::string a = in.file("rechnung.xml");
  testkit::writeFile(a, "<a>Müller</a>");
  auto first = archiveReceivedInvoice(c.ctx, a, entry("Müller GmbH", "R-1", 3));
  ASSERT_TRUE(first.ok()) << first.status().toString();
  EXPECT_EQ(first->file, "rechnung.xml");
  EXPECT_FALSE(first->already);
  // Offered again: nothing changes.
  auto again = archiveReceivedInvoice(c.ctx, a, entry("Müller GmbH", "R-1", 3));
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(again->already);
  // Another supplier's file of the same name is kept beside it.
  fs::create_directories(in.file("b"));
  const std::string b = in.file("b/rechnung.xml");
  testkit::writeFile(b, "<b/>");
  auto second = archiveReceivedInvoice(c.ctx, b, entry("Schmidt KG", "R-1", 9));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->file, "rechnung (2).xml");
  EXPECT_EQ(testkit::readFile(incomingFolder(c.ctx) + "rechnung.xml"), "<a>Müller</a>");
  EXPECT_EQ(testkit::readFile(incomingFolder(c.ctx) + "rechnung (2).xml"), "<b/>");

  auto book = listReceivedInvoices(c.ctx);
  ASSERT_TRUE(book.ok());
  ASSERT_EQ(book->size(), 2u);
  EXPECT_EQ((*book)[0].supplier, "Schmidt KG");  // the newest invoice first
  EXPECT_EQ((*book)[1].number, "R-1");
  EXPECT_EQ((*book)[1].grossCents, 11900);
  EXPECT_EQ((*book)[1].due, dbf::Date::fromYmd(2026, 12, 3));
  EXPECT_EQ((*book)[1].filed, c.ctx.today());
}

TEST(ReceivedInvoices, ARerunAfterTheCopyOnlyAddsTheEntry) {
  Company c;
  testkit::ScratchDir in;
  const std::string a = in.file("r.pdf");
  testkit::writeFile(a, "%PDF-1.7 x");
  // What an interrupted run left: the copy, no entry.
  fs::create_directories(incomingFolder(c.ctx));
  testkit::writeFile(incomingFolder(c.ctx) + "r.pdf", "%PDF-1.7 x");
  auto r = archiveReceivedInvoice(c.ctx, a, entry("A", "1", 1));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->file, "r.pdf");
  EXPECT_EQ(std::distance(fs::directory_iterator(incomingFolder(c.ctx)), fs::directory_iterator()), 1);
  EXPECT_EQ(listReceivedInvoices(c.ctx)->size(), 1u);
}

TEST(ReceivedInvoices, AnUnreadableBookIsNoEmptyOne) {
  Company c;
  testkit::writeFile(c.ctx.env.dataDir + "ERECHEIN.DBF", "kaputt");
  EXPECT_FALSE(listReceivedInvoices(c.ctx).ok());
  testkit::ScratchDir in;
  testkit::writeFile(in.file("x.xml"), "<x/>");
  EXPECT_FALSE(archiveReceivedInvoice(c.ctx, in.file("x.xml"), entry("A", "1", 1)).ok());
  EXPECT_FALSE(fs::exists(incomingFolder(c.ctx) + "x.xml"));
}

}  // namespace
}  // namespace zentor::logic
