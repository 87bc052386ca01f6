/*
 * Dialog for maintaining the customer-group code table, whose records hold a group number (KGRNR)
 * and a text (TXT). The constructor builds the two edit fields, the buttons and a list, and the
 * push handlers drive the base form's new, edit and delete steps. Deleting first checks whether
 * KND still uses the group. Saving checks the number, the text and duplicates before writing both
 * fields.
 */
#include "ui/masterdata/dta_kgr.h"

#include "code_table_inputs.h"
#include "logic/rules.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

// If no table is passed, a DBKGR built from ctx.env is used.
DTAKGR_FORM::DTAKGR_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBKGR> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBKGR>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Kundengruppen"));
  KGRNR = addEdit(100, QStringLiteral("Gruppe:"), 101, QStringLiteral("KGRNR"), Kind::kNumber, 2, QStringLiteral("99"));
  KGRNR->setAlignment(Qt::AlignRight);
  TXT = addEdit(102, QStringLiteral("Text:"), 103, QStringLiteral("TXT"), Kind::kText, 20);
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVKGR"));
  tag_ = "KGRNR";
  // The group column is filled by zeroPaddedCell with width 2, not by the raw field.
  columns_ = {{.field = "KGRNR",
               .caption = QStringLiteral("Gruppe *"),
               .widthChars = 6,
               .alignment = Qt::AlignRight,
               .value = toolkit::zeroPaddedCell("KGRNR", 2)},
              {.field = "TXT", .caption = QStringLiteral("Text"), .widthChars = 17}};
  buildLayout(false, 248, 159);
}

void DTAKGR::PSHNEW() {
  DONEW();
  KGRNR->setFocus();
}

void DTAKGR::PSHEDIT() {
  DOEDIT();
  // With no current record (nRecNo <= 0) nothing more happens; otherwise the group number is
  // locked so only the text can change.
  if (nRecNo <= 0) return;
  TXT->setFocus();
  KGRNR->setEnabled(false);
}

void DTAKGR::PSHDELETE() {
  // The usage check runs only when a record is current. A failed lookup or a group still used in
  // KND stops the delete.
  if (dbf::Table* t = table(); t && !t->eof()) {
    const auto used = logic::CHKDELETEKGRNR(ctx_, number(KGRNR));
    if (!used.ok()) return (void)refuseUnread("KND", used.status(), nullptr);
    if (used.value()) {
      messages().error("Diese Kundengruppe kann nicht gelöscht werden (KND)");
      return;
    }
  }
  DODELETE();
  list_->refresh();
}

void DTAKGR::PSHOK() {
  const int nr = number(KGRNR);
  // Only a negative result is refused here.
  if (nr < 0) return (void)refuse("Die Kundengruppe muß von 0-99 liegen", KGRNR);
  if (blank(TXT->value())) return (void)refuse("Der Text darf nicht leer sein", TXT);
  // nRecNo is passed with the number to the duplicate check.
  const auto exists = logic::CHKEXISTKGRNR(ctx_, nr, nRecNo);
  if (!exists.ok()) return (void)refuseUnread("KGR", exists.status(), KGRNR);
  if (exists.value()) return (void)refuse("Kundengruppe bereits vorhanden", KGRNR);
  if (!positionForSave(KGRNR, TXT)) return;
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("KGRNR", nr);
  // TXT is written only if KGRNR succeeded, so finishSave gets the first failing status.
  if (s.ok()) s = t.put("TXT", textOf(TXT));
  finishSave(s);
}

void DTAKGR::CLEARFIELDS() {
  KGRNR->setValue(QString());
  TXT->setValue(QString());
}

}  // namespace zentor::ui::masterdata
