/*
 * Builds and runs the dunning dialog, which proposes reminder letters for open items as of a typed
 * date, lets the user block or free single items and whole customers, prints the letters and books
 * them. PSHVORSCHLAG_CLICKED reads the settings, open items, marks and blocks and computes two
 * proposals: letters_, which respects blocks and is what gets printed, and all_, which ignores
 * them and is what the tree shows. show() draws all_ into the tree and totals only letters_. The
 * block buttons store a block, then recompute the proposal. PSHOK prints letters_, asks whether
 * printing is complete and only then books the run. POSTINIT must run before exec so the printer
 * list, date and first proposal exist.
 */
#include "ui/admin/dlgmahnlauf.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <memory>

#include "base/format.h"
#include "logic/money.h"
#include "logic/open_items.h"
#include "os/inifile.h"
#include "report/qt/qtoutput.h"
#include "report/rpreport.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

const char* const kTitle = "Mahnlauf";
// Item data roles on column 0. Customer rows carry only the customer. Document rows carry both
// roles, which is how current() tells them apart.
constexpr int kCustomerRole = Qt::UserRole;
constexpr int kDocumentRole = Qt::UserRole + 1;

// Amounts are kept as integer cents and shown with two decimals, so 123456 cents is formatted from
// 1234.56 with grouping switched on.
QString money(int64_t cents) { return QString::fromStdString(base::formatNumber(logic::fromCents(cents), 2, true)); }
QString date(dbf::Date d) { return QString::fromStdString(base::formatDate(d)); }

}  // namespace

