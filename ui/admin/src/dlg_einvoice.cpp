/*
 * Shows a received e-invoice as laid-out pages in a print preview, with a side panel listing what
 * the checks found and the attachments; from the panel attachments can be saved and the original
 * file filed into the incoming book. openEInvoiceViewer asks for a file when none is given, reads,
 * checks and lays it out, and only then builds the dialog; a failure at any step ends with an
 * error box and no dialog. The preview's paint requests are answered by painting the document's
 * pages onto whatever printer the preview hands over.
 */
#include "ui/admin/dlg_einvoice.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSplitter>
#include <QVBoxLayout>
#include <filesystem>

#include "data/env.h"
#include "exports/einvoice_inbox.h"
#include "exports/einvoice_view.h"
#include "logic/received_invoices.h"
#include "report/qt/qtrender.h"

namespace zentor::ui::admin {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string utf8(const QString& s) { return s.toUtf8().toStdString(); }

// The printer is sized to the laid-out document in millimetres, portrait and without margins; it
// sits behind a unique_ptr, so its address stays the same when the EInvoicePages value is moved
// into the dialog.
EInvoicePages pagesFor(report::Document doc) {
  EInvoicePages p;
  p.doc = std::move(doc);
  p.printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  p.printer->setFullPage(true);  // the pages' coordinates start at the paper's corner
  p.printer->setPageSize(QPageSize(QSizeF(p.doc.width, p.doc.height), QPageSize::Millimeter));
  p.printer->setPageOrientation(QPageLayout::Portrait);
  p.printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  return p;
}

// The title names the seller only when the invoice carries a seller name.
report::OutputTexts textsFor(const exports::ReceivedInvoice& inv) {
  report::OutputTexts t;
  t.reportName = "ERECHNUNG";
  t.title = "E-Rechnung " + inv.number + (inv.seller.name.empty() ? "" : " von " + inv.seller.name);
  return t;
}

}  // namespace

