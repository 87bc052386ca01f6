// "E-Mail..." of the order window with its send dialog: what the dialog proposes, a first send that
// numbers the invoice and leaves the window showing it as sent, and the ways a send goes wrong
// (refused by the server, cancelled while it runs, no recipient) keeping the dialog open with the
// number the document received, so the user can correct and send again. Then the log window,
// which lists every attempt.
#include <gtest/gtest.h>

#include <QDialog>
#include <filesystem>

#include "exports/mail_settings.h"
#include "logic/einvoice_data.h"
#include "mail/smtp.h"
#include "os/inifile.h"
#include "support/header_fixture.h"
#include "testkit/files.h"
#include "ui/orders/dlgmail.h"
#include "ui/orders/dlgmaillog.h"

namespace zentor::ui::orders {
namespace {

using header_testing::HeaderFixture;

// The order window makes its own transport for each send; this one answers as the test says and
// keeps what was sent in the test's hands.
struct ScriptedTransport {
  // The default answer is an empty SendOutcome, which the tests that expect kSent rely on as a
  // successful send.
  std::function<mail::SendOutcome(const mail::SendProgress&)> answer = [](const mail::SendProgress&) {
    return mail::SendOutcome{};
  };
  // One entry per accepted send, holding the envelope and the full message text. Refused or
  // cancelled answers add nothing, so size() counts only sends that went out.
  std::vector<std::pair<mail::Envelope, std::string>> sent;
};

// Handed to the page in place of a real transport. It holds a reference to the ScriptedTransport,
// so that object must outlive every Forwarding the page creates.
struct Forwarding : mail::MailTransport {
  explicit Forwarding(ScriptedTransport& to) : to_(to) {}
  mail::SendOutcome send(const mail::SmtpServer&, const mail::Envelope& envelope, std::string_view message,
                         const mail::SendProgress& progress) override {
    // The scripted answer receives the progress callback, so it can inspect the dialog mid-send or
    // cancel through it.
    mail::SendOutcome o = to_.answer(progress);
    // Recorded only when the outcome is ok(). This is why the failed attempts in the later tests
    // leave no trace in sent.
    if (o.ok()) to_.sent.emplace_back(envelope, std::string(message));
    return o;
  }

