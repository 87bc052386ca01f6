/*
 * Checks the bank statement matching. proposeMatches pairs each credit with open items and rates
 * how certain the match is. bankRefKey builds the key that identifies a statement entry.
 * bookDecisions books chosen matches through a PaymentBooker and skips entries whose key was
 * booked before. book holds a small ledger with same-amount items, one payer with three items, a
 * discounted item, a credit note and a settled item. FakeLedger stands in for the real booking, so
 * that a rerun after a failure can be checked for doubles.
 */
#include "logic/bank.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace zentor::logic {
namespace {

dbf::Date ymd(int y, int m, int d) { return dbf::Date::fromYmd(y, m, d); }

// Gross and open amount are set equal, so every item starts wholly unpaid. The dates are the same
// for all items.
OpenItem item(std::string document, int64_t open, std::string name, std::string iban = "") {
  OpenItem i;
  i.document = std::move(document);
  i.grossCents = open;
  i.openCents = open;
  i.customerName = std::move(name);
  i.customerIban = std::move(iban);
  i.date = ymd(2026, 3, 1);
  i.due = ymd(2026, 3, 31);
  return i;
}

// Every credit shares one account and one booking date, and the bank reference defaults to the
// same value. Two credits built alike therefore have the same key.
BankEntry credit(int64_t cents, std::string text, std::string name = "", std::string iban = "",
                 std::string ref = "R1") {
  BankEntry e;
  e.accountIban = "DE89 3704 0044 0532 0130 00";
  e.bookingDate = ymd(2026, 3, 12);
  e.valueDate = e.bookingDate;
  e.amountCents = cents;
  e.currency = "EUR";
  e.bankRef = std::move(ref);
  e.remittance = std::move(text);
  e.counterpartyName = std::move(name);
  e.counterpartyIban = std::move(iban);
  return e;
}

std::vector<OpenItem> book() {
  std::vector<OpenItem> items = {
      item("26000017", 119000, "Jürgen Weiß & Söhne GmbH", "DE57500105175407324891"),
      item("26000018", 20000, "Ayşe Öztürk"),
      item("26000019", 15000, "Grete Müller"),
      item("26000020", 15000, "Franz Mayrhofer", "AT263200000012345678"),
      item("26000021", 48000, "Franz Mayrhofer", "AT263200000012345678"),
      item("26000022", 48000, "Franz Mayrhofer", "AT263200000012345678"),
      item("1042", 10200, "Günther Hölzl"),
  };
  // 2 % cash discount until 15.03.2026 on 1042: 102,00 less 2,04.
  items[6].discountPercentTimes100 = 200;
  items[6].discountUntil = ymd(2026, 3, 15);
  OpenItem creditNote = item("26000023", -5000, "Grete Müller");
  creditNote.creditNote = true;
  items.push_back(creditNote);
  OpenItem settled = item("26000024", 0, "Grete Müller");
  items.push_back(settled);
  return items;
}

TEST(BankMatchTest, Proposals) {
  struct Case {
    const char* what;
    BankEntry entry;
    MatchCertainty certainty;
    std::string document;
    std::vector<std::string> candidates;
  };
  // Booked one day after the discount period of item 1042 ends.
  BankEntry late = credit(9996, "RE 1042 Skonto");
  late.bookingDate = ymd(2026, 3, 16);
  // Same number and amount as a certain match; only the currency differs.
  BankEntry dollars = credit(119000, "26000017");
  dollars.currency = "USD";
  // A longer digit run is not the invoice number, so only the amount names a candidate. When two
  // invoice numbers appear and the amount pays one of them, that one is probable. Their sum fits
  // neither alone and stays unclear. 9996 is certain inside 1042's discount period and only
  // probable after it.
  const std::vector<Case> cases = {
      {"number and open amount",
       credit(119000, "Rechnung 26000017 vom 02.03.2026"),
       MatchCertainty::kSicher,
       "26000017",
       {"26000017"}},
      {"number with leading zeros, amount off",
       credit(100000, "RG-Nr 0026000017"),
       MatchCertainty::kWahrscheinlich,
       "26000017",
       {"26000017"}},
      {"number inside a word is still a number",
       credit(20000, "RE26000018"),
       MatchCertainty::kSicher,
       "26000018",
       {"26000018"}},
      {"number only in the payer's reference",
       [] {
         // Built in an immediately called lambda, so that the case can set the end-to-end
         // reference while the remittance text holds nothing usable.
         BankEntry e = credit(20000, "Danke");
         e.endToEndRef = "RE26000018";
         return e;
       }(),
       MatchCertainty::kSicher,
       "26000018",
       {"26000018"}},
      {"a longer number is another number", credit(119000, "260000170"), MatchCertainty::kUnklar, "", {"26000017"}},
      {"cash discount inside its period",
       credit(9996, "RE-Nr. 1042 abzgl. 2% Skonto"),
       MatchCertainty::kSicher,
       "1042",
       {"1042"}},
      {"cash discount taken too late", late, MatchCertainty::kWahrscheinlich, "1042", {"1042"}},
      {"two numbers, one paid exactly",
       credit(15000, "RE 26000018, 26000019"),
       MatchCertainty::kWahrscheinlich,
       "26000019",
       {"26000018", "26000019"}},
      {"two numbers, both together",
       credit(35000, "RE 26000018, 26000019"),
       MatchCertainty::kUnklar,
       "",
       {"26000018", "26000019"}},
      {"amount and IBAN",
       credit(15000, "Danke", "", "AT26 3200 0000 1234 5678"),
       MatchCertainty::kWahrscheinlich,
       "26000020",
       {"26000020"}},
      {"a letter beyond German is not folded: amount only",
       credit(20000, "Danke", "OEZTUERK AYSE"),
       MatchCertainty::kUnklar,
       "",
       {"26000018"}},
      {"amount and name, spelt out",
       credit(15000, "Danke", "MUELLER, GRETE"),
       MatchCertainty::kWahrscheinlich,
       "26000019",
       {"26000019"}},
      {"same payer, two items of that amount",
       credit(48000, "Kuechenmontage", "MAYRHOFER FRANZ"),
       MatchCertainty::kUnklar,
       "",
       {"26000021", "26000022"}},
      {"payer known, amount fits none",
       credit(1000, "Anzahlung", "Franz Mayrhofer"),
       MatchCertainty::kUnklar,
       "",
       {"26000020", "26000021", "26000022"}},
      {"only the amount fits",
       credit(15000, "Danke", "Unbekannt AG"),
       MatchCertainty::kUnklar,
       "",
       {"26000019", "26000020"}},
      {"nothing fits", credit(777, "Spende", "Niemand"), MatchCertainty::kNone, "", {}},
      {"a settled item is not offered", credit(1, "26000024"), MatchCertainty::kNone, "", {}},
      {"a credit note is not offered", credit(5000, "26000023"), MatchCertainty::kNone, "", {}},
      {"foreign currency is left alone", dollars, MatchCertainty::kNone, "", {}},
  };
  const std::vector<OpenItem> items = book();
  for (const Case& c : cases) {
    // Each entry is proposed on its own, so no case is taken as a repeat of another.
    const std::vector<BankProposal> p = proposeMatches({c.entry}, items);
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].certainty, c.certainty) << c.what << " (" << p[0].reason << ")";
    EXPECT_EQ(p[0].document, c.document) << c.what;
    EXPECT_EQ(p[0].candidates, c.candidates) << c.what;
    // Every case is a credit, so none may be flagged as a debit.
    EXPECT_FALSE(p[0].debit) << c.what;
  }
}

