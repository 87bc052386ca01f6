// One invoice written through the order window from the first keystroke to its final print: a new
// order, its customer, an article, a text block and a free text, saved, "Endgültig?" ticked and
// "Rechnung" pressed. The postings must be exactly those the command-line finalisation makes of
// the same order, and the printed totals those of the values the window showed.
#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "data/tables.h"
#include "dbf/session.h"
#include "logic/finalise.h"
#include "report/rpreport.h"
#include "support/header_fixture.h"
#include "support/positions_fixture.h"
#include "ui/orders/dlgposauswahl.h"

namespace zentor::ui::orders {
namespace {

using header_testing::HeaderFixture;
using logic::testing::addRecord;

// Every field of every record of a table, as text, read through a fresh session.
std::vector<std::map<std::string, std::string>> dump(const std::string& path) {
  dbf::Session s;
  auto t = dbf::Table::open(s, path, {.shared = true, .readOnly = true});
  std::vector<std::map<std::string, std::string>> rows;
  if (!t.ok()) return rows;
  for (uint32_t r = 1; r <= (*t)->recCount(); ++r) {
    if (!(*t)->go(r).ok()) break;
    std::map<std::string, std::string> row;
    for (const dbf::FieldDef& field : (*t)->fields()) row[field.name] = (*t)->getString(field.name);
    row["*deleted"] = (*t)->deleted() ? "*" : "";
    rows.push_back(std::move(row));
  }
  return rows;
}

// What `zentorctl order finalise` does with order `auftrag` of the company `ctx` stands for.
void finaliseAsTheCommandDoes(const logic::Context& ctx, uint32_t auftrag) {
  data::DBAKO ako(ctx.env);
  ASSERT_TRUE(ako.ok());
  ASSERT_TRUE(ako->selectTag("AUFTRAG").ok());
  ASSERT_TRUE(ako->seek(dbf::dbaseStr(auftrag, 8), false).ok());
  ASSERT_TRUE(ako->found());
  data::DBKND knd(ctx.env);
  ASSERT_TRUE(knd.ok());
  ASSERT_TRUE(knd->selectTag("KNDNR").ok());
  const logic::NumberingResult r = logic::numberingStep(ctx, ako.table(), knd, true, false);
  ASSERT_TRUE(r.print());
  ASSERT_TRUE(r.error.ok()) << r.error.toString();
  ASSERT_TRUE(ako->commit().ok());
  ako->unlock().ignoreError();
  knd.close().ignoreError();
}

int64_t cents(const QString& shown) {
  QString t = shown.trimmed();
  t.remove(QLatin1Char('.'));
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  return std::llround(t.toDouble() * 100);
}

QString money(int64_t c) { return QStringLiteral("%1,%2").arg(c / 100).arg(c % 100, 2, 10, QLatin1Char('0')); }

bool shows(const report::Document& doc, const QString& text) {
  for (const report::Page& page : doc.pages) {
    for (const std::string& t : report::pageTexts(page)) {
      if (QString::fromStdString(t).contains(text)) return true;
    }
  }
  return false;
}

TEST(InvoiceEndToEnd, FromTheFirstKeystrokeToTheFinalPrint) {
  HeaderFixture f;
  f.usualCompany();  // VAT 10 and 20 (the default), article prices net
  f.addCustomer(7, "Huber", {{"VORNAME", "Anna"}, {"STRASSE", "Ringstraße 4"}, {"PLZ", "4600"}, {"ORT", "Wels"}});
  {
    data::DBART art(f.company.ctx.env);
    addRecord(art.table(), {{"ARTNR", 1},
                            {"AGRNR", 1},
                            {"TXT", "Brett Fichte"},
                            {"EINHEIT", "Stk"},
                            {"VKP", 12.35},
                            {"MWST", 20},
                            {"RABATT", 0}});
    data::DBTXT txt(f.company.ctx.env);
    addRecord(txt.table(), {{"TXTNR", "DANK"}, {"TXT", "Vielen Dank für Ihren Auftrag"}, {"ZUSATZ", ""}});
  }
  std::filesystem::copy_file(ZENTOR_SOURCE_DIR "/reports/AUFTRAG.RPT", f.company.install.programDir + "AUFTRAG.RPT");
  report::PageListOutput output;
  report::setDefaultOutput(&output);

  auto w = f.open();
  TABAKO& header = *w->OTPTABAKO;
  TABAPO& positions = *w->OTPTABAPO;

  // New order: the customer selection opens at once; "hu" and Enter take Huber.
  header_testing::whenCustomerSelectionOpens([](DLGKNDAUSWAHL& d) {
    header_testing::typeKeys(d.SLESUCHE, QStringLiteral("hu"));
    QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
  });
  w->command(ui::shell::kCmdNew)->trigger();
  ASSERT_EQ(header.nKndNr, 7u);
  QTest::keyClick(header.LSADR1, Qt::Key_Return);  // saves
  ASSERT_EQ(header.nRecNo, 0) << f.messages.texts().front();
  const auto auftrag = static_cast<uint32_t>(header.table()->getNumber("AUFTRAG"));
  ASSERT_GT(auftrag, 0u);

  QTest::mouseClick(w->tabs->tabBar(), Qt::LeftButton, {}, w->tabs->tabBar()->tabRect(1).center());
  ASSERT_EQ(w->tabs->currentIndex(), 1);

  // An article, three of them.
  testing::onSelection([](DLGPOSAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Return); });
  w->command(ui::shell::kCmdNew)->trigger();
  ASSERT_EQ(positions.nArtNr, 1u);
  testing::type(positions.MENGE, QStringLiteral("3"));
  QTest::keyClick(positions.MENGE, Qt::Key_Return);
  ASSERT_EQ(positions.nRecNo, 0);
  // A text block.
  testing::onSelection([](DLGPOSAUSWAHL& d) {
    d.RDBKZ_T->click();
    QTest::keyClick(d.SLESUCHE, Qt::Key_Return);
  });
  w->command(ui::shell::kCmdNew)->trigger();
  ASSERT_EQ(positions.cKz, QStringLiteral("T"));
  QTest::keyClick(positions.TXT, Qt::Key_Return);
  ASSERT_EQ(positions.nRecNo, 0);
  // A free text: the selection cancelled, the text typed.
  testing::onSelection([](DLGPOSAUSWAHL& d) { QTest::keyClick(d.SLESUCHE, Qt::Key_Escape); });
  w->command(ui::shell::kCmdNew)->trigger();
  testing::type(positions.TXT, QStringLiteral("Lieferung frei Haus"));
  QTest::keyClick(positions.TXT, Qt::Key_Return);
  ASSERT_EQ(positions.nRecNo, 0);
  ASSERT_EQ(positions.list()->model()->rowCount(), 3);
  ASSERT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();