 private:
  ScriptedTransport& to_;
};

// Builds customer 7 with a mail address, order 4 with one position and order 5 with none, the
// report file and mail settings. Only then does it open the window and route every transport the
// page asks for into this rig.
struct MailRig {
  MailRig() {
    f.usualCompany();
    f.addCustomer(7, "Huber");
    f.addOrder(4, {{"TYP", "R"}, {"KNDNR", 7}, {"ZUNAME", "Huber"}, {"NTOBTO", "N"}});
    f.addPosition(4, 1, {{"MENGE", 2}, {"VKP", 10.0}, {"TXT", "Tisch"}});
    f.addOrder(5, {{"TYP", "R"}, {"KNDNR", 7}, {"ZUNAME", "Huber"}});
    // With its default options, std::filesystem::copy_file fails with an exception if the target
    // already exists, so each rig needs a fresh program directory.
    std::filesystem::copy_file(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
    // This address is what the dialog proposes in SLEAN. The format is left at nullopt, and the
    // dialog then preselects "Nur PDF", unlike the third test's XRechnung buyer.
    EXPECT_TRUE(logic::writeBuyer(f.company.ctx, {7, "huber@example.de", "", std::nullopt}).ok());
    // Read, change, write: only host and sender are set, and the rest stays as read. The port 587
    // named in the second test's error text is therefore not set here.
    exports::MailSettings s = exports::readMailSettings(*f.company.ini);
    s.server.host = "smtp.example.de";
    s.senderAddress = "buero@gruber.example";
    s.senderName = "Schreinerei Gruber";
    EXPECT_TRUE(exports::writeMailSettings(*f.company.ini, s));
    w = f.open();
    page = w->OTPTABAKO;
    // A fresh Forwarding is made for each send, all pointing at the one ScriptedTransport. The
    // lambda captures this, so the rig must stay where it is while the window lives.
    page->newMailTransport = [this] { return std::make_unique<Forwarding>(transport); };
  }
  // Scans the order's fields for TYPNR. It returns -1 only if the field is missing; an order that
  // has not been numbered shows 0, as the fourth test checks for order 5.
  int typnr(int auftrag) {
    for (const auto& [name, value] : f.order(auftrag))
      if (name == "TYPNR") return static_cast<int>(value.number());
    return -1;
  }

  HeaderFixture f;
  ScriptedTransport transport;
  // Declared after f and transport, so the window is destroyed before the transport its Forwarding
  // objects refer to.
  std::unique_ptr<DTAAKO> w;
  // Points into *w; it is not owned here and is valid only while w holds the window.
  TABAKO* page = nullptr;
};

TEST(MailDialog, AFirstSendNumbersTheInvoiceAndTheWindowShowsItAsSent) {
  MailRig rig;
  TABAKO& page = *rig.page;
  // The window opens on order 4, which has no number yet and has never been sent, so TXTVERSENDET
  // starts empty.
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  ASSERT_TRUE(page.PSHMAIL->isEnabled());
  EXPECT_TRUE(page.TXTVERSENDET->text().isEmpty());

  bool shown = false;
  std::optional<exports::DocumentMailResult> result;
  // The page hands the dialog to runMailDialog. The test drives it from here, and this lambda has
  // run by the time PSHMAIL->click() returns, as the shown check proves.
  page.runMailDialog = [&](DLGMAIL& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle(), "Lumo-Zentor: Rechnung per E-Mail senden");
    EXPECT_EQ(d.SLEAN->text(), "huber@example.de");
    // The placeholders stay in the proposal until the send fills them in; the Subject check below
    // sees them become number 1.
    EXPECT_EQ(d.SLEBETREFF->text(), "Rechnung {Nummer} vom {Datum}");
    EXPECT_EQ(d.TXTHINWEIS->text(),
              "Der Beleg hat noch keine Nummer: Beim Senden wird er endgültig nummeriert und gebucht, wie beim "
              "endgültigen Druck.");
    EXPECT_TRUE(d.CMBFORMAT->isEnabled());
    EXPECT_EQ(d.CMBFORMAT->currentText(), "Nur PDF");
    // The progress bar is hidden until a send starts; after a send succeeds it stands at 100.
    EXPECT_TRUE(d.PRGSENDEN->isHidden());  // shown only while sending
    ASSERT_EQ(d.LSTANHANG->count(), 1);
    // The file name still carries {Nummer}, because the document has no number until it is sent.
    EXPECT_EQ(d.LSTANHANG->item(0)->text(), "Rechnung_{Nummer}.pdf  (wird beim Senden erstellt)");
    // The list follows the format chosen.
    d.CMBFORMAT->setCurrentIndex(d.CMBFORMAT->findText("XRechnung (CII)"));
    ASSERT_EQ(d.LSTANHANG->count(), 2);
    EXPECT_EQ(d.LSTANHANG->item(1)->text(), "Rechnung_{Nummer}.xml  (wird beim Senden erstellt)");
    d.CMBFORMAT->setCurrentIndex(0);
    EXPECT_EQ(d.LSTANHANG->count(), 1);
    // The CC is given as "Name <address>", but only the bare address reaches the recipients, the
    // message and the window's line.
    d.SLECC->setText(QStringLiteral("Buchhaltung Huber <bh@huber.example>"));
    // Returns the result directly instead of through the page, so the outcome can be checked here.
    // On success the dialog is accepted.
    result = d.PSHSENDENCLICK();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.PRGSENDEN->value(), 100);
  };
  page.PSHMAIL->click();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->outcome, exports::DocumentMailResult::Outcome::kSent);
  // One information message names the new number and all recipients, To first and then CC,
  // separated by commas.
  EXPECT_EQ(rig.f.messages.texts(),
            std::vector<std::string>{"Rechnung 1 wurde an huber@example.de, bh@huber.example gesendet."});
  EXPECT_EQ(rig.f.messages.messages[0].kind, base::MessageKind::kInformation);
  EXPECT_EQ(rig.f.messages.messages[0].title, "E-Mail senden");

