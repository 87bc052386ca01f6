/*
 * Prints a range of orders: open orders by order number, or billed orders again by invoice number.
 * It can mail them instead, and it can write e-invoice files for what was printed. The form builds
 * the widgets. The constructor calls PREINIT to read the printers and wires the controls, and
 * openBatchPrint calls POSTINIT to fill the printer list and select kind "V" before exec. PSHOK
 * collects the options, then either hands them to sendByMail or runs logic::runBatchPrint
 * followed, if checked, by writeEInvoices over the printed documents. running_ keeps reject and a
 * second PSHOK idle while a run holds the event loop, and a run always ends by accepting.
 */
#include "ui/admin/dlgdrucken.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "data/tables.h"
#include "dbf/expr.h"
#include "exports/einvoice.h"
#include "exports/mail_document.h"
#include "exports/mail_settings.h"
#include "report/qt/pdf_maker.h"
#include "report/qt/qtrender.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

// The texts that change with the kind: the two range labels, the checkbox caption and the two
// header lines.
struct Captions {
  const char* von;
  const char* bis;
  const char* box;
  const char* txt1;
  const char* txt2;
};
constexpr Captions kOpenCaptions = {"Von Auftragsnummer", "Bis Auftragsnummer", "Endgültig?",
                                    "Gedruckt werden alle OFFENEN Aufträge", "im Bereich von/bis Auftragsnummer"};
constexpr Captions kReprintCaptions = {"Von Rechnungsnummer", "Bis Rechnungsnummer", "Komplett?",
                                       "Gedruckt werden alle ABGERECHNETEN Aufträge",
                                       "im Bereich von/bis Rechnungsnummer"};

// The widest of both kinds' captions, so that switching the kind moves nothing.
int widest(const QFontMetrics& fm, const char* Captions::*caption) {
  // A pointer to member lets one function measure any caption. For example, &Captions::txt1
  // compares the two header lines.
  return std::max(fm.horizontalAdvance(QString::fromUtf8(kOpenCaptions.*caption)),
                  fm.horizontalAdvance(QString::fromUtf8(kReprintCaptions.*caption)));
}

using logic::EInvoiceFormat;

// The order of entries is the order in the format list. Each entry stores its enum as an int in
// the item data, which writeEInvoices casts back.
constexpr std::pair<EInvoiceFormat, const char*> kFormats[] = {
    {EInvoiceFormat::kXRechnungCii, "XRechnung (CII)"},
    {EInvoiceFormat::kXRechnungUbl, "XRechnung (UBL)"},
    {EInvoiceFormat::kZugferd, "ZUGFeRD (PDF mit XML)"},
    {EInvoiceFormat::kEbInterface, "ebInterface (Österreich)"}};

// The ZUGFeRD file of one order: its document laid out again as the order window prints it (not
// final: the document has its number now), as PDF/A-3 with the e-invoice's XML embedded.
base::Status writeZugferd(const logic::Context& ctx, const logic::CompanyValues& company, uint32_t order,
                          const exports::EInvoiceResult& e, const std::string& path) {
  report::qt::QtTextMetrics metrics;
  // If the document cannot be laid out, its status is returned and no file is written.
  auto doc = logic::layOutDocument(ctx, company, order, metrics);
  if (!doc.ok()) return doc.status();
  // For example, invoice 1234 gets the title "Rechnung 1234", and a credit note gets "Gutschrift
  // 1234".
  const std::string title = std::string(e.creditNote ? "Gutschrift " : "Rechnung ") + std::to_string(e.number);
  return report::qt::writeFacturXPdf(doc.value(), e.xml, path, title);
}

}  // namespace

