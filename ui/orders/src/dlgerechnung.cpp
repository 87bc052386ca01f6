/*
 * Offers the e-invoice formats of a numbered invoice or credit note, lets the user pick one and a
 * file, and writes it. writeOrderEInvoice checks the order, puts the customer's preferred format
 * first and either asks a replaceable chooser or runs DLGERECHNUNG, whose create callback calls
 * writeChosen. writeChosen has exports::writeEInvoice build and check the data; for ZUGFeRD the
 * returned XML is then embedded in a PDF of the laid-out document. Each refusal or failure is
 * shown in a box and gives an empty path.
 */
#include "ui/orders/dlgerechnung.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "data/tables.h"
#include "dbf/expr.h"
#include "exports/einvoice.h"
#include "logic/print.h"
#include "report/qt/qtrender.h"
#include "report/rpreport.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::orders {

using logic::EInvoiceFormat;

namespace {

// The order the formats are offered in after the customer's preferred one.
constexpr EInvoiceFormat kAllFormats[] = {EInvoiceFormat::kXRechnungCii, EInvoiceFormat::kXRechnungUbl,
                                          EInvoiceFormat::kZugferd, EInvoiceFormat::kEbInterface};

// Only ZUGFeRD is a PDF; every other format is plain XML.
QString filterFor(EInvoiceFormat f) {
  return f == EInvoiceFormat::kZugferd ? QStringLiteral("PDF-Dateien (*.pdf)") : QStringLiteral("XML-Dateien (*.xml)");
}

// The printed document laid out with the renderer's font metrics (not final: the document has its
// number), as ZUGFeRD PDF with `xml` embedded.
base::Status writeZugferd(const EInvoiceRequest& r, const exports::EInvoiceResult& e, const std::string& path) {
  report::qt::QtTextMetrics metrics;
  // The renderer's own metrics are used so the PDF breaks lines as the Qt print would; a layout
  // failure is passed on unchanged.
  auto doc = logic::layOutDocument(*r.ctx, logic::CompanyValues{r.gnMandant, r.gnFirma}, r.owner, *r.ako, metrics);
  if (!doc.ok()) return doc.status();
  // E.g. credit note 42 gives the PDF title "Gutschrift 42".
  const std::string title = std::string(e.creditNote ? "Gutschrift " : "Rechnung ") + std::to_string(e.number);
  return report::qt::writeFacturXPdf(doc.value(), e.xml, path, title);
}

}  // namespace

// Preferred first, then the rest in kAllFormats order without repeating it. E.g. ZUGFeRD preferred
// gives ZUGFeRD, CII, UBL, ebInterface; with no preference the comparison is true for every
// format, so all four come in the list's order.
std::vector<EInvoiceFormat> offeredFormats(std::optional<EInvoiceFormat> preferred) {
  std::vector<EInvoiceFormat> out;
  if (preferred) out.push_back(*preferred);
  for (EInvoiceFormat f : kAllFormats)
    if (f != preferred) out.push_back(f);
  return out;
}

QString formatCaption(EInvoiceFormat format) {
  switch (format) {
    case EInvoiceFormat::kXRechnungCii:
      return QStringLiteral("XRechnung (CII)");
    case EInvoiceFormat::kXRechnungUbl:
      return QStringLiteral("XRechnung (UBL)");
    case EInvoiceFormat::kZugferd:
      return QStringLiteral("ZUGFeRD (PDF mit XML)");
    case EInvoiceFormat::kEbInterface:
      return QStringLiteral("ebInterface (Österreich)");
  }
  // Reached only for a value outside the four enumerators: an empty caption.
  return {};
}

