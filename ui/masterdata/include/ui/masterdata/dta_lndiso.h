// `DTALNDISO`, the country codes of the e-invoice: the program's country code (as in the
// countries window) and the ISO 3166 alpha-2 code the e-invoice formats write for it.
//
// How the window behaves is the e-invoice code tables' own (mapping_table_form.h).
#pragma once

#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "ui/masterdata/mapping_table_form.h"

namespace zentor::ui::masterdata {

class DTALNDISO_FORM : public MappingTableForm {
  Q_OBJECT
 public:
  DTALNDISO_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
                 std::unique_ptr<data::DBLNDISO> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* LAND;
  toolkit::SingleLineEdit* ISO;
};

class DTALNDISO : public DTALNDISO_FORM {
  Q_OBJECT
 public:
  using DTALNDISO_FORM::DTALNDISO_FORM;
};

}  // namespace zentor::ui::masterdata