DLGDRUCKEN_FORM::DLGDRUCKEN_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGDRUCKEN"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Aufträge drucken"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  // Taken after setFont, so every width measured below uses the dialog's own 10-point layout font.
  const QFontMetrics fm = fontMetrics();

  TXT1 = new QLabel(this);
  TXT1->setObjectName(QStringLiteral("TXT1"));
  TXT1->setProperty("id", 113);
  TXT1->setMinimumWidth(widest(fm, &Captions::txt1) + 4);
  TXT2 = new QLabel(this);
  TXT2->setObjectName(QStringLiteral("TXT2"));
  TXT2->setProperty("id", 114);
  TXT2->setMinimumWidth(widest(fm, &Captions::txt2) + 4);

  RBGART = new toolkit::RadioGroup(QStringLiteral("RBGART"), QString(), this);
  RBGART->setProperty("id", 100);
  RDBVORSCHAU = RBGART->addButton(QStringLiteral("RDBVORSCHAU"), QStringLiteral("Vorschau"), QStringLiteral("V"));
  RDBVORSCHAU->setProperty("id", 101);
  RDBNACHDRUCK = RBGART->addButton(QStringLiteral("RDBNACHDRUCK"), QStringLiteral("Nachdruck"), QStringLiteral("N"));
  RDBNACHDRUCK->setProperty("id", 102);

  // Both range fields share one width, that of ten zeros plus margin, though they take at most
  // eight digits.
  const int editWidth = fm.horizontalAdvance(QStringLiteral("0000000000")) + 12;
  const auto number = [&](const char* name, int id) {
    auto* e = new toolkit::SingleLineEdit(QLatin1String(name), toolkit::SingleLineEdit::Kind::kNumber, this);
    e->setProperty("id", id);
    e->setTextLimit(8);
    e->setPicture(QStringLiteral("99999999"));
    e->setFixedWidth(editWidth);
    return e;
  };
  TXTVON = new QLabel(this);
  TXTVON->setObjectName(QStringLiteral("TXTVON"));
  TXTVON->setProperty("id", 103);
  TXTVON->setMinimumWidth(widest(fm, &Captions::von) + 4);
  SLEVON = number("SLEVON", 104);
  TXTVON->setBuddy(SLEVON);
  TXTBIS = new QLabel(this);
  TXTBIS->setObjectName(QStringLiteral("TXTBIS"));
  TXTBIS->setProperty("id", 105);
  SLEBIS = number("SLEBIS", 106);
  TXTBIS->setBuddy(SLEBIS);
  CHKBOX = new toolkit::CheckBox(QStringLiteral("CHKBOX"), QString(), this);
  CHKBOX->setProperty("id", 107);
  // The widest caption of both kinds plus two text heights of room.
  CHKBOX->setMinimumWidth(widest(fm, &Captions::box) + fm.height() * 2);
  TXTDRUCKER = new QLabel(QStringLiteral("Drucker:"), this);
  TXTDRUCKER->setObjectName(QStringLiteral("TXTDRUCKER"));
  TXTDRUCKER->setProperty("id", 108);
  CMBDRUCKER = new toolkit::DropDownList(QStringLiteral("CMBDRUCKER"), this);
  CMBDRUCKER->setProperty("id", 109);
  CMBDRUCKER->setMinimumWidth(fm.averageCharWidth() * 32);
  TXTDRUCKER->setBuddy(CMBDRUCKER);

  CHKERECHNUNG = new toolkit::CheckBox(QStringLiteral("CHKERECHNUNG"), QStringLiteral("E-Rechnungen schreiben"), this);
  CHKERECHNUNG->setProperty("id", 115);
  TXTFORMAT = new QLabel(QStringLiteral("Format:"), this);
  TXTFORMAT->setObjectName(QStringLiteral("TXTFORMAT"));
  TXTFORMAT->setProperty("id", 116);
  CMBFORMAT = new QComboBox(this);
  CMBFORMAT->setObjectName(QStringLiteral("CMBFORMAT"));
  CMBFORMAT->setProperty("id", 117);
  for (const auto& [format, caption] : kFormats)
    CMBFORMAT->addItem(QString::fromUtf8(caption), static_cast<int>(format));
  TXTFORMAT->setBuddy(CMBFORMAT);
  TXTORDNER = new QLabel(QStringLiteral("Ordner:"), this);
  TXTORDNER->setObjectName(QStringLiteral("TXTORDNER"));
  TXTORDNER->setProperty("id", 118);
  SLEORDNER = new QLineEdit(this);
  SLEORDNER->setObjectName(QStringLiteral("SLEORDNER"));
  SLEORDNER->setProperty("id", 119);
  TXTORDNER->setBuddy(SLEORDNER);
  PSHORDNER = new QPushButton(QStringLiteral("..."), this);
  PSHORDNER->setObjectName(QStringLiteral("PSHORDNER"));
  PSHORDNER->setProperty("id", 120);
  PSHORDNER->setAutoDefault(false);
  PSHORDNER->setFixedWidth(fm.horizontalAdvance(QStringLiteral("...")) + fm.height() * 2);

  CHKMAIL = new toolkit::CheckBox(QStringLiteral("CHKMAIL"),
                                  QStringLiteral("Per E-Mail senden statt drucken (ohne Adresse: drucken)"), this);
  CHKMAIL->setProperty("id", 121);
  pshOk = new QPushButton(QStringLiteral("&Ok"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 110);
  pshOk->setDefault(true);
  pshCancel = new QPushButton(QStringLiteral("&Abbruch"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));
  pshCancel->setProperty("id", 111);
  pshCancel->setAutoDefault(false);
  TXTSTATUS = new QLabel(this);
  TXTSTATUS->setObjectName(QStringLiteral("TXTSTATUS"));
  AUFTRAG = new toolkit::SingleLineEdit(QStringLiteral("AUFTRAG"), toolkit::SingleLineEdit::Kind::kNumber, this);
  AUFTRAG->setProperty("id", 112);
  AUFTRAG->hide();

  auto* range = new QGridLayout;
  range->addWidget(TXTVON, 0, 0);
  range->addWidget(SLEVON, 0, 1);
  range->addWidget(TXTBIS, 1, 0);
  range->addWidget(SLEBIS, 1, 1);
  range->addWidget(CHKBOX, 2, 1);
  range->setColumnStretch(2, 1);
  auto* kindAndRange = new QHBoxLayout;
  kindAndRange->addWidget(RBGART, 0, Qt::AlignTop);
  kindAndRange->addSpacing(toolkit::dialogUnitsX(fm, 8));
  kindAndRange->addLayout(range, 1);
  auto* printer = new QHBoxLayout;
  printer->addWidget(TXTDRUCKER);
  printer->addWidget(CMBDRUCKER, 1);
  auto* einvoice = new QGridLayout;
  einvoice->addWidget(CHKERECHNUNG, 0, 0, 1, 3);
  einvoice->addWidget(TXTFORMAT, 1, 0);
  einvoice->addWidget(CMBFORMAT, 1, 1, 1, 2);
  einvoice->addWidget(TXTORDNER, 2, 0);
  einvoice->addWidget(SLEORDNER, 2, 1);
  einvoice->addWidget(PSHORDNER, 2, 2);
  einvoice->setColumnStretch(1, 1);
  // Column 0 is as wide as the "Drucker:" label, so the format and folder fields start about where
  // the printer list does.
  einvoice->setColumnMinimumWidth(0, TXTDRUCKER->sizeHint().width());
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(TXT1);
  outer->addWidget(TXT2);
  outer->addSpacing(toolkit::dialogUnitsY(fm, 4));
  outer->addLayout(kindAndRange);
  outer->addSpacing(toolkit::dialogUnitsY(fm, 4));
  outer->addLayout(printer);
  outer->addSpacing(toolkit::dialogUnitsY(fm, 4));
  outer->addLayout(einvoice);
  outer->addSpacing(toolkit::dialogUnitsY(fm, 4));
  outer->addWidget(CHKMAIL);
  outer->addSpacing(toolkit::dialogUnitsY(fm, 4));
  outer->addWidget(TXTSTATUS);
  outer->addLayout(buttons);
}

