// `TABAKO`, the header page of the order window: the list of orders with its search, the header
// form of the current order, the print and copy commands and the accounting mark.
//
// The page works on its own order table; the order window relates the positions to it and learns
// the page's edit state through the OrderHeader it hands in (setOrderWindow). What the page knows
// of the positions is whether the current order has any (setPositionsQuery).
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/messages.h"
#include "data/tables.h"
#include "logic/context.h"
#include "logic/invoice_reference.h"
#include "logic/open_items.h"
#include "mail/smtp.h"
#include "report/pdf_maker.h"
#include "toolkit/radio_group.h"
#include "ui/orders/dlgerechnung.h"
#include "ui/orders/dlgmail.h"
#include "ui/orders/order_parts.h"
#include "ui/orders/order_totals.h"
#include "ui/shell/code_table_form.h"

namespace zentor::ui::orders {

// What the order windows take from the program-wide values.
struct OrderSetup {
  int gnFirma = 0;
  int gnMandant = 0;
  // gaFarben: the text colours of net and gross prices.
  QColor netColour = Qt::black;
  QColor grossColour = Qt::red;
  // gaBelegArten: the document kinds (name, code letter) in the order of the kind box.
  std::vector<std::pair<QString, QString>> documentKinds = {{QStringLiteral("Rechnung"), QStringLiteral("R")},
                                                            {QStringLiteral("Gutschrift"), QStringLiteral("G")},
                                                            {QStringLiteral("Angebot"), QStringLiteral("A")}};
  // gcFirma: the company's name, the seller's name on e-invoices.
  std::string companyName;
};

class TABAKO_FORM : public ui::shell::CodeTableForm {
  Q_OBJECT
 public:
  TABAKO_FORM(const logic::Context& ctx, base::MessageService& messages, const OrderSetup& setup,
              std::unique_ptr<data::DBAKO> table = nullptr, QWidget* parent = nullptr);

  toolkit::MultiLineEdit* READR;
  toolkit::SingleLineEdit* LSADR1;
  toolkit::SingleLineEdit* LSADR2;
  toolkit::SingleLineEdit* LSADR3;
  toolkit::SingleLineEdit* LSADR4;
  toolkit::DropDownList* TYP;
  QLabel* TXTVERSAND;
  toolkit::SingleLineEdit* VERSAND;
  QLabel* TXTBEDURCH;
  toolkit::SingleLineEdit* BEDURCH;
  toolkit::DateEdit* BEDATUM;
  toolkit::SingleLineEdit* RABATT;
  toolkit::SingleLineEdit* MWST;
  toolkit::RadioGroup* NTOBTO;
  QRadioButton* NTOBTO_N;
  QRadioButton* NTOBTO_B;
  toolkit::CheckBox* CHKALLE;
  QLabel* TXTSUCHE;
  toolkit::SingleLineEdit* SLESUCHE;
  QPushButton* PSHKUNDE;
  toolkit::CheckBox* CHKENDG;
  toolkit::CheckBox* CHKKOMPLETT;
  QPushButton* PSHTYP;
  QPushButton* PSHLS;
  QPushButton* PSHERECHNUNG;  // "E-Rechnung...", for numbered invoices and credit notes
  QPushButton* PSHMAIL;       // "E-Mail...", the document by e-mail
  QLabel* TXTVERSENDET;       // "Versendet am ... an ...": the document's last send
  QGroupBox* GRPDRUCK;
  QPushButton* PSHCOPY;
  toolkit::CheckBox* FIBU_DONE;
  OrderTotalsBox* GRPSUMME;  // net, VAT and gross of the current order as printed
  // A credit note's invoice, chosen from the customer's numbered invoices (shown for kind "G").
  QLabel* TXTRENR;
  toolkit::DropDownList* CMBRENR;
  // The 0 % case of the order (AKOSTEU); the first line leaves it to the customer.
  QLabel* TXTSTEUERFALL;
  toolkit::DropDownList* CMBSTEUERFALL;
  // A numbered invoice's or credit note's open item: its state and open amount.
  QLabel* TXTOFFEN;

 protected:
  logic::Context ctx_;
  OrderSetup setup_;

 private:
  void layOut();
};

class TABAKO : public TABAKO_FORM, public CustomerTaker {
  Q_OBJECT
 public:
  TABAKO(const logic::Context& ctx, base::MessageService& messages, const OrderSetup& setup,
         std::unique_ptr<data::DBAKO> table = nullptr, QWidget* parent = nullptr);
  ~TABAKO() override;

  uint32_t nKndNr = 0;
  QString cZuname;
  std::vector<double> aMwst;
  char _cbToNto = 0;

