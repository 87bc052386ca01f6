/*
 * Builds every report's preview window on Qt's print preview dialog. It puts German texts on Qt's
 * own tool actions and hides the ones that would change paper, orientation or print through Qt. It
 * then adds a second tool bar with a printer list, a print action and a save-as-PDF action.
 * Printing and saving both work on the document held by reference, through preparePrinter/paintAll
 * and writePdf. They report their outcome in a status label that stays hidden until it gets a
 * non-empty message.
 */
#include "report/qt/preview.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QToolBar>
#include <algorithm>
#include <map>

#include "printing.h"
#include "report/qt/qtrender.h"

namespace zentor::report::qt {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Qt's preview names its tools in English unless its translations are installed, which a
// desktop installation of the program cannot count on.
const std::map<QString, QString>& germanToolTexts() {
  // Keyed by the exact English text of a Qt action. Built once, on the first call.
  static const std::map<QString, QString> texts = {
      {QStringLiteral("Next page"), QStringLiteral("Nächste Seite")},
      {QStringLiteral("Previous page"), QStringLiteral("Vorige Seite")},
      {QStringLiteral("First page"), QStringLiteral("Erste Seite")},
      {QStringLiteral("Last page"), QStringLiteral("Letzte Seite")},
      {QStringLiteral("Fit width"), QStringLiteral("Seitenbreite")},
      {QStringLiteral("Fit page"), QStringLiteral("Ganze Seite")},
      {QStringLiteral("Zoom in"), QStringLiteral("Vergrößern")},
      {QStringLiteral("Zoom out"), QStringLiteral("Verkleinern")},
      {QStringLiteral("Portrait"), QStringLiteral("Hochformat")},
      {QStringLiteral("Landscape"), QStringLiteral("Querformat")},
      {QStringLiteral("Show single page"), QStringLiteral("Einzelne Seite")},
      {QStringLiteral("Show facing pages"), QStringLiteral("Doppelseiten")},
      {QStringLiteral("Show overview of all pages"), QStringLiteral("Alle Seiten")},
      {QStringLiteral("Print"), QStringLiteral("Drucken")},
      {QStringLiteral("Page setup"), QStringLiteral("Seite einrichten")},
      {QStringLiteral("Close"), QStringLiteral("Schließen")},
  };
  return texts;
}

// The report fixes its paper and orientation itself; the tools to change them would only
// disturb the laid-out pages.
bool isPageTool(const QString& english) {
  // "Print" counts here too, so Qt's own print button is hidden and only the added tool bar's
  // print action, which uses the chosen printer, remains.
  return english == QLatin1String("Portrait") || english == QLatin1String("Landscape") ||
         english == QLatin1String("Page setup") || english == QLatin1String("Print");
}

}  // namespace

ReportPreviewDialog::ReportPreviewDialog(QPrinter* printer, const Document& doc, const OutputTexts& texts,
                                         QWidget* parent)
    : QPrintPreviewDialog(printer, parent), doc_(doc), texts_(texts) {
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(qs(texts.title));
  germanTexts();

  // Our tools get a row of their own under Qt's: in one row they pushed the printing and the
  // PDF behind the tool bar's overflow button on a window of the preview's usual size.
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("TOOLBAR_AUSGABE"));
  bar->addWidget(new QLabel(QStringLiteral(" Drucker: "), bar));
  printers_ = new QComboBox(bar);
  printers_->setObjectName(QStringLiteral("CMBDRUCKER"));
  printers_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The system default printer is selected only if it appears in the list. Otherwise the combo box
  // keeps its first entry.
  const QStringList names = QPrinterInfo::availablePrinterNames();
  printers_->addItems(names);
  const QString preferred = QPrinterInfo::defaultPrinterName();
  if (names.contains(preferred)) printers_->setCurrentText(preferred);
  // With no printers, a placeholder entry is shown and the list is disabled. printOnChosenPrinter
  // treats a disabled list as nothing to print on, and the print action is disabled below.
  if (names.isEmpty()) {
    printers_->addItem(QStringLiteral("(kein Drucker eingerichtet)"));
    printers_->setEnabled(false);
  }
  bar->addWidget(printers_);
  print_ = bar->addAction(QStringLiteral("Drucken"), this, [this] { printOnChosenPrinter(); });
  print_->setObjectName(QStringLiteral("PSHDRUCKEN"));
  print_->setEnabled(!names.isEmpty());
  bar->addSeparator();
  save_ = bar->addAction(QStringLiteral("Als PDF speichern..."), this, [this] { saveAsPdf(); });
  save_->setObjectName(QStringLiteral("PSHPDF"));
  // Inserted after the first item of the dialog's box layout. If the layout is not a QBoxLayout,
  // the bar is not added to any layout.
  if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->insertWidget(1, bar);

  // Never so narrow that a tool disappears behind a tool bar's overflow button.
  int widest = 0;
  // Takes every tool bar, Qt's included, so the widest one plus the layout's side margins sets the
  // minimum width.
  for (QToolBar* t : findChildren<QToolBar*>()) widest = std::max(widest, t->sizeHint().width());
  const QMargins margins = layout() != nullptr ? layout()->contentsMargins() : QMargins();
  setMinimumWidth(widest + margins.left() + margins.right());
  // A page should be readable on opening: most of the screen's height, the width of a page.
  if (const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Example: an available area of 1800 x 1000 px gives h = 900 and a width of min(1800,
    // max(minimumWidth, 720)), which is 720 unless the tool bars need more.
    const int h = area.height() * 9 / 10;
    resize(std::min(area.width(), std::max(minimumWidth(), h * 4 / 5)), h);
  }

  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("TXTSTATUS"));
  if (layout() != nullptr) layout()->addWidget(status_);
  // Kept hidden until tellStatus sets a text, so an empty status takes no room in the layout.
  status_->hide();
}