DLGMAHNLAUF_FORM::DLGMAHNLAUF_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGMAHNLAUF"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Mahnlauf"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  const QFontMetrics fm = fontMetrics();

  TXTDATUM = new QLabel(QStringLiteral("Mahndatum:"), this);
  SLEDATUM = new toolkit::SingleLineEdit(QStringLiteral("SLEDATUM"), toolkit::SingleLineEdit::Kind::kText, this);
  SLEDATUM->setTextLimit(8);
  SLEDATUM->setPicture(QStringLiteral("99.99.9999"));
  // Sized from the width of a sample date text plus a 12-pixel margin, so the edit does not
  // stretch with the top row.
  SLEDATUM->setFixedWidth(fm.horizontalAdvance(QStringLiteral("00.00.00000")) + 12);
  TXTDATUM->setBuddy(SLEDATUM);
  PSHVORSCHLAG = new QPushButton(QStringLiteral("&Vorschlag"), this);
  PSHVORSCHLAG->setObjectName(QStringLiteral("PSHVORSCHLAG"));

  DLVMAHNUNG = new QTreeWidget(this);
  DLVMAHNUNG->setObjectName(QStringLiteral("DLVMAHNUNG"));
  DLVMAHNUNG->setHeaderLabels({QStringLiteral("Kunde / Beleg"), QStringLiteral("Stufe"), QStringLiteral("Datum"),
                               QStringLiteral("Fällig"), QStringLiteral("Tage"), QStringLiteral("Offen"),
                               QStringLiteral("Zinsen"), QStringLiteral("Gebühren"), QStringLiteral("Gesamt")});
  DLVMAHNUNG->setRootIsDecorated(true);
  DLVMAHNUNG->setAlternatingRowColors(true);
  DLVMAHNUNG->setUniformRowHeights(true);
  const int digit = fm.horizontalAdvance(QLatin1Char('0'));
  // Column widths counted in digit widths, in header order. Column 0 gets 30 digits plus 12
  // pixels, and "Tage" gets 5 digits plus 12 pixels.
  const int widths[] = {30, 18, 11, 11, 5, 11, 9, 9, 11};
  for (int c = 0; c < 9; ++c) DLVMAHNUNG->setColumnWidth(c, digit * widths[c] + 12);
  // Columns 4 to 8 (days and the four amounts) are right-aligned in the header to match the cells
  // that show() aligns the same way.
  for (int c = 4; c < 9; ++c) DLVMAHNUNG->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  DLVMAHNUNG->setMinimumSize(digit * 130, fm.height() * 16);

  PSHSPERREPOSTEN = new QPushButton(QStringLiteral("&Posten sperren/freigeben"), this);
  PSHSPERREPOSTEN->setObjectName(QStringLiteral("PSHSPERREPOSTEN"));
  PSHSPERREKUNDE = new QPushButton(QStringLiteral("&Kunde sperren/freigeben"), this);
  PSHSPERREKUNDE->setObjectName(QStringLiteral("PSHSPERREKUNDE"));
  TXTSUMME = new QLabel(this);
  TXTSUMME->setObjectName(QStringLiteral("TXTSUMME"));

  RBGAUSGABE = new toolkit::RadioGroup(QStringLiteral("RBGAUSGABE"), QStringLiteral("Ausgabe"), this);
  RBGAUSGABE->addButton(QStringLiteral("RDBVORSCHAU"), QStringLiteral("Vorschau"), QStringLiteral("V"));
  RBGAUSGABE->addButton(QStringLiteral("RDBDRUCKER"), QStringLiteral("Drucker"), QStringLiteral("D"));
  RBGAUSGABE->addButton(QStringLiteral("RDBPDF"), QStringLiteral("PDF-Datei"), QStringLiteral("P"));
  CMBDRUCKER = new toolkit::DropDownList(QStringLiteral("CMBDRUCKER"), this);
  CMBDRUCKER->setMinimumWidth(digit * 28);

  pshOk = new QPushButton(QStringLiteral("Mahnungen &drucken"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshCancel = new QPushButton(QStringLiteral("&Schließen"), this);
  pshCancel->setObjectName(QStringLiteral("PSHCANCEL"));

  auto* top = new QHBoxLayout;
  top->addWidget(TXTDATUM);
  top->addWidget(SLEDATUM);
  top->addWidget(PSHVORSCHLAG);
  top->addStretch(1);
  top->addWidget(TXTSUMME);
  auto* blocks = new QHBoxLayout;
  blocks->addWidget(PSHSPERREPOSTEN);
  blocks->addWidget(PSHSPERREKUNDE);
  blocks->addStretch(1);
  auto* output = new QHBoxLayout;
  output->addWidget(RBGAUSGABE);
  auto* printer = new QVBoxLayout;
  auto* printerLabel = new QLabel(QStringLiteral("Drucker:"), this);
  printerLabel->setBuddy(CMBDRUCKER);
  printer->addStretch(1);
  printer->addWidget(printerLabel);
  printer->addWidget(CMBDRUCKER);
  output->addLayout(printer);
  output->addStretch(1);
  auto* buttons = new QVBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk);
  buttons->addWidget(pshCancel);
  output->addLayout(buttons);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(top);
  outer->addWidget(DLVMAHNUNG, 1);
  outer->addLayout(blocks);
  outer->addLayout(output);
}

DLGMAHNLAUF::DLGMAHNLAUF(const logic::Context& ctx, base::MessageService& messages, BatchPrintSetup setup,
                         QWidget* parent)
    : DLGMAHNLAUF_FORM(parent), ctx_(ctx), messages_(messages), setup_(std::move(setup)) {
  connect(PSHVORSCHLAG, &QPushButton::clicked, this, [this] { PSHVORSCHLAG_CLICKED(); });
  connect(PSHSPERREPOSTEN, &QPushButton::clicked, this, [this] { PSHSPERREPOSTEN_CLICKED(); });
  connect(PSHSPERREKUNDE, &QPushButton::clicked, this, [this] { PSHSPERREKUNDE_CLICKED(); });
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
  connect(pshCancel, &QPushButton::clicked, this, [this] { PSHCANCEL(); });
  // The printer choice only matters for direct printing, so it is enabled only while "D" is
  // selected.
  connect(RBGAUSGABE, &toolkit::RadioGroup::valueChanged, this,
          [this] { CMBDRUCKER->setEnabled(RBGAUSGABE->value().toString() == QLatin1String("D")); });
}

