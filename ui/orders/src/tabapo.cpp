#include "ui/orders/tabapo.h"

namespace zentor::ui::orders {

TABAPO_FORM::TABAPO_FORM(const logic::Context& ctx, base::MessageService& messages, OrderHeader& header,
                         std::unique_ptr<data::DBAPO> table, QWidget* parent)
    : ui::shell::CodeTableForm(messages, nullptr, table ? std::move(table) : std::make_unique<data::DBAPO>(ctx.env),
                               parent),
      ctx_(ctx),
      header_(header) {
  addButtons(116, 117, QStringLiteral("&Abbrechen"));
  setList(100, QStringLiteral("DLVAPO"));
  tag_ = "AUFTRAG";
  buildLayout(true, 400, 250);
}

void TABAPO::POSTINIT() { CodeTableForm::POSTINIT(); }

void TABAPO::setOrderHeading(const QString&, bool, const QColor&) {}

bool TABAPO::hasPositions() const { return list_ && list_->model()->rowCount() > 0; }

void TABAPO::SETAPOARTIKEL(uint32_t, const QString&, double, double, const QString&, const QString&) {}

void TABAPO::SETAPOTEXT(const QString&, const QString&, const QString&) {}

}  // namespace zentor::ui::orders
