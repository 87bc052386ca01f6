/*
 * Adds browse-and-edit behaviour for a dbf table on top of a toolkit DataWindow. buildMenu turns
 * the kBrowseItems table into the Datei, Bearbeiten and Hilfe menus, window shortcuts and a
 * toolbar list, and wires each action to navigation or a PSH* handler. nRecNo holds the mode: 0
 * while browsing, -1 for a new record, or the record number while one is edited under a lock.
 * Enter, Escape and double-click act according to that mode. Closing first runs QUERYCLOSE, which
 * closes the table, then CLOSE, which leaves the shell's child registry; closed_ keeps the
 * destructor from closing the table again.
 */
#include "ui/shell/mydatawindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

#include "base/strings.h"
#include "toolkit/stock_icon.h"
#include "ui/shell/standard_shell_window.h"

namespace zentor::ui::shell {
namespace {

// One row of the browse menu: which popup it goes to, its texts and shortcut, and how it appears
// on the toolbar.
struct BrowseItem {
  int id;
  int popup;  // id of the popup it belongs to
  const char* text;
  const char* key;  // accelerator, empty for none
  const char* status;
  const char* help;
  const char* toolTip;  // empty: not on the toolbar
  // Puts a menu separator just before this entry.
  bool separatorBefore;
  const char* icon;  // freedesktop icon name
  // Passed to toolkit::stockIcon together with icon.
  QStyle::StandardPixmap fallbackIcon;
};

// MNUBROWSE, in menu order.
const BrowseItem kBrowseItems[] = {
    {kCmdClose, kMnuDatei, "&Schließen\tALT+F4", "Alt+F4", "Fenster schließen", "File_Close",
     "Fenster schließen (Alt+F4)", false, "window-close", QStyle::SP_DialogCloseButton},
    {kCmdGoTop, kMnuBearbeiten, "Datei&anfang\tSTRG+Home", "Ctrl+Home", "Zum ersten Satz", "Edit_GoTop",
     "Dateianfang (Strg+Pos1)", false, "go-first", QStyle::SP_MediaSkipBackward},
    {kCmdSkipPrevious, kMnuBearbeiten, "&Vorgänger", "", "Zum vorhergehenden Satz", "Edit_SkipPrevious", "Vorgänger",
     false, "go-previous", QStyle::SP_ArrowBack},
    {kCmdSkipNext, kMnuBearbeiten, "&Nachfolger", "", "Zum nächsten Satz", "Edit_SkipNext", "Nachfolger", false,
     "go-next", QStyle::SP_ArrowForward},
    {kCmdGoBottom, kMnuBearbeiten, "Datei&ende\tSTRG+End", "Ctrl+End", "Zum letzten Satz", "Edit_GoBottom",
     "Dateiende (Strg+Ende)", false, "go-last", QStyle::SP_MediaSkipForward},
    {kCmdNew, kMnuBearbeiten, "Neuer &Datensatz\tF2", "F2", "Neuen Datensatz erstellen", "Edit_New",
     "Neuer Datensatz (F2)", true, "document-new", QStyle::SP_FileIcon},
    {kCmdEdit, kMnuBearbeiten, "Datensatz &ändern\tF3", "F3", "Markierten Datensatz ändern", "Edit_Edit",
     "Datensatz ändern (F3)", false, "document-edit", QStyle::SP_FileDialogContentsView},
    {kCmdDelete, kMnuBearbeiten, "Datensatz &löschen\tF10", "F10", "Markierten Datensatz löschen", "Edit_Delete",
     "Datensatz löschen (F10)", false, "edit-delete", QStyle::SP_TrashIcon},
    {kCmdHelp, kMnuHilfe, "&Doku\tF1", "F1", "Doku anzeigen", "Help_Index", "Doku anzeigen", false, "help-contents",
     QStyle::SP_DialogHelpButton},
    {kCmdAbout, kMnuHilfe, "&Über", "", "Über die Anwendung", "Help_About", "", true, "help-about",
     QStyle::SP_MessageBoxInformation},
};

// These record commands are enabled and disabled together by ENABLEMENUITEMS and DISABLEMENUITEMS.
const int kRecordCommands[] = {kCmdNew, kCmdEdit, kCmdDelete, kCmdGoTop, kCmdSkipPrevious, kCmdSkipNext, kCmdGoBottom};

// Toolbar groups, separated by a single separator (0).
const int kToolBar[] = {kCmdClose,  0, kCmdGoTop, kCmdSkipPrevious, kCmdSkipNext, kCmdGoBottom, 0, kCmdNew, kCmdEdit, 0,
                        kCmdDelete, 0, kCmdHelp};

// Supplies the string stored in each action's "command" property. Any id not listed gets an empty
// name.
const char* commandName(int id) {
  switch (id) {
    case kCmdClose:
      return "PSHCLOSE";
    case kCmdGoTop:
      return "GOTOP";
    case kCmdSkipPrevious:
      return "SKIPPREVIOUS";
    case kCmdSkipNext:
      return "SKIPNEXT";
    case kCmdGoBottom:
      return "GOBOTTOM";
    case kCmdNew:
      return "PSHNEW";
    case kCmdEdit:
      return "PSHEDIT";
    case kCmdDelete:
      return "PSHDELETE";
    case kCmdHelp:
      return "HELPCONTENTS";
    case kCmdAbout:
      return "DLGABOUT";
    default:
      return "";
  }
}

// A record held by another station is the everyday case; a disk that cannot write the record
// before the lock is an error the user must not take for a colleague's lock.
// A move that fails has either not written the record it leaves or met a damaged file: the user
// must hear of both.
void reportMove(base::MessageService& messages, const dbf::Status& s) {
  // A successful status stays silent; only failures reach the user.
  if (!s.ok()) messages.error("Die Tabelle kann nicht gelesen oder geschrieben werden:\n" + s.toString());
}

// Tells a lock held elsewhere briefly, and any other failure together with the status text.
std::string lockMessage(const dbf::Status& s) {
  if (s.isLocked()) return "Datensatz derzeit gesperrt";
  return "Der Datensatz kann nicht gesperrt werden:\n" + s.toString();
}

}  // namespace

MYDATAWINDOW::MYDATAWINDOW(base::MessageService& messages, STANDARDSHELLWINDOW* shell, QWidget* parent)
    : toolkit::DataWindow(parent), messages_(messages), shell_(shell) {
  // The window survives its own close and is destroyed later by its owner. The destructor closes
  // the table only when no close ran before.
  setAttribute(Qt::WA_DeleteOnClose, false);
  buildMenu();
}

MYDATAWINDOW::~MYDATAWINDOW() {
  // Not through the shell here: a window destroyed with the shell outlives the shell's own
  // part, and the registry reads a destroyed window as null anyway.
  if (!closed_) closeTable();
}

void MYDATAWINDOW::buildMenu() {
  auto* datei = new QMenu(QStringLiteral("&Datei"), this);
  auto* bearbeiten = new QMenu(QStringLiteral("&Bearbeiten"), this);
  auto* hilfe = new QMenu(QStringLiteral("&Hilfe"), this);
  // popupHelp is read in step with popups, so the two orders must match: Datei gets "File",
  // Bearbeiten "Edit" and Hilfe an empty context.
  const std::pair<int, QMenu*> popups[] = {{kMnuDatei, datei}, {kMnuBearbeiten, bearbeiten}, {kMnuHilfe, hilfe}};
  const char* popupHelp[] = {"File", "Edit", ""};
  int p = 0;
  for (auto [id, menu] : popups) {
    menu->menuAction()->setProperty("id", id);
    menu->menuAction()->setProperty("helpContext", QString::fromUtf8(popupHelp[p++]));
    menus_.push_back(menu);
  }
  for (const BrowseItem& item : kBrowseItems) {
    // Any popup id other than Datei or Bearbeiten lands in Hilfe.
    QMenu* menu = item.popup == kMnuDatei ? datei : item.popup == kMnuBearbeiten ? bearbeiten : hilfe;
    if (item.separatorBefore) menu->addSeparator();
    const QString text = QString::fromUtf8(item.text);
    // The visible text drops everything after the tab, so "&Schließen\tALT+F4" becomes
    // "&Schließen". The full text is kept in menuText.
    auto* a = new QAction(text.section(QLatin1Char('\t'), 0, 0), this);
    a->setProperty("id", item.id);
    a->setProperty("command", QString::fromLatin1(commandName(item.id)));
    a->setProperty("menuText", text);
    a->setProperty("helpContext", QString::fromUtf8(item.help));
    a->setStatusTip(QString::fromUtf8(item.status));
    if (*item.toolTip) a->setToolTip(QString::fromUtf8(item.toolTip));
    // The toolbar shows the image, with the text as its tip; the menu stays text only.
    a->setIcon(toolkit::stockIcon(item.icon, item.fallbackIcon, this));
    a->setIconVisibleInMenu(false);
    // Only entries with a key get a shortcut. Those actions are also added to the window itself,
    // which gives the shortcut its context there.
    if (*item.key) {
      a->setShortcut(QKeySequence(QString::fromLatin1(item.key)));
      // Active while the focus is inside this window, so two data windows never compete.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
      addAction(a);
    }
    menu->addAction(a);
    // Maps each id to one action. toolBar_, the connections below and command() all look actions
    // up here.
    commands_[item.id] = a;
  }
  // A 0 in kToolBar becomes a null entry, which marks a separator in toolBar_.
  for (int id : kToolBar) toolBar_.push_back(id ? commands_[id] : nullptr);

  connect(commands_[kCmdClose], &QAction::triggered, this, [this] { PSHCLOSE(); });
  // Navigation results pass through reportMove, so a failed move is shown to the user.
  connect(commands_[kCmdGoTop], &QAction::triggered, this, [this] { reportMove(messages_, goTop()); });
  connect(commands_[kCmdSkipPrevious], &QAction::triggered, this, [this] { reportMove(messages_, skipPrevious()); });
  connect(commands_[kCmdSkipNext], &QAction::triggered, this, [this] { reportMove(messages_, skipNext()); });
  connect(commands_[kCmdGoBottom], &QAction::triggered, this, [this] { reportMove(messages_, goBottom()); });
  connect(commands_[kCmdNew], &QAction::triggered, this, [this] { PSHNEW(); });
  connect(commands_[kCmdEdit], &QAction::triggered, this, [this] { PSHEDIT(); });
  connect(commands_[kCmdDelete], &QAction::triggered, this, [this] { PSHDELETE(); });
  connect(commands_[kCmdHelp], &QAction::triggered, this, [this] { HELPCONTENTS(); });
  connect(commands_[kCmdAbout], &QAction::triggered, this, [this] { DLGABOUT(); });
}

STANDARDSHELLWINDOW* MYDATAWINDOW::shell() const { return shell_.data(); }

// Returns null for an id not in kBrowseItems, and does not insert the id as operator[] would.
QAction* MYDATAWINDOW::command(int id) const {
  auto it = commands_.find(id);
  return it == commands_.end() ? nullptr : it->second;
}

void MYDATAWINDOW::DOINIT() {
  // Disables the fields first. The table then hides deleted records and moves to the first
  // remaining one. If the filter fails, the move is skipped and the failure is reported.
  DISABLEFIELDS();
  if (dbf::Table* t = table(); t && t->isOpen()) {
    dbf::Status s = t->setFilter("!Deleted()");
    if (s.ok()) s = t->goTop();
    reportMove(messages_, s);
  }
}

void MYDATAWINDOW::DONEW() {
  // -1 marks a new record. The fields are cut from the table and emptied before input starts.
  nRecNo = -1;
  UNLINKFIELDS();
  CLEARFIELDS();
  ENABLEFIELDS();
}

void MYDATAWINDOW::DOEDIT() {
  dbf::Table* t = table();
  // At end of file there is no current record, so nothing happens.
  if (!t || !t->isOpen() || t->eof()) return;
  if (const dbf::Status locked = t->tryLock(); !locked.ok()) {
    messages_.error(lockMessage(locked), "Datensatz bearbeiten");
    return;
  }
  // The locked record's number becomes the mode; PSHCANCEL releases the lock.
  nRecNo = static_cast<int>(t->recno());
  UNLINKFIELDS();
  ENABLEFIELDS();
}

// Returns true only when the record was deleted and committed. If refusal is given and returns a
// non-empty reason, the delete is refused. Every exit after a successful lock releases that lock.
bool MYDATAWINDOW::DODELETE(const std::function<std::string(const dbf::Table&)>& refusal) {
  dbf::Table* t = table();
  if (!t || !t->isOpen() || t->eof()) return false;
  if (const dbf::Status locked = t->tryLock(); !locked.ok()) {
    messages_.error(lockMessage(locked), "Datensatz löschen");
    return false;
  }
  // The lock has read the record again: what another station stored meanwhile decides.
  if (refusal) {
    if (const std::string why = refusal(*t); !why.empty()) {
      t->unlock().ignoreError();
      messages_.error(why);
      return false;
    }
  }
  // Declining the question releases the lock and leaves the record in place.
  if (!messages_.question("Soll der Datensatz gelöscht werden?", windowTitle().toStdString(), this)) {
    t->unlock().ignoreError();
    return false;
  }
  dbf::Status s = t->deleteRecord();
  if (s.ok()) s = t->commit();
  // A delete the disk refused must not be written later by the next move's flush.
  if (!s.ok()) t->recall().ignoreError();
  t->unlock().ignoreError();
  if (!s.ok()) {
    messages_.error("Der Datensatz kann nicht gelöscht werden:\n" + s.toString(), "Datensatz löschen");
    return false;
  }
  // Moves to the record after the deleted one. Deleting the last record reaches end of file, so
  // the window steps back to the new last record.
  s = t->skip(1);
  if (s.ok() && t->eof()) s = t->goBottom();
  reportMove(messages_, s);
  return true;
}

void MYDATAWINDOW::PSHCANCEL() {
  // Returns to browse mode, releases any lock and relinks the fields. skip(0) stays on the current
  // record, and any failure is reported.
  nRecNo = 0;
  dbf::Table* t = table();
  if (t && t->isOpen()) t->unlock().ignoreError();
  DISABLEFIELDS();
  LINKFIELDS();
  if (t && t->isOpen()) reportMove(messages_, t->skip(0));
}

void MYDATAWINDOW::PSHCLOSE() {
  // Inside an MDI subwindow the frame is closed, and with it this window; otherwise the window
  // closes itself.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    sub->close();
  } else {
    close();
  }
}

