// The header page through its controls: a new order with its customer and defaults, the save
// checks in their order, the notice on a changed VAT rate, price mode or discount, numbered
// invoices, deletion, the print buttons and commands, copying an order with its positions, the
// accounting mark under the DOFIBU marker and the company-dependent labels.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "data/tables.h"
#include "logic/einvoice_data.h"
#include "logic/invoice_reference.h"
#include "logic/rules.h"
#include "report/document.h"
#include "report/rpreport.h"
#include "support/header_fixture.h"
#include "testkit/faultfs.h"

namespace zentor::ui::orders {
namespace {

using header_testing::columnTexts;
using header_testing::Fields;
using header_testing::focusName;
using header_testing::HeaderFixture;
using header_testing::takeTexts;
using header_testing::whenCustomerSelectionOpens;

// Searches the name-value pairs in order and returns the first match. A missing name yields a
// default-constructed Value.
dbf::Value field(const Fields& fields, const std::string& name) {
  for (const auto& [n, v] : fields) {
    if (n == name) return v;
  }
  return dbf::Value();
}

// Only character values give text, and trailing blanks are removed because character fields come
// back padded to their width. Any other type gives an empty string.
std::string text(const Fields& fields, const std::string& name) {
  const dbf::Value v = field(fields, name);
  std::string s = v.type() == dbf::ValueType::kCharacter ? v.text() : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

double number(const Fields& fields, const std::string& name) { return field(fields, name).number(); }

// Takes customer `surname` in the selection that the next command opens.
void chooseCustomer(const QString& surname) {
  // Registers the handler for the next selection that opens. Typing the surname moves the cursor
  // there and Return takes that customer.
  whenCustomerSelectionOpens([surname](DLGKNDAUSWAHL& d) {
    header_testing::typeKeys(d.SLESUCHE, surname);
    QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
  });
}

// Huber (7) has a full address and discount 3, Adam (8) only a first name and a place. The surname
// searches "hub" and "ada" each find exactly one of them.
void customers(HeaderFixture& f) {
  f.addCustomer(7, "Huber",
                {{"ANREDE", "Herrn"},
                 {"VORNAME", "Karl"},
                 {"STRASSE", "Hauptstr. 1"},
                 {"PLZ", "4020"},
                 {"ORT", "Linz"},
                 {"RABATT", 3}});
  f.addCustomer(8, "Adam", {{"VORNAME", "Eva"}, {"ORT", "Wels"}});
}

// A new order takes its customer's discount and address and the default kind, rate and price mode,
// and saving it draws the next order number.
TEST(HeaderPage, NewOrderTakesTheCustomerAndTheDefaults) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  chooseCustomer("hub");
  w->command(ui::shell::kCmdNew)->trigger();
  // nRecNo is -1 while a new order is entered, 0 once saved and browsing, and positive while an
  // existing record is edited.
  ASSERT_EQ(page.nRecNo, -1);
  EXPECT_EQ(page.nKndNr, 7u);
  EXPECT_EQ(page.cZuname, "Huber");
  EXPECT_EQ(page.RABATT->number(), 3);
  EXPECT_TRUE(page.READR->toPlainText().contains("Hauptstr. 1")) << page.READR->toPlainText().toStdString();
  EXPECT_TRUE(page.READR->isReadOnly());
  EXPECT_EQ(page.TYP->currentText(), "Rechnung");
  EXPECT_EQ(page.MWST->number(), 20);  // the default rate comes first
  EXPECT_TRUE(page.NTOBTO_N->isChecked());
  EXPECT_EQ(focusName(page), "LSADR1");
  // While the order is entered, its inputs are enabled.
  for (QWidget* input : std::initializer_list<QWidget*>{page.TYP, page.PSHKUNDE, page.RABATT, page.MWST, page.NTOBTO_B,
                                                        page.LSADR4, page.BEDATUM}) {
    EXPECT_TRUE(input->isEnabled()) << input->objectName().toStdString();
  }
  // The browsing controls are disabled at the same time, so the list cannot move off the order
  // being entered.
  for (QWidget* browse : std::initializer_list<QWidget*>{page.list(), page.SLESUCHE, page.CHKALLE, page.PSHCOPY,
                                                         page.PSHTYP, page.GRPDRUCK}) {
    EXPECT_FALSE(browse->isEnabled()) << browse->objectName().toStdString();
  }
  QTest::keyClicks(page.LSADR1, "Baustelle Nord");
  page.TYP->setCurrentIndex(page.TYP->findText("Angebot"));
  page.NTOBTO_B->click();
  // Return in an input line saves the order.
  QTest::keyClick(page.LSADR1, Qt::Key_Return);
  ASSERT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(page.nRecNo, 0);
  EXPECT_EQ(w->nRecNo, 0);
  const int auftrag = static_cast<int>(page.table()->getNumber("AUFTRAG"));
  ASSERT_GT(auftrag, 0);
  const Fields stored = f.order(auftrag);
  EXPECT_EQ(number(stored, "KNDNR"), 7);
  EXPECT_EQ(text(stored, "ZUNAME"), "Huber");
  EXPECT_EQ(text(stored, "LSADR1"), "Baustelle Nord");
  EXPECT_EQ(text(stored, "TYP"), "A");
  EXPECT_EQ(text(stored, "NTOBTO"), "B");
  EXPECT_EQ(number(stored, "MWST"), 20);
  EXPECT_EQ(number(stored, "RABATT"), 3);
  // A saved new order is not numbered yet: TYPNR stays 0.
  EXPECT_EQ(number(stored, "TYPNR"), 0);
  EXPECT_FALSE(field(stored, "FIBU_DONE").boolean());
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({QString::number(auftrag)}));
  EXPECT_EQ(page.PSHTYP->text(), "Angebot");
  // The next order draws the next number.
  chooseCustomer("ada");
  w->command(ui::shell::kCmdNew)->trigger();
  page.okButton()->click();
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), auftrag + 1);
  // ZUNAME comes back padded, so only its first four characters are compared.
  EXPECT_EQ(page.table()->getString("ZUNAME").substr(0, 4), "Adam");
}