  // The values the window shows: the sum of the value column.
  int64_t shownSum = 0;
  const QStringList values = header_testing::columnTexts(*positions.list(), 5);
  for (const QString& v : values) shownSum += cents(v);
  EXPECT_EQ(shownSum, 3 * 1235);
  const int64_t vat = (shownSum * 20 + 50) / 100;
  // Both pages show the totals as the document will print them.
  EXPECT_EQ(positions.GRPSUMME->NETTO->text(), money(shownSum));
  EXPECT_EQ(positions.GRPSUMME->TXTMWSTBETRAG->text(), "Mwst 20 %:");
  EXPECT_EQ(positions.GRPSUMME->MWSTBETRAG->text(), money(vat));
  EXPECT_EQ(positions.GRPSUMME->BRUTTO->text(), money(shownSum + vat));

  QTest::mouseClick(w->tabs->tabBar(), Qt::LeftButton, {}, w->tabs->tabBar()->tabRect(0).center());
  ASSERT_EQ(w->tabs->currentIndex(), 0);
  EXPECT_EQ(header.GRPSUMME->NETTO->text(), money(shownSum));
  EXPECT_EQ(header.GRPSUMME->BRUTTO->text(), money(shownSum + vat));

  // The same company as it stands now, finalised the command line's way.
  logic::testing::Company twin;
  std::filesystem::copy(f.company.install.root.path(), twin.install.root.path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  finaliseAsTheCommandDoes(twin.ctx, auftrag);

  ASSERT_TRUE(header.CHKENDG->isVisible());
  header.CHKENDG->click();
  // Asked once, naming the document and its gross.
  f.messages.answers = {true};
  header.PSHTYP->click();
  report::setDefaultOutput(nullptr);
  ASSERT_EQ(f.messages.messages.size(), 1u) << f.messages.texts().back();
  EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kQuestion);
  EXPECT_EQ(f.messages.messages[0].text, "Rechnung über " + money(shownSum + vat).toStdString() +
                                             " EUR endgültig drucken? Die Nummer wird vergeben und gebucht.");
  // The printed invoice stays the one selected, now with its number.
  EXPECT_EQ(header.table()->getNumber("AUFTRAG"), auftrag);
  EXPECT_TRUE(header.CHKALLE->isChecked());
  ASSERT_EQ(header.list()->selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(header.list()->selectionModel()->selectedRows()[0].data().toString().trimmed(), QString::number(auftrag));
  EXPECT_TRUE(header.PSHERECHNUNG->isVisibleTo(&header));

  // Numbered and posted, exactly as the command does it.
  EXPECT_GT(f.order(static_cast<int>(auftrag)).size(), 0u);
  for (const char* table : {"AKO.DBF", "APO.DBF", "ART.DBF", "KRS.DBF", "UMS2025.DBF"}) {
    SCOPED_TRACE(table);
    const auto here = dump(f.company.install.dataDir + table);
    EXPECT_FALSE(here.empty());
    EXPECT_EQ(here, dump(twin.install.dataDir + table));
  }
  EXPECT_EQ(dump(f.company.install.programDir + "KND.DBF"), dump(twin.install.programDir + "KND.DBF"));
  const auto ums = dump(f.company.install.dataDir + "UMS2025.DBF");
  ASSERT_EQ(ums.size(), 1u);  // the article position only
  EXPECT_EQ(ums[0].at("TYPNR"), dump(f.company.install.dataDir + "AKO.DBF").at(0).at("TYPNR"));

  // The printed totals are those of the values shown: net, 20 % VAT, gross.
  ASSERT_EQ(output.deliveries.size(), 1u);
  const report::Document& doc = output.deliveries[0].doc;
  EXPECT_TRUE(shows(doc, money(shownSum))) << money(shownSum).toStdString();
  EXPECT_TRUE(shows(doc, money(vat))) << money(vat).toStdString();
  EXPECT_TRUE(shows(doc, money(shownSum + vat))) << money(shownSum + vat).toStdString();
}

}  // namespace
}  // namespace zentor::ui::orders