DLGERECHNUNG::DLGERECHNUNG(QWidget* owner, const QString& title, const std::vector<EInvoiceFormat>& formats,
                           const QString& directory, std::function<QString(EInvoiceFormat)> fileName)
    : QDialog(owner), formats_(formats), directory_(directory), fileName_(std::move(fileName)) {
  setObjectName(QStringLiteral("DLGERECHNUNG"));
  setWindowTitle(title);
  setWindowIcon(ui::shell::APPICON());
  CMBFORMAT = new QComboBox(this);
  CMBFORMAT->setObjectName(QStringLiteral("CMBFORMAT"));
  for (EInvoiceFormat f : formats_) CMBFORMAT->addItem(formatCaption(f));
  SLEDATEI = new QLineEdit(this);
  SLEDATEI->setObjectName(QStringLiteral("SLEDATEI"));
  SLEDATEI->setMinimumWidth(toolkit::averageCharWidth(SLEDATEI->fontMetrics()) * 50);
  PSHDATEI = new QPushButton(QStringLiteral("&Durchsuchen..."), this);
  PSHDATEI->setObjectName(QStringLiteral("PSHDATEI"));
  PSHDATEI->setAutoDefault(false);
  PSHOK = new QPushButton(QStringLiteral("&Erstellen"), this);
  PSHOK->setObjectName(QStringLiteral("PSHOK"));
  PSHOK->setDefault(true);
  PSHCANCEL = new QPushButton(QStringLiteral("&Abbrechen"), this);
  PSHCANCEL->setObjectName(QStringLiteral("PSHCANCEL"));
  PSHCANCEL->setAutoDefault(false);

  auto* formatLabel = new QLabel(QStringLiteral("&Format:"), this);
  formatLabel->setBuddy(CMBFORMAT);
  auto* fileLabel = new QLabel(QStringLiteral("&Datei:"), this);
  fileLabel->setBuddy(SLEDATEI);
  auto* grid = new QGridLayout;
  grid->addWidget(formatLabel, 0, 0);
  grid->addWidget(CMBFORMAT, 0, 1, Qt::AlignLeft);
  grid->addWidget(fileLabel, 1, 0);
  grid->addWidget(SLEDATEI, 1, 1);
  grid->addWidget(PSHDATEI, 1, 2);
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(PSHOK);
  buttons->addWidget(PSHCANCEL);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addSpacing(toolkit::averageCharWidth(fontMetrics()));
  outer->addLayout(buttons);

  // Kept as a member so tests can replace the save-file dialog; the suggestion is the current
  // text, the filter follows the format.
  chooseFile = [this](const QString& suggested, EInvoiceFormat f) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("E-Rechnung speichern"), suggested, filterFor(f));
  };
  connect(CMBFORMAT, &QComboBox::currentIndexChanged, this, [this] { formatChanged(); });
  connect(PSHDATEI, &QPushButton::clicked, this, [this] {
    const QString chosen = chooseFile(SLEDATEI->text(), format());
    if (!chosen.isEmpty()) SLEDATEI->setText(QDir::toNativeSeparators(chosen));
  });
  connect(PSHOK, &QPushButton::clicked, this, [this] {
    // An empty file name does nothing: the dialog stays open without a message.
    if (SLEDATEI->text().trimmed().isEmpty()) return;
    // Without a create callback OK just closes; a callback returning false keeps the dialog open.
    if (!create || create(choice())) accept();
  });
  connect(PSHCANCEL, &QPushButton::clicked, this, &QDialog::reject);
  // Fills the first suggested file name for the initial format.
  formatChanged();
}

EInvoiceFormat DLGERECHNUNG::format() const {
  const int i = CMBFORMAT->currentIndex();
  // An index outside the list (-1 when nothing is current) falls back to the first format.
  return i >= 0 && i < static_cast<int>(formats_.size()) ? formats_[static_cast<size_t>(i)] : formats_.front();
}

EInvoiceChoice DLGERECHNUNG::choice() const {
  // The path is handed on with '/' separators, whatever the platform shows.
  return {format(), QDir::fromNativeSeparators(SLEDATEI->text().trimmed()).toStdString()};
}

void DLGERECHNUNG::formatChanged() {
  // A name the program suggested follows the format; one the user chose keeps its folder.
  const QString current = SLEDATEI->text().trimmed();
  // Only the file name is replaced: an empty field starts in directory_, otherwise the folder of
  // what is typed is kept.
  const QString dir = current.isEmpty() ? directory_ : QFileInfo(current).absolutePath();
  SLEDATEI->setText(QDir::toNativeSeparators(QDir(dir).filePath(fileName_(format()))));
}

