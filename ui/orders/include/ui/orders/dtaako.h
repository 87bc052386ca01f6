// `DTAAKO`, the order window: a tab control with the header page "Aufträge" (TABAKO) and the
// positions page "Positionen" (TABAPO), the positions related to the current order.
//
// The window keeps the edit state of the page being worked on: the positions of an order are
// shown only for one chosen order in browse state and under the order's record lock, which the
// window takes on the way to "Positionen" and gives back on the way to "Aufträge". The record
// commands of the window's menu go to the page shown.
#pragma once

#include <QTabWidget>
#include <cstdint>
#include <memory>

#include "base/messages.h"
#include "logic/context.h"
#include "ui/orders/order_parts.h"
#include "ui/orders/tabako.h"
#include "ui/orders/tabapo.h"
#include "ui/shell/mydatawindow.h"

namespace zentor::ui::orders {

class DTAAKO_FORM : public ui::shell::MYDATAWINDOW {
  Q_OBJECT
 public:
  DTAAKO_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
              const OrderSetup& setup, QWidget* parent = nullptr);

  QTabWidget* tabs;
  TABAKO* OTPTABAKO = nullptr;
  TABAPO* OTPTABAPO = nullptr;

 protected:
  logic::Context ctx_;
  OrderSetup setup_;
};

class DTAAKO : public DTAAKO_FORM, public OrderHeader {
  Q_OBJECT
 public:
  DTAAKO(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
         const OrderSetup& setup = {}, QWidget* parent = nullptr);
  ~DTAAKO() override;

  // Creates the pages, relates positions to orders, shows "Aufträge" and registers with the shell.
  void POSTINIT();

  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHCANCEL() override;
  void PSHOK() override;
  // The page rules on a change of the tab shown.
  void TABSELECT(int index);

  // OrderHeader, for the positions page.
  dbf::Table& orderTable() override;
  char articlePriceMode() const override;
  void reportState(int state) override;

 protected:
  void closeTable() override;

 private:
  ui::shell::MYDATAWINDOW* pageShown() const;
  void forward(int command);
  void showPage(int index);
  void fitToPages();

  bool switching_ = false;
};

}  // namespace zentor::ui::orders
