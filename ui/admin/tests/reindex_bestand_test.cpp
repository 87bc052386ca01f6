// The reindex and data-stock dialogs through their controls: the refusal while a data window is
// open, Enter cancelling, the rebuild's bars and figures, and the counts with the year list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "data/tables.h"
#include "logic/einvoice_data.h"
#include "support/admin_shell.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "ui/admin/admin_commands.h"
#include "ui/admin/dlgbestand.h"
#include "ui/admin/dlgreindex.h"

namespace zentor::ui::admin {
namespace {

using logic::testing::addRecord;

// Builds the administration shell over a new scratch company for each test; the window lives as
// long as the rig.
struct Rig {
  Rig() { window = testing::adminShell(company, messages); }
  // Adds customers and articles numbered from 1 up to the given counts; 0 adds none.
  void customersAndArticles(int customers, int articles) {
    data::DBKND knd(company.ctx.env);
    for (int i = 1; i <= customers; ++i) addRecord(knd.table(), {{"KNDNR", dbf::Value(i)}});
    data::DBART art(company.ctx.env);
    for (int i = 1; i <= articles; ++i) addRecord(art.table(), {{"ARTNR", dbf::Value(i)}});
  }
  // The bytes of KND.CDX in the program directory, compared before and after to tell whether a
  // reindex touched it.
  std::string kndIndex() const { return testkit::readFile(company.install.programDir + "KND.CDX"); }

  logic::testing::Company company;
  base::RecordingMessageService messages;
  std::unique_ptr<shell::STANDARDSHELLWINDOW> window;
};

// Returns the visible top-level widget with that object name, or null if there is none.
QWidget* openDialog(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

// Opens a data window in the shell; the command must then refuse with an error and leave the index
// as it was.
TEST(ReindexDialog, RefusedWhileADataWindowIsOpen) {
  Rig rig;
  rig.customersAndArticles(3, 0);
  const std::string before = rig.kndIndex();
  QWidget dataWindow;
  rig.window->ADDCHILDWINDOW(&dataWindow);
  bool appeared = false;
  // If a dialog did open modally, this records it and rejects it, so the test cannot hang.
  QTimer::singleShot(0, [&] {
    appeared = openDialog("DLGREINDEX") != nullptr;
    if (auto* d = qobject_cast<QDialog*>(openDialog("DLGREINDEX"))) d->reject();
  });
  // The command is known, so `runCommand` returns true even though the reindex is refused.
  ASSERT_TRUE(rig.window->runCommand("DLGREINDEX"));
  QApplication::processEvents();
  EXPECT_FALSE(appeared);
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].text, "Reindex nur möglich wenn alle Fenster geschlossen");
  EXPECT_EQ(rig.messages.messages[0].kind, base::MessageKind::kError);
  EXPECT_EQ(rig.kndIndex(), before);

  // Closed again, the window no longer stands in the way.
  rig.window->DELETECHILDWINDOW(&dataWindow);
  // The check is made when the dialog is built. With the child window removed, `opened()` is true
  // and no further message is added.
  DLGREINDEX dialog(*rig.window, rig.company.ctx, rig.messages);
  EXPECT_TRUE(dialog.opened());
  EXPECT_EQ(rig.messages.messages.size(), 1u);
}

// The cancel button is the default, so Return rejects the dialog. Nothing is rebuilt and no run is
// recorded.
TEST(ReindexDialog, ShowsItsTextsAndEnterCancels) {
  Rig rig;
  rig.customersAndArticles(3, 0);
  const std::string before = rig.kndIndex();
  DLGREINDEX dialog(*rig.window, rig.company.ctx, rig.messages);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Lumo-Zentor: Reindex");
  EXPECT_EQ(dialog.TXTINDEX->text(), "Index");
  EXPECT_EQ(dialog.TXTPROZENTINDEX->text(), "0 %");
  EXPECT_EQ(dialog.TXTPROZENTGESAMT->text(), "0 %");
  EXPECT_EQ(dialog.pshCancel->text(), "&Abbruch");
  EXPECT_EQ(dialog.pshOk->toolTip(), "Reindex durchführen");
  EXPECT_EQ(dialog.pshCancel->toolTip(), "Zurück ohne Reindex");
  EXPECT_TRUE(dialog.pshCancel->isDefault());
  EXPECT_EQ(dialog.BARINDEX->minimum(), 1);
  EXPECT_EQ(dialog.BARGESAMT->maximum(), 100);

  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_FALSE(dialog.lastRun().has_value());
  EXPECT_EQ(rig.kndIndex(), before);
  EXPECT_TRUE(rig.messages.messages.empty());
}

TEST(ReindexDialog, OkRebuildsToTheEndAndCloses) {
  Rig rig;
  rig.customersAndArticles(10, 4);
  DLGREINDEX dialog(*rig.window, rig.company.ctx, rig.messages);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // Escape and "&Abbruch" while the rebuild runs (its events are let through per record) change
  // nothing: there is no stopping it.
  bool triedDuringRun = false, stillShown = false;
  // Attached to the dialog and run by the events the rebuild lets through. By then OK is disabled,
  // and Escape, Abbruch and a direct PSHCANCEL all leave the dialog shown.
  QTimer::singleShot(0, &dialog, [&] {
    triedDuringRun = dialog.isVisible() && !dialog.pshOk->isEnabled();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QTest::mouseClick(dialog.pshCancel, Qt::LeftButton);
    dialog.PSHCANCEL();
    stillShown = dialog.isVisible();
  });
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);

