// `DTAEINHCODE`, the unit codes of the e-invoice: a unit as positions carry it ("Stk", "h", "kg")
// and its code of UN/ECE Recommendation 20 ("H87", "HUR", "KGM"). A unit keeps its spelling and
// is found case-blind.
//
// How the window behaves is the e-invoice code tables' own (mapping_table_form.h).
#pragma once

#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "ui/masterdata/mapping_table_form.h"

namespace zentor::ui::masterdata {

class DTAEINHCODE_FORM : public MappingTableForm {
  Q_OBJECT
 public:
  DTAEINHCODE_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
                   std::unique_ptr<data::DBEINHCODE> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* EINHEIT;
  toolkit::SingleLineEdit* CODE;
};

class DTAEINHCODE : public DTAEINHCODE_FORM {
  Q_OBJECT
 public:
  using DTAEINHCODE_FORM::DTAEINHCODE_FORM;
};

}  // namespace zentor::ui::masterdata
