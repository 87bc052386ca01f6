/*
 * Checks how numbered invoices and credit notes become open items. Each item's gross, credit, paid
 * and open amounts are in cents, its due and discount dates come from the customer's payment
 * terms, and it has a state, all as of a chosen day. Payments go through bookPayment, which
 * handles cash discount, write-offs of small rests, bank references booked only once and deletion
 * together with the discount. Credit notes count against an invoice either through their invoice
 * reference or as set by hand. The Books fixture gives each test a fresh company with the same
 * documents. Other tests start child processes that book at the same time or are killed in the
 * middle of a booking.
 */
#include "logic/open_items.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "data/tables.h"
#include "logic/invoice_reference.h"
#include "support/company.h"
#include "testkit/rival.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;
using State = OpenItemState;

// Builds a date from year, month and day.
dbf::Date d(int y, int m, int day) { return dbf::Date::fromYmd(y, m, day); }

struct Doc {
  uint32_t auftrag;
  const char* typ;
  uint32_t typnr;
  dbf::Date date;
  uint32_t kndnr;
  double vkp;  // one position of quantity 1
  const char* ntobto = "N";
  int mwst = 20;
};

// Stores the customer's payment terms in ZIEL as discount days/percent/net days, for example
// "14/2/30".
void addCustomer(Company& c, uint32_t nr, const char* zuname, const char* vorname, const char* ziel) {
  data::DBKND knd(c.ctx.env);
  addRecord(knd.table(), {{"KNDNR", nr}, {"ZUNAME", zuname}, {"VORNAME", vorname}, {"ZIEL", ziel}});
}

// Writes the header to AKO and the single position to APO, linked by the order number.
void addDoc(Company& c, const Doc& doc) {
  data::DBAKO ako(c.ctx.env);
  addRecord(ako.table(), {{"AUFTRAG", doc.auftrag},
                          {"KNDNR", doc.kndnr},
                          {"TYP", doc.typ},
                          {"TYPNR", doc.typnr},
                          {"TYPDATUM", doc.date},
                          {"NTOBTO", doc.ntobto},
                          {"MWST", doc.mwst}});
  data::DBAPO apo(c.ctx.env);
  addRecord(apo.table(), {{"AUFTRAG", doc.auftrag}, {"MENGE", 1.0}, {"VKP", doc.vkp}, {"SORT", 10}});
}

// Customer 5 pays within 14 days with 2 % or in 30 days net, customer 6 in 30 days net.
// Invoice 25000001 of 1 March over 120,00 (net 100,00 at 20 %) for customer 5; invoice 25000002 of
// 10 January over 15,55 (a gross order) for customer 6; credit note G25000001 of 5 March over
// 30,00 for customer 5, referring to invoice 25000001; a numbered quotation and an invoice without
// number, which are no items.
struct Books {
  Company c;
  Books() {
    // The open-item tables are created before any document is added. Order 5 has number 0 and no
    // date, so it yields no item. Order 4 is of type "A". The invoice reference written for order
    // 3 is what counts the credit note against invoice 25000001.
    EXPECT_TRUE(createOpenItemTables(c.ctx.env).ok());
    addCustomer(c, 5, "Huber GmbH", "", "14/2/30");
    addCustomer(c, 6, "Maier", "Anna", "0/0/30");
    addDoc(c, {1, "R", 25000001, d(2025, 3, 1), 5, 100.00});
    addDoc(c, {2, "R", 25000002, d(2025, 1, 10), 6, 15.55, "B"});
    addDoc(c, {3, "G", 25000001, d(2025, 3, 5), 5, 25.00});
    addDoc(c, {4, "A", 25000003, d(2025, 3, 5), 5, 99.00});
    addDoc(c, {5, "R", 0, dbf::Date(), 5, 50.00});
    EXPECT_TRUE(writeInvoiceReference(c.ctx, 3, InvoiceReference{25000001, d(2025, 3, 1)}).ok());
  }

  // Lists with includeSettled, so paid items are found as well. asOf defaults to an empty date. If
  // no item has the document number, the test fails and an empty OpenItem is returned.
  OpenItem item(const std::string& document, dbf::Date asOf = {}) {
    OpenItemFilter f;
    f.includeSettled = true;
    f.asOf = asOf;
    auto items = listOpenItems(c.ctx, f);
    EXPECT_TRUE(items.ok()) << items.status().toString();
    if (items.ok()) {
      for (const OpenItem& it : items.value())
        if (it.document == document) return it;
    }
    ADD_FAILURE() << "no item " << document;
    return {};
  }