namespace {

// Checks the data and writes the e-invoice the user chose; every refusal and failure is told with
// `owner` as the owner of the box. The file written, or empty.
std::string writeChosen(const EInvoiceRequest& r, uint32_t order, const EInvoiceChoice& choice, QWidget* owner) {
  base::MessageService& messages = *r.messages;
  exports::EInvoiceOptions options;
  options.order = order;
  options.format = choice.format;
  options.sellerName = r.sellerName;
  // ZUGFeRD gets no path here: its XML comes back in the result and goes into the PDF written
  // below.
  if (choice.format != EInvoiceFormat::kZugferd) options.path = choice.path;
  auto result = exports::writeEInvoice(*r.ctx, options);
  base::Status failure = result.ok() ? base::Status::OK() : result.status();
  // Missing or invalid data is a refusal, not a failure: each problem is listed on its own "- "
  // line and nothing is written.
  if (result.ok() && !result.value().problems.empty()) {
    std::string text = "Die E-Rechnung wurde nicht erstellt, weil Angaben fehlen oder ungültig sind:";
    for (const std::string& p : result.value().problems) text += "\n- " + p;
    text +=
        "\n\nIn Klammern steht, wo die Angabe hingehört. Ergänzen Sie sie dort oder wählen Sie ein "
        "anderes Format.";
    messages.error(text, "E-Rechnung", owner);
    return {};
  }
  // The PDF is only written once the XML step succeeded, so either failure reaches the same
  // message.
  if (failure.ok() && choice.format == EInvoiceFormat::kZugferd) failure = writeZugferd(r, result.value(), choice.path);
  if (!failure.ok()) {
    messages.error("Die E-Rechnung konnte nicht geschrieben werden:\n" + failure.toString(), "E-Rechnung", owner);
    return {};
  }
  messages.information("Die E-Rechnung wurde gespeichert:\n" + choice.path, "E-Rechnung", owner);
  return choice.path;
}

}  // namespace

std::string writeOrderEInvoice(const EInvoiceRequest& r) {
  dbf::Table& ako = *r.ako;
  base::MessageService& messages = *r.messages;
  // Only the first character of TYP counts; an unnumbered document (TYPNR 0) has no e-invoice.
  const std::string typ = ako.getString("TYP").substr(0, 1);
  const auto number = static_cast<uint32_t>(ako.getNumber("TYPNR"));
  if ((typ != "R" && typ != "G") || number == 0) {
    messages.error("Eine E-Rechnung gibt es nur für nummerierte Rechnungen und Gutschriften.", "E-Rechnung", r.owner);
    return {};
  }
  const auto order = static_cast<uint32_t>(ako.getNumber("AUFTRAG"));
  std::optional<EInvoiceFormat> preferred;
  // A customer that cannot be read leaves no preferred format, so the default order applies.
  if (auto b = logic::readBuyer(*r.ctx, static_cast<uint32_t>(ako.getNumber("KNDNR"))); b.ok())
    preferred = b.value().preferred;
  const auto fileName = [&](EInvoiceFormat f) { return QString::fromStdString(exports::fileNameFor(typ, number, f)); };
  const QString title = QStringLiteral("E-Rechnung zu %1 %2")
                            .arg(typ == "G" ? QStringLiteral("Gutschrift") : QStringLiteral("Rechnung"))
                            .arg(number);
  const auto formats = offeredFormats(preferred);
  const QString directory = QString::fromStdString(r.ctx->env.dataDir);
  // A chooser set instead of the dialog (tests): no choice or an empty path cancels.
  if (r.choose) {
    const std::optional<EInvoiceChoice> choice = r.choose(formats, title, directory, fileName);
    if (!choice || choice->path.empty()) return {};
    return writeChosen(r, order, *choice, r.owner);
  }
  DLGERECHNUNG dialog(r.owner, title, formats, directory, fileName);
  std::string written;
  // The dialog stays open over a refusal: the user reads what is missing where, and may choose
  // another format that does without it.
  dialog.create = [&](const EInvoiceChoice& choice) {
    // The dialog is the owner of the boxes, so they appear over it and it stays open after a
    // refusal.
    written = writeChosen(r, order, choice, &dialog);
    return !written.empty();
  };
  dialog.exec();
  // Empty when the user cancelled or no attempt succeeded.
  return written;
}

}  // namespace zentor::ui::orders