void MYDATAWINDOW::ENABLEMENUITEMS() {
  for (int id : kRecordCommands) commands_[id]->setEnabled(true);
}

void MYDATAWINDOW::DISABLEMENUITEMS() {
  for (int id : kRecordCommands) commands_[id]->setEnabled(false);
}

void MYDATAWINDOW::LISTVIEWMOUSEBUTTONDOUBLECLICK() {
  // A double-click opens editing only in browse mode, never during a new or edited record.
  if (nRecNo == 0) PSHEDIT();
}

void MYDATAWINDOW::HELPCONTENTS() {
  // shell_ may be null; help and about then do nothing.
  if (shell_) shell_->HELPCONTENTS();
}

void MYDATAWINDOW::DLGABOUT() {
  if (shell_) shell_->showAbout(this);
}

void MYDATAWINDOW::closeTable() {
  // A failing table close is reported like a failed move.
  if (dbf::Table* t = table(); t && t->isOpen()) reportMove(messages_, t->close());
}

bool MYDATAWINDOW::QUERYCLOSE() {
  closeTable();
  // Never vetoes the close.
  return true;
}

void MYDATAWINDOW::CLOSE() {
  // Sets closed_ so that neither closeEvent nor the destructor repeats the close. Clearing
  // registered_ keeps a second CLOSE from unregistering again.
  closed_ = true;
  if (registered_ && shell_) shell_->DELETECHILDWINDOW(this);
  registered_ = false;
}