  // Books one payment with an empty fifth field and the given bank reference. A failure is
  // recorded in the test and gives an empty outcome.
  PaymentOutcome pay(const std::string& document, dbf::Date date, int64_t cents, PaymentKind kind = PaymentKind::Bank,
                     const std::string& bankRef = {}) {
    auto r = bookPayment(c.ctx, {document, date, cents, kind, "", bankRef});
    EXPECT_TRUE(r.ok()) << r.status().toString();
    return r.ok() ? r.value() : PaymentOutcome{};
  }

  // The input must be refused; the refusal's message is returned for comparison.
  std::string refusal(const PaymentInput& in) {
    auto r = bookPayment(c.ctx, in);
    EXPECT_FALSE(r.ok());
    return r.ok() ? std::string() : r.status().message();
  }
};

TEST(OpenItems, ItemsOfTheNumberedInvoicesAndCreditNotes) {
  Books b;
  OpenItemFilter all;
  all.includeSettled = true;
  auto items = listOpenItems(b.c.ctx, all);
  ASSERT_TRUE(items.ok()) << items.status().toString();
  // Only the two numbered invoices and the credit note are items. The quotation and the invoice
  // without a number are left out.
  ASSERT_EQ(items.value().size(), 3u);

  const OpenItem& first = items.value()[0];  // customer 5, 1 March
  EXPECT_EQ(first.document, "25000001");
  EXPECT_EQ(first.order, 1);
  EXPECT_EQ(first.customerName, "Huber GmbH");
  EXPECT_EQ(first.grossCents, 12000);
  // The due date is 1 March plus 30 net days, which is 31 March. The discount runs to 1 March plus
  // 14, which is 15 March. 2 % is kept as 200.
  EXPECT_EQ(first.due, d(2025, 3, 31));
  EXPECT_EQ(first.discountUntil, d(2025, 3, 15));
  EXPECT_EQ(first.discountPercentTimes100, 200);
  // The credit note referring to it pays off 30,00.
  EXPECT_EQ(first.creditCents, 3000);
  EXPECT_EQ(first.paidCents, 3000);
  EXPECT_EQ(first.openCents, 9000);
  EXPECT_EQ(first.state, State::Teilbezahlt);

  const OpenItem& credit = items.value()[1];
  EXPECT_EQ(credit.document, "G25000001");
  EXPECT_TRUE(credit.creditNote);
  // A credit note's gross is negative. Fully set against its invoice, it has nothing open and
  // counts as paid.
  EXPECT_EQ(credit.grossCents, -3000);
  EXPECT_EQ(credit.openCents, 0);
  EXPECT_EQ(credit.setAgainst, "25000001");
  EXPECT_EQ(credit.state, State::Bezahlt);

  const OpenItem& second = items.value()[2];  // customer 6
  EXPECT_EQ(second.document, "25000002");
  // The first name comes before the surname. The terms 0/0/30 give no discount period. The due
  // date is 10 January plus 30, which is 9 February. 34 days after that is 15 March, the day the
  // company's clock stands at unless a test sets today; the refusal of 16 March as a future date
  // shows the same.
  EXPECT_EQ(second.customerName, "Anna Maier");
  EXPECT_EQ(second.grossCents, 1555);
  EXPECT_EQ(second.due, d(2025, 2, 9));
  EXPECT_TRUE(second.discountUntil.empty());
  EXPECT_EQ(second.daysOverdue, 34);
  EXPECT_EQ(second.state, State::Ueberfaellig);
  EXPECT_EQ(stateText(second), "überfällig");

  OpenItemFilter open;
  // Without includeSettled, the credit note is left out, leaving two items. overdueOnly keeps just
  // 25000002, and customer 5 keeps just its invoice.
  auto unsettled = listOpenItems(b.c.ctx, open);
  ASSERT_TRUE(unsettled.ok());
  EXPECT_EQ(unsettled.value().size(), 2u);
  open.overdueOnly = true;
  auto overdue = listOpenItems(b.c.ctx, open);
  ASSERT_TRUE(overdue.ok());
  ASSERT_EQ(overdue.value().size(), 1u);
  EXPECT_EQ(overdue.value()[0].document, "25000002");
  open.overdueOnly = false;
  open.customer = 5;
  auto one = listOpenItems(b.c.ctx, open);
  ASSERT_TRUE(one.ok());
  ASSERT_EQ(one.value().size(), 1u);
  EXPECT_EQ(one.value()[0].document, "25000001");
  // Before the credit note was written the invoice was open in full; before it existed, nothing.
  EXPECT_EQ(b.item("25000001", d(2025, 3, 4)).openCents, 12000);
  EXPECT_EQ(b.item("25000001", d(2025, 3, 4)).state, State::Offen);
  OpenItemFilter early;
  early.asOf = d(2025, 1, 9);
  early.includeSettled = true;
  EXPECT_TRUE(listOpenItems(b.c.ctx, early).value().empty());
}

