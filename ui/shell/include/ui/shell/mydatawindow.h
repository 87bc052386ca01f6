// `MYDATAWINDOW`, the base of every data window (its list is a `MYDATALISTVIEW`).
//
// A data window has three states kept in `nRecNo`: 0 browse, -1 a new record is being entered,
// n > 0 record n is being edited and is locked by this window's table object. The base gives the
// state changes with their locks and messages, the browse menu `MNUBROWSE` with its toolbar and
// keys, Enter/Esc routing and the closing; the concrete windows fill in the hooks.
//
// Messages go only through the MessageService handed in. The window does not own its table:
// the concrete window keeps the table object and closeTable() closes it when the window closes.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <string>

#include "base/messages.h"
#include "toolkit/data_window.h"
#include "ui/shell/mdi_menu_provider.h"
#include "ui/shell/mydatalistview.h"

class QAction;
class QMenu;

namespace zentor::ui::shell {

class STANDARDSHELLWINDOW;

// Command ids of MNUBROWSE.
enum BrowseCommand : int {
  kMnuDatei = 30587,
  kCmdClose = 30588,
  kMnuBearbeiten = 30589,
  kCmdGoTop = 30590,
  kCmdSkipPrevious = 30591,
  kCmdSkipNext = 30592,
  kCmdGoBottom = 30593,
  kCmdNew = 30595,
  kCmdEdit = 30596,
  kCmdDelete = 30597,
  kMnuHilfe = 30598,
  kCmdHelp = 30599,
  kCmdAbout = 32031,
};

class MYDATAWINDOW : public toolkit::DataWindow, public MdiMenuProvider {
  Q_OBJECT
 public:
  // `shell` may be null (a window on its own, as in tests): registering, help and About are
  // then skipped.
  MYDATAWINDOW(base::MessageService& messages, STANDARDSHELLWINDOW* shell, QWidget* parent = nullptr);
  ~MYDATAWINDOW() override;

  int nRecNo = 0;

  void DOINIT();
  void DONEW();
  void DOEDIT();
  // `refusal`, when given, judges the record as read again under the lock (another station may
  // have changed it since the list showed it): a text refuses the deletion with that error.
  bool DODELETE(const std::function<std::string(const dbf::Table&)>& refusal = {});

  virtual void PSHOK() {}
  virtual void PSHCANCEL();
  virtual void PSHNEW() {}
  virtual void PSHEDIT() {}
  virtual void PSHDELETE() {}
  // Closes the window, dropping unsaved input.
  virtual void PSHCLOSE();
  virtual void ENABLEFIELDS() {}
  virtual void DISABLEFIELDS() {}
  virtual void LINKFIELDS() {}
  virtual void UNLINKFIELDS() {}
  virtual void CLEARFIELDS() {}

  // The record commands (new, edit, delete, first, previous, next, last).
  void ENABLEMENUITEMS();
  void DISABLEMENUITEMS();
  void LISTVIEWMOUSEBUTTONDOUBLECLICK();
  void HELPCONTENTS();
  void DLGABOUT();
  // Closes the window's table; closing is always allowed.
  bool QUERYCLOSE();
  // Unregisters from the shell (once).
  virtual void CLOSE();
  // Enter (1) and Esc (2) while a record is new or being edited: PSHOK / PSHCANCEL.
  void DISPATCH(int command);
  // Incremental search: soft seek of the upper-cased text in the current order.
  void EDITCHANGE(const QString& text);

  // Registers with the shell (`ADDCHILDWINDOW`); the windows call it at the end of POSTINIT.
  void registerWithShell();

  QAction* command(int id) const;
  QList<QMenu*> mdiMenus() const override { return menus_; }
  QList<QAction*> mdiToolBarActions() const override { return toolBar_; }
  base::MessageService& messages() const { return messages_; }
  STANDARDSHELLWINDOW* shell() const;

 protected:
  // Binds the list: double click edits. The search field `SLESUCHE`, when the form has one, is
  // connected by name.
  void connectBrowseControls(MYDATALISTVIEW* list);
  // Makes Enter and Esc typed in any control of the form reach DISPATCH; Enter on a push button
  // presses that button instead.
  void routeKeys();
  // Closes the table object the concrete window keeps.
  virtual void closeTable();
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildMenu();

  base::MessageService& messages_;
  QPointer<STANDARDSHELLWINDOW> shell_;
  QList<QMenu*> menus_;
  QList<QAction*> toolBar_;
  std::map<int, QAction*> commands_;
  bool registered_ = false;
  bool closed_ = false;
};

}  // namespace zentor::ui::shell