DLGDRUCKEN::DLGDRUCKEN(const logic::Context& ctx, base::MessageService& messages, BatchPrintSetup setup,
                       QWidget* parent)
    : DLGDRUCKEN_FORM(parent), ctx_(ctx), messages_(messages), setup_(std::move(setup)) {
  setModal(true);
  // Reads the printers during construction, so that POSTINIT has names to put in the list.
  PREINIT();
  connect(RDBVORSCHAU, &QRadioButton::clicked, this, [this] { SETFIELDS(QStringLiteral("V")); });
  connect(RDBNACHDRUCK, &QRadioButton::clicked, this, [this] { SETFIELDS(QStringLiteral("N")); });
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
  connect(PSHORDNER, &QPushButton::clicked, this, [this] { PSHORDNER_CLICKED(); });
  connect(CHKERECHNUNG, &QCheckBox::toggled, this, [this] { enableEInvoice(); });
  // toggled fires only on a change, so the e-invoice fields are set here to match the checkbox's
  // starting state.
  enableEInvoice();
}

void DLGDRUCKEN::enableEInvoice() {
  const bool on = CHKERECHNUNG->isChecked();
  for (QWidget* w :
       {static_cast<QWidget*>(TXTFORMAT), static_cast<QWidget*>(CMBFORMAT), static_cast<QWidget*>(TXTORDNER),
        static_cast<QWidget*>(SLEORDNER), static_cast<QWidget*>(PSHORDNER)})
    w->setEnabled(on);
}