void DLGMAHNLAUF::POSTINIT() {
  std::vector<std::pair<QString, QVariant>> entries;
  std::string defaultPrinter;
  // Without a printer source the list stays empty, and no default is chosen.
  if (setup_.printers) {
    for (const os::PrinterEntry& p : setup_.printers->GETPRINTERS()) {
      entries.emplace_back(QString::fromStdString(p.name), QString::fromStdString(p.name));
      if (p.isDefault) defaultPrinter = p.name;
    }
  }
  CMBDRUCKER->setEntries(entries);
  if (!defaultPrinter.empty()) CMBDRUCKER->setValue(QString::fromStdString(defaultPrinter));
  RBGAUSGABE->setValue(QStringLiteral("V"));
  // Set explicitly because the preview ("V") starts selected, whether or not setValue above
  // emitted valueChanged.
  CMBDRUCKER->setEnabled(false);
  SLEDATUM->setValue(date(ctx_.today()));
  // Builds the first proposal for today's date before the dialog is shown.
  PSHVORSCHLAG_CLICKED();
  // Another day is typed over today's.
  SLEDATUM->setFocus();
  SLEDATUM->selectAll();
}

void DLGMAHNLAUF::PSHVORSCHLAG_CLICKED() {
  // Both proposals are cleared first. Any early return then leaves an empty list, a zero total and
  // a disabled print button rather than letters for an older date.
  all_.clear();
  letters_.clear();
  const auto typed = base::parseDate(SLEDATUM->value().trimmed().toStdString());
  // A text that parses to an empty date is refused just like one that does not parse.
  if (!typed || typed->empty()) {
    // Redraws the now empty tree before the error appears.
    show();
    messages_.error("Bitte ein gültiges Mahndatum eingeben (TT.MM.JJJJ).", kTitle, this);
    SLEDATUM->setFocus();
    return;
  }
  date_ = *typed;
  // Without an ini file the built-in default dunning settings are used, and that case cannot fail.
  auto settings = ctx_.ini ? logic::readDunningSettings(*ctx_.ini)
                           : base::Result<logic::DunningSettings>(logic::defaultDunningSettings());
  if (!settings.ok()) {
    show();
    messages_.error(settings.status().message(), kTitle, this);
    return;
  }
  settings_ = settings.value();
  logic::OpenItemFilter filter;
  filter.asOf = date_;
  auto items = logic::listOpenItems(ctx_, filter);
  // Each read only runs if the one before it succeeded; otherwise it carries the earlier error
  // forward. The single check on blocks therefore reports whichever read failed first.
  auto marks = items.ok() ? logic::readDunningMarks(ctx_)
                          : base::Result<std::map<std::string, logic::DunningMark>>(items.status());
  auto blocks = marks.ok() ? logic::readDunningBlocks(ctx_) : base::Result<logic::DunningBlocks>(marks.status());
  if (!blocks.ok()) {
    show();
    messages_.error("Der Mahnvorschlag kann nicht erstellt werden, die Daten lassen sich nicht lesen:\n" +
                        blocks.status().toString(),
                    kTitle, this);
    return;
  }
  blocks_ = blocks.value();
  // Only letters_ is printed and booked, and its total is shown in TXTSUMME.
  letters_ = logic::proposeDunning(items.value(), marks.value(), blocks_, settings_, date_);
  // The same as if nothing were blocked, so that a blocked item or customer can be freed here.
  std::map<std::string, logic::DunningMark> free = marks.value();
  for (auto& [doc, m] : free) m.blocked = false;
  all_ = logic::proposeDunning(items.value(), free, {}, settings_, date_);
  show();
}

