/*
 * Builds the application's main MDI frame: a menu bar and a shell toolbar generated from static
 * menu and toolbar tables, a status bar clock ticking every second, and an MdiClient as central
 * widget. Menu items carry a command string, and triggering one looks that string up in a handler
 * map filled by setCommandHandler, so behaviour can be swapped without touching the menus. The
 * single-company flag and installation marker files delete commands after the menu is built but
 * before the toolbar is, so the toolbar simply skips them. When an active MDI child implements
 * MdiMenuProvider, its menus and buttons replace the main menu and shell toolbar until a child
 * without them, or none, is active.
 */
#include "ui/shell/standard_shell_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "toolkit/stock_icon.h"
#include "ui/shell/app_icon.h"
#include "ui/shell/dlg_about.h"
#include "ui/shell/help_window.h"
#include "ui/shell/mdi_menu_provider.h"

namespace zentor::ui::shell {

namespace {

// Dynamic property names set on menu actions by buildPopup; the tests read them back under these
// exact strings.
const char* const kIdProperty = "id";
const char* const kCommandProperty = "command";
const char* const kHelpContextProperty = "helpContext";

// Caption prefix plus company name, e.g. "Muster GmbH" gives "Lumo-Zentor: Muster GmbH".
QString captionFor(const QString& company) { return QStringLiteral("Lumo-Zentor: ") + company; }

// Walks up the parent chain starting at w itself and returns the first QMdiSubWindow found, or
// nullptr when w is null or lies outside any MDI frame.
QMdiSubWindow* enclosingSubWindow(QWidget* w) {
  for (QWidget* p = w; p; p = p->parentWidget()) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) return sub;
  }
  return nullptr;
}

}  // namespace

