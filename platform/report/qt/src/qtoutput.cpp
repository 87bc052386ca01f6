/*
 * Sends a laid-out Document to a preview window, a printer or PDF files. preparePrinter gives the
 * printer a full page of the document's size in millimetres with no margins. paintAll then paints
 * every page through paintPage, starting a new sheet before each page after the first.
 * QtOutput::preview passes a prepared printer to a ReportPreviewDialog and paints whenever the
 * dialog asks, while print first looks up the named or default printer. PdfOutput writes each
 * preview or print to a PDF and records its path in written, and installQtReportOutput registers
 * one QtOutput as the default output.
 */
#include "report/qt/qtoutput.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include "printing.h"
#include "report/qt/preview.h"

namespace zentor::report::qt {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

void preparePrinter(QPrinter& printer, const Document& doc, const OutputTexts& texts) {
  // An empty title falls back to the report name as the job name.
  printer.setDocName(qs(texts.title.empty() ? texts.reportName : texts.title));
  printer.setFullPage(true);  // our coordinates start at the paper's corner
  printer.setPageSize(QPageSize(QSizeF(doc.width, doc.height), QPageSize::Millimeter));
  printer.setPageOrientation(QPageLayout::Portrait);  // the size carries the orientation
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

bool paintAll(QPrinter& printer, const Document& doc) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // paintPage turns millimetres into device pixels with these values, so a HighResolution printer
  // gets its own resolution and not the screen's.
  const double dpiX = printer.logicalDpiX(), dpiY = printer.logicalDpiY();
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (i > 0 && !printer.newPage()) return false;
    paintPage(painter, doc.pages[i], dpiX, dpiY);
  }
  // end() reports whether the output was finished, so a failure at the very end still counts.
  return painter.end();
}

QtOutput::QtOutput() = default;
QtOutput::~QtOutput() = default;

dbf::Status QtOutput::preview(void* owner, const Document& doc, const OutputTexts& texts) {
  QPrinter printer(QPrinter::HighResolution);
  preparePrinter(printer, doc, texts);
  ReportPreviewDialog dialog(&printer, doc, texts, static_cast<QWidget*>(owner));
  // The dialog can ask for painting more than once, so painted is ANDed and any one failure
  // sticks. The lambda captures locals by reference, which holds only because exec() blocks until
  // the dialog closes.
  bool painted = true;
  QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                   [&doc, &painted](QPrinter* p) { painted = paintAll(*p, doc) && painted; });
  // Runs before the modal loop starts, so a caller can inspect the dialog or schedule its closing.
  if (onPreviewOpen) onPreviewOpen(dialog);
  dialog.exec();
  // The dialog's accept or reject result is ignored; only a failed paint makes this an error.
  return painted ? dbf::Status::OK() : dbf::Status::IoError("the preview could not be painted");
}

bool QtOutput::hasPrinter(const std::string& name) const {
  return QPrinterInfo::availablePrinterNames().contains(qs(name));
}

dbf::Status QtOutput::print(void*, const Document& doc, const std::string& printerName, const OutputTexts& texts) {
  // An empty name asks for the system's default printer; a name not found yields a null info.
  const QPrinterInfo info =
      printerName.empty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(qs(printerName));
  if (info.isNull()) {
    return dbf::Status::NotFound(printerName.empty() ? std::string("no default printer")
                                                     : "no printer named " + printerName);
  }
  QPrinter printer(info, QPrinter::HighResolution);
  preparePrinter(printer, doc, texts);
  if (!paintAll(printer, doc)) return dbf::Status::IoError("printing on " + printerName + " failed");
  return dbf::Status::OK();
}

PdfOutput::PdfOutput(std::string directory) : directory_(std::move(directory)) {}

dbf::Status PdfOutput::preview(void*, const Document& doc, const OutputTexts& texts) {
  // A pathFor hook decides the file; otherwise it is directory/reportName.pdf, e.g. "/tmp/out" and
  // "ARTSTTXT" give "/tmp/out/ARTSTTXT.pdf", with "report" for an empty name. The same name
  // overwrites the earlier file.
  const std::string path =
      pathFor ? pathFor(texts) : directory_ + "/" + (texts.reportName.empty() ? "report" : texts.reportName) + ".pdf";
  if (auto s = writePdf(doc, path, texts.title); !s.ok()) return s;
  // Recorded only after the file was written.
  written.push_back(path);
  return dbf::Status::OK();
}

// Any printer name is accepted, because the output is always a file.
bool PdfOutput::hasPrinter(const std::string&) const { return true; }

// The printer name is ignored; printing writes the same PDF as a preview.
dbf::Status PdfOutput::print(void* owner, const Document& doc, const std::string&, const OutputTexts& texts) {
  return preview(owner, doc, texts);
}

void installQtReportOutput() {
  // Never destroyed: reports may run until the very end, and its font metrics must not outlive
  // the application object in a static destructor.
  static QtOutput* output = new QtOutput;
  setDefaultOutput(output);
}

}  // namespace zentor::report::qt