void MYDATAWINDOW::registerWithShell() {
  // Does nothing without a shell or when already registered, so repeated calls add the window
  // once.
  if (!shell_ || registered_) return;
  shell_->ADDCHILDWINDOW(this);
  registered_ = true;
}

void MYDATAWINDOW::closeEvent(QCloseEvent* event) {
  // A close already done through CLOSE is not repeated, and the event is always accepted.
  if (!closed_) {
    QUERYCLOSE();
    CLOSE();
  }
  event->accept();
}

void MYDATAWINDOW::DISPATCH(int command) {
  // Commands 1 (OK) and 2 (cancel) apply only while a record is new or being edited. Any other
  // number does nothing.
  if (nRecNo == 0) return;
  if (command == 2) {
    PSHCANCEL();
  } else if (command == 1) {
    PSHOK();
  }
}

void MYDATAWINDOW::EDITCHANGE(const QString& text) {
  dbf::Table* t = table();
  // Searching needs an index order. Without a current tag, typing in the search field moves
  // nothing.
  if (!t || !t->isOpen() || t->currentTag().empty()) return;
  // Upper-cased as the index keys are: Qt's own rules would turn "ß" into "SS" and "é" into "É",
  // which no key holds, and the seek would land behind the article looked for.
  reportMove(messages_, t->seek(base::upperUtf8(text.toStdString()), true));
}

