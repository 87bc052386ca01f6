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
#include "data/dbstandard.h"
#include "toolkit/check_box.h"
#include "toolkit/multi_line_edit.h"
#include "toolkit/single_line_edit.h"
#include "ui/shell/mydatawindow.h"

class QGridLayout;

namespace zentor::ui::shell {

// What a data window's layout is built from: the table object, the inputs in their order, the
// two buttons and the list, and the hooks that treat all inputs alike.
class CodeTableForm : public MYDATAWINDOW {
  Q_OBJECT
 public:
  CodeTableForm(base::MessageService& messages, STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBSTANDARD> table,
                QWidget* parent);

  virtual void POSTINIT();

  void ENABLEFIELDS() override;
  void DISABLEFIELDS() override;
  void LINKFIELDS() override;
  void UNLINKFIELDS() override;

  MYDATALISTVIEW* list() const { return list_; }
  QPushButton* okButton() const { return pshOk_; }
  QPushButton* cancelButton() const { return pshCancel_; }
  const std::vector<QWidget*>& inputs() const { return inputs_; }

 protected:
  // Lays the window out: the list on the left (or across the top), the inputs in a grid.
  void buildLayout(bool listOnTop, int widthDlu, int heightDlu);
  // Sizes the window (and its MDI frame) to the planned dialog units or what the layout needs.
  void fitWindow();
  toolkit::SingleLineEdit* addEdit(int labelId, const QString& label, int id, const QString& name,
                                   toolkit::SingleLineEdit::Kind kind, int limit, const QString& picture = {});
  toolkit::CheckBox* addCheck(int id, const QString& name, const QString& text);
  toolkit::MultiLineEdit* addMemo(int id, const QString& name, int limit);
  void addButtons(int okId, int cancelId, const QString& cancelText);
  void setList(int id, const QString& name);

  // Save helpers: an error box, the focus on `focus`, false.
  bool refuse(const char* text, QWidget* focus);
  // Step "new: append with recycling / edit: go and lock", with the messages of a failure.
  bool positionForSave(QWidget* appendFocus, QWidget* lockFocus);
  // The end of a save with the status of the window's puts: record written, lock released, browse
  // state, list refreshed; or, when a put or the commit failed, the message and still edit mode.
  void finishSave(dbf::Status puts);
  void closeTable() override;

  std::unique_ptr<data::DBSTANDARD> db_;
  std::vector<QWidget*> inputs_;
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
