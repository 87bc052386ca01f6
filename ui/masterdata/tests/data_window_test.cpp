// The data window states on the article-group window: new, edit, delete, Enter/Esc, double
// click, the record commands, locks held by a rival process, closing, and the browse menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "data/tables.h"
#include "support/window_fixture.h"
#include "ui/masterdata/dta_fdt.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::masterdata {
namespace {

using logic::testing::addRecord;
using testing::focusName;
using testing::liveRecords;
using testing::press;
using testing::WindowFixture;

// The seven record-level commands. Close and Help are left out on purpose, because they stay
// enabled while a record is being entered and are checked on their own.
const int kRecordIds[] = {ui::shell::kCmdNew,     ui::shell::kCmdEdit,         ui::shell::kCmdDelete,
                          ui::shell::kCmdGoTop,   ui::shell::kCmdSkipPrevious, ui::shell::kCmdSkipNext,
                          ui::shell::kCmdGoBottom};

// Writes the groups through a separate table object on the fixture's environment before any window
// is opened, so the window finds them when it loads its list.
void addGroups(WindowFixture& f, std::initializer_list<std::pair<int, const char*>> groups) {
  data::DBAGR agr(f.company.ctx.env);
  for (auto [nr, txt] : groups) addRecord(agr.table(), {{"AGRNR", nr}, {"TXT", txt}});
}

// Returns false at the first command whose state differs, so the result is true only when all
// seven agree. Passing false therefore proves every record command is disabled, not just one of
// them.
bool recordCommandsEnabled(ui::shell::MYDATAWINDOW& w, bool enabled) {
  for (int id : kRecordIds) {
    if (w.command(id)->isEnabled() != enabled) return false;
  }
  return true;
}

// On an empty table, Edit and Delete must leave the window browsing (nRecNo 0). They must not ask
// the delete question or show any other message.
TEST(DataWindow, EditAndDeleteOnAnEmptyTableDoNothing) {
  WindowFixture f;
  auto w = f.open<DTAAGR>();
  w->command(ui::shell::kCmdEdit)->trigger();
  EXPECT_EQ(w->nRecNo, 0);
  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(f.messages.messages.empty());
  EXPECT_EQ(w->list()->model()->rowCount(), 0);
}

// nRecNo reads 0 while browsing, -1 while a new record is entered, and the record number while
// editing.
TEST(DataWindow, NewRecordByEnterAndCommandsDisabledMeanwhile) {
  WindowFixture f;
  auto w = f.open<DTAAGR>();
  // Enter in browse state neither saves nor changes the state.
  press(w->list(), Qt::Key_Return);
  EXPECT_EQ(w->nRecNo, 0);

  // New moves the focus to the key field and disables both the list and the record commands,
  // leaving only OK, Close and Help usable.
  w->command(ui::shell::kCmdNew)->trigger();
  EXPECT_EQ(w->nRecNo, -1);
  EXPECT_EQ(focusName(*w), "AGRNR");
  EXPECT_TRUE(recordCommandsEnabled(*w, false));
  EXPECT_TRUE(w->command(ui::shell::kCmdClose)->isEnabled());
  EXPECT_TRUE(w->command(ui::shell::kCmdHelp)->isEnabled());
  EXPECT_FALSE(w->list()->isEnabled());
  EXPECT_TRUE(w->okButton()->isEnabled());

  // Typing "7" into the key and pressing Return in the last field saves the record and returns the
  // window to browsing.
  QTest::keyClicks(w->AGRNR, "7");
  QTest::keyClicks(w->TXT, "Sieben");
  press(w->TXT, Qt::Key_Return);
  EXPECT_TRUE(f.messages.messages.empty()) << f.messages.texts().front();
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_TRUE(recordCommandsEnabled(*w, true));
  // Once saved, the key field stays disabled while browsing.
  EXPECT_FALSE(w->AGRNR->isEnabled());
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 1);
  ASSERT_EQ(w->list()->model()->rowCount(), 1);
  // Number 7 is listed as "07", so the first column shows the key as two digits.
  EXPECT_EQ(w->list()->model()->index(0, 0).data().toString(), "07");
  EXPECT_EQ(w->TXT->value().trimmed(), "Sieben");
  // The save keeps no lock behind: another table object can take it.
  data::DBAGR other(f.company.ctx.env);
  other->goTop();
  EXPECT_TRUE(other->lock());
}

