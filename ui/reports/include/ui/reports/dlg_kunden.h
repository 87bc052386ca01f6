// `DLGKUNDEN`: the customer lists (modes STAMMDATEN and UMSATZ), the address labels (ETIKETTEN)
// and the mailing file (MAILING), by customer group, by name or by postcode.
#pragma once

#include <string>

#include "ui/reports/master_list_dialog.h"

namespace zentor::ui::reports {

class DLGKUNDEN_FORM : public MasterListDialog {
  Q_OBJECT
 public:
  DLGKUNDEN_FORM(const logic::Context& ctx, base::MessageService& messages, std::string companyName,
                 QWidget* parent = nullptr);
};

class DLGKUNDEN : public DLGKUNDEN_FORM {
  Q_OBJECT
 public:
  using DLGKUNDEN_FORM::DLGKUNDEN_FORM;
};

}  // namespace zentor::ui::reports
