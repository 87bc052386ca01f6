// "E-Rechnung anzeigen": a received e-invoice (XRechnung, ZUGFeRD PDF, UBL, ebInterface) as a
// readable document in the report preview, printable and savable as PDF, with the findings of
// the checks and the embedded attachments beside the pages, and the button that takes the
// original file into the company's incoming-invoice book.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/messages.h"
#include "exports/einvoice_reader.h"
#include "logic/context.h"
#include "report/document.h"
#include "report/qt/preview.h"

class QPrinter;

namespace zentor::ui::admin {

// Holds the pages for the preview base, which keeps only a reference to them.
struct EInvoicePages {
  report::Document doc;
  std::unique_ptr<QPrinter> printer;
};

class DLGEINVOICE : private EInvoicePages, public report::qt::ReportPreviewDialog {
 public:
  DLGEINVOICE(report::Document doc, exports::ReceivedInvoice invoice, std::vector<exports::EInvoiceFinding> findings,
              std::string path, const logic::Context& ctx, base::MessageService& messages, QWidget* parent = nullptr);
  ~DLGEINVOICE() override;

  QListWidget* LVWPRUEFUNG = nullptr;  // the findings, errors first
  QListWidget* LVWANHAENGE = nullptr;  // the embedded attachments
  QPushButton* PSHANHANG = nullptr;    // "Anhang speichern..."
  QPushButton* PSHEINGANG = nullptr;   // "Ins Eingangsbuch..."

  // Asks for the folder the attachments go to; an empty answer cancels. The desktop's by default.
  std::function<QString()> chooseFolder;

  // Saves the chosen attachments (all when none is chosen) into a folder chooseFolder gives.
  void saveAttachments();
  // Files the original unchanged in the company's folder Eingang/ and lists it in the book.
  void archive();

 private:
  exports::ReceivedInvoice invoice_;
  std::vector<exports::EInvoiceFinding> findings_;
  std::string path_;
  logic::Context ctx_;
  base::MessageService& messages_;
};

// Reads the file at `path` (asking for one when empty), checks it and shows it modally over
// `parent`; a file that cannot be read gives its message instead. `onOpen` sees the window before
// it runs (tests close it from there).
void openEInvoiceViewer(QWidget* parent, const logic::Context& ctx, base::MessageService& messages,
                        std::string path = {}, const std::function<void(DLGEINVOICE&)>& onOpen = {});

}  // namespace zentor::ui::admin