  EXPECT_TRUE(triedDuringRun);
  EXPECT_TRUE(stillShown);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.lastRun().has_value());
  // The total the run reports for ten customers and four articles.
  EXPECT_EQ(dialog.lastRun()->total, 62u);
  EXPECT_EQ(dialog.TXTPROZENTGESAMT->text(), "100 %");
  EXPECT_EQ(dialog.BARGESAMT->value(), 100);
  EXPECT_EQ(dialog.TXTPROZENTINDEX->text(), "100 %");
  // The last table rebuilt is UMS, so its label stays in the index caption.
  EXPECT_EQ(dialog.TXTINDEX->text(), QString::fromStdString(data::tableDef("UMS").label));
  // The wait cursor set for the run has been removed again.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(testkit::fileExists(rig.company.install.dataDir + "ART.CDX"));
  EXPECT_TRUE(rig.messages.messages.empty());
}

// A table that another workstation has open is left as it is, index and all, and the dialog says
// which one once the run is done.
TEST(ReindexDialog, NamesTheTablesOpenElsewhere) {
  // Holding ART.DBF elsewhere stops the whole run. The dialog still closes, records ART as not
  // indexed and shows one information message that names the table by its label and short name.
  Rig rig;
  rig.customersAndArticles(3, 2);
  const std::string artIndex = testkit::readFile(rig.company.install.dataDir + "ART.CDX");
  logic::testing::TableHeldElsewhere held(rig.company.install.dataDir + "ART.DBF");
  ASSERT_TRUE(held.holding());
  DLGREINDEX dialog(*rig.window, rig.company.ctx, rig.messages);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);

  EXPECT_FALSE(dialog.isVisible());
  ASSERT_TRUE(dialog.lastRun().has_value());
  EXPECT_EQ(dialog.lastRun()->notIndexed, std::vector<std::string>{"ART"});
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].kind, base::MessageKind::kInformation);
  EXPECT_EQ(rig.messages.messages[0].title, "Reindex");
  EXPECT_EQ(rig.messages.messages[0].text,
            "Der Reindex wurde nicht ausgeführt, denn diese Tabellen sind an einem anderen Arbeitsplatz "
            "geöffnet:\n"
            "Artikel (ART)\n"
            "Alle Tabellen behalten ihren bisherigen Index. Bitte den Reindex wiederholen, wenn dort niemand mehr "
            "im Programm arbeitet.");
  EXPECT_EQ(testkit::readFile(rig.company.install.dataDir + "ART.CDX"), artIndex) << "its index stays";
  EXPECT_EQ(held.release(), 0);
}

// Collects the texts of the count fields in the order the dialog keeps them.
QStringList countTexts(const DLGBESTAND& d) {
  QStringList texts;
  for (const QLineEdit* e : d.counts) texts << e->text();
  return texts;
}