TEST(OpenItems, PartialPaymentsUntilPaid) {
  Books b;
  // The date payments are entered on is today, 20 March, not the payment date.
  b.c.today = d(2025, 3, 20);
  PaymentOutcome o = b.pay("25000002", d(2025, 3, 16), 500);
  // 1555 − 500 leaves 1055 open. The item stays overdue because its due date has passed, even
  // though it is partly paid.
  EXPECT_EQ(o.item.paidCents, 500);
  EXPECT_EQ(o.item.openCents, 1055);
  EXPECT_EQ(o.item.state, State::Ueberfaellig);  // still past its due date
  o = b.pay("25000002", d(2025, 3, 18), 1055, PaymentKind::Kasse);
  EXPECT_EQ(o.item.openCents, 0);
  EXPECT_EQ(o.item.state, State::Bezahlt);
  // A paid item reports no overdue days.
  EXPECT_EQ(o.item.daysOverdue, 0);
  // As of the 17th only the first payment had come.
  const OpenItem then = b.item("25000002", d(2025, 3, 17));
  EXPECT_EQ(then.openCents, 1055);
  // As of 17 March, the second payment of the 18th is not counted. The item is 36 days past 9
  // February.
  EXPECT_EQ(then.daysOverdue, 36);
  auto payments = listPayments(b.c.ctx, "25000002");
  ASSERT_TRUE(payments.ok());
  ASSERT_EQ(payments.value().size(), 2u);
  EXPECT_EQ(payments.value()[1].kind, PaymentKind::Kasse);
  EXPECT_EQ(payments.value()[1].amountCents, 1055);
  // enteredOn is the day of booking, here 20 March, even though the payment is dated the 18th.
  EXPECT_EQ(payments.value()[1].enteredOn, d(2025, 3, 20));

  // An invoice not yet due and partly paid.
  b.c.today = d(2025, 3, 16);
  o = b.pay("25000001", d(2025, 3, 16), 4000);
  EXPECT_EQ(o.item.openCents, 5000);
  EXPECT_EQ(o.item.state, State::Teilbezahlt);
}

TEST(OpenItems, CashDiscountInsideAndOutsideItsPeriod) {
  // Invoice 25000010 of 5 March over 120,00 with 14/2/30: 2 % of 120,00 is 2,40, so 117,60 within
  // 14 days (up to 19 March) settles it.
  struct Case {
    const char* name;
    dbf::Date date;
    int64_t amount;
    // With the credit note, 90,00 is open: 2 % is 1,80, so 88,20 settles the invoice.
    bool withCredit;  // a credit note of 30,00 set against it: 2 % of 90,00
    int64_t discount, open;
    State state;
  } cases[] = {
      {"exactly the discounted amount", d(2025, 3, 10), 11760, false, 240, 0, State::Bezahlt},
      {"a cent less", d(2025, 3, 10), 11759, false, 0, 241, State::Teilbezahlt},
      {"on the last day", d(2025, 3, 19), 11760, false, 240, 0, State::Bezahlt},
      {"a day late", d(2025, 3, 20), 11760, false, 0, 240, State::Teilbezahlt},
      {"the full amount", d(2025, 3, 10), 12000, false, 0, 0, State::Bezahlt},
      {"a little more than discounted", d(2025, 3, 10), 11800, false, 200, 0, State::Bezahlt},
      {"after a credit note", d(2025, 3, 10), 8820, true, 180, 0, State::Bezahlt},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case builds its own company, with today at 25 March so that every payment date lies in
    // the past.
    Company c;
    c.today = d(2025, 3, 25);
    ASSERT_TRUE(createOpenItemTables(c.ctx.env).ok());
    addCustomer(c, 5, "Huber GmbH", "", "14/2/30");
    addDoc(c, {10, "R", 25000010, d(2025, 3, 5), 5, 100.00});
    if (k.withCredit) {
      addDoc(c, {11, "G", 25000003, d(2025, 3, 6), 5, 25.00});
      ASSERT_TRUE(writeInvoiceReference(c.ctx, 11, InvoiceReference{25000010, d(2025, 3, 5)}).ok());
    }
    auto r = bookPayment(c.ctx, {"25000010", k.date, k.amount, PaymentKind::Bank, "", ""});
    ASSERT_TRUE(r.ok()) << r.status().toString();
    EXPECT_EQ(r.value().discountCents, k.discount);
    EXPECT_EQ(r.value().item.openCents, k.open);
    EXPECT_EQ(r.value().item.state, k.state);
    auto payments = listPayments(c.ctx, "25000010");
    ASSERT_TRUE(payments.ok());
    // The discount is a second payment record of kind Skonto. It follows the payment, shares its
    // id and carries the note "Skonto 2 %".
    ASSERT_EQ(payments.value().size(), k.discount != 0 ? 2u : 1u);
    EXPECT_EQ(payments.value()[0].amountCents, k.amount);
    if (k.discount != 0) {
      EXPECT_EQ(payments.value()[1].kind, PaymentKind::Skonto);
      EXPECT_EQ(payments.value()[1].amountCents, k.discount);
      EXPECT_EQ(payments.value()[1].id, payments.value()[0].id);
      EXPECT_EQ(payments.value()[1].note, "Skonto 2 %");
    }
  }
}