// Esc while adding a record, and Esc while editing one, both return to browsing. The fields show
// the current record again and nothing is written.
TEST(DataWindow, EscCancelsNewAndEditAndRestoresTheRecord) {
  WindowFixture f;
  addGroups(f, {{1, "Eins"}, {2, "Zwei"}});
  auto w = f.open<DTAAGR>();
  EXPECT_EQ(w->TXT->value().trimmed(), "Eins");

  w->command(ui::shell::kCmdNew)->trigger();
  // New clears the text field, so seeing "Eins" after Esc proves the record was reloaded.
  EXPECT_TRUE(w->TXT->value().isEmpty());
  press(w->TXT, Qt::Key_Escape);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(w->TXT->value().trimmed(), "Eins");

  // Edit on the first record gives nRecNo 1.
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_EQ(w->nRecNo, 1);
  EXPECT_FALSE(w->AGRNR->isEnabled());  // the key cannot change while editing
  EXPECT_TRUE(w->TXT->isEnabled());
  EXPECT_EQ(focusName(*w), "TXT");
  w->TXT->setValue("Geändert");
  press(w->TXT, Qt::Key_Escape);
  EXPECT_EQ(w->nRecNo, 0);
  EXPECT_EQ(w->TXT->value().trimmed(), "Eins");
  data::DBAGR other(f.company.ctx.env);
  other->goTop();
  // Only the first four characters are compared, so whatever follows the text in the stored field
  // does not affect the check.
  EXPECT_EQ(other->getString("TXT").substr(0, 4), "Eins");
  EXPECT_TRUE(other->lock());  // cancel released the lock
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(DataWindow, EditSavesByEnterAndDoubleClickStartsEditing) {
  WindowFixture f;
  addGroups(f, {{1, "Eins"}, {2, "Zwei"}});
  auto w = f.open<DTAAGR>();
  // SkipNext moves from record 1 to record 2, which the text field then shows.
  w->command(ui::shell::kCmdSkipNext)->trigger();
  EXPECT_EQ(w->TXT->value().trimmed(), "Zwei");
  const QModelIndex second = w->list()->model()->index(1, 0);
  const QPoint at = w->list()->visualRect(second).center();
  // The single click selects list row 1 (the second record). The double click on the same point
  // then starts editing it, which gives nRecNo 2.
  QTest::mouseClick(w->list()->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(w->list()->viewport(), Qt::LeftButton, {}, at);
  ASSERT_EQ(w->nRecNo, 2);
  w->TXT->setValue("Zwo");
  // Key_Enter saves just as Key_Return does in the new-record test.
  press(w->TXT, Qt::Key_Enter);
  EXPECT_EQ(w->nRecNo, 0);
  data::DBAGR other(f.company.ctx.env);
  other->go(2);
  EXPECT_EQ(other->getString("TXT").substr(0, 3), "Zwo");
  EXPECT_EQ(other->getNumber("AGRNR"), 2);
}

// No answers are queued at first, so the first delete question counts as declined and both records
// remain.
TEST(DataWindow, DeletingTheLastAndTheOnlyRecord) {
  WindowFixture f;
  addGroups(f, {{1, "Eins"}, {2, "Zwei"}});
  auto w = f.open<DTAAGR>();
  // Declined: nothing changes.
  w->command(ui::shell::kCmdGoBottom)->trigger();
  w->command(ui::shell::kCmdDelete)->trigger();
  ASSERT_EQ(f.messages.messages.size(), 1u);
  const base::Message& q = f.messages.messages[0];
  EXPECT_EQ(q.kind, base::MessageKind::kQuestion);
  EXPECT_EQ(q.text, "Soll der Datensatz gelöscht werden?");
  EXPECT_EQ(q.title, "Lumo-Zentor: Artikelgruppen");
  // The delete question is owned by the window itself, unlike the lock messages further down,
  // which have no owner.
  EXPECT_EQ(q.owner, static_cast<void*>(w.get()));
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 2);

  // The last in the order: the new last one is shown.
  f.messages.answers = {true, true};
  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 1);
  EXPECT_EQ(w->TXT->value().trimmed(), "Eins");
  EXPECT_EQ(w->list()->model()->rowCount(), 1);

  // The only one: end of file, empty controls, an empty list.
  w->command(ui::shell::kCmdDelete)->trigger();
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 0);
  EXPECT_TRUE(w->table()->eof());
  EXPECT_TRUE(w->TXT->value().isEmpty());
  EXPECT_TRUE(w->AGRNR->value().trimmed().isEmpty());
  EXPECT_EQ(w->list()->model()->rowCount(), 0);
  EXPECT_EQ(f.messages.messages.size(), 3u);
}