void MYDATAWINDOW::connectBrowseControls(MYDATALISTVIEW* list) {
  // The list is optional. The search field is found by its object name and connected only if
  // present.
  if (list) {
    connect(list, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { LISTVIEWMOUSEBUTTONDOUBLECLICK(); });
    connect(list->dataModel(), &toolkit::DataListModel::tableFailed, this,
            [this](const dbf::Status& s) { reportMove(messages_, s); });
  }
  if (auto* search = findChild<QLineEdit*>(QStringLiteral("SLESUCHE"))) {
    connect(search, &QLineEdit::textChanged, this, [this](const QString& text) { EDITCHANGE(text); });
  }
}

void MYDATAWINDOW::routeKeys() {
  // Filters each child that exists now, skipping menus, item views and their direct children such
  // as the viewport, so lists keep their own key handling. Widgets added after this call are not
  // filtered.
  for (QWidget* w : findChildren<QWidget*>()) {
    if (qobject_cast<QMenu*>(w) || qobject_cast<QAbstractItemView*>(w) ||
        qobject_cast<QAbstractItemView*>(w->parentWidget())) {
      continue;
    }
    w->installEventFilter(this);
  }
}

bool MYDATAWINDOW::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && nRecNo != 0) {
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out, so keypad Enter also counts as plain.
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Shift+Enter still breaks a line in a multi-line edit.
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      // A focused button is what the user means: Enter presses it, as the space bar does.
      if (auto* button = qobject_cast<QPushButton*>(watched)) {
        if (button->isEnabled()) button->click();
        // A disabled focused button still swallows Enter rather than saving.
        return true;
      }
      DISPATCH(1);
      return true;
    }
    if (plain && key->key() == Qt::Key_Escape) {
      // Escape cancels the new or edited record.
      DISPATCH(2);
      return true;
    }
  }
  // In browse mode, and for every other event, the base class decides.
  return toolkit::DataWindow::eventFilter(watched, event);
}

}  // namespace zentor::ui::shell
