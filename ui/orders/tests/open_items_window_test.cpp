// The window "Offene Posten" through its controls: the items with their sums, one customer's or
// the overdue ones, the payments of the current item, "Zahlung erfassen" with the cash discount,
// a payment deleted, a remainder written off, a credit note set against another invoice, and a
// company whose payments cannot be read.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "logic/invoice_reference.h"
#include "logic/open_items.h"
#include "support/header_fixture.h"
#include "toolkit/date_edit.h"
#include "toolkit/single_line_edit.h"
#include "ui/orders/dtaop.h"

namespace zentor::ui::orders {
namespace {

using header_testing::HeaderFixture;
using header_testing::takeTexts;
using header_testing::whenDialogOpens;

// Shorthand for the fixture's dates.
dbf::Date d(int y, int m, int day) { return dbf::Date::fromYmd(y, m, day); }

// Texts of column c, top to bottom. Every cell must have an item, or item() returns null.
QStringList column(const QTableWidget& list, int c) {
  QStringList out;
  for (int row = 0; row < list.rowCount(); ++row) out << list.item(row, c)->text();
  return out;
}

// Today is 15 March 2025. Customer 5 (14/2/30): invoice 25000001 of 10 March over 120,00 and
// invoice 25000003 of 11 March over 24,00; customer 6 (30 days net): invoice 25000002 of 10
// January over 60,00, overdue; customer 5's credit note G25000001 of 12 March over 12,00 without
// invoice reference.
struct Fixture : HeaderFixture {
  // The open-item tables are created before the orders. The amounts are net prices with 20 % VAT,
  // so 100,00, 50,00, 20,00 and 10,00 become 120,00, 60,00, 24,00 and 12,00; the credit note shows
  // as -12,00.
  Fixture() {
    EXPECT_TRUE(logic::createOpenItemTables(company.ctx.env).ok());
    addCustomer(5, "Huber GmbH", {{"ZIEL", "14/2/30"}});
    addCustomer(6, "Maier", {{"VORNAME", "Anna"}, {"ZIEL", "0/0/30"}});
    invoice(1, "R", 25000001, d(2025, 3, 10), 5, 100.00);
    invoice(2, "R", 25000002, d(2025, 1, 10), 6, 50.00);
    invoice(3, "R", 25000003, d(2025, 3, 11), 5, 20.00);
    invoice(4, "G", 25000001, d(2025, 3, 12), 5, 10.00);
  }
  // One order with a single position of quantity 1. TYPNR and TYPDATUM are set directly, so the
  // document counts as already numbered.
  void invoice(int auftrag, const char* typ, int typnr, dbf::Date date, int kndnr, double vkp) {
    addOrder(auftrag,
             {{"KNDNR", kndnr}, {"TYP", typ}, {"TYPNR", typnr}, {"TYPDATUM", date}, {"NTOBTO", "N"}, {"MWST", 20}});
    addPosition(auftrag, 10, {{"MENGE", 1.0}, {"VKP", vkp}});
  }
  // The window is shown so that visibility and focus can be checked.
  std::unique_ptr<DTAOP> open() {
    auto w = std::make_unique<DTAOP>(company.ctx, messages, nullptr);
    w->show();
    return w;
  }
  // Finds the row by the document text in column 0. A failing ASSERT returns only from this
  // helper; the test goes on.
  void select(DTAOP& w, const QString& document) {
    const int row = static_cast<int>(column(*w.LSTOP, 0).indexOf(document));
    ASSERT_GE(row, 0) << document.toStdString();
    w.LSTOP->setCurrentCell(row, 0);
  }
};

TEST(OpenItemsWindow, ListsTheItemsWithTheirSums) {
  Fixture f;
  auto w = f.open();
  EXPECT_EQ(w->windowTitle(), "Lumo-Zentor: Offene Posten");
  EXPECT_EQ(column(*w->LSTOP, 0), QStringList({"25000001", "25000003", "G25000001", "25000002"}));
  EXPECT_EQ(column(*w->LSTOP, 1), QStringList({"5 Huber GmbH", "5 Huber GmbH", "5 Huber GmbH", "6 Anna Maier"}));
  // Due dates come from the terms: 10.03.2025 plus 30 days gives 09.04.2025. The credit note is
  // due on its own date, 12.03.2025.
  EXPECT_EQ(column(*w->LSTOP, 3), QStringList({"09.04.2025", "10.04.2025", "12.03.2025", "09.02.2025"}));
  EXPECT_EQ(column(*w->LSTOP, 4), QStringList({"120,00", "24,00", "-12,00", "60,00"}));
  EXPECT_EQ(column(*w->LSTOP, 6), QStringList({"120,00", "24,00", "-12,00", "60,00"}));
  // From the due date 09.02.2025 to 15.03.2025: 19 days left in February plus 15 in March gives 34
  // days overdue.
  EXPECT_EQ(column(*w->LSTOP, 7), QStringList({"", "", "", "34"}));
  EXPECT_EQ(column(*w->LSTOP, 9), QStringList({"offen", "offen", "offen", "überfällig"}));
  // 120,00 + 24,00 - 12,00 + 60,00 = 192,00.
  EXPECT_EQ(w->TXTSUMMEN->text(), "4 Posten   Summe brutto 192,00   bezahlt 0,00   offen 192,00 EUR");

  // The overdue filter is clicked twice, so it is off again before the customer filter is tried.
  w->CHKUEBERFAELLIG->click();
  EXPECT_EQ(column(*w->LSTOP, 0), QStringList({"25000002"}));
  w->CHKUEBERFAELLIG->click();
  zentor::testing::typeInto(w->SLEKNDNR, "5");
  w->PSHAKTUALISIEREN->click();
  EXPECT_EQ(column(*w->LSTOP, 0), QStringList({"25000001", "25000003", "G25000001"}));
  // A number that cannot be read is refused with a message, and focus goes back to SLEKNDNR.
  zentor::testing::typeInto(w->SLEKNDNR, "x");
  w->PSHAKTUALISIEREN->click();
  EXPECT_EQ(takeTexts(f.messages),
            std::vector<std::string>({"Bitte eine Kundennummer eingeben oder das Feld leer lassen."}));
  EXPECT_EQ(zentor::testing::focusName(*w), "SLEKNDNR");
}

// The order page names the open item of the document it shows, worked out around that order
// alone (payments and credit notes included), at every move.
TEST(OpenItemsWindow, TheOrderPageShowsTheOpenItemOfTheDocumentItShows) {
  Fixture f;
  // Payment amounts are in cents: 2000 is 20,00, leaving 60,00 - 20,00 = 40,00, which is still
  // overdue.
  ASSERT_TRUE(
      logic::bookPayment(f.company.ctx, {"25000002", d(2025, 3, 14), 2000, logic::PaymentKind::Bank, "", ""}).ok());
  auto w = f.HeaderFixture::open();
  TABAKO& page = *w->OTPTABAKO;
  auto lineOf = [&](int auftrag) {
    EXPECT_TRUE(page.table()->go(f.recnoOf(auftrag)).ok());
    return page.TXTOFFEN->text();
  };
  EXPECT_EQ(lineOf(1), "Offen: 120,00 EUR (offen)");
  EXPECT_EQ(lineOf(2), "Offen: 40,00 EUR (überfällig)");
  EXPECT_EQ(lineOf(4), "Offen: -12,00 EUR (offen)");
  // The page keeps the tables open between moves: what is booked meanwhile shows at the next one.
  ASSERT_TRUE(logic::writeInvoiceReference(f.company.ctx, 4, logic::InvoiceReference{25000001, d(2025, 3, 10)}).ok());
  EXPECT_EQ(lineOf(1), "Offen: 108,00 EUR (teilbezahlt)") << "the credit note set against it";
  ASSERT_TRUE(
      logic::bookPayment(f.company.ctx, {"25000001", d(2025, 3, 14), 5000, logic::PaymentKind::Kasse, "", ""}).ok());
  // 108,00 - 50,00 = 58,00. The booking is seen on the next move, with no reopening.
  EXPECT_EQ(lineOf(1), "Offen: 58,00 EUR (teilbezahlt)") << "the payment booked after the last look";
}

TEST(OpenItemsWindow, APaymentWithinTheDiscountPeriodSettlesTheInvoice) {
  Fixture f;
  auto w = f.open();
  f.select(*w, "25000001");
  EXPECT_FALSE(w->PSHVERRECHNEN->isEnabled());
  EXPECT_FALSE(w->PSHLOESCHEN->isEnabled());
  bool proposed = false;
  // whenDialogOpens runs this lambda when the payment dialog opens from the PSHNEU click below.
  whenDialogOpens([&](QDialog& dialog) {
    auto* pay = qobject_cast<DLGZAHLUNG*>(&dialog);
    ASSERT_NE(pay, nullptr);
    EXPECT_EQ(pay->windowTitle(), "Lumo-Zentor: Zahlung erfassen");
    EXPECT_EQ(pay->TXTBELEG->text(), "Rechnung 25000001, Huber GmbH, offen 120,00 EUR");
    EXPECT_EQ(pay->DATUM->dateValue(), d(2025, 3, 15));
    // Paid on 15.03, 5 days after 10.03, within the 14 days: 120,00 less 2 % gives 117,60.
    proposed = pay->BETRAG->number() == 117.60;  // less 2 % within the period
    zentor::testing::typeInto(pay->NOTIZ, "Überweisung");
    pay->PSHOK->click();
  });
  w->PSHNEU->click();
  EXPECT_TRUE(proposed);
  EXPECT_TRUE(f.messages.messages.empty()) << takeTexts(f.messages).front();
  // Settled, so it leaves the list; with the settled ones it shows its payment and cash discount.
  EXPECT_EQ(column(*w->LSTOP, 0), QStringList({"25000003", "G25000001", "25000002"}));
  w->CHKBEZAHLT->click();
  f.select(*w, "25000001");
  EXPECT_EQ(w->LSTOP->item(w->LSTOP->currentRow(), 9)->text(), "bezahlt");
  // The settling shows as two rows, the payment and a cash discount of 120,00 - 117,60 = 2,40.
  EXPECT_EQ(column(*w->LSTZAHLUNGEN, 1), QStringList({"Bank", "Skonto"}));
  EXPECT_EQ(column(*w->LSTZAHLUNGEN, 2), QStringList({"117,60", "2,40"}));
  EXPECT_EQ(column(*w->LSTZAHLUNGEN, 3), QStringList({"Überweisung", "Skonto 2 %"}));

  // Deleting the payment takes its cash discount along, after a question.
  f.messages.answers.push_back(true);
  w->PSHLOESCHEN->click();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Soll die Zahlung vom 15.03.2025 über 117,60 EUR "
                                                             "gelöscht werden?\nDer Skonto dieser Zahlung wird mit "
                                                             "gelöscht."}));
  EXPECT_EQ(w->LSTZAHLUNGEN->rowCount(), 0);
  // With payment and discount gone, the item is open for its full 120,00 again.
  EXPECT_EQ(w->LSTOP->item(w->LSTOP->currentRow(), 6)->text(), "120,00");
}