void DLGDRUCKEN::PSHORDNER_CLICKED() {
  // Opens at the typed folder, or at the home directory when the field is empty.
  const QString chosen =
      QFileDialog::getExistingDirectory(this, QStringLiteral("Ordner für die E-Rechnungen"),
                                        SLEORDNER->text().isEmpty() ? QDir::homePath() : SLEORDNER->text());
  // An empty result means the user cancelled, and the typed folder then stays as it was.
  if (!chosen.isEmpty()) SLEORDNER->setText(QDir::toNativeSeparators(chosen));
}

void DLGDRUCKEN::PREINIT() {
  // Without a printer source the name list stays empty, and so does the printer list.
  if (!setup_.printers) return;
  for (const os::PrinterEntry& p : setup_.printers->GETPRINTERS()) {
    printerNames_.push_back(p.name);
    // If more than one printer is marked as default, the last one wins.
    if (p.isDefault) defaultPrinter_ = p.name;  // the last one so marked
  }
  // The caller can receive the printer names through gaDrucker.
  if (setup_.gaDrucker) *setup_.gaDrucker = printerNames_;
}

void DLGDRUCKEN::POSTINIT() {
  std::vector<std::pair<QString, QVariant>> entries;
  for (const std::string& name : printerNames_)
    entries.emplace_back(QString::fromStdString(name), QString::fromStdString(name));
  CMBDRUCKER->setEntries(entries);
  if (!defaultPrinter_.empty()) CMBDRUCKER->setValue(QString::fromStdString(defaultPrinter_));
  RBGART->setValue(QStringLiteral("V"));
  // The captions for "V" are set here directly rather than through a signal from setValue.
  SETFIELDS(QStringLiteral("V"));
  SLEVON->setFocus();
}

// Any kind other than "N" gets the open-order captions. Switching the kind clears both numbers and
// the checkbox, because the numbers mean order numbers for one kind and invoice numbers for the
// other.
void DLGDRUCKEN::SETFIELDS(const QString& kind) {
  const Captions& c = kind == QLatin1String("N") ? kReprintCaptions : kOpenCaptions;
  TXTVON->setText(QString::fromUtf8(c.von));
  TXTBIS->setText(QString::fromUtf8(c.bis));
  CHKBOX->setText(QString::fromUtf8(c.box));
  TXT1->setText(QString::fromUtf8(c.txt1));
  TXT2->setText(QString::fromUtf8(c.txt2));
  SLEVON->setNumber(0);
  SLEBIS->setNumber(0);
  CHKBOX->setValue(false);
}

