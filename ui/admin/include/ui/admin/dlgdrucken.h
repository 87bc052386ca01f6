// `DLGDRUCKEN`: prints a range of orders in one go on a chosen printer, either the open orders by
// order number (optionally as final prints, which number and post them) or a reprint of numbered
// documents by document number.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "logic/batch_print.h"
#include "logic/context.h"
#include "mail/smtp.h"
#include "os/printers.h"
#include "report/pdf_maker.h"
#include "report/rpreport.h"
#include "toolkit/check_box.h"
#include "toolkit/drop_down_list.h"
#include "toolkit/radio_group.h"
#include "toolkit/single_line_edit.h"

namespace zentor::ui::admin {

class DLGDRUCKEN_FORM : public QDialog {
  Q_OBJECT
 public:
  explicit DLGDRUCKEN_FORM(QWidget* parent = nullptr);

  toolkit::RadioGroup* RBGART;
  QRadioButton* RDBVORSCHAU;
  QRadioButton* RDBNACHDRUCK;
  QLabel* TXTVON;
  toolkit::SingleLineEdit* SLEVON;
  QLabel* TXTBIS;
  toolkit::SingleLineEdit* SLEBIS;
  toolkit::CheckBox* CHKBOX;
  QLabel* TXTDRUCKER;
  toolkit::DropDownList* CMBDRUCKER;
  // The e-invoices of the printed invoices and credit notes, written into a folder.
  toolkit::CheckBox* CHKERECHNUNG;
  QLabel* TXTFORMAT;
  QComboBox* CMBFORMAT;  // data: the logic::EInvoiceFormat as int
  QLabel* TXTORDNER;
  QLineEdit* SLEORDNER;
  QPushButton* PSHORDNER;
  // Each document by e-mail to its customer instead; those without an address are printed.
  toolkit::CheckBox* CHKMAIL;
  QPushButton* pshOk;                // PSHOK
  QPushButton* pshCancel;            // PSHCANCEL
  toolkit::SingleLineEdit* AUFTRAG;  // hidden, unused
  QLabel* TXT1;
  QLabel* TXT2;
  QLabel* TXTSTATUS;  // the order just handled while a run goes
};

// What the batch printing needs of the program besides the company.
struct BatchPrintSetup {
  logic::CompanyValues company;                   // gnMandant, gnFirma for the documents
  os::PrinterSource* printers = nullptr;          // GETPRINTERS; none: an empty printer list
  std::vector<std::string>* gaDrucker = nullptr;  // refilled with the printer names when given
  report::ReportFactory newReport;                // one report per document; empty: the default output
  std::string sellerName;                         // the company's name for the e-invoices
  // The SMTP client and the PDF maker of "per E-Mail senden"; empty: libcurl and the Qt renderer.
  std::function<std::unique_ptr<mail::MailTransport>()> newMailTransport;
  std::function<std::unique_ptr<report::PdfMaker>()> newPdfMaker;
};

class DLGDRUCKEN : public DLGDRUCKEN_FORM {
  Q_OBJECT
 public:
  // Runs PREINIT: the printer list is read before the dialog is filled.
  DLGDRUCKEN(const logic::Context& ctx, base::MessageService& messages, BatchPrintSetup setup,
             QWidget* parent = nullptr);

  // "Vorschau", the default printer chosen, the captions of the open orders.
  void POSTINIT();
  // The captions of kind "V" or "N"; both numbers 0, the check box cleared.
  void SETFIELDS(const QString& kind);
  // Prints the range and closes the dialog.
  void PSHOK();
  void PSHCANCEL();
  // The standard folder dialog for the e-invoices' folder.
  void PSHORDNER_CLICKED();

  // The documents of the last run (for the caller that writes something per document).
  const std::vector<logic::BatchDocument>& lastRun() const { return printed_; }

 protected:
  // Escape and the close button wait while the orders are printed.
  void reject() override;

 private:
  void PREINIT();
  // The e-invoices of the run's numbered invoices and credit notes; the documents that could not be
  // written are named in one message at the end.
  void writeEInvoices();
  // The run of CHKMAIL: sends, prints what has no address, and says how it went.
  void sendByMail(const logic::BatchPrintOptions& options, const report::ReportFactory& newReport);
  void enableEInvoice();

  logic::Context ctx_;
  base::MessageService& messages_;
  BatchPrintSetup setup_;
  std::vector<std::string> printerNames_;
  std::string defaultPrinter_;
  std::vector<logic::BatchDocument> printed_;
  bool running_ = false;
};

// Opens the dialog over `owner`, filled.
void openBatchPrint(const logic::Context& ctx, base::MessageService& messages, const BatchPrintSetup& setup,
                    QWidget* owner);

}  // namespace zentor::ui::admin
