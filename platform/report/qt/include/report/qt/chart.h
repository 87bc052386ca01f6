// Charts of report pages drawn with Qt Charts: as a chart for a window's chart view, or painted
// into a box of any painter (a page of the preview, a PDF, a PNG).
//
// REQUIRES for everything here: a QApplication exists (Qt Charts builds on the widget
// library's graphics items, which a QGuiApplication alone does not carry).
#pragma once

#include <QRectF>

#include "report/chart.h"

class QPainter;
class QWidget;

class QChart;

namespace zentor::report::qt {

// A new Qt chart of `chart`, laid out for a box of `widthMm` x `heightMm` (which decides how many
// value labels fit); fonts in pixels of a 96 dpi screen. The caller owns it.
QChart* makeQtChart(const Chart& chart, double widthMm, double heightMm);

// Paints `chart` into `target` (device pixels of `painter`), laid out as for a screen of the
// target's size in millimetres at `dpi`, so it looks alike at every resolution.
void paintChart(QPainter& painter, const Chart& chart, const QRectF& target, double dpiX, double dpiY);

// Whether charts can be drawn in this process (a QApplication exists).
bool chartsAvailable();

// A chart view showing `chart`; it keeps its own copy and follows its size.
QWidget* makeChartView(const Chart& chart, QWidget* parent);
// Shows `chart` in a view made by makeChartView.
void setChartViewChart(QWidget* view, const Chart& chart);

}  // namespace zentor::report::qt