void DLGDRUCKEN::PSHOK() {
  logic::BatchPrintOptions options;
  // Any value other than "N" selects open orders.
  options.kind =
      RBGART->value().toString() == QLatin1String("N") ? logic::BatchKind::kReprint : logic::BatchKind::kOpen;
  // Negative entries become 0 before the unsigned cast: -5 turns into 0.
  options.from = static_cast<uint32_t>(std::max(0.0, SLEVON->number()));
  options.to = static_cast<uint32_t>(std::max(0.0, SLEBIS->number()));
  options.flag = CHKBOX->value();
  options.printer = CMBDRUCKER->currentText().toStdString();
  options.owner = this;
  // A run over a long range on a printer shows nothing else between its documents: the line says
  // how far it got. Painted at once, because the run keeps the event loop until it ends.
  options.printed = [this, handled = 0](const logic::BatchDocument& d) mutable {
    // handled starts at 0 in each PSHOK call, so the second document of a run shows "(2. im
    // Bereich)".
    ++handled;
    TXTSTATUS->setText(QStringLiteral("Auftrag %1 bearbeitet (%2. im Bereich)").arg(d.auftrag).arg(handled));
    TXTSTATUS->repaint();
  };
  report::ReportFactory newReport = setup_.newReport;
  // Without a factory in the setup, each document gets a plain report::RpReport.
  if (!newReport) newReport = [] { return std::make_unique<report::RpReport>(); };

  // A click that arrives while a run is still going returns here and does nothing.
  if (running_) return;
  // A folder is required only when e-invoices are asked for. It is checked before the mail path
  // and before the print path.
  if (CHKERECHNUNG->isChecked() && SLEORDNER->text().trimmed().isEmpty()) {
    messages_.error("Bitte einen Ordner für die E-Rechnungen wählen.", "Aufträge drucken");
    SLEORDNER->setFocus();
    return;
  }
  // The mail path neither calls runBatchPrint nor writes e-invoices. It accepts once sendByMail
  // returns, whatever happened inside.
  if (CHKMAIL->isChecked()) {
    running_ = true;
    pshOk->setEnabled(false);
    pshCancel->setEnabled(false);
    sendByMail(options, newReport);
    running_ = false;
    pshOk->setEnabled(true);
    pshCancel->setEnabled(true);
    accept();
    return;
  }
  running_ = true;
  pshOk->setEnabled(false);
  pshCancel->setEnabled(false);
  auto result = logic::runBatchPrint(ctx_, setup_.company, newReport, options);
  running_ = false;
  pshOk->setEnabled(true);
  pshCancel->setEnabled(true);
  // Three outcomes: the orders could not be read, the run refused with a text, or it produced
  // documents.
  if (!result.ok()) {
    messages_.error("Die Aufträge können nicht gelesen werden:\n" + result.status().toString(), "Aufträge drucken");
  } else if (!result.value().refused.empty()) {
    messages_.error(result.value().refused, "Aufträge drucken");
  } else {
    // Kept for writeEInvoices, which takes its orders from these documents.
    printed_ = result.value().documents;
    // What the order window would say about a print (an exhausted range, a failed output).
    for (const logic::BatchDocument& d : printed_)
      if (!d.print.message.empty()) messages_.error(d.print.message, "Auftrag drucken");
    if (const std::string skipped = logic::batchWithoutPositionsMessage(result.value().withoutPositions);
        !skipped.empty()) {
      messages_.error(skipped, "Aufträge drucken");
    }
    // E-invoices are written only after a successful print run, and only for the documents it
    // printed.
    if (CHKERECHNUNG->isChecked()) writeEInvoices();
  }
  // Accepted after every run, including one that reported an error.
  accept();
}

void DLGDRUCKEN::writeEInvoices() {
  // The trimmed folder text, with separators turned to forward slashes.
  const std::string dir = QDir::fromNativeSeparators(SLEORDNER->text().trimmed()).toStdString();
  exports::EInvoiceRangeOptions options;
  options.format = static_cast<EInvoiceFormat>(CMBFORMAT->currentData().toInt());
  options.sellerName = setup_.sellerName;
  options.directory = dir;
  // Creates the folder, including any missing parents, before anything is written into it.
  QDir().mkpath(QString::fromStdString(dir));
  auto r = exports::writeEInvoiceOrders(ctx_, exports::einvoiceOrdersOf(printed_), options);
  if (!r.ok()) {
    messages_.error("Die E-Rechnungen können nicht geschrieben werden:\n" + r.status().toString(), "E-Rechnungen");
    return;
  }
  std::string problems;
  // Collects one line per problem, for example "Auftrag 1234: <text>".
  const auto note = [&](uint32_t order, const std::string& text) {
    problems += "Auftrag " + std::to_string(order) + ": " + text + "\n";
  };
  for (const exports::EInvoiceRangeItem& item : r.value()) {
    for (const std::string& p : item.result.problems) note(item.order, p);
    // An item with no problems and no path yet gets its PDF written here by writeZugferd. Items
    // with problems or an existing path are left as they are.
    if (!item.result.problems.empty() || !item.result.path.empty()) continue;
    // The file name comes from exports::fileNameFor, using the document type, its number and the
    // format.
    const std::string path =
        (QDir(QString::fromStdString(dir))
             .filePath(QString::fromStdString(exports::fileNameFor(item.result.typ, item.result.number, item.format))))
            .toStdString();
    if (auto s = writeZugferd(ctx_, setup_.company, item.order, item.result, path); !s.ok())
      note(item.order, s.toString());
  }
  // All problems are gathered into one message instead of one box per order.
  if (!problems.empty())
    messages_.error("Für diese Belege wurde keine E-Rechnung geschrieben:\n" + problems, "E-Rechnungen");
}

