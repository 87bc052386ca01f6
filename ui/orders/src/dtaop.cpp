/*
 * Shows the open invoices and credit notes of all customers or of one, lets the user book, delete
 * and write off payments on the selected item, and lets a credit note be set against an invoice.
 * DTAOP_FORM only builds the widgets, and DTAOP wires them to logic calls. items_ and payments_
 * hold the rows of LSTOP and LSTZAHLUNGEN by index, and currentItem depends on that match. Each
 * change is followed by fillItems, which reloads the list, reselects the same document and then
 * runs fillPayments and enableButtons. DLGZAHLUNG is the modal dialog for one payment, and it
 * leaves the booked result in outcome.
 */
#include "ui/orders/dtaop.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "base/format.h"
#include "logic/money.h"
#include "toolkit/date_edit.h"
#include "toolkit/single_line_edit.h"

namespace zentor::ui::orders {
namespace {

constexpr const char* kTitle = "Offene Posten";

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Turns cents into an amount with fromCents and formats it with two decimals through formatNumber.
QString euro(int64_t cents) { return qs(base::formatNumber(logic::fromCents(cents), 2, true)); }

// An empty date gives an empty cell, not a formatted empty value.
QString date(dbf::Date d) { return d.empty() ? QString() : qs(base::formatDate(d)); }

// The flags leave out ItemIsEditable, so cells are read-only; amounts pass right = true to be
// right-aligned.
QTableWidgetItem* cell(const QString& text, bool right = false) {
  auto* c = new QTableWidgetItem(text);
  c->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  if (right) c->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return c;
}

// Whole rows are selected one at a time with no editing, and Tab moves focus out of the table
// instead of from cell to cell.
QTableWidget* makeList(const char* name, const QStringList& headings, QWidget* parent) {
  auto* list = new QTableWidget(0, static_cast<int>(headings.size()), parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setHorizontalHeaderLabels(headings);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->verticalHeader()->hide();
  list->setAlternatingRowColors(true);
  list->horizontalHeader()->setStretchLastSection(true);
  list->setTabKeyNavigation(false);
  return list;
}

// autoDefault is off, so inside a dialog only the button given setDefault reacts to Return.
QPushButton* button(const char* name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

// The amount a payment dialog proposes: what is open, less the cash discount while it lasts.
int64_t proposedAmount(const logic::OpenItem& it, dbf::Date today) {
  // Credit notes carry their open amount with a negative sign, so it is flipped to get a positive
  // proposal; nothing open or overpaid proposes 0.
  const int64_t open = it.creditNote ? -it.openCents : it.openCents;
  if (open <= 0) return 0;
  // A discount applies only to an invoice with a percentage and a deadline, and only while today
  // is on or before that deadline.
  if (!it.creditNote && it.discountPercentTimes100 > 0 && !it.discountUntil.empty() && today <= it.discountUntil) {
    // The discount is figured on gross less credits, while it is subtracted from the open amount
    // below.
    const int64_t base = it.grossCents - it.creditCents;
    // The percentage is stored times 100, hence the division by 10000 with rounding: base 10000
    // cents at 200 (2 %) gives 200 cents. The 128-bit product cannot overflow.
    const int64_t discount =
        static_cast<int64_t>(logic::roundDiv(static_cast<logic::Int128>(base) * it.discountPercentTimes100, 10000));
    return open - discount;
  }
  return open;
}

}  // namespace

// Only builds and lays out the widgets; DLGZAHLUNG fills them and reacts to the buttons.
DLGZAHLUNG_FORM::DLGZAHLUNG_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGZAHLUNG"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Zahlung erfassen"));
  auto* form = new QFormLayout;
  TXTBELEG = new QLabel(this);
  TXTBELEG->setObjectName(QStringLiteral("TXTBELEG"));
  form->addRow(QStringLiteral("Beleg:"), TXTBELEG);
  DATUM = new toolkit::DateEdit(QStringLiteral("DATUM"), this);
  form->addRow(QStringLiteral("&Datum:"), DATUM);
  BETRAG = new toolkit::SingleLineEdit(QStringLiteral("BETRAG"), toolkit::SingleLineEdit::Kind::kNumber, this);
  BETRAG->setPicture(QStringLiteral("999999999.99"));
  form->addRow(QStringLiteral("&Betrag (EUR):"), BETRAG);
  ART = new QComboBox(this);
  ART->setObjectName(QStringLiteral("ART"));
  // Each entry carries its PaymentKind as int data, which PSHOKCLICK casts back, so the order of
  // entries only affects display.
  for (logic::PaymentKind k : {logic::PaymentKind::Bank, logic::PaymentKind::Kasse, logic::PaymentKind::Skonto,
                               logic::PaymentKind::Ausbuchung}) {
    ART->addItem(QString::fromUtf8(logic::paymentKindText(k)), static_cast<int>(k));
  }
  form->addRow(QStringLiteral("Ar&t:"), ART);
  NOTIZ = new toolkit::SingleLineEdit(QStringLiteral("NOTIZ"), toolkit::SingleLineEdit::Kind::kText, this);
  NOTIZ->setTextLimit(60);
  NOTIZ->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
  form->addRow(QStringLiteral("&Notiz:"), NOTIZ);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  PSHOK = button("PSHOK", QStringLiteral("&OK"), this);
  // OK is the default button, so Return in any field confirms.
  PSHOK->setDefault(true);
  PSHCANCEL = button("PSHCANCEL", QStringLiteral("&Abbrechen"), this);
  buttons->addWidget(PSHOK);
  buttons->addWidget(PSHCANCEL);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
}