// The save checks come in a fixed order: with both the customer and the rate wrong, only the
// missing customer is named.
TEST(HeaderPage, SaveChecksInTheirOrder) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Escape); });
  w->command(ui::shell::kCmdNew)->trigger();
  EXPECT_EQ(page.nKndNr, 0u);
  // The customer first, even with a rate that is not allowed.
  page.MWST->setValue("16");
  page.okButton()->click();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Noch kein Kunde ausgewählt"}));
  // Each refusal puts the focus on the field at fault.
  EXPECT_EQ(focusName(page), "PSHKUNDE");
  chooseCustomer("hub");
  page.PSHKUNDE->click();
  EXPECT_EQ(focusName(page), "LSADR1");
  page.okButton()->click();
  EXPECT_EQ(takeTexts(f.messages),
            std::vector<std::string>({"Der Mwst-Satz ist nicht zulässig.\nZulässig sind 10 % und 20 % (aktive "
                                      "Steuersätze unter Basisdaten / Steuersätze)."}));
  // takeTexts also empties the recorded messages, so none are left afterwards.
  EXPECT_EQ(f.messages.messages.size(), 0u);
  EXPECT_EQ(focusName(page), "MWST");
  EXPECT_EQ(page.nRecNo, -1);
  page.MWST->setFocus();
  page.MWST->clear();
  // 10 is an active rate, so this save goes through and is stored.
  QTest::keyClicks(page.MWST, "10");
  page.okButton()->click();
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(page.nRecNo, 0);
  EXPECT_EQ(page.table()->getNumber("MWST"), 10);
}

TEST(HeaderPage, OrderWithoutKindIsRefusedUntilOneIsChosen) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYP", ""}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  // An empty TYP matches no entry, so no kind is selected.
  EXPECT_EQ(page.TYP->currentIndex(), -1);
  page.okButton()->click();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Der Auftragstyp muß ausgewählt werden"}));
  EXPECT_EQ(focusName(page), "TYP");
  page.TYP->setCurrentIndex(page.TYP->findText("Gutschrift"));
  page.okButton()->click();
  EXPECT_TRUE(f.messages.messages.empty());
  // Gutschrift is stored as the code G.
  EXPECT_EQ(text(f.order(4), "TYP"), "G");
}

// When the running order number is at its end, both a new order and a copy are refused and nothing
// is added.
TEST(HeaderPage, ExhaustedOrderNumbersStopNewOrdersAndCopies) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
  {
    // The running number of this year has reached its end.
    data::DBKRS krs(f.company.ctx.env);
    // The KRS record is locked, changed and committed before the window opens, so the window reads
    // the exhausted value from the file.
    ASSERT_TRUE(krs->goTop().ok());
    ASSERT_TRUE(krs->lock());
    ASSERT_TRUE(krs->put("AUNR", 25999999).ok());
    ASSERT_TRUE(krs->commit().ok());
  }
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  chooseCustomer("hub");
  w->command(ui::shell::kCmdNew)->trigger();
  page.okButton()->click();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Keine Aufträge mehr anlegbar"}));
  EXPECT_EQ(focusName(page), "LSADR1");
  EXPECT_EQ(page.nRecNo, -1);
  // Cancelling leaves the new order, so the copy button can be used again.
  page.cancelButton()->click();
  // The queued true answers the copy question with Yes, so the copy actually runs into the number
  // check.
  f.messages.answers = {true};
  page.PSHCOPY->click();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({
                                       "Soll der markierte Auftrag wirklich als neuer Auftrag kopiert werden?",
                                       "Keine Aufträge mehr anlegbar",
                                   }));
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"4"}));
  data::DBAKO ako(f.company.ctx.env);
  // Neither the refused new order nor the refused copy added a record.
  EXPECT_EQ(ako->recCount(), 1u);
}

// Tables that cannot be read are never taken for empty ones: a delete whose positions could not
// be looked for is refused, a copy is not made without its positions (both naming APO), and a
// number range another station holds exclusively is named instead of passing for an exhausted one.
TEST(HeaderPage, UnreadableTablesStopDeleteCopyAndNewOrderNamingThem) {
  // This file system makes reads fail for the file named in failReadsOf and passes everything else
  // through.
  testkit::SelectiveFaultFileSystem fs;
  HeaderFixture f(fs);
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addPosition(4, 10, {{"TXT", "Brett"}});
  { data::DBKRS krs(f.company.ctx.env); }
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  // The size check comes first, so a missing message yields false instead of an out-of-range read.
  const auto startsWith = [](const std::vector<std::string>& texts, size_t i, const std::string& head) {
    return texts.size() > i && texts[i].rfind(head, 0) == 0;
  };
  // The positions' index reads fail as on a sector gone bad.
  fs.failReadsOf = "APO.CDX";
  w->command(ui::shell::kCmdDelete)->trigger();
  std::vector<std::string> texts = takeTexts(f.messages);
  ASSERT_EQ(texts.size(), 1u);
  // The refusal starts with the APO unreadable text and a newline, so it is not mistaken for the
  // position-based refusal.
  EXPECT_TRUE(startsWith(texts, 0, logic::tableUnreadableText("APO") + "\n")) << texts[0];

  f.messages.answers = {true};
  page.PSHCOPY->click();
  texts = takeTexts(f.messages);
  ASSERT_EQ(texts.size(), 2u);
  // The copy's first message is its question and the second the APO refusal.
  EXPECT_TRUE(startsWith(texts, 1, logic::tableUnreadableText("APO") + "\n")) << texts[1];
  // Reads of APO.CDX work again from here on.
  fs.failReadsOf.clear();

  {
    // KRS.DBF is held open for this block with these options, standing for another station that
    // holds the number range. The new order is then refused with the KRS unreadable text instead
    // of "Keine Aufträge mehr anlegbar".
    auto krs = dbf::Table::open(*f.company.ctx.env.session, f.company.ctx.env.dataDir + "KRS.DBF",
                                dbf::OpenOptions{false, false});
    ASSERT_TRUE(krs.ok()) << krs.status().toString();
    chooseCustomer("hub");
    w->command(ui::shell::kCmdNew)->trigger();
    page.okButton()->click();
    texts = takeTexts(f.messages);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(startsWith(texts, 0, logic::tableUnreadableText("KRS") + "\n")) << texts[0];
    EXPECT_EQ(focusName(page), "LSADR1");
    page.cancelButton()->click();
  }
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"4"}));
  data::DBAKO ako(f.company.ctx.env);
  EXPECT_EQ(ako->recCount(), 1u);
  data::DBAPO apo(f.company.ctx.env);
  // Still one order and one position: nothing was deleted, copied or added.
  EXPECT_EQ(apo->recCount(), 1u);
}