TEST(OpenItems, SmallRemaindersAreWrittenOffByTheUser) {
  Books b;
  // Past the discount period, 9000 − 8997 leaves 3 cents open.
  b.c.today = d(2025, 4, 10);  // past the discount period
  b.pay("25000001", d(2025, 4, 1), 8997);
  EXPECT_EQ(b.item("25000001").openCents, 3);
  // A write-off with amount 0 books the whole rest; the record shows 3 cents.
  PaymentOutcome o = b.pay("25000001", d(2025, 4, 10), 0, PaymentKind::Ausbuchung);
  EXPECT_EQ(o.item.openCents, 0);
  EXPECT_EQ(o.item.state, State::Bezahlt);
  EXPECT_EQ(listPayments(b.c.ctx, "25000001").value().back().amountCents, 3);
  // Once nothing is open, a further write-off is refused.
  EXPECT_EQ(b.refusal({"25000001", d(2025, 4, 10), 0, PaymentKind::Ausbuchung, "", ""}),
            "Bei Beleg 25000001 ist nichts mehr offen.");

  // 0,10 is above the limit until the limit is raised.
  b.pay("25000002", d(2025, 4, 1), 1545);
  EXPECT_EQ(b.refusal({"25000002", d(2025, 4, 10), 0, PaymentKind::Ausbuchung, "", ""}),
            "Der offene Rest von 0,10 EUR ist größer als die Ausbuchungsgrenze von 0,05 EUR (Firmendaten). Bitte "
            "buchen Sie ihn als Zahlung.");
  EXPECT_EQ(b.refusal({"25000002", d(2025, 4, 10), 5, PaymentKind::Ausbuchung, "", ""}),
            "Der offene Rest von 0,10 EUR ist größer als die Ausbuchungsgrenze von 0,05 EUR (Firmendaten). Bitte "
            "buchen Sie ihn als Zahlung.");
  // The new limit is kept in the settings as "0,10" under OFFENEPOSTEN, Ausbuchungsgrenze.
  ASSERT_TRUE(setWriteOffLimitCents(b.c.ctx, 10));
  EXPECT_EQ(writeOffLimitCents(b.c.ctx), 10);
  EXPECT_EQ(b.c.ini->GETSTRING("OFFENEPOSTEN", "Ausbuchungsgrenze"), "0,10");
  // Within the limit, only the exact rest may be written off: 5 of 10 is refused, and 10 is
  // accepted.
  EXPECT_EQ(b.refusal({"25000002", d(2025, 4, 10), 5, PaymentKind::Ausbuchung, "", ""}),
            "Ausgebucht werden kann nur der offene Rest von 0,10 EUR.");
  EXPECT_EQ(b.pay("25000002", d(2025, 4, 10), 10, PaymentKind::Ausbuchung).item.state, State::Bezahlt);

  // An overpayment of two cents is written off with its own sign.
  Company c;
  c.today = d(2025, 4, 10);
  ASSERT_TRUE(createOpenItemTables(c.ctx.env).ok());
  // The terms "30" are 30 days net. Invoice 7 is 10,00 net, so 12,00 gross. Paying 12,02 leaves −2
  // open, and an overpaid item counts as paid.
  addCustomer(c, 6, "Maier", "Anna", "30");
  addDoc(c, {1, "R", 7, d(2025, 3, 1), 6, 10.00});
  ASSERT_TRUE(bookPayment(c.ctx, {"7", d(2025, 4, 1), 1202, PaymentKind::Bank, "", ""}).ok());
  auto over = findOpenItem(c.ctx, "7");
  ASSERT_TRUE(over.ok());
  EXPECT_EQ(over.value().openCents, -2);
  EXPECT_EQ(over.value().state, State::Bezahlt);
  auto off = bookPayment(c.ctx, {"7", d(2025, 4, 10), 0, PaymentKind::Ausbuchung, "", ""});
  ASSERT_TRUE(off.ok()) << off.status().toString();
  EXPECT_EQ(off.value().item.openCents, 0);
  // The write-off books the −2 with its sign, bringing the open amount to 0.
  EXPECT_EQ(listPayments(c.ctx, "7").value().back().amountCents, -2);
}

