// "E-Rechnung..." of the order window: a numbered invoice or credit note written as e-invoice in the
// format the user chooses (the customer's preferred one offered first) into the file the user
// chooses. The data are checked first; what is missing is named through the message service and no
// file is written. ZUGFeRD is the printed document as PDF/A-3 with the invoice data embedded.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "dbf/table.h"
#include "logic/context.h"
#include "logic/einvoice_data.h"

namespace zentor::ui::orders {

// The formats in the order the dialog offers them: `preferred` first, then the others in their
// fixed order (XRechnung CII, XRechnung UBL, ZUGFeRD, ebInterface).
std::vector<logic::EInvoiceFormat> offeredFormats(std::optional<logic::EInvoiceFormat> preferred);
// "XRechnung (CII)", "XRechnung (UBL)", "ZUGFeRD (PDF mit XML)", "ebInterface (Österreich)".
QString formatCaption(logic::EInvoiceFormat format);

struct EInvoiceChoice {
  logic::EInvoiceFormat format = logic::EInvoiceFormat::kXRechnungCii;
  std::string path;
};

// The dialog: format list, file name with "Durchsuchen...", "&Erstellen" and "&Abbrechen".
class DLGERECHNUNG : public QDialog {
  Q_OBJECT
 public:
  // `directory` is where the suggested file goes; `fileName(format)` names it.
  DLGERECHNUNG(QWidget* owner, const QString& title, const std::vector<logic::EInvoiceFormat>& formats,
               const QString& directory, std::function<QString(logic::EInvoiceFormat)> fileName);

  // Asks where to save, given the suggestion; an empty answer keeps the name. By default the
  // desktop's file dialog.
  std::function<QString(const QString& suggested, logic::EInvoiceFormat format)> chooseFile;
  // Runs on "&Erstellen" with the choice; the dialog closes only when it returns true, so data
  // found missing can be filled in or another format chosen without starting over. None: closes.
  std::function<bool(const EInvoiceChoice& choice)> create;

  QComboBox* CMBFORMAT;
  QLineEdit* SLEDATEI;
  QPushButton* PSHDATEI;
  QPushButton* PSHOK;
  QPushButton* PSHCANCEL;

  logic::EInvoiceFormat format() const;
  EInvoiceChoice choice() const;

 private:
  void formatChanged();
  std::vector<logic::EInvoiceFormat> formats_;
  QString directory_;
  std::function<QString(logic::EInvoiceFormat)> fileName_;
};

// What the command needs of the order window.
struct EInvoiceRequest {
  QWidget* owner = nullptr;
  const logic::Context* ctx = nullptr;
  base::MessageService* messages = nullptr;
  int gnMandant = 0, gnFirma = 0;
  std::string sellerName;     // the company's name
  dbf::Table* ako = nullptr;  // the order table, on the order
  // The user's choice, or nothing when cancelled; by default DLGERECHNUNG, modal over `owner`.
  std::function<std::optional<EInvoiceChoice>(const std::vector<logic::EInvoiceFormat>& formats, const QString& title,
                                              const QString& directory,
                                              std::function<QString(logic::EInvoiceFormat)> fileName)>
      choose;
};

// The command, for the order `ako` is on. Returns the file written, or empty (cancelled, refused,
// incomplete data or a failure, each told through the message service).
std::string writeOrderEInvoice(const EInvoiceRequest& request);

}  // namespace zentor::ui::orders
