// Help, the About dialog, command dispatch and the status bar clock.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "support/qt_app.h"
#include "support/shell_fixture.h"
#include "ui/shell/dlg_about.h"
#include "ui/shell/help_window.h"

namespace zentor::ui::shell {
namespace {

using testing::ShellRig;
namespace fs = std::filesystem;

// Copies the repository's help page into programDir/help, the default place HELPCONTENTS falls
// back to.
void installHelp(const fs::path& programDir) {
  fs::create_directories(programDir / "help");
  fs::copy_file(fs::path(ZENTOR_SOURCE_DIR) / "docs" / "help" / "index.html", programDir / "help" / "index.html");
}

// HelpWindows are parented to the shell, so this lists every one opened that still exists.
QList<HelpWindow*> helpWindows(const QWidget& shell) { return shell.findChildren<HelpWindow*>(); }

// With the CHM present and an opener that reports success, the URL goes to the opener and no
// HelpWindow is made.
TEST(ShellHelp, ChmOpensWithTheSystemViewer) {
  ShellRig rig;
  rig.program.touch("ZENTOR.CHM");
  std::vector<QUrl> opened;
  rig.setup.openUrl = [&](const QUrl& url) {
    opened.push_back(url);
    return true;
  };
  STANDARDSHELLWINDOW& shell = rig.open();
  shell.HELPCONTENTS();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(rig.program.file("ZENTOR.CHM"))));
  EXPECT_TRUE(helpWindows(shell).isEmpty());
}

// Both fallbacks must show the HTML help: no CHM at all, and a CHM that the rig's setup fails to
// open.
TEST(ShellHelp, OwnHtmlHelpWhenThereIsNoChmOrNoViewer) {
  struct Case {
    const char* name;
    bool chm;
  } const cases[] = {{"no ZENTOR.CHM", false}, {"ZENTOR.CHM without a viewer", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShellRig rig;
    if (c.chm) rig.program.touch("ZENTOR.CHM");
    installHelp(rig.program.path());
    STANDARDSHELLWINDOW& shell = rig.open();
    // Triggering the menu item goes through runCommand and the registered handler rather than
    // calling the method directly.
    shell.menuCommand(kCmdDokuAnzeigen)->trigger();
    const auto windows = helpWindows(shell);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->windowTitle(), QStringLiteral("Lumo-Zentor: Hilfe"));
    EXPECT_TRUE(windows[0]->browser()->source().path().endsWith(QStringLiteral("help/index.html")));
    EXPECT_EQ(windows[0]->browser()->documentTitle(), QString::fromUtf8("Lumo-Zentor – Hilfe"));
  }
}

// A configured helpDir replaces the programDir/help default.
TEST(ShellHelp, AnInstalledProgramShowsTheHelpShippedWithIt) {
  ShellRig rig;
  testkit::ScratchDir shipped;
  installHelp(shipped.path());
  rig.setup.helpDir = fs::path(shipped.path()) / "help";
  STANDARDSHELLWINDOW& shell = rig.open();
  shell.HELPCONTENTS();
  const auto windows = helpWindows(shell);
  ASSERT_EQ(windows.size(), 1);
  EXPECT_EQ(windows[0]->browser()->source().toLocalFile().toStdString(),
            (fs::path(shipped.path()) / "help" / "index.html").string());
  EXPECT_EQ(windows[0]->browser()->documentTitle(), QString::fromUtf8("Lumo-Zentor – Hilfe"));
}

// With no help installed each call still opens a window, whose text says the help was not found.
TEST(ShellHelp, EveryCallMakesANewWindowAndAMissingHelpIsSaid) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  shell.HELPCONTENTS();
  shell.HELPCONTENTS();
  const auto windows = helpWindows(shell);
  ASSERT_EQ(windows.size(), 2);
  EXPECT_TRUE(windows[0]->browser()->toPlainText().contains(QStringLiteral("Hilfe nicht gefunden")));

  // Help windows must not keep the program alive once the shell has closed.
  ASSERT_TRUE(shell.close());
  for (HelpWindow* w : windows) EXPECT_FALSE(w->isVisible());
}

// The dialog is built without a shell; the opener lambda records the URL the link hands it.
TEST(ShellAbout, DialogShowsVersionAndLink) {
  testing::ensureApplication();
  std::vector<QUrl> opened;
  DLGABOUT dialog(nullptr, QStringLiteral("1.5"), [&](const QUrl& u) {
    opened.push_back(u);
    return true;
  });
  EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Lumo-Zentor: Über"));
  auto* product = dialog.findChild<QLabel*>(QStringLiteral("TXT101"));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(product->text(), QStringLiteral("Lumo-Zentor"));
  EXPECT_TRUE(product->font().bold());
  EXPECT_EQ(product->font().pointSize(), 10);
  auto* version = dialog.findChild<QLabel*>(QStringLiteral("TXT103"));
  ASSERT_NE(version, nullptr);
  // The version label combines the given data version with the running Qt version.
  EXPECT_EQ(version->text(), QStringLiteral("Version: V1.5/1.50 (Qt ") + QLatin1String(qVersion()) + QLatin1Char(')'));
  auto* link = dialog.findChild<QLabel*>(QStringLiteral("LINK"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->size(), QSize(150, 20));
  // Emitting linkActivated directly takes the same path as a click on the link.
  emit link->linkActivated(QLatin1String(kMakerUrl));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl(QLatin1String(kMakerUrl)));
}