DLGZAHLUNG::DLGZAHLUNG(const logic::Context& ctx, base::MessageService& messages, const logic::OpenItem& item,
                       QWidget* parent)
    : DLGZAHLUNG_FORM(parent), ctx_(ctx), messages_(messages), item_(item) {
  // The heading shows the open amount with its stored sign, so a credit note shows a negative
  // value here.
  TXTBELEG->setText((item.creditNote ? QStringLiteral("Gutschrift ") : QStringLiteral("Rechnung ")) +
                    qs(item.document) + QStringLiteral(", ") + qs(item.customerName) + QStringLiteral(", offen ") +
                    euro(item.openCents) + QStringLiteral(" EUR"));
  // Date defaults to today and amount to proposedAmount, both taken from the same ctx.today().
  DATUM->setDateValue(ctx.today());
  BETRAG->setNumber(logic::fromCents(proposedAmount(item, ctx.today())));
  connect(PSHOK, &QPushButton::clicked, this, &DLGZAHLUNG::PSHOKCLICK);
  connect(PSHCANCEL, &QPushButton::clicked, this, &QDialog::reject);
  DATUM->setFocus();
}

// Checks date and amount locally first, then books through bookPayment; the dialog closes only on
// success.
void DLGZAHLUNG::PSHOKCLICK() {
  if (!DATUM->hasValidInput() || DATUM->isEmptyDate()) {
    messages_.error("Bitte ein Zahlungsdatum eingeben.", "Zahlung erfassen");
    DATUM->setFocus();
    return;
  }
  // parseNumber yields an empty result for text it cannot read, which is reported before anything
  // is booked.
  const auto amount = base::parseNumber(BETRAG->value().toStdString());
  if (!amount) {
    messages_.error("Bitte einen Betrag wie 117,60 eingeben.", "Zahlung erfassen");
    BETRAG->setFocus();
    return;
  }
  logic::PaymentInput in;
  in.document = item_.document;
  in.date = DATUM->dateValue();
  in.amountCents = logic::toCents(*amount);
  in.kind = static_cast<logic::PaymentKind>(ART->currentData().toInt());
  in.note = NOTIZ->value().trimmed().toStdString();
  auto booked = logic::bookPayment(ctx_, in);
  if (!booked.ok()) {
    const base::Status& s = booked.status();
    // Invalid-argument and locked errors show logic's own message. Focus goes to the date when
    // that message contains "datum" (a case-sensitive substring test), otherwise to the amount.
    if (s.code() == base::Status::Code::kInvalidArgument || s.isLocked()) {
      messages_.error(s.message(), "Zahlung erfassen");
      if (s.message().find("datum") != std::string::npos) {
        DATUM->setFocus();
      } else {
        BETRAG->setFocus();
      }
    } else {
      // Any other failure is wrapped together with the full status text.
      messages_.error("Die Zahlung konnte nicht gebucht werden (" + s.toString() + ").", "Zahlung erfassen");
    }
    return;
  }
  // outcome is set before accept so the caller can read it once exec returns.
  outcome = booked.value();
  accept();
}

