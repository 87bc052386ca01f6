/*
 * Runs the modal dialog that reads a bank statement file, proposes an open item for each entry and
 * books the entries the user ticks. load reads the file and the open items, and
 * logic::proposeMatches builds proposals_. fill then draws one row per proposal with a tick box, a
 * document combo and a status. booked_ runs parallel to proposals_, and both are indexed by row
 * number. Ticks and combo choices update the sum through updateSum. PSHBUCHEN_ collects the ticked
 * rows that have a document, passes them to logic::bookDecisions with book and locks the rows it
 * booked. openItems, book and chooseFile are function members set in the constructor.
 */
#include "ui/admin/dlgkontoauszug.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "base/format.h"
#include "exports/bank_statement.h"
#include "list_cells.h"
#include "logic/open_items.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The first, caption-less column holds the tick box, whose meaning is given by the header tooltip
// set in POSTINIT.
constexpr ListColumn kListColumns[] = {{"", 2, false},
                                       {"Buchung", 10, false},
                                       {"Betrag", 10, true},
                                       {"Auftraggeber", 15, false},
                                       {"Verwendungszweck", 19, false},
                                       {"Beleg", 24, false},
                                       {"Sicherheit", 10, false},
                                       {"Status", 10, false}};

std::string counted(size_t n, const char* one, const char* many) {
  // For example, counted(1, "Gutschrift", "Gutschriften") gives "1 Gutschrift" and a count of 0
  // gives "0 Gutschriften".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

QString chooseWithSystemDialog(QWidget* parent) {
  // No start directory is given. The filter accepts the listed extensions in lower and upper case,
  // with a fallback to all files.
  return QFileDialog::getOpenFileName(parent, QString::fromUtf8("Kontoauszug öffnen ..."), QString(),
                                      QString::fromUtf8("Kontoauszüge (*.xml *.XML *.sta *.STA *.txt *.TXT *.zip "
                                                        "*.ZIP *.940 *.mt940);;Alle Dateien (*)"));
}

QString itemLabel(const logic::OpenItem& i) {
  // The amount before the name, so that a narrow column still shows it.
  return qs(i.document + "  " + logic::formatCents(i.openCents) + "  " + i.customerName);
}

}  // namespace

DLGKONTOAUSZUG_FORM::DLGKONTOAUSZUG_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGKONTOAUSZUG"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Kontoauszug einlesen"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  auto* fileLabel = new QLabel(QStringLiteral("Datei:"), this);
  SLEDATEI = new QLineEdit(this);
  SLEDATEI->setObjectName(QStringLiteral("SLEDATEI"));
  // Read-only, so load is the only thing that sets the path.
  SLEDATEI->setReadOnly(true);
  fileLabel->setBuddy(SLEDATEI);
  PSHDATEI = new QPushButton(QString::fromUtf8("&Datei wählen ..."), this);
  PSHDATEI->setObjectName(QStringLiteral("PSHDATEI"));
  PSHDATEI->setAutoDefault(false);
  TXTINFO = new QLabel(this);
  TXTINFO->setObjectName(QStringLiteral("TXTINFO"));
  TXTINFO->setWordWrap(true);
  LVWBUCHUNG = new QTreeWidget(this);
  LVWBUCHUNG->setObjectName(QStringLiteral("LVWBUCHUNG"));
  LVWBUCHUNG->setRootIsDecorated(false);
  LVWBUCHUNG->setUniformRowHeights(true);
  LVWBUCHUNG->setItemDelegate(new PaddedCells(LVWBUCHUNG));
  LVWBUCHUNG->setSelectionMode(QAbstractItemView::SingleSelection);
  TXTSUMME = new QLabel(this);
  TXTSUMME->setObjectName(QStringLiteral("TXTSUMME"));
  PSHBUCHEN = new QPushButton(QString::fromUtf8("Angehakte &buchen"), this);
  PSHBUCHEN->setObjectName(QStringLiteral("PSHBUCHEN"));
  // Enter books the ticked rows, but updateSum disables this button while nothing is bookable.
  PSHBUCHEN->setDefault(true);
  PSHSCHLIESSEN = new QPushButton(QString::fromUtf8("Schließen"), this);
  PSHSCHLIESSEN->setObjectName(QStringLiteral("PSHSCHLIESSEN"));
  PSHSCHLIESSEN->setAutoDefault(false);

  auto* file = new QHBoxLayout;
  file->addWidget(fileLabel);
  file->addWidget(SLEDATEI, 1);
  file->addWidget(PSHDATEI);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(TXTSUMME, 1);
  buttons->addWidget(PSHBUCHEN);
  buttons->addWidget(PSHSCHLIESSEN);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(file);
  outer->addWidget(TXTINFO);
  outer->addWidget(LVWBUCHUNG, 1);
  outer->addLayout(buttons);
}

DLGKONTOAUSZUG::DLGKONTOAUSZUG(const logic::Context& ctx, base::MessageService& messages, QWidget* parent)
    : DLGKONTOAUSZUG_FORM(parent), chooseFile(chooseWithSystemDialog), ctx_(ctx), messages_(messages) {
  setModal(true);
  // Lists every open item with a default filter; book passes each single payment to
  // logic::bookPayment.
  openItems = [this] { return logic::listOpenItems(ctx_, logic::OpenItemFilter{}); };
  book = [this](const logic::PaymentInput& p) { return logic::bookPayment(ctx_, p); };
  connect(PSHDATEI, &QPushButton::clicked, this, [this] { PSHDATEI_(); });
  connect(PSHBUCHEN, &QPushButton::clicked, this, [this] { PSHBUCHEN_(); });
  connect(PSHSCHLIESSEN, &QPushButton::clicked, this, [this] { accept(); });
  // itemChanged also fires for text and flag changes made by fill. filling_ and the column check
  // limit the recount to tick changes the user makes.
  connect(LVWBUCHUNG, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
    if (!filling_ && column == kUebernehmen) updateSum();
  });
}

void DLGKONTOAUSZUG::POSTINIT() {
  QStringList captions;
  for (const ListColumn& c : kListColumns) captions << QString::fromUtf8(c.caption);
  LVWBUCHUNG->setHeaderLabels(captions);
  LVWBUCHUNG->headerItem()->setToolTip(kUebernehmen, QString::fromUtf8("buchen?"));
  QHeaderView* header = LVWBUCHUNG->header();
  header->setStretchLastSection(true);
  const int margin = 2 * LVWBUCHUNG->style()->pixelMetric(QStyle::PM_HeaderMargin) + 8 +
                     2 * LVWBUCHUNG->fontMetrics().horizontalAdvance(QLatin1Char(' '));
  const int charWidth = toolkit::averageCharWidth(LVWBUCHUNG->fontMetrics());
  int total = 0;
  for (int i = 0; i < kColumns; ++i) {
    const ListColumn& c = kListColumns[i];
    const int width = std::max(c.widthChars * charWidth, header->fontMetrics().horizontalAdvance(captions[i])) + margin;
    LVWBUCHUNG->setColumnWidth(i, width);
    total += width;
  }
  // Wide enough for every column on a small office screen; the list scrolls sideways below that.
  resize(std::min(total + 40, 1000), 520);
  TXTINFO->setText(QString::fromUtf8("Bitte die Datei des Kontoauszugs wählen (CAMT.053, MT940 oder ZIP)."));
  // With no proposals the sum reads 0 entries and the book button starts disabled.
  updateSum();
}

void DLGKONTOAUSZUG::PSHDATEI_() {
  const QString path = chooseFile(this);
  // A cancelled choice leaves the loaded statement and list untouched.
  if (path.isEmpty()) return;
  load(path.toStdString());
}

bool DLGKONTOAUSZUG::load(const std::string& path) {
  // All three vectors are emptied first, so a failed read redraws an empty list rather than the
  // previous statement.
  proposals_.clear();
  items_.clear();
  booked_.clear();
  SLEDATEI->setText(qs(path));
  auto statement = exports::readBankStatement(path);
  if (!statement.ok()) {
    fill();
    TXTINFO->setText(QString());
    messages_.error(statement.status().message(), kKontoauszugTitle);
    return false;
  }
  // The open items are read only after the statement parsed. When they fail, nothing is proposed
  // and nothing is booked.
  auto items = openItems();
  if (!items.ok()) {
    fill();
    TXTINFO->setText(QString());
    messages_.error(
        "Die offenen Posten können nicht gelesen werden, es wurde nichts gebucht.\n" + items.status().message(),
        kKontoauszugTitle);
    return false;
  }
  items_ = std::move(items.value());
  proposals_ = logic::proposeMatches(statement.value().entries, items_);
  // One false flag per proposal; PSHBUCHEN_ sets a flag once that row is booked.
  booked_.assign(proposals_.size(), false);

  const exports::BankStatement& s = statement.value();
  std::string info = "Gelesen: ";
  // A ZIP may contain several files, so every name read is listed, separated by commas.
  for (size_t i = 0; i < s.files.size(); ++i) info += (i ? ", " : "") + s.files[i];
  size_t credits = 0, debits = 0;
  // For example, five proposals with two debits give "3 Gutschriften, 2 Lastschriften".
  for (const logic::BankProposal& p : proposals_) (p.debit ? debits : credits) += 1;
  info +=
      ". " + counted(credits, "Gutschrift", "Gutschriften") + ", " + counted(debits, "Lastschrift", "Lastschriften");
  // Pending entries and skipped ZIP members are mentioned only when there are any.
  if (s.pending > 0)
    info += ", " + counted(s.pending, "noch nicht gebuchter Umsatz", "noch nicht gebuchte Umsätze") + " ausgelassen";
  if (!s.skipped.empty())
    info += ", " + counted(s.skipped.size(), "andere Datei", "andere Dateien") + " im ZIP übergangen";
  TXTINFO->setText(qs(info + "."));
  fill();
  return true;
}

void DLGKONTOAUSZUG::fill() {
  // filling_ keeps the itemChanged and combo handlers from ticking rows or recounting while rows
  // are built; the single updateSum at the end does the count.
  filling_ = true;
  LVWBUCHUNG->clear();
  for (size_t r = 0; r < proposals_.size(); ++r) {
    const logic::BankProposal& p = proposals_[r];
    const QString cells[kColumns] = {
        QString(),
        qs(base::formatDate(p.entry.bookingDate)),
        qs(logic::formatCents(p.entry.amountCents)),
        qs(p.entry.counterpartyName),
        qs(p.entry.remittance),
        QString(),
        qs(logic::certaintyText(p.certainty)),
        QString(),
    };
    QTreeWidgetItem* row = addListRow(LVWBUCHUNG, kListColumns, cells);
    row->setToolTip(kZweck, qs(p.entry.remittance));
    row->setToolTip(kSicherheit, qs(p.reason));
    // A row can be booked only when it is an unbooked, non-duplicate credit with a positive
    // amount, in EUR or with no currency given. Otherwise the status names the first reason in
    // that order, falling back to the proposal's own reason text.
    const bool bookable = !p.bookedBefore && !p.debit && !p.duplicateInFile && p.entry.amountCents > 0 &&
                          (p.entry.currency.empty() || p.entry.currency == "EUR");
    if (!bookable) {
      row->setText(kStatus, p.bookedBefore      ? QString::fromUtf8("war bereits gebucht")
                            : p.debit           ? QStringLiteral("Lastschrift")
                            : p.duplicateInFile ? QString::fromUtf8("doppelt in der Datei")
                                                : qs(p.reason));
      // Without the checkable flag, ticked() and setTicked ignore the row, and the amount is drawn
      // in the disabled colour.
      row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
      row->setForeground(kBetrag, LVWBUCHUNG->palette().brush(QPalette::Disabled, QPalette::Text));
      continue;
    }
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // Only what is certain comes ticked; everything else waits for the user.
    row->setCheckState(kUebernehmen, p.certainty == logic::MatchCertainty::kSicher ? Qt::Checked : Qt::Unchecked);
    // A bookable entry with no match is marked, but it can still get a document chosen by hand.
    row->setText(kStatus, p.certainty == logic::MatchCertainty::kNone ? QString::fromUtf8("kein Posten") : QString());
    auto* box = new QComboBox(LVWBUCHUNG);
    box->setObjectName(QStringLiteral("CBXBELEG%1").arg(r));
    // The first entry carries empty data, which chosenDocument returns as an empty string, meaning
    // no booking.
    box->addItem(QString::fromUtf8("(nicht buchen)"), QString());
    // The candidates first, then every other open item for a choice by hand.
    std::vector<const logic::OpenItem*> order;
    // Candidates come first, in the proposal's order. Then come the remaining open items that are
    // not credit notes and still have an amount open.
    for (const std::string& c : p.candidates)
      for (const logic::OpenItem& i : items_)
        if (i.document == c) order.push_back(&i);
    for (const logic::OpenItem& i : items_)
      if (!i.creditNote && i.openCents > 0 &&
          std::find(p.candidates.begin(), p.candidates.end(), i.document) == p.candidates.end())
        order.push_back(&i);
    for (const logic::OpenItem* i : order) box->addItem(itemLabel(*i), qs(i->document));
    if (!p.document.empty()) box->setCurrentIndex(box->findData(qs(p.document)));
    LVWBUCHUNG->setItemWidget(row, kBeleg, box);
    const int rowIndex = static_cast<int>(r);
    // rowIndex is captured by value. Choosing a document ticks the row and "(nicht buchen)"
    // unticks it, and the tick change in turn triggers updateSum through itemChanged.
    connect(box, &QComboBox::currentIndexChanged, this, [this, rowIndex, box](int) {
      if (filling_) return;
      // Choosing an item is the confirmation; "(nicht buchen)" takes it back.
      setTicked(rowIndex, !box->currentData().toString().isEmpty());
    });
  }
  filling_ = false;
  updateSum();
}

