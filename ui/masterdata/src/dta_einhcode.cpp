/*
 * Builds the unit-code table form, pairing a three-character unit with its three-character UN/ECE
 * code and listing the pairs by unit. The picture "!!!" puts the code in upper case.
 * setMappingInputs tells the mapping base, made for the unit mapping kind, which edit holds which
 * field before the layout is built.
 */
#include "ui/masterdata/dta_einhcode.h"

namespace zentor::ui::masterdata {

using Kind = toolkit::SingleLineEdit::Kind;

DTAEINHCODE_FORM::DTAEINHCODE_FORM(const logic::Context& ctx, base::MessageService& messages,
                                   ui::shell::STANDARDSHELLWINDOW* shell, std::unique_ptr<data::DBEINHCODE> table,
                                   QWidget* parent)
    : MappingTableForm(ctx, logic::CodeMapping::kUnit, messages, shell,
                       table ? std::move(table) : std::make_unique<data::DBEINHCODE>(ctx.env), parent) {
  setWindowTitle(QStringLiteral("Lumo-Zentor: Einheiten-Codes (UN/ECE)"));
  EINHEIT = addEdit(100, QStringLiteral("Einheit:"), 101, QStringLiteral("EINHEIT"), Kind::kText, 3);
  CODE =
      addEdit(102, QStringLiteral("UN/ECE-Code:"), 103, QStringLiteral("CODE"), Kind::kText, 3, QStringLiteral("!!!"));
  addButtons(104, 105, QStringLiteral("&Abbrechen"));
  setList(106, QStringLiteral("DLVEINHCODE"));
  tag_ = "EINHEIT";
  // The column entries are positional: field, caption and width in average characters.
  columns_ = {{"EINHEIT", QStringLiteral("Einheit *"), 11}, {"CODE", QStringLiteral("Code"), 11}};
  setMappingInputs(EINHEIT, "EINHEIT", CODE, "CODE");
  buildLayout(false, 220, 159);
}

}  // namespace zentor::ui::masterdata
