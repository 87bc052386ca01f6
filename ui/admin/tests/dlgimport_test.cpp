// The customer import dialog through its controls: what it shows on opening, the file choice, a
// run with its list rows and the copy it names, the stop button, and each refusal with its exact
// text; and both administration dialogs reached through their menu commands.
#include "ui/admin/dlgimport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <filesystem>

#include "data/tables.h"
#include "support/company.h"
#include "support/import_file.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "ui/admin/admin_commands.h"

namespace zentor::ui::admin {
namespace {

using logic::testing::addRecord;
using logic::testing::importRecord;

// Builds the opening record of an import file: a single field passed to importRecord. The "only a
// header" refusal shows that a file holding nothing but this record is rejected as not being a
// customer file.
std::string header() { return importRecord({{1, "KOPF"}}); }

// Builds one customer record. Only the surname slot (zuname) and the place slot (ort) vary, so
// rows can be told apart by those two. An empty zuname gives a record that the import lists and
// stores nothing for: three records lead to two rows in ImportsListsAndNamesTheCopy.
std::string customer(const std::string& zuname, const std::string& ort = "Graz") {
  return importRecord({{2, "Anna"}, {3, zuname}, {4, "Frau"}, {6, "Hauptstraße 1"}, {7, ort}});
}

// Each test gets its own company. "today" is fixed, so the backup folder name can be predicted.
// Customer group 2 is written to the INI, and the import copies it into KGRNR of each new
// customer.
struct Fixture {
  Fixture() {
    // A QApplication has to exist before any QWidget is built, so this comes before the dialog is
    // made.
    zentor::testing::ensureApplication();
    company.today = dbf::Date::fromYmd(2009, 3, 31);
    company.ini->WRITESTRING("SONSTIGES", "Kundengruppe", "2");
  }
  // Each call overwrites the same KUNDEN.DAT in the program directory and returns its path, which
  // the tests put into SLEKUNDEN.
  std::string importFile(const std::string& bytes) {
    const std::string path = company.install.programDir + "KUNDEN.DAT";
    testkit::writeFile(path, bytes);
    return path;
  }
  // Every test gets the dialog through here, so POSTINIT has always run before any control is read
  // or clicked.
  std::unique_ptr<DLGIMPORT> open() {
    auto d = std::make_unique<DLGIMPORT>(company.ctx, messages);
    d->POSTINIT();
    return d;
  }
  // Reads the first six columns of each top-level row, one per caption, so a whole row can be
  // compared with a single QStringList.
  std::vector<QStringList> rows(DLGIMPORT& d) {
    std::vector<QStringList> out;
    for (int i = 0; i < d.LVWDATA->topLevelItemCount(); ++i) {
      QStringList cells;
      for (int c = 0; c < 6; ++c) cells << d.LVWDATA->topLevelItem(i)->text(c);
      out.push_back(cells);
    }
    return out;
  }
  // Opens a new DBKND handle on every call and counts records from goTop to eof, so each count is
  // taken after whatever the dialog did.
  uint32_t customers() {
    data::DBKND knd(company.ctx.env);
    uint32_t n = 0;
    for (knd->goTop(); !knd->eof(); knd->skip(1)) ++n;
    return n;
  }

