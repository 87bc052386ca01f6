// The first start's question for the data folder, clicked through its real controls: what it says
// of a folder while the user types, the demo companies or a first company made in a new folder, a
// shared folder taken as it is, the refusals, and the choice remembered per user.
#include "app/start/dlg_datenordner.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "app/installation.h"
#include "app/registry.h"
#include "os/files.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::app::start {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;
using testkit::writeFile;

// A multi-company list with two entries and CRLF line ends.
const char* const kTwoCompanies = "MODUS=MEHRFIRMEN\r\nFIRMA=01;1;Muster GmbH\r\nFIRMA=02;2;Beispiel KG\r\n";

// Records a test failure when the control is missing but still returns null, so callers that go on
// must check.
template <class T>
T* control(QWidget& dialog, const char* name) {
  T* w = dialog.findChild<T*>(QLatin1String(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// One user at one workstation: the user's settings file, the messages, a demo maker that writes a
// company list the way the real one does (it is run for real in DemoByZentorctl below).
struct Workstation {
  ScratchDir home;
  base::RecordingMessageService messages;
  // Every folder passed to the demo maker, in call order.
  std::vector<std::string> demos;
  // What the demo maker returns; it writes the company list only when this is OK.
  base::Status demoResult = base::Status::OK();

  Workstation() { zentor::testing::ensureApplication(); }
  // Lies under the scratch home, so each workstation has its own remembered folder.
  std::string settings() const { return home.file("config/zentor/zentor.conf"); }
  DataFolderSetup setup(const std::string& proposal, const std::string& unreachable = "") {
    DataFolderSetup s;
    s.messages = &messages;
    s.settingsFile = settings();
    s.proposal = proposal;
    s.unreachable = unreachable;
    s.makeDemo = [this](const std::string& dir) {
      demos.push_back(dir);
      if (demoResult.ok()) writeFile(os::withTrailingSeparator(dir) + "FIRMEN.TXT", kTwoCompanies);
      return demoResult;
    };
    return s;
  }
};

// Runs the dialog modally; `act` works on it once it shows and must end it (or leave it to Esc).
std::optional<std::string> runWith(DLGDATENORDNER& dialog, const std::function<void(DLGDATENORDNER&)>& act) {
  // The zero timer fires once exec's event loop runs, with the dialog already shown.
  QTimer::singleShot(0, &dialog, [&] {
    act(dialog);
    if (dialog.isVisible()) dialog.reject();  // a refused Ok leaves it open: close it to end the test
  });
  dialog.exec();
  // Read after exec returns: nullopt after reject, otherwise the accepted folder.
  return dialog.result();
}

void click(DLGDATENORDNER& d, const char* name) {
  // A real mouse click, so a disabled button ignores it just as it would for the user.
  QTest::mouseClick(control<QAbstractButton>(d, name), Qt::LeftButton);
}

// Types `text` key by key; QTest's own typing knows only ASCII, so the umlauts arrive as key events
// that carry their text, as a German keyboard sends them.
void typeText(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 128) {
      QTest::keyClick(w, c.toLatin1());
    } else {
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
  }
}

// Empties the field with select-all and Delete, then types key by key. FOLDERCHANGED therefore
// runs for every intermediate text, and the checks see the state after the last key.
void typeFolder(DLGDATENORDNER& d, const std::string& folder) {
  auto* sle = control<QLineEdit>(d, "SLEORDNER");
  sle->selectAll();
  QTest::keyClick(sle, Qt::Key_Delete);
  typeText(sle, QString::fromStdString(folder));
}

// The proposal names a folder that does not exist, so the missing-folder text appears with the
// demo chosen.
TEST(DlgDatenordner, ControlsTextsAndTheProposal) {
  Workstation ws;
  DLGDATENORDNER dialog(nullptr, ws.setup(ws.home.file("Lumo-Zentor")));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Lumo-Zentor: Datenordner"));
  EXPECT_TRUE(dialog.isModal());
  auto* prompt = control<QLabel>(dialog, "TXTPROMPT");
  auto* note = control<QLabel>(dialog, "TXTHINWEIS");
  auto* folder = control<QLineEdit>(dialog, "SLEORDNER");
  auto* label = control<QLabel>(dialog, "TXTORDNER");
  auto* content = control<QLabel>(dialog, "TXTINHALT");
  auto* demo = control<QRadioButton>(dialog, "RDBDEMO");
  auto* neu = control<QRadioButton>(dialog, "RDBNEU");
  auto* name = control<QLineEdit>(dialog, "SLEFIRMA");
  auto* ok = control<QPushButton>(dialog, "PSHOK");
  auto* cancel = control<QPushButton>(dialog, "PSHCANCEL");
  auto* browse = control<QPushButton>(dialog, "PSHDURCHSUCHEN");
  ASSERT_TRUE(prompt && note && folder && label && content && demo && neu && name && ok && cancel && browse);
  EXPECT_TRUE(prompt->text().startsWith(QStringLiteral("Willkommen bei Lumo-Zentor.")));
  EXPECT_TRUE(note->isHidden());
  EXPECT_EQ(label->text(), QStringLiteral("Daten&ordner:"));
  EXPECT_EQ(label->buddy(), folder);
  EXPECT_EQ(folder->text().toStdString(), ws.home.file("Lumo-Zentor"));
  EXPECT_EQ(content->text(), QString::fromUtf8("Den Ordner gibt es noch nicht; er wird angelegt und erhält:"));
  EXPECT_TRUE(demo->isChecked() && demo->isEnabled());
  EXPECT_TRUE(neu->isEnabled());
  EXPECT_FALSE(name->isEnabled());  // only with "Neue Firma"
  EXPECT_EQ(ok->text(), QStringLiteral("&Ok"));
  EXPECT_TRUE(ok->isDefault());
  EXPECT_EQ(cancel->text(), QStringLiteral("&Abbruch"));
  EXPECT_EQ(browse->text(), QStringLiteral("&Durchsuchen..."));
}

TEST(DlgDatenordner, SaysWhatTheTypedFolderHolds) {
  Workstation ws;
  // The four folders hold a valid list, nothing, an unrelated file, and a lower-case list file
  // without the mode line.
  ScratchDir shared, empty, other, broken;
  writeFile(shared.file("FIRMEN.TXT"), kTwoCompanies);
  writeFile(other.file("brief.odt"), "x");
  // The lower-case file is still taken as the company list, so its loading error becomes the
  // description.
  writeFile(broken.file("firmen.txt"), "FIRMA=01;1;Ohne Modus\r\n");
  struct Case {
    std::string folder;
    std::string text;
    bool demo, neu;
  };
  const Case cases[] = {
      {shared.path(), "Der Ordner enthält die Firmenliste mit 2 Firmen: 01 Muster GmbH, 02 Beispiel KG.", false, false},
      {empty.path(), "Der Ordner ist leer und erhält:", true, true},
      {other.path(),
       "Der Ordner enthält noch keine Firmenliste und erhält eine neue Firma (Demo-Firmen nur in einem leeren "
       "Ordner):",
       false, true},
      {other.file("brief.odt"), "Unter diesem Namen liegt eine Datei, kein Ordner.", false, false},
      {broken.path(),
       "Die Firmenliste FIRMEN.TXT ist unvollständig: Es fehlt die Zeile MODUS=EINZELFIRMA oder MODUS=MEHRFIRMEN.",
       false, false},
      {"/usr/share/zentor", "Dieser Ordner gehört zur Programminstallation und nimmt keine Daten auf.", false, false},
      {"daten", "Bitte geben Sie den vollständigen Pfad an, beginnend mit /.", false, false},
      {"  ", "Bitte geben Sie einen Ordner an.", false, false},
  };
  // One dialog serves all cases, so each case also shows that the enabled states are recomputed
  // from the new folder.
  DLGDATENORDNER dialog(nullptr, ws.setup(""));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    typeFolder(dialog, c.folder);
    EXPECT_EQ(control<QLabel>(dialog, "TXTINHALT")->text().toStdString(), c.text);
    EXPECT_EQ(control<QRadioButton>(dialog, "RDBDEMO")->isEnabled(), c.demo);
    EXPECT_EQ(control<QRadioButton>(dialog, "RDBNEU")->isEnabled(), c.neu);
  }
  // A folder that can only take a new company has that chosen, and its name can be typed.
  typeFolder(dialog, other.path());
  EXPECT_TRUE(control<QRadioButton>(dialog, "RDBNEU")->isChecked());
  EXPECT_TRUE(control<QLineEdit>(dialog, "SLEFIRMA")->isEnabled());
}

TEST(DlgDatenordner, ANewFolderGetsTheDemoAndIsRemembered) {
  Workstation ws;
  // Two levels below home, neither of which exists yet; Ok must create both.
  const std::string folder = ws.home.file("Daten/Lumo-Zentor");
  DLGDATENORDNER dialog(nullptr, ws.setup(folder));
  const auto result = runWith(dialog, [](DLGDATENORDNER& d) { click(d, "PSHOK"); });
  EXPECT_TRUE(ws.messages.texts().empty()) << ws.messages.texts().front();
  // The result carries a trailing slash, while the folder given to the demo maker does not.
  ASSERT_EQ(result, std::optional<std::string>(folder + "/"));
  EXPECT_EQ(ws.demos, std::vector<std::string>{folder});
  EXPECT_EQ(rememberedDataFolder(ws.settings()), result);
}

TEST(DlgDatenordner, ANewCompanyByNameInAFolderWithOtherFiles) {
  Workstation ws;
  ScratchDir folder;
  // The unrelated file makes the folder kOtherFiles, and it must survive the set-up untouched.
  writeFile(folder.file("notiz.txt"), "bleibt");
  DLGDATENORDNER dialog(nullptr, ws.setup(folder.path()));
  const auto result = runWith(dialog, [](DLGDATENORDNER& d) {
    // Clicking the choice enables the name field; the umlaut arrives through typeText's key
    // events.
    click(d, "RDBNEU");
    typeText(control<QLineEdit>(d, "SLEFIRMA"), QString::fromUtf8("Bäckerei Korn"));
    click(d, "PSHOK");
  });
  ASSERT_EQ(result, std::optional<std::string>(folder.dir()));
  EXPECT_TRUE(ws.demos.empty());
  const auto loaded = CompanyRegistry::load(folder.dir());
  ASSERT_TRUE(loaded.ok());
  // The new company is listed as number 01 with the typed name.
  EXPECT_EQ(loaded.registry->displayLines(), std::vector<std::string>{"01 Bäckerei Korn"});
  EXPECT_EQ(testkit::readFile(folder.file("notiz.txt")), "bleibt");
  EXPECT_EQ(rememberedDataFolder(ws.settings()), result);
}

// Two workstations (two users' settings) name one shared folder: both take its companies as they
// are, and nothing in the folder is written.
TEST(DlgDatenordner, EveryWorkstationNamingTheSharedFolderSeesItsCompanies) {
  ScratchDir shared;
  writeFile(shared.file("FIRMEN.TXT"), kTwoCompanies);
  Workstation first, second;
  for (Workstation* ws : {&first, &second}) {
    // Each dialog starts on a proposal under its own home, which typing replaces, so that folder
    // is never created, as checked at the end.
    DLGDATENORDNER dialog(nullptr, ws->setup(ws->home.file("Lumo-Zentor")));
    const auto result = runWith(dialog, [&](DLGDATENORDNER& d) {
      typeFolder(d, shared.path());
      click(d, "PSHOK");
    });
    EXPECT_EQ(result, std::optional<std::string>(shared.dir()));
    EXPECT_EQ(rememberedDataFolder(ws->settings()), result);
    EXPECT_TRUE(ws->demos.empty());
    // The start logic, given only the remembered folder, picks it as kRemembered and reads the
    // same two companies.
    const HomeDecision d = decideProgramDirectory(std::nullopt, "", rememberedDataFolder(ws->settings()));
    EXPECT_EQ(d.source, HomeSource::kRemembered);
    EXPECT_EQ(CompanyRegistry::load(d.directory).registry->displayLines(),
              (std::vector<std::string>{"01 Muster GmbH", "02 Beispiel KG"}));
  }
  // The shared list is unchanged byte for byte.
  EXPECT_EQ(testkit::readFile(shared.file("FIRMEN.TXT")), kTwoCompanies);
  EXPECT_FALSE(fs::exists(first.home.file("Lumo-Zentor")));
}

TEST(DlgDatenordner, RefusesWhatCannotServeAndStaysOpen) {
  ScratchDir dirs;
  writeFile(dirs.file("datei"), "x");
  fs::create_directories(dirs.file("voll"));
  writeFile(dirs.file("voll/notiz.txt"), "x");
  fs::create_directories(dirs.file("kaputt"));
  // A list with the mode line but no company.
  writeFile(dirs.file("kaputt/FIRMEN.TXT"), "MODUS=MEHRFIRMEN\r\n");
  struct Case {
    std::string folder;
    bool newCompany;
    bool demoFails;
    std::string message;
    const char* focus;
  };
  // Each folder is the proposal, so Ok is the only action. The relative-path case compares only
  // the prefix, because its example folder depends on HOME.
  const Case cases[] = {
      {"", false, false, "Bitte geben Sie den Datenordner an.", "SLEORDNER"},
      {"daten/firma", false, false, "Bitte geben Sie den Datenordner mit vollständigem Pfad an, zum Beispiel ",
       "SLEORDNER"},
      {"/usr/share/zentor/daten", false, false,
       "Der Ordner /usr/share/zentor/daten gehört zur Programminstallation. Bitte wählen Sie für die Daten einen "
       "eigenen Ordner.",
       "SLEORDNER"},
      {dirs.file("datei"), false, false, dirs.file("datei") + " ist eine Datei und kein Ordner.", "SLEORDNER"},
      {dirs.file("kaputt"), false, false,
       "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT enthält keine Firma.", "SLEORDNER"},
      {dirs.file("voll"), true, false, "Bitte geben Sie den Namen der neuen Firma an.", "SLEFIRMA"},
      {dirs.file("neu"), false, true, "Die Demo-Firmen können nicht angelegt werden: Platte voll", "SLEORDNER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // A fresh workstation per case keeps the messages and the settings file apart.
    Workstation ws;
    if (c.demoFails) ws.demoResult = base::Status::NoSpace("Platte voll");
    DLGDATENORDNER dialog(nullptr, ws.setup(c.folder));
    QWidget* focused = nullptr;
    const auto result = runWith(dialog, [&](DLGDATENORDNER& d) {
      if (c.newCompany) click(d, "RDBNEU");
      click(d, "PSHOK");
      EXPECT_TRUE(d.isVisible());
      // Captured inside the action, before runWith rejects the dialog that is still open.
      focused = d.focusWidget();
    });
    EXPECT_EQ(result, std::nullopt);
    // Exactly one message, and its text must start with the expected one.
    ASSERT_EQ(ws.messages.messages.size(), 1u);
    EXPECT_EQ(ws.messages.messages[0].text.rfind(c.message, 0), 0u) << ws.messages.messages[0].text;
    EXPECT_EQ(ws.messages.messages[0].title, "Lumo-Zentor");
    // refuse passes no owner widget to the message service.
    EXPECT_EQ(ws.messages.messages[0].owner, nullptr);
    EXPECT_EQ(focused, dialog.findChild<QWidget*>(QLatin1String(c.focus)));
    // A refusal remembers nothing.
    EXPECT_EQ(rememberedDataFolder(ws.settings()), std::nullopt);
  }
}

TEST(DlgDatenordner, TheUnreachableFolderIsNamedAndOfferedAgain) {
  Workstation ws;
  // The unreachable folder wins over the proposal: it appears in the hint and pre-filled as given,
  // slash included.
  DLGDATENORDNER dialog(nullptr, ws.setup(ws.home.file("Lumo-Zentor"), "/mnt/buero/zentor/"));
  auto* note = control<QLabel>(dialog, "TXTHINWEIS");
  EXPECT_FALSE(note->isHidden());
  EXPECT_TRUE(note->text().startsWith(
      QString::fromUtf8("Der zuletzt gewählte Datenordner /mnt/buero/zentor/ ist nicht erreichbar")));
  EXPECT_EQ(control<QLineEdit>(dialog, "SLEORDNER")->text(), QStringLiteral("/mnt/buero/zentor/"));
}

// Ok on the remembered folder that lost its company list sets it up anew only after a Yes: beneath
// a share that is not mounted, new companies would hide from the colleagues' data.
TEST(DlgDatenordner, TheUnreachableFolderIsSetUpAnewOnlyAfterAYes) {
  // Runs once answering No and once answering Yes.
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    Workstation ws;
    // Lies under the scratch home and is never created, so its state is kMissing.
    const std::string gone = ws.home.file("mnt/buero/zentor");
    // The recording message service answers the single question from this list.
    ws.messages.answers = {yes};
    DLGDATENORDNER dialog(nullptr, ws.setup(ws.home.file("Lumo-Zentor"), gone + "/"));
    const auto result = runWith(dialog, [](DLGDATENORDNER& d) { click(d, "PSHOK"); });
    ASSERT_EQ(ws.messages.messages.size(), 1u);
    EXPECT_EQ(ws.messages.messages[0].kind, base::MessageKind::kQuestion);
    EXPECT_EQ(ws.messages.messages[0].text,
              "Im Datenordner " + gone +
                  "/ liegt keine Firmenliste. Ist das Netzlaufwerk nicht verbunden, "
                  "verbinden Sie es bitte zuerst.\n\nSoll der Ordner trotzdem neu eingerichtet werden?");
    // Yes creates the folder and runs the demo. No leaves the dialog open until runWith rejects
    // it, and creates nothing.
    EXPECT_EQ(result, yes ? std::optional<std::string>(gone + "/") : std::nullopt);
    EXPECT_EQ(fs::exists(gone), yes);
    EXPECT_EQ(ws.demos.size(), yes ? 1u : 0u);
  }
}

TEST(DlgDatenordner, BrowsingFillsTheFolderAndCancelRemembersNothing) {
  Workstation ws;
  ScratchDir picked;
  // A "~/" proposal checks that browsing starts at the expanded path.
  DataFolderSetup setup = ws.setup("~/Lumo-Zentor");
  QString startedAt;
  // Replaces the file dialog: it records the start folder and answers with an empty scratch
  // folder.
  setup.browse = [&](QWidget*, const QString& start) {
    startedAt = start;
    return QString::fromStdString(picked.path());
  };
  DLGDATENORDNER dialog(nullptr, std::move(setup));
  const auto result = runWith(dialog, [&](DLGDATENORDNER& d) {
    click(d, "PSHDURCHSUCHEN");
    EXPECT_EQ(control<QLineEdit>(d, "SLEORDNER")->text().toStdString(), picked.path());
    EXPECT_EQ(control<QLabel>(d, "TXTINHALT")->text(), QString::fromUtf8("Der Ordner ist leer und erhält:"));
    click(d, "PSHCANCEL");
  });
  // Started at the expanded proposal, not at its "~" form.
  EXPECT_TRUE(startedAt.endsWith(QStringLiteral("/Lumo-Zentor")) && !startedAt.startsWith('~'))
      << startedAt.toStdString();
  EXPECT_EQ(result, std::nullopt);
  EXPECT_TRUE(ws.demos.empty());
  EXPECT_EQ(rememberedDataFolder(ws.settings()), std::nullopt);
}

// The demo maker of the program runs the zentorctl beside it (for this build's program the build's
// cli/zentorctl).
TEST(DemoByZentorctl, MakesTheDemoWithoutReportCopiesOrSaysWhyNot) {
  ScratchDir dir;
  // ZENTOR_PROGRAM_PATH is the built program, beside which the tool is looked up.
  ASSERT_TRUE(makeDemoWithZentorctl(ZENTOR_PROGRAM_PATH, dir.path()).ok());
  const auto loaded = CompanyRegistry::load(dir.dir());
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded.registry->entries().size(), 2u);
  // The report-suppressing argument leaves the report files out.
  EXPECT_FALSE(os::existsIgnoringCase(dir.dir(), "AUFTRAG.RPT"));

  // A second run into the now filled folder fails, and the tool's standard error becomes the
  // message.
  const base::Status again = makeDemoWithZentorctl(ZENTOR_PROGRAM_PATH, dir.path());
  EXPECT_FALSE(again.ok());
  EXPECT_EQ(again.message(), "zentorctl: " + dir.path() + " is not empty; the demo needs a new or empty directory");

  // An executable path in a folder without the tool gives NotFound naming that folder.
  const base::Status alone = makeDemoWithZentorctl(dir.file("zentor"), dir.file("neu"));
  EXPECT_EQ(alone.message(), "zentorctl fehlt neben dem Programm in " + dir.path());
}

}  // namespace
}  // namespace zentor::app::start