void DLGDRUCKEN::sendByMail(const logic::BatchPrintOptions& options, const report::ReportFactory& newReport) {
  constexpr const char* kTitle = "Aufträge per E-Mail senden";
  // Without ini settings the mail run ends here, with no message.
  if (!ctx_.ini) return;
  const exports::MailSettings settings = exports::readMailSettings(*ctx_.ini);
  // Only the first problem with the mail settings is shown.
  if (const auto problems = exports::checkMailSettings(settings); !problems.empty()) {
    messages_.error(problems.front(), kTitle);
    return;
  }
  auto password = exports::mailPassword(ctx_.env.dataDir, settings);
  if (!password.ok()) {
    messages_.error("Das Kennwort für den Mail-Server kann nicht gelesen werden:\n" + password.status().toString(),
                    kTitle);
    return;
  }
  // The transport and the PDF maker can come from the setup. Otherwise an SMTP transport and a Qt
  // PDF maker are used.
  std::unique_ptr<mail::MailTransport> transport =
      setup_.newMailTransport ? setup_.newMailTransport() : mail::newSmtpTransport();
  std::unique_ptr<report::PdfMaker> pdf =
      setup_.newPdfMaker ? setup_.newPdfMaker() : std::make_unique<report::qt::QtPdfMaker>();
  exports::DocumentMailRequest common;
  common.sellerName = setup_.sellerName;
  common.company = setup_.company;
  exports::BatchMailOptions o;
  o.kind = options.kind;
  o.from = options.from;
  o.to = options.to;
  o.password = password.value();
  o.transport = transport.get();
  // Reports each order as it is sent and returns true, which lets the run go on.
  o.next = [this, handled = 0](uint32_t order) mutable {
    ++handled;
    TXTSTATUS->setText(QStringLiteral("Auftrag %1 wird gesendet (%2. im Bereich)").arg(order).arg(handled));
    TXTSTATUS->repaint();
    return true;
  };
  auto r = exports::sendBatchMail(ctx_, settings, common, o, *pdf);
  if (!r.ok()) {
    messages_.error("Die Aufträge können nicht gelesen werden:\n" + r.status().toString(), kTitle);
    return;
  }
  // Those without an address go to the printer as the run would have printed them.
  for (const exports::BatchMailItem& item : r.value().items) {
    // Only orders reported as having no address are printed here. Every other outcome is left to
    // the summary.
    if (item.outcome != exports::BatchMailItem::Outcome::kNoAddress) continue;
    data::DBAKO ako(ctx_.env);
    // An order that cannot be found through the AUFTRAG index, under its eight-character key, is
    // skipped without a message.
    if (!ako.ok() || !ako->selectTag("AUFTRAG").ok() || !ako->seek(dbf::dbaseStr(item.order, 8), false).ok() ||
        !ako->found())
      continue;
    std::unique_ptr<report::RpReport> rpt = newReport();
    // "Endgültig" applies only to open orders and "Komplett" only to reprints, matching the
    // checkbox caption each kind shows.
    const bool final = options.kind == logic::BatchKind::kOpen && options.flag;
    const bool complete = options.kind == logic::BatchKind::kReprint && options.flag;
    const logic::PrintResult p =
        logic::DOAUFTRAGPRINT(*rpt, ctx_, setup_.company, this, ako.table(), final, complete, options.printer);
    if (!p.message.empty()) messages_.error(p.message, "Auftrag drucken");
  }
  // Orders left out for having no positions are reported here, as the print path reports them.
  if (const std::string skipped = logic::batchWithoutPositionsMessage(r.value().withoutPositions); !skipped.empty())
    messages_.error(skipped, kTitle);
  // The summary is shown after every mail run that could read the orders.
  messages_.information(exports::batchMailSummary(r.value()), kTitle);
}

void DLGDRUCKEN::PSHCANCEL() { reject(); }

void DLGDRUCKEN::reject() {
  // While a run is going, Escape and the close box are ignored.
  if (!running_) QDialog::reject();
}

void openBatchPrint(const logic::Context& ctx, base::MessageService& messages, const BatchPrintSetup& setup,
                    QWidget* owner) {
  // The dialog must be built and given POSTINIT before exec, because the printer list and captions
  // are filled only there.
  DLGDRUCKEN dialog(ctx, messages, setup, owner);
  dialog.POSTINIT();
  dialog.exec();
}

}  // namespace zentor::ui::admin