// EInvoicePages is built from the moved document, and ReportPreviewDialog is handed that part's
// printer and document, so the preview refers to members of this same object.
DLGEINVOICE::DLGEINVOICE(report::Document doc, exports::ReceivedInvoice invoice,
                         std::vector<exports::EInvoiceFinding> findings, std::string path, const logic::Context& ctx,
                         base::MessageService& messages, QWidget* parent)
    : EInvoicePages(pagesFor(std::move(doc))),
      report::qt::ReportPreviewDialog(EInvoicePages::printer.get(), EInvoicePages::doc, textsFor(invoice), parent),
      invoice_(std::move(invoice)),
      findings_(std::move(findings)),
      path_(std::move(path)),
      ctx_(ctx),
      messages_(messages) {
  setObjectName(QStringLiteral("DLGEINVOICE"));
  // Every page after the first starts with newPage, and painting stops at the first page the
  // printer refuses; if the painter cannot begin on the printer nothing is drawn.
  connect(this, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
    QPainter painter;
    if (!painter.begin(p)) return;
    for (size_t i = 0; i < EInvoicePages::doc.pages.size(); ++i) {
      if (i > 0 && !p->newPage()) break;
      report::qt::paintPage(painter, EInvoicePages::doc.pages[i], p->logicalDpiX(), p->logicalDpiY());
    }
    painter.end();
  });

  // The side panel: what the checks found, then the attachments.
  auto* panel = new QWidget(this);
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(6, 0, 0, 0);
  size_t errors = 0;
  for (const auto& f : findings_) errors += f.error ? 1 : 0;
  auto* head = new QLabel(qs("<b>Prüfung:</b> " + exports::findingsSummary(findings_)), panel);
  head->setObjectName(QStringLiteral("TXTPRUEFUNG"));
  head->setWordWrap(true);
  col->addWidget(head);
  LVWPRUEFUNG = new QListWidget(panel);
  LVWPRUEFUNG->setObjectName(QStringLiteral("LVWPRUEFUNG"));
  LVWPRUEFUNG->setWordWrap(true);
  LVWPRUEFUNG->setAlternatingRowColors(true);
  // Two passes list all errors first, in red, then the notes, each group in the findings' own
  // order.
  for (bool wantErrors : {true, false}) {
    for (const auto& f : findings_) {
      if (f.error != wantErrors) continue;
      auto* item = new QListWidgetItem(qs((f.error ? "Fehler: " : "Hinweis: ") + f.text), LVWPRUEFUNG);
      if (f.error) item->setForeground(QColor(170, 0, 0));
    }
  }
  // With no findings the list gets one line saying the checks passed, rather than staying empty.
  if (findings_.empty())
    new QListWidgetItem(
        QStringLiteral("Die Beträge gehen auf, die Pflichtangaben sind vorhanden und die Codes bekannt."), LVWPRUEFUNG);
  col->addWidget(LVWPRUEFUNG, 3);

  auto* attHead = new QLabel(QStringLiteral("<b>Anhänge</b>"), panel);
  col->addWidget(attHead);
  LVWANHAENGE = new QListWidget(panel);
  LVWANHAENGE->setObjectName(QStringLiteral("LVWANHAENGE"));
  LVWANHAENGE->setSelectionMode(QAbstractItemView::ExtendedSelection);
  size_t savable = 0;
  // Each attachment row keeps its index for saveAttachments. Attachments without embedded content,
  // a reference or nothing at all, are listed but cannot be selected and do not count towards
  // enabling the save button.
  for (size_t i = 0; i < invoice_.attachments.size(); ++i) {
    const auto& a = invoice_.attachments[i];
    std::string line = exports::attachmentFileName(a, i);
    if (!a.description.empty()) line += " – " + a.description;
    if (a.content.empty()) line += a.uri.empty() ? " (keine Datei)" : " (Verweis)";
    auto* item = new QListWidgetItem(qs(line), LVWANHAENGE);
    item->setData(Qt::UserRole, static_cast<int>(i));
    if (a.content.empty()) item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    savable += a.content.empty() ? 0 : 1;
  }
  // With no attachments a single "(keine)" row is added; it carries no index.
  if (invoice_.attachments.empty()) new QListWidgetItem(QStringLiteral("(keine)"), LVWANHAENGE);
  col->addWidget(LVWANHAENGE, 1);
  PSHANHANG = new QPushButton(QStringLiteral("Anhänge speichern..."), panel);
  PSHANHANG->setObjectName(QStringLiteral("PSHANHANG"));
  PSHANHANG->setEnabled(savable > 0);
  connect(PSHANHANG, &QPushButton::clicked, this, [this] { saveAttachments(); });
  col->addWidget(PSHANHANG);
  PSHEINGANG = new QPushButton(QStringLiteral("Ins Eingangsbuch übernehmen"), panel);
  PSHEINGANG->setObjectName(QStringLiteral("PSHEINGANG"));
  PSHEINGANG->setToolTip(
      QStringLiteral("Legt die Originaldatei unverändert im Ordner Eingang der Firma ab und trägt sie ins "
                     "Eingangsbuch ein."));
  connect(PSHEINGANG, &QPushButton::clicked, this, [this] { archive(); });
  col->addWidget(PSHEINGANG);
  panel->setMinimumWidth(260);

  // The pages and the panel side by side.
  if (auto* preview = findChild<QPrintPreviewWidget*>()) {
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("SPLITTER"));
    // The preview's place in the dialog's column goes to the splitter, which then takes it.
    int at = -1;
    auto* box = qobject_cast<QBoxLayout*>(layout());
    for (int i = 0; box != nullptr && i < box->count(); ++i)
      if (box->itemAt(i)->widget() == preview) at = i;
    if (box != nullptr && at >= 0) {
      // takeAt hands back the layout item, which the layout no longer owns, so it is deleted; the
      // preview widget itself is kept and moves into the splitter.
      delete box->takeAt(at);
      box->insertWidget(at, split, 1);
    } else if (box != nullptr) {
      box->addWidget(split, 1);
    }
    split->addWidget(preview);
    split->addWidget(panel);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
  } else if (QLayout* l = layout()) {
    l->addWidget(panel);
  }
  // 300 pixels wider than before for the panel, and at least 1000.
  resize(std::max(width() + 300, 1000), height());

  // chooseFolder is a replaceable member; saveAttachments does nothing when it is empty or returns
  // an empty path.
  chooseFolder = [this] { return QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner für die Anhänge")); };
}

