// Batch printing through its dialog: how it opens, the switch between its two kinds, a run on the
// chosen printer that numbers the open orders of its range, and the menu command.
#include "ui/admin/dlgdrucken.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <set>

#include "data/tables.h"
#include "exports/mail_settings.h"
#include "logic/einvoice_data.h"
#include "mail/smtp.h"
#include "os/inifile.h"
#include "support/admin_shell.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"

namespace zentor::ui::admin {
namespace {

using logic::testing::addRecord;

// Of the three printers, only "Buchhaltung" has its second field set, and the tests expect it as
// the combo box's choice on opening. "Lager", the third entry, is the one picked by index 2 in the
// final run.
struct Rig {
  Rig()
      : printers({{"Etiketten", false, true, "", ""},
                  {"Buchhaltung", true, true, "", ""},
                  {"Lager", false, false, "", ""}}) {
    zentor::testing::ensureApplication();
    setup.company = {1, 1};
    setup.printers = &printers;
    // The dialog fills gaDrucker with the printer names, and the first test checks all three in
    // source order.
    setup.gaDrucker = &gaDrucker;
    // Every report the dialog creates writes into the rig's single PageListOutput. Its deliveries
    // therefore collect each print of a run, and an empty list means nothing was printed.
    setup.newReport = [this] { return std::make_unique<report::RpReport>(output); };
  }
  // Orders 100 (open invoice), 101 (invoice 40), 103 (open credit note), 106 (open invoice), each
  // with one position; the order report in the program directory.
  void orders() {
    // The order report is copied from the source tree into the program directory before any order
    // is added.
    testkit::writeFile(company.install.programDir + "AUFTRAG.RPT",
                       testkit::readFile(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT"));
    data::DBKND knd(company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"ZUNAME", "Huber"}});
    data::DBART art(company.ctx.env);
    addRecord(art.table(), {{"ARTNR", 7}});
    data::DBAKO ako(company.ctx.env);
    data::DBAPO apo(company.ctx.env);
    // Each row is (order, kind, document number); TYPNR 0 marks an order that has not been
    // numbered yet.
    const std::tuple<int, const char*, int> rows[] = {{100, "R", 0}, {101, "R", 40}, {103, "G", 0}, {106, "R", 0}};
    for (const auto& [auftrag, typ, typnr] : rows) {
      addRecord(ako.table(), {{"AUFTRAG", auftrag}, {"KNDNR", 1}, {"TYP", typ}, {"TYPNR", typnr}, {"NTOBTO", "N"}});
      addRecord(apo.table(), {{"AUFTRAG", auftrag}, {"ARTNR", 7}, {"MENGE", 1.0}, {"VKP", 9.5}, {"SORT", 1}});
    }
  }
  // E-invoice data for the seller and for customer 1 (with a Leitweg-ID); customer 2 has none.
  // Documents 40 to 44: invoices 40 and 41, credit note 42 and quotation 43 of customer 1, invoice
  // 44 of customer 2 (orders 200 to 204); open invoice 100 and open credit note 103 of customer 1.
  void einvoiceOrders() {
    testkit::writeFile(company.install.programDir + "AUFTRAG.RPT",
                       testkit::readFile(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT"));
    logic::SellerData s;
    s.street = "Hauptplatz 4";
    s.postcode = "93047";
    s.town = "Regensburg";
    s.country = "DE";
    s.vatId = "DE123456789";
    s.iban = "DE89 3704 0044 0532 0130 00";
    s.accountHolder = "Schreinerei Gruber";
    s.contact = "Maria Gruber";
    s.phone = "0941 123456";
    s.email = "buero@gruber.example";
    s.electronicAddress = "rechnung@gruber.example";
    logic::writeSeller(*company.ini, s);
    setup.sellerName = "Schreinerei Gruber";
    data::DBKND knd(company.ctx.env);
    for (int kndnr : {1, 2})
      addRecord(knd.table(), {{"KNDNR", kndnr},
                              {"ZUNAME", kndnr == 1 ? "Stadt Amberg" : "Huber"},
                              {"STRASSE", "Ringstraße 1"},
                              {"LAND", "D"},
                              {"PLZ", "92224"},
                              {"ORT", "Amberg"},
                              {"ZIEL", "14/2/30"}});
    ASSERT_TRUE(logic::writeBuyer(company.ctx, {1, "einkauf@amberg.example", "04011000-12345-03", std::nullopt}).ok());
    data::DBMWS mws(company.ctx.env);
    addRecord(mws.table(), {{"MWST", 19}, {"FIBU", 8400}, {"AKTIV", dbf::Value::logical(true)}});
    data::DBART art(company.ctx.env);
    addRecord(art.table(), {{"ARTNR", 7}});
    data::DBAKO ako(company.ctx.env);
    data::DBAPO apo(company.ctx.env);
    const std::tuple<int, const char*, int, int> rows[] = {{200, "R", 40, 1}, {201, "R", 41, 1}, {202, "G", 42, 1},
                                                           {203, "A", 43, 1}, {204, "R", 44, 2}, {100, "R", 0, 1},
                                                           {103, "G", 0, 1}};
    for (const auto& [auftrag, typ, typnr, kndnr] : rows) {
      addRecord(ako.table(), {{"AUFTRAG", auftrag},
                              {"KNDNR", kndnr},
                              {"TYP", typ},
                              {"TYPNR", typnr},
                              {"TYPDATUM", dbf::Date::fromYmd(2025, 3, 14)},
                              {"NTOBTO", "N"},
                              {"MWST", 19}});
      addRecord(apo.table(), {{"AUFTRAG", auftrag},
                              {"ARTNR", 7},
                              {"MENGE", 2.0},
                              {"EINHEIT", "Stk"},
                              {"TXT", "Tisch"},
                              {"VKP", 9.5},
                              {"SORT", 1}});
    }
  }
  // Seeks the order on the AUFTRAG tag using the number formatted by dbaseStr with width 8, then
  // reads its TYPNR as a double.
  double typnr(int auftrag) {
    data::DBAKO ako(company.ctx.env);
    ako->selectTag("AUFTRAG");
    ako->seek(dbf::dbaseStr(auftrag, 8), false);
    return ako->getNumber("TYPNR");
  }

  logic::testing::Company company;
  base::RecordingMessageService messages;
  os::FixedPrinterSource printers;
  std::vector<std::string> gaDrucker;
  report::PageListOutput output;
  BatchPrintSetup setup;
};

// Besides the captions, this checks the state that opening and every kind switch leave behind:
// both numbers at 0 and the check box cleared.
void expectCaptions(const DLGDRUCKEN& d, const char* von, const char* bis, const char* box, const char* txt1,
                    const char* txt2) {
  EXPECT_EQ(d.TXTVON->text(), QString::fromUtf8(von));
  EXPECT_EQ(d.TXTBIS->text(), QString::fromUtf8(bis));
  EXPECT_EQ(d.CHKBOX->text(), QString::fromUtf8(box));
  EXPECT_EQ(d.TXT1->text(), QString::fromUtf8(txt1));
  EXPECT_EQ(d.TXT2->text(), QString::fromUtf8(txt2));
  EXPECT_EQ(d.SLEVON->number(), 0);
  EXPECT_EQ(d.SLEBIS->number(), 0);
  EXPECT_FALSE(d.CHKBOX->isChecked());
}

// With no range entered, Ok closes the dialog as accepted without printing or reporting anything.
TEST(BatchPrintDialog, OpensOnOpenOrdersWithTheDefaultPrinterAndOkAtOncePrintsNothing) {
  Rig rig;
  rig.orders();
  DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
  dialog.POSTINIT();
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Lumo-Zentor: Aufträge drucken");
  EXPECT_EQ(dialog.RDBVORSCHAU->text(), "Vorschau");
  EXPECT_EQ(dialog.RDBNACHDRUCK->text(), "Nachdruck");
  EXPECT_TRUE(dialog.RDBVORSCHAU->isChecked());
  EXPECT_EQ(dialog.TXTDRUCKER->text(), "Drucker:");
  EXPECT_EQ(dialog.pshOk->text(), "&Ok");
  EXPECT_EQ(dialog.pshCancel->text(), "&Abbruch");
  EXPECT_FALSE(dialog.AUFTRAG->isVisible());
  expectCaptions(dialog, "Von Auftragsnummer", "Bis Auftragsnummer", "Endgültig?",
                 "Gedruckt werden alle OFFENEN Aufträge", "im Bereich von/bis Auftragsnummer");
  EXPECT_EQ(dialog.CMBDRUCKER->count(), 3);
  EXPECT_EQ(dialog.CMBDRUCKER->currentText(), "Buchhaltung");
  EXPECT_EQ(rig.gaDrucker, (std::vector<std::string>{"Etiketten", "Buchhaltung", "Lager"}));

  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(rig.output.deliveries.empty());
  EXPECT_TRUE(rig.messages.messages.empty());
}

TEST(BatchPrintDialog, SwitchingTheKindResetsNumbersAndCheckBox) {
  Rig rig;
  DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
  dialog.POSTINIT();
  dialog.show();
  // Fills in non-default values before each switch, so the reset to 0 and unchecked is visible in
  // expectCaptions.
  const auto fill = [&] {
    dialog.SLEVON->setNumber(5);
    dialog.SLEBIS->setNumber(9);
    dialog.CHKBOX->setValue(true);
  };
  fill();
  QTest::mouseClick(dialog.RDBNACHDRUCK, Qt::LeftButton);
  // The radio group reports "N" for Nachdruck and "V" for Vorschau.
  EXPECT_EQ(dialog.RBGART->value().toString(), "N");
  expectCaptions(dialog, "Von Rechnungsnummer", "Bis Rechnungsnummer", "Komplett?",
                 "Gedruckt werden alle ABGERECHNETEN Aufträge", "im Bereich von/bis Rechnungsnummer");
  fill();
  QTest::mouseClick(dialog.RDBVORSCHAU, Qt::LeftButton);
  EXPECT_EQ(dialog.RBGART->value().toString(), "V");
  expectCaptions(dialog, "Von Auftragsnummer", "Bis Auftragsnummer", "Endgültig?",
                 "Gedruckt werden alle OFFENEN Aufträge", "im Bereich von/bis Auftragsnummer");
}

// Range 100 to 105, final run, printer at index 2 ("Lager"). Orders 100 and 103 are open and in
// range, so they are printed and numbered. Order 101 already has number 40 and is left alone.
// Order 106 lies outside the range and keeps TYPNR 0.
TEST(BatchPrintDialog, FinalRunPrintsTheOpenOrdersOfTheRangeOnTheChosenPrinter) {
  Rig rig;
  rig.orders();
  DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
  dialog.POSTINIT();
  dialog.show();
  dialog.SLEVON->setNumber(100);
  dialog.SLEBIS->setNumber(105);
  dialog.CHKBOX->setValue(true);
  dialog.CMBDRUCKER->setCurrentIndex(2);
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());

  ASSERT_EQ(rig.output.deliveries.size(), 2u);
  for (const auto& d : rig.output.deliveries) {
    EXPECT_TRUE(d.printed);
    EXPECT_EQ(d.printer, "Lager");
    EXPECT_EQ(d.texts.progress, "Bericht in Bearbeitung ...");
  }
  ASSERT_EQ(dialog.lastRun().size(), 2u);
  EXPECT_EQ(dialog.lastRun()[0].auftrag, 100u);
  EXPECT_EQ(dialog.lastRun()[1].auftrag, 103u);
  EXPECT_EQ(rig.typnr(100), 1);  // the first invoice and the first credit note
  EXPECT_EQ(rig.typnr(103), 1);
  EXPECT_EQ(rig.typnr(101), 40);
  EXPECT_EQ(rig.typnr(106), 0);
  EXPECT_TRUE(rig.messages.messages.empty());
  // The status line names the last order handled and its count within the range: 103 was the 2nd.
  EXPECT_EQ(dialog.TXTSTATUS->text().toStdString(), "Auftrag 103 bearbeitet (2. im Bereich)");
}

// An open order without a position is not numbered; the run names it when it is done, as the
// order window refuses to print such an order.
TEST(BatchPrintDialog, AFinalRunLeavesOutAndNamesOrdersWithoutPositions) {
  Rig rig;
  rig.orders();
  // Order 102 is open and in range but gets no position row.
  addRecord(data::DBAKO(rig.company.ctx.env).table(),
            {{"AUFTRAG", 102}, {"KNDNR", 1}, {"TYP", "R"}, {"TYPNR", 0}, {"NTOBTO", "N"}});
  DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
  dialog.POSTINIT();
  dialog.show();
  dialog.SLEVON->setNumber(100);
  dialog.SLEBIS->setNumber(105);
  // The check box is clicked with the mouse here, unlike the other tests, so its checked state
  // comes through the click path.
  QTest::mouseClick(dialog.CHKBOX, Qt::LeftButton);
  ASSERT_TRUE(dialog.CHKBOX->isChecked());
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(rig.output.deliveries.size(), 2u);
  EXPECT_EQ(rig.typnr(100), 1);
  EXPECT_EQ(rig.typnr(102), 0);
  EXPECT_EQ(rig.typnr(103), 1);
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].text, "Keine Positionen vorhanden: Auftrag 102 wurde nicht gedruckt.");
  EXPECT_EQ(rig.messages.messages[0].title, "Aufträge drucken");
  EXPECT_EQ(rig.messages.messages[0].kind, base::MessageKind::kError);
}

// Returns an empty set when the folder does not exist, so a folder that was never created compares
// as holding no files.
std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> out;
  if (!std::filesystem::exists(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

// A reprint of documents 40 to 44 prints all five documents, the quotation included. XML files are
// written only for invoices 40 and 41 and credit note 42; credit note 42 carries TypeCode 381.
// Quotation 43 gets no file, and invoice 44 of customer 2 lacks a Leitweg-ID, so it is listed in
// the message instead.
TEST(BatchPrintDialog, WritesTheEInvoicesOfTheNumberedInvoicesAndCreditNotesIntoTheFolder) {
  Rig rig;
  rig.einvoiceOrders();
  const std::string dir = rig.company.ctx.env.dataDir + "erechnungen";
  DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
  dialog.POSTINIT();
  dialog.show();
  EXPECT_EQ(dialog.CHKERECHNUNG->text(), "E-Rechnungen schreiben");
  EXPECT_FALSE(dialog.CHKERECHNUNG->isChecked());
  // The format box and the folder button stay disabled until CHKERECHNUNG is checked.
  EXPECT_FALSE(dialog.CMBFORMAT->isEnabled());
  EXPECT_FALSE(dialog.PSHORDNER->isEnabled());
  QTest::mouseClick(dialog.RDBNACHDRUCK, Qt::LeftButton);
  dialog.SLEVON->setNumber(40);
  dialog.SLEBIS->setNumber(44);
  dialog.CHKERECHNUNG->click();
  EXPECT_TRUE(dialog.CMBFORMAT->isEnabled());
  EXPECT_TRUE(dialog.SLEORDNER->isEnabled());

  // No folder yet: asked for, nothing printed, the dialog stays.
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(rig.messages.texts(), std::vector<std::string>{"Bitte einen Ordner für die E-Rechnungen wählen."});
  EXPECT_TRUE(rig.output.deliveries.empty());
  rig.messages.clear();

  // The folder is entered with the platform's native separators.
  dialog.SLEORDNER->setText(QDir::toNativeSeparators(QString::fromStdString(dir)));
  ASSERT_EQ(dialog.CMBFORMAT->itemText(0), "XRechnung (CII)");
  dialog.CMBFORMAT->setCurrentIndex(0);
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(rig.output.deliveries.size(), 5u);  // every document printed, the quotation too

  // The invoice of the customer without buyer data: no file, its problem in the one message.
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"Rechnung_40.xml", "Rechnung_41.xml", "Gutschrift_42.xml"}));
  EXPECT_NE(testkit::readFile(dir + "/Gutschrift_42.xml").find("<ram:TypeCode>381</ram:TypeCode>"), std::string::npos);
  EXPECT_NE(testkit::readFile(dir + "/Rechnung_41.xml").find("<ram:ID>41</ram:ID>"), std::string::npos);
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].text,
            "Für diese Belege wurde keine E-Rechnung geschrieben:\n"
            "Auftrag 204: Leitweg-ID fehlt beim Kunden 2 (Kunden / Verwalten, E-Rechnung: Leitweg-ID/Referenz)\n");
}