// Builds the filter row, the item list with its totals line, the payments group with its buttons
// and the close button.
DTAOP_FORM::DTAOP_FORM(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DTAOP"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Offene Posten"));
  auto* filter = new QHBoxLayout;
  auto* kndLabel = new QLabel(QStringLiteral("Kunde&nnr. (leer = alle):"), this);
  SLEKNDNR = new toolkit::SingleLineEdit(QStringLiteral("SLEKNDNR"), toolkit::SingleLineEdit::Kind::kText, this);
  // A customer number is limited to five characters.
  SLEKNDNR->setTextLimit(5);
  SLEKNDNR->setMaximumWidth(fontMetrics().averageCharWidth() * 10);
  kndLabel->setBuddy(SLEKNDNR);
  CHKUEBERFAELLIG = new QCheckBox(QStringLiteral("nur &überfällige"), this);
  CHKUEBERFAELLIG->setObjectName(QStringLiteral("CHKUEBERFAELLIG"));
  CHKBEZAHLT = new QCheckBox(QStringLiteral("auch be&zahlte"), this);
  CHKBEZAHLT->setObjectName(QStringLiteral("CHKBEZAHLT"));
  PSHAKTUALISIEREN = button("PSHAKTUALISIEREN", QStringLiteral("Ak&tualisieren"), this);
  filter->addWidget(kndLabel);
  filter->addWidget(SLEKNDNR);
  filter->addSpacing(12);
  filter->addWidget(CHKUEBERFAELLIG);
  filter->addWidget(CHKBEZAHLT);
  filter->addStretch();
  filter->addWidget(PSHAKTUALISIEREN);

  // The column order here must match the setItem indices in fillItems and the samples array below.
  LSTOP = makeList("LSTOP",
                   {QStringLiteral("Beleg"), QStringLiteral("Kunde"), QStringLiteral("Datum"), QStringLiteral("Fällig"),
                    QStringLiteral("Brutto"), QStringLiteral("Bezahlt"), QStringLiteral("Offen"),
                    QStringLiteral("Tage"), QStringLiteral("Mahnstufe"), QStringLiteral("Status")},
                   this);
  TXTSUMMEN = new QLabel(this);
  TXTSUMMEN->setObjectName(QStringLiteral("TXTSUMMEN"));
  TXTSUMMEN->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  auto* paymentsBox = new QGroupBox(QStringLiteral("Zahlungen des gewählten Postens"), this);
  LSTZAHLUNGEN = makeList("LSTZAHLUNGEN",
                          {QStringLiteral("Datum"), QStringLiteral("Art"), QStringLiteral("Betrag"),
                           QStringLiteral("Notiz"), QStringLiteral("Erfasst")},
                          paymentsBox);
  PSHNEU = button("PSHNEU", QStringLiteral("Zahlung &erfassen..."), paymentsBox);
  PSHLOESCHEN = button("PSHLOESCHEN", QStringLiteral("Zahlung l&öschen"), paymentsBox);
  PSHAUSBUCHEN = button("PSHAUSBUCHEN", QStringLiteral("&Rest ausbuchen"), paymentsBox);
  PSHVERRECHNEN = button("PSHVERRECHNEN", QStringLiteral("Gutschrift &verrechnen..."), paymentsBox);
  auto* paymentButtons = new QVBoxLayout;
  for (QPushButton* b : {PSHNEU, PSHLOESCHEN, PSHAUSBUCHEN, PSHVERRECHNEN}) paymentButtons->addWidget(b);
  paymentButtons->addStretch();
  auto* paymentsLayout = new QHBoxLayout(paymentsBox);
  paymentsLayout->addWidget(LSTZAHLUNGEN, 1);
  paymentsLayout->addLayout(paymentButtons);

  PSHSCHLIESSEN = button("PSHSCHLIESSEN", QStringLiteral("Schl&ießen"), this);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(PSHSCHLIESSEN);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filter);
  // Stretch factors 3 and 2 split spare height between the item list and the payments group.
  layout->addWidget(LSTOP, 3);
  layout->addWidget(TXTSUMMEN);
  layout->addWidget(paymentsBox, 2);
  layout->addLayout(bottom);

  // The window opens wide enough for every column of both lists (an MDI child takes its size
  // from what its layout asks for), and no wider than a small office screen's window area.
  const int ch = fontMetrics().averageCharWidth();
  const QFontMetrics cells = LSTOP->fontMetrics();
  // Each column as wide as its widest content can be, by a sample of it, or as its heading.
  const QString samples[] = {QStringLiteral("G00000000"),   QString(18, QLatin1Char('n')),
                             QStringLiteral("00.00.0000"),  QStringLiteral("00.00.0000"),
                             QStringLiteral("-000.000,00"), QStringLiteral("-000.000,00"),
                             QStringLiteral("-000.000,00"), QStringLiteral("0000"),
                             QStringLiteral("0"),           QStringLiteral("gemahnt (Stufe 3)")};
  int total = 0;
  for (int c = 0; c < LSTOP->columnCount(); ++c) {
    // Heading text plus 24 pixels, leaving room for the header's margins.
    const int heading =
        LSTOP->horizontalHeader()->fontMetrics().horizontalAdvance(LSTOP->horizontalHeaderItem(c)->text()) + 24;
    // For example, a sample 70 px wide gives 86, and a heading 60 px wide gives 84, so the column
    // becomes 86.
    const int w = std::max(cells.horizontalAdvance(samples[c]) + 16, heading);
    LSTOP->setColumnWidth(c, w);
    total += w;
  }
  LSTOP->setWordWrap(false);
  LSTZAHLUNGEN->setWordWrap(false);
  // The sum of the columns plus both frame edges and the vertical scroll bar, so no horizontal
  // scroll bar is needed.
  LSTOP->setMinimumWidth(total + LSTOP->frameWidth() * 2 + LSTOP->verticalScrollBar()->sizeHint().width());
  LSTOP->setMinimumHeight(fontMetrics().height() * 12);
  // Widths in average characters plus 12 pixels, one entry for each of the five LSTZAHLUNGEN
  // columns.
  const int paymentWidths[] = {10, 10, 11, 26, 22};
  for (int c = 0; c < LSTZAHLUNGEN->columnCount(); ++c) LSTZAHLUNGEN->setColumnWidth(c, paymentWidths[c] * ch + 12);
  LSTZAHLUNGEN->setMinimumHeight(fontMetrics().height() * 6);
}