TEST(OpenItemsWindow, InputErrorsKeepTheDialogOpen) {
  Fixture f;
  auto w = f.open();
  f.select(*w, "25000002");
  std::vector<std::string> shown;
  std::string focus;
  whenDialogOpens([&](QDialog& dialog) {
    auto* pay = qobject_cast<DLGZAHLUNG*>(&dialog);
    ASSERT_NE(pay, nullptr);
    // An amount of 0 is refused: the message shows, focus stays on BETRAG and the dialog stays
    // open.
    zentor::testing::typeInto(pay->BETRAG, "0");
    pay->PSHOK->click();
    shown = takeTexts(f.messages);
    focus = zentor::testing::focusName(*pay);
    EXPECT_TRUE(pay->isVisible());
  });
  w->PSHNEU->click();
  EXPECT_EQ(shown, std::vector<std::string>({"Bitte einen Betrag größer als 0 eingeben."}));
  EXPECT_EQ(focus, "BETRAG");
  EXPECT_TRUE(logic::listPayments(f.company.ctx, "25000002").value().empty());
}

TEST(OpenItemsWindow, ASmallRemainderIsWrittenOff) {
  Fixture f;
  ASSERT_TRUE(
      logic::bookPayment(f.company.ctx, {"25000002", d(2025, 3, 14), 5997, logic::PaymentKind::Kasse, "", ""}).ok());
  auto w = f.open();
  f.select(*w, "25000002");
  EXPECT_EQ(column(*w->LSTZAHLUNGEN, 1), QStringList({"Kasse"}));
  ASSERT_TRUE(w->PSHAUSBUCHEN->isEnabled());
  f.messages.answers.push_back(true);
  w->PSHAUSBUCHEN->click();
  EXPECT_EQ(takeTexts(f.messages),
            std::vector<std::string>({"Soll der offene Rest von 0,03 EUR bei Beleg 25000002 ausgebucht werden?"}));
  EXPECT_EQ(column(*w->LSTOP, 0), QStringList({"25000001", "25000003", "G25000001"}));
  EXPECT_EQ(logic::findOpenItem(f.company.ctx, "25000002").value().state, logic::OpenItemState::Bezahlt);
  // An item open by more than the limit offers no write-off.
  f.select(*w, "25000001");
  // Invoice 25000001 is open for 120,00, far over the limit, so no write-off is offered.
  EXPECT_FALSE(w->PSHAUSBUCHEN->isEnabled());
}