TEST(HeaderPage, ChangedRateModeOrDiscountOfAnOrderWithPositionsIsPointedOut) {
  struct Case {
    const char* what;
    std::function<void(TABAKO&)> change;
    bool withPositions;
    bool notice;
  };
  // Only rate, mode and discount changes on an order that has positions give the notice. An
  // address change, or a rate change without positions, saves silently.
  const Case cases[] = {
      {"rate", [](TABAKO& p) { p.MWST->setValue("10"); }, true, true},
      {"mode", [](TABAKO& p) { p.NTOBTO_B->click(); }, true, true},
      {"discount", [](TABAKO& p) { p.RABATT->setValue("5"); }, true, true},
      {"address only", [](TABAKO& p) { p.LSADR2->setValue("Tor 2"); }, true, false},
      {"rate, no positions", [](TABAKO& p) { p.MWST->setValue("10"); }, false, false},
  };
  // A fresh fixture for each case, so no case sees what another stored.
  for (const Case& c : cases) {
    HeaderFixture f;
    f.usualCompany();
    customers(f);
    f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"RABATT", 2}});
    if (c.withPositions) f.addPosition(4, 10, {{"ARTNR", 1}, {"MENGE", 2}, {"VKP", 12.5}, {"TXT", "Brett"}});
    auto w = f.open();
    TABAKO& page = *w->OTPTABAKO;
    w->command(ui::shell::kCmdEdit)->trigger();
    ASSERT_GT(page.nRecNo, 0) << c.what;
    EXPECT_EQ(w->nRecNo, page.nRecNo);
    c.change(page);
    page.okButton()->click();
    if (c.notice) {
      ASSERT_EQ(f.messages.messages.size(), 1u) << c.what;
      EXPECT_EQ(f.messages.messages[0].text, "Bitte Preise auf Positionen kontrollieren!");
      EXPECT_EQ(f.messages.messages[0].title, "Nachträgliche Änderung Mwst/NtoBto");
      EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kInformation);
    } else {
      EXPECT_TRUE(f.messages.messages.empty()) << c.what;
    }
    // Saved all the same; the positions keep their prices.
    EXPECT_EQ(page.nRecNo, 0) << c.what;
    EXPECT_EQ(w->nRecNo, 0) << c.what;
    const Fields stored = f.order(4);
    // Only the two cases that set the rate to 10 store 10. The others keep the 20 the order
    // started with.
    EXPECT_EQ(number(stored, "MWST"), c.what == std::string("rate") || !c.withPositions ? 10 : 20) << c.what;
    data::DBAPO apo(f.company.ctx.env);
    apo->goTop();
    if (c.withPositions) {
      // The notice only asks the user to check the prices; it does not change them, so the
      // position keeps 12.5.
      EXPECT_EQ(apo->getNumber("VKP"), 12.5) << c.what;
    }
  }
}

// A numbered invoice keeps its kind, customer, discount, rate and price mode, and it cannot be
// deleted.
TEST(HeaderPage, NumberedInvoiceKeepsItsKindCustomerAndPricesAndCannotBeDeleted) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYPNR", 250003}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKALLE->click();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  // The "Endgültig?" box is hidden, since the invoice already has its number.
  EXPECT_FALSE(page.CHKENDG->isVisible());
  EXPECT_TRUE(page.PSHTYP->isVisible());
  EXPECT_TRUE(page.PSHLS->isVisible());
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  // Kind, customer, discount, rate and price mode are locked on a numbered order.
  for (QWidget* locked : std::initializer_list<QWidget*>{page.TYP, page.PSHKUNDE, page.RABATT, page.MWST, page.NTOBTO,
                                                         page.NTOBTO_N, page.NTOBTO_B}) {
    EXPECT_FALSE(locked->isEnabled()) << locked->objectName().toStdString();
  }
  // The addresses, shipping and order fields stay editable.
  for (QWidget* open :
       std::initializer_list<QWidget*>{page.LSADR1, page.LSADR4, page.VERSAND, page.BEDURCH, page.BEDATUM}) {
    EXPECT_TRUE(open->isEnabled()) << open->objectName().toStdString();
  }
  page.VERSAND->setValue("KW 12");
  page.okButton()->click();
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(text(f.order(4), "VERSAND"), "KW 12");
  // Saving the shipping change leaves the invoice number untouched.
  EXPECT_EQ(number(f.order(4), "TYPNR"), 250003);

  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Der Auftrag ist bereits abgerechnet"}));
  // The record is still found after the refused delete.
  EXPECT_GT(f.recnoOf(4), 0u);
}

// An order with positions cannot be deleted; one without is deleted after a question.
TEST(HeaderPage, DeletionRefusedWithPositionsAndAskedWithout) {
  HeaderFixture f;
  f.usualCompany();
  f.addOrder(4, {{"ZUNAME", "Huber"}});
  f.addOrder(6, {{"ZUNAME", "Adam"}});
  f.addPosition(4, 10, {{"TXT", "Brett"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  w->command(ui::shell::kCmdDelete)->trigger();
  // Order 4 has a position, so its deletion is refused naming APO.
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Dieser Auftrag kann nicht gelöscht werden (APO)"}));
  w->command(ui::shell::kCmdSkipNext)->trigger();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  f.messages.answers = {true};
  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Soll der Datensatz gelöscht werden?"}));
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"4"}));
  data::DBAKO ako(f.company.ctx.env);
  ako->go(2);
  // Order 6 was added second, so it is record 2. The delete only marks it, so it is still there
  // with its deleted flag set.
  EXPECT_TRUE(ako->deleted());
}