  ASSERT_EQ(rig.transport.sent.size(), 1u);
  // The envelope lists To before CC, the same order as in the message text.
  EXPECT_EQ(rig.transport.sent[0].first.recipients, (std::vector<std::string>{"huber@example.de", "bh@huber.example"}));
  const std::string& message = rig.transport.sent[0].second;
  EXPECT_NE(message.find("Subject: Rechnung 1 vom "), std::string::npos);
  // On failure, the first 2000 characters of the message are printed to show what was built.
  EXPECT_NE(message.find("filename=\"Rechnung_1.pdf\""), std::string::npos) << message.substr(0, 2000);

  // Numbered as the final print numbers it; the window shows all documents now, this one as sent.
  EXPECT_EQ(rig.typnr(4), 1);
  // After the send, the window switches to all documents and stays on order 4, which now shows as
  // sent.
  EXPECT_TRUE(page.CHKALLE->value());
  EXPECT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  // Only the start and end of the line are checked; the date between them is left out.
  EXPECT_TRUE(page.TXTVERSENDET->text().startsWith("Versendet am ")) << page.TXTVERSENDET->text().toStdString();
  EXPECT_TRUE(page.TXTVERSENDET->text().endsWith(" an huber@example.de, bh@huber.example"))
      << page.TXTVERSENDET->text().toStdString();
}

TEST(MailDialog, AFailedOrCancelledSendKeepsTheDialogAndTheNumberForAnotherTry) {
  MailRig rig;
  TABAKO& page = *rig.page;
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  page.runMailDialog = [&](DLGMAIL& d) {
    // The server refuses the login: the document has its number now and the dialog says so.
    rig.transport.answer = [](const mail::SendProgress&) {
      return mail::SendOutcome{mail::Failure::kLogin, "", "535 5.7.8 authentication failed"};
    };
    auto r = d.PSHSENDENCLICK();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->outcome, exports::DocumentMailResult::Outcome::kFailed);
    // Rejected here only means the dialog was not accepted. It stays usable for the next try.
    EXPECT_EQ(d.result(), QDialog::Rejected);  // still open: not accepted
    ASSERT_EQ(rig.f.messages.messages.size(), 1u);
    EXPECT_EQ(rig.f.messages.messages[0].kind, base::MessageKind::kError);
    // The text names the host from the rig's settings and port 587. The port was never set in the
    // rig, so it comes from readMailSettings.
    EXPECT_EQ(rig.f.messages.messages[0].text,
              "Der Mail-Server \"smtp.example.de\" (Port 587) hat die Anmeldung abgelehnt. Bitte Benutzername und "
              "Kennwort prüfen. Antwort des Servers: 535 5.7.8 authentication failed\n\nDer Beleg behält seine "
              "Nummer 1 und kann erneut gesendet werden.");
    // The number was given before the transport was reached, and the failure does not take it
    // back.
    EXPECT_EQ(rig.typnr(4), 1);
    ASSERT_EQ(d.LSTANHANG->count(), 1);
    // Once numbered, the attachment name shows the real number instead of {Nummer}.
    EXPECT_EQ(d.LSTANHANG->item(0)->text(), "Rechnung_1.pdf  (wird beim Senden erstellt)");
    EXPECT_TRUE(d.PSHSENDEN->isEnabled());
    EXPECT_TRUE(d.SLEAN->isEnabled());
    EXPECT_TRUE(d.PRGSENDEN->isHidden());
    rig.f.messages.clear();

    // "Abbrechen" while the message goes out stops the send, not the dialog.
    rig.transport.answer = [&d](const mail::SendProgress& progress) {
      EXPECT_TRUE(d.sending());
      EXPECT_FALSE(d.PSHSENDEN->isEnabled());
      EXPECT_FALSE(d.PRGSENDEN->isHidden());
      d.PSHCANCELCLICK();
      if (progress && !progress(10, 100)) return mail::SendOutcome{mail::Failure::kCancelled, "", ""};
      return mail::SendOutcome{};
    };
    r = d.PSHSENDENCLICK();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->outcome, exports::DocumentMailResult::Outcome::kFailed);
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // sending() is back to false once PSHSENDENCLICK returns, even after a cancel.
    EXPECT_FALSE(d.sending());
    EXPECT_EQ(rig.f.messages.texts(),
              std::vector<std::string>{"Das Senden wurde abgebrochen; die E-Mail wurde nicht gesendet.\n\nDer Beleg "
                                       "behält seine Nummer 1 und kann erneut gesendet werden."});
    rig.f.messages.clear();

    // No recipient: refused before anything goes out.
    rig.transport.answer = [](const mail::SendProgress&) { return mail::SendOutcome{}; };
    // With no CC set in this test, clearing SLEAN leaves no recipient at all.
    d.SLEAN->clear();
    r = d.PSHSENDENCLICK();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->outcome, exports::DocumentMailResult::Outcome::kRefused);
    EXPECT_EQ(rig.f.messages.texts(), std::vector<std::string>{"Kein Empfänger angegeben"});
    // The answer now succeeds, so an empty sent proves the transport was never reached.
    EXPECT_TRUE(rig.transport.sent.empty());
    rig.f.messages.clear();

    // Corrected: sent under the number it already has.
    d.SLEAN->setText(QStringLiteral("huber@example.de"));
    // The corrected send reuses number 1; no second number is given.
    r = d.PSHSENDENCLICK();
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->outcome, exports::DocumentMailResult::Outcome::kSent);
    EXPECT_EQ(r->number, 1u);
    EXPECT_EQ(d.result(), QDialog::Accepted);
  };
  page.PSHMAIL->click();
  // Only the last attempt counts, because Forwarding records only sends whose outcome is ok().
  EXPECT_EQ(rig.transport.sent.size(), 1u);
  EXPECT_EQ(rig.typnr(4), 1);
  EXPECT_TRUE(page.TXTVERSENDET->text().endsWith(" an huber@example.de")) << page.TXTVERSENDET->text().toStdString();
}

