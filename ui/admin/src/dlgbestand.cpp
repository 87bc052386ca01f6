/*
 * Shows a modal, read-only list of row counts for the program's data tables, the e-invoice tables
 * and the journal. The form builds one label and one count field per table and lays them out in a
 * two-column grid, with a year list beside the sales row. openBestand builds the dialog, calls
 * POSTINIT to fill the years and counts from logic::dataStock, and only then runs it. POSTINIT
 * connects the year list after filling it, so LISTBOXSELECT re-counts the sales row only when the
 * user picks another year.
 */
#include "ui/admin/dlgbestand.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "logic/bestand.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::admin {
namespace {

// Index in labels and counts of the sales row, the one that takes the year list. Every row after
// it belongs to the e-invoice tables or the journal and sits one grid row lower.
constexpr int kSalesRow = 9;

}  // namespace

DLGBESTAND_FORM::DLGBESTAND_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGBESTAND"));
  setWindowTitle(QString::fromUtf8("Lumo-Zentor: Datenbestände"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));

  auto* grid = new QGridLayout;
  // Each row takes two ids, the label's and the count field's: the first row gets 100 and 101, the
  // second 102 and 103.
  int id = 100;
  auto addRow = [&](const logic::StockTable& row) {
    auto* label = new QLabel(QString::fromUtf8(row.label), this);
    label->setProperty("id", id);
    label->setObjectName(QStringLiteral("TXT%1").arg(id));
    auto* count = new QLineEdit(this);
    count->setProperty("id", id + 1);
    count->setObjectName(QStringLiteral("SLE%1").arg(id + 1));
    count->setReadOnly(true);
    count->setFocusPolicy(Qt::NoFocus);
    count->setAlignment(Qt::AlignRight);
    // Eight digits, the most a table of the program holds, with the frame's margins.
    count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("88888888")) + 12);
    label->setBuddy(count);
    labels.push_back(label);
    counts.push_back(count);
    id += 2;
  };
  for (const logic::StockTable& row : logic::kStockTables) addRow(row);
  // CMBJAHR and pshOk take ids 120 and 121 below, so the first e-invoice row gets 122 and 123.
  id = 122;  // after the year list and the button
  for (const logic::StockTable& row : logic::kEInvoiceStockTables) addRow(row);
  // The journal row is added last, so POSTINIT reaches its field through counts.back().
  addRow(logic::kJournalStockTable);
  CMBJAHR = new QComboBox(this);
  CMBJAHR->setObjectName(QStringLiteral("CMBJAHR"));
  CMBJAHR->setProperty("id", 120);
  CMBJAHR->setEditable(false);
  CMBJAHR->setMinimumContentsLength(4);
  CMBJAHR->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  pshOk = new QPushButton(QStringLiteral("&Ok"), this);
  pshOk->setObjectName(QStringLiteral("PSHOK"));
  pshOk->setProperty("id", 121);
  pshOk->setDefault(true);

  // For example, row 10 (the first e-invoice row) lands in grid row 11, which leaves grid row 10
  // empty.
  for (int row = 0; row < static_cast<int>(labels.size()); ++row) {
    // The e-invoice's tables stand apart from the program's own, a blank line below the sales.
    const int gridRow = row > kSalesRow ? row + 1 : row;
    if (row == kSalesRow) {
      // The year belongs to the sales row: it says which table the count is of.
      auto* sales = new QHBoxLayout;
      sales->addWidget(labels[row]);
      sales->addStretch(1);
      sales->addWidget(CMBJAHR);
      grid->addLayout(sales, gridRow, 0);
    } else {
      grid->addWidget(labels[row], gridRow, 0);
    }
    grid->addWidget(counts[row], gridRow, 1);
  }
  // An empty grid row would collapse to nothing, so the gap row below the sales row gets four
  // dialog units of height.
  grid->setRowMinimumHeight(kSalesRow + 1, toolkit::dialogUnitsY(fontMetrics(), 4));
  grid->setColumnStretch(0, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pshOk);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addSpacing(toolkit::dialogUnitsY(fontMetrics(), 4));
  outer->addLayout(buttons);
  outer->setSizeConstraint(QLayout::SetMinimumSize);
  // Each dimension takes the larger of 137 by 159 dialog units and the layout's size hint.
  setMinimumSize(toolkit::dialogUnitsToPixels(fontMetrics(), 137, 159).expandedTo(outer->sizeHint()));
}

DLGBESTAND::DLGBESTAND(const logic::Context& ctx, QWidget* owner) : DLGBESTAND_FORM(owner), ctx_(ctx) {
  setModal(true);
  connect(pshOk, &QPushButton::clicked, this, [this] { PSHOK(); });
}

void DLGBESTAND::POSTINIT() {
  const logic::DataStock stock = logic::dataStock(ctx_.env);
  {
    const QSignalBlocker quiet(CMBJAHR);  // counted once below, not for every year added
    for (const std::string& y : stock.years) CMBJAHR->addItem(QString::fromStdString(y));
    CMBJAHR->setCurrentIndex(CMBJAHR->count() - 1);
  }
  // Both sizes bound the loop, so if there are fewer stock rows than fields, the surplus fields
  // stay empty and nothing is written past counts.
  for (size_t i = 0; i < stock.rows.size() && i < counts.size(); ++i)
    counts[i]->setText(QString::fromStdString(logic::stockCountText(stock.rows[i].count)));
  // The e-invoice counts start in the field right after the sales row.
  for (size_t i = 0; i < stock.einvoiceRows.size() && kSalesRow + 1 + i < counts.size(); ++i)
    counts[kSalesRow + 1 + i]->setText(QString::fromStdString(logic::stockCountText(stock.einvoiceRows[i].count)));
  counts.back()->setText(QString::fromStdString(logic::stockCountText(stock.journal.count)));
  // Replaces the caption of the row just above the sales row with the text logic::positionsLabel
  // makes.
  labels[kSalesRow - 1]->setText(QString::fromStdString(logic::positionsLabel(stock.positionsWithText)));
  if (CMBJAHR->currentIndex() >= 0) LISTBOXSELECT();
  connect(CMBJAHR, &QComboBox::currentIndexChanged, this, [this](int) { LISTBOXSELECT(); });
}

void DLGBESTAND::LISTBOXSELECT() {
  // Guards against an empty year list, where currentText would name no table.
  if (CMBJAHR->currentIndex() < 0) return;
  counts[kSalesRow]->setText(
      QString::fromStdString(logic::stockCountText(logic::salesCount(ctx_.env, CMBJAHR->currentText().toStdString()))));
}

void DLGBESTAND::PSHOK() { accept(); }

void openBestand(const logic::Context& ctx, QWidget* owner) {
  DLGBESTAND dialog(ctx, owner);
  dialog.POSTINIT();
  dialog.exec();
}

}  // namespace zentor::ui::admin
