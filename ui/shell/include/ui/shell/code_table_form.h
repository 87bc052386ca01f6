// `CodeTableForm`, the form builder of the data windows laid out as a list beside (or above) a
// grid of labelled inputs with "Speichern" and "Abbrechen" under it: first built for the
// code-table windows, open to every window of that shape.
//
// A window built on it adds its inputs, buttons and list in its constructor, gives the list its
// columns (`columns_`, each with its own formatting) and the order to show (`tag_`), then calls
// buildLayout; POSTINIT, once the window is where it is shown, selects the order, shows the
// first record and registers the window with the shell.
#pragma once

#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "base/status.h"
#include "data/dbstandard.h"
#include "toolkit/check_box.h"
#include "toolkit/date_edit.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/multi_line_edit.h"
#include "toolkit/single_line_edit.h"
#include "ui/shell/mydatawindow.h"

class QGridLayout;
class QGroupBox;
class QLabel;

namespace zentor::ui::shell {

// What a data window's layout is built from: the table object, the inputs in their order, the
// two buttons and the list, and the hooks that treat all inputs alike.
class CodeTableForm : public MYDATAWINDOW {
  Q_OBJECT
 public:
  CodeTableForm(base::MessageService& messages, STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBSTANDARD> table,
                QWidget* parent);

  virtual void POSTINIT();

  // Back to browsing: the list takes the focus, so F2, F3 and F10 work at once.
  void PSHCANCEL() override;
  void ENABLEFIELDS() override;
  void DISABLEFIELDS() override;
  void LINKFIELDS() override;
  void UNLINKFIELDS() override;

  MYDATALISTVIEW* list() const { return list_; }
  QPushButton* okButton() const { return pshOk_; }
  QPushButton* cancelButton() const { return pshCancel_; }
  const std::vector<QWidget*>& inputs() const { return inputs_; }
  // Shown but never typed into (statistics kept by other parts of the program).
  const std::vector<QWidget*>& displays() const { return displays_; }
  // The incremental search field `SLESUCHE`, when the window has one.
  toolkit::SingleLineEdit* searchField() const { return search_; }

 protected:
  // Lays the window out: the list on the left (or across the top), the inputs in a grid.
  void buildLayout(bool listOnTop, int widthDlu, int heightDlu);
  // Sizes the window (and its MDI frame) to the planned dialog units or what the layout needs.
  void fitWindow();
  toolkit::SingleLineEdit* addEdit(int labelId, const QString& label, int id, const QString& name,
                                   toolkit::SingleLineEdit::Kind kind, int limit, const QString& picture = {});
  toolkit::CheckBox* addCheck(int id, const QString& name, const QString& text);
  toolkit::MultiLineEdit* addMemo(int id, const QString& name, int limit);
  // A drop-down list of codes (groups); its lines are the window's to fill.
  toolkit::DropDownList* addCombo(int labelId, const QString& label, int id, const QString& name);
  toolkit::DateEdit* addDate(int labelId, const QString& label, int id, const QString& name);
  // An edit made but not placed, for rows of several inputs (addRow).
  toolkit::SingleLineEdit* makeEdit(int id, const QString& name, toolkit::SingleLineEdit::Kind kind, int limit,
                                    const QString& picture = {});
  // One labelled row of several inputs side by side (country, postal code and town); each counts
  // as an input in the order given, `stretch` per control (0: its natural width).
  void addRow(int labelId, const QString& label, const std::vector<std::pair<QWidget*, int>>& controls);
  // A field shown in every state but never enabled: a number with its picture, or a date.
  toolkit::SingleLineEdit* addDisplay(int labelId, const QString& label, int id, const QString& name,
                                      const QString& picture);
  toolkit::DateEdit* addDisplayDate(int labelId, const QString& label, int id, const QString& name);
  // Rows added between these two go into a framed group (the statistics).
  void beginGroup(int id, const QString& title);
  void endGroup();
  // The search field, laid out above the list; browse-only like the list.
  toolkit::SingleLineEdit* addSearch(int labelId, const QString& label, int id, int limit);
  // A control usable only while browsing (the sales button): disabled with the list.
  void addBrowseOnly(QWidget* control) { browseOnly_.push_back(control); }
  void addButtons(int okId, int cancelId, const QString& cancelText);
  void setList(int id, const QString& name);

  // Save helpers: an error box, the focus on `focus`, false.
  bool refuse(const char* text, QWidget* focus);
  // False, after an error box naming it and with the focus on it, when a date input holds a text
  // that is no date ("31.02.1980"): stored, it would become the empty date without a word.
  bool datesValid();
  // The same for a check that could not read `table` (another station holds it exclusively): the
  // save or delete it guards is refused, naming the table and why. `focus` may be null.
  bool refuseUnread(const char* table, const base::Status& why, QWidget* focus);
  // Step "new: append with recycling / edit: go and lock", with the messages of a failure.
  bool positionForSave(QWidget* appendFocus, QWidget* lockFocus);
  // The end of a save with the status of the window's puts: record written, lock released, browse
  // state, list refreshed; or, when a put or the commit failed, the message and still edit mode.
  void finishSave(dbf::Status puts);
  void closeTable() override;

  std::unique_ptr<data::DBSTANDARD> db_;
  std::vector<QWidget*> inputs_;
  std::vector<QWidget*> displays_;
  std::vector<QWidget*> browseOnly_;
  toolkit::SingleLineEdit* search_ = nullptr;
  QLabel* searchLabel_ = nullptr;
  QGroupBox* group_ = nullptr;       // the open group of beginGroup, or none
  QGridLayout* formGrid_ = nullptr;  // the form's own grid while a group is open
  int formRow_ = 0;
  QPushButton* pshOk_ = nullptr;
  QPushButton* pshCancel_ = nullptr;
  MYDATALISTVIEW* list_ = nullptr;
  QGridLayout* grid_ = nullptr;
  int row_ = 0;
  QSize sizeDlu_;    // the planned size in dialog units
  std::string tag_;  // the order POSTINIT selects; empty keeps the first tag
  std::vector<toolkit::ListColumn> columns_;
};

}  // namespace zentor::ui::shell
