// `DLGARTIKEL`: the article lists, master data (mode STAMMDATEN) or sales figures (UMSATZ), by
// article group or by description.
#pragma once

#include <string>

#include "ui/reports/master_list_dialog.h"

namespace zentor::ui::reports {

class DLGARTIKEL_FORM : public MasterListDialog {
  Q_OBJECT
 public:
  DLGARTIKEL_FORM(const logic::Context& ctx, base::MessageService& messages, std::string companyName,
                  QWidget* parent = nullptr);
};

class DLGARTIKEL : public DLGARTIKEL_FORM {
  Q_OBJECT
 public:
  using DLGARTIKEL_FORM::DLGARTIKEL_FORM;
};

}  // namespace zentor::ui::reports
