// The code tables of the e-invoice (`DTALNDISO`, `DTAEINHCODE`): a key as the program writes it
// (a country code, a unit) and the code the e-invoice formats write for it.
//
// Both tables are born with the common codes; here the user adds what the customers and articles
// need beyond them. Saving checks the input through the mapping rules of the e-invoice data (the
// same ones `zentorctl codes` uses) and stops at the first failure with an error box and the focus
// on the offending control. The key is fixed once saved: a change of key is a new entry.
#pragma once

#include <memory>

#include "logic/context.h"
#include "logic/einvoice_data.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::masterdata {

class MappingTableForm : public ui::shell::CodeTableForm {
 public:
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;

 protected:
  MappingTableForm(const logic::Context& ctx, logic::CodeMapping kind, base::MessageService& messages,
                   ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBSTANDARD> table, QWidget* parent);
  // The window's two inputs and the fields they are saved to; called once, after they are made.
  void setMappingInputs(toolkit::SingleLineEdit* key, const char* keyField, toolkit::SingleLineEdit* code,
                        const char* codeField);

  logic::Context ctx_;

 private:
  logic::CodeMapping kind_;
  toolkit::SingleLineEdit* key_ = nullptr;
  toolkit::SingleLineEdit* code_ = nullptr;
  const char* keyField_ = "";
  const char* codeField_ = "";
};

}  // namespace zentor::ui::masterdata
