// The preview window of every report: Qt's print preview (page through, zoom, one or two pages or
// all of them) with German texts, printing on a printer chosen in the window, and saving the
// report as a PDF file.
#pragma once

#include <QPrintPreviewDialog>
#include <QString>
#include <functional>

#include "report/document.h"
#include "report/rpreport.h"

class QAction;
class QComboBox;
class QLabel;
class QPrinter;

namespace zentor::report::qt {

class ReportPreviewDialog : public QPrintPreviewDialog {
 public:
  // `printer` is the preview's page device; `doc` must outlive the dialog.
  ReportPreviewDialog(QPrinter* printer, const Document& doc, const OutputTexts& texts, QWidget* parent = nullptr);

  // Asks where to save the PDF, given the suggested file name; an empty answer cancels. By
  // default the file dialog of the desktop.
  std::function<QString(const QString& suggested)> choosePdfPath;

  // Saves the pages as a PDF at a path choosePdfPath gives; false when cancelled or failed. The
  // outcome is shown in the window's status line.
  bool saveAsPdf();
  // Prints every page on the printer chosen in the window's printer list.
  bool printOnChosenPrinter();

  QComboBox* printerList() const { return printers_; }
  QAction* saveAction() const { return save_; }
  QAction* printAction() const { return print_; }
  QString statusText() const;

 private:
  void germanTexts();
  void tellStatus(const QString& text);

  const Document& doc_;
  OutputTexts texts_;
  QComboBox* printers_ = nullptr;
  QAction* save_ = nullptr;
  QAction* print_ = nullptr;
  QLabel* status_ = nullptr;
};

}  // namespace zentor::report::qt
