#include "ui/masterdata/dta_lndiso.h"

#include "code_table_inputs.h"
#include "logic/einvoice_data.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

DTALNDISO_FORM::DTALNDISO_FORM(const logic::Context& ctx, base::MessageService& messages,
                               ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBLNDISO> table,
                               QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBLNDISO>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Länder-Codes (ISO)"));
  LAND =
      addEdit(100, QStringLiteral("Länderkürzel:"), 101, QStringLiteral("LAND"), Kind::kText, 3, QStringLiteral("!!!"));
  ISO = addEdit(102, QStringLiteral("ISO-Code:"), 103, QStringLiteral("ISO"), Kind::kText, 2, QStringLiteral("!!"));
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVLNDISO"));
  tag_ = "LAND";
  columns_ = {{"LAND", QStringLiteral("Land *"), 11}, {"ISO", QStringLiteral("ISO"), 11}};
  buildLayout(false, 220, 159);
}

void DTALNDISO::PSHNEW() {
  DONEW();
  LAND->setFocus();
}

void DTALNDISO::PSHEDIT() {
  DOEDIT();
  if (nRecNo <= 0) return;
  ISO->setFocus();
  LAND->setEnabled(false);
}

void DTALNDISO::PSHDELETE() {
  DODELETE();
  list_->refresh();
}

void DTALNDISO::PSHOK() {
  const logic::CodeMapping kind = logic::CodeMapping::kCountry;
  const logic::MappingEntry e = logic::normalizedMapping(kind, textOf(LAND), textOf(ISO));
  if (auto p = logic::checkMappingForSave(ctx_, kind, e, nRecNo))
    return (void)refuse(p->message.c_str(), p->field == logic::MappingProblem::kKey ? LAND : ISO);
  if (!positionForSave(LAND, ISO)) return;
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("LAND", e.key);
  if (s.ok()) s = t.put("ISO", e.code);
  finishSave(s);
}

void DTALNDISO::CLEARFIELDS() {
  LAND->setValue(QString());
  ISO->setValue(QString());
}

}  // namespace zentor::ui::masterdata