void ReportPreviewDialog::germanTexts() {
  for (QAction* a : findChildren<QAction*>()) {
    const QString english = a->text();
    // Looks up the action's current text. Actions that are already German or not in the map stay
    // as they are.
    auto it = germanToolTexts().find(english);
    if (it == germanToolTexts().end()) continue;
    a->setText(it->second);
    a->setToolTip(it->second);
    if (isPageTool(english)) a->setVisible(false);
  }
}

void ReportPreviewDialog::tellStatus(const QString& text) {
  status_->setText(text);
  status_->setVisible(!text.isEmpty());
}

QString ReportPreviewDialog::statusText() const { return status_->text(); }

bool ReportPreviewDialog::saveAsPdf() {
  // An empty report name suggests "Bericht.pdf".
  const QString suggested = qs((texts_.reportName.empty() ? std::string("Bericht") : texts_.reportName) + ".pdf");
  // A set choosePdfPath replaces the desktop file dialog. An empty path from either one cancels
  // without any status message.
  const QString path = choosePdfPath ? choosePdfPath(suggested)
                                     : QFileDialog::getSaveFileName(this, QStringLiteral("Als PDF speichern"),
                                                                    suggested, QStringLiteral("PDF-Dateien (*.pdf)"));
  if (path.isEmpty()) return false;
  // Writes the whole document, not only the page on screen, with the title passed to the PDF
  // writer.
  const dbf::Status s = writePdf(doc_, path.toStdString(), texts_.title);
  if (!s.ok()) {
    tellStatus(QStringLiteral("Die PDF-Datei konnte nicht gespeichert werden: ") + qs(s.message()));
    return false;
  }
  tellStatus(QStringLiteral("Gespeichert als ") + path);
  return true;
}

bool ReportPreviewDialog::printOnChosenPrinter() {
  if (printers_ == nullptr || !printers_->isEnabled()) return false;
  // The chosen printer can vanish after the list was filled. A null info is reported in the status
  // line instead of being printed on.
  const QPrinterInfo info = QPrinterInfo::printerInfo(printers_->currentText());
  if (info.isNull()) {
    tellStatus(QStringLiteral("Den Drucker ") + printers_->currentText() + QStringLiteral(" gibt es nicht mehr."));
    return false;
  }
  // preparePrinter must run before paintAll so the paper matches the document's page size and
  // there are no margins.
  QPrinter printer(info, QPrinter::HighResolution);
  preparePrinter(printer, doc_, texts_);
  const bool ok = paintAll(printer, doc_);
  tellStatus(ok ? QStringLiteral("Gedruckt auf ") + info.printerName()
                : QStringLiteral("Der Druck auf ") + info.printerName() + QStringLiteral(" ist fehlgeschlagen."));
  return ok;
}

}  // namespace zentor::report::qt
