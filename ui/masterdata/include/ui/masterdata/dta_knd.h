// `DTAKND`, the customers: the list sorted by surname with an incremental surname search, a form
// with every customer field and the statistics kept by the invoicing and the accounting transfer.
//
// The group "E-Rechnung" shows and edits the customer's e-invoice data (electronic address,
// Leitweg-ID or buyer reference, preferred format), which live in a table of their own keyed by
// the customer number (logic/einvoice_data.h); they are saved with the customer and removed with
// it.
//
// A new customer's number is the highest in use + 1, drawn and stored while the number-range
// record is locked, so two stations saving at the same moment never share a number. "Umsätze..."
// opens the sales view of the current customer, which follows the customer list until either
// window closes.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <memory>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "logic/einvoice_data.h"
#include "ui/masterdata/dta_umsatz.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::masterdata {

class DTAKND_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  DTAKND_FORM(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
              std::unique_ptr<data::DBKND> table = nullptr, QWidget* parent = nullptr);
  toolkit::SingleLineEdit* ANREDE;
  toolkit::SingleLineEdit* TITEL;
  toolkit::SingleLineEdit* ZUNAME;
  toolkit::SingleLineEdit* VORNAME;
  toolkit::SingleLineEdit* ZUSATZ;
  toolkit::SingleLineEdit* STRASSE;
  toolkit::SingleLineEdit* LAND;
  toolkit::SingleLineEdit* PLZ;
  toolkit::SingleLineEdit* ORT;
  toolkit::DropDownList* KGRNR;
  toolkit::SingleLineEdit* TEL_BUERO;
  toolkit::SingleLineEdit* TEL_PRIVAT;
  toolkit::SingleLineEdit* FAX;
  toolkit::SingleLineEdit* RABATT;
  toolkit::SingleLineEdit* ZIEL;
  toolkit::SingleLineEdit* UIDNR;
  toolkit::DateEdit* GEBURT;
  toolkit::SingleLineEdit* KNDNR;
  toolkit::MultiLineEdit* BEMERK;
  toolkit::SingleLineEdit* FIBU;
  toolkit::SingleLineEdit* UMSBTO;
  toolkit::DateEdit* ANLDAT;
  toolkit::DateEdit* LBWDAT;
  QPushButton* pshUmsatz;  // `PSHUMSATZ`, the button of the handler of that name
  QPushButton* PSHOP;      // "Offene Posten...": the customer's open items with state and open amount
  // The e-invoice data; named after no customer field, so the record binding leaves them alone.
  toolkit::SingleLineEdit* EREADRESSE;
  toolkit::SingleLineEdit* EREREFERENZ;
  toolkit::DropDownList* EREFORMAT;
  toolkit::DropDownList* EREFALL;      // the 0 % case the customer's orders take
  toolkit::SingleLineEdit* ERELIEFNR;  // our supplier number at the customer

 protected:
  // Moves the statistics group up beside the short rows from `firstShortRow` to the remark.
  void placeStatisticsBeside(QWidget* firstShortRow);

  logic::Context ctx_;
};

class DTAKND : public DTAKND_FORM {
  Q_OBJECT
 public:
  DTAKND(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
         std::unique_ptr<data::DBKND> table = nullptr, QWidget* parent = nullptr);
  ~DTAKND() override;

  void POSTINIT() override;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void CLEARFIELDS() override;
  void LINKFIELDS() override;
  void UNLINKFIELDS() override;
  // Town from postal code, when the postal code is left with a town still empty.
  void EDITFOCUSCHANGE();
  // Opens a sales view on the current customer.
  void PSHUMSATZ();
  // Shows the current customer's open items with their state and open amount.
  void PSHOPCLICK();
  void CLOSE() override;

  // The sales view last opened from this window, while it is open.
  DTAUMSATZ* salesView() const { return salesView_.data(); }
  uint16_t defaultGroup() const { return defaultGroup_; }
  const QString& defaultTerms() const { return defaultTerms_; }

 protected:
  void tableMoved(dbf::Table& t) override;
  void tableRefreshed(dbf::Table& t) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followCustomer();
  // The e-invoice data of the current customer into their controls (empty at end of file).
  void showBuyer();
  logic::BuyerData buyerFromControls(uint32_t kndnr) const;
  // Stores them for `kndnr`; false (with the message shown) when the table refuses.
  bool saveBuyer(const logic::BuyerData& buyer);
  uint16_t defaultGroup_ = 0;
  QString defaultTerms_;
  QPointer<DTAUMSATZ> salesView_;
  std::unique_ptr<logic::BuyerReader> buyers_;  // opened on the first move, closed with the window
};

}  // namespace zentor::ui::masterdata
