// "Eingangsrechnungen": the incoming-invoice book as a list to find a received e-invoice again,
// narrowed by a search text (supplier, number or file), and shown again from its filed original.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/received_invoices.h"

namespace zentor::ui::admin {

class DLGEINVOICE;

class DLGEINGANG : public QDialog {
 public:
  DLGEINGANG(const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);

  // Reads the book again; false (with the message shown) when it cannot be read.
  bool reload();
  // Shows the chosen entry's filed original in the viewer.
  void showChosen();

  QLineEdit* SLESUCHE = nullptr;
  QTreeWidget* LVWDATA = nullptr;
  QPushButton* PSHANZEIGEN = nullptr;
  QPushButton* PSHSCHLIESSEN = nullptr;
  QLabel* TXTANZAHL = nullptr;

  // Sees each viewer before it runs (tests close it from there).
  std::function<void(DLGEINVOICE&)> onViewerOpen;

 private:
  void fill();

  logic::Context ctx_;
  base::MessageService& messages_;
  std::vector<logic::ReceivedInvoiceEntry> entries_;
};

void openIncomingBook(QWidget* parent, const logic::Context& ctx, base::MessageService& messages);

}  // namespace zentor::ui::admin
