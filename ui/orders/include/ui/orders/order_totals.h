// The totals of an order as its document prints them: net, VAT at the order's rate and gross,
// shown on both pages of the order window and brought up to date whenever the order or its
// positions change.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <memory>
#include <optional>

#include "data/tables.h"
#include "dbf/table.h"
#include "logic/context.h"
#include "logic/valuation.h"

namespace zentor::ui::orders {

class OrderTotalsBox : public QGroupBox {
  Q_OBJECT
 public:
  // The three amounts side by side, under the list of either page.
  OrderTotalsBox(const logic::Context& ctx, QWidget* parent);
  ~OrderTotalsBox() override;

  QLabel* TXTMWSTBETRAG;  // "Mwst 20 %:"
  QLabel* NETTO;
  QLabel* MWSTBETRAG;
  QLabel* BRUTTO;

  // Shows the totals of the order `ako` stands on; empty at end of file. The positions are read
  // through a table of the box's own, so no list moves. Returns the totals shown (none when the
  // positions cannot be read: then the box says so instead of showing a wrong sum).
  std::optional<logic::OrderTotals> showOrder(const dbf::Table& ako);

 private:
  void showAmounts(const std::optional<logic::OrderTotals>& totals, double rate, bool readable);

  logic::Context ctx_;
  std::unique_ptr<data::DBAPO> apo_;
};

}  // namespace zentor::ui::orders