TEST(OpenItems, CreditNotesSetAgainstInvoicesByHand) {
  Books b;
  addCustomer(b.c, 7, "Kunz", "", "30");
  // 25000004 is a second invoice of customer 5, smaller than the credit note. 25000005 belongs to
  // customer 7 and serves the refusal for another customer.
  addDoc(b.c, {6, "R", 25000004, d(2025, 3, 2), 5, 10.00});   // 12,00 for customer 5
  addDoc(b.c, {7, "R", 25000005, d(2025, 3, 2), 7, 100.00});  // another customer's
  // By hand onto the smaller invoice: it is paid off, the rest of the credit note stays open.
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000001", std::string("25000004")).ok());
  EXPECT_EQ(b.item("25000004").openCents, 0);
  EXPECT_EQ(b.item("25000004").creditCents, 1200);
  EXPECT_EQ(b.item("25000001").openCents, 12000);
  const OpenItem credit = b.item("G25000001");
  EXPECT_EQ(credit.setAgainst, "25000004");
  EXPECT_EQ(credit.openCents, -1800);
  EXPECT_EQ(credit.state, State::Teilbezahlt);
  // Against none: the credit note is open in full and the invoices too.
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000001", std::string()).ok());
  EXPECT_EQ(b.item("G25000001").openCents, -3000);
  EXPECT_EQ(b.item("G25000001").state, State::Offen);
  EXPECT_EQ(b.item("G25000001").setAgainst, "");
  EXPECT_EQ(b.item("25000001").openCents, 12000);
  // Back to its invoice reference.
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000001", std::nullopt).ok());
  EXPECT_EQ(b.item("25000001").openCents, 9000);

  struct Refused {
    const char* credit;
    const char* invoice;
    const char* message;
  } refused[] = {
      {"G25000001", "25000005", "Rechnung 25000005 gehört zu einem anderen Kunden als die Gutschrift."},
      {"G25000001", "25000009", "Es gibt keine Rechnung 25000009."},
      {"G25000009", "25000001", "Es gibt keine Gutschrift G25000009."},
      {"25000001", "25000004", "Es gibt keine Gutschrift 25000001."},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.invoice);
    const base::Status s = setCreditNoteAgainst(b.c.ctx, r.credit, std::string(r.invoice));
    EXPECT_EQ(s.code(), base::Status::Code::kInvalidArgument);
    EXPECT_EQ(s.message(), r.message);
  }
  EXPECT_EQ(b.item("25000001").openCents, 9000);

  // A credit note paid out is settled; the invoice it refers to keeps nothing of it.
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000001", std::string()).ok());
  // Paying out the detached credit note books −3000. Once it is paid out, returning it to its
  // reference gives the invoice nothing, so 25000001 stays at 12000.
  const PaymentOutcome o = b.pay("G25000001", d(2025, 3, 10), 3000, PaymentKind::Kasse);
  EXPECT_EQ(o.item.openCents, 0);
  EXPECT_EQ(listPayments(b.c.ctx, "G25000001").value()[0].amountCents, -3000);
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000001", std::nullopt).ok());
  EXPECT_EQ(b.item("25000001").openCents, 12000);
}