// Each filter control, Return in the customer field and the refresh button lead to the same
// reload. Selection changes refill the payments and button states. The window registers with the
// shell when there is one, and the first fill runs with no document to keep.
DTAOP::DTAOP(const logic::Context& ctx, base::MessageService& messages, ui::shell::STANDARDSHELLWINDOW* shell,
             QWidget* parent)
    : DTAOP_FORM(parent), ctx_(ctx), messages_(messages), shell_(shell) {
  connect(PSHAKTUALISIEREN, &QPushButton::clicked, this, &DTAOP::PSHAKTUALISIERENCLICK);
  connect(SLEKNDNR, &QLineEdit::returnPressed, this, &DTAOP::PSHAKTUALISIERENCLICK);
  connect(CHKUEBERFAELLIG, &QCheckBox::toggled, this, &DTAOP::PSHAKTUALISIERENCLICK);
  connect(CHKBEZAHLT, &QCheckBox::toggled, this, &DTAOP::PSHAKTUALISIERENCLICK);
  connect(LSTOP, &QTableWidget::currentCellChanged, this, [this] {
    fillPayments();
    enableButtons();
  });
  connect(LSTZAHLUNGEN, &QTableWidget::currentCellChanged, this, [this] { enableButtons(); });
  connect(PSHNEU, &QPushButton::clicked, this, &DTAOP::PSHNEUCLICK);
  connect(PSHLOESCHEN, &QPushButton::clicked, this, &DTAOP::PSHLOESCHENCLICK);
  connect(PSHAUSBUCHEN, &QPushButton::clicked, this, &DTAOP::PSHAUSBUCHENCLICK);
  connect(PSHVERRECHNEN, &QPushButton::clicked, this, &DTAOP::PSHVERRECHNENCLICK);
  connect(PSHSCHLIESSEN, &QPushButton::clicked, this, [this] {
    // Inside an MDI subwindow the frame is closed, not just this widget, so no empty frame is
    // left.
    if (parentWidget() != nullptr && parentWidget()->inherits("QMdiSubWindow")) {
      parentWidget()->close();
    } else {
      close();
    }
  });
  if (shell_ != nullptr) shell_->ADDCHILDWINDOW(this);
  fillItems({});
}

