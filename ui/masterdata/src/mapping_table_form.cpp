/*
 * Edits a table that maps keys to codes of one kind. setMappingInputs must run before the PSH
 * methods, which use the stored inputs and field names. A save normalizes both texts for the kind,
 * asks the check for a problem, and writes the key and code into the positioned record.
 */
#include "ui/masterdata/mapping_table_form.h"

#include "code_table_inputs.h"

namespace zentor::ui::masterdata {

MappingTableForm::MappingTableForm(const logic::Context& ctx, logic::CodeMapping kind, base::MessageService& messages,
                                   ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBSTANDARD> table,
                                   QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, std::move(table), parent), ctx_(ctx), kind_(kind) {}

// Only the pointers are kept, so the field name strings must outlive the form.
void MappingTableForm::setMappingInputs(toolkit::SingleLineEdit* key, const char* keyField,
                                        toolkit::SingleLineEdit* code, const char* codeField) {
  key_ = key;
  keyField_ = keyField;
  code_ = code;
  codeField_ = codeField;
}

void MappingTableForm::PSHNEW() {
  DONEW();
  key_->setFocus();
}

void MappingTableForm::PSHEDIT() {
  DOEDIT();
  if (nRecNo <= 0) return;
  code_->setFocus();
  // The key is locked while editing, so only the code can change.
  key_->setEnabled(false);
}

void MappingTableForm::PSHDELETE() {
  DODELETE();
  list_->refresh();
}

void MappingTableForm::PSHOK() {
  const logic::MappingEntry e = logic::normalizedMapping(kind_, input::textOf(key_), input::textOf(code_));
  // A problem names its field; the refusal focuses the key input for key problems and the code
  // input for all others.
  if (auto p = logic::checkMappingForSave(ctx_, kind_, e, nRecNo))
    return (void)refuse(p->message.c_str(), p->field == logic::MappingProblem::kKey ? key_ : code_);
  if (!positionForSave(key_, code_)) return;
  dbf::Table& t = db_->table();
  // The normalized key and code are written, not the raw input.
  dbf::Status s = t.put(keyField_, e.key);
  if (s.ok()) s = t.put(codeField_, e.code);
  finishSave(s);
}

void MappingTableForm::CLEARFIELDS() {
  key_->setValue(QString());
  code_->setValue(QString());
}

}  // namespace zentor::ui::masterdata
