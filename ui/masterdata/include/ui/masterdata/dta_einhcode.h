// `DTAEINHCODE`, the unit codes of the e-invoice: a unit as positions carry it ("Stk", "h", "kg")
// and its code of UN/ECE Recommendation 20 ("H87", "HUR", "KGM").
//
// The table is born with the common units; here the user adds the units of the articles it
// lacks. A unit keeps its spelling and is found case-blind. Saving checks the input through the
// mapping rules of the e-invoice data (the same ones `zentorctl codes` uses) and stops at the
// first failure with an error box and the focus on the offending control.
#pragma once

#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::masterdata {

class DTAEINHCODE_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  DTAEINHCODE_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
                   std::unique_ptr<data::DBEINHCODE> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* EINHEIT;
  toolkit::SingleLineEdit* CODE;

 protected:
  logic::Context ctx_;
};

class DTAEINHCODE : public DTAEINHCODE_FORM {
  Q_OBJECT
 public:
  using DTAEINHCODE_FORM::DTAEINHCODE_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui::masterdata
