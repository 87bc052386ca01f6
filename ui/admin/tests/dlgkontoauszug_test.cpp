// The bank statement dialog through its controls: the proposals of a statement with their
// certainty, ticking and choosing another item, booking only what was confirmed, a statement read
// twice, a damaged file and unreadable open items with their exact texts; and the menu command.
#include "ui/admin/dlgkontoauszug.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <set>

#include "support/admin_shell.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"

namespace zentor::ui::admin {
namespace {

// Gross and open amounts are set equal, so the item is still fully unpaid. Amounts are in cents:
// 119000 is shown as 1.190,00.
logic::OpenItem item(std::string document, int64_t open, std::string name, std::string iban = "") {
  logic::OpenItem i;
  i.document = std::move(document);
  i.grossCents = i.openCents = open;
  i.customerName = std::move(name);
  i.customerIban = std::move(iban);
  return i;
}

// The statement file is read from the source tree, so every test loads the same entries.
std::string statementPath() { return std::string(ZENTOR_SOURCE_DIR) + "/exports/tests/data/bank/camt053_001_02.xml"; }

// The last two items share a payer and an amount (15050). A payment matching them cannot be
// assigned to either one, which makes row 2 "unklar".
struct Fixture {
  Fixture() {
    zentor::testing::ensureApplication();
    items = {item("26000017", 119000, "Jürgen Weiß & Söhne GmbH"), item("26000018", 20000, "Ayşe Öztürk"),
             item("26000030", 15050, "Bäckerei Grün"), item("26000031", 15050, "Bäckerei Grün")};
  }
  std::unique_ptr<DLGKONTOAUSZUG> open() {
    auto d = std::make_unique<DLGKONTOAUSZUG>(company.ctx, messages);
    // While itemsReadable is false, the hook returns an IoError, whose text the dialog appends to
    // its refusal message.
    d->openItems = [this]() -> base::Result<std::vector<logic::OpenItem>> {
      if (!itemsReadable) return base::Status::IoError("OPOS.DBF: gesperrt");
      return items;
    };
    // Each bankRef is accepted only once. A repeated key returns alreadyBooked and leaves
    // "payments" unchanged, which is how a statement read twice is detected.
    d->book = [this](const logic::PaymentInput& p) -> base::Result<logic::PaymentOutcome> {
      logic::PaymentOutcome o;
      o.item.document = p.document;
      if (!keys.insert(p.bankRef).second) {
        o.alreadyBooked = true;
        return o;
      }
      payments.push_back(p);
      return o;
    };
    d->POSTINIT();
    return d;
  }
  // Returns the text of one column of one top-level row; the column constants come from
  // DLGKONTOAUSZUG.
  QString cell(DLGKONTOAUSZUG& d, int row, int column) { return d.LVWBUCHUNG->topLevelItem(row)->text(column); }

  logic::testing::Company company;
  base::RecordingMessageService messages;
  std::vector<logic::OpenItem> items;
  bool itemsReadable = true;
  std::set<std::string> keys;
  std::vector<logic::PaymentInput> payments;
};

TEST(DlgKontoauszug, ShowsEveryEntryWithItsProposal) {
  Fixture f;
  auto d = f.open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Lumo-Zentor: Kontoauszug einlesen"));
  // Booking stays disabled until a statement has been loaded.
  EXPECT_FALSE(d->PSHBUCHEN->isEnabled());
  ASSERT_TRUE(d->load(statementPath()));
  ASSERT_EQ(d->LVWBUCHUNG->topLevelItemCount(), 4);
  // The four rows are the three credits plus the one debit; the entry that was skipped gets no
  // row.
  EXPECT_EQ(d->TXTINFO->text(), QString::fromUtf8("Gelesen: camt053_001_02.xml (CAMT.053 001.02). 3 Gutschriften, "
                                                  "1 Lastschrift, 1 noch nicht gebuchter Umsatz ausgelassen."));
  // Row 0: number and amount, ticked. Row 1: amount and name, waiting. Row 2: two items of that
  // payer and amount, left to the user. Row 3: the debit, not bookable.
  EXPECT_EQ(f.cell(*d, 0, DLGKONTOAUSZUG::kBuchung), QStringLiteral("12.03.2026"));
  EXPECT_EQ(f.cell(*d, 0, DLGKONTOAUSZUG::kBetrag), QStringLiteral("1.190,00"));
  EXPECT_EQ(f.cell(*d, 0, DLGKONTOAUSZUG::kAuftraggeber), QString::fromUtf8("Jürgen Weiß & Söhne GmbH"));
  EXPECT_EQ(f.cell(*d, 0, DLGKONTOAUSZUG::kSicherheit), QStringLiteral("sicher"));
  EXPECT_TRUE(d->ticked(0));
  EXPECT_EQ(d->chosenDocument(0), "26000017");
  EXPECT_EQ(f.cell(*d, 1, DLGKONTOAUSZUG::kSicherheit), QStringLiteral("sicher"));  // RE26000018 in the reference
  EXPECT_EQ(f.cell(*d, 2, DLGKONTOAUSZUG::kSicherheit), QStringLiteral("unklar"));
  EXPECT_FALSE(d->ticked(2));
  EXPECT_EQ(d->chosenDocument(2), "");
  ASSERT_NE(d->documentBox(2), nullptr);
  EXPECT_EQ(d->documentBox(2)->itemData(1).toString(), QStringLiteral("26000030"));  // candidates first
  EXPECT_EQ(d->documentBox(2)->itemData(2).toString(), QStringLiteral("26000031"));
  EXPECT_EQ(f.cell(*d, 3, DLGKONTOAUSZUG::kStatus), QStringLiteral("Lastschrift"));
  EXPECT_EQ(d->documentBox(3), nullptr);
  // A debit row cannot be ticked, so this call has no effect.
  d->setTicked(3, true);
  EXPECT_FALSE(d->ticked(3));
  // Rows 0 and 1 are ticked: 1.190,00 + 200,00 = 1.390,00. Row 2 is unclear and row 3 is a debit,
  // so neither counts.
  EXPECT_EQ(d->TXTSUMME->text(), QString::fromUtf8("2 Einträge zum Buchen angehakt, Summe 1.390,00 EUR"));
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(DlgKontoauszug, BooksOnlyWhatTheUserConfirmedAndNeverTwice) {
  Fixture f;
  auto d = f.open();
  ASSERT_TRUE(d->load(statementPath()));
  d->setTicked(1, false);    // the user leaves this one
  d->choose(2, "26000031");  // and picks the item for the unclear one, which ticks it
  EXPECT_TRUE(d->ticked(2));
  // Only rows 0 and 2 are ticked, so two payments are booked, in row order.
  d->PSHBUCHEN_();
  ASSERT_EQ(f.payments.size(), 2u);
  EXPECT_EQ(f.payments[0].document, "26000017");
  EXPECT_EQ(f.payments[0].amountCents, 119000);
  EXPECT_EQ(f.payments[0].kind, logic::PaymentKind::Bank);
  // The key has four parts separated by '|', one of them the amount in cents. book() uses it to
  // recognise a repeat.
  EXPECT_EQ(f.payments[0].bankRef, "DE89370400440532013000|20260312|119000|2026031200012345");
  EXPECT_EQ(f.payments[1].document, "26000031");
  EXPECT_EQ(f.payments[1].amountCents, 15050);
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "2 Zahlungen gebucht.");
  EXPECT_EQ(f.messages.messages[0].title, "Kontoauszug einlesen");
  // A booked row is unticked and its document box disabled, so it cannot be booked again in this
  // view.
  EXPECT_EQ(f.cell(*d, 0, DLGKONTOAUSZUG::kStatus), QStringLiteral("gebucht"));
  EXPECT_FALSE(d->ticked(0));
  EXPECT_FALSE(d->documentBox(0)->isEnabled());
  EXPECT_FALSE(d->PSHBUCHEN->isEnabled());  // what is left is not ticked

  // The same statement again: the entries booked are recognised by their key.
  f.messages.messages.clear();
  // Loading again rebuilds the list. The same choices produce the same keys, so book() reports
  // both as already booked and "payments" stays at 2.
  ASSERT_TRUE(d->load(statementPath()));
  d->setTicked(1, false);
  d->choose(2, "26000031");
  d->PSHBUCHEN_();
  EXPECT_EQ(f.payments.size(), 2u);
  EXPECT_EQ(f.messages.messages.back().text, "0 Zahlungen gebucht, 2 bereits früher gebucht.");
  EXPECT_EQ(f.cell(*d, 0, DLGKONTOAUSZUG::kStatus), QStringLiteral("war bereits gebucht"));
}

TEST(DlgKontoauszug, RefusalsLeaveTheListEmptyAndSayWhy) {
  Fixture f;
  auto d = f.open();
  const std::string bad = f.company.install.programDir + "kaputt.xml";
  // The document breaks off with its elements still open, so the XML parse fails.
  testkit::writeFile(bad, "<?xml version=\"1.0\"?><Document><BkToCstmrStmt><Stmt>");
  EXPECT_FALSE(d->load(bad));
  EXPECT_EQ(d->LVWBUCHUNG->topLevelItemCount(), 0);
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text,
            "Die Datei \"kaputt.xml\" ist kein lesbarer Kontoauszug (XML fehlerhaft bei Byte 52: Element <Stmt> "
            "nicht abgeschlossen). Es wurde nichts gebucht.");
  EXPECT_EQ(f.messages.messages[0].icon, base::MessageIcon::kError);

  // With unreadable open items, load fails before any row is listed. The message joins a fixed
  // text and the IoError text with a newline.
  f.itemsReadable = false;
  EXPECT_FALSE(d->load(statementPath()));
  EXPECT_EQ(d->LVWBUCHUNG->topLevelItemCount(), 0);
  EXPECT_EQ(f.messages.messages.back().text,
            "Die offenen Posten können nicht gelesen werden, es wurde nichts gebucht.\nOPOS.DBF: gesperrt");
  EXPECT_TRUE(f.payments.empty());
}

TEST(DlgKontoauszug, OpensFromTheOrderMenu) {
  Fixture f;
  auto window = testing::adminShell(f.company, f.messages);
  QString title;
  // The dialog is found and rejected from a queued zero-delay timer, so it runs once the dialog is
  // showing and runCommand can then return.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String("DLGKONTOAUSZUG")) {
        title = w->windowTitle();
        qobject_cast<QDialog*>(w)->reject();
      }
  });
  ASSERT_TRUE(window->runCommand("MNUSHELL_KONTOAUSZUG"));
  EXPECT_EQ(title, QStringLiteral("Lumo-Zentor: Kontoauszug einlesen"));
}

}  // namespace
}  // namespace zentor::ui::admin