// Unregisters only if closeEvent has not already done so; closeEvent nulls shell_ to avoid a
// second call.
DTAOP::~DTAOP() {
  if (shell_ != nullptr) shell_->DELETECHILDWINDOW(this);
}

void DTAOP::closeEvent(QCloseEvent* event) {
  if (shell_ != nullptr) {
    shell_->DELETECHILDWINDOW(this);
    shell_ = nullptr;
  }
  event->accept();
}

// Returns a pointer into items_; fillItems clears that vector, so callers copy what they need
// before reloading.
const logic::OpenItem* DTAOP::currentItem() const {
  const int row = LSTOP->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= items_.size()) return nullptr;
  return &items_[static_cast<size_t>(row)];
}

// Sets the customer filter and reloads just as the refresh button does.
void DTAOP::showCustomer(int64_t kndnr) {
  SLEKNDNR->setValue(QString::number(kndnr));
  PSHAKTUALISIERENCLICK();
}

// Reloads while keeping the selection on the document shown now, or on the first row if none is
// selected.
void DTAOP::PSHAKTUALISIERENCLICK() {
  const logic::OpenItem* it = currentItem();
  fillItems(it != nullptr ? it->document : std::string());
}

// Input that is not a positive whole number, such as "0" or "abc", is reported and leaves the list
// as it was.
void DTAOP::fillItems(const std::string& keepDocument) {
  logic::OpenItemFilter filter;
  const QString customer = SLEKNDNR->value().trimmed();
  if (!customer.isEmpty()) {
    bool ok = false;
    const int nr = customer.toInt(&ok);
    if (!ok || nr <= 0) {
      messages_.error("Bitte eine Kundennummer eingeben oder das Feld leer lassen.", kTitle);
      SLEKNDNR->setFocus();
      return;
    }
    filter.customer = nr;
  }
  filter.overdueOnly = CHKUEBERFAELLIG->isChecked();
  filter.includeSettled = CHKBEZAHLT->isChecked();
  auto items = logic::listOpenItems(ctx_, filter);
  // Rows and items_ are emptied together before the result is checked, so they stay in step even
  // on failure.
  LSTOP->setRowCount(0);
  items_.clear();
  if (!items.ok()) {
    TXTSUMMEN->clear();
    messages_.error("Die offenen Posten können nicht ermittelt werden: " + items.status().toString(), kTitle);
    // After a failed query the payments are cleared and the buttons disabled to match the empty
    // list.
    fillPayments();
    enableButtons();
    return;
  }
  items_ = std::move(items.value());
  LSTOP->setRowCount(static_cast<int>(items_.size()));
  int64_t gross = 0, paid = 0, open = 0;
  // Selects the first row by default, or -1 when empty; a row whose document equals keepDocument
  // wins, the last one if several match.
  int keep = items_.empty() ? -1 : 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const logic::OpenItem& it = items_[i];
    const int row = static_cast<int>(i);
    LSTOP->setItem(row, 0, cell(qs(it.document)));
    LSTOP->setItem(row, 1, cell(QString::number(it.customer) + QStringLiteral(" ") + qs(it.customerName)));
    LSTOP->setItem(row, 2, cell(date(it.date)));
    LSTOP->setItem(row, 3, cell(date(it.due)));
    LSTOP->setItem(row, 4, cell(euro(it.grossCents), true));
    LSTOP->setItem(row, 5, cell(euro(it.paidCents), true));
    LSTOP->setItem(row, 6, cell(euro(it.openCents), true));
    // Days overdue and dunning level stay blank when zero or less.
    LSTOP->setItem(row, 7, cell(it.daysOverdue > 0 ? QString::number(it.daysOverdue) : QString(), true));
    LSTOP->setItem(row, 8, cell(it.dunningLevel > 0 ? QString::number(it.dunningLevel) : QString(), true));
    LSTOP->setItem(row, 9, cell(qs(logic::stateText(it))));
    // The totals cover every listed row, settled ones too when CHKBEZAHLT is checked.
    gross += it.grossCents;
    paid += it.paidCents;
    open += it.openCents;
    if (it.document == keepDocument) keep = row;
  }
  TXTSUMMEN->setText(QStringLiteral("%1 Posten   Summe brutto %2   bezahlt %3   offen %4 EUR")
                         .arg(items_.size())
                         .arg(euro(gross), euro(paid), euro(open)));
  // The explicit calls after this cover the case where the current cell does not change and so no
  // signal fires.
  LSTOP->setCurrentCell(keep, 0);
  fillPayments();
  enableButtons();
}

// Empties the payment list first, so with no selection or on a read error it stays empty.
void DTAOP::fillPayments() {
  LSTZAHLUNGEN->setRowCount(0);
  payments_.clear();
  const logic::OpenItem* it = currentItem();
  if (it == nullptr) return;
  auto payments = logic::listPayments(ctx_, it->document);
  if (!payments.ok()) {
    messages_.error("Die Zahlungen können nicht gelesen werden: " + payments.status().toString(), kTitle);
    return;
  }
  payments_ = std::move(payments.value());
  LSTZAHLUNGEN->setRowCount(static_cast<int>(payments_.size()));
  for (size_t i = 0; i < payments_.size(); ++i) {
    const logic::Payment& p = payments_[i];
    const int row = static_cast<int>(i);
    LSTZAHLUNGEN->setItem(row, 0, cell(date(p.date)));
    LSTZAHLUNGEN->setItem(row, 1, cell(QString::fromUtf8(logic::paymentKindText(p.kind))));
    LSTZAHLUNGEN->setItem(row, 2, cell(euro(p.amountCents), true));
    LSTZAHLUNGEN->setItem(row, 3, cell(qs(p.note)));
    // Entry date, entryAt and entryBy are joined with spaces; trimming removes the blanks left
    // when parts are empty.
    QString entered = date(p.enteredOn) + QStringLiteral(" ") + qs(p.enteredAt);
    if (!p.enteredBy.empty()) entered += QStringLiteral(" ") + qs(p.enteredBy);
    LSTZAHLUNGEN->setItem(row, 4, cell(entered.trimmed()));
  }
  // The first payment is preselected so that deleting is possible at once.
  if (!payments_.empty()) LSTZAHLUNGEN->setCurrentCell(0, 0);
}