// The print buttons shown depend on the order's kind and whether it is numbered.
TEST(HeaderPage, PrintButtonsFollowTheKindAndTheNumber) {
  HeaderFixture f;
  f.usualCompany();
  f.addOrder(1, {{"TYP", "R"}});
  f.addOrder(2, {{"TYP", "G"}});
  f.addOrder(3, {{"TYP", "A"}});
  f.addOrder(4, {{"TYP", "R"}, {"TYPNR", 250001}});
  f.addOrder(5, {{"TYP", "G"}, {"TYPNR", 250002}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  // Showing all orders brings the numbered orders 4 and 5 into the list, so all five cases can be
  // walked in order.
  page.CHKALLE->click();
  struct Case {
    const char* caption;
    bool endgueltig;
    bool deliveryNote;
    bool eInvoice;  // "E-Rechnung...": numbered invoices and credit notes only
  };
  // The cases follow the orders 1 to 5. "Endgültig?" appears only for unnumbered orders, the
  // delivery-note button only for invoices, and E-Rechnung only for numbered invoices and credit
  // notes.
  const Case cases[] = {
      {"Rechnung", true, true, false}, {"Gutschrift", true, false, false}, {"Angebot", true, false, false},
      {"Rechnung", false, true, true}, {"Gutschrift", false, false, true},
  };
  for (const Case& c : cases) {
    const int order = static_cast<int>(page.table()->getNumber("AUFTRAG"));
    page.CHKKOMPLETT->setChecked(true);
    page.CHKENDG->setChecked(true);
    // Every change of order sets the boxes back.
    if (order > 1) {
      w->command(ui::shell::kCmdSkipPrevious)->trigger();
      w->command(ui::shell::kCmdSkipNext)->trigger();
    } else {
      w->command(ui::shell::kCmdGoTop)->trigger();
    }
    EXPECT_TRUE(page.PSHTYP->isVisible()) << order;
    EXPECT_EQ(page.PSHTYP->text(), c.caption) << order;
    EXPECT_EQ(page.CHKENDG->isVisible(), c.endgueltig) << order;
    EXPECT_EQ(page.PSHLS->isVisible(), c.deliveryNote) << order;
    EXPECT_EQ(page.PSHERECHNUNG->isVisible(), c.eInvoice) << order;
    if (c.deliveryNote) {
      EXPECT_EQ(page.PSHLS->text(), "Liefersch");
    }
    EXPECT_FALSE(page.CHKENDG->isChecked()) << order;
    EXPECT_FALSE(page.CHKKOMPLETT->isChecked()) << order;
    // Moves on to the order of the next case.
    w->command(ui::shell::kCmdSkipNext)->trigger();
  }
  EXPECT_TRUE(f.messages.messages.empty());
}

// Printing is refused without positions, and a confirmed final print numbers the invoice.
TEST(HeaderPage, PrintingWithoutPositionsIsRefusedAndFinalPrintNumbersTheInvoice) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addOrder(6, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addPosition(6, 10, {{"ARTNR", 0}, {"TXT", "Text"}});
  report::PageListOutput output;
  report::setDefaultOutput(&output);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  // Both print buttons refuse an order without positions and untick "Endgültig?".
  for (QPushButton* button : {page.PSHTYP, page.PSHLS}) {
    page.CHKENDG->setChecked(true);
    button->click();
    EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>({"Keine Positionen vorhanden"}));
    EXPECT_FALSE(page.CHKENDG->isChecked());
  }
  EXPECT_EQ(number(f.order(4), "TYPNR"), 0);

  w->command(ui::shell::kCmdSkipNext)->trigger();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  // The question answered No: nothing printed, nothing numbered.
  page.CHKENDG->setChecked(true);
  page.PSHTYP->click();
  EXPECT_EQ(
      takeTexts(f.messages),
      std::vector<std::string>({"Rechnung über 0,00 EUR endgültig drucken? Die Nummer wird vergeben und gebucht."}));
  EXPECT_EQ(number(f.order(6), "TYPNR"), 0);
  EXPECT_FALSE(page.CHKENDG->isChecked());
  page.CHKENDG->setChecked(true);
  f.messages.answers = {true};
  page.PSHTYP->click();
  // No report file in this installation: nothing shown, but the invoice has its number.
  EXPECT_EQ(f.messages.messages.size(), 1u) << f.messages.texts().back();
  EXPECT_GT(number(f.order(6), "TYPNR"), 0);
  EXPECT_FALSE(page.CHKENDG->isChecked());
  // Numbered, it would leave the open orders: all are shown, the printed one still selected.
  EXPECT_TRUE(page.CHKALLE->isChecked());
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"4", "6"}));
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  ASSERT_EQ(page.list()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(page.list()->selectionModel()->selectedRows()[0].row(), 1);
  data::DBAKO other(f.company.ctx.env);
  other->go(f.recnoOf(6));
  // Another table can lock order 6, so the print gave its lock back.
  EXPECT_TRUE(other->lock());
  report::setDefaultOutput(nullptr);
}

// Whether any page of the document shows `text` as a text run of its own or within one.
bool shows(const report::Document& doc, const std::string& text) {
  // Searches every page's texts and stops at the first text that contains the wanted string.
  for (const report::Page& page : doc.pages) {
    for (const std::string& t : report::pageTexts(page)) {
      if (t.find(text) != std::string::npos) return true;
    }
  }
  return false;
}

