/*
 * Maintains the country table: a form with a three-letter code and a description, beside a list
 * whose tag is the code. New, edit and delete hand over to the CodeTableForm base, then move the
 * focus or refresh the list. Save checks the code, refuses an empty or duplicate one, positions
 * the record and writes both fields in upper case.
 */
#include "ui/masterdata/dta_lnd.h"

#include "code_table_inputs.h"
#include "logic/rules.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

DTALND_FORM::DTALND_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBLND> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBLND>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Länder"));
  LAND =
      addEdit(100, QStringLiteral("Länderkürzel:"), 101, QStringLiteral("LAND"), Kind::kText, 3, QStringLiteral("!!!"));
  TXT = addEdit(102, QStringLiteral("Bezeichnung:"), 103, QStringLiteral("TXT"), Kind::kText, 25,
                QString(25, QLatin1Char('!')));
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVLND"));
  tag_ = "LAND";
  columns_ = {{"LAND", QStringLiteral("Land *"), 5}, {"TXT", QStringLiteral("Bezeichnung"), 22}};
  buildLayout(false, 272, 159);
}

void DTALND::PSHNEW() {
  DONEW();
  LAND->setFocus();
}

void DTALND::PSHEDIT() {
  DOEDIT();
  // When nRecNo is not above 0 after DOEDIT, focus and controls stay as they are; on an existing
  // record the code is disabled, so only the description can change.
  if (nRecNo <= 0) return;
  TXT->setFocus();
  LAND->setEnabled(false);
}

void DTALND::PSHDELETE() {
  DODELETE();
  list_->refresh();
}

void DTALND::PSHOK() {
  const QString code = upper(LAND->value());
  if (blank(code)) return (void)refuse("Das Länderkürzel darf nicht leer sein", LAND);
  // The code is upper-cased and padded to three characters before the check, so "ab" typed here
  // counts as a duplicate of a stored "AB".
  const auto exists = logic::CHKEXISTLAND(ctx_, padded(code, 3), nRecNo);
  if (!exists.ok()) return (void)refuseUnread("LND", exists.status(), LAND);
  if (exists.value()) return (void)refuse("Länderkürzel bereits vorhanden", LAND);
  if (!positionForSave(LAND, TXT)) return;
  dbf::Table& t = db_->table();
  dbf::Status s = t.put("LAND", code.toStdString());
  if (s.ok()) s = t.put("TXT", upper(TXT->value()).toStdString());
  finishSave(s);
}

void DTALND::CLEARFIELDS() {
  LAND->setValue(QString());
  TXT->setValue(QString());
}

}  // namespace zentor::ui::masterdata
