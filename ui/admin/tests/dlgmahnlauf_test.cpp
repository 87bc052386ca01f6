// The dunning run through its dialog: the proposal of the day, blocking and freeing an item and a
// customer, a run whose letters are confirmed (levels recorded) or not (nothing recorded), a bad
// date, and the menu command.
#include "ui/admin/dlgmahnlauf.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "data/tables.h"
#include "logic/open_items.h"
#include "os/inifile.h"
#include "support/admin_shell.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"

namespace zentor::ui::admin {
namespace {

using logic::testing::addRecord;

// Invoices 40 (customer 1, 19,00 EUR) and 41 (customer 2, 9,50 EUR) of 2 January 2025 with 30 days
// net; today is 15 March 2025, so both are due for their first level.
struct Rig {
  Rig() {
    zentor::testing::ensureApplication();
    setup.company = {1, 1};
    setup.newReport = [this] { return std::make_unique<report::RpReport>(output); };
    testkit::writeFile(company.install.programDir + "MAHNUNG.RPT",
                       testkit::readFile(ZENTOR_SOURCE_DIR "/reports/MAHNUNG.RPT"));
    data::DBKND knd(company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"ZUNAME", "Huber"}, {"ZIEL", "30"}});
    addRecord(knd.table(), {{"KNDNR", 2}, {"ZUNAME", "Maier"}, {"ZIEL", "30"}});
    data::DBAKO ako(company.ctx.env);
    data::DBAPO apo(company.ctx.env);
    EXPECT_TRUE(logic::createOpenItemTables(company.ctx.env).ok());
    const std::tuple<int, int, int, double> rows[] = {{200, 40, 1, 2.0}, {201, 41, 2, 1.0}};
    for (const auto& [auftrag, typnr, kndnr, menge] : rows) {
      addRecord(ako.table(), {{"AUFTRAG", auftrag},
                              {"KNDNR", kndnr},
                              {"TYP", "R"},
                              {"TYPNR", typnr},
                              {"TYPDATUM", dbf::Date::fromYmd(2025, 1, 2)},
                              {"NTOBTO", "N"},
                              {"MWST", 0}});
      addRecord(apo.table(), {{"AUFTRAG", auftrag}, {"MENGE", menge}, {"TXT", "Tisch"}, {"VKP", 9.5}, {"SORT", 1}});
    }
  }
  std::unique_ptr<DLGMAHNLAUF> open() {
    auto d = std::make_unique<DLGMAHNLAUF>(company.ctx, messages, setup);
    d->POSTINIT();
    return d;
  }
  logic::testing::Company company;
  base::RecordingMessageService messages;
  report::PageListOutput output;
  BatchPrintSetup setup;
};

