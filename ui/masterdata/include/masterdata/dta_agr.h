// `DTAAGR`, the article groups: a two-digit group number and its text.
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

class DTAAGR_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTAAGR_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBAGR> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* AGRNR;
  toolkit::SingleLineEdit* TXT;

 protected:
  logic::Context ctx_;
};

class DTAAGR : public DTAAGR_FORM {
  Q_OBJECT
 public:
  using DTAAGR_FORM::DTAAGR_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui
