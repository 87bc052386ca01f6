// "E-Rechnung..." of the order window: the formats offered (the customer's preferred one first),
// the dialog's file name following the format, a document whose data are incomplete (the missing
// items named in one message, no file written) and a ZUGFeRD PDF made from the window: the printed
// document with the invoice data embedded. (The XML itself is tested where it is written.)
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <cstdio>
#include <filesystem>

#include "logic/einvoice_data.h"
#include "os/inifile.h"
#include "support/header_fixture.h"
#include "ui/orders/dlgerechnung.h"

namespace zentor::ui::orders {
namespace {

using header_testing::HeaderFixture;
using logic::EInvoiceFormat;
using F = EInvoiceFormat;

// Without a preferred format the order is CII, UBL, ZUGFeRD, ebInterface. A preferred format moves
// to the front while the others keep their order, e.g. kEbInterface gives eb, CII, UBL, ZUGFeRD.
TEST(EInvoiceCommand, ThePreferredFormatComesFirst) {
  struct Case {
    std::optional<F> preferred;
    std::vector<F> offered;
  };
  for (const Case& c : {
           Case{std::nullopt, {F::kXRechnungCii, F::kXRechnungUbl, F::kZugferd, F::kEbInterface}},
           Case{F::kXRechnungCii, {F::kXRechnungCii, F::kXRechnungUbl, F::kZugferd, F::kEbInterface}},
           Case{F::kZugferd, {F::kZugferd, F::kXRechnungCii, F::kXRechnungUbl, F::kEbInterface}},
           Case{F::kEbInterface, {F::kEbInterface, F::kXRechnungCii, F::kXRechnungUbl, F::kZugferd}},
       }) {
    EXPECT_EQ(offeredFormats(c.preferred), c.offered);
  }
}

TEST(EInvoiceCommand, TheDialogNamesTheFileAfterTheFormat) {
  // The dialog is built without a fixture, so an application object has to exist before any widget
  // is created.
  zentor::testing::ensureApplication();
  const QString dir = QDir::tempPath();
  // The last argument maps each format to its default file name. The dialog joins that name with
  // the folder given before it.
  DLGERECHNUNG d(nullptr, QStringLiteral("E-Rechnung zu Rechnung 250001"), offeredFormats(F::kZugferd), dir, [](F f) {
    return f == F::kZugferd ? QStringLiteral("Rechnung_250001.pdf") : QStringLiteral("Rechnung_250001.xml");
  });
  EXPECT_EQ(d.windowTitle(), "E-Rechnung zu Rechnung 250001");
  ASSERT_EQ(d.CMBFORMAT->count(), 4);
  const QStringList captions = {"ZUGFeRD (PDF mit XML)", "XRechnung (CII)", "XRechnung (UBL)",
                                "ebInterface (Österreich)"};
  // The combo's entries follow the offered order, so ZUGFeRD comes first here.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.CMBFORMAT->itemText(i), captions[i]);
  EXPECT_EQ(d.PSHOK->text(), "&Erstellen");
  EXPECT_EQ(d.PSHCANCEL->text(), "&Abbrechen");
  EXPECT_EQ(d.PSHDATEI->text(), "&Durchsuchen...");
  // ZUGFeRD is selected at the start, so the path is the temp folder plus the .pdf name.
  EXPECT_EQ(d.choice().path, QDir(dir).filePath("Rechnung_250001.pdf").toStdString());
  // In this order index 2 is XRechnung UBL, whose default name is the .xml one.
  d.CMBFORMAT->setCurrentIndex(2);
  EXPECT_EQ(d.choice().format, F::kXRechnungUbl);
  EXPECT_EQ(d.choice().path, QDir(dir).filePath("Rechnung_250001.xml").toStdString());
  // A folder the user chose stays when the format changes.
  d.chooseFile = [](const QString&, F) { return QStringLiteral("/srv/belege/rechnung.xml"); };
  d.PSHDATEI->click();
  EXPECT_EQ(d.choice().path, "/srv/belege/rechnung.xml");
  d.CMBFORMAT->setCurrentIndex(0);
  // Switching back to ZUGFeRD keeps the chosen folder but takes the format's default name, so
  // rechnung.xml becomes Rechnung_250001.pdf, not rechnung.pdf.
  EXPECT_EQ(d.choice().path, "/srv/belege/Rechnung_250001.pdf");
}

// Checks that when an e-invoice cannot be built from the window's order, the missing items are
// named in one error and no file is written.
TEST(EInvoiceCommand, IncompleteDataAreNamedAndNoFileIsWritten) {
  HeaderFixture f;
  f.usualCompany();
  f.addCustomer(7, "Huber");
  f.addOrder(4, {{"TYP", "R"}, {"TYPNR", 250001}, {"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addPosition(4, 1, {{"MENGE", 2}, {"VKP", 10.0}, {"TXT", "Tisch"}});
  // The buyer record gives a preferred format but no electronic address, which leaves the data
  // incomplete.
  logic::BuyerData buyer;
  buyer.kndnr = 7;
  buyer.preferred = F::kXRechnungUbl;
  ASSERT_TRUE(logic::writeBuyer(f.company.ctx, buyer).ok());
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  // Showing all orders brings the numbered invoice 4 into the list, and with it the e-invoice
  // button.
  page.CHKALLE->click();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  ASSERT_TRUE(page.PSHERECHNUNG->isVisible());

  const std::string path = f.company.ctx.env.dataDir + "rechnung.xml";
  std::vector<F> offered;
  QString title;
  // Stands in for the dialog: it records the offered formats and the title, checks the file-name
  // callback, and answers UBL to a path in the data folder.
  page.chooseEInvoice = [&](const std::vector<F>& formats, const QString& t, const QString&,
                            std::function<QString(F)> fileName) -> std::optional<EInvoiceChoice> {
    offered = formats;
    title = t;
    EXPECT_EQ(fileName(F::kXRechnungUbl), "Rechnung_250001.xml");
    return EInvoiceChoice{F::kXRechnungUbl, path};
  };
  // The returned path is empty because nothing was written.
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), "");
  EXPECT_EQ(title, "E-Rechnung zu Rechnung 250001");
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), F::kXRechnungUbl);  // the customer's preferred format first
  ASSERT_EQ(f.messages.messages.size(), 1u);
  const base::Message& m = f.messages.messages[0];
  EXPECT_EQ(m.kind, base::MessageKind::kError);
  EXPECT_EQ(m.title, "E-Rechnung");
  // rfind at position 0 equal to 0 is a starts-with check: the message opens with the heading and
  // the first "- " item.
  EXPECT_EQ(m.text.rfind("Die E-Rechnung wurde nicht erstellt, weil Angaben fehlen oder ungültig sind:\n- ", 0), 0u)
      << m.text;
  // The customer's missing electronic address is among the items named.
  EXPECT_NE(m.text.find("Kunde"), std::string::npos) << m.text;
  EXPECT_FALSE(std::filesystem::exists(path));