// What a public customer gets: the draft takes the customer's XRechnung, the dialog lists the
// ZUGFeRD PDF and the XRechnung, and both go out under the number the send gives the invoice.
TEST(MailDialog, AnAuthorityGetsItsXRechnungWithTheZugferdPdf) {
  HeaderFixture f;
  f.usualCompany();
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
  // The seller's data goes to the company ini before the window opens.
  logic::writeSeller(*f.company.ini, s);
  f.addCustomer(8, "Stadt Amberg",
                {{"STRASSE", "Marktplatz 11"}, {"LAND", "D"}, {"PLZ", "92224"}, {"ORT", "Amberg"}, {"ZIEL", "0/0/30"}});
  f.addOrder(6, {{"TYP", "R"}, {"KNDNR", 8}, {"ZUNAME", "Stadt Amberg"}, {"NTOBTO", "N"}});
  f.addPosition(6, 1, {{"MENGE", 2}, {"VKP", 10.0}, {"TXT", "Tisch"}, {"EINHEIT", "Stk"}});
  // The third field comes back in the xml attachment below. The format given here is what makes
  // the dialog preselect XRechnung (CII).
  ASSERT_TRUE(logic::writeBuyer(f.company.ctx, {8, "rechnung@amberg.example", "04011000-12345-03",
                                                logic::EInvoiceFormat::kXRechnungCii})
                  .ok());
  std::filesystem::copy_file(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
  exports::MailSettings m = exports::readMailSettings(*f.company.ini);
  m.server.host = "smtp.gruber.example";
  m.senderAddress = "buero@gruber.example";
  ASSERT_TRUE(exports::writeMailSettings(*f.company.ini, m));
  f.setup.companyName = "Schreinerei Gruber";
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 6);
  ScriptedTransport transport;
  // Set after open() but before the click. Every send of this test goes to the local transport.
  page.newMailTransport = [&transport] { return std::make_unique<Forwarding>(transport); };
  page.runMailDialog = [&](DLGMAIL& d) {
    EXPECT_EQ(d.SLEAN->text(), "rechnung@amberg.example");
    EXPECT_EQ(d.CMBFORMAT->currentText(), "XRechnung (CII)");
    ASSERT_EQ(d.LSTANHANG->count(), 2);
    EXPECT_EQ(d.LSTANHANG->item(0)->text(), "Rechnung_{Nummer}.pdf  (wird beim Senden erstellt)");
    EXPECT_EQ(d.LSTANHANG->item(1)->text(), "Rechnung_{Nummer}.xml  (wird beim Senden erstellt)");
    auto r = d.PSHSENDENCLICK();
    ASSERT_TRUE(r.has_value());
    // On failure, prints the dialog's message and its first problem, if there is one.
    ASSERT_EQ(r->outcome, exports::DocumentMailResult::Outcome::kSent)
        << r->message << (r->problems.empty() ? "" : r->problems[0]);
    ASSERT_EQ(r->attachments.size(), 2u);
    EXPECT_EQ(r->attachments[0].fileName, "Rechnung_1.pdf");
    // rfind with position 0 equal to 0 means the bytes start with "%PDF".
    EXPECT_EQ(r->attachments[0].bytes.rfind("%PDF", 0), 0u);
    EXPECT_NE(r->attachments[0].bytes.find("factur-x.xml"), std::string::npos);  // the ZUGFeRD data inside
    EXPECT_EQ(r->attachments[1].fileName, "Rechnung_1.xml");
    // The buyer's third field from writeBuyer must appear in the XRechnung.
    EXPECT_NE(r->attachments[1].bytes.find("04011000-12345-03"), std::string::npos);
  };
  page.PSHMAIL->click();
  ASSERT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(transport.sent[0].first.recipients, std::vector<std::string>{"rechnung@amberg.example"});
  const std::string& message = transport.sent[0].second;
  EXPECT_NE(message.find("filename=\"Rechnung_1.pdf\""), std::string::npos);
  EXPECT_NE(message.find("filename=\"Rechnung_1.xml\""), std::string::npos);
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Rechnung 1 wurde an rechnung@amberg.example gesendet."});
}