// The item of one order or one document is read around it, each order sought in an index, not
// from the whole order table; it must come out as the item of the full list in every case: an
// invoice with a credit note by its reference, credit notes set by hand onto another invoice,
// two credit notes against one invoice, payments, and an order that is no item.
TEST(OpenItems, TheItemOfOneOrderIsTheItemOfTheWholeList) {
  // Adds invoice 25000005 for customer 7 (120,00) with two credit notes of 24,00 and 6,00 by
  // reference, plus a payment of 50,00. With the Books documents that makes seven items.
  Books b;
  addCustomer(b.c, 7, "Kunz", "", "30");
  addDoc(b.c, {6, "R", 25000004, d(2025, 3, 2), 5, 10.00});
  addDoc(b.c, {7, "R", 25000005, d(2025, 3, 2), 7, 100.00});
  addDoc(b.c, {8, "G", 25000002, d(2025, 3, 6), 7, 20.00});
  addDoc(b.c, {9, "G", 25000003, d(2025, 3, 7), 7, 5.00});
  ASSERT_TRUE(writeInvoiceReference(b.c.ctx, 8, InvoiceReference{25000005, d(2025, 3, 2)}).ok());
  ASSERT_TRUE(writeInvoiceReference(b.c.ctx, 9, InvoiceReference{25000005, d(2025, 3, 2)}).ok());
  b.pay("25000005", d(2025, 3, 12), 5000);
  // For every item of the full list, openItemOfOrder and findOpenItem must give the same amounts,
  // setAgainst and state. Orders 4 (quotation), 5 (no number) and 99 (no order) must give no item.
  auto same = [&](const char* when) {
    SCOPED_TRACE(when);
    OpenItemFilter f;
    f.includeSettled = true;
    auto all = listOpenItems(b.c.ctx, f);
    ASSERT_TRUE(all.ok()) << all.status().toString();
    ASSERT_EQ(all.value().size(), 7u);
    for (const OpenItem& want : all.value()) {
      SCOPED_TRACE(want.document);
      auto one = openItemOfOrder(b.c.ctx, static_cast<uint32_t>(want.order));
      ASSERT_TRUE(one.ok()) << one.status().toString();
      ASSERT_TRUE(one.value().has_value());
      auto found = findOpenItem(b.c.ctx, want.document);
      ASSERT_TRUE(found.ok()) << found.status().toString();
      for (const OpenItem& got : {*one.value(), found.value()}) {
        EXPECT_EQ(got.document, want.document);
        EXPECT_EQ(got.grossCents, want.grossCents);
        EXPECT_EQ(got.paidCents, want.paidCents);
        EXPECT_EQ(got.creditCents, want.creditCents);
        EXPECT_EQ(got.openCents, want.openCents);
        EXPECT_EQ(got.setAgainst, want.setAgainst);
        EXPECT_EQ(got.state, want.state);
      }
    }
    for (uint32_t none : {4u, 5u, 99u}) EXPECT_FALSE(openItemOfOrder(b.c.ctx, none).value().has_value()) << none;
  };
  same("by reference");
  // The second round repeats the comparison after one credit note is moved by hand to another
  // invoice and another is set against none.
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000001", std::string("25000004")).ok());
  ASSERT_TRUE(setCreditNoteAgainst(b.c.ctx, "G25000003", std::string()).ok());
  same("set by hand");
}

