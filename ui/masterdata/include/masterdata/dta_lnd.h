// `DTALND`, the countries: a country code of up to three letters and its name, both kept in
// upper case.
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

class DTALND_FORM : public CodeTableForm {
  Q_OBJECT
 public:
  DTALND_FORM(const logic::Context& ctx, app::MessageService& messages, STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBLND> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* LAND;
  toolkit::SingleLineEdit* TXT;

 protected:
  logic::Context ctx_;
};

class DTALND : public DTALND_FORM {
  Q_OBJECT
 public:
  using DTALND_FORM::DTALND_FORM;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
};

}  // namespace zentor::ui