TEST(MailDialog, AnOrderWithoutPositionsIsNotOffered) {
  MailRig rig;
  TABAKO& page = *rig.page;
  // Moves to order 5, which has no positions, by its record number.
  ASSERT_TRUE(page.table()->go(rig.f.recnoOf(5)).ok());
  bool shown = false;
  page.runMailDialog = [&](DLGMAIL&) { shown = true; };
  // The handler is called directly; it refuses with a message before any dialog reaches
  // runMailDialog.
  page.PSHMAILCLICK();
  EXPECT_FALSE(shown);
  EXPECT_EQ(rig.f.messages.texts(), std::vector<std::string>{"Keine Positionen vorhanden"});
  EXPECT_EQ(rig.f.messages.messages[0].title, "E-Mail senden");
  // 0 shows the refusal gave no number, unlike a failed send.
  EXPECT_EQ(rig.typnr(5), 0);
}

// "E-Mail-Versand" lists each attempt newest first, failures with their reason; the search
// narrows the list; a log that cannot be read is said and no empty list is shown for it.
TEST(MailDialog, TheLogWindowListsEveryAttemptNewestFirst) {
  MailRig rig;
  TABAKO& page = *rig.page;
  // Two attempts in one dialog: the first is refused by the server for a recipient, and the second
  // goes out. Both end up in the log.
  page.runMailDialog = [&](DLGMAIL& d) {
    rig.transport.answer = [](const mail::SendProgress&) {
      return mail::SendOutcome{mail::Failure::kRecipient, "", "550 5.1.1 unknown user"};
    };
    d.PSHSENDENCLICK();
    rig.transport.answer = [](const mail::SendProgress&) { return mail::SendOutcome{}; };
    d.PSHSENDENCLICK();
  };
  page.PSHMAIL->click();
  // Clears the sends' messages, so the empty-messages check further down concerns the log window
  // only.
  rig.f.messages.clear();

  DLGMAILLOG log(rig.f.company.ctx, rig.f.messages);
  ASSERT_TRUE(log.reload());
  EXPECT_EQ(log.windowTitle(), "E-Mail-Versand");
  QStringList headers;
  for (int c = 0; c < log.LVWDATA->columnCount(); ++c) headers << log.LVWDATA->headerItem()->text(c);
  EXPECT_EQ(headers, (QStringList{"Datum", "Auftrag", "Beleg", "Empfänger", "Status", "Fehler"}));
  // Newest first: the successful second attempt is row 0 and the failure is row 1.
  ASSERT_EQ(log.LVWDATA->topLevelItemCount(), 2);
  const QTreeWidgetItem* sent = log.LVWDATA->topLevelItem(0);
  const QTreeWidgetItem* failed = log.LVWDATA->topLevelItem(1);
  EXPECT_EQ(sent->text(1), "4");
  EXPECT_EQ(sent->text(2), "Rechnung 1");
  EXPECT_EQ(sent->text(3), "huber@example.de");
  EXPECT_EQ(sent->text(4), "gesendet");
  EXPECT_EQ(sent->text(5), "");
  EXPECT_EQ(failed->text(4), "fehlgeschlagen");
  // The error column holds the explained reason, not only the server's reply; only a part of it is
  // checked.
  EXPECT_TRUE(failed->text(5).contains("hat einen Empfänger abgelehnt")) << failed->text(5).toStdString();
  // After reload the first row is current, and a sent entry has no error to show.
  EXPECT_EQ(log.TXTFEHLER->text(), "");  // the sent one is chosen
  log.LVWDATA->setCurrentItem(log.LVWDATA->topLevelItem(1));
  EXPECT_EQ(log.TXTFEHLER->text(), "Fehler: " + failed->text(5));
  EXPECT_EQ(log.TXTANZAHL->text(), "2 Sendungen");
  // The search matches nothing, and the count follows the list.
  log.SLESUCHE->setText(QStringLiteral("nobody@"));
  EXPECT_EQ(log.LVWDATA->topLevelItemCount(), 0);
  EXPECT_EQ(log.TXTANZAHL->text(), "0 Sendungen");
  // "HUBER" finds both rows, although the address is in lower case, so the search ignores case.
  log.SLESUCHE->setText(QStringLiteral("HUBER"));
  EXPECT_EQ(log.LVWDATA->topLevelItemCount(), 2);
  EXPECT_TRUE(rig.f.messages.messages.empty());

  // A send the program did not live to complete: listed as such, never as sent.
  logic::MailLogEntry cut;
  cut.auftrag = 4;
  cut.typ = "R";
  cut.number = 1;
  cut.recipients = "huber@example.de";
  ASSERT_TRUE(logic::startMailLog(rig.f.company.ctx, cut).ok());
  // The search is cleared before the reload, so all three entries are listed.
  log.SLESUCHE->clear();
  ASSERT_TRUE(log.reload());
  ASSERT_EQ(log.LVWDATA->topLevelItemCount(), 3);
  EXPECT_EQ(log.LVWDATA->topLevelItem(0)->text(4), "nicht abgeschlossen");
  EXPECT_TRUE(log.LVWDATA->topLevelItem(0)->toolTip(4).contains("Ob die E-Mail angekommen ist, ist offen"));
  EXPECT_EQ(log.TXTANZAHL->text(), "3 Sendungen");

  // The window is destroyed and every open table closed before the log file is overwritten with
  // text that is not dBase.
  rig.w.reset();
  rig.f.company.ctx.env.session->closeAll();
  testkit::writeFile(rig.f.company.ctx.env.dataDir + "AKOMAIL.DBF", "kein dBase");
  // reload() reports false and empties the list instead of keeping the old rows. One error message
  // with the table's name explains it.
  EXPECT_FALSE(log.reload());
  EXPECT_EQ(log.LVWDATA->topLevelItemCount(), 0);
  ASSERT_EQ(rig.f.messages.messages.size(), 1u);
  EXPECT_EQ(rig.f.messages.messages[0].text.rfind("Das Versandprotokoll kann nicht gelesen werden (AKOMAIL): ", 0), 0u)
      << rig.f.messages.messages[0].text;
  EXPECT_EQ(rig.f.messages.messages[0].title, "E-Mail-Versand");
}

}  // namespace
}  // namespace zentor::ui::orders
