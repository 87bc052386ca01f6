// `DTAMWS`, the VAT rates: rate, revenue account, the default mark and whether the rate may
// still be chosen.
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

class DTAMWS_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTAMWS_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBMWS> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* MWST;
  toolkit::SingleLineEdit* FIBU;
  toolkit::CheckBox* DEFAULT;
  toolkit::CheckBox* AKTIV;

 protected:
  logic::Context ctx_;
};

class DTAMWS : public DTAMWS_FORM {
  Q_OBJECT
 public:
  using DTAMWS_FORM::DTAMWS_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui
