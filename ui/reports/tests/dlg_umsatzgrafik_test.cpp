// The sales overview through its controls: it opens on the last year with its figures, net and
// gross, the period checks with their messages and focus, the printed pages and the saved files.
#include "ui/reports/dlg_umsatzgrafik.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <filesystem>

#include "data/tables.h"
#include "report/rpreport.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/scratch_dir.h"

namespace zentor::ui::reports {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;

// Takes day, month and year in that order and hands them to Date::fromYmd in year, month, day
// order, so d(5, 3, 2025) is 5 March 2025.
Date d(int day, int month, int year) { return Date::fromYmd(year, month, day); }

class DlgUmsatzGrafikTest : public ::testing::Test {
 protected:
  // Article 12 belongs to group 7 and article 13 to group 1. The 2025 net sales are 150.50 +
  // 1000.00 − 200.00 = 950.50, and group 1 gets 1000.00 − 200.00 = 800.00. The only 2024 sale is
  // 40.00.
  void SetUp() override {
    zentor::testing::ensureApplication();
    data::DBAGR agr(c.ctx.env);
    addRecord(agr.table(), {{"AGRNR", Value(1)}, {"TXT", Value("Massivholz")}});
    addRecord(agr.table(), {{"AGRNR", Value(7)}, {"TXT", Value("Beschläge")}});
    data::DBART art(c.ctx.env);
    addRecord(art.table(), {{"ARTNR", Value(12)}, {"AGRNR", Value(7)}, {"TXT", Value("Scharnier")}});
    addRecord(art.table(), {{"ARTNR", Value(13)}, {"AGRNR", Value(1)}, {"TXT", Value("Eiche")}});
    posting("2024", d(3, 4, 2024), 12, 40.0);
    posting("2025", d(5, 3, 2025), 12, 150.5);
    posting("2025", d(6, 3, 2025), 13, 1000.0);
    posting("2025", d(7, 5, 2025), 13, -200.0);  // a credit note
  }

  // The year string picks which yearly sales table the record goes into. Order, type, customer,
  // quantity and the VAT of 20 are the same for every posting. Only the date, the article and the
  // net amount vary.
  void posting(const std::string& year, Date datum, int artnr, double umsnto) {
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, year);
    addRecord(ums.table(), {{"DATUM", Value(datum)},
                            {"AUFTRAG", Value(1)},
                            {"TYPNR", Value(1)},
                            {"ARTNR", Value(artnr)},
                            {"KNDNR", Value(3)},
                            {"MENGE", Value(1.0)},
                            {"UMSNTO", Value(umsnto)},
                            {"MWST", Value(20)}});
  }

  // Printing goes to the fixture's output, so the tests can inspect the pages. SETUP runs before
  // the dialog is handed back because it fills the controls and draws the first overview.
  std::unique_ptr<DLGUMSATZGRAFIK> open() {
    auto dlg = std::make_unique<DLGUMSATZGRAFIK>(c.ctx, messages, "Tischlerei Holzer", nullptr, &output);
    dlg->SETUP();
    return dlg;
  }

  // A cell without an item gives an empty string, so a missing cell makes the comparison fail
  // instead of crashing.
  static QString cell(const QTableWidget* t, int row, int column) {
    const QTableWidgetItem* i = t->item(row, column);
    return i ? i->text() : QString();
  }

  logic::testing::Company c;
  base::RecordingMessageService messages;
  report::PageListOutput output;
};

TEST_F(DlgUmsatzGrafikTest, OpensOnTheLastYearWithItsFiguresNetOrGross) {
  auto dlg = open();
  EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Lumo-Zentor: Umsatzübersicht"));
  EXPECT_EQ(dlg->CMBJAHR->currentText(), QStringLiteral("2025"));
  EXPECT_EQ(dlg->SLEVONDATUM->dateValue(), d(1, 1, 2025));
  EXPECT_EQ(dlg->SLEBISDATUM->dateValue(), d(31, 12, 2025));
  ASSERT_TRUE(dlg->overview().has_value());
  EXPECT_TRUE(messages.messages.empty());
  // 150.50 + 1000.00 − 200.00 = 950.50, held in cents.
  EXPECT_EQ(dlg->overview()->totalCents, 95050);
  // Months: the year before beside this one, credit note in May.
  const QTableWidget* months = dlg->figures[0];
  // Row 0 is January, so row 2 is March and row 12 is the sum. Column 1 holds the chosen year and
  // column 2 the year before. March is 150.50 + 1000.00 = 1150.50.
  EXPECT_EQ(cell(months, 2, 0), QStringLiteral("Mär"));
  EXPECT_EQ(cell(months, 2, 1), QStringLiteral("1.150,50"));
  EXPECT_EQ(cell(months, 3, 2), QStringLiteral("40,00"));
  EXPECT_EQ(cell(months, 4, 1), QStringLiteral("-200,00"));
  EXPECT_EQ(cell(months, 12, 1), QStringLiteral("950,50"));
  // Group 1 shows the May credit note netted in: 1000.00 − 200.00 = 800.00.
  const QTableWidget* groups = dlg->figures[1];
  EXPECT_EQ(cell(groups, 0, 1), QStringLiteral("Massivholz"));
  EXPECT_EQ(cell(groups, 0, 2), QStringLiteral("800,00"));
  EXPECT_EQ(cell(groups, 1, 1), QStringLiteral("Beschläge"));
  EXPECT_EQ(dlg->TABGRAFIK->tabText(3), QStringLiteral("Kunde&n"));

  dlg->RDBBRUTTO->setChecked(true);  // draws anew at once
  ASSERT_TRUE(dlg->overview().has_value());
  EXPECT_EQ(dlg->overview()->request.amount, logic::SalesAmount::kGross);
  // Gross at 20 % VAT: 950.50 × 1.2 = 1140.60, and the group 1 row becomes 800.00 × 1.2 = 960.00.
  EXPECT_EQ(dlg->overview()->totalCents, 114060);
  EXPECT_EQ(cell(dlg->figures[1], 0, 2), QStringLiteral("960,00"));

  // Choosing another year resets the period to that whole year and redraws. Gross stays chosen, so
  // the 2024 total is 40.00 × 1.2 = 48.00.
  dlg->CMBJAHR->setCurrentIndex(dlg->CMBJAHR->findText(QStringLiteral("2024")));
  EXPECT_EQ(dlg->SLEVONDATUM->dateValue(), d(1, 1, 2024));
  EXPECT_EQ(dlg->overview()->totalCents, 4800);
}

TEST_F(DlgUmsatzGrafikTest, RefusesAPeriodOutsideTheYearOrBackwards) {
  auto dlg = open();
  // The dialog is shown so that focus can actually move to the field the refusal names.
  dlg->show();
  struct Case {
    Date from, to;
    std::string message, focus;
  };
  const Case cases[] = {
      {d(1, 1, 2024), d(31, 12, 2025), "Zeitraum muß im gewählten Jahr liegen", "SLEVONDATUM"},
      {d(1, 1, 2025), d(2, 1, 2026), "Zeitraum muß im gewählten Jahr liegen", "SLEBISDATUM"},
      {d(1, 6, 2025), d(1, 3, 2025), "Das Ende des Zeitraums liegt vor seinem Anfang.", "SLEBISDATUM"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    // The recorded messages are cleared for each case, so every case must produce exactly one
    // message of its own.
    messages.clear();
    dlg->SLEVONDATUM->setDateValue(k.from);
    dlg->SLEBISDATUM->setDateValue(k.to);
    // PSHANZEIGEN returns false when it refuses the period and true when it draws.
    EXPECT_FALSE(dlg->PSHANZEIGEN());
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, k.message);
    EXPECT_EQ(messages.messages[0].title, "Umsatzübersicht");
    EXPECT_EQ(zentor::testing::focusName(*dlg), k.focus);
  }
  // A narrower period inside the year is drawn.
  dlg->SLEVONDATUM->setDateValue(d(1, 3, 2025));
  dlg->SLEBISDATUM->setDateValue(d(31, 3, 2025));
  EXPECT_TRUE(dlg->PSHANZEIGEN());
  // Only the March sales fall inside the narrower period: 150.50 + 1000.00 = 1150.50. The month
  // table then holds one month row and the sum row.
  EXPECT_EQ(dlg->overview()->totalCents, 115050);
  EXPECT_EQ(dlg->figures[0]->rowCount(), 2) << "March and the sum";
}

TEST_F(DlgUmsatzGrafikTest, PrintsFourPagesAndSavesPdfAndTheShownChartAsPng) {
  auto dlg = open();
  dlg->PSHDRUCKEN();
  ASSERT_EQ(output.deliveries.size(), 1u);
  EXPECT_EQ(output.deliveries[0].texts.title, "Umsatzübersicht");
  ASSERT_EQ(output.deliveries[0].doc.pages.size(), 4u);
  // Page index 1 is the second printed page, the one for the article groups. Its lines are checked
  // for the company, the heading and the period with its net or gross mode.
  const auto texts = report::pageTexts(output.deliveries[0].doc.pages[1]);
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Tischlerei Holzer");
  EXPECT_EQ(texts[2], "Umsatzübersicht: Umsatz nach Artikelgruppen");
  EXPECT_EQ(texts[3], "Zeitraum 01.01.2025 bis 31.12.2025, netto");

  testkit::ScratchDir dir;
  EXPECT_TRUE(dlg->savePdf(dir.file("uebersicht.pdf")));
  // The size threshold only checks that a real document was written, not an empty file.
  EXPECT_GT(std::filesystem::file_size(dir.file("uebersicht.pdf")), 5000u);
  // Tab 2 is made the current one because savePng writes the chart that is shown.
  dlg->TABGRAFIK->setCurrentIndex(2);
  EXPECT_TRUE(dlg->savePng(dir.file("kgr.png")));
  const QImage png(QString::fromStdString(dir.file("kgr.png")));
  // The expected width follows from an A4 width of 8.27 inches at 150 dpi, about 1240 pixels.
  EXPECT_EQ(png.width(), 1240) << "one A4 page at 150 dpi";
  // The directory "fehlt" is never created, so the write fails. The check then uses rfind at
  // position 0, which tests that the message starts with the expected sentence.
  EXPECT_FALSE(dlg->savePng(dir.file("fehlt/kgr.png")));
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text.rfind(
                "Die Datei " + dir.file("fehlt/kgr.png") + " konnte nicht geschrieben werden.", 0),
            0u);
}

// This company has no sales table at all. The dialog is built without an output, since nothing is
// printed here.
TEST(DlgUmsatzGrafikEmpty, WithoutAnySalesTableItSaysSo) {
  zentor::testing::ensureApplication();
  logic::testing::Company c;
  base::RecordingMessageService messages;
  DLGUMSATZGRAFIK dlg(c.ctx, messages, "Leer", nullptr);
  dlg.SETUP();
  EXPECT_TRUE(messages.messages.empty()) << "opening alone says nothing";
  EXPECT_FALSE(dlg.PSHANZEIGEN());
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].text,
            "Es gibt noch keine Umsätze: erst eine endgültig gedruckte Rechnung bucht welche.");
}

}  // namespace
}  // namespace zentor::ui::reports
