// The start-up sequence in one process, with the company selection and the event loop replaced:
// which messages appear, whether the selection is asked, what the shell shows, the company switch.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLocale>
#include <QMdiSubWindow>
#include <clocale>
#include <cstring>
#include <deque>
#include <filesystem>

#include "app/installation.h"
#include "app/registry.h"
#include "app/start/app_start.h"
#include "support/qt_app.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"
#include "ui/orders/dtaako.h"

namespace zentor::app::start {
namespace {

namespace fs = std::filesystem;
using testkit::fileExists;
using testkit::writeFile;

// The command id the tests look up in the shell's menu to find the company switch.
constexpr int kCmdFirmenwechsel = 3928;

// A program directory with FIRMEN.TXT, a lock directory, and the pieces of one program run.
struct Installation {
  testkit::ScratchDir program;
  testkit::ScratchDir locks;
  base::RecordingMessageService messages;
  std::deque<std::optional<size_t>> choices;    // answers of the selection, cancel when used up
  std::vector<std::vector<std::string>> asked;  // the lines each selection showed
  // The owner passed to each selection in turn: null at start, and the shell at a switch.
  std::vector<QWidget*> owners;
  // Runs in place of the shell's event loop while the shell is shown. The default does nothing, so
  // START returns as soon as the shell is up.
  std::function<void(ui::shell::STANDARDSHELLWINDOW&)> inShell = [](ui::shell::STANDARDSHELLWINDOW&) {};
  // Counts entries into the shell's loop; 0 means the start stopped before any shell was shown.
  int shellRuns = 0;

  explicit Installation(const std::string& registry) {
    zentor::testing::ensureApplication();
    // An empty registry writes no FIRMEN.TXT at all, which is the "list missing" case rather than
    // an empty file.
    if (!registry.empty()) writeFile(program.dir() + "FIRMEN.TXT", registry);
  }

  // Builds fresh pieces on each call from this object's directories and recorders. The lambdas
  // capture `this`, so the Installation must outlive every APP built from them.
  StartPieces pieces() {
    StartPieces p;
    p.messages = &messages;
    p.programDir = program.dir();
    p.lockDirectory = locks.dir();
    // Only starts with the same lock directory and this key exclude each other; the shell test
    // shares the directory on purpose through lockDirectory.
    p.desktop = "test";
    // A path in the program directory that no test creates.
    p.markerIcon = program.dir() + "no-marker";
    p.chooseCompany = [this](QWidget* owner, const std::vector<std::string>& lines) -> std::optional<size_t> {
      asked.push_back(lines);
      owners.push_back(owner);
      // Once the queued answers are used up, every further selection cancels, and that is how the
      // switch test ends with a cancelled switch.
      if (choices.empty()) return std::nullopt;
      auto c = choices.front();
      choices.pop_front();
      return c;
    };
    p.runShell = [this](ui::shell::STANDARDSHELLWINDOW& shell) {
      ++shellRuns;
      inShell(shell);
    };
    return p;
  }

