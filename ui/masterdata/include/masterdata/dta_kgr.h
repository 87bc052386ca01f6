// `DTAKGR`, the customer groups: a two-digit group number and its text.
//
// Its key is typed in by the user; saving checks the input in a fixed order and stops at the
// first failure with an error box and the focus on the offending control.
#pragma once

#include <memory>

#include "appcore/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "shell/code_table_form.h"

namespace zentor::ui {

class DTAKGR_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTAKGR_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBKGR> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* KGRNR;
  toolkit::SingleLineEdit* TXT;

 protected:
  logic::Context ctx_;
};

class DTAKGR : public DTAKGR_FORM {
  Q_OBJECT
 public:
  using DTAKGR_FORM::DTAKGR_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui
