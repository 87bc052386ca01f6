/*
 * Shows net, VAT and gross for the order at the current record of an order table. showOrder takes
 * the VAT rate and order number from that record. On first use it opens its own position table
 * through DBAPO, selects the AUFTRAG tag and leaves the summing to printedTotals. showAmounts then
 * updates the labels. The DBAPO object is kept for later calls and closed in the destructor. A
 * closed table or one at end of file blanks the figures, and positions that cannot be read are
 * marked "nicht lesbar".
 */
#include "ui/orders/order_totals.h"

#include <QHBoxLayout>

#include "base/format.h"
#include "logic/print.h"
#include "logic/texts.h"

namespace zentor::ui::orders {

namespace {

QString amount(double v) { return QString::fromStdString(base::formatNumber(v, 2, true)); }

QLabel* figure(const char* name, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // As wide as the largest gross an order can reach, so the box does not jump while moving.
  l->setMinimumWidth(l->fontMetrics().horizontalAdvance(QStringLiteral("-99.999.999,99")));
  return l;
}

}  // namespace

OrderTotalsBox::OrderTotalsBox(const logic::Context& ctx, QWidget* parent)
    : QGroupBox(QStringLiteral("Summen"), parent), ctx_(ctx) {
  setObjectName(QStringLiteral("GRPSUMME"));
  auto* netLabel = new QLabel(QStringLiteral("Netto:"), this);
  TXTMWSTBETRAG = new QLabel(QStringLiteral("Mwst:"), this);
  TXTMWSTBETRAG->setObjectName(QStringLiteral("TXTMWSTBETRAG"));
  auto* grossLabel = new QLabel(QStringLiteral("Brutto:"), this);
  NETTO = figure("NETTO", this);
  MWSTBETRAG = figure("MWSTBETRAG", this);
  BRUTTO = figure("BRUTTO", this);
  QFont bold = BRUTTO->font();
  bold.setBold(true);
  BRUTTO->setFont(bold);
  grossLabel->setFont(bold);
  // The three amounts side by side, each apart from the next label.
  auto* row = new QHBoxLayout(this);
  // The gap is two average characters, so it scales with the font.
  const int gap = 2 * fontMetrics().averageCharWidth();
  const std::pair<QLabel*, QLabel*> pairs[] = {{netLabel, NETTO}, {TXTMWSTBETRAG, MWSTBETRAG}, {grossLabel, BRUTTO}};
  for (auto [label, value] : pairs) {
    // Spacing goes before every label but the first.
    if (label != netLabel) row->addSpacing(gap);
    row->addWidget(label);
    row->addWidget(value);
  }
  row->addStretch(1);
}

OrderTotalsBox::~OrderTotalsBox() {
  if (apo_) apo_->close().ignoreError();  // only read
}

// Returns the totals shown, or no value when there is no record or the positions cannot be read.
std::optional<logic::OrderTotals> OrderTotalsBox::showOrder(const dbf::Table& ako) {
  if (!ako.isOpen() || ako.eof()) {
    showAmounts(std::nullopt, 0, true);
    return std::nullopt;
  }
  const double rate = ako.getNumber("MWST");
  if (!apo_) {
    apo_ = std::make_unique<data::DBAPO>(ctx_.env, true, true);
    // When the tag cannot be selected, the table is closed, but the object stays in apo_, so later
    // calls do not try to open it again.
    if (apo_->ok() && !apo_->table().selectTag("AUFTRAG").ok()) apo_->close().ignoreError();
  }
  if (!apo_->ok()) {
    showAmounts(std::nullopt, rate, false);
    return std::nullopt;
  }
  // The order number is read as a number and narrowed to uint32_t, and NTOBTO is passed along
  // unchanged with the rate.
  auto totals = logic::printedTotals(apo_->table(), static_cast<uint32_t>(ako.getNumber("AUFTRAG")),
                                     ako.getString("NTOBTO"), rate);
  if (!totals.ok()) {
    showAmounts(std::nullopt, rate, false);
    return std::nullopt;
  }
  showAmounts(totals.value(), rate, true);
  return totals.value();
}

// Three states: totals give figures and a caption with the rate; no totals and readable give
// blanks; unreadable blanks all but gross, which says "nicht lesbar".
void OrderTotalsBox::showAmounts(const std::optional<logic::OrderTotals>& totals, double rate, bool readable) {
  const QString vatCaption = QStringLiteral("Mwst %1 %:").arg(QString::fromStdString(logic::numberText(rate)));
  // Set only when changed: a search moves through the orders at every keystroke.
  auto set = [](QLabel* l, const QString& text) {
    if (l->text() != text) l->setText(text);
  };
  set(TXTMWSTBETRAG, totals ? vatCaption : QStringLiteral("Mwst:"));
  set(NETTO, totals ? amount(totals->net) : QString());
  set(MWSTBETRAG, totals ? amount(totals->vat) : QString());
  set(BRUTTO, totals ? amount(totals->gross) : readable ? QString() : QStringLiteral("nicht lesbar"));
  // The tooltip is cleared again once the positions become readable.
  setToolTip(readable ? QString() : QStringLiteral("Die Positionen des Auftrags können nicht gelesen werden."));
}

}  // namespace zentor::ui::orders