  int start() {
    APP app(pieces());
    return app.START();
  }
};

// Two companies in multi-company mode; index 0 picks Muster GmbH and index 1 picks Beispiel KG.
const char* const kTwoCompanies = "MODUS=MEHRFIRMEN\r\nFIRMA=01;1;Muster GmbH\r\nFIRMA=02;2;Beispiel KG\r\n";

TEST(Start, MultiCompanyRegistryWithOneEntryStillAsksAndOpensTheShell) {
  Installation inst("MODUS=MEHRFIRMEN\r\nFIRMA=01;1;Muster GmbH\r\n");
  // A multi-company list is always shown, even with one line, so exactly one answer is queued for
  // it.
  inst.choices = {0};
  QString caption;
  bool switchPresent = false;
  inst.inShell = [&](ui::shell::STANDARDSHELLWINDOW& shell) {
    caption = shell.windowTitle();
    switchPresent = shell.menuCommand(kCmdFirmenwechsel) != nullptr;
  };
  // LC_NUMERIC is set to a machine locale before the start, so the check afterwards shows that
  // START itself puts it back to "C".
  std::setlocale(LC_NUMERIC, "C.UTF-8");

  EXPECT_EQ(inst.start(), kExitOk);

  ASSERT_EQ(inst.asked.size(), 1u);
  EXPECT_EQ(inst.asked[0], (std::vector<std::string>{"01 Muster GmbH"}));
  EXPECT_EQ(inst.owners[0], nullptr);  // at start the selection has no owner
  EXPECT_TRUE(inst.messages.messages.empty());
  EXPECT_EQ(inst.shellRuns, 1);
  // The caption is the program name, a colon and the chosen company's name.
  EXPECT_EQ(caption, QString::fromUtf8("Lumo-Zentor: Muster GmbH"));
  EXPECT_TRUE(switchPresent);
  // The fresh company directory was made and prepared.
  EXPECT_TRUE(fileExists(inst.program.dir() + "FIRMA01/FDT.INI"));
  EXPECT_TRUE(fileExists(inst.program.dir() + "FIRMA01/AKO.CDX"));
  // The run-time settings: the C library parses numbers with "." whatever the machine says.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(QLocale().language(), QLocale::German);
}

TEST(Start, SingleCompanyNeitherAsksNorOffersTheSwitch) {
  // In single-company mode the data live in the program directory itself, so FDT.INI is made there
  // and not in a FIRMA01 subdirectory.
  Installation inst("MODUS=EINZELFIRMA\r\nFIRMA=01;1;Muster GmbH\r\n");
  bool switchPresent = true;
  inst.inShell = [&](ui::shell::STANDARDSHELLWINDOW& shell) {
    switchPresent = shell.menuCommand(kCmdFirmenwechsel) != nullptr;
  };
  EXPECT_EQ(inst.start(), kExitOk);
  // No selection is shown, and the switch command is absent from the menu.
  EXPECT_TRUE(inst.asked.empty());
  EXPECT_EQ(inst.shellRuns, 1);
  EXPECT_FALSE(switchPresent);
  EXPECT_TRUE(fileExists(inst.program.dir() + "FDT.INI"));
}

TEST(Start, CancelledSelectionEndsWithoutAnyMessage) {
  // No answer is queued, so the selection cancels: the exit is still kExitOk, no message appears,
  // no shell runs, and no company directory is made.
  Installation inst(kTwoCompanies);
  EXPECT_EQ(inst.start(), kExitOk);
  EXPECT_EQ(inst.asked.size(), 1u);
  EXPECT_TRUE(inst.messages.messages.empty());
  EXPECT_EQ(inst.shellRuns, 0);
  EXPECT_FALSE(fs::exists(inst.program.dir() + "FIRMA01"));
}

TEST(Start, DataFilesInTheProgramDirectoryOfAMultiCompanyInstallationAreRefused) {
  // Each of these names in the program directory of a multi-company installation refuses the
  // start, including a lower-case "fdt.ini", so the check does not depend on one name or on case.
  for (const char* file : {"AGR.DBF", "UMS2025.DBF", "fdt.ini"}) {
    SCOPED_TRACE(file);
    Installation inst(kTwoCompanies);
    writeFile(inst.program.dir() + file, "x");
    // Company 2 is chosen, yet its FDT.INI is never made: the refusal comes before that company is
    // prepared.
    inst.choices = {1};
    EXPECT_EQ(inst.start(), kExitRefused);
    ASSERT_EQ(inst.messages.messages.size(), 1u);
    const base::Message& m = inst.messages.messages[0];
    EXPECT_EQ(m.text, "Datenfiles im Programmverzeichnis");
    EXPECT_EQ(m.title, "ZENTOR");
    EXPECT_EQ(m.icon, base::MessageIcon::kError);
    EXPECT_EQ(m.owner, nullptr);
    EXPECT_EQ(inst.shellRuns, 0);
    EXPECT_FALSE(fileExists(inst.program.dir() + "FIRMA02/FDT.INI"));
  }
}

TEST(Start, MissingOrEmptyRegistryShowsItsMessageAndDoesNotStart) {
  // Three cases: a missing list, a list with its mode but no company, and a company with no mode
  // line.
  const struct {
    const char* registry;
    const char* textStart;
  } cases[] = {
      {"", "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT fehlt"},
      {"MODUS=MEHRFIRMEN\r\n", "Es ist keine Firma eingerichtet: Die Firmenliste FIRMEN.TXT enthält keine Firma."},
      {"FIRMA=01;1;Muster GmbH\r\n", "Die Firmenliste FIRMEN.TXT ist unvollständig"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.registry);
    Installation inst(c.registry);
    EXPECT_EQ(inst.start(), kExitRefused);
    ASSERT_EQ(inst.messages.messages.size(), 1u);
    // rfind with position 0 is a starts-with test, so the message may go on with details after the
    // expected text.
    EXPECT_EQ(inst.messages.messages[0].text.rfind(c.textStart, 0), 0u) << inst.messages.messages[0].text;
    EXPECT_EQ(inst.messages.messages[0].title, "Lumo-Zentor");
    EXPECT_EQ(inst.messages.messages[0].icon, base::MessageIcon::kError);
    EXPECT_TRUE(inst.asked.empty());
    EXPECT_EQ(inst.shellRuns, 0);
  }
}

TEST(Start, ADataDirectoryThatCannotBeMadeIsReportedNotOpened) {
  Installation inst(kTwoCompanies);
  // A plain file named FIRMA01 stands where the company directory must be created, so creating it
  // fails and is reported instead of opening the company.
  writeFile(inst.program.dir() + "FIRMA01", "a file where the directory belongs");
  inst.choices = {0};
  EXPECT_EQ(inst.start(), kExitRefused);
  ASSERT_EQ(inst.messages.messages.size(), 1u);
  EXPECT_NE(inst.messages.messages[0].text.find("Das Datenverzeichnis"), std::string::npos);
  EXPECT_NE(inst.messages.messages[0].text.find("kann nicht angelegt werden"), std::string::npos);
  EXPECT_EQ(inst.shellRuns, 0);
}

// The rival start runs inside the first start's selection, in the same process and with the same
// lock directory, so it competes with a start that holds the lock but has no shell yet.
TEST(Start, ASecondStartIsRefusedWhileTheFirstIsStillInItsSelection) {
  Installation first(kTwoCompanies);
  base::RecordingMessageService secondMessages;
  int secondResult = -1;
  bool secondAsked = false;
  StartPieces p = first.pieces();
  p.chooseCompany = [&](QWidget*, const std::vector<std::string>&) -> std::optional<size_t> {
    StartPieces rival = first.pieces();
    rival.messages = &secondMessages;
    rival.chooseCompany = [&](QWidget*, const std::vector<std::string>&) -> std::optional<size_t> {
      secondAsked = true;
      return 0;
    };
    APP second(rival);
    secondResult = second.START();
    // After the rival has finished, the first start cancels its own selection and ends quietly.
    return std::nullopt;
  };
  APP app(p);
  EXPECT_EQ(app.START(), kExitOk);

  EXPECT_EQ(secondResult, kExitRefused);
  EXPECT_FALSE(secondAsked);
  ASSERT_EQ(secondMessages.messages.size(), 1u);
  const base::Message& m = secondMessages.messages[0];
  EXPECT_EQ(m.text, "Das Programm läuft bereits");
  EXPECT_EQ(m.title, "Lumo-Zentor");
  EXPECT_EQ(m.icon, base::MessageIcon::kError);
  EXPECT_EQ(m.owner, nullptr);

  // The first one has ended and let go: the next start gets as far as its selection.
  EXPECT_EQ(first.start(), kExitOk);
  // Only the one new selection was recorded, because the earlier run used its own chooseCompany
  // and not the Installation's.
  EXPECT_EQ(first.asked.size(), 1u);
  EXPECT_TRUE(first.messages.messages.empty());
}

TEST(Start, ASecondStartIsRefusedWhileTheFirstShowsItsShell) {
  Installation first(kTwoCompanies);
  first.choices = {0};
  Installation second(kTwoCompanies);
  int secondResult = -1;
  first.inShell = [&](ui::shell::STANDARDSHELLWINDOW&) {
    StartPieces rival = second.pieces();
    // The rival shares only the lock directory with the first start; its own program directory and
    // list are complete, so only the lock can refuse it.
    rival.lockDirectory = first.locks.dir();
    secondResult = APP(rival).START();
  };
  EXPECT_EQ(first.start(), kExitOk);
  EXPECT_EQ(secondResult, kExitRefused);
  EXPECT_EQ(second.messages.texts(), (std::vector<std::string>{"Das Programm läuft bereits"}));
  EXPECT_TRUE(second.asked.empty());
}

TEST(Start, CompanySwitchThroughTheMenuChangesTheCaptionAndCancelClosesTheShell) {
  Installation inst(kTwoCompanies);
  inst.choices = {0, 1};  // start: Muster GmbH; first switch: Beispiel KG; second switch: cancel
  // Set after the APP is built and before START, so the shell callback can read the running
  // program's globals.
  APP* program = nullptr;
  std::vector<QString> captions;
  bool visibleAfterCancel = true;
  int16_t firmaAfterSwitch = 0, mandantAfterSwitch = 0;
  std::string dataDirAfterSwitch;
  inst.inShell = [&](ui::shell::STANDARDSHELLWINDOW& shell) {
    captions.push_back(shell.windowTitle());
    QAction* command = shell.menuCommand(kCmdFirmenwechsel);
    ASSERT_NE(command, nullptr);
    // Runs a selection owned by the shell with the second queued answer, 1, which switches the
    // globals and the caption to Beispiel KG.
    command->trigger();
    captions.push_back(shell.windowTitle());
    firmaAfterSwitch = program->globals()->gnFirma;
    mandantAfterSwitch = program->globals()->gnMandant;
    dataDirAfterSwitch = program->globals()->dataDirectory();
    // The window commands follow the company: a code-table window opens over company 2.
    EXPECT_TRUE(shell.runCommand("MNUSHELL_MWS"));
    ASSERT_EQ(shell.mdiArea()->subWindowList().size(), 1);
    // The windows are closed between the checks, so each window count starts from zero.
    shell.mdiArea()->closeAllSubWindows();
    // So does the order window, with the new company's labels (client 2).
    EXPECT_TRUE(shell.runCommand("MNUSHELL_AKO_VERWALTEN"));
    ASSERT_EQ(shell.mdiArea()->subWindowList().size(), 1);
    auto* orders = qobject_cast<ui::orders::DTAAKO*>(shell.mdiArea()->subWindowList().front()->widget());
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->OTPTABAKO->TXTBEDURCH->text(), "Betreff:");
    shell.mdiArea()->closeAllSubWindows();
    // The queue is empty now, so this selection cancels, and a cancelled switch closes the shell
    // instead of keeping the old company.
    command->trigger();
    visibleAfterCancel = shell.isVisible();
  };
  APP run(inst.pieces());
  program = &run;
  EXPECT_EQ(run.START(), kExitOk);

  EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Lumo-Zentor: Muster GmbH"),
                                            QStringLiteral("Lumo-Zentor: Beispiel KG")}));
  // The chosen line "FIRMA=02;2;Beispiel KG" gives company 2, client 2 and the data directory
  // FIRMA02/ under the program directory.
  EXPECT_EQ(firmaAfterSwitch, 2);
  EXPECT_EQ(mandantAfterSwitch, 2);
  EXPECT_EQ(dataDirAfterSwitch, inst.program.dir() + "FIRMA02/");
  EXPECT_TRUE(fileExists(inst.program.dir() + "FIRMA02/FDT.INI"));
  EXPECT_FALSE(visibleAfterCancel);
  // Three selections took place: the start, the switch, and the cancelled switch; the two switches
  // share the same owner.
  ASSERT_EQ(inst.owners.size(), 3u);
  EXPECT_EQ(inst.owners[0], nullptr);
  EXPECT_NE(inst.owners[1], nullptr);  // at a switch the shell owns the selection
  EXPECT_EQ(inst.owners[1], inst.owners[2]);
  EXPECT_TRUE(inst.messages.messages.empty());
}

TEST(CommandLine, HomeIsTheOnlyOption) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> home;
    bool help;
    bool error;
  } cases[] = {
      {{}, std::nullopt, false, false},
      {{"--home", "demo"}, "demo", false, false},
      {{"--home=/opt/z"}, "/opt/z", false, false},
      {{"--help"}, std::nullopt, true, false},
      {{"--home"}, std::nullopt, false, true},
      {{"--home="}, std::nullopt, false, true},
      {{"FIRMA01"}, std::nullopt, false, true},
  };
  // Home is given either as a separate argument or in the "=" form. A missing or empty value and
  // any plain argument set the error text, and "--help" sets only the help flag.
  for (const auto& c : cases) {
    const CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.home, c.home);
    EXPECT_EQ(cl.help, c.help);
    EXPECT_EQ(!cl.error.empty(), c.error);
  }
}