DLGEINVOICE::~DLGEINVOICE() = default;

void DLGEINVOICE::saveAttachments() {
  const QString folder = chooseFolder ? chooseFolder() : QString();
  if (folder.isEmpty()) return;
  exports::ReceivedInvoice chosen;
  const auto selected = LVWANHAENGE->selectedItems();
  // With nothing selected every attachment is taken; otherwise only those whose stored index
  // appears among the selected rows.
  for (size_t i = 0; i < invoice_.attachments.size(); ++i) {
    bool take = selected.isEmpty();
    for (const QListWidgetItem* item : selected)
      if (item->data(Qt::UserRole).toInt() == static_cast<int>(i)) take = true;
    if (take) chosen.attachments.push_back(invoice_.attachments[i]);
  }
  // The count in the message comes from what saveAttachments reports as saved, not from how many
  // were chosen.
  auto saved = exports::saveAttachments(chosen, utf8(folder));
  if (!saved.ok()) {
    messages_.error(saved.status().message(), "E-Rechnung", this);
    return;
  }
  messages_.information(std::to_string(saved->size()) + (saved->size() == 1 ? " Anhang" : " Anhänge") +
                            " gespeichert in " + utf8(folder) + ".",
                        "E-Rechnung", this);
}

void DLGEINVOICE::archive() {
  logic::ReceivedInvoiceEntry e = exports::receivedEntryOf(invoice_);
  // The book entry is built from the parsed invoice, while the original file is filed from path_
  // unchanged.
  auto r = logic::archiveReceivedInvoice(ctx_, path_, e);
  if (!r.ok()) {
    messages_.error(r.status().message(), "E-Rechnung", this);
    return;
  }
  // An invoice already in the book only gets its existing file named and leaves the button
  // enabled.
  if (r->already) {
    messages_.information(
        "Die Rechnung " + e.number + " von " + e.supplier + " steht schon im Eingangsbuch (" + r->file + ").",
        "E-Rechnung", this);
    return;
  }
  // After a first filing the button is disabled, so this dialog cannot file the same invoice
  // twice.
  PSHEINGANG->setEnabled(false);
  messages_.information("Die Rechnung ist im Eingangsbuch und als " + r->file + " im Ordner Eingang abgelegt.",
                        "E-Rechnung", this);
}

void openEInvoiceViewer(QWidget* parent, const logic::Context& ctx, base::MessageService& messages, std::string path,
                        const std::function<void(DLGEINVOICE&)>& onOpen) {
  // An empty path opens the file dialog; cancelling it ends without a message.
  if (path.empty()) {
    path =
        utf8(QFileDialog::getOpenFileName(parent, QStringLiteral("E-Rechnung öffnen"), QString(),
                                          QStringLiteral("E-Rechnungen (*.xml *.pdf *.XML *.PDF);;Alle Dateien (*)")));
    if (path.empty()) return;
  }
  auto read = exports::readEInvoiceFile(path);
  if (!read.ok()) {
    messages.error(read.status().message(), "E-Rechnung anzeigen", parent);
    return;
  }
  auto findings = exports::checkReceivedInvoice(read.value());
  // The view is given only the file's name, not its folder.
  const auto view = exports::einvoiceView(read.value(), findings, QFileInfo(qs(path)).fileName().toStdString());
  report::qt::QtTextMetrics metrics;
  // The layout measures text with Qt's metrics and uses the e-invoice report file from the
  // context's environment.
  auto doc = exports::layOutEInvoice(view, data::reportFile(ctx.env, exports::kEInvoiceReportFile), metrics);
  if (!doc.ok()) {
    messages.error(doc.status().message(), "E-Rechnung anzeigen", parent);
    return;
  }
  DLGEINVOICE dialog(std::move(doc.value()), std::move(read.value()), std::move(findings), path, ctx, messages, parent);
  // onOpen reaches the built dialog before exec, for example to replace chooseFolder.
  if (onOpen) onOpen(dialog);
  dialog.exec();
}

}  // namespace zentor::ui::admin