// The print commands preview the document or the delivery note, without numbering the order.
TEST(HeaderPage, PrintCommandsPreviewTheDocumentOrTheDeliveryNote) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(6, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addPosition(6, 10, {{"ARTNR", 1}, {"MENGE", 2}, {"VKP", 10}, {"TXT", "Brett"}});
  std::filesystem::copy_file(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
  report::PageListOutput output;
  // Output goes to a page list instead of a device, so each printed document can be inspected. It
  // is reset to nullptr before the test ends.
  report::setDefaultOutput(&output);
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.PSHLS->click();
  page.PSHTYP->click();
  report::setDefaultOutput(nullptr);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  // One delivery per click, in click order: the delivery note first, then the invoice.
  ASSERT_EQ(output.deliveries.size(), 2u);
  for (const report::PageListOutput::Delivery& d : output.deliveries) {
    EXPECT_FALSE(d.printed);  // a preview, never straight to a printer
    EXPECT_EQ(d.printer, "");
    EXPECT_FALSE(d.doc.pages.empty());
  }
  EXPECT_TRUE(shows(output.deliveries[0].doc, "Lieferschein"));
  EXPECT_FALSE(shows(output.deliveries[1].doc, "Lieferschein"));
  EXPECT_TRUE(shows(output.deliveries[1].doc, "Rechnung"));
  // Not final: no number, still among the open orders, and the order free again.
  EXPECT_EQ(number(f.order(6), "TYPNR"), 0);
  EXPECT_EQ(number(f.order(6), "LSNR"), 0);
  EXPECT_EQ(columnTexts(*page.list(), 0), QStringList({"6"}));
  data::DBAKO other(f.company.ctx.env);
  other->go(f.recnoOf(6));
  // Another table can lock order 6, so previewing released the order's lock.
  EXPECT_TRUE(other->lock());
}

// A final print is refused when another station holds the order's lock, and nothing is numbered.
TEST(HeaderPage, PrintRefusedWhileAnotherStationHoldsTheOrder) {
  HeaderFixture f;
  f.usualCompany();
  f.addOrder(6, {{"ZUNAME", "Huber"}});
  f.addPosition(6, 10, {{"TXT", "Text"}});
  // Another holder of order 6's lock, kept until release().
  header_testing::OrderHeldElsewhere rival(f, 6);
  ASSERT_TRUE(rival.holding());
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKENDG->setChecked(true);
  f.messages.answers = {true};
  page.PSHTYP->click();
  EXPECT_EQ(rival.release(), 0);
  // The lock is tried only after Yes is answered, so the refusal is the second message.
  ASSERT_EQ(f.messages.messages.size(), 2u);  // the question first, never a lock held while asking
  EXPECT_EQ(f.messages.messages[1].text, "Auftrag kann nicht gesperrt werden");
  EXPECT_EQ(f.messages.messages[1].title, "Auftrag drucken");
  EXPECT_EQ(f.messages.messages[1].icon, base::MessageIcon::kError);
  EXPECT_FALSE(page.CHKENDG->isChecked());
  // The refused print leaves "Endgültig?" unticked and the order without a number.
  EXPECT_EQ(number(f.order(6), "TYPNR"), 0);
}

// Copying a numbered invoice gives a new, open invoice that carries its positions along.
TEST(HeaderPage, CopyOfANumberedInvoiceIsANewOpenInvoiceWithItsPositions) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7},
                 {"ZUNAME", "Huber"},
                 {"LSADR1", "Baustelle"},
                 {"LSADR4", "4020 Linz"},
                 {"VERSAND", "KW 3"},
                 {"RABATT", 2},
                 {"MWST", 10},
                 {"NTOBTO", "B"},
                 {"TYPNR", 250003},
                 {"TYPDATUM", dbf::Date::fromYmd(2025, 3, 1)},
                 {"LSNR", 77},
                 {"LSDATUM", dbf::Date::fromYmd(2025, 3, 1)},
                 {"FIBU_DONE", dbf::Value::logical(true)}});
  f.addPosition(4, 20, {{"ARTNR", 3}, {"MENGE", 2}, {"VKP", 9.5}, {"TXT", "Brett"}, {"ZUSATZ", "lang\r\nund breit"}});
  f.addPosition(4, 10, {{"TXT", "Vorab"}});
  // A position of another order, which the copy must not take along.
  f.addPosition(9, 10, {{"TXT", "Fremd"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKALLE->click();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  // Declined: nothing happens.
  page.PSHCOPY->click();
  ASSERT_EQ(f.messages.messages.size(), 1u);
  EXPECT_EQ(f.messages.messages[0].text, "Soll der markierte Auftrag wirklich als neuer Auftrag kopiert werden?");
  EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kQuestion);
  EXPECT_EQ(f.messages.messages[0].title, "");
  // The list already shows all orders, yet only order 4 is there: nothing was copied.
  EXPECT_EQ(columnTexts(*page.list(), 0).size(), 1);
  f.messages.clear();

  f.messages.answers = {true};
  page.PSHCOPY->click();
  EXPECT_EQ(f.messages.messages.size(), 1u);
  QStringList orders = columnTexts(*page.list(), 0);
  ASSERT_EQ(orders.size(), 2);
  // The copy's number is not known beforehand, so removing "4" leaves the copy's number.
  orders.removeAll(QStringLiteral("4"));
  ASSERT_EQ(orders.size(), 1);
  const int copy = orders.front().toInt();
  // The list goes to its last order.
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), std::max(copy, 4));
  const Fields source = f.order(4);
  const Fields copied = f.order(copy);
  // The copy keeps the customer, addresses, kind, shipping and price fields of the source.
  for (const char* same : {"KNDNR", "ZUNAME", "LSADR1", "LSADR4", "TYP", "VERSAND", "RABATT", "MWST", "NTOBTO"}) {
    EXPECT_EQ(field(copied, same), field(source, same)) << same;
  }
  // The numbering, delivery-note and accounting fields of the copy are reset.
  EXPECT_EQ(number(copied, "TYPNR"), 0);
  EXPECT_EQ(number(copied, "LSNR"), 0);
  EXPECT_TRUE(field(copied, "TYPDATUM").date().empty());
  EXPECT_TRUE(field(copied, "LSDATUM").date().empty());
  EXPECT_FALSE(field(copied, "FIBU_DONE").boolean());
  // The copy is open: "Endgültig?" is offered again.
  page.SLESUCHE->setFocus();
  // Typing the copy's number in the search field moves the list to the copy.
  header_testing::typeKeys(page.SLESUCHE, QString::number(copy));
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), copy);
  EXPECT_TRUE(page.CHKENDG->isVisible());
  // The positions come along in SORT order; the source keeps its own.
  EXPECT_EQ(f.positionsOf(4), 2);
  EXPECT_EQ(f.positionsOf(copy), 2);
  data::DBAPO apo(f.company.ctx.env);
  apo->selectTag("AUFTRAG");
  // The AUFTRAG key has width 8. The first position of the copy is Vorab (SORT 10), then comes
  // Brett (SORT 20) with its price and multi-line ZUSATZ unchanged.
  apo->seek(dbf::dbaseStr(copy, 8), false);
  ASSERT_TRUE(apo->found());
  EXPECT_EQ(apo->getString("TXT").substr(0, 5), "Vorab");
  apo->skip(1);
  EXPECT_EQ(apo->getString("TXT").substr(0, 5), "Brett");
  EXPECT_EQ(apo->getNumber("SORT"), 20);
  EXPECT_EQ(apo->getNumber("VKP"), 9.5);
  EXPECT_EQ(apo->getString("ZUSATZ"), "lang\r\nund breit");
  EXPECT_TRUE(w->OTPTABAPO->hasPositions());
}

// The accounting mark can be set only when the DOFIBU marker file exists, and it is stored under
// the order's lock.
TEST(HeaderPage, AccountingMarkOnlyWithTheMarkerFileAndStoredUnderTheLock) {
  for (bool marker : {false, true}) {
    HeaderFixture f;
    f.usualCompany();
    f.addOrder(4, {{"ZUNAME", "Huber"}});
    // Writes an empty DOFIBU file into the data folder; only its existence counts.
    if (marker) std::ofstream(f.company.install.dataDir + "DOFIBU") << "";
    auto w = f.open();
    TABAKO& page = *w->OTPTABAKO;
    EXPECT_EQ(page.FIBU_DONE->text(), "In Fibu?");
    EXPECT_EQ(page.FIBU_DONE->isEnabled(), marker);
    // Without the marker only the disabled state is checked.
    if (!marker) continue;
    page.FIBU_DONE->click();
    EXPECT_TRUE(field(f.order(4), "FIBU_DONE").boolean());
    data::DBAKO other(f.company.ctx.env);
    other->go(f.recnoOf(4));
    // This second table now holds the order's lock, which the next click cannot get.
    EXPECT_TRUE(other->lock());  // given back at once
    // Held elsewhere: nothing stored, the box shows what the order holds.
    page.FIBU_DONE->click();
    // The click could not store, so the box goes back to the stored true.
    EXPECT_TRUE(page.FIBU_DONE->isChecked());
    EXPECT_TRUE(field(f.order(4), "FIBU_DONE").boolean());
    other->unlock();
    page.FIBU_DONE->click();
    // After the lock is released, the click clears the mark in the file.
    EXPECT_FALSE(field(f.order(4), "FIBU_DONE").boolean());
    // Not while the order is being edited.
    w->command(ui::shell::kCmdEdit)->trigger();
    EXPECT_FALSE(page.FIBU_DONE->isEnabled());
    w->PSHCANCEL();
    EXPECT_TRUE(page.FIBU_DONE->isEnabled());
    EXPECT_TRUE(f.messages.messages.empty());
  }
}

