/*
 * Configures the shared master-list dialog for articles: subject kArticles, the caption, the group
 * and description option texts, and an empty postcode text so that no postcode option is built.
 * The error title is set, and so is the object name that lookups use.
 */
#include "ui/reports/dlg_artikel.h"

namespace zentor::ui::reports {

DLGARTIKEL_FORM::DLGARTIKEL_FORM(const logic::Context& ctx, base::MessageService& messages, std::string companyName,
                                 QWidget* parent)
    : MasterListDialog(
          logic::ListSubject::kArticles,
          MasterListTexts{QStringLiteral("Lumo-Zentor: Ausdruck Artikel"), QStringLiteral("nach Artikelgruppen"),
                          QStringLiteral("nach Bezeichnung"), QString(), "Ausdruck Artikel"},
          ctx, messages, std::move(companyName), parent) {
  setObjectName(QStringLiteral("DLGARTIKEL"));
}

}  // namespace zentor::ui::reports