// An installed program: no company list beside it, its report files and help pages under
// share/zentor, the data folder chosen once per user.
struct InstalledProgram {
  // The empty registry means no FIRMEN.TXT is written, so nothing of the Installation's own
  // program directory offers a list.
  Installation inst{""};
  testkit::ScratchDir prefix;          // holds bin/zentor and share/zentor
  testkit::ScratchDir user;            // the user's home with the settings file
  testkit::ScratchDir data;            // the data folder the question sets up
  std::vector<std::string> questions;  // the unreachable folder each question was given
  bool answer = true;

  // Counting directories, the prefix holds eight entries: bin, bin/zentor, share, share/zentor,
  // its reports and help directories, and one file in each of them. The count after the first
  // start checks against exactly this.
  InstalledProgram() {
    fs::create_directories(prefix.file("bin"));
    writeFile(prefix.file("bin/zentor"), "");
    fs::create_directories(prefix.file("share/zentor/reports"));
    fs::create_directories(prefix.file("share/zentor/help"));
    writeFile(prefix.file("share/zentor/reports/AUFTRAG.RPT"), "");
    writeFile(prefix.file("share/zentor/help/index.html"), "");
  }
  std::string settings() const { return user.file(".config/zentor/zentor.conf"); }
  StartPieces pieces() {
    StartPieces p = inst.pieces();
    // With no program directory given, the start must find its data itself: from a list beside the
    // executable, else the remembered folder, else the question.
    p.programDir.clear();
    p.besideProgram = prefix.file("bin/");
    p.executable = prefix.file("bin/zentor");
    p.settingsFile = settings();
    // Receives the folder that could not be reached, or an empty string when none was remembered.
    // On a yes it fills the data folder with a two-company list and remembers it in the settings
    // file, as a real answer would.
    p.chooseDataFolder = [this](const std::string& unreachable) -> std::optional<std::string> {
      questions.push_back(unreachable);
      if (!answer) return std::nullopt;
      writeFile(data.file("FIRMEN.TXT"), kTwoCompanies);
      EXPECT_TRUE(rememberDataFolder(settings(), data.dir()).ok());
      return data.dir();
    };
    return p;
  }
};

