// `DLGKNDAUSWAHL`, the customer selection of the order header: every customer by surname,
// searched as the user types, handed to the header page on "&Ok", Enter or a double click.
//
// The arrow keys move the list while the focus stays in the search field. They are caught by the
// dialog itself (an event filter on the search field), never taken from the rest of the desktop.
#pragma once

#include <QDialog>
#include <QPushButton>
#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "toolkit/single_line_edit.h"
#include "ui/orders/order_parts.h"
#include "ui/shell/mydatalistview.h"

namespace zentor::ui::orders {

class DLGKNDAUSWAHL_FORM : public QDialog {
  Q_OBJECT
 public:
  DLGKNDAUSWAHL_FORM(QWidget* parent = nullptr);

  toolkit::SingleLineEdit* SLESUCHE;
  ui::shell::MYDATALISTVIEW* DLVKND;
  QPushButton* pshOk;      // PSHOK
  QPushButton* pshCancel;  // PSHCANCEL
};

class DLGKNDAUSWAHL : public DLGKNDAUSWAHL_FORM {
  Q_OBJECT
 public:
  // `owner` receives the chosen customer; `parent` is the window the dialog is modal over.
  DLGKNDAUSWAHL(const logic::Context& ctx, base::MessageService& messages, CustomerTaker& owner,
                QWidget* parent = nullptr);
  ~DLGKNDAUSWAHL() override;

  // Columns, the customer table in surname order on its first customer, focus in the search.
  void POSTINIT();
  // Hands the current customer (customer 0 on an empty table) to the owner and ends the dialog.
  void PSHOK();
  // Ends the dialog; the owner hears nothing.
  void PSHCANCEL();
  void PSHUP();
  void PSHDOWN();
  void EDITCHANGE(const QString& text);
  dbf::Table* table() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void report(const dbf::Status& s);

  logic::Context ctx_;
  base::MessageService& messages_;
  CustomerTaker& owner_;
  std::unique_ptr<data::DBKND> knd_;
};

}  // namespace zentor::ui::orders