// The dialog runs modally inside exec, so a 5 ms timer polls the top-level widgets, records what
// the visible About dialog shows and accepts it, which lets trigger return.
TEST(ShellAbout, CommandOpensItModallyOverTheShellWithTheCurrentDataVersion) {
  ShellRig rig;
  QString version = QStringLiteral("1.4");
  rig.setup.dataVersion = [&] { return version; };
  STANDARDSHELLWINDOW& shell = rig.open();
  version = QStringLiteral("1.5");  // read when the dialog opens, not when the shell was built

  QString seenVersion;
  QWidget* seenOwner = nullptr;
  bool seenModal = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<DLGABOUT*>(w);
      if (!d || !d->isVisible()) continue;
      seenVersion = d->findChild<QLabel*>(QStringLiteral("TXT103"))->text();
      seenOwner = d->parentWidget();
      seenModal = d->isModal();
      d->accept();
    }
  });
  poll.start(5);
  shell.menuCommand(kCmdUeber)->trigger();  // returns once the poller has closed it
  poll.stop();
  EXPECT_TRUE(seenVersion.startsWith(QStringLiteral("Version: V1.5/1.50 (")));
  EXPECT_EQ(seenOwner, &shell);
  EXPECT_TRUE(seenModal);
}

// The menu item and its toolbar button share one QAction, so each fires the handler once and the
// count reaches 2.
TEST(ShellDispatch, MenuAndToolbarRunTheHandlerOfTheCommandName) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  int customers = 0;
  shell.setCommandHandler("MNUSHELL_KND", [&] { ++customers; });
  QAction* item = shell.menuCommand(3903);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->property("command").toString(), QStringLiteral("MNUSHELL_KND"));
  item->trigger();
  auto* button = qobject_cast<QToolButton*>(shell.shellToolBar()->widgetForAction(item));
  ASSERT_NE(button, nullptr);
  button->click();
  EXPECT_EQ(customers, 2);

  // No handler is registered for MNUSHELL_ART_STAMMDATEN, so triggering 3900 does nothing and
  // runCommand reports false.
  shell.menuCommand(3900)->trigger();  // no window behind it yet: nothing happens
  EXPECT_FALSE(shell.runCommand("MNUSHELL_ART_STAMMDATEN"));
  EXPECT_TRUE(rig.messages.messages.empty());
  EXPECT_TRUE(shell.isVisible());
}

// Registering a child disables the shared company-switch action, so its toolbar button ignores the
// click and switchCompany never runs.
TEST(ShellDispatch, DisabledSwitchButtonDoesNotRun) {
  ShellRig rig;
  int switches = 0;
  rig.setup.switchCompany = [&](QWidget*) -> std::optional<QString> {
    ++switches;
    return QStringLiteral("X");
  };
  STANDARDSHELLWINDOW& shell = rig.open();
  QWidget window;
  shell.ADDCHILDWINDOW(&window);
  auto* button =
      qobject_cast<QToolButton*>(shell.shellToolBar()->widgetForAction(shell.menuCommand(kCmdFirmenwechsel)));
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(switches, 0);
}

// The clock must be the shell's only QTimer child, firing every second.
TEST(ShellStatusBar, ShowsTheTimeFromTheWindowsOnlyTimer) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  auto* clock = shell.findChild<QLabel*>(QStringLiteral("STATUSTIME"));
  ASSERT_NE(clock, nullptr);
  EXPECT_TRUE(QTime::fromString(clock->text(), QStringLiteral("HH:mm:ss")).isValid()) << clock->text().toStdString();
  const auto timers = shell.findChildren<QTimer*>();
  ASSERT_EQ(timers.size(), 1);
  EXPECT_EQ(timers[0]->interval(), 1000);
  EXPECT_TRUE(timers[0]->isActive());
}

// Only the Basisdaten menu (3887) has a status text; the second menu's empty tip clears the
// message.
TEST(ShellStatusBar, HighlightedMenuShowsItsDescription) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  shell.mainMenus()[0]->menuAction()->showStatusText(shell.menuBar());
  EXPECT_EQ(shell.statusBar()->currentMessage(), QStringLiteral("Diverse Stammdaten"));
  shell.mainMenus()[1]->menuAction()->showStatusText(shell.menuBar());
  EXPECT_EQ(shell.statusBar()->currentMessage(), QString());
}

}  // namespace
}  // namespace zentor::ui::shell