void DLGMAHNLAUF::show() {
  DLVMAHNUNG->clear();
  const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
  for (const logic::DunningLetter& l : all_) {
    // A customer block covers every line of that customer. Such lines are greyed without their own
    // "(gesperrt)" mark, which appears once on the customer row.
    const bool customerBlocked = logic::customerDunningBlocked(blocks_, l.customer);
    auto* top = new QTreeWidgetItem(DLVMAHNUNG);
    top->setText(0, QString::number(l.customer) + QStringLiteral(" ") + QString::fromStdString(l.customerName) +
                        (customerBlocked ? QStringLiteral(" (gesperrt)") : QString()));
    top->setText(1, QString::fromStdString(logic::dunningTitle(settings_, l.level)));
    top->setText(5, money(l.openCents));
    top->setText(6, money(l.interestCents));
    // The fee column adds the fee of this letter to fees from earlier letters, and both count in
    // the total.
    top->setText(7, money(l.feeCents + l.earlierFeesCents));
    top->setText(8, money(l.totalCents()));
    top->setData(0, kCustomerRole, QVariant::fromValue<qlonglong>(l.customer));
    for (const logic::DunningLine& line : l.lines) {
      const bool blocked = customerBlocked || blocks_.blocks(line.item);
      auto* row = new QTreeWidgetItem(top);
      row->setText(0, QString::fromStdString(line.item.document) +
                          (blocked && !customerBlocked ? QStringLiteral(" (gesperrt)") : QString()));
      row->setText(2, date(line.item.date));
      row->setText(3, date(line.item.due));
      row->setText(4, QString::number(line.daysOverdue));
      row->setText(5, money(line.item.openCents));
      row->setText(6, money(line.interestCents));
      row->setData(0, kCustomerRole, QVariant::fromValue<qlonglong>(l.customer));
      row->setData(0, kDocumentRole, QString::fromStdString(line.item.document));
      if (blocked)
        for (int c = 0; c < 9; ++c) row->setForeground(c, grey);
    }
    if (customerBlocked)
      for (int c = 0; c < 9; ++c) top->setForeground(c, grey);
    for (int c = 4; c < 9; ++c) top->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < top->childCount(); ++i)
      for (int c = 4; c < 9; ++c) top->child(i)->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    top->setExpanded(true);
  }
  // Selecting the first customer gives the block buttons a current row right away.
  if (DLVMAHNUNG->topLevelItemCount() > 0) DLVMAHNUNG->setCurrentItem(DLVMAHNUNG->topLevelItem(0));
  int64_t total = 0;
  for (const logic::DunningLetter& l : letters_) total += l.totalCents();
  // Picks the singular form for exactly one letter, for example "1 Mahnung, zusammen 12,50 EUR".
  // Any other count, including 0, uses the plural.
  TXTSUMME->setText((letters_.size() == 1 ? QStringLiteral("%1 Mahnung, zusammen %2 EUR")
                                          : QStringLiteral("%1 Mahnungen, zusammen %2 EUR"))
                        .arg(letters_.size())
                        .arg(money(total)));
  // Printing is only possible while at least one unblocked letter is proposed.
  pshOk->setEnabled(!letters_.empty());
}

// Writes both outputs and returns true only when a row is selected. On a customer row the document
// role is unset, so the document comes back empty.
bool DLGMAHNLAUF::current(int64_t* customer, std::string* document) const {
  const QTreeWidgetItem* item = DLVMAHNUNG->currentItem();
  if (!item) return false;
  *customer = item->data(0, kCustomerRole).toLongLong();
  *document = item->data(0, kDocumentRole).toString().toStdString();
  return true;
}

void DLGMAHNLAUF::PSHSPERREPOSTEN_CLICKED() {
  int64_t customer = 0;
  std::string document;
  // An empty document means a customer row, which has no single item to block.
  if (!current(&customer, &document) || document.empty()) {
    messages_.error("Bitte zuerst einen Beleg in der Liste wählen.", kTitle, this);
    return;
  }
  // Toggles the item: a document already in the block set is freed, any other is blocked.
  const bool blocked = blocks_.documents.contains(document);
  if (base::Status s = logic::setDunningBlock(ctx_, customer, document, !blocked); !s.ok()) {
    messages_.error("Die Mahnsperre kann nicht gespeichert werden:\n" + s.toString(), kTitle, this);
    return;
  }
  // Recomputes the proposal so the toggled block shows in the tree, the total and the print
  // button.
  PSHVORSCHLAG_CLICKED();
}