void DTAOP::enableButtons() {
  const logic::OpenItem* it = currentItem();
  PSHNEU->setEnabled(it != nullptr);
  PSHLOESCHEN->setEnabled(it != nullptr && LSTZAHLUNGEN->currentRow() >= 0);
  // Writing off needs a nonzero open amount whose absolute value is within the limit: with a limit
  // of 500, a credit note open at -300 qualifies.
  PSHAUSBUCHEN->setEnabled(it != nullptr && it->openCents != 0 &&
                           std::llabs(it->openCents) <= logic::writeOffLimitCents(ctx_));
  PSHVERRECHNEN->setEnabled(it != nullptr && it->creditNote);
}

void DTAOP::PSHNEUCLICK() {
  const logic::OpenItem* it = currentItem();
  if (it == nullptr) return;
  DLGZAHLUNG dialog(ctx_, messages_, *it, this);
  // Reloads after booking, keeping the document named in the outcome, or the one selected when
  // there is no outcome.
  if (dialog.exec() == QDialog::Accepted) fillItems(dialog.outcome ? dialog.outcome->item.document : it->document);
}

void DTAOP::PSHLOESCHENCLICK() {
  const logic::OpenItem* it = currentItem();
  const int row = LSTZAHLUNGEN->currentRow();
  if (it == nullptr || row < 0 || static_cast<size_t>(row) >= payments_.size()) return;
  // The payment is copied because the list is reloaded below.
  const logic::Payment p = payments_[static_cast<size_t>(row)];
  std::string question = "Soll die Zahlung vom " + base::formatDate(p.date) + " über " +
                         base::formatNumber(logic::fromCents(p.amountCents), 2, true) + " EUR gelöscht werden?";
  // Counts entries sharing this payment's id; more than one means a discount line belongs to the
  // same booking, for example a payment plus its Skonto, which is warned about.
  size_t sameBooking = 0;
  for (const logic::Payment& other : payments_) sameBooking += other.id == p.id ? 1 : 0;
  if (sameBooking > 1) question += "\nDer Skonto dieser Zahlung wird mit gelöscht.";
  if (!messages_.question(question, kTitle)) return;
  // The document is copied before deletion because fillItems clears items_ and the pointer it.
  const std::string document = it->document;
  // An error is shown, but the list is reloaded in any case to show the current state.
  if (base::Status s = logic::deletePayment(ctx_, p.id); !s.ok()) {
    messages_.error(s.isNotFound() || s.isLocked() ? s.message()
                                                   : "Die Zahlung konnte nicht gelöscht werden (" + s.toString() + ").",
                    kTitle);
  }
  fillItems(document);
}

// After confirmation, books a payment of kind Ausbuchung dated today with a fixed note, then
// reloads keeping the document.
void DTAOP::PSHAUSBUCHENCLICK() {
  const logic::OpenItem* it = currentItem();
  if (it == nullptr) return;
  const std::string document = it->document;
  // The question shows the absolute value, so a credit note's rest appears without a minus sign.
  if (!messages_.question("Soll der offene Rest von " +
                              base::formatNumber(logic::fromCents(std::llabs(it->openCents)), 2, true) +
                              " EUR bei Beleg " + document + " ausgebucht werden?",
                          kTitle)) {
    return;
  }
  logic::PaymentInput in;
  in.document = document;
  in.date = ctx_.today();
  in.kind = logic::PaymentKind::Ausbuchung;
  in.note = "Restbetrag ausgebucht";
  auto booked = logic::bookPayment(ctx_, in);
  if (!booked.ok()) {
    const base::Status& s = booked.status();
    messages_.error(s.code() == base::Status::Code::kInvalidArgument || s.isLocked()
                        ? s.message()
                        : "Der Rest konnte nicht ausgebucht werden (" + s.toString() + ").",
                    kTitle);
  }
  fillItems(document);
}