TEST(BankMatchTest, NameMatchingWantsMoreThanAShortWord) {
  // A short shared word ("Bau") must not make a payer of somebody else.
  std::vector<OpenItem> items = {item("500", 1000, "Bau GmbH")};
  EXPECT_EQ(proposeMatches({credit(1000, "x", "Bau")}, items)[0].candidates, std::vector<std::string>{"500"});
  EXPECT_EQ(proposeMatches({credit(1000, "x", "Bau")}, items)[0].certainty, MatchCertainty::kUnklar);
  // A surname that is a whole word of the payer's name raises the match to probable. A surname
  // that is only the start of a longer word gives the amount-only reason.
  items = {item("500", 1000, "Huber")};
  EXPECT_EQ(proposeMatches({credit(1000, "x", "Huber Maria")}, items)[0].certainty, MatchCertainty::kWahrscheinlich);
  EXPECT_EQ(proposeMatches({credit(1000, "x", "Hubert Maria")}, items)[0].reason, "nur der Betrag passt");
}

TEST(BankMatchTest, DebitsAndRepeatedEntriesAreListedNotMatched) {
  BankEntry debit = credit(-119000, "26000017");
  const BankEntry first = credit(119000, "26000017");
  // A debit first, then the same credit twice in one call. Only the first copy is matched; the
  // second is flagged as a repeat within the file.
  const std::vector<BankProposal> p = proposeMatches({debit, first, first}, book());
  ASSERT_EQ(p.size(), 3u);
  EXPECT_TRUE(p[0].debit);
  EXPECT_EQ(p[0].certainty, MatchCertainty::kNone);
  EXPECT_EQ(p[1].certainty, MatchCertainty::kSicher);
  EXPECT_TRUE(p[2].duplicateInFile);
  EXPECT_EQ(p[2].certainty, MatchCertainty::kNone);
}