  // The order window, told of every change of the edit state; none for a page on its own.
  void setOrderWindow(OrderHeader* window) { window_ = window; }
  // Whether the current order has positions; without one the positions table is asked.
  void setPositionsQuery(std::function<bool()> query) { hasPositions_ = std::move(query); }

  void POSTINIT() override;
  void PSHNEW() override;
  void PSHEDIT() override;
  void PSHDELETE() override;
  void PSHOK() override;
  void PSHCANCEL() override;
  void ENABLEFIELDS() override;
  void DISABLEFIELDS() override;
  void LINKFIELDS() override;
  void UNLINKFIELDS() override;
  void CLEARFIELDS() override;

  void SETKUNDE(uint32_t kndnr, const QString& zuname, double rabatt, const QString& readr) override;
  // Opens the customer selection over the page.
  void PSHKUNDECLICK();
  void SETREADRESSE();
  void SETPRINTBUTTONS();
  // The totals of the current order, read afresh (its positions may have changed).
  void showTotals();
  // The state and open amount of the current document's open item; empty for other orders.
  void showOpenItem();
  // The order's own document (false) or its delivery note (true).
  void print(bool deliveryNote);
  void PSHCOPYCLICK();
  // "E-Rechnung...": the current document as e-invoice (dlgerechnung.h); the file written or empty.
  std::string PSHERECHNUNGCLICK();
  // Replaces the dialog of "E-Rechnung..." (tests); see EInvoiceRequest::choose.
  decltype(EInvoiceRequest::choose) chooseEInvoice;
  // "E-Mail...": the document by e-mail (dlgmail.h): draft, dialog, send.
  void PSHMAILCLICK();
  // Instead of the dialog's own loop (tests): drives the dialog and returns.
  std::function<void(DLGMAIL&)> runMailDialog;
  // The SMTP client and the PDF maker of the mail; by default libcurl and the Qt renderer.
  std::function<std::unique_ptr<mail::MailTransport>()> newMailTransport;
  std::function<std::unique_ptr<report::PdfMaker>()> newPdfMaker;
  // The order's last send into TXTVERSENDET.
  void showSent();
  // The list's order by column heading: AUFTRAG, TYPNR or ZUNAME; others are ignored.
  void sortBy(const std::string& field);
  void searchOrder(const QString& text);
  // Whether exactly one order is chosen in the list.
  bool oneOrderSelected() const;
  // The customer table the page keeps open (tag KNDNR).
  dbf::Table* customers() const;

 protected:
  void tableMoved(dbf::Table& t) override;
  // The order table and the customer table the page keeps for its list and address box.
  void closeTable() override;

 private:
  // A move or seek the table refused (a damaged file, a disk that cannot write): the user hears.
  void reportFailure(const dbf::Status& s);
  void showAll(bool all);
  void recordShown();
  void storeFibuDone(bool done);
  // The invoice reference box: the stored one while browsing; the customer's invoices to choose
  // from while an open credit note is entered.
  void showReference();
  void offerInvoices();
  // After a save: the chosen invoice (none for another kind) stored for the order just saved.
  void storeReference();
  // Shows the order's 0 % case; stores the one chosen (open orders only, as the rate).
  void showZeroRate();
  void storeZeroRate();
  // "Rechnung über 1.007,58 EUR endgültig drucken? Die Nummer wird vergeben und gebucht."
  std::string finalPrintQuestion(bool deliveryNote);
  // Whether the current order has positions; an error when APO cannot be read.
  base::Result<bool> orderHasPositions() const;
  dbf::Status putFields();
  void copyOrder();
  void reportState();
  std::vector<toolkit::ListColumn> listColumns() const;
  bool numbered() const;

  OrderHeader* window_ = nullptr;
  std::function<bool()> hasPositions_;
  std::unique_ptr<data::DBKND> knd_;
  std::unique_ptr<data::DBLND> lnd_;  // the countries of the invoice addresses, tag LAND
  // Read at every move through the list, so kept open (read-only) from the first move on: an open
  // per move costs dozens of calls on a file server. Opened again after a failed open or a close.
  std::unique_ptr<data::DBAKOSTEU> zeroRates_;
  std::unique_ptr<data::DBAKOMAIL> mailLog_;
  std::unique_ptr<logic::OpenItemReader> openItems_;
  std::string sortField_ = "AUFTRAG";
  bool fibuMarker_ = false;
  bool copying_ = false;
  std::vector<logic::InvoiceReference> invoices_;  // the lines of CMBRENR after "(keine)"
};

}  // namespace zentor::ui::orders
