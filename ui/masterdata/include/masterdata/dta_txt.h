// `DTATXT`, the text blocks: a code of up to five characters, a one-line text and an
// additional text of several lines.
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

class DTATXT_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTATXT_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBTXT> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* TXTNR;
  toolkit::SingleLineEdit* TXT;
  toolkit::MultiLineEdit* ZUSATZ;

 protected:
  logic::Context ctx_;
};

class DTATXT : public DTATXT_FORM {
  Q_OBJECT
 public:
  using DTATXT_FORM::DTATXT_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui
