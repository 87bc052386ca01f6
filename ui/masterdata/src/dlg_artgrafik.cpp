/*
 * Shows one article's monthly quantity and net revenue as a chart with a table of the same
 * figures. The form builds an empty chart, the table and the heading. SETUP may be called again
 * and again; each call reloads the months through `logic::articleMonths` and replaces the heading,
 * the chart and every table row, so nothing of an earlier article remains.
 */
#include "ui/masterdata/dlg_artgrafik.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "base/format.h"
#include "logic/sales_charts.h"
#include "report/qt/chart.h"
#include "toolkit/busy_cursor.h"
#include "toolkit/dialog_units.h"
#include "ui/shell/app_icon.h"

namespace zentor::ui::masterdata {

DLGARTGRAFIK_FORM::DLGARTGRAFIK_FORM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DLGARTGRAFIK"));
  setWindowTitle(QStringLiteral("Lumo-Zentor: Artikelumsatz"));
  setWindowIcon(ui::shell::APPICON());
  setFont(toolkit::layoutFont(10));
  setSizeGripEnabled(true);
  TXTARTIKEL = new QLabel(this);
  TXTARTIKEL->setObjectName(QStringLiteral("TXTARTIKEL"));
  // Starts empty; SETUP swaps in the article's chart.
  GRAFIK = report::qt::makeChartView(report::Chart{}, this);
  GRAFIK->setObjectName(QStringLiteral("GRAFIK"));
  GRAFIK->setMinimumSize(520, 320);
  TBLZAHLEN = new QTableWidget(this);
  TBLZAHLEN->setObjectName(QStringLiteral("TBLZAHLEN"));
  TBLZAHLEN->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TBLZAHLEN->verticalHeader()->setVisible(false);
  TBLZAHLEN->setColumnCount(3);
  TBLZAHLEN->setHorizontalHeaderLabels({QStringLiteral("Monat"), QStringLiteral("Menge"), QStringLiteral("Umsatz")});
  // Room for about 32 digits in the dialog's own font, enough for month, quantity and amount.
  TBLZAHLEN->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 32);
  auto* row = new QHBoxLayout;
  // Stretch 3:1: the chart takes three quarters of the width.
  row->addWidget(GRAFIK, 3);
  row->addWidget(TBLZAHLEN, 1);
  auto* outer = new QVBoxLayout(this);
  outer->addWidget(TXTARTIKEL);
  outer->addLayout(row, 1);
  resize(900, 480);
}

DLGARTGRAFIK::DLGARTGRAFIK(const logic::Context& ctx, QWidget* parent) : DLGARTGRAFIK_FORM(parent), ctx_(ctx) {}

void DLGARTGRAFIK::SETUP(uint32_t artnr, const std::string& text) {
  artnr_ = artnr;
  std::vector<logic::MonthFigure> months;
  QString heading = QStringLiteral("Artikel %1 %2: Menge und Umsatz netto der letzten 24 Monate")
                        .arg(artnr)
                        .arg(QString::fromStdString(text));
  // Article 0 reads nothing, so the chart and the table end up empty.
  if (artnr != 0) {
    // The wait cursor lasts only as long as this block, which covers the read.
    toolkit::BusyCursor busy;
    // Today is the reference date from which the 24 months are counted back.
    auto r = logic::articleMonths(ctx_, artnr, ctx_.today());
    if (r.ok()) {
      months = std::move(r.value());
    } else {
      // The months stay empty, so the failure also clears the previous article's figures.
      heading = QStringLiteral("Die Umsätze können nicht gelesen werden: %1")
                    .arg(QString::fromStdString(r.status().toString()));
    }
  } else {
    heading = QStringLiteral("Kein Artikel gewählt");
  }
  TXTARTIKEL->setText(heading);
  // Drawn even with no months, so the old chart never stays.
  report::qt::setChartViewChart(GRAFIK, *logic::monthHistoryChart(months, true));
  // Also drops the rows beyond the new count.
  TBLZAHLEN->setRowCount(static_cast<int>(months.size()));
  for (size_t i = 0; i < months.size(); ++i) {
    const auto& m = months[i];
    const QString cells[] = {
        QStringLiteral("%1 %2")
            .arg(QString::fromStdString(logic::germanMonthAbbreviations()[static_cast<size_t>(m.month - 1)]))
            .arg(m.year),
        QString::fromStdString(base::formatNumber(static_cast<double>(m.quantityTenths) / 10.0, 1, true)),
        QString::fromStdString(logic::formatCents(m.cents))};
    for (int c = 0; c < 3; ++c) {
      auto* item = new QTableWidgetItem(cells[c]);
      // The month text is left-aligned and the figures are right-aligned.
      item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
      TBLZAHLEN->setItem(static_cast<int>(i), c, item);
    }
  }
  TBLZAHLEN->resizeColumnsToContents();
}

}  // namespace zentor::ui::masterdata
