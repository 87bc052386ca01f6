/*
 * Maintains the tax rate table: each record holds a rate, a revenue account and two flags, default
 * and active, listed with the rate zero-padded to two digits and each set flag shown as an X. The
 * constructor builds form and list; the handlers hand over to the CodeTableForm base. A delete is
 * refused while CHKDELETEMWST reports the rate in use in ART; a save is refused for a duplicate
 * rate.
 */
#include "ui/masterdata/dta_mws.h"

#include "code_table_inputs.h"
#include "logic/rules.h"

namespace zentor::ui::masterdata {

using namespace input;
using Kind = toolkit::SingleLineEdit::Kind;

DTAMWS_FORM::DTAMWS_FORM(const logic::Context& ctx, base::MessageService& messages,
                         ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBMWS> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, shell, table ? std::move(table) : std::make_unique<data::DBMWS>(ctx.env),
                               parent),
      ctx_(ctx) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Steuersätze"));
  MWST =
      addEdit(100, QStringLiteral("Steuersatz:"), 101, QStringLiteral("MWST"), Kind::kNumber, 2, QStringLiteral("99"));
  FIBU = addEdit(102, QStringLiteral("Erlöskonto:"), 103, QStringLiteral("FIBU"), Kind::kNumber, 5,
                 QStringLiteral("99999"));
  DEFAULT = addCheck(104, QStringLiteral("DEFAULT"), QStringLiteral("Defaultsteuersatz?"));
  AKTIV = addCheck(105, QStringLiteral("AKTIV"), QStringLiteral("Verwendbar (Aktiv)?"));
  addButtons(106, 107, QStringLiteral("&Abbrechen"));
  setList(108, QStringLiteral("DLVMWS"));
  tag_ = "MWST";
  columns_ = {{.field = "MWST",
               .caption = QStringLiteral("Mwst *"),
               .widthChars = 5,
               .alignment = Qt::AlignRight,
               .value = toolkit::zeroPaddedCell("MWST", 2)},
              {.field = "FIBU", .caption = QStringLiteral("Erlöskonto"), .widthChars = 7, .alignment = Qt::AlignRight},
              {.field = "DEFAULT",
               .caption = QStringLiteral("Default"),
               .widthChars = 6,
               .alignment = Qt::AlignHCenter,
               .value = toolkit::markCell("DEFAULT", QStringLiteral("X"))},
              {.field = "AKTIV",
               .caption = QStringLiteral("Aktiv"),
               .widthChars = 5,
               .alignment = Qt::AlignHCenter,
               .value = toolkit::markCell("AKTIV", QStringLiteral("X"))}};
  buildLayout(false, 249, 159);
}

void DTAMWS::PSHNEW() {
  DONEW();
  MWST->setFocus();
}

void DTAMWS::PSHEDIT() {
  DOEDIT();
  // The rate is locked only on an existing record, since it is the key that the duplicate check
  // and the list's tag go by.
  if (nRecNo <= 0) return;
  FIBU->setFocus();
  MWST->setEnabled(false);
}

void DTAMWS::PSHDELETE() {
  // The usage check runs only while the table stands on a record; otherwise DODELETE is called
  // directly. The rate checked is the one in the MWST control.
  if (dbf::Table* t = table(); t && !t->eof()) {
    const auto used = logic::CHKDELETEMWST(ctx_, number(MWST));
    // A check that cannot read ART stops the delete, with no control to focus.
    if (!used.ok()) return (void)refuseUnread("ART", used.status(), nullptr);
    if (used.value()) {
      messages().error("Dieser Steuersatz kann nicht gelöscht werden (ART)");
      return;
    }
  }
  DODELETE();
  list_->refresh();
}

void DTAMWS::PSHOK() {
  const int rate = number(MWST);
  // Only a negative rate and a blank account are refused before the duplicate check.
  if (rate < 0) return (void)refuse("Der Steuersatz muß von 0-99 liegen", MWST);
  if (blank(FIBU->value())) return (void)refuse("Das Erlöskonto muß von 0-99999 liegen", FIBU);
  // nRecNo is passed along with the rate, so the same check serves a new record and an edited one;
  // a read error is reported against MWS.
  const auto exists = logic::CHKEXISTMWST(ctx_, rate, nRecNo);
  if (!exists.ok()) return (void)refuseUnread("MWS", exists.status(), MWST);
  if (exists.value()) return (void)refuse("Steuersatz bereits vorhanden", MWST);
  if (!positionForSave(MWST, FIBU)) return;
  dbf::Table& t = db_->table();
  // Both flags are stored as logical values, the rate and account as numbers.
  dbf::Status s = t.put("MWST", rate);
  if (s.ok()) s = t.put("FIBU", number(FIBU));
  if (s.ok()) s = t.put("DEFAULT", dbf::Value::logical(DEFAULT->value()));
  if (s.ok()) s = t.put("AKTIV", dbf::Value::logical(AKTIV->value()));
  finishSave(s);
}

void DTAMWS::CLEARFIELDS() {
  // A new record starts at rate 0 and account 0, neither default nor active.
  MWST->setNumber(0);
  FIBU->setNumber(0);
  DEFAULT->setValue(false);
  AKTIV->setValue(false);
}

}  // namespace zentor::ui::masterdata