// Offers the customer's invoices, settled ones included, and passes setCreditNoteAgainst a
// three-way choice: no value keeps the credit note's own invoice reference, an empty string means
// none, and a document number names an invoice.
void DTAOP::PSHVERRECHNENCLICK() {
  const logic::OpenItem* it = currentItem();
  if (it == nullptr || !it->creditNote) return;
  // A copy, because listOpenItems and the reload below do not keep the pointer valid.
  const logic::OpenItem credit = *it;
  logic::OpenItemFilter filter;
  filter.customer = credit.customer;
  filter.includeSettled = true;
  auto items = logic::listOpenItems(ctx_, filter);
  if (!items.ok()) {
    messages_.error("Die offenen Posten können nicht ermittelt werden: " + items.status().toString(), kTitle);
    return;
  }
  QDialog dialog(this);
  dialog.setObjectName(QStringLiteral("DLGVERRECHNEN"));
  dialog.setWindowTitle(QStringLiteral("Lumo-Zentor: Gutschrift verrechnen"));
  auto* label = new QLabel(QStringLiteral("Gutschrift ") + qs(credit.document) + QStringLiteral(" über ") +
                               euro(-credit.grossCents) + QStringLiteral(" EUR verrechnen mit:"),
                           &dialog);
  auto* choice = new QComboBox(&dialog);
  choice->setObjectName(QStringLiteral("CMBRECHNUNG"));
  choice->addItem(QStringLiteral("Rechnungsbezug der Gutschrift"), QString());
  choice->addItem(QStringLiteral("keiner Rechnung"), QStringLiteral("-"));
  for (const logic::OpenItem& inv : items.value()) {
    if (inv.creditNote) continue;
    choice->addItem(QStringLiteral("Rechnung ") + qs(inv.document) + QStringLiteral(" vom ") + date(inv.date) +
                        QStringLiteral(", offen ") + euro(inv.openCents) + QStringLiteral(" EUR"),
                    qs(inv.document));
    // Preselects the invoice the credit note is set against now, if it is among those listed.
    if (inv.document == credit.setAgainst) choice->setCurrentIndex(choice->count() - 1);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("PSHOK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(label);
  layout->addWidget(choice);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString chosen = choice->currentData().toString();
  // "-" becomes an empty string, empty data stays without a value, and anything else is the chosen
  // invoice number.
  std::optional<std::string> invoice;
  if (chosen == QStringLiteral("-")) {
    invoice = std::string();
  } else if (!chosen.isEmpty()) {
    invoice = chosen.toStdString();
  }
  if (base::Status s = logic::setCreditNoteAgainst(ctx_, credit.document, invoice); !s.ok()) {
    messages_.error(s.code() == base::Status::Code::kInvalidArgument || s.isLocked()
                        ? s.message()
                        : "Die Gutschrift konnte nicht verrechnet werden (" + s.toString() + ").",
                    kTitle);
  }
  fillItems(credit.document);
}

// The handler keeps pointers to shell and messages and a copy of ctx, so both objects must outlive
// the handler. Each use opens a new window.
void registerOpenItemCommands(ui::shell::STANDARDSHELLWINDOW& shell, const logic::Context& ctx,
                              base::MessageService& messages) {
  ui::shell::STANDARDSHELLWINDOW* s = &shell;
  base::MessageService* m = &messages;
  shell.setCommandHandler("MNUSHELL_OP", [s, ctx, m] {
    auto* w = new DTAOP(ctx, *m, s);
    s->addMdiChild(w);
    w->LSTOP->setFocus();
  });
}

}  // namespace zentor::ui::orders