// The invoice-address box shows six lines, the last being the country's name from the LND table.
TEST(HeaderPage, InvoiceAddressShowsAllSixLines) {
  HeaderFixture f;
  {
    data::DBLND lnd(f.company.ctx.env);
    // Maps country code A to the name that the last address line must show.
    logic::testing::addRecord(lnd.table(), {{"LAND", "A"}, {"TXT", "ÖSTERREICH"}});
  }
  f.addCustomer(7, "Müller",
                {{"ANREDE", "Frau"},
                 {"TITEL", "Mag."},
                 {"VORNAME", "Julia"},
                 {"ZUSATZ", "Buchhaltung"},
                 {"STRASSE", "Florianigasse 17"},
                 {"PLZ", "1210"},
                 {"ORT", "Wien"},
                 {"LAND", "A"}});
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Müller"}});
  auto w = f.open();
  const TABAKO& page = *w->OTPTABAKO;
  const QStringList lines = page.READR->toPlainText().split(QLatin1Char('\n'));
  // The customer has every address part filled in, and the box must show six lines.
  ASSERT_EQ(lines.size(), 6) << page.READR->toPlainText().toStdString();
  EXPECT_EQ(lines.last(), "ÖSTERREICH");
  // Nothing to scroll to: the box is high enough for every line.
  EXPECT_EQ(page.READR->verticalScrollBar()->maximum(), 0);
}

// The labels of two fields depend on the company and client settings.
TEST(HeaderPage, LabelsDependOnTheCompany) {
  struct Case {
    int mandant;
    int firma;
    const char* versand;
    const char* bedurch;
  };
  // Client 2 gives "Leistungsz." and "Betreff" for both companies. Client 1 with company 1 gives
  // "Lieferzeitr." and "Best.durch", and client 0 with company 3 mixes the two.
  const Case cases[] = {
      {2, 1, "Leistungsz.:", "Betreff:"},
      {2, 3, "Leistungsz.:", "Betreff:"},
      {1, 1, "Lieferzeitr.:", "Best.durch:"},
      {0, 3, "Leistungsz.:", "Best.durch:"},
  };
  for (const Case& c : cases) {
    HeaderFixture f;
    f.setup.gnMandant = c.mandant;
    f.setup.gnFirma = c.firma;
    auto w = f.open();
    EXPECT_EQ(w->OTPTABAKO->TXTVERSAND->text(), c.versand) << c.mandant << "/" << c.firma;
    EXPECT_EQ(w->OTPTABAKO->TXTBEDURCH->text(), c.bedurch) << c.mandant << "/" << c.firma;
  }
}