TEST(BankMatchTest, KeyIsAccountDateAmountAndReference) {
  BankEntry e = credit(119000, "x", "", "", " 2026031200012345 ");
  // The key joins, with |, the account IBAN without blanks, the booking date as year, month and
  // day digits, the amount in cents, and the trimmed reference.
  EXPECT_EQ(bankRefKey(e), "DE89370400440532013000|20260312|119000|2026031200012345");
  BankEntry other = e;
  other.remittance = "anders";
  other.counterpartyName = "Jemand";
  // Remittance text and counterparty name are not part of the key, so a reworded entry is still
  // the same entry.
  EXPECT_EQ(bankRefKey(other), bankRefKey(e));
  const std::vector<void (*)(BankEntry&)> changes = {
      [](BankEntry& x) { x.accountIban = "DE27100200300012345678"; },
      [](BankEntry& x) { x.bookingDate = dbf::Date::fromYmd(2026, 3, 13); },
      [](BankEntry& x) { x.amountCents = 119001; },
      [](BankEntry& x) { x.bankRef = "2026031200012346"; },
  };
  // Each of the four key parts alone must change the key.
  for (auto change : changes) {
    BankEntry changed = e;
    change(changed);
    EXPECT_NE(bankRefKey(changed), bankRefKey(e));
  }
}

// Stands in for bookPayment: refuses a key it has seen, can be told to fail at the n-th call.
struct FakeLedger {
  std::set<std::string> keys;
  std::vector<PaymentInput> payments;
  // Compared before calls is incremented, so failAt 1 fails the second call and -1 never fails.
  int failAt = -1;
  int calls = 0;
  PaymentBooker booker() {
    return [this](const PaymentInput& p) -> base::Result<PaymentOutcome> {
      // A failed call records no key, so a rerun can still book that entry.
      if (calls++ == failAt) return base::Status::IoError("OPZ.DBF: Schreibfehler");
      PaymentOutcome o;
      o.item.document = p.document;
      // Only a non-empty reference is remembered. insert returning false means the key was seen
      // before, and the call reports alreadyBooked without adding a payment.
      if (!p.bankRef.empty() && !keys.insert(p.bankRef).second) {
        o.alreadyBooked = true;
        return o;
      }
      payments.push_back(p);
      return o;
    };
  }
};

