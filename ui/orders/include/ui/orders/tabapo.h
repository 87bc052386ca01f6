// `TABAPO`, the positions page of the order window: the positions of the one order the window
// stands on, one at a time in the form, filled from articles and text blocks.
//
// The page works on the positions table the order window relates to its order table, so its list
// and commands concern that order only; what it needs of the order it reads through OrderHeader.
#pragma once

#include <QColor>
#include <QString>
#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "ui/orders/order_parts.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::orders {

class TABAPO_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  TABAPO_FORM(const logic::Context& ctx, base::MessageService& messages, OrderHeader& header,
              std::unique_ptr<data::DBAPO> table = nullptr, QWidget* parent = nullptr);

 protected:
  logic::Context ctx_;
  OrderHeader& header_;
};

class TABAPO : public TABAPO_FORM, public PositionTaker {
  Q_OBJECT
 public:
  using TABAPO_FORM::TABAPO_FORM;

  void POSTINIT() override;
  // Set by the order window when the page is shown: the caption line ("Auftrag 17 Huber") and the
  // price and value labels and the list's price column for a net or gross order, in `colour`.
  void setOrderHeading(const QString& caption, bool net, const QColor& colour);
  // Whether the order the page stands on has positions (its list is not empty).
  bool hasPositions() const;

  void SETAPOARTIKEL(uint32_t artnr, const QString& einheit, double vkp, double rabatt, const QString& txt,
                     const QString& zusatz) override;
  void SETAPOTEXT(const QString& txtnr, const QString& txt, const QString& zusatz) override;
};

}  // namespace zentor::ui::orders
