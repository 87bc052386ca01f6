// The data reset through its dialog: the texts and the counters it opens with, a run that only
// rewrites the counters, each option's message while another workstation holds its table, and a
// backup that cannot be taken.
#include "ui/admin/dlgreset.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "data/tables.h"
#include "logic/reset.h"
#include "support/admin_shell.h"
#include "support/company.h"
#include "support/qt_app.h"
#include "testkit/files.h"

namespace zentor::ui::admin {
namespace {

using logic::testing::addRecord;

// Gives each test a fresh scratch company. The counters are set to 17, 8, 3, 42 and 2. It also
// holds one article with sales 3.0, customer 1 with sales 50.0 and an account, one invoice order
// already marked as transferred, with one position, and the sales file for 2025.
struct Rig {
  Rig() {
    zentor::testing::ensureApplication();
    data::DBKRS krs(company.ctx.env);
    // The counters sit on the first record, which must be locked before the puts and committed
    // after them.
    EXPECT_TRUE(krs.ok() && krs->goTop().ok() && krs->lock());
    const std::pair<const char*, int> counters[] = {{"AUNR", 17}, {"LSNR", 8}, {"ANNR", 3}, {"RENR", 42}, {"GUNR", 2}};
    for (const auto& [f, n] : counters) EXPECT_TRUE(krs->put(f, dbf::Value(n)).ok());
    EXPECT_TRUE(krs->commit().ok());
    data::DBART art(company.ctx.env);
    addRecord(art.table(), {{"ARTNR", 1}, {"VKMENGE", 3.0}});
    data::DBKND knd(company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 1}, {"UMSBTO", 50.0}, {"FIBU", 20001}});
    data::DBAKO ako(company.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", 1}, {"KNDNR", 1}, {"TYP", "R"}, {"FIBU_DONE", dbf::Value::logical(true)}});
    data::DBAPO apo(company.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", 1}, {"ARTNR", 1}});
    // The year "2025" gives the sales file UMS2025.DBF that the tests look for in the data
    // directory.
    data::DBUMS ums(company.ctx.env, true, false, nullptr, 0, "2025");
    addRecord(ums.table(), {{"AUFTRAG", 1}});
  }
  // Opens a new table object on each call, so the result is what is stored, not what the dialog
  // shows. It reads the first record, which is where the rig wrote the counters.
  double counter(const char* field) {
    data::DBKRS krs(company.ctx.env);
    krs->goTop();
    return krs->getNumber(field);
  }
  // The notice must match exactly, including the fixed backup folder below Sicherung in the
  // program directory.
  std::string backupNotice() const {
    return "Die Daten wurden vorher gesichert in " + company.install.programDir + "Sicherung/20250315_1";
  }

  logic::testing::Company company;
  base::RecordingMessageService messages;
};

// Checks the captions and the stored counters the dialog opens with. Then it starts a run with no
// option checked, which changes only the counter that was edited.
TEST(ResetDialog, OpensWithTheStoredCountersAndStartRewritesThem) {
  Rig rig;
  DLGRESET dialog(rig.company.ctx, rig.messages);
  dialog.POSTINIT();
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(dialog.windowTitle(), "Lumo-Zentor: Daten rücksetzen");
  EXPECT_EQ(dialog.TXTINTRO1->text(), "Auf anderen PCs darf dabei nicht im Programm");
  EXPECT_EQ(dialog.TXTINTRO2->text(), "gearbeitet werden!");
  const std::pair<const char*, const char*> captions[] = {{"TXTAUNR", "letzte Auftragsnummer"},
                                                          {"TXTLSNR", "letzte Lieferscheinnummer"},
                                                          {"TXTANNR", "letzte Angebotsnummer"},
                                                          {"TXTRENR", "letzte Rechnungsnummer"},
                                                          {"TXTGUNR", "letzte Gutschriftennummer"}};
  for (const auto& [name, text] : captions) {
    auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
    ASSERT_NE(label, nullptr) << name;
    EXPECT_EQ(label->text(), QString::fromUtf8(text));
  }
  EXPECT_EQ(dialog.CHKART->text(), "Artikelumsätze rücksetzen?");
  EXPECT_EQ(dialog.CHKKND->text(), "Kundenumsätze rücksetzen?");
  EXPECT_EQ(dialog.CHKFIBU->text(), "Fibuüberleitung rücksetzen?");
  EXPECT_EQ(dialog.CHKAKO->text(), "Aufträge und Positionen löschen?");
  EXPECT_EQ(dialog.CHKUMS->text(), "Jahresumsatzdateien löschen?");
  EXPECT_EQ(dialog.pshOk->text(), "&Start");
  EXPECT_EQ(dialog.pshCancel->text(), "&Abbruch");
  EXPECT_EQ(dialog.SLEAUNR->number(), 17);
  EXPECT_EQ(dialog.SLELSNR->number(), 8);
  EXPECT_EQ(dialog.SLEANNR->number(), 3);
  EXPECT_EQ(dialog.SLERENR->number(), 42);
  EXPECT_EQ(dialog.SLEGUNR->number(), 2);
  for (QCheckBox* b : {dialog.CHKART, dialog.CHKKND, dialog.CHKFIBU, dialog.CHKAKO, dialog.CHKUMS})
    EXPECT_FALSE(b->isChecked());

  // "letzte Rechnungsnummer" 0: the next invoice is number 1; nothing else changes.
  dialog.SLERENR->setNumber(0);
  // The dialog stays open after the run and reports "fertig ..."; only Abbruch closes it.
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.TXTWORK->text(), "fertig ...");
  EXPECT_EQ(rig.counter("AUNR"), 17);
  EXPECT_EQ(rig.counter("RENR"), 0);
  EXPECT_EQ(rig.counter("GUNR"), 2);
  // A run with no option checked still takes a backup: the only message is the information notice
  // naming it.
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  EXPECT_EQ(rig.messages.messages[0].text, rig.backupNotice());
  EXPECT_EQ(rig.messages.messages[0].title, "Daten rücksetzen");
  EXPECT_EQ(rig.messages.messages[0].kind, base::MessageKind::kInformation);
  // With the order and year-file options left unchecked, both tables are still there.
  EXPECT_TRUE(testkit::fileExists(rig.company.install.dataDir + "AKO.DBF"));
  EXPECT_TRUE(testkit::fileExists(rig.company.install.dataDir + "UMS2025.DBF"));
  QTest::mouseClick(dialog.pshCancel, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
}

TEST(ResetDialog, EachOptionSaysSoWhenAnotherWorkstationHoldsItsTableAndNothingIsReset) {
  struct Case {
    const char* held;
    std::vector<std::string> messages;  // before the backup notice
  };
  // One held table can block more than one option. Holding KND.DBF blocks both the customer sales
  // and the transfer, and holding AKO.DBF blocks both the transfer and the deletion of orders.
  // Each blocked option adds its own message.
  const Case cases[] = {
      {"ART.DBF", {"Artikelumsätze können nicht rückgesetzt werden"}},
      {"KND.DBF", {"Kundenumsätze können nicht rückgesetzt werden", "Fibuüberleitung kann nicht rückgesetzt werden"}},
      {"AKO.DBF",
       {"Fibuüberleitung kann nicht rückgesetzt werden", "Aufträge und Positionen können nicht gelöscht werden"}},
      {"UMS2025.DBF", {"Es konnten nicht alle Jahresumsatzdateien gelöscht werden"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.held);
    Rig rig;
    // The session's own open tables are closed first, so the holder set up below is the only one
    // on the file.
    rig.company.install.session.closeAll();
    // KND.DBF lies in the program directory; the other tables lie in the data directory.
    const std::string held =
        (std::string(k.held) == "KND.DBF" ? rig.company.install.programDir : rig.company.install.dataDir) + k.held;
    // Read before the run, because the dialog is told to set this counter to 0; after the refusal
    // it must still hold this value.
    const auto aunr = rig.counter("AUNR");
    logic::testing::TableHeldElsewhere other(held);
    ASSERT_TRUE(other.holding());

    DLGRESET dialog(rig.company.ctx, rig.messages);
    dialog.POSTINIT();
    dialog.show();
    // Every box starts unchecked, so one click each turns all options on.
    for (QCheckBox* b : {dialog.CHKART, dialog.CHKKND, dialog.CHKFIBU, dialog.CHKAKO, dialog.CHKUMS})
      QTest::mouseClick(b, Qt::LeftButton);
    dialog.SLEAUNR->setNumber(0);
    QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
    EXPECT_EQ(other.release(), 0);

    // Each option that cannot run says so, then the run is refused as a whole: nothing reset, the
    // counters included, and no backup taken.
    std::vector<std::string> expected = k.messages;
    // Whatever the case, the last message is the refusal of the whole run, and it is of the error
    // kind.
    expected.push_back(logic::kResetTablesBusy);
    EXPECT_EQ(rig.messages.texts(), expected);
    for (const base::Message& m : rig.messages.messages) EXPECT_EQ(m.title, "Daten rücksetzen");
    ASSERT_FALSE(rig.messages.messages.empty());
    EXPECT_EQ(rig.messages.messages.back().kind, base::MessageKind::kError);
    EXPECT_EQ(dialog.TXTWORK->text(), "fertig ...");
    EXPECT_EQ(rig.counter("AUNR"), aunr);
    // The held file was not deleted, although its option was checked.
    EXPECT_TRUE(testkit::fileExists(held));
  }
}

TEST(ResetDialog, ABackupThatCannotBeTakenStopsTheRun) {
  Rig rig;
  // A plain file named Sicherung takes the place of the backup folder, so the backup cannot be
  // written.
  testkit::writeFile(rig.company.install.programDir + "Sicherung", "kein Ordner");
  const std::string ako = testkit::readFile(rig.company.install.dataDir + "AKO.DBF");
  DLGRESET dialog(rig.company.ctx, rig.messages);
  dialog.POSTINIT();
  dialog.show();
  dialog.SLEAUNR->setNumber(0);
  dialog.CHKAKO->setValue(true);
  QTest::mouseClick(dialog.pshOk, Qt::LeftButton);
  ASSERT_EQ(rig.messages.messages.size(), 1u);
  const base::Message& m = rig.messages.messages[0];
  // A prefix check (`rfind` at position 0); the text after the opening bracket is not fixed by the
  // test.
  EXPECT_EQ(m.text.rfind("Die Daten konnten nicht gesichert werden, es wurde nichts verändert (", 0), 0u) << m.text;
  EXPECT_EQ(m.title, "Daten rücksetzen");
  EXPECT_EQ(m.kind, base::MessageKind::kError);
  EXPECT_EQ(dialog.TXTWORK->text(), "fertig ...");
  // Neither the counter nor the order table changed, although both were asked for.
  EXPECT_EQ(rig.counter("AUNR"), 17);
  EXPECT_EQ(testkit::readFile(rig.company.install.dataDir + "AKO.DBF"), ako);
}

TEST(ResetDialog, TheMenuCommandOpensIt) {
  Rig rig;
  // The DORESET marker must exist before the shell is built, since the shell fixes its menu then.
  testkit::writeFile(rig.company.install.programDir + "DORESET", "");
  auto window = testing::adminShell(rig.company, rig.messages);
  QString shown;
  // Runs once the modal dialog's event loop is going. It reads the invoice counter and cancels, so
  // that `runCommand` can return.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<DLGRESET*>(w); d && d->isVisible()) {
        shown = d->SLERENR->text();
        d->PSHCANCEL();
      }
    }
  });
  ASSERT_TRUE(window->runCommand("MNUSHELL_RESET"));
  // Trimmed because the field's text may be padded around the 42.
  EXPECT_EQ(shown.trimmed(), "42");
}

}  // namespace
}  // namespace zentor::ui::admin