std::vector<BankDecision> decisions() {
  // Three decisions with the distinct references A, B and C, each paired with the document it
  // pays.
  return {{credit(119000, "26000017", "Weiß", "", "A"), "26000017"},
          {credit(20000, "26000018", "", "", "B"), "26000018"},
          {credit(9996, "1042", "", "", "C"), "1042"}};
}

TEST(BankBookingTest, BooksEachDecisionAsABankPaymentWithItsKey) {
  FakeLedger ledger;
  const BankBookingResult r = bookDecisions(decisions(), ledger.booker());
  EXPECT_EQ(r.booked, 3u);
  EXPECT_EQ(r.alreadyBooked, 0u);
  ASSERT_EQ(ledger.payments.size(), 3u);
  const PaymentInput& p = ledger.payments[0];
  EXPECT_EQ(p.document, "26000017");
  EXPECT_EQ(p.amountCents, 119000);
  EXPECT_EQ(p.date, ymd(2026, 3, 12));
  EXPECT_EQ(p.kind, PaymentKind::Bank);
  // The note is the counterparty name after a fixed prefix. The reference stored is bankRefKey of
  // the entry.
  EXPECT_EQ(p.note, "Kontoauszug: Weiß");
  EXPECT_EQ(p.bankRef, "DE89370400440532013000|20260312|119000|A");
  EXPECT_EQ(bookingSummary(r), "3 Zahlungen gebucht.");
}

TEST(BankBookingTest, AStatementReadTwiceIsBookedOnce) {
  FakeLedger ledger;
  (void)bookDecisions(decisions(), ledger.booker());
  // Same ledger as the first run, so all three keys are already known.
  const BankBookingResult again = bookDecisions(decisions(), ledger.booker());
  EXPECT_EQ(again.booked, 0u);
  EXPECT_EQ(again.alreadyBooked, 3u);
  EXPECT_EQ(ledger.payments.size(), 3u);
  EXPECT_EQ(bookingSummary(again), "0 Zahlungen gebucht, 3 bereits früher gebucht.");
}

TEST(BankBookingTest, ARunBrokenOffIsFinishedByTheNextWithoutDoubles) {
  FakeLedger ledger;
  ledger.failAt = 1;
  const BankBookingResult broken = bookDecisions(decisions(), ledger.booker());
  EXPECT_EQ(broken.booked, 1u);
  EXPECT_EQ(broken.failed, 1u);
  // The third decision is never tried once the second has failed.
  ASSERT_EQ(broken.lines.size(), 2u);  // stopped at the failure
  EXPECT_EQ(bookingSummary(broken),
            "1 Zahlung gebucht.\nZahlung zu Beleg 26000018 nicht gebucht: OPZ.DBF: Schreibfehler\n"
            "Die übrigen Einträge wurden nicht gebucht.");
  ledger.failAt = -1;
  // On the rerun A is found already booked, while B and C are booked now: three payments in all,
  // none of them twice.
  const BankBookingResult rerun = bookDecisions(decisions(), ledger.booker());
  EXPECT_EQ(rerun.booked, 2u);
  EXPECT_EQ(rerun.alreadyBooked, 1u);
  EXPECT_EQ(ledger.payments.size(), 3u);
}

TEST(BankBookingTest, FormatsCents) {
  // German format: a dot between thousands, a comma before two cent digits, and the minus in
  // front.
  EXPECT_EQ(formatCents(0), "0,00");
  EXPECT_EQ(formatCents(5), "0,05");
  EXPECT_EQ(formatCents(123456), "1.234,56");
  EXPECT_EQ(formatCents(-8990), "-89,90");
  EXPECT_EQ(formatCents(100000000), "1.000.000,00");
}

}  // namespace
}  // namespace zentor::logic