  logic::testing::Company company;
  base::RecordingMessageService messages;
};

TEST(DlgImport, OpensWithTheDefaultFileAndZapTicked) {
  Fixture f;
  auto d = f.open();
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Lumo-Zentor: Import Kunden"));
  EXPECT_EQ(d->SLEKUNDEN->text(), QStringLiteral("c:\\kelmo\\kunden\\kunden.dat"));
  EXPECT_FALSE(d->SLEKUNDEN->isEnabled());
  EXPECT_TRUE(d->CHKZAP->isChecked());
  EXPECT_EQ(d->CHKZAP->text(), QString::fromUtf8("vorher löschen?"));
  EXPECT_EQ(d->pshOk->text(), QStringLiteral("Start"));
  EXPECT_EQ(d->PSHKUNDEN->text(), QStringLiteral("..."));
  const QStringList captions = {"KndNr", "Anrede", "Vorname", "Name", "Strasse", "Ort"};
  ASSERT_EQ(d->LVWDATA->columnCount(), 6);
  for (int c = 0; c < 6; ++c) {
    EXPECT_EQ(d->LVWDATA->headerItem()->text(c), captions[c]);
    // Each column must be at least as wide as its caption drawn in the header's font.
    EXPECT_GE(d->LVWDATA->columnWidth(c), d->LVWDATA->header()->fontMetrics().horizontalAdvance(captions[c]));
  }
  // A name of 16 characters fits its column.
  EXPECT_GE(d->LVWDATA->columnWidth(3),
            d->LVWDATA->fontMetrics().horizontalAdvance(QStringLiteral("Huber-Oberländer")));

  // chooseFile replaces the file dialog. A returned path goes into SLEKUNDEN, and an empty string
  // leaves the field as it was.
  d->chooseFile = [](QWidget*) { return QStringLiteral("/daten/alt/KUNDEN.DAT"); };
  d->PSHKUNDEN->click();
  EXPECT_EQ(d->SLEKUNDEN->text(), QStringLiteral("/daten/alt/KUNDEN.DAT"));
  d->chooseFile = [](QWidget*) { return QString(); };  // cancelled: the path stays
  d->PSHKUNDEN->click();
  EXPECT_EQ(d->SLEKUNDEN->text(), QStringLiteral("/daten/alt/KUNDEN.DAT"));
}

// Customer 7 exists beforehand. CHKZAP is ticked when the dialog opens, so the run discards
// customer 7: the count ends at 2, not 3, and numbering starts again at 1. The number is
// right-aligned to width 5, giving "    1". The record with an empty surname produces no row.
TEST(DlgImport, ImportsListsAndNamesTheCopy) {
  Fixture f;
  {
    data::DBKND knd(f.company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", dbf::Value(7)}, {"ZUNAME", dbf::Value("Alt")}});
  }
  auto d = f.open();
  d->SLEKUNDEN->setText(
      QString::fromStdString(f.importFile(header() + customer("Huber") + customer("") + customer("Größer", "Wien"))));
  d->pshOk->click();
  // If a message did arrive, the streamed text shows the first one, so the failure names the
  // refusal.
  EXPECT_EQ(f.messages.messages.size(), 0u) << (f.messages.texts().empty() ? "" : f.messages.texts()[0]);
  const std::vector<QStringList> expected = {
      {"    1", "Frau", "Anna", "Huber", QString::fromUtf8("Hauptstraße 1"), "Graz"},
      {"    2", "Frau", "Anna", QString::fromUtf8("Größer"), QString::fromUtf8("Hauptstraße 1"), "Wien"}};
  EXPECT_EQ(f.rows(*d), expected);
  EXPECT_EQ(f.customers(), 2u);
  // The backup path is the program directory, then "Sicherung/", then the fixed day as YYYYMMDD,
  // then an underscore. Whatever follows the underscore is not checked.
  EXPECT_TRUE(d->TXTSICHERUNG->text().startsWith(QString::fromUtf8("Die Daten wurden vorher gesichert in ") +
                                                 QString::fromStdString(f.company.install.programDir) +
                                                 QStringLiteral("Sicherung/20090331_")));
  EXPECT_FALSE(d->TXTSICHERUNG->isHidden());
  EXPECT_EQ(d->pshOk->text(), QStringLiteral("Start"));
  {
    data::DBKND knd(f.company.ctx.env);
    ASSERT_TRUE(knd->goTop().ok());
    // The first stored customer carries the group number the fixture wrote into the INI.
    EXPECT_EQ(knd->getNumber("KGRNR"), 2);
  }

  // Unticked, a second run adds behind the numbers there are and takes no copy.
  f.messages.clear();
  // With CHKZAP unticked, nothing is deleted, so numbering continues after the two stored
  // customers and the first new row is "    3". No copy is taken, so the label is emptied and
  // hidden.
  d->CHKZAP->setChecked(false);
  d->pshOk->click();
  ASSERT_EQ(f.messages.texts(), std::vector<std::string>{});
  EXPECT_EQ(f.rows(*d).front().front(), QStringLiteral("    3"));
  EXPECT_TRUE(d->TXTSICHERUNG->text().isEmpty());
  EXPECT_TRUE(d->TXTSICHERUNG->isHidden());
  EXPECT_EQ(f.messages.messages.size(), 0u);
}

// afterCustomer runs after each stored customer. A second click on pshOk during the run asks it to
// stop. The stop is requested after the second customer, so exactly two rows and two records
// remain. The caption reads "Abbruch" while running and goes back to "Start" afterwards.
TEST(DlgImport, TheStartButtonStopsTheRunningImport) {
  Fixture f;
  auto d = f.open();
  std::string bytes = header();
  for (int i = 0; i < 5; ++i) bytes += customer("Kunde " + std::to_string(i));
  d->SLEKUNDEN->setText(QString::fromStdString(f.importFile(bytes)));
  QString captionWhileRunning;
  int seen = 0;
  d->afterCustomer = [&] {
    captionWhileRunning = d->pshOk->text();
    if (++seen == 2) d->pshOk->click();
  };
  d->pshOk->click();
  EXPECT_EQ(captionWhileRunning, QStringLiteral("Abbruch"));
  EXPECT_EQ(d->pshOk->text(), QStringLiteral("Start"));
  EXPECT_EQ(f.rows(*d).size(), 2u);
  EXPECT_EQ(f.customers(), 2u);
  ASSERT_TRUE(d->lastRun().has_value());
  EXPECT_TRUE(d->lastRun()->stopped);
  EXPECT_TRUE(f.messages.messages.empty());
}

// Each case starts from a fresh fixture and a valid file, then arrange breaks exactly one
// precondition. Every refusal must give one error titled "Kundenimport", store no customer and
// leave the caption at "Start".
TEST(DlgImport, RefusalsSayWhyInTheirOwnWords) {
  struct Case {
    const char* what;
    std::function<void(Fixture&, DLGIMPORT&)> arrange;
    std::string text;
  };
  const Case cases[] = {
      {"orders exist",
       [](Fixture& f, DLGIMPORT&) {
         // A single order record in DBAKO is enough to block the import.
         data::DBAKO ako(f.company.ctx.env);
         addRecord(ako.table(), {{"AUFTRAG", dbf::Value(1)}});
       },
       "Import nicht möglich - bereits Aufträge erfaßt"},
      {"the default file is not there",
       [](Fixture&, DLGIMPORT& d) { d.SLEKUNDEN->setText("c:\\kelmo\\kunden\\kunden.dat"); },
       "Importdatei kann nicht geöffnet werden"},
      {"only a header",
       [](Fixture& f, DLGIMPORT& d) { d.SLEKUNDEN->setText(QString::fromStdString(f.importFile(header()))); },
       "Es scheint sich nicht um eine Kundendatei zu handeln"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Fixture f;
    auto d = f.open();
    // The valid file is set before arrange runs, so only what arrange changes can cause the
    // refusal.
    d->SLEKUNDEN->setText(QString::fromStdString(f.importFile(header() + customer("Huber"))));
    k.arrange(f, *d);
    d->pshOk->click();
    ASSERT_EQ(f.messages.messages.size(), 1u);
    EXPECT_EQ(f.messages.messages[0].text, k.text);
    EXPECT_EQ(f.messages.messages[0].title, "Kundenimport");
    EXPECT_EQ(f.messages.messages[0].kind, base::MessageKind::kError);
    EXPECT_EQ(f.customers(), 0u);
    EXPECT_EQ(d->pshOk->text(), QStringLiteral("Start"));
  }
}

// Rival works on the same company through a second context. While "held" keeps the customer table
// open there, the import cannot open it exclusively. Customer 7 surviving (a count of 1) shows the
// existing data was left alone.
TEST(DlgImport, RefusedWhileAnotherStationHasTheCustomers) {
  Fixture f;
  {
    data::DBKND knd(f.company.ctx.env);
    addRecord(knd.table(), {{"KNDNR", dbf::Value(7)}});
  }
  logic::testing::Company::Rival other(f.company);
  data::DBKND held(other.ctx.env);
  ASSERT_TRUE(held.ok());
  auto d = f.open();
  d->SLEKUNDEN->setText(QString::fromStdString(f.importFile(header() + customer("Huber"))));
  d->pshOk->click();
  EXPECT_EQ(f.messages.texts(), std::vector<std::string>{"Kundendatei kann nicht exklusiv geöffnet werden"});
  EXPECT_EQ(f.customers(), 1u);
}

// Returns the shown top-level widget with that objectName, or nullptr if none is visible.
QWidget* visibleDialog(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

TEST(AdminMenu, ImportAndDeletionOpenTheirDialogs) {
  Fixture f;
  shell::ShellSetup setup;
  setup.programDir = f.company.install.programDir;
  setup.dataDir = f.company.install.dataDir;
  setup.markerIcon = std::filesystem::path(f.company.install.programDir) / "no-marker" / "LUMO.ICO";
  setup.companyName = QStringLiteral("Muster GmbH");
  setup.dataVersion = [] { return QStringLiteral("1.5"); };
  setup.messages = &f.messages;
  setup.openUrl = [](const QUrl&) { return false; };
  shell::STANDARDSHELLWINDOW window(setup);
  // The two menu commands below only exist on the window after this registration.
  registerAdminCommands(window, f.company.ctx, f.messages);
  for (const auto& [command, dialog] :
       {std::pair{"MNUSHELL_IMPORT", "DLGIMPORT"}, {"MNUSHELL_AKO_DELETE", "DLGDELETE"}}) {
    SCOPED_TRACE(command);
    QString title;
    // The check is queued with a zero-delay timer before runCommand, so it fires once the dialog
    // is showing. It records the title and rejects the dialog, which lets runCommand return. The
    // init-capture copies "dialog" because a lambda cannot capture a structured binding before
    // C++20.
    QTimer::singleShot(0, [&, name = dialog] {
      if (auto* d = qobject_cast<QDialog*>(visibleDialog(name))) {
        title = d->windowTitle();
        d->reject();
      }
    });
    ASSERT_TRUE(window.runCommand(command));
    // If the dialog was never found, title stays empty, and the streamed text shows it.
    EXPECT_TRUE(title.startsWith(QStringLiteral("Lumo-Zentor: "))) << title.toStdString();
  }
  EXPECT_TRUE(f.messages.messages.empty());
}

}  // namespace
}  // namespace zentor::ui::admin
