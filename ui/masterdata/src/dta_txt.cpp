/*
 * Edits the text snippets table: the form constructor lays out a five-character key, a text line,
 * a memo and the snippet list, and the DTATXT methods drive new, edit, delete, save and clear on
 * it. A save checks that the text is not blank and that no other record uses the key, then writes
 * the key, text and memo into the positioned record through finishSave.
 */
#include "ui/masterdata/dta_txt.h"

#include "code_table_inputs.h"
#include "logic/rules.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

DTATXT_FORM::DTATXT_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBTXT> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBTXT>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Textbausteine"));
  TXTNR = addEdit(101, QStringLiteral("Kürzel"), 102, QStringLiteral("TXTNR"), Kind::kText, 5, QStringLiteral("!!!!!"));
  TXT = addEdit(103, QStringLiteral("Text"), 104, QStringLiteral("TXT"), Kind::kText, 74);
  ZUSATZ = addMemo(105, QStringLiteral("ZUSATZ"), 300);
  addButtons(106, 107, QStringLiteral("Abbrechen"));
  setList(100, QStringLiteral("DLVTXT"));
  columns_ = {{"TXTNR", QStringLiteral("Kürzel*"), 5}, {"TXT", QStringLiteral("Text"), 42}};
  buildLayout(true, 279, 216);
}

void DTATXT::PSHNEW() {
  DONEW();
  TXTNR->setFocus();
}

void DTATXT::PSHEDIT() {
  DOEDIT();
  // Focus and the key lock follow only when DOEDIT leaves a record number above zero.
  if (nRecNo <= 0) return;
  TXT->setFocus();
  // The key stays locked while editing, so a save writes back the key the record already had.
  TXTNR->setEnabled(false);
}

void DTATXT::PSHDELETE() {
  DODELETE();
  list_->refresh();
}

void DTATXT::PSHOK() {
  if (blank(TXT->value())) return (void)refuse("Der Text darf nicht leer sein", TXT);
  // The key is padded to five characters before both the existence check and the write, so both
  // use the same key.
  const std::string code = padded(TXTNR->value(), 5);
  const auto exists = logic::CHKEXISTTXTNR(ctx_, code, nRecNo);
  // A failed read refuses the save instead of treating the key as unused.
  if (!exists.ok()) return (void)refuseUnread("TXT", exists.status(), TXTNR);
  if (exists.value()) return (void)refuse("Kürzel bereits vorhanden", TXTNR);
  if (!positionForSave(TXTNR, TXT)) return;
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("TXTNR", code);
  if (s.ok()) s = t.put("TXT", textOf(TXT));
  if (s.ok()) s = t.put("ZUSATZ", ZUSATZ->value().toStdString());
  finishSave(s);
}

void DTATXT::CLEARFIELDS() {
  TXTNR->setValue(QStringLiteral("     "));
  TXT->setValue(QString());
  ZUSATZ->setValue(QString());
}

}  // namespace zentor::ui::masterdata
