/*
 * Builds shells for tests on scratch program and data directories, a recording message service, a
 * fixed company and data version and a URL opener that always fails. Tests may change `setup`
 * between construction and open(). Dummy data windows unregister themselves from the shell on
 * close unless told to refuse, and openRegistered pairs MDI placement with registration as the
 * real windows do. Menus and toolbars are flattened into text lines for comparison.
 */
#include "support/shell_fixture.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QToolBar>
#include <filesystem>

#include "support/qt_app.h"

namespace zentor::testing {

ShellRig::ShellRig() {
  // The QApplication must exist before any widget is built.
  ensureApplication();
  setup.programDir = program.path();
  setup.dataDir = data.path();
  // This points into a subdirectory the constructor never creates, so by default no marker file
  // exists.
  setup.markerIcon = std::filesystem::path(program.path()) / "no-marker" / "LUMO.ICO";
  setup.companyName = QStringLiteral("Muster GmbH");
  setup.dataVersion = [] { return QStringLiteral("1.5"); };
  setup.messages = &messages;
  setup.openUrl = [](const QUrl&) { return false; };
}

ui::shell::STANDARDSHELLWINDOW& ShellRig::open() {
  // Destroys any previous shell before the new one is built from the current `setup`.
  shell.reset();
  shell = std::make_unique<ui::shell::STANDARDSHELLWINDOW>(setup);
  shell->resize(800, 600);
  shell->show();
  return *shell;
}

void DummyDataWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event leaves the window open and still registered.
  if (refuseClose_) {
    event->ignore();
    return;
  }
  shell_->DELETECHILDWINDOW(this);
  event->accept();
}

QMdiSubWindow* openRegistered(ui::shell::STANDARDSHELLWINDOW& shell, QWidget* window) {
  QMdiSubWindow* sub = shell.addMdiChild(window);
  shell.ADDCHILDWINDOW(window);
  return sub;
}

// Example at depth 1: an action with id 3, text "Neu", command "new" and shortcut Ctrl+N gives "
// 3 Neu new [Ctrl+N]"; a popup line gets " >" and no command, and an action without an "id"
// property shows 0.
std::vector<std::string> describeMenu(const QList<QAction*>& actions, int depth) {
  std::vector<std::string> lines;
  const std::string indent(static_cast<size_t>(depth) * 2, ' ');
  for (QAction* a : actions) {
    if (a->isSeparator()) {
      lines.push_back(indent + "----");
      continue;
    }
    std::string line = indent + std::to_string(a->property("id").toInt()) + " " + a->text().toStdString();
    if (QMenu* sub = a->menu()) {
      lines.push_back(line + " >");
      for (auto& l : describeMenu(sub->actions(), depth + 1)) lines.push_back(std::move(l));
      continue;
    }
    line += " " + a->property("command").toString().toStdString();
    if (!a->shortcut().isEmpty()) {
      line += " [" + a->shortcut().toString(QKeySequence::PortableText).toStdString() + "]";
    }
    lines.push_back(line);
  }
  return lines;
}

// Flat, with no indentation, and uses the tool tip instead of the text.
std::vector<std::string> describeToolBar(const QToolBar* bar) {
  std::vector<std::string> lines;
  for (QAction* a : bar->actions()) {
    lines.push_back(a->isSeparator() ? std::string("----")
                                     : std::to_string(a->property("id").toInt()) + " " + a->toolTip().toStdString());
  }
  return lines;
}

}  // namespace zentor::testing