// A credit note names the invoice it corrects, chosen from its customer's numbered invoices; the
// reference is kept in a table of our own and printed ("zu Rechnung Nr. ...").
TEST(HeaderPage, ACreditNoteRefersToAnInvoiceOfItsCustomer) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  const dbf::Date march = dbf::Date::fromYmd(2025, 3, 14);
  // Huber has two numbered invoices, Adam one, and order 4 is a numbered quotation. Only Huber's
  // invoices may be offered for the credit note 6.
  f.addOrder(1, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYP", "R"}, {"TYPNR", 250001}, {"TYPDATUM", march}});
  f.addOrder(2, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYP", "R"}, {"TYPNR", 250007}, {"TYPDATUM", march}});
  f.addOrder(3, {{"KNDNR", 8}, {"ZUNAME", "Adam"}, {"TYP", "R"}, {"TYPNR", 250002}, {"TYPDATUM", march}});
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYP", "A"}, {"TYPNR", 9}, {"TYPDATUM", march}});
  f.addOrder(6, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYP", "G"}});
  f.addPosition(6, 10, {{"MENGE", 1}, {"VKP", 10}, {"TXT", "Rücknahme"}, {"EINHEIT", "Stk"}});
  std::filesystem::copy_file(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  // The window opens on the last order, the credit note.
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  EXPECT_TRUE(page.CMBRENR->isVisibleTo(&page));
  // The reference box is shown on a credit note but can only be changed while editing.
  EXPECT_FALSE(page.CMBRENR->isEnabled());
  EXPECT_EQ(page.CMBRENR->currentText(), "(keine)");

  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  EXPECT_TRUE(page.CMBRENR->isEnabled());
  QStringList offered;
  for (int i = 0; i < page.CMBRENR->count(); ++i) offered << page.CMBRENR->itemText(i);
  // Huber's numbered invoices, the newest first; no quotation, nobody else's.
  EXPECT_EQ(offered, QStringList({"(keine)", "250007 vom 14.03.2025", "250001 vom 14.03.2025"}));
  // Index 2 is invoice 250001, since the newer 250007 comes first.
  page.CMBRENR->setCurrentIndex(2);
  QTest::keyClick(page.LSADR1, Qt::Key_Return);
  ASSERT_EQ(page.nRecNo, 0) << f.messages.texts().front();
  // The reference is read back as a status whose value is empty when no reference is stored.
  auto stored = logic::readInvoiceReference(f.company.ctx, 6);
  ASSERT_TRUE(stored.ok());
  ASSERT_TRUE(stored.value());
  EXPECT_EQ(*stored.value(), (logic::InvoiceReference{250001, march}));
  EXPECT_EQ(page.CMBRENR->currentText(), "250001 vom 14.03.2025");

  // An invoice shows no reference; back on the credit note it is there again.
  w->command(ui::shell::kCmdGoTop)->trigger();
  // GoTop lands among the open orders; showing all orders brings the numbered invoice 1 into view.
  page.CHKALLE->click();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 1);
  EXPECT_FALSE(page.CMBRENR->isVisibleTo(&page));
  w->command(ui::shell::kCmdGoBottom)->trigger();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  // Back on the credit note, the stored reference is shown again.
  EXPECT_EQ(page.CMBRENR->currentText(), "250001 vom 14.03.2025");

  // Printed, it names the invoice.
  report::PageListOutput output;
  report::setDefaultOutput(&output);
  page.PSHTYP->click();
  report::setDefaultOutput(nullptr);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  ASSERT_EQ(output.deliveries.size(), 1u);
  EXPECT_TRUE(shows(output.deliveries[0].doc, "zu Rechnung Nr. 250001 vom 14.03.2025"));

  // Made an invoice, the order names no invoice any more.
  w->command(ui::shell::kCmdEdit)->trigger();
  // Switching the kind to invoice hides the box. The save then removes the stored reference.
  page.TYP->setValue(QStringLiteral("R"));
  EXPECT_FALSE(page.CMBRENR->isVisibleTo(&page));
  QTest::keyClick(page.LSADR1, Qt::Key_Return);
  ASSERT_EQ(page.nRecNo, 0);
  stored = logic::readInvoiceReference(f.company.ctx, 6);
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored.value());
}

// An open order at 0 % says which case applies; the choice is kept in a table of our own and the
// printed document gives the reason the law asks for.
TEST(HeaderPage, TheZeroRateCaseIsChosenStoredAndPrinted) {
  // An open order at 0 % asks which tax case applies; the choice is stored, read back and printed.
  HeaderFixture f;
  f.usualCompany();
  f.addRate(0, false);
  customers(f);
  // An open invoice at 0 %, so the tax-case box applies to it.
  f.addOrder(6, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYP", "R"}, {"MWST", 0}, {"NTOBTO", "N"}});
  f.addPosition(6, 10, {{"MENGE", 1}, {"VKP", 10}, {"TXT", "Uhr"}, {"EINHEIT", "Stk"}});
  std::filesystem::copy_file(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  EXPECT_EQ(page.CMBSTEUERFALL->currentText(), "(wie beim Kunden)");
  // The box can only be changed while editing.
  EXPECT_FALSE(page.CMBSTEUERFALL->isEnabled());

  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  EXPECT_TRUE(page.CMBSTEUERFALL->isEnabled());
  // The value G is stored as kExport.
  page.CMBSTEUERFALL->setValue(QStringLiteral("G"));
  QTest::keyClick(page.LSADR1, Qt::Key_Return);
  ASSERT_EQ(page.nRecNo, 0) << f.messages.texts().front();
  EXPECT_EQ(logic::readOrderZeroRate(f.company.ctx, 6).value(), logic::ZeroRateCase::kExport);
  EXPECT_EQ(page.CMBSTEUERFALL->currentText(), "Ausfuhrlieferung (Drittland)");
  // The page keeps the table of the choices open between moves; a choice another station stores
  // meanwhile shows at the next look at the order.
  ASSERT_TRUE(logic::writeOrderZeroRate(f.company.ctx, 6, logic::ZeroRateCase::kIntraCommunity).ok());
  // Going to the same record number makes the page read the order again and show what was written
  // meanwhile.
  ASSERT_TRUE(page.table()->go(page.table()->recno()).ok());
  EXPECT_EQ(page.CMBSTEUERFALL->currentText(), "Innergemeinschaftliche Lieferung");
  ASSERT_TRUE(logic::writeOrderZeroRate(f.company.ctx, 6, logic::ZeroRateCase::kExport).ok());
  ASSERT_TRUE(page.table()->go(page.table()->recno()).ok());
  EXPECT_EQ(page.CMBSTEUERFALL->currentText(), "Ausfuhrlieferung (Drittland)");

  report::PageListOutput output;
  report::setDefaultOutput(&output);
  page.PSHTYP->click();
  report::setDefaultOutput(nullptr);
  ASSERT_EQ(output.deliveries.size(), 1u);
  EXPECT_TRUE(shows(output.deliveries[0].doc, "Steuerfreie Ausfuhrlieferung"));

  // Back to the customer's choice: the order keeps no record.
  w->command(ui::shell::kCmdEdit)->trigger();
  // An empty value means "as for the customer", and no record is kept for the order.
  page.CMBSTEUERFALL->setValue(QString());
  QTest::keyClick(page.LSADR1, Qt::Key_Return);
  ASSERT_EQ(page.nRecNo, 0);
  EXPECT_EQ(logic::readOrderZeroRate(f.company.ctx, 6).value(), logic::ZeroRateCase::kAuto);
}

}  // namespace
}  // namespace zentor::ui::orders

namespace zentor::ui::orders {
namespace {

// Opens the orders or the positions table only to read its file path, for changeElsewhere.
std::string tableFile(HeaderFixture& f, bool positions) {
  if (positions) {
    data::DBAPO apo(f.company.ctx.env);
    return apo->path();
  }
  data::DBAKO ako(f.company.ctx.env);
  return ako->path();
}

// The edit takes the order as its lock reads it again: the customer and price mode another
// station stored since the list showed the order are what the save writes back.
TEST(HeaderPage, AnEditKeepsWhatAnotherStationStoredMeanwhile) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"NTOBTO", "N"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  // The order's record is changed through the file behind the window's back, with a 0 result
  // expected.
  ASSERT_EQ(logic::testing::changeElsewhere(tableFile(f, false), f.recnoOf(4),
                                            {{"KNDNR", 8}, {"ZUNAME", "Adam"}, {"NTOBTO", "B"}}),
            0);
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  // Starting the edit read the order again, so it already shows Adam and the B price mode.
  EXPECT_EQ(page.nKndNr, 8u);
  EXPECT_EQ(page.NTOBTO->value().toString(), "B");
  header_testing::typeKeys(page.VERSAND, QStringLiteral("KW 12"));
  QTest::keyClick(page.VERSAND, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(page.nRecNo, 0);
  const Fields stored = f.order(4);
  EXPECT_EQ(number(stored, "KNDNR"), 8);
  EXPECT_EQ(text(stored, "ZUNAME"), "Adam");
  EXPECT_EQ(text(stored, "NTOBTO"), "B");
  // The save wrote the other station's customer and mode back together with the new shipping text.
  EXPECT_EQ(text(stored, "VERSAND"), "KW 12");
}

// Whether there are positions to print is asked under the order's lock, of the file: positions
// another station added or removed since the window last looked count.
TEST(HeaderPage, PrintingAsksForThePositionsAsTheyAreNow) {
  for (const bool added : {true, false}) {
    SCOPED_TRACE(added ? "added elsewhere" : "removed elsewhere");
    HeaderFixture f;
    f.usualCompany();
    customers(f);
    f.addOrder(6, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
    // In the removed case the order starts with one position.
    if (!added) f.addPosition(6, 10, {{"ARTNR", 0}, {"TXT", "Text"}});
    report::PageListOutput output;
    report::setDefaultOutput(&output);
    auto w = f.open();
    TABAKO& page = *w->OTPTABAKO;
    // A first look, as the print without "Endgültig?" takes it.
    page.PSHTYP->click();
    EXPECT_EQ(takeTexts(f.messages),
              added ? std::vector<std::string>{"Keine Positionen vorhanden"} : std::vector<std::string>{});
    if (added) {
      // Adds a position of order 6 to the positions file.
      ASSERT_EQ(logic::testing::changeElsewhere(tableFile(f, true), 0, {{"AUFTRAG", 6}, {"SORT", 10}, {"TXT", "Neu"}}),
                0);
    } else {
      // Removes record 1, the order's only position.
      ASSERT_EQ(logic::testing::changeElsewhere(tableFile(f, true), 1, {}, true), 0);
    }
    page.CHKENDG->setChecked(true);
    f.messages.answers = {true};  // the final print's question
    page.PSHTYP->click();
    if (added) {
      // With the position added, only the final print's question appears and the invoice gets its
      // number.
      for (const auto& m : f.messages.messages) EXPECT_EQ(m.icon, base::MessageIcon::kQuestion) << m.text;
      EXPECT_GT(number(f.order(6), "TYPNR"), 0);
    } else {
      // With the position removed, the final print is refused and no number is given.
      EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>{"Keine Positionen vorhanden"});
      EXPECT_EQ(number(f.order(6), "TYPNR"), 0);
    }
    // The order is free again either way.
    data::DBAKO other(f.company.ctx.env);
    ASSERT_TRUE(other->go(f.recnoOf(6)).ok());
    // Either way another table can lock the order afterwards.
    EXPECT_TRUE(other.lock());
    report::setDefaultOutput(nullptr);
  }
}

// A numbered order keeps the VAT rate it was posted with; a rate deactivated since does not
// keep its other fields from being saved. An open order is still checked.
TEST(HeaderPage, ANumberedOrderWithADeactivatedRateCanStillBeSaved) {
  struct Case {
    int typnr;
    const char* refusal;
  };
  // A non-zero TYPNR marks the order as numbered, so rate 16 is kept. With TYPNR 0 the same rate
  // is refused.
  for (const Case k : {Case{25000003, nullptr}, Case{0,
                                                     "Der Mwst-Satz ist nicht zulässig.\nZulässig sind 10 % und 20 % "
                                                     "(aktive Steuersätze unter Basisdaten / Steuersätze)."}}) {
    SCOPED_TRACE(k.typnr);
    HeaderFixture f;
    f.usualCompany();
    customers(f);
    f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"TYPNR", k.typnr}, {"MWST", 16}});
    auto w = f.open();
    TABAKO& page = *w->OTPTABAKO;
    page.CHKALLE->click();
    w->command(ui::shell::kCmdEdit)->trigger();
    ASSERT_GT(page.nRecNo, 0);
    header_testing::typeKeys(page.VERSAND, QStringLiteral("KW 3"));
    QTest::keyClick(page.VERSAND, Qt::Key_Return);
    if (k.refusal) {
      EXPECT_EQ(takeTexts(f.messages), std::vector<std::string>{k.refusal});
      EXPECT_EQ(focusName(page), "MWST");
      EXPECT_GT(page.nRecNo, 0);
      // The refusal keeps the page editing, and nothing is written, shipping text included.
      EXPECT_EQ(text(f.order(4), "VERSAND"), "");
    } else {
      EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
      EXPECT_EQ(page.nRecNo, 0);
      EXPECT_EQ(text(f.order(4), "VERSAND"), "KW 3");
      // The save wrote the shipping text and kept the deactivated rate 16.
      EXPECT_EQ(number(f.order(4), "MWST"), 16);
    }
  }
}