void DLGMAHNLAUF::PSHSPERREKUNDE_CLICKED() {
  int64_t customer = 0;
  std::string document;
  if (!current(&customer, &document)) {
    messages_.error("Bitte zuerst einen Kunden in der Liste wählen.", kTitle, this);
    return;
  }
  const bool blocked = logic::customerDunningBlocked(blocks_, customer);
  // The empty document makes this a block or release for the whole customer. It works from a
  // customer row or from any of its document rows.
  if (base::Status s = logic::setDunningBlock(ctx_, customer, {}, !blocked); !s.ok()) {
    messages_.error("Die Mahnsperre kann nicht gespeichert werden:\n" + s.toString(), kTitle, this);
    return;
  }
  PSHVORSCHLAG_CLICKED();
}

void DLGMAHNLAUF::PSHOK() {
  if (letters_.empty()) return;
  const QString kind = RBGAUSGABE->value().toString();
  logic::DunningPrint print;
  print.owner = this;
  // Declared before rpt so it is destroyed after it. rpt holds a reference to this output.
  std::unique_ptr<report::Output> pdfOutput;
  std::unique_ptr<report::RpReport> rpt;
  if (kind == QLatin1String("P")) {
    // The askPdfPath hook, when set, replaces the file dialog. An empty path from either source
    // cancels without printing.
    std::string path = askPdfPath ? askPdfPath() : std::string();
    if (!askPdfPath) {
      path = QFileDialog::getSaveFileName(this, QStringLiteral("Mahnungen als PDF speichern"),
                                          QStringLiteral("Mahnungen.pdf"), QStringLiteral("PDF (*.pdf)"))
                 .toStdString();
    }
    if (path.empty()) return;
    auto out = std::make_unique<report::qt::PdfOutput>(std::string());
    // The output is created with an empty name. Every document it writes goes to the one chosen
    // path, whatever the report's texts are.
    out->pathFor = [path](const report::OutputTexts&) { return path; };
    rpt = std::make_unique<report::RpReport>(*out);
    pdfOutput = std::move(out);
  } else {
    // Preview and printer output both use the report from newReport if set. Only direct printing
    // passes a printer name, so the preview's name stays empty.
    rpt = setup_.newReport ? setup_.newReport() : std::make_unique<report::RpReport>();
    if (kind == QLatin1String("D")) print.printerName = CMBDRUCKER->currentText().toStdString();
  }
  // A failed print returns before anything is booked, so the same letters can be printed again.
  if (base::Status s = logic::printDunningLetters(*rpt, ctx_, letters_, settings_, date_, print); !s.ok()) {
    messages_.error(
        "Die Mahnungen können nicht gedruckt werden:\n" + s.toString() + "\nEs wurde keine Mahnstufe gebucht.", kTitle,
        this);
    return;
  }
  // Booking waits for the user to confirm. Answering no leaves letters_ unchanged so the run can
  // be printed again.
  if (!messages_.question("Sind die Mahnungen vollständig gedruckt?\n"
                          "Erst dann werden die Mahnstufen, Gebühren und Zinsen bei den Posten gebucht.",
                          kTitle, this)) {
    return;
  }
  auto r = logic::recordDunning(ctx_, letters_, date_);
  if (!r.ok()) {
    messages_.error(
        "Die Mahnstufen können nicht gebucht werden; der Mahnlauf zählt nicht und kann wiederholt "
        "werden:\n" +
            r.status().toString(),
        kTitle, this);
    return;
  }
  std::string text = std::to_string(r.value().letters) +
                     (r.value().letters == 1 ? " Mahnung mit " : " Mahnungen mit ") + std::to_string(r.value().items) +
                     " Posten gebucht.";
  // Documents listed here were already dunned from another workstation and were not booked by this
  // run.
  if (!r.value().skipped.empty()) {
    text += "\nAn einem anderen Arbeitsplatz schon gemahnt und hier nicht gebucht:";
    for (const std::string& d : r.value().skipped) text += " " + d;
  }
  messages_.information(text, kTitle, this);
  // Recomputes the proposal so the booked letters drop out or move up a level.
  PSHVORSCHLAG_CLICKED();
}

void openDunningRun(const logic::Context& ctx, base::MessageService& messages, const BatchPrintSetup& setup,
                    QWidget* owner) {
  DLGMAHNLAUF dialog(ctx, messages, setup, owner);
  dialog.POSTINIT();
  dialog.exec();
}

}  // namespace zentor::ui::admin
