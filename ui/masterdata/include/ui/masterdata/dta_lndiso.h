// `DTALNDISO`, the country codes of the e-invoice: the program's country code (as in the
// countries window) and the ISO 3166 alpha-2 code the e-invoice formats write for it.
//
// The table is born with the common codes; here the user adds the countries of customers it
// lacks. Saving checks the input through the mapping rules of the e-invoice data (the same ones
// `zentorctl codes` uses) and stops at the first failure with an error box and the focus on the
// offending control.
#pragma once

#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::masterdata {

class DTALNDISO_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  DTALNDISO_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
                 std::unique_ptr<data::DBLNDISO> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* LAND;
  toolkit::SingleLineEdit* ISO;

 protected:
  logic::Context ctx_;
};

class DTALNDISO : public DTALNDISO_FORM {
  Q_OBJECT
 public:
  using DTALNDISO_FORM::DTALNDISO_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui::masterdata