TEST(DunningRunDialog, ProposesBlocksPrintsAndRecords) {
  Rig rig;
  auto d = rig.open();
  EXPECT_EQ(d->SLEDATUM->value(), "15.03.2025");
  ASSERT_EQ(d->DLVMAHNUNG->topLevelItemCount(), 2);
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItem(0)->text(0), "1 Huber");
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItem(0)->text(1), "Zahlungserinnerung");
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItem(0)->text(8), "19,00");
  EXPECT_EQ(d->TXTSUMME->text(), "2 Mahnungen, zusammen 28,50 EUR");

  // Invoice 40 blocked: Huber's letter stays in the list, grey, and is not printed.
  d->DLVMAHNUNG->setCurrentItem(d->DLVMAHNUNG->topLevelItem(0)->child(0));
  d->PSHSPERREPOSTEN_CLICKED();
  ASSERT_EQ(d->DLVMAHNUNG->topLevelItemCount(), 2);
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItem(0)->child(0)->text(0), "40 (gesperrt)");
  EXPECT_EQ(d->TXTSUMME->text(), "1 Mahnung, zusammen 9,50 EUR");
  // Maier blocked as a customer: nothing left to print.
  d->DLVMAHNUNG->setCurrentItem(d->DLVMAHNUNG->topLevelItem(1));
  d->PSHSPERREKUNDE_CLICKED();
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItem(1)->text(0), "2 Maier (gesperrt)");
  EXPECT_FALSE(d->pshOk->isEnabled());
  // Both freed again.
  d->DLVMAHNUNG->setCurrentItem(d->DLVMAHNUNG->topLevelItem(1)->child(0));
  d->PSHSPERREKUNDE_CLICKED();
  d->DLVMAHNUNG->setCurrentItem(d->DLVMAHNUNG->topLevelItem(0)->child(0));
  d->PSHSPERREPOSTEN_CLICKED();
  EXPECT_EQ(d->TXTSUMME->text(), "2 Mahnungen, zusammen 28,50 EUR");
  EXPECT_TRUE(rig.messages.messages.empty());

  // Printed, but not confirmed: nothing recorded, the same proposal stands.
  d->PSHOK();
  ASSERT_EQ(rig.output.deliveries.size(), 1u);
  EXPECT_EQ(rig.output.deliveries[0].doc.pages.size(), 2u);
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].text,
            "Sind die Mahnungen vollständig gedruckt?\n"
            "Erst dann werden die Mahnstufen, Gebühren und Zinsen bei den Posten gebucht.");
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItemCount(), 2);

  // Confirmed: recorded, and the day has nothing more to remind.
  rig.messages.clear();
  rig.messages.answers.push_back(true);
  d->PSHOK();
  ASSERT_EQ(rig.messages.messages.size(), 2u);
  EXPECT_EQ(rig.messages.messages[1].text, "2 Mahnungen mit 2 Posten gebucht.");
  EXPECT_EQ(rig.messages.messages[1].title, "Mahnlauf");
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItemCount(), 0);
  auto marks = logic::readDunningMarks(rig.company.ctx);
  ASSERT_TRUE(marks.ok());
  EXPECT_EQ(marks.value().at("40").level, 1);
  EXPECT_EQ(marks.value().at("41").date, dbf::Date::fromYmd(2025, 3, 15));

  // Three weeks later the first reminder is due again for its next level.
  d->SLEDATUM->setValue("05.04.2025");
  d->PSHVORSCHLAG_CLICKED();
  ASSERT_EQ(d->DLVMAHNUNG->topLevelItemCount(), 2);
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItem(0)->text(1), "1. Mahnung");
}

TEST(DunningRunDialog, ABadDateOrSettingIsNamed) {
  Rig rig;
  auto d = rig.open();
  d->SLEDATUM->setValue("31.02.2025");
  d->PSHVORSCHLAG_CLICKED();
  ASSERT_EQ(rig.messages.texts(), std::vector<std::string>{"Bitte ein gültiges Mahndatum eingeben (TT.MM.JJJJ)."});
  EXPECT_EQ(d->DLVMAHNUNG->topLevelItemCount(), 0);
  rig.messages.clear();
  rig.company.ini->WRITESTRING("MAHNWESEN", "Gebuehr2", "fünf");
  d->SLEDATUM->setValue("15.03.2025");
  d->PSHVORSCHLAG_CLICKED();
  EXPECT_EQ(
      rig.messages.texts(),
      std::vector<std::string>{"Die Mahngebühr der Stufe 2 ist ungültig: \"fünf\" (Firmendaten, Seite Mahnwesen)."});
  EXPECT_FALSE(d->pshOk->isEnabled());
}

TEST(DunningRunDialog, TheMenuCommandOpensIt) {
  Rig rig;
  auto window = testing::adminShell(rig.company, rig.messages, 1, rig.setup);
  int letters = -1;
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<DLGMAHNLAUF*>(w); d && d->isVisible()) {
        letters = d->DLVMAHNUNG->topLevelItemCount();
        d->PSHCANCEL();
      }
    }
  });
  ASSERT_TRUE(window->runCommand("MNUSHELL_MAHNLAUF"));
  EXPECT_EQ(letters, 2);
}

}  // namespace
}  // namespace zentor::ui::admin
