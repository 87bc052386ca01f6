/*
 * Sets up the form for the table that maps the program's country codes to two-letter ISO codes,
 * under the kCountry mapping of MappingTableForm. Only the constructor is defined here, with no
 * button handlers of its own: it declares a three-character country field and a two-character ISO
 * field, a list with its tag on LAND, and pairs both controls with their field names through
 * setMappingInputs before buildLayout arranges the window.
 */
#include "ui/masterdata/dta_lndiso.h"

namespace zentor::ui::masterdata {

using Kind = toolkit::SingleLineEdit::Kind;

DTALNDISO_FORM::DTALNDISO_FORM(const logic::Context& ctx, base::MessageService& messages,
                               ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBLNDISO> table,
                               QWidget* parent)
    : MappingTableForm(ctx, logic::CodeMapping::kCountry, messages, shell,
                       table ? std::move(table) : std::make_unique<data::DBLNDISO>(ctx.env), parent) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Länder-Codes (ISO)"));
  LAND =
      addEdit(100, QStringLiteral("Länderkürzel:"), 101, QStringLiteral("LAND"), Kind::kText, 3, QStringLiteral("!!!"));
  ISO = addEdit(102, QStringLiteral("ISO-Code:"), 103, QStringLiteral("ISO"), Kind::kText, 2, QStringLiteral("!!"));
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVLNDISO"));
  tag_ = "LAND";
  columns_ = {{"LAND", QStringLiteral("Land *"), 11}, {"ISO", QStringLiteral("ISO"), 11}};
  setMappingInputs(LAND, "LAND", ISO, "ISO");
  buildLayout(false, 220, 159);
}

}  // namespace zentor::ui::masterdata
