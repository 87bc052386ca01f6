// The registry of open data windows, the company switch and program end.
#include <gtest/gtest.h>

#include <QAction>
#include <QMdiSubWindow>
#include <fstream>

#include "support/shell_fixture.h"

namespace zentor::ui::shell {
namespace {

using testing::DummyDataWindow;
using testing::openRegistered;
using testing::ShellRig;

// Dereferences the switch action without a null check, so it only works where the setup provides
// that menu item; the single-company test checks for nullptr directly instead.
bool switchEnabled(const STANDARDSHELLWINDOW& shell) { return shell.menuCommand(kCmdFirmenwechsel)->isEnabled(); }

// Expects the switch enabled with no windows, disabled with two registered, and enabled again
// after one closes, even though one entry is still in the registry.
TEST(ShellRegistry, ClosingOneOfTwoWindowsEnablesTheSwitchAgain) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  EXPECT_TRUE(switchEnabled(shell));

  auto* first = new DummyDataWindow(&shell);
  auto* second = new DummyDataWindow(&shell);
  QMdiSubWindow* firstSub = openRegistered(shell, first);
  openRegistered(shell, second);
  ASSERT_EQ(shell.childWindows().size(), 2);
  EXPECT_FALSE(switchEnabled(shell));

  // The count drops to 1 only because DummyDataWindow::closeEvent unregisters `first` when its
  // sub-window closes.
  firstSub->close();
  ASSERT_EQ(shell.childWindows().size(), 1);
  EXPECT_EQ(shell.childWindows()[0], second);
  EXPECT_TRUE(switchEnabled(shell));  // although `second` is still registered
}

// Plain stack widgets, never shown or put in the MDI area, show that the registry works on bare
// pointers, keeps duplicates and removes one matching entry per call.
TEST(ShellRegistry, DuplicatesAndUnknownWindows) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  QWidget window;
  QWidget stranger;
  shell.ADDCHILDWINDOW(&window);
  shell.ADDCHILDWINDOW(&window);
  EXPECT_EQ(shell.childWindows().size(), 2);

  shell.DELETECHILDWINDOW(&stranger);  // not registered: list unchanged, switch enabled
  EXPECT_EQ(shell.childWindows().size(), 2);
  EXPECT_TRUE(switchEnabled(shell));

  shell.DELETECHILDWINDOW(&window);  // one entry per call
  EXPECT_EQ(shell.childWindows().size(), 1);
  shell.DELETECHILDWINDOW(&window);
  EXPECT_TRUE(shell.childWindows().isEmpty());
}

// With singleCompany set the shell creates no switch action, yet registering and unregistering
// still have to work.
TEST(ShellRegistry, SingleCompanyRegistryWorksWithoutTheSwitchItem) {
  ShellRig rig;
  rig.setup.singleCompany = true;
  STANDARDSHELLWINDOW& shell = rig.open();
  ASSERT_EQ(shell.menuCommand(kCmdFirmenwechsel), nullptr);
  QWidget window;
  shell.ADDCHILDWINDOW(&window);
  shell.DELETECHILDWINDOW(&window);
  EXPECT_TRUE(shell.childWindows().isEmpty());
}

// The callback reads the registry size at the moment the company selection runs; a value of 0
// proves every registered window was closed before the selection was asked.
TEST(ShellCompanySwitch, ClosesEveryRegisteredWindowBeforeTheSelection) {
  ShellRig rig;
  int registeredAtSwitch = -1;
  QWidget* owner = nullptr;
  STANDARDSHELLWINDOW* shellPtr = nullptr;
  // shellPtr is captured by reference and assigned only after open(), which is fine because the
  // callback first runs on trigger().
  rig.setup.switchCompany = [&](QWidget* o) -> std::optional<QString> {
    owner = o;
    registeredAtSwitch = static_cast<int>(shellPtr->childWindows().size());
    return QStringLiteral("Zweite Firma KG");
  };
  STANDARDSHELLWINDOW& shell = rig.open();
  shellPtr = &shell;
  // QPointer because a closed sub-window may already be deleted; the checks below accept either a
  // deleted or a hidden window.
  QPointer<QMdiSubWindow> a = openRegistered(shell, new DummyDataWindow(&shell));
  QPointer<QMdiSubWindow> b = openRegistered(shell, new DummyDataWindow(&shell));
  QMdiSubWindow* c = openRegistered(shell, new DummyDataWindow(&shell));
  ASSERT_FALSE(switchEnabled(shell));
  // With three windows the action is disabled and trigger() would do nothing, so one is closed
  // first to re-enable it.
  c->close();  // enables the item while `a` and `b` stay registered
  ASSERT_EQ(shell.childWindows().size(), 2);

  shell.menuCommand(kCmdFirmenwechsel)->trigger();
  EXPECT_EQ(registeredAtSwitch, 0);
  EXPECT_EQ(owner, &shell);
  EXPECT_FALSE(a && a->isVisible());
  EXPECT_FALSE(b && b->isVisible());
  EXPECT_TRUE(shell.isVisible());
  // The new title is built from the fixed prefix and the name the callback returned.
  EXPECT_EQ(shell.windowTitle(), QStringLiteral("Lumo-Zentor: Zweite Firma KG"));
  EXPECT_TRUE(switchEnabled(shell));
}