// In a final run with ZUGFeRD, open orders 100 and 103 first receive their numbers (1 each). Their
// files are then named under those new numbers, and the invoice file begins with the PDF
// signature.
TEST(BatchPrintDialog, AFinalRunWritesTheEInvoicesUnderTheNewNumbers) {
  Rig rig;
  rig.einvoiceOrders();
  const std::string dir = rig.company.ctx.env.dataDir + "zugferd";
  DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
  dialog.POSTINIT();
  dialog.show();
  dialog.SLEVON->setNumber(100);
  dialog.SLEBIS->setNumber(105);
  dialog.CHKBOX->setValue(true);
  dialog.CHKERECHNUNG->click();
  dialog.CMBFORMAT->setCurrentIndex(dialog.CMBFORMAT->findText("ZUGFeRD (PDF mit XML)"));
  dialog.SLEORDNER->setText(QString::fromStdString(dir));
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_TRUE(rig.messages.messages.empty()) << rig.messages.texts()[0];
  EXPECT_EQ(filesIn(dir), (std::set<std::string>{"Rechnung_1.pdf", "Gutschrift_1.pdf"}));
  EXPECT_EQ(testkit::readFile(dir + "/Rechnung_1.pdf").rfind("%PDF", 0), 0u);
}

// Hands each message to one recorder that outlives the run's own transport.
struct ToRecorder : mail::MailTransport {
  // Forwards each send unchanged to a recorder owned by the test. newMailTransport builds a fresh
  // ToRecorder for each run, while the recorder keeps the messages of all runs.
  explicit ToRecorder(mail::RecordingTransport& to) : to_(to) {}
  mail::SendOutcome send(const mail::SmtpServer& server, const mail::Envelope& envelope, std::string_view message,
                         const mail::SendProgress& progress) override {
    return to_.send(server, envelope, message, progress);
  }