STANDARDSHELLWINDOW::STANDARDSHELLWINDOW(ShellSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)) {
  // setup_.messages must be non-null, since MNUSHELL_CLOSE calls through it without a check.
  Q_ASSERT(setup_.messages);
  setObjectName(QStringLiteral("STANDARDSHELLWINDOW"));

  mdi_ = new MdiClient(setup_.background, this);
  setCentralWidget(mdi_);

  clockLabel_ = new QLabel(this);
  clockLabel_->setObjectName(QStringLiteral("STATUSTIME"));
  statusBar()->addPermanentWidget(clockLabel_);
  clock_ = new QTimer(this);
  clock_->setObjectName(QStringLiteral("STATUSCLOCK"));
  auto tick = [this] { clockLabel_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
  connect(clock_, &QTimer::timeout, this, tick);
  // Filled once at once so the label is not blank during the first second before the timer fires.
  tick();
  clock_->start(1000);

  // Handlers are looked up by name only when an item fires, so they can be registered before the
  // menu exists.
  setCommandHandler("MNUSHELL_CLOSE", [this] { MNUSHELL_CLOSE(); });
  setCommandHandler("MNUSHELL_FIRMENWECHSEL", [this] { MNUSHELL_FIRMENWECHSEL(); });
  setCommandHandler("HELPCONTENTS", [this] { HELPCONTENTS(); });
  setCommandHandler("DLGABOUT", [this] { showAbout(); });

  buildMenu();
  setWindowIcon(APPICON());
  setCompanyName(setup_.companyName);

  // Removals need the ids already in commands_ (after buildMenu) and must precede buildToolBar,
  // which skips ids that no longer exist so their toolbar groups vanish too.
  if (setup_.singleCompany) removeCommand(kCmdFirmenwechsel);
  if (!markerExists("DOIMPORT")) removeCommand(kCmdKundenImport);
  if (!markerExists("DORESET")) removeCommand(kCmdDatenReset);
  buildToolBar();

  // Connected last because showMenusOf uses both toolbars, which exist only after buildToolBar.
  connect(mdi_, &QMdiArea::subWindowActivated, this, &STANDARDSHELLWINDOW::showMenusOf);
}

STANDARDSHELLWINDOW::~STANDARDSHELLWINDOW() {
  // The MDI area reports activations while its children are torn down, when this window is
  // already half destroyed.
  disconnect(mdi_, nullptr, this, nullptr);
}

// Creates one top-level QMenu per table entry and keeps them in mainMenus_ so showMenusOf can put
// them back later; shortcuts are attached by id afterwards, and an accelerator whose id has no
// action is skipped.
void STANDARDSHELLWINDOW::buildMenu() {
  QMenuBar* bar = menuBar();
  for (const MenuEntry& entry : MNUEMPTYSHELL()) {
    QMenu* menu = buildPopup(entry, this);
    mainMenus_.append(menu);
    bar->addMenu(menu);
  }
  for (const Accelerator& acc : MNUEMPTYSHELL_ACCELERATOR()) {
    if (QAction* a = menuCommand(acc.id)) a->setShortcut(acc.keys);
  }
}

// Recursively turns a MenuEntry tree into a QMenu: popups become submenus parented to the
// enclosing menu, commands become QActions owned by the shell. Each popup's own menuAction and
// each command action is stored in commands_ under its id, so a repeated id overwrites the earlier
// map entry.
QMenu* STANDARDSHELLWINDOW::buildPopup(const MenuEntry& entry, QWidget* parent) {
  auto* menu = new QMenu(QString::fromUtf8(entry.text), parent);
  QAction* self = menu->menuAction();
  self->setProperty(kIdProperty, entry.id);
  self->setProperty(kHelpContextProperty, QString::fromUtf8(entry.helpContext));
  self->setStatusTip(QString::fromUtf8(entry.statusText));
  commands_[entry.id] = self;
  for (const MenuEntry& child : entry.children) {
    switch (child.kind) {
      case MenuEntry::Kind::kSeparator:
        menu->addSeparator();
        break;
      case MenuEntry::Kind::kPopup:
        menu->addMenu(buildPopup(child, menu));
        break;
      case MenuEntry::Kind::kCommand: {
        auto* action = new QAction(QString::fromUtf8(child.text), this);
        action->setProperty(kIdProperty, child.id);
        action->setProperty(kCommandProperty, QString::fromUtf8(child.command));
        action->setProperty(kHelpContextProperty, QString::fromUtf8(child.helpContext));
        action->setStatusTip(QString::fromUtf8(child.statusText));
        // Copied by value into the lambda so the connection does not depend on the MenuEntry
        // outliving construction.
        const std::string command = child.command;
        // Dispatch happens by name at trigger time: a handler registered or replaced later takes
        // effect, and an unregistered name makes runCommand return false with no other effect.
        connect(action, &QAction::triggered, this, [this, command] { runCommand(command); });
        menu->addAction(action);
        commands_[child.id] = action;
        break;
      }
    }
  }
  return menu;
}

// An unknown id is ignored, so removing the same command twice is harmless.
void STANDARDSHELLWINDOW::removeCommand(int id) {
  auto it = commands_.find(id);
  if (it == commands_.end()) return;
  delete it->second;  // leaves its menu (and any toolbar) by itself
  commands_.erase(it);
}

// Each group of the toolbar table becomes two separators followed by the group's surviving
// actions. Buttons share the QAction objects of the menu items, so disabling or deleting one
// affects both places; e.g. without the company switch its one-item group is empty and adds
// neither button nor separators.
void STANDARDSHELLWINDOW::buildToolBar() {
  shellToolBar_ = addToolBar(QStringLiteral("Symbolleiste"));
  shellToolBar_->setObjectName(QStringLiteral("SHELLTOOLBAR"));
  shellToolBar_->setMovable(false);
  for (const auto& group : shellToolBarGroups()) {
    QList<QAction*> present;
    for (const ToolButton& button : group) {
      QAction* a = menuCommand(button.id);
      if (!a) continue;  // removed with its menu command
      a->setToolTip(QString::fromUtf8(button.toolTip));
      a->setIcon(toolkit::stockIcon(button.themeImage, button.image, this));
      // Icons are meant for the toolbar; the menus keep showing text only.
      a->setIconVisibleInMenu(false);
      present.append(a);
    }
    if (present.isEmpty()) continue;  // no pair of separators around nothing
    shellToolBar_->addSeparator();
    shellToolBar_->addSeparator();
    shellToolBar_->addActions(present);
  }

  // Holds a provider child's buttons; it starts hidden and only showMenusOf fills and shows it.
  childToolBar_ = addToolBar(QStringLiteral("Fenster-Symbolleiste"));
  childToolBar_->setObjectName(QStringLiteral("CHILDTOOLBAR"));
  childToolBar_->setMovable(false);
  childToolBar_->hide();
}

// True if the named file exists in the program or the data directory; with the error_code overload
// a filesystem error returns false instead of throwing, so it counts as absent.
bool STANDARDSHELLWINDOW::markerExists(const char* name) const {
  std::error_code ec;
  return std::filesystem::exists(setup_.programDir / name, ec) || std::filesystem::exists(setup_.dataDir / name, ec);
}

QAction* STANDARDSHELLWINDOW::menuCommand(int id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second;
}

void STANDARDSHELLWINDOW::setCompanyName(const QString& name) { setWindowTitle(captionFor(name)); }

// Registering an existing name replaces its handler; an empty std::function is stored but
// runCommand treats it as unhandled.
void STANDARDSHELLWINDOW::setCommandHandler(const std::string& command, std::function<void()> handler) {
  handlers_[command] = std::move(handler);
}

// Returns false for an unknown name or an empty handler, true once a handler has run.
bool STANDARDSHELLWINDOW::runCommand(const std::string& command) {
  auto it = handlers_.find(command);
  if (it == handlers_.end() || !it->second) return false;
  // A copy: the handler may replace itself or close the shell.
  const std::function<void()> handler = it->second;
  handler();
  return true;
}

void STANDARDSHELLWINDOW::ADDCHILDWINDOW(QWidget* window) {
  // Held through QPointer so a child destroyed elsewhere turns into a null entry instead of a
  // dangling pointer.
  _aChildWindows.append(QPointer<QWidget>(window));
  // Adding a child disables the company-switch item, if that item still exists.
  if (QAction* a = menuCommand(kCmdFirmenwechsel)) a->setEnabled(false);
}

// Removes only the first matching entry, then enables the company-switch item again.
void STANDARDSHELLWINDOW::DELETECHILDWINDOW(QWidget* window) {
  for (qsizetype i = 0; i < _aChildWindows.size(); ++i) {
    if (_aChildWindows[i] == window) {
      _aChildWindows.removeAt(i);
      break;
    }
  }
  if (QAction* a = menuCommand(kCmdFirmenwechsel)) a->setEnabled(true);
}

void STANDARDSHELLWINDOW::MNUSHELL_CLOSE() {
  std::error_code ec;
  // When a marker path is configured and that file exists, the shell closes without asking;
  // otherwise the user must confirm.
  if (!setup_.markerIcon.empty() && std::filesystem::exists(setup_.markerIcon, ec)) {
    close();
    return;
  }
  if (setup_.messages->question("Soll das Programm wirklich beendet werden?", "Programmende", this)) {
    close();
  }
}

void STANDARDSHELLWINDOW::MNUSHELL_FIRMENWECHSEL() {
  // Without a switchCompany callback the command does nothing.
  if (!setup_.switchCompany) return;
  // The loop runs over a copy so it stays valid if a closing child changes _aChildWindows.
  const QList<QPointer<QWidget>> registered = _aChildWindows;
  for (const QPointer<QWidget>& w : registered) {
    if (!w) continue;
    // Closing the enclosing QMdiSubWindow closes the whole MDI frame; a child outside the MDI area
    // is closed directly.
    QWidget* target = enclosingSubWindow(w);
    (target ? target : w.data())->close();
  }
  // Switching under a window that is still open would leave it on the old company's tables.
  // The frame around a child tells, since a minimised child hides its inner widget.
  for (const QPointer<QWidget>& w : _aChildWindows) {
    if (!w) continue;
    QWidget* frame = enclosingSubWindow(w);
    if ((frame ? frame : w.data())->isVisible()) return;
  }
  // The callback yields the new company name, or nullopt, in which case the whole shell closes.
  const std::optional<QString> company = setup_.switchCompany(this);
  if (!company) {
    close();
    return;
  }
  setCompanyName(*company);
}

bool STANDARDSHELLWINDOW::openUrl(const QUrl& url) const {
  // Uses the injected opener when set, otherwise the desktop's default handler; the result tells
  // whether the URL was opened.
  return setup_.openUrl ? setup_.openUrl(url) : QDesktopServices::openUrl(url);
}

// Tries ZENTOR.CHM in the program directory with the system viewer first. If the file is missing
// or opening fails, a new HelpWindow shows index.html from helpDir, or from programDir/help when
// helpDir is empty; each call adds another window parented to the shell.
void STANDARDSHELLWINDOW::HELPCONTENTS() {
  std::error_code ec;
  const std::filesystem::path chm = setup_.programDir / "ZENTOR.CHM";
  if (std::filesystem::is_regular_file(chm, ec) && openUrl(QUrl::fromLocalFile(QString::fromStdString(chm.string())))) {
    return;
  }
  const std::filesystem::path helpDir = setup_.helpDir.empty() ? setup_.programDir / "help" : setup_.helpDir;
  auto* help = new HelpWindow(helpDir / "index.html", this);
  help->show();
}

// The data version is asked for each time the dialog opens, and its link opens through openUrl;
// exec blocks until the modal dialog is closed.
void STANDARDSHELLWINDOW::showAbout(QWidget* owner) {
  DLGABOUT dialog(owner ? owner : this, setup_.dataVersion ? setup_.dataVersion() : QString(),
                  [this](const QUrl& url) { return openUrl(url); });
  dialog.exec();
}

// Wraps window in a new MDI frame and shows it; the returned frame is the one enclosingSubWindow
// finds for window.
QMdiSubWindow* STANDARDSHELLWINDOW::addMdiChild(QWidget* window) {
  QMdiSubWindow* sub = mdi_->addSubWindow(window);
  sub->show();
  return sub;
}

// Swaps the menu bar and toolbars between the main set and the active child's own set. The early
// return skips the rebuild when the same provider, or the main menu, is already shown: activating
// one plain QWidget child after another changes nothing.
void STANDARDSHELLWINDOW::showMenusOf(QMdiSubWindow* sub) {
  // Without an active child (also while the whole frame is inactive) the current one counts.
  if (!sub) sub = mdi_->currentSubWindow();
  QWidget* widget = sub ? sub->widget() : nullptr;
  auto* provider = dynamic_cast<MdiMenuProvider*>(widget);
  // A child that is no provider is treated like no child, so only providers are remembered in
  // shownProvider_.
  if (!provider) widget = nullptr;
  if (provider ? widget == shownProvider_.data() : mainMenuShown_) return;

  QMenuBar* bar = menuBar();
  // Removing actions from the bar does not delete the menus, so mainMenus_ and the provider's
  // menus can be added again later.
  for (QAction* a : bar->actions()) bar->removeAction(a);
  childToolBar_->clear();
  shownProvider_ = widget;
  mainMenuShown_ = provider == nullptr;
  if (provider) {
    for (QMenu* m : provider->mdiMenus()) bar->addMenu(m);
    const QList<QAction*> buttons = provider->mdiToolBarActions();
    for (QAction* a : buttons) {
      if (a) {
        childToolBar_->addAction(a);
      } else {
        // A null entry in the provider's list stands for a separator.
        childToolBar_->addSeparator();
      }
    }
    shellToolBar_->hide();
    // A provider with no buttons gets no empty toolbar strip.
    childToolBar_->setVisible(!buttons.isEmpty());
  } else {
    for (QMenu* m : mainMenus_) bar->addMenu(m);
    childToolBar_->hide();
    shellToolBar_->show();
  }
}

// Asks every MDI child to close first; if any frame is still visible, one refused and the shell
// stays open. Only after that are the help windows closed, so they do not outlive the shell.
void STANDARDSHELLWINDOW::closeEvent(QCloseEvent* event) {
  mdi_->closeAllSubWindows();
  for (QMdiSubWindow* sub : mdi_->subWindowList()) {
    if (sub->isVisible()) {
      event->ignore();
      return;
    }
  }
  for (HelpWindow* help : findChildren<HelpWindow*>()) help->close();
  event->accept();
}

}  // namespace zentor::ui::shell