// A selection that returns nullopt hides the shell without any message through the shell's own
// service.
TEST(ShellCompanySwitch, CancelledSelectionClosesTheShell) {
  ShellRig rig;
  rig.setup.switchCompany = [](QWidget*) -> std::optional<QString> { return std::nullopt; };
  STANDARDSHELLWINDOW& shell = rig.open();
  shell.MNUSHELL_FIRMENWECHSEL();
  EXPECT_FALSE(shell.isVisible());
  EXPECT_TRUE(rig.messages.messages.empty());  // the selection shows its own messages
}

// The refusing window keeps the registry non-empty, so the selection is never called and the title
// keeps the setup's company name.
TEST(ShellCompanySwitch, AWindowThatStaysOpenStopsTheSwitch) {
  ShellRig rig;
  int calls = 0;
  rig.setup.switchCompany = [&](QWidget*) -> std::optional<QString> {
    ++calls;
    return QStringLiteral("Andere");
  };
  STANDARDSHELLWINDOW& shell = rig.open();
  openRegistered(shell, new DummyDataWindow(&shell, /*refuseClose=*/true))->showMinimized();
  shell.MNUSHELL_FIRMENWECHSEL();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(shell.isVisible());
  EXPECT_EQ(shell.windowTitle(), QStringLiteral("Lumo-Zentor: Muster GmbH"));
}

// Answer false keeps the shell and its registered window, answer true hides the shell and empties
// the registry; either way exactly one question with fixed title, text and shell owner is
// recorded.
TEST(ShellProgramEnd, QuestionDecides) {
  struct Case {
    bool answer;
    bool stillOpen;
  } const cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ShellRig rig;
    // The recording service hands out these queued answers to questions in order.
    rig.messages.answers = {c.answer};
    STANDARDSHELLWINDOW& shell = rig.open();
    openRegistered(shell, new DummyDataWindow(&shell));
    shell.menuCommand(kCmdProgrammende)->trigger();
    ASSERT_EQ(rig.messages.messages.size(), 1u);
    const base::Message& m = rig.messages.messages[0];
    EXPECT_EQ(m.kind, base::MessageKind::kQuestion);
    EXPECT_EQ(m.icon, base::MessageIcon::kQuestion);
    EXPECT_EQ(m.title, "Programmende");
    EXPECT_EQ(m.text, "Soll das Programm wirklich beendet werden?");
    EXPECT_EQ(m.owner, static_cast<void*>(&shell));
    EXPECT_EQ(shell.isVisible(), c.stillOpen);
    EXPECT_EQ(shell.childWindows().size(), c.stillOpen ? 1 : 0);
  }
}

// touch() creates the marker file in the program directory, replacing the constructor's default
// path, which points into a subdirectory that is never created.
TEST(ShellProgramEnd, MarkerFileEndsWithoutAsking) {
  ShellRig rig;
  rig.setup.markerIcon = rig.program.touch("LUMO.ICO");
  STANDARDSHELLWINDOW& shell = rig.open();
  shell.MNUSHELL_CLOSE();
  EXPECT_TRUE(rig.messages.messages.empty());
  EXPECT_FALSE(shell.isVisible());
}

// Closing the window directly succeeds without the program-end question.
TEST(ShellProgramEnd, TitleBarCloseDoesNotAsk) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  EXPECT_TRUE(shell.close());
  EXPECT_TRUE(rig.messages.messages.empty());
}

// A child that ignores its close event makes the shell's close() return false and leaves it
// visible.
TEST(ShellProgramEnd, AChildThatRefusesKeepsTheShellOpen) {
  ShellRig rig;
  STANDARDSHELLWINDOW& shell = rig.open();
  openRegistered(shell, new DummyDataWindow(&shell, /*refuseClose=*/true));
  EXPECT_FALSE(shell.close());
  EXPECT_TRUE(shell.isVisible());
}

}  // namespace
}  // namespace zentor::ui::shell