// A rival process holds the lock of record 1 until told to let go.
TEST(DataWindow, RecordLockedByAnotherProcessIsRefused) {
  WindowFixture f;
  addGroups(f, {{1, "Eins"}});
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens the table through its own Rival context instead of the parent's, so the lock
    // belongs to a different process.
    logic::testing::Company::Rival rival(f.company);
    data::DBAGR agr(rival.ctx.env);
    char c = agr.ok() && agr->go(1).ok() && agr->lock() ? 'L' : 'F';
    (void)!write(locked[1], &c, 1);
    (void)!read(release[0], &c, 1);
    // _exit ends the child without running atexit handlers or static destructors, so the child
    // does not run any of the parent's test teardown.
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has reported, so the window is opened only after the lock is held.
  ASSERT_EQ(read(locked[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  auto w = f.open<DTAAGR>();
  // Edit and Delete are both refused while the child holds the lock. Each shows its own titled
  // message, and the record stays in browse state.
  w->command(ui::shell::kCmdEdit)->trigger();
  w->command(ui::shell::kCmdDelete)->trigger();
  (void)!write(release[1], "x", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(w->nRecNo, 0);
  ASSERT_EQ(f.messages.messages.size(), 2u);
  EXPECT_EQ(f.messages.messages[0].text, "Datensatz derzeit gesperrt");
  EXPECT_EQ(f.messages.messages[0].title, "Datensatz bearbeiten");
  EXPECT_EQ(f.messages.messages[0].owner, nullptr);
  EXPECT_EQ(f.messages.messages[1].text, "Datensatz derzeit gesperrt");
  EXPECT_EQ(f.messages.messages[1].title, "Datensatz löschen");
  EXPECT_EQ(liveRecords<data::DBAGR>(f.company.ctx), 1);
  // Once the rival has gone the same window may edit.
  w->command(ui::shell::kCmdEdit)->trigger();
  EXPECT_EQ(w->nRecNo, 1);
  // Closes both ends of both pipes in the parent.
  for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

TEST(DataWindow, OpenedFromTheShellRegistersAndClosingInEditDropsInputAndLock) {
  WindowFixture f;
  addGroups(f, {{1, "Eins"}});
  ui::shell::ShellSetup setup;
  setup.messages = &f.messages;
  setup.companyName = "Test";
  ui::shell::STANDARDSHELLWINDOW shell(setup);
  // Registers the code-table commands, including MNUSHELL_AGR, which opens the article-group
  // window as a child of the shell.
  registerCodeTableCommands(shell, f.company.ctx, f.messages);
  ASSERT_TRUE(shell.runCommand("MNUSHELL_AGR"));
  ASSERT_EQ(shell.childWindows().size(), 1);
  auto* w = qobject_cast<DTAAGR*>(shell.childWindows().front().data());
  ASSERT_NE(w, nullptr);
  w->command(ui::shell::kCmdEdit)->trigger();
  ASSERT_EQ(w->nRecNo, 1);
  w->TXT->setValue("Verworfen");
  // Closing while editing drops the typed text and the lock without asking anything.
  w->command(ui::shell::kCmdClose)->trigger();
  // Runs the events queued by the close before the shell's child list is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(shell.childWindows().isEmpty());
  data::DBAGR other(f.company.ctx.env);
  other->goTop();
  EXPECT_TRUE(other->lock());
  EXPECT_EQ(other->getString("TXT").substr(0, 4), "Eins");
  EXPECT_TRUE(f.messages.messages.empty());
  // Each command opens one more window. Indexes 4 and 5 match the fifth and sixth commands, so the
  // child list keeps the opening order.
  for (const char* cmd :
       {"MNUSHELL_KGR", "MNUSHELL_LND", "MNUSHELL_MWS", "MNUSHELL_TXT", "MNUSHELL_LNDISO", "MNUSHELL_EINHCODE"}) {
    EXPECT_TRUE(shell.runCommand(cmd)) << cmd;
  }
  ASSERT_EQ(shell.childWindows().size(), 6);
  EXPECT_NE(qobject_cast<DTALNDISO*>(shell.childWindows()[4].data()), nullptr);
  EXPECT_NE(qobject_cast<DTAEINHCODE*>(shell.childWindows()[5].data()), nullptr);
}

// The menu's Firmendaten, Artikel / Verwalten and Kunden / Verwalten open their windows: the
// article window with the program's price colours, the company data as a dialog over the shell
// that refreshes the printer list.
TEST(DataWindow, MasterDataCommandsOpenTheirWindows) {
  WindowFixture f;
  ui::shell::ShellSetup setup;
  setup.messages = &f.messages;
  setup.companyName = "Test";
  ui::shell::STANDARDSHELLWINDOW shell(setup);
  // A fixed printer source with a single default printer named "Kontor".
  os::FixedPrinterSource printers({{.name = "Kontor", .isDefault = true}});
  std::vector<std::string> gaDrucker;
  MasterDataSetup md;
  md.printers = &printers;
  md.gaDrucker = &gaDrucker;
  md.grossColour = QColor(0, 0, 200);
  registerMasterDataCommands(shell, f.company.ctx, f.messages, md);

  ASSERT_TRUE(shell.runCommand("MNUSHELL_ART"));
  ASSERT_TRUE(shell.runCommand("MNUSHELL_KND"));
  ASSERT_TRUE(shell.runCommand("MNUSHELL_AGR"));
  ASSERT_EQ(shell.childWindows().size(), 3);
  auto* articles = qobject_cast<DTAART*>(shell.childWindows()[0].data());
  ASSERT_NE(articles, nullptr);
  // No BtoNto in the settings: gross prices, in the colour handed in.
  EXPECT_EQ(articles->TXTVKP->palette().color(QPalette::WindowText), QColor(0, 0, 200));
  EXPECT_NE(qobject_cast<DTAKND*>(shell.childWindows()[1].data()), nullptr);

  bool opened = false;
  // runCommand for the company data does not return until the dialog is closed, since opened is
  // checked right after it. This zero timer runs inside that wait, finds the visible dialog among
  // the top-level widgets, records its title and cancels it.
  QTimer::singleShot(0, [&opened] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (auto* d = qobject_cast<DTAFDT*>(top); d && d->isVisible()) {
        opened = d->windowTitle() == QStringLiteral("Lumo-Zentor: Firmendaten");
        d->PSHCANCEL();
      }
    }
  });
  ASSERT_TRUE(shell.runCommand("MNUSHELL_FDT"));
  EXPECT_TRUE(opened);
  // The printer list is filled from the source even though the dialog was cancelled.
  EXPECT_EQ(gaDrucker, std::vector<std::string>({"Kontor"}));
  EXPECT_EQ(shell.childWindows().size(), 3);  // a dialog, not one of the shell's data windows
  EXPECT_TRUE(f.messages.messages.empty());
}

TEST(DataWindow, BrowseMenuTextsKeysAndToolTips) {
  WindowFixture f;
  auto w = f.open<DTAAGR>();
  // One expected menu entry: command id, menu text with accelerator and tab-separated key label,
  // shortcut string, and tooltip.
  struct Row {
    int id;
    const char* text;
    const char* key;
    const char* tip;
  };
  const Row rows[] = {
      {ui::shell::kCmdClose, "&Schließen\tALT+F4", "Alt+F4", "Fenster schließen (Alt+F4)"},
      {ui::shell::kCmdGoTop, "Datei&anfang\tSTRG+Home", "Ctrl+Home", "Dateianfang (Strg+Pos1)"},
      {ui::shell::kCmdSkipPrevious, "&Vorgänger", "", "Vorgänger"},
      {ui::shell::kCmdSkipNext, "&Nachfolger", "", "Nachfolger"},
      {ui::shell::kCmdGoBottom, "Datei&ende\tSTRG+End", "Ctrl+End", "Dateiende (Strg+Ende)"},
      {ui::shell::kCmdNew, "Neuer &Datensatz\tF2", "F2", "Neuer Datensatz (F2)"},
      {ui::shell::kCmdEdit, "Datensatz &ändern\tF3", "F3", "Datensatz ändern (F3)"},
      {ui::shell::kCmdDelete, "Datensatz &löschen\tF10", "F10", "Datensatz löschen (F10)"},
      {ui::shell::kCmdHelp, "&Doku\tF1", "F1", "Doku anzeigen"},
      {ui::shell::kCmdAbout, "&Über", "", nullptr},
  };
  for (const Row& r : rows) {
    QAction* a = w->command(r.id);
    ASSERT_NE(a, nullptr) << r.id;
    // The menu text is held in the "menuText" property, separate from the action's tooltip.
    EXPECT_EQ(a->property("menuText").toString(), QString::fromUtf8(r.text));
    // An empty key string yields an empty QKeySequence, so Previous, Next and About must have no
    // shortcut.
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(r.key))) << r.id;
    if (r.tip) {
      EXPECT_EQ(a->toolTip(), QString::fromUtf8(r.tip));
    }
  }
  ASSERT_EQ(w->mdiMenus().size(), 3);
  EXPECT_EQ(w->mdiMenus()[0]->title(), "&Datei");
  EXPECT_EQ(w->mdiMenus()[1]->title(), "&Bearbeiten");
  EXPECT_EQ(w->mdiMenus()[2]->title(), "&Hilfe");
  // The list has 13 entries, but some may be null; the loop below skips those.
  EXPECT_EQ(w->mdiToolBarActions().size(), 13);
  // The toolbar shows images; the texts stay as tips and status texts.
  for (QAction* a : w->mdiToolBarActions()) {
    if (!a) continue;
    SCOPED_TRACE(a->property("id").toInt());
    EXPECT_FALSE(a->icon().isNull());
    EXPECT_FALSE(a->toolTip().isEmpty());
    EXPECT_FALSE(a->statusTip().isEmpty());
    // The icons appear only on the toolbar, not in the menus.
    EXPECT_FALSE(a->isIconVisibleInMenu());
  }
}

}  // namespace
}  // namespace zentor::ui::masterdata
