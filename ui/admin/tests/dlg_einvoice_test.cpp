// "E-Rechnung anzeigen" and "Eingangsrechnungen" through their controls: an official sample shown
// with its findings and attachments beside the pages, a broken copy's findings, a file that is no
// invoice refused with its text, filing into the incoming-invoice book (once), and finding the
// invoice again in the book's list and showing it from there.
#include "ui/admin/dlg_einvoice.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"
#include "ui/admin/dlg_eingang.h"

namespace zentor::ui::admin {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(ZENTOR_FIXTURES_DIR) + "/einvoice/" + name; }

struct Fixture {
  Fixture() {
    zentor::testing::ensureApplication();
    fs::copy_file(std::string(ZENTOR_SOURCE_DIR) + "/reports/ERECHNUNG.RPT",
                  company.install.programDir + "ERECHNUNG.RPT", fs::copy_options::overwrite_existing);
  }
  // Opens the viewer on `path`, hands it to `look` and closes it.
  void view(const std::string& path, const std::function<void(DLGEINVOICE&)>& look) {
    openEInvoiceViewer(nullptr, company.ctx, messages, path, [&](DLGEINVOICE& d) {
      d.show();
      look(d);
      QTimer::singleShot(0, &d, [&d] { d.reject(); });
    });
  }
  QStringList items(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
  }
  logic::testing::Company company;
  base::RecordingMessageService messages;
};

TEST(DlgEInvoice, AnOfficialSampleWithItsAttachmentBesideThePages) {
  Fixture f;
  bool seen = false;
  testkit::ScratchDir out;
  f.view(fixture("02.06a-INVOICE_ubl.xml"), [&](DLGEINVOICE& d) {
    seen = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "E-Rechnung 1234567 von [Seller name]");
    EXPECT_EQ(f.items(d.LVWPRUEFUNG).join("|").toStdString(),
              "Die Beträge gehen auf, die Pflichtangaben sind vorhanden und die Codes bekannt.");
    ASSERT_GE(d.LVWANHAENGE->count(), 1);
    EXPECT_TRUE(d.PSHANHANG->isEnabled());
    d.chooseFolder = [&] { return QString::fromStdString(out.path()); };
    d.PSHANHANG->click();
    ASSERT_EQ(f.messages.texts().size(), 1u);
    EXPECT_NE(f.messages.texts()[0].find("gespeichert in"), std::string::npos) << f.messages.texts()[0];
    // The pages are those of the report; saving them as PDF goes through the preview's own button.
    d.choosePdfPath = [&](const QString&) { return QString::fromStdString(out.file("rechnung.pdf")); };
    d.saveAction()->trigger();
    EXPECT_EQ(testkit::readFile(out.file("rechnung.pdf")).substr(0, 5), "%PDF-");
  });
  EXPECT_TRUE(seen);
  size_t files = 0;
  for (const auto& e : fs::directory_iterator(out.path())) files += e.path().extension() == ".pdf" ? 1 : 0;
  EXPECT_GE(files, 2u);  // the attachment and the document
}

TEST(DlgEInvoice, ABrokenCopyShowsItsFindingsErrorsFirst) {
  Fixture f;
  testkit::ScratchDir dir;
  std::string xml = testkit::readFile(fixture("ebinterface-6p1-example.xml"));
  xml.replace(xml.find("<PayableAmount>13.5<"), 20, "<PayableAmount>14.5<");
  xml.replace(xml.find("Unit=\"STK\""), 10, "Unit=\"C62\"");
  const std::string path = dir.file("kaputt.xml");
  testkit::writeFile(path, xml);
  f.view(path, [&](DLGEINVOICE& d) {
    const QStringList found = f.items(d.LVWPRUEFUNG);
    // The sample's own IBAN is none, the planted amount due is wrong, its unit is now known.
    ASSERT_EQ(found.size(), 2) << found.join("\n").toStdString();
    EXPECT_TRUE(found[0].startsWith("Fehler: Die IBAN \"23424234\" ist ungültig")) << found[0].toStdString();
    EXPECT_TRUE(found[1].startsWith("Fehler: Der fällige Betrag ist mit 14,50 angegeben")) << found[1].toStdString();
  });
}

TEST(DlgEInvoice, WhatIsNoInvoiceIsRefusedWithItsText) {
  Fixture f;
  testkit::ScratchDir dir;
  const std::string path = dir.file("brief.xml");
  testkit::writeFile(path, "<?xml version=\"1.0\"?><Brief/>");
  bool opened = false;
  openEInvoiceViewer(nullptr, f.company.ctx, f.messages, path, [&](DLGEINVOICE&) { opened = true; });
  EXPECT_FALSE(opened);
  EXPECT_EQ(f.messages.texts(),
            std::vector<std::string>{"Die Datei ist keine E-Rechnung (XML-Dokument der Art \"Brief\")."});
}

TEST(DlgEInvoice, FiledOnceAndFoundAgainInTheBook) {
  Fixture f;
  const std::string original = testkit::readFile(fixture("01.01a-INVOICE_uncefact.xml"));
  for (int round = 0; round < 2; ++round) {
    f.view(fixture("01.01a-INVOICE_uncefact.xml"), [&](DLGEINVOICE& d) { d.PSHEINGANG->click(); });
  }
  ASSERT_EQ(f.messages.texts().size(), 2u);
  EXPECT_EQ(f.messages.texts()[0],
            "Die Rechnung ist im Eingangsbuch und als 01.01a-INVOICE_uncefact.xml im Ordner Eingang abgelegt.");
  EXPECT_EQ(f.messages.texts()[1],
            "Die Rechnung 123456XX von [Seller name] steht schon im Eingangsbuch (01.01a-INVOICE_uncefact.xml).");
  // The original, byte for byte, and only once.
  const std::string folder = f.company.install.dataDir + "Eingang/";
  EXPECT_EQ(testkit::readFile(folder + "01.01a-INVOICE_uncefact.xml"), original);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  f.messages.clear();
  DLGEINGANG book(f.company.ctx, f.messages);
  ASSERT_TRUE(book.reload());
  ASSERT_EQ(book.LVWDATA->topLevelItemCount(), 1);
  QStringList row;
  for (int c = 0; c < 6; ++c) row << book.LVWDATA->topLevelItem(0)->text(c);
  EXPECT_EQ(row.join("|").toStdString(), "[Seller name]|123456XX|04.04.2016|336,90 EUR||01.01a-INVOICE_uncefact.xml");
  QTest::keyClicks(book.SLESUCHE, "gibt es nicht");
  EXPECT_EQ(book.LVWDATA->topLevelItemCount(), 0);
  EXPECT_FALSE(book.PSHANZEIGEN->isEnabled());
  book.SLESUCHE->clear();
  QTest::keyClicks(book.SLESUCHE, "123456");
  ASSERT_EQ(book.LVWDATA->topLevelItemCount(), 1);
  bool shown = false;
  book.onViewerOpen = [&](DLGEINVOICE& d) {
    shown = true;
    EXPECT_EQ(d.windowTitle().toStdString(), "E-Rechnung 123456XX von [Seller name]");
    QTimer::singleShot(0, &d, [&d] { d.reject(); });
  };
  book.PSHANZEIGEN->click();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(f.messages.texts().empty());
}

}  // namespace
}  // namespace zentor::ui::admin