TEST(StartInstalled, TheFirstStartAsksForTheDataFolderAndTheNextRemembersIt) {
  InstalledProgram prog;
  std::string programDir, reportDir;
  // The first start picks company 2 from the folder's list, and the second start company 1.
  prog.inst.choices = {1, 0};
  {
    APP app(prog.pieces());
    EXPECT_EQ(app.START(), kExitOk);
    programDir = app.globals()->programDirectory();
    reportDir = app.globals()->reportDirectory;
  }
  EXPECT_EQ(prog.questions, std::vector<std::string>{""});
  EXPECT_EQ(prog.inst.asked.size(), 1u);
  EXPECT_EQ(prog.inst.shellRuns, 1);
  // The data folder becomes the program directory, while the reports are still read from
  // share/zentor/reports under the prefix.
  EXPECT_EQ(programDir, prog.data.dir());
  EXPECT_EQ(reportDir, prog.prefix.file("share/zentor/reports/"));
  EXPECT_TRUE(fileExists(prog.data.file("FIRMA02/FDT.INI")));  // the company chosen in the folder
  // Nothing of the program's own files was written.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(prog.prefix.path()), fs::recursive_directory_iterator()), 8);

  // The next start goes straight to the company selection of the remembered folder.
  APP again(prog.pieces());
  // The remembered folder now holds FIRMEN.TXT, so this start is not asked again and goes straight
  // to its selection.
  EXPECT_EQ(again.START(), kExitOk);
  EXPECT_EQ(prog.questions.size(), 1u);
  EXPECT_EQ(prog.inst.asked.size(), 2u);
  EXPECT_EQ(prog.inst.shellRuns, 2);
}

