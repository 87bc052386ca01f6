#include "ui/masterdata/dta_einhcode.h"

#include "code_table_inputs.h"
#include "logic/einvoice_data.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

DTAEINHCODE_FORM::DTAEINHCODE_FORM(const logic::Context& ctx, base::MessageService& messages,
                                   ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBEINHCODE> table,
                                   QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBEINHCODE>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Einheiten-Codes (UN/ECE)"));
  EINHEIT = addEdit(100, QStringLiteral("Einheit:"), 101, QStringLiteral("EINHEIT"), Kind::kText, 3);
  CODE =
      addEdit(102, QStringLiteral("UN/ECE-Code:"), 103, QStringLiteral("CODE"), Kind::kText, 3, QStringLiteral("!!!"));
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVEINHCODE"));
  tag_ = "EINHEIT";
  columns_ = {{"EINHEIT", QStringLiteral("Einheit *"), 11}, {"CODE", QStringLiteral("Code"), 11}};
  buildLayout(false, 220, 159);
}

void DTAEINHCODE::PSHNEW() {
  DONEW();
  EINHEIT->setFocus();
}

void DTAEINHCODE::PSHEDIT() {
  DOEDIT();
  if (nRecNo <= 0) return;
  CODE->setFocus();
  EINHEIT->setEnabled(false);
}

void DTAEINHCODE::PSHDELETE() {
  DODELETE();
  list_->refresh();
}

void DTAEINHCODE::PSHOK() {
  const logic::CodeMapping kind = logic::CodeMapping::kUnit;
  const logic::MappingEntry e = logic::normalizedMapping(kind, textOf(EINHEIT), textOf(CODE));
  if (auto p = logic::checkMappingForSave(ctx_, kind, e, nRecNo))
    return (void)refuse(p->message.c_str(), p->field == logic::MappingProblem::kKey ? EINHEIT : CODE);
  if (!positionForSave(EINHEIT, CODE)) return;
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("EINHEIT", e.key);
  if (s.ok()) s = t.put("CODE", e.code);
  finishSave(s);
}

void DTAEINHCODE::CLEARFIELDS() {
  EINHEIT->setValue(QString());
  CODE->setValue(QString());
}

}  // namespace zentor::ui::masterdata