  // Cancelled: nothing said, nothing written.
  f.messages.clear();
  // Answering nullopt stands for a cancelled dialog.
  page.chooseEInvoice = [](auto&&...) -> std::optional<EInvoiceChoice> { return std::nullopt; };
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), "");
  EXPECT_TRUE(f.messages.messages.empty());
}

// The real dialog: a refusal keeps it open, saying where each missing item is filled in, so the
// user can fill it in or choose another format without starting over.
TEST(EInvoiceCommand, TheDialogStaysOpenOverMissingDataAndSaysWhereTheyGo) {
  HeaderFixture f;
  f.usualCompany();
  f.addCustomer(7, "Huber");
  f.addOrder(4, {{"TYP", "R"}, {"TYPNR", 250001}, {"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addPosition(4, 1, {{"MENGE", 2}, {"VKP", 10.0}, {"TXT", "Tisch"}});
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKALLE->click();
  const std::string path = f.company.ctx.env.dataDir + "rechnung.xml";
  bool stayedOpen = false;
  // Without a buyer record the dialog opens on the default first format, CII. The first Ok is
  // refused but the dialog stays visible. Index 1 (UBL) is refused as well, and Space on the
  // cancel button finally closes it.
  header_testing::whenDialogOpens([&](QDialog& d) {
    auto* dialog = qobject_cast<DLGERECHNUNG*>(&d);
    ASSERT_NE(dialog, nullptr);
    dialog->SLEDATEI->setText(QString::fromStdString(path));
    dialog->PSHOK->click();
    stayedOpen = dialog->isVisible();
    dialog->CMBFORMAT->setCurrentIndex(1);
    dialog->PSHOK->click();
    QTest::keyClick(dialog->PSHCANCEL, Qt::Key_Space);
  });
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), "");
  EXPECT_TRUE(stayedOpen);
  // Each refused Ok adds one message, so two refusals give two.
  ASSERT_EQ(f.messages.messages.size(), 2u);  // both formats refused, the dialog open each time
  const std::string& text = f.messages.messages[0].text;
  // Each missing item names the screen and field where it is filled in.
  EXPECT_NE(text.find("- PLZ fehlt beim Kunden 7 (Kunden / Verwalten, Feld Land/Plz/Ort)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("- IBAN der Firma fehlt (Firmendaten, Seite E-Rechnung)"), std::string::npos) << text;
  EXPECT_NE(text.find("In Klammern steht, wo die Angabe hingehört."), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Runs a command through popen with stderr discarded and returns its stdout. If popen fails the
// result is empty, so the checks that follow fail instead of crashing.
std::string shell(const std::string& cmd) {
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p) pclose(p);
  return out;
}

// A company whose invoice 250001 has every item an e-invoice needs.
void completeCompany(HeaderFixture& f) {
  f.usualCompany();
  logic::SellerData s;
  s.street = "Hauptplatz 4";
  s.postcode = "93047";
  s.town = "Regensburg";
  s.country = "DE";
  s.vatId = "DE123456789";
  s.taxNumber = "244/123/45678";
  s.iban = "DE89 3704 0044 0532 0130 00";
  s.accountHolder = "Schreinerei Gruber";
  s.contact = "Maria Gruber";
  s.phone = "0941 123456";
  s.email = "buero@gruber.example";
  s.electronicAddress = "rechnung@gruber.example";
  logic::writeSeller(*f.company.ini, s);
  f.addCustomer(7, "Huber",
                {{"STRASSE", "Ringstraße 1"}, {"LAND", "D"}, {"PLZ", "10115"}, {"ORT", "Berlin"}, {"ZIEL", "14/2/30"}});
  f.addOrder(4, {{"TYP", "R"},
                 {"TYPNR", 250001},
                 {"KNDNR", 7},
                 {"ZUNAME", "Huber"},
                 {"TYPDATUM", dbf::Date::fromYmd(2025, 3, 14)}});
  f.addPosition(4, 1, {{"MENGE", 2}, {"VKP", 10.0}, {"TXT", "Tisch"}, {"EINHEIT", "Stk"}});
  // The buyer's preferred format is ZUGFeRD, which the test then expects first in the offered
  // list.
  ASSERT_TRUE(logic::writeBuyer(f.company.ctx, {7, "einkauf@huber.example", "Bestellung 12", F::kZugferd}).ok());
}

// Checks that a ZUGFeRD file made from the window is the printed document with the invoice data
// embedded.
TEST(EInvoiceCommand, ZugferdFromTheWindowIsTheDocumentWithItsData) {
  HeaderFixture f;
  completeCompany(f);
  f.setup.companyName = "Schreinerei Gruber";
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKALLE->click();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  // The PDF is named in the data folder. Its existence is checked to see whether anything was
  // written.
  const std::string pdf = f.company.ctx.env.dataDir + "Rechnung_250001.pdf";
  page.chooseEInvoice = [&](const std::vector<F>& formats, const QString&, const QString&,
                            std::function<QString(F)>) -> std::optional<EInvoiceChoice> {
    EXPECT_EQ(formats.front(), F::kZugferd);
    return EInvoiceChoice{F::kZugferd, pdf};
  };

  // Without AUFTRAG.RPT there is no document to wrap: said, and no file.
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), "");
  // With no report file the error comes before any file is written, so the PDF must not exist
  // afterwards.
  ASSERT_EQ(f.messages.messages.size(), 1u) << f.messages.texts().front();
  EXPECT_EQ(f.messages.messages[0].text.rfind("Die E-Rechnung konnte nicht geschrieben werden:\n", 0), 0u)
      << f.messages.messages[0].text;
  EXPECT_FALSE(std::filesystem::exists(pdf));

  f.messages.clear();
  // Once the report is in the program folder, the same command returns the written path and
  // reports success as information.
  std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), pdf);
  ASSERT_EQ(f.messages.texts(), std::vector<std::string>{"Die E-Rechnung wurde gespeichert:\n" + pdf});
  EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kInformation);
  const std::string xml = f.company.ctx.env.dataDir + "factur-x.xml";
  // pdfdetach extracts the embedded factur-x.xml. Its content must carry the EN 16931 identifier
  // and the seller's name, and pdftotext shows that the printed document is the invoice itself.
  shell("pdfdetach -savefile factur-x.xml -o '" + xml + "' '" + pdf + "'");
  const std::string data = shell("cat '" + xml + "'");
  EXPECT_NE(data.find("urn:cen.eu:en16931:2017"), std::string::npos) << data.substr(0, 300);
  EXPECT_NE(data.find("Schreinerei Gruber"), std::string::npos);
  const std::string text = shell("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("Rechnung Nr. 250001"), std::string::npos) << text;
  EXPECT_NE(text.find("Zahlen mit GiroCode"), std::string::npos);
}

}  // namespace
}  // namespace zentor::ui::orders
