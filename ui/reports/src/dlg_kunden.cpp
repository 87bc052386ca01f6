/*
 * Configures the shared master-list dialog for customers: subject kCustomers, the caption, and the
 * option texts for group, name and postcode. Because the postcode text is not empty, a third range
 * option exists here. The error title and object name are set as well.
 */
#include "ui/reports/dlg_kunden.h"

namespace zentor::ui::reports {

DLGKUNDEN_FORM::DLGKUNDEN_FORM(const logic::Context& ctx, base::MessageService& messages, std::string companyName,
                               QWidget* parent)
    : MasterListDialog(
          logic::ListSubject::kCustomers,
          MasterListTexts{QStringLiteral("Lumo-Zentor: Ausdruck Kunden"), QStringLiteral("nach Kundengruppen"),
                          QStringLiteral("nach Namen"), QStringLiteral("nach Postleitzahlen"), "Ausdruck Kunden"},
          ctx, messages, std::move(companyName), parent) {
  setObjectName(QStringLiteral("DLGKUNDEN"));
}

}  // namespace zentor::ui::reports