 private:
  // Held by reference, so the recorder must outlive every ToRecorder the dialog creates.
  mail::RecordingTransport& to_;
};

// "Per E-Mail senden statt drucken": the open documents of customer 1 go to its address and are
// numbered by the send; customer 2 has no address, so its order is printed as the run would have
// printed it. Without a mail server nothing is numbered.
TEST(BatchPrintDialog, SendingByMailMailsWhatHasAnAddressAndPrintsTheRest) {
  Rig rig;
  rig.einvoiceOrders();
  {
    data::DBAKO ako(rig.company.ctx.env);
    data::DBAPO apo(rig.company.ctx.env);
    // Order 105 belongs to customer 2, who has no buyer mail address. Range 100 to 105 therefore
    // holds 100 and 103 for customer 1 and 105 for customer 2.
    addRecord(ako.table(), {{"AUFTRAG", 105}, {"KNDNR", 2}, {"TYP", "R"}, {"TYPNR", 0}, {"NTOBTO", "N"}, {"MWST", 19}});
    addRecord(apo.table(), {{"AUFTRAG", 105}, {"ARTNR", 7}, {"MENGE", 1.0}, {"VKP", 9.5}, {"SORT", 1}});
  }
  mail::RecordingTransport recorder;
  rig.setup.newMailTransport = [&recorder] { return std::make_unique<ToRecorder>(recorder); };
  // Each call builds a new dialog on the same rig, so both runs start from the opening state,
  // while the table, ini and recorder changes persist between them.
  auto run = [&rig] {
    DLGDRUCKEN dialog(rig.company.ctx, rig.messages, rig.setup);
    dialog.POSTINIT();
    dialog.show();
    EXPECT_EQ(dialog.CHKMAIL->text(), "Per E-Mail senden statt drucken (ohne Adresse: drucken)");
    dialog.SLEVON->setNumber(100);
    dialog.SLEBIS->setNumber(105);
    dialog.CHKBOX->setValue(true);
    dialog.CHKMAIL->click();
    QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
  };

  // Without a mail server, the run stops with one message: order 100 stays unnumbered, and not
  // even order 105, which has no address, is printed.
  run();
  EXPECT_EQ(rig.messages.texts(), std::vector<std::string>{"Kein Mail-Server angegeben (Firmendaten, Seite E-Mail)"});
  EXPECT_EQ(rig.typnr(100), 0);
  EXPECT_TRUE(rig.output.deliveries.empty());
  rig.messages.clear();

  // Reads the stored settings, sets only the host and the sender, and writes them back, so the
  // other fields keep their stored values.
  exports::MailSettings s = exports::readMailSettings(*rig.company.ini);
  s.server.host = "smtp.gruber.example";
  s.senderAddress = "buero@gruber.example";
  ASSERT_TRUE(exports::writeMailSettings(*rig.company.ini, s));
  run();
  ASSERT_EQ(rig.messages.messages.size(), 1u) << rig.messages.texts()[0];
  EXPECT_EQ(rig.messages.messages[0].text,
            "2 Belege wurden per E-Mail gesendet.\nOhne E-Mail-Adresse, daher gedruckt: Aufträge 105");
  EXPECT_EQ(rig.messages.messages[0].title, "Aufträge per E-Mail senden");
  EXPECT_EQ(rig.messages.messages[0].kind, base::MessageKind::kInformation);
  // Only the two documents of customer 1 were mailed, both to its one address.
  ASSERT_EQ(recorder.sent.size(), 2u);
  for (const auto& m : recorder.sent)
    EXPECT_EQ(m.envelope.recipients, std::vector<std::string>{"einkauf@amberg.example"});
  EXPECT_NE(recorder.sent[0].message.find("Rechnung_1.pdf"), std::string::npos);
  EXPECT_NE(recorder.sent[1].message.find("Gutschrift_1.pdf"), std::string::npos);
  // The send numbered invoice 100 and credit note 103 as 1 each. Order 105 was printed afterwards,
  // so it became invoice 2.
  EXPECT_EQ(rig.typnr(100), 1);
  EXPECT_EQ(rig.typnr(103), 1);
  // Printed finally, as the range's check box asked: the next invoice number.
  ASSERT_EQ(rig.output.deliveries.size(), 1u);
  EXPECT_TRUE(rig.output.deliveries[0].printed);
  EXPECT_EQ(rig.typnr(105), 2);
}

// The zero timer fires inside the event loop entered by runCommand while the dialog is open. It
// finds the visible DLGDRUCKEN among the top-level widgets, records its printer, and cancels it so
// that runCommand returns.
TEST(BatchPrintDialog, TheMenuCommandOpensIt) {
  Rig rig;
  auto window = testing::adminShell(rig.company, rig.messages, 1, rig.setup);
  QString printer;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<DLGDRUCKEN*>(w); d && d->isVisible()) {
        printer = d->CMBDRUCKER->currentText();
        d->PSHCANCEL();
      }
    }
  });
  ASSERT_TRUE(window->runCommand("MNUSHELL_AKO_DRUCKEN"));
  // The dialog opened from the menu shows the same default printer as one built directly.
  EXPECT_EQ(printer, "Buchhaltung");
}

}  // namespace
}  // namespace zentor::ui::admin