// An impossible date is refused with the focus on it.
TEST(HeaderPage, AnImpossibleOrderDateIsRefusedWithTheFocusOnIt) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}, {"BEDATUM", dbf::Date::fromYmd(2025, 3, 1)}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  page.BEDATUM->setFocus();
  page.BEDATUM->clear();
  // 31 February does not exist, so the save is refused with the field focused and the stored date
  // left as it was.
  header_testing::typeKeys(page.BEDATUM, QStringLiteral("31.02.2025"));
  QTest::keyClick(page.BEDATUM, Qt::Key_Return);
  EXPECT_EQ(
      takeTexts(f.messages),
      std::vector<std::string>{"Das Datum \"31.02.2025\" gibt es nicht.\nBitte als Tag.Monat.Jahr eingeben, z. B. "
                               "28.02.1980, oder das Feld leeren."});
  EXPECT_EQ(focusName(page), "BEDATUM");
  EXPECT_GT(page.nRecNo, 0);
  EXPECT_EQ(field(f.order(4), "BEDATUM").date(), dbf::Date::fromYmd(2025, 3, 1));
}

// Enter saves from an input; on a focused button it presses that button: "Kunde..." opens the
// selection, "&Abbrechen" cancels.
TEST(HeaderPage, EnterOnAFocusedButtonPressesIt) {
  HeaderFixture f;
  f.usualCompany();
  customers(f);
  f.addOrder(4, {{"KNDNR", 7}, {"ZUNAME", "Huber"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_GT(page.nRecNo, 0);
  header_testing::typeKeys(page.LSADR1, QStringLiteral("Tor 3"));
  // The flag shows that Return on the focused Kunde button opened the selection.
  bool opened = false;
  whenCustomerSelectionOpens([](DLGKNDAUSWAHL&) {}, &opened);
  page.PSHKUNDE->setFocus();
  // Return on this button opens the selection. The typed LSADR1 text is not saved and the page
  // stays in editing.
  QTest::keyClick(page.PSHKUNDE, Qt::Key_Return);
  EXPECT_TRUE(opened);
  EXPECT_GT(page.nRecNo, 0);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(text(f.order(4), "LSADR1"), "");
  page.cancelButton()->setFocus();
  // Return on the focused cancel button ends the edit without saving, so LSADR1 stays empty on
  // file.
  QTest::keyClick(page.cancelButton(), Qt::Key_Return);
  EXPECT_EQ(page.nRecNo, 0);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(text(f.order(4), "LSADR1"), "");
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
}

}  // namespace
}  // namespace zentor::ui::orders