TEST(OpenItemsWindow, ACreditNoteIsSetAgainstAnInvoiceChosenByHand) {
  Fixture f;
  auto w = f.open();
  f.select(*w, "G25000001");
  ASSERT_TRUE(w->PSHVERRECHNEN->isEnabled());
  QStringList offered;
  whenDialogOpens([&](QDialog& dialog) {
    // Index 0 keeps the credit note's reference and index 1 sets it against no invoice. Then come
    // only customer 5's open invoices; 25000002 of customer 6 is not offered.
    auto* choice = dialog.findChild<QComboBox*>("CMBRECHNUNG");
    ASSERT_NE(choice, nullptr);
    for (int i = 0; i < choice->count(); ++i) offered << choice->itemText(i);
    // Index 3 is invoice 25000003: 24,00 - 12,00 = 12,00 stays open as teilbezahlt, and the credit
    // note leaves the list.
    choice->setCurrentIndex(3);
    dialog.findChild<QPushButton*>("PSHOK")->click();
  });
  w->PSHVERRECHNEN->click();
  EXPECT_EQ(offered, QStringList({"Rechnungsbezug der Gutschrift", "keiner Rechnung",
                                  "Rechnung 25000001 vom 10.03.2025, offen 120,00 EUR",
                                  "Rechnung 25000003 vom 11.03.2025, offen 24,00 EUR"}));
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(column(*w->LSTOP, 0), QStringList({"25000001", "25000003", "25000002"}));
  EXPECT_EQ(column(*w->LSTOP, 6), QStringList({"120,00", "12,00", "60,00"}));
  EXPECT_EQ(column(*w->LSTOP, 9), QStringList({"offen", "teilbezahlt", "überfällig"}));
}

TEST(OpenItemsWindow, UnreadablePaymentsAreNamedNotTakenForNone) {
  Fixture f;
  // Without the payments table, one message names the failure. The list stays empty and PSHNEU is
  // disabled, so no payment can be entered.
  std::filesystem::remove(f.company.install.dataDir + "OPZAHL.DBF");
  auto w = f.open();
  const std::vector<std::string> shown = takeTexts(f.messages);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("Die offenen Posten können nicht ermittelt werden: Not found: OPZAHL:", 0), 0u) << shown[0];
  EXPECT_EQ(w->LSTOP->rowCount(), 0);
  EXPECT_FALSE(w->PSHNEU->isEnabled());
}

}  // namespace
}  // namespace zentor::ui::orders