TEST(OpenItems, PaymentsTheUserMustCorrect) {
  Books b;
  struct Case {
    PaymentInput in;
    const char* message;
  } cases[] = {
      {{"", d(2025, 3, 10), 100, PaymentKind::Bank, "", ""}, "Bitte eine Rechnungs- oder Gutschriftsnummer angeben."},
      {{"25000009", d(2025, 3, 10), 100, PaymentKind::Bank, "", ""},
       "Es gibt keine Rechnung oder Gutschrift 25000009."},
      {{"25000001", dbf::Date(), 100, PaymentKind::Bank, "", ""}, "Bitte ein Zahlungsdatum eingeben."},
      {{"25000001", d(2025, 3, 16), 100, PaymentKind::Bank, "", ""}, "Das Zahlungsdatum liegt in der Zukunft."},
      {{"25000001", d(2025, 3, 10), 0, PaymentKind::Bank, "", ""}, "Bitte einen Betrag größer als 0 eingeben."},
      {{"25000001", d(2025, 3, 10), -5, PaymentKind::Kasse, "", ""}, "Bitte einen Betrag größer als 0 eingeben."},
      {{"25000001", d(2025, 3, 10), 100000000000, PaymentKind::Bank, "", ""}, "Der Betrag ist zu groß."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    // The checks are met in this order: document, existence, date, date in the future (today is 15
    // March), amount above 0, size. Each case trips only its own check.
    EXPECT_EQ(b.refusal(k.in), k.message);
  }
  // No refused input leaves a payment behind.
  EXPECT_TRUE(listPayments(b.c.ctx, "25000001").value().empty());
}

TEST(OpenItems, DeletingAPaymentTakesItsCashDiscountAlong) {
  Books b;
  b.c.today = d(2025, 3, 12);
  // Invoice 25000008 of 10 March is 12,00. Paying 11,76 on 11 March is within the discount period,
  // so 24 cents are booked as discount.
  addDoc(b.c, {8, "R", 25000008, d(2025, 3, 10), 5, 10.00});
  const PaymentOutcome o = b.pay("25000008", d(2025, 3, 11), 1176);
  EXPECT_EQ(o.discountCents, 24);
  auto payments = listPayments(b.c.ctx, "25000008");
  ASSERT_EQ(payments.value().size(), 2u);
  // Deleting by the payment's id also removes the discount record that shares it, leaving the full
  // 1200 open. A second delete of that id reports NotFound.
  ASSERT_TRUE(deletePayment(b.c.ctx, payments.value()[0].id).ok());
  EXPECT_TRUE(listPayments(b.c.ctx, "25000008").value().empty());
  EXPECT_EQ(b.item("25000008").openCents, 1200);
  EXPECT_TRUE(deletePayment(b.c.ctx, payments.value()[0].id).isNotFound());
}

TEST(OpenItems, ABankEntryIsBookedOnce) {
  Books b;
  const std::string ref = "DE89370400440532013000|20250310|90,00|REF-1";
  // The second booking of the same bank reference books nothing and reports alreadyBooked, while
  // its outcome still shows the item as it stands.
  EXPECT_FALSE(b.pay("25000001", d(2025, 3, 10), 9000, PaymentKind::Bank, ref).alreadyBooked);
  const PaymentOutcome again = b.pay("25000001", d(2025, 3, 10), 9000, PaymentKind::Bank, ref);
  EXPECT_TRUE(again.alreadyBooked);
  EXPECT_EQ(again.item.openCents, 0);
  EXPECT_EQ(listPayments(b.c.ctx, "25000001").value().size(), 1u);
  // References too long for their field stay apart by their ends.
  const std::string longRef(150, 'x');
  EXPECT_FALSE(b.pay("25000002", d(2025, 3, 10), 100, PaymentKind::Bank, longRef + "1").alreadyBooked);
  EXPECT_FALSE(b.pay("25000002", d(2025, 3, 10), 100, PaymentKind::Bank, longRef + "2").alreadyBooked);
  EXPECT_TRUE(b.pay("25000002", d(2025, 3, 10), 100, PaymentKind::Bank, longRef + "1").alreadyBooked);
}

// A workstation booking the bank entries "REF-0" .. "REF-<n-1>", each 1,00 on invoice 25000001.
// Arguments: Company::rivalArgs(), the pipes ready and go, n, and the kill point (0: none).
ZENTOR_RIVAL(bookEntries) {
  // Runs in a child process. It opens the company from the leading arguments, then reads the two
  // pipe tokens, n and the kill point.
  Company::Rival r(args);
  auto arg = args.begin() + Company::kRivalArgs;
  testkit::Pipe ready(*arg++), go(*arg++);
  const int n = std::stoi(*arg++);
  const std::string killAfter = *arg++;
  // The kill point is passed through ZENTOR_KILL_AFTER_PAYMENT_WRITE before any booking. With it
  // set, the amount is 88,20, within the discount period, so one booking writes a payment record
  // and a discount record.
  if (killAfter != "0") {
#if defined(_WIN32)
    _putenv_s("ZENTOR_KILL_AFTER_PAYMENT_WRITE", killAfter.c_str());
#else
    setenv("ZENTOR_KILL_AFTER_PAYMENT_WRITE", killAfter.c_str(), 1);
#endif
  }
  testkit::endAfter(std::chrono::seconds(60), 90);
  // The child reports ready and then waits for go, so every station starts booking at the same
  // moment.
  ready.send('r');
  go.wait();
  for (int i = 0; i < n; ++i) {
    auto o = bookPayment(r.ctx, {"25000001", dbf::Date::fromYmd(2025, 3, 10), killAfter != "0" ? 8820 : 100,
                                 PaymentKind::Bank, "", "REF-" + std::to_string(i)});
    // The first failed booking ends the child with 1. A reference already booked by another
    // station is not a failure.
    if (!o.ok()) return 1;
  }
  return 0;
}

// Appends the pipe tokens, n and the kill point to the company's own arguments, in the order
// bookEntries reads them.
testkit::Rival startBooker(Company& c, testkit::Pipe& ready, testkit::Pipe& go, int n, int killAfter) {
  std::vector<std::string> args = c.rivalArgs();
  args.insert(args.end(), {ready.token(), go.token(), std::to_string(n), std::to_string(killAfter)});
  return testkit::startRival("bookEntries", args);
}

TEST(OpenItems, WorkstationsBookingTheSameStatementBookEachEntryOnce) {
  Books b;
  constexpr int kStations = 3, kEntries = 6;
  std::vector<testkit::Pipe> ready(kStations);
  testkit::Pipe go;
  std::vector<testkit::Rival> rivals;
  for (int i = 0; i < kStations; ++i) rivals.push_back(startBooker(b.c, ready[i], go, kEntries, 0));
  // The test waits for every station to be ready, then sends one go per station.
  for (auto& r : ready) r.wait();
  for (int i = 0; i < kStations; ++i) go.send('g');
  for (testkit::Rival& r : rivals) ASSERT_EQ(testkit::join(r), 0);
  auto payments = listPayments(b.c.ctx, "25000001");
  ASSERT_TRUE(payments.ok());
  // Three stations each book the same six references, yet exactly six payments exist, all with
  // different references. 9000 − 600 leaves 8400 open.
  ASSERT_EQ(payments.value().size(), static_cast<size_t>(kEntries));
  std::set<std::string> refs;
  for (const Payment& p : payments.value()) refs.insert(p.bankRef);
  EXPECT_EQ(refs.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(b.item("25000001").openCents, 9000 - 100 * kEntries);
}

// A payment with its cash discount killed after its first record is not booked at all, and booked
// once when the statement is read again; killed after the second it is booked, and not again.
TEST(OpenItems, APaymentAndItsCashDiscountAreNeverHalfBooked) {
  for (int killAfter : {1, 2}) {
    SCOPED_TRACE(killAfter);
    Books b;
    testkit::Pipe ready, go;
    testkit::Rival rival = startBooker(b.c, ready, go, 1, killAfter);
    ready.wait();
    go.send('g');
    // A killed child joins with −1.
    EXPECT_EQ(testkit::join(rival), -1);  // killed
    const OpenItem left = b.item("25000001");
    // Killed after the first record, neither payment nor discount is left: 9000 stays open and the
    // later booking is new. Killed after the second, both stand (8820 + 180), and the repeat
    // reports alreadyBooked.
    EXPECT_EQ(left.openCents, killAfter == 1 ? 9000 : 0);
    EXPECT_EQ(listPayments(b.c.ctx, "25000001").value().size(), killAfter == 1 ? 0u : 2u);
    const PaymentOutcome again = b.pay("25000001", d(2025, 3, 10), 8820, PaymentKind::Bank, "REF-0");
    EXPECT_EQ(again.alreadyBooked, killAfter == 2);
    EXPECT_EQ(again.item.openCents, 0);
    auto payments = listPayments(b.c.ctx, "25000001");
    ASSERT_EQ(payments.value().size(), 2u);
    EXPECT_EQ(payments.value()[0].amountCents, 8820);
    EXPECT_EQ(payments.value()[1].amountCents, 180);
    // The half a dead process left is gone from the table, not only passed over.
    data::DBOPZAHL t(b.c.ctx.env);
    // Counts the records not flagged as deleted: two in both cases, so a half-written booking was
    // removed from the table.
    EXPECT_EQ(t->count([](const dbf::Table& r) { return !r.deleted(); }).value(), 2u);
  }
}

TEST(OpenItems, RefusedWhenATableItRestsOnCannotBeRead) {
  struct Case {
    const char* file;
    bool damage;  // else removed
    const char* named;
  } cases[] = {
      {"OPZAHL.DBF", false, "OPZAHL"}, {"OPVERR.DBF", false, "OPVERR"}, {"OPZAHL.DBF", true, "OPZAHL"},
      {"AKOREF.DBF", true, "AKOREF"},  {"AKO.DBF", true, "AKO"},        {"APO.DBF", true, "APO"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.file) + (k.damage ? " damaged" : " missing"));
    Books b;
    const std::string path = b.c.install.dataDir + k.file;
    // A damaged table is overwritten with plain text; a missing one is removed.
    if (k.damage) {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << "no table";
    } else {
      std::filesystem::remove(path);
    }
    auto items = listOpenItems(b.c.ctx, {});
    ASSERT_FALSE(items.ok());
    // Listing and booking must both fail, each with a message that begins with the table's name
    // and a colon.
    EXPECT_EQ(items.status().message().rfind(std::string(k.named) + ":", 0), 0u) << items.status().toString();
    auto booked = bookPayment(b.c.ctx, {"25000001", d(2025, 3, 10), 100, PaymentKind::Bank, "", ""});
    ASSERT_FALSE(booked.ok());
    EXPECT_EQ(booked.status().message().rfind(std::string(k.named) + ":", 0), 0u) << booked.status().toString();
  }
}

TEST(OpenItems, PaymentTermsAsTheCustomerHasThem) {
  struct Case {
    const char* ziel;
    int net, discountDays, percent;
  } cases[] = {
      {"14/2/30", 30, 14, 200}, {"0/0/30", 30, 0, 0},       {"30", 30, 0, 0},   {"", 0, 0, 0},
      {"14/2/0", 14, 14, 200},  {"10/1,5/30", 30, 10, 150}, {"x/y/z", 0, 0, 0}, {" 8/3/ 21", 21, 8, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.ziel);
    const PaymentTerms t = paymentTerms(k.ziel);
    EXPECT_EQ(t.netDays, k.net);
    EXPECT_EQ(t.discountDays, k.discountDays);
    EXPECT_EQ(t.discountPercentTimes100, k.percent);
  }
}

TEST(OpenItems, KindsByTheirTexts) {
  for (PaymentKind k : {PaymentKind::Bank, PaymentKind::Kasse, PaymentKind::Skonto, PaymentKind::Ausbuchung}) {
    // Each kind's text reads back as that kind. Case does not matter ("kasse"). An unknown text
    // gives an empty result.
    EXPECT_EQ(paymentKindOf(paymentKindText(k)), k);
  }
  EXPECT_EQ(paymentKindOf("kasse"), PaymentKind::Kasse);
  EXPECT_FALSE(paymentKindOf("Scheck"));
}

}  // namespace
}  // namespace zentor::logic