TEST(StartInstalled, CancelledQuestionEndsQuietlyAndAnUnreachableFolderIsNamed) {
  InstalledProgram prog;
  prog.answer = false;
  {
    APP app(prog.pieces());
    EXPECT_EQ(app.START(), kExitOk);
  }
  EXPECT_TRUE(prog.inst.messages.messages.empty());
  EXPECT_TRUE(prog.inst.asked.empty());
  EXPECT_EQ(prog.inst.shellRuns, 0);

  // A remembered folder without its company list (a share not mounted) is asked for again, named.
  ASSERT_TRUE(rememberDataFolder(prog.settings(), prog.user.file("mnt/buero")).ok());
  {
    APP app(prog.pieces());
    EXPECT_EQ(app.START(), kExitOk);
  }
  // The second question names the remembered but unreachable folder, with a trailing slash added.
  EXPECT_EQ(prog.questions, (std::vector<std::string>{"", prog.user.file("mnt/buero/")}));
}

TEST(StartInstalled, ACompanyListBesideTheProgramOrHomeWinsOverTheDataFolder) {
  InstalledProgram prog;
  ASSERT_TRUE(rememberDataFolder(prog.settings(), prog.data.dir()).ok());
  writeFile(prog.data.file("FIRMEN.TXT"), kTwoCompanies);
  // A single-company list beside the executable takes precedence over the remembered two-company
  // folder, so no selection is shown.
  writeFile(prog.prefix.file("bin/FIRMEN.TXT"), "MODUS=EINZELFIRMA\r\nFIRMA=01;1;Neben dem Programm\r\n");
  std::string programDir;
  {
    APP app(prog.pieces());
    EXPECT_EQ(app.START(), kExitOk);
    programDir = app.globals()->programDirectory();
  }
  EXPECT_EQ(programDir, prog.prefix.file("bin/"));
  EXPECT_TRUE(prog.questions.empty());
  EXPECT_TRUE(prog.inst.asked.empty());  // single company

  StartPieces p = prog.pieces();
  p.programDir = prog.inst.program.dir();  // --home without FIRMEN.TXT: refused as ever, not asked
  APP app(p);
  // An explicit home without a list is refused, and the data-folder question is not used as a
  // fallback.
  EXPECT_EQ(app.START(), kExitRefused);
  EXPECT_TRUE(prog.questions.empty());
}

}  // namespace
}  // namespace zentor::app::start
