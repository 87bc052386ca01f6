/*
 * Builds the article-group code table form and handles its buttons. Each group is a two-digit
 * number with a text, and the list is keyed on the number. New and edit call the base routines and
 * then move the focus. Delete first asks the rules whether any article still uses the group. OK
 * checks the number, the text and uniqueness, lets the base position the record, then writes both
 * fields and hands the status to finishSave.
 */
#include "ui/masterdata/dta_agr.h"

#include "code_table_inputs.h"
#include "logic/rules.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

DTAAGR_FORM::DTAAGR_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBAGR> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBAGR>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Artikelgruppen"));
  AGRNR = addEdit(100, QStringLiteral("Gruppe:"), 101, QStringLiteral("AGRNR"), Kind::kNumber, 2, QStringLiteral("99"));
  AGRNR->setAlignment(Qt::AlignRight);
  TXT = addEdit(102, QStringLiteral("Text:"), 103, QStringLiteral("TXT"), Kind::kText, 20);
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVAGR"));
  tag_ = "AGRNR";
  columns_ = {{.field = "AGRNR",
               .caption = QStringLiteral("Gruppe *"),
               .widthChars = 6,
               .alignment = Qt::AlignRight,
               .value = toolkit::zeroPaddedCell("AGRNR", 2)},
              {.field = "TXT", .caption = QStringLiteral("Text"), .widthChars = 17}};
  buildLayout(false, 248, 159);
}

void DTAAGR::PSHNEW() {
  DONEW();
  AGRNR->setFocus();
}

void DTAAGR::PSHEDIT() {
  DOEDIT();
  // A record number of zero or below after DOEDIT leaves the focus and the number field alone.
  // Otherwise the group number is locked, so an edit can change only the text.
  if (nRecNo <= 0) return;
  TXT->setFocus();
  AGRNR->setEnabled(false);
}

void DTAAGR::PSHDELETE() {
  // The usage check runs only while the table stands on a record. If the article table cannot be
  // read, the delete is refused; a group still in use is refused with a message. Both happen
  // before DODELETE.
  if (dbf::Table* t = table(); t && !t->eof()) {
    const auto used = logic::CHKDELETEAGRNR(ctx_, number(AGRNR));
    if (!used.ok()) return (void)refuseUnread("ART", used.status(), nullptr);
    if (used.value()) {
      messages().error("Diese Artikelgruppe kann nicht gelöscht werden (ART)");
      return;
    }
  }
  DODELETE();
  list_->refresh();
}

void DTAAGR::PSHOK() {
  const int nr = number(AGRNR);
  if (nr < 0) return (void)refuse("Die Artikelgruppe muß von 0-99 liegen", AGRNR);
  if (blank(TXT->value())) return (void)refuse("Der Text darf nicht leer sein", TXT);
  // The record number being edited goes along with the group number. If the group table cannot be
  // read, the save is refused before anything is written.
  const auto exists = logic::CHKEXISTAGRNR(ctx_, nr, nRecNo);
  if (!exists.ok()) return (void)refuseUnread("AGR", exists.status(), AGRNR);
  if (exists.value()) return (void)refuse("Artikelgruppe bereits vorhanden", AGRNR);
  // Each put runs only if the previous one succeeded, so finishSave receives the first failing
  // status.
  if (!positionForSave(AGRNR, TXT)) return;
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("AGRNR", nr);
  if (s.ok()) s = t.put("TXT", textOf(TXT));
  finishSave(s);
}

void DTAAGR::CLEARFIELDS() {
  AGRNR->setValue(QString());
  TXT->setValue(QString());
}

}  // namespace zentor::ui::masterdata