// The first dialog sees four customers, one of them deleted, and two positions, one of them with
// an additional text. The second sees two yearly sales files and the e-invoice data.
TEST(DataStockDialog, CountsPositionsWithTextAndTheYearList) {
  Rig rig;
  rig.customersAndArticles(4, 2);
  {
    data::DBKND knd(rig.company.ctx.env);
    // With record 1 of four marked deleted, the first count below still reads 4.
    ASSERT_TRUE(knd->go(1).ok() && knd->lock() && knd->deleteRecord().ok() && knd->commit().ok());
    data::DBAPO apo(rig.company.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", dbf::Value(1)}, {"ZUSATZ", dbf::Value("Montage")}});
    addRecord(apo.table(), {{"AUFTRAG", dbf::Value(1)}});
  }
  {
    DLGBESTAND dialog(rig.company.ctx, rig.window.get());
    dialog.POSTINIT();
    EXPECT_EQ(dialog.windowTitle(), "Lumo-Zentor: Datenbestände");
    // The e-invoice's tables and the posting journal come into being when first used: none yet.
    EXPECT_EQ(countTexts(dialog), (QStringList{"4", "0", "0", "2", "0", "0", "0", "0", "2", "", "0", "0", "0", "0"}));
    // The positions label counts only positions with an additional text: 1 of 2.
    EXPECT_EQ(dialog.labels[8]->text(), "Positionen ( 1 )");
    EXPECT_EQ(dialog.labels[2]->text(), "Länder");
    // With no yearly sales file, the year list is empty and its count field stays blank.
    EXPECT_EQ(dialog.CMBJAHR->count(), 0);
    EXPECT_TRUE(dialog.pshOk->isDefault());
  }

  {
    // Two yearly files, with three records and one record.
    data::DBUMS y2023(rig.company.ctx.env, true, false, nullptr, 0, "2023");
    for (int i = 0; i < 3; ++i) addRecord(y2023.table(), {{"AUFTRAG", dbf::Value(i)}});
    data::DBUMS y2024(rig.company.ctx.env, true, false, nullptr, 0, "2024");
    addRecord(y2024.table(), {{"AUFTRAG", dbf::Value(7)}});
    ASSERT_TRUE(logic::writeBuyer(rig.company.ctx, {1, "a@b.example", "", std::nullopt}).ok());
    ASSERT_TRUE(logic::setMapping(rig.company.ctx, logic::CodeMapping::kCountry, "RSM", "SM").ok());
    ASSERT_TRUE(logic::setMapping(rig.company.ctx, logic::CodeMapping::kUnit, "Stk", "C62").ok());
  }
  DLGBESTAND dialog(rig.company.ctx, rig.window.get());
  dialog.POSTINIT();
  ASSERT_EQ(dialog.CMBJAHR->count(), 2);
  // The test does not fix the order of the years. The last entry is selected, and each expected
  // count is chosen from that entry's text.
  const QString last = dialog.CMBJAHR->itemText(1);
  EXPECT_EQ(dialog.CMBJAHR->currentText(), last);
  EXPECT_EQ(dialog.counts[9]->text(), last == "2023" ? "3" : "1");
  dialog.CMBJAHR->setCurrentIndex(0);
  EXPECT_EQ(dialog.counts[9]->text(), last == "2023" ? "1" : "3");
  // Below the sales: one buyer, the common countries and one more, the common units (one changed).
  const QStringList einvoice = countTexts(dialog).mid(10);
  // One buyer, 53 country codes and 27 unit codes; the posting journal is still empty.
  EXPECT_EQ(einvoice, (QStringList{"1", "53", "27", "0"}));
  ASSERT_EQ(dialog.labels.size(), 14u);
  EXPECT_EQ(dialog.labels[10]->text(), "E-Rechnung Kunden");
  EXPECT_EQ(dialog.labels[11]->text(), "Länder-Codes");
  EXPECT_EQ(dialog.labels[12]->text(), "Einheiten-Codes");
  EXPECT_EQ(dialog.counts[12]->property("id").toInt(), 127);
  EXPECT_EQ(dialog.labels[13]->text(), "Buchungsjournal") << "the posting journal, which no final print made yet";
}

// OK is the default button, so Return closes the dialog; once `runCommand` returns, no such dialog
// is visible.
TEST(DataStockDialog, OpensFromTheMenuAndOkCloses) {
  Rig rig;
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<DLGBESTAND*>(openDialog("DLGBESTAND"));
    ASSERT_NE(d, nullptr);
    QTest::keyClick(d, Qt::Key_Return);
  });
  ASSERT_TRUE(rig.window->runCommand("DLGBESTAND"));
  EXPECT_EQ(openDialog("DLGBESTAND"), nullptr);
}

}  // namespace
}  // namespace zentor::ui::admin