bool DLGKONTOAUSZUG::ticked(int row) const {
  QTreeWidgetItem* item = LVWBUCHUNG->topLevelItem(row);
  // Requires the checkable flag, so rows locked by fill or markRow never count, whatever check
  // state they kept.
  return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState(kUebernehmen) == Qt::Checked;
}

void DLGKONTOAUSZUG::setTicked(int row, bool on) {
  QTreeWidgetItem* item = LVWBUCHUNG->topLevelItem(row);
  // Does nothing on a locked row.
  if (item && (item->flags() & Qt::ItemIsUserCheckable))
    item->setCheckState(kUebernehmen, on ? Qt::Checked : Qt::Unchecked);
}

QComboBox* DLGKONTOAUSZUG::documentBox(int row) const {
  QTreeWidgetItem* item = LVWBUCHUNG->topLevelItem(row);
  // Null for rows fill left without a combo, that is every row that could not be booked.
  return item ? qobject_cast<QComboBox*>(LVWBUCHUNG->itemWidget(item, kBeleg)) : nullptr;
}

std::string DLGKONTOAUSZUG::chosenDocument(int row) const {
  QComboBox* box = documentBox(row);
  return box ? box->currentData().toString().toStdString() : std::string();
}

void DLGKONTOAUSZUG::choose(int row, const std::string& document) {
  // An unknown document gives findData -1, and max turns that into index 0, "(nicht buchen)".
  if (QComboBox* box = documentBox(row)) box->setCurrentIndex(std::max(0, box->findData(qs(document))));
}

void DLGKONTOAUSZUG::updateSum() {
  size_t n = 0;
  int64_t sum = 0;
  for (int r = 0; r < static_cast<int>(proposals_.size()); ++r) {
    // A row counts only when it is ticked, has a document and is not yet booked. For example, 1250
    // and 750 cents ticked give 2 entries and a sum of 2000 cents.
    if (!ticked(r) || chosenDocument(r).empty() || booked_[static_cast<size_t>(r)]) continue;
    ++n;
    sum += proposals_[static_cast<size_t>(r)].entry.amountCents;
  }
  TXTSUMME->setText(qs(std::to_string(n) + (n == 1 ? " Eintrag" : " Einträge") + " zum Buchen angehakt, Summe " +
                       logic::formatCents(sum) + " EUR"));
  PSHBUCHEN->setEnabled(n > 0);
}

// Locks a row after booking: the tick box goes and the combo is disabled, so the row cannot be
// booked twice.
void DLGKONTOAUSZUG::markRow(int row, const QString& status) {
  QTreeWidgetItem* item = LVWBUCHUNG->topLevelItem(row);
  if (!item) return;
  item->setText(kStatus, status);
  item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
  if (QComboBox* box = documentBox(row)) box->setEnabled(false);
}

void DLGKONTOAUSZUG::PSHBUCHEN_() {
  std::vector<logic::BankDecision> decisions;
  // rows[i] holds the list row of decisions[i]. Below, result.lines is read on the precondition
  // that it has one line per decision, in the same order.
  std::vector<int> rows;
  for (int r = 0; r < static_cast<int>(proposals_.size()); ++r) {
    if (!ticked(r) || booked_[static_cast<size_t>(r)]) continue;
    const std::string document = chosenDocument(r);
    if (document.empty()) continue;
    decisions.push_back({proposals_[static_cast<size_t>(r)].entry, document});
    rows.push_back(r);
  }
  if (decisions.empty()) {
    messages_.information("Es ist kein Eintrag mit einem Beleg zum Buchen angehakt.", kKontoauszugTitle);
    return;
  }
  const logic::BankBookingResult result = logic::bookDecisions(decisions, book);
  for (size_t i = 0; i < result.lines.size(); ++i) {
    const logic::BankBookingLine& line = result.lines[i];
    const int r = rows[i];
    // Booked and already-booked rows are both locked. A failed row only shows "Fehler" and stays
    // ticked, so the next click tries it again.
    if (line.booked || line.alreadyBooked) {
      booked_[static_cast<size_t>(r)] = true;
      markRow(r, line.booked ? QString::fromUtf8("gebucht") : QString::fromUtf8("war bereits gebucht"));
    } else {
      QTreeWidgetItem* item = LVWBUCHUNG->topLevelItem(r);
      if (item) item->setText(kStatus, QString::fromUtf8("Fehler"));
    }
  }
  updateSum();
  // A single failure turns the summary into an error message; otherwise it is shown as
  // information.
  if (result.failed > 0)
    messages_.error(logic::bookingSummary(result), kKontoauszugTitle);
  else
    messages_.information(logic::bookingSummary(result), kKontoauszugTitle);
}

}  // namespace zentor::ui::admin
