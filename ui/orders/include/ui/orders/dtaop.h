// The window "Offene Posten" ("A&uftrag" / "&Offene Posten"): the open items of all customers or
// one, with their sums, and below the current item its payments, with "Zahlung erfassen", deleting
// a payment, writing off a small remainder and setting a credit note against an invoice.
//
// Nothing here is kept between readings: every change books through logic/open_items.h and the
// lists are read again, so what another station booked meanwhile shows up too.
#pragma once

#include <QDialog>
#include <QWidget>
#include <optional>
#include <vector>

#include "base/messages.h"
#include "logic/context.h"
#include "logic/open_items.h"
#include "ui/shell/standard_shell_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace zentor::toolkit {
class DateEdit;
class SingleLineEdit;
}  // namespace zentor::toolkit

namespace zentor::ui::orders {

// "Zahlung erfassen": date, amount, kind and a note for one item; OK books it.
class DLGZAHLUNG_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGZAHLUNG_FORM(QWidget* parent = nullptr);

  QLabel* TXTBELEG = nullptr;
  toolkit::DateEdit* DATUM = nullptr;
  toolkit::SingleLineEdit* BETRAG = nullptr;
  QComboBox* ART = nullptr;
  toolkit::SingleLineEdit* NOTIZ = nullptr;
  QPushButton* PSHOK = nullptr;
  QPushButton* PSHCANCEL = nullptr;
};

class DLGZAHLUNG : public DLGZAHLUNG_FORM {
  Q_OBJECT
 public:
  // Proposes today and the open amount (less the cash discount while its period lasts).
  DLGZAHLUNG(const logic::Context& ctx, base::MessageService& messages, const logic::OpenItem& item,
             QWidget* parent = nullptr);

  // Reads the controls and books; an input error is shown and the focus goes to its control.
  void PSHOKCLICK();

  // What was booked once OK succeeded.
  std::optional<logic::PaymentOutcome> outcome;

 private:
  const logic::Context& ctx_;
  base::MessageService& messages_;
  logic::OpenItem item_;
};

class DTAOP_FORM : public QWidget {
  Q_OBJECT
 public:
  explicit DTAOP_FORM(QWidget* parent = nullptr);

  toolkit::SingleLineEdit* SLEKNDNR = nullptr;
  QCheckBox* CHKUEBERFAELLIG = nullptr;
  QCheckBox* CHKBEZAHLT = nullptr;
  QPushButton* PSHAKTUALISIEREN = nullptr;
  QTableWidget* LSTOP = nullptr;
  QLabel* TXTSUMMEN = nullptr;
  QTableWidget* LSTZAHLUNGEN = nullptr;
  QPushButton* PSHNEU = nullptr;
  QPushButton* PSHLOESCHEN = nullptr;
  QPushButton* PSHAUSBUCHEN = nullptr;
  QPushButton* PSHVERRECHNEN = nullptr;
  QPushButton* PSHSCHLIESSEN = nullptr;
};

class DTAOP : public DTAOP_FORM {
  Q_OBJECT
 public:
  // `shell` may be null (a window on its own, as in tests).
  DTAOP(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
        QWidget* parent = nullptr);
  ~DTAOP() override;

  // Reads the items again with the filter of the controls and keeps the current document.
  void PSHAKTUALISIERENCLICK();
  // "Zahlung erfassen" for the current item.
  void PSHNEUCLICK();
  // Deletes the current payment (with its cash discount) after a question.
  void PSHLOESCHENCLICK();
  // Writes off the current item's small remainder after a question.
  void PSHAUSBUCHENCLICK();
  // A credit note: sets it against an invoice of its customer chosen in a small dialog.
  void PSHVERRECHNENCLICK();

  // Shows the items of one customer only (the customer window's "Offene Posten").
  void showCustomer(int64_t kndnr);

  const std::vector<logic::OpenItem>& items() const { return items_; }
  const logic::OpenItem* currentItem() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void fillItems(const std::string& keepDocument);
  void fillPayments();
  void enableButtons();

  logic::Context ctx_;
  base::MessageService& messages_;
  ui::shell::STANDARDSHELLWINDOW* shell_;
  std::vector<logic::OpenItem> items_;
  std::vector<logic::Payment> payments_;
};

// "Offene Posten" in the shell's menu: MNUSHELL_OP opens the window.
void registerOpenItemCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                              base::MessageService& messages);

}  // namespace zentor::ui::orders
