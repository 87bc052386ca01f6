// "E-Rechnung..." of the order window: the formats offered (the customer's preferred one first),
// the dialog's file name following the format, and a document whose data are incomplete: the
// missing items named in one message and no file written. (The files themselves are tested where
// they are written and through zentorctl einvoice, which runs the same function.)
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <filesystem>

#include "logic/einvoice_data.h"
#include "support/header_fixture.h"
#include "ui/orders/dlgerechnung.h"

namespace zentor::ui::orders {
namespace {

using header_testing::HeaderFixture;
using logic::EInvoiceFormat;
using F = EInvoiceFormat;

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
  zentor::testing::ensureApplication();
  const QString dir = QDir::tempPath();
  DLGERECHNUNG d(nullptr, QStringLiteral("E-Rechnung zu Rechnung 250001"), offeredFormats(F::kZugferd), dir,
                 [](F f) { return f == F::kZugferd ? QStringLiteral("Rechnung_250001.pdf") : QStringLiteral("Rechnung_250001.xml"); });
  EXPECT_EQ(d.windowTitle(), "E-Rechnung zu Rechnung 250001");
  ASSERT_EQ(d.CMBFORMAT->count(), 4);
  const QStringList captions = {"ZUGFeRD (PDF mit XML)", "XRechnung (CII)", "XRechnung (UBL)",
                                "ebInterface (Österreich)"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(d.CMBFORMAT->itemText(i), captions[i]);
  EXPECT_EQ(d.PSHOK->text(), "&Erstellen");
  EXPECT_EQ(d.PSHCANCEL->text(), "&Abbrechen");
  EXPECT_EQ(d.PSHDATEI->text(), "&Durchsuchen...");
  EXPECT_EQ(d.choice().path, QDir(dir).filePath("Rechnung_250001.pdf").toStdString());
  d.CMBFORMAT->setCurrentIndex(2);
  EXPECT_EQ(d.choice().format, F::kXRechnungUbl);
  EXPECT_EQ(d.choice().path, QDir(dir).filePath("Rechnung_250001.xml").toStdString());
  // A folder the user chose stays when the format changes.
  d.chooseFile = [](const QString&, F) { return QStringLiteral("/srv/belege/rechnung.xml"); };
  d.PSHDATEI->click();
  EXPECT_EQ(d.choice().path, "/srv/belege/rechnung.xml");
  d.CMBFORMAT->setCurrentIndex(0);
  EXPECT_EQ(d.choice().path, "/srv/belege/Rechnung_250001.pdf");
}

TEST(EInvoiceCommand, IncompleteDataAreNamedAndNoFileIsWritten) {
  HeaderFixture f;
  f.usualCompany();
  f.addCustomer(7, "Huber");
  f.addOrder(4, {{"TYP", "R"}, {"TYPNR", 250001}, {"KNDNR", 7}, {"ZUNAME", "Huber"}});
  f.addPosition(4, 1, {{"MENGE", 2}, {"VKP", 10.0}, {"TXT", "Tisch"}});
  logic::BuyerData buyer;
  buyer.kndnr = 7;
  buyer.preferred = F::kXRechnungUbl;
  ASSERT_TRUE(logic::writeBuyer(f.company.ctx, buyer).ok());
  auto w = f.open();
  TABAKO& page = *w->OTPTABAKO;
  page.CHKALLE->click();
  ASSERT_EQ(page.table()->getNumber("AUFTRAG"), 4);
  ASSERT_TRUE(page.PSHERECHNUNG->isVisible());

  const std::string path = f.company.ctx.env.dataDir + "rechnung.xml";
  std::vector<F> offered;
  QString title;
  page.chooseEInvoice = [&](const std::vector<F>& formats, const QString& t, const QString&,
                            std::function<QString(F)> fileName) -> std::optional<EInvoiceChoice> {
    offered = formats;
    title = t;
    EXPECT_EQ(fileName(F::kXRechnungUbl), "Rechnung_250001.xml");
    return EInvoiceChoice{F::kXRechnungUbl, path};
  };
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), "");
  EXPECT_EQ(title, "E-Rechnung zu Rechnung 250001");
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.front(), F::kXRechnungUbl);  // the customer's preferred format first
  ASSERT_EQ(f.messages.messages.size(), 1u);
  const base::Message& m = f.messages.messages[0];
  EXPECT_EQ(m.kind, base::MessageKind::kError);
  EXPECT_EQ(m.title, "E-Rechnung");
  EXPECT_EQ(m.text.rfind("Die E-Rechnung wurde nicht erstellt, weil Angaben fehlen oder ungültig sind:\n- ", 0), 0u)
      << m.text;
  // The customer's missing electronic address is among the items named.
  EXPECT_NE(m.text.find("Kunde"), std::string::npos) << m.text;
  EXPECT_FALSE(std::filesystem::exists(path));

  // Cancelled: nothing said, nothing written.
  f.messages.clear();
  page.chooseEInvoice = [](auto&&...) -> std::optional<EInvoiceChoice> { return std::nullopt; };
  EXPECT_EQ(page.PSHERECHNUNGCLICK(), "");
  EXPECT_TRUE(f.messages.messages.empty());
}

}  // namespace
}  // namespace zentor::ui::orders
