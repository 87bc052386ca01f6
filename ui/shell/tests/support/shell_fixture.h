// Test scaffolding for the shell: temporary program and data directories, a shell on a
// recording message service, dummy data windows that register like the real ones, and a
// printable listing of menus and toolbars.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "support/qt_app.h"
#include "testkit/scratch_dir.h"
#include "ui/shell/standard_shell_window.h"

class QAction;
class QMdiSubWindow;
class QToolBar;

namespace zentor::testing {

struct ShellRig {
  testkit::ScratchDir program;
  testkit::ScratchDir data;
  base::RecordingMessageService messages;
  ui::shell::ShellSetup setup;  // filled by the constructor: both directories, messages, a company
  std::unique_ptr<ui::shell::STANDARDSHELLWINDOW> shell;

  ShellRig();
  // Builds (again) from `setup` and shows the shell.
  ui::shell::STANDARDSHELLWINDOW& open();
};

// A data window stand-in: unregisters when it closes, or refuses to close.
class DummyDataWindow : public QWidget {
 public:
  explicit DummyDataWindow(ui::shell::STANDARDSHELLWINDOW* shell, bool refuseClose = false)
      : shell_(shell), refuseClose_(refuseClose) {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  ui::shell::STANDARDSHELLWINDOW* shell_;
  bool refuseClose_;
};

// Opens `window` as an MDI child of the shell, shows it and registers it.
QMdiSubWindow* openRegistered(ui::shell::STANDARDSHELLWINDOW& shell, QWidget* window);

// One line per action: "<id> <text> <command> [<keys>]", "<id> <text> >" for a popup followed
// by its items indented by two blanks, "----" for a separator.
std::vector<std::string> describeMenu(const QList<QAction*>& actions, int depth = 0);
// One line per toolbar entry: "<id> <tool tip>" or "----".
std::vector<std::string> describeToolBar(const QToolBar* bar);

}  // namespace zentor::testing
