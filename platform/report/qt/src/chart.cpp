#include "report/qt/chart.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalStackedBarSeries>
#include <QLegend>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>

#include "report/qt/qtrender.h"

namespace zentor::report::qt {
namespace {

QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Scene units of a chart: pixels of a 96 dpi screen. Fonts are given in these units, so a chart
// painted into a PDF at 1200 dpi looks like the one on the screen, only sharper.
constexpr double kPxPerMm = 96.0 / 25.4;

// Colours told apart by their lightness as much as their hue, for a grey printer.
const QColor kDark(31, 78, 121);     // about 28 % lightness
const QColor kLight(157, 195, 230);  // about 76 %
const QColor kGreyLine(110, 110, 110);
const QColor kRestGrey(150, 150, 150);

QFont pixelFont(int px, bool bold = false) {
  QFont f(qtFontFamily("Sans"));
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

void styleBars(QBarSet* set, ChartStyle style) {
  QPen outline(kDark);
  outline.setWidthF(1.0);
  switch (style) {
    case ChartStyle::kMain:
      set->setBrush(kDark);
      break;
    case ChartStyle::kCompare:
      set->setBrush(kLight);
      break;
    case ChartStyle::kRest:
      set->setBrush(QBrush(kRestGrey, Qt::BDiagPattern));
      outline.setColor(kRestGrey.darker(150));
      break;
  }
  set->setPen(outline);
}

void styleLine(QLineSeries* line, ChartStyle style) {
  QPen pen(style == ChartStyle::kCompare ? kGreyLine : kDark);
  pen.setWidthF(style == ChartStyle::kCompare ? 2.0 : 2.5);
  if (style != ChartStyle::kMain) pen.setStyle(Qt::DashLine);
  line->setPen(pen);
  line->setPointsVisible(style == ChartStyle::kMain);
}

// A value axis from `lo` to `hi` (0 always inside, so bars start at 0) on round steps, about
// `ticks` of them, labelled in German (1.234 or 1.234,56: decimals only for small ranges).
QValueAxis* valueAxis(double lo, double hi, int ticks, const std::string& title) {
  lo = std::min(lo, 0.0);
  hi = std::max(hi, 0.0);
  if (hi - lo < 1e-9) hi = lo + 1;
  const double raw = (hi - lo) / std::max(ticks - 1, 1);
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  double step = mag;
  for (double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (f * mag >= raw) {
      step = f * mag;
      break;
    }
  }
  const double from = std::floor(lo / step + 1e-9) * step, to = std::ceil(hi / step - 1e-9) * step;
  auto* axis = new QValueAxis;
  axis->setRange(from == 0 ? 0.0 : from, to);
  axis->setTickType(QValueAxis::TicksFixed);
  axis->setTickCount(static_cast<int>(std::lround((to - from) / step)) + 1);
  axis->setLabelFormat(step < 1 ? QStringLiteral("%.2f") : QStringLiteral("%.0f"));
  axis->setLabelsFont(pixelFont(11));
  axis->setTitleText(qs(title));
  axis->setTitleFont(pixelFont(11, true));
  axis->setGridLineColor(QColor(215, 215, 215));
  axis->setMinorGridLineVisible(false);
  return axis;
}

std::pair<double, double> extent(const std::vector<const ChartSeries*>& series, bool stacked) {
  double lo = 0, hi = 0;
  if (series.empty()) return {lo, hi};
  const size_t n = series.front()->values.size();
  for (size_t i = 0; i < n; ++i) {
    double pos = 0, neg = 0;
    for (const ChartSeries* s : series) {
      const double v = i < s->values.size() ? s->values[i] : 0;
      if (stacked) {
        (v >= 0 ? pos : neg) += v;
      } else {
        pos = std::max(pos, v);
        neg = std::min(neg, v);
      }
    }
    hi = std::max(hi, pos);
    lo = std::min(lo, neg);
  }
  return {lo, hi};
}

}  // namespace

bool chartsAvailable() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

QChart* makeQtChart(const Chart& chart, double widthMm, double heightMm) {
  auto* c = new QChart;
  c->setAnimationOptions(QChart::NoAnimation);
  c->setBackgroundRoundness(0);
  c->setDropShadowEnabled(false);
  c->setBackgroundBrush(Qt::white);
  c->setMargins(QMargins(4, 4, 4, 4));
  c->layout()->setContentsMargins(0, 0, 0, 0);
  c->setLocalizeNumbers(true);
  c->setLocale(QLocale(QLocale::German, QLocale::Germany));
  c->legend()->setVisible(chart.legend);
  c->legend()->setAlignment(Qt::AlignBottom);
  c->legend()->setFont(pixelFont(11));

  std::vector<const ChartSeries*> bars, lines;
  for (const ChartSeries& s : chart.series) (s.kind == ChartSeries::Kind::kBar ? bars : lines).push_back(&s);

  // Category labels must differ for Qt: a repeated name gets invisible zero-width spaces.
  QStringList categories;
  for (const std::string& cat : chart.categories) {
    QString label = qs(cat);
    while (categories.contains(label)) label += QChar(0x200B);
    categories << label;
  }
  // Horizontal bars are listed top first, Qt draws the first category at the bottom.
  const bool reverse = chart.horizontal;
  if (reverse) std::reverse(categories.begin(), categories.end());
  const auto valuesOf = [&](const ChartSeries& s) {
    QList<qreal> v;
    for (size_t i = 0; i < chart.categories.size(); ++i) v << (i < s.values.size() ? s.values[i] : 0.0);
    if (reverse) std::reverse(v.begin(), v.end());
    return v;
  };

  auto* catAxis = new QBarCategoryAxis;
  catAxis->append(categories);
  catAxis->setLabelsFont(pixelFont(11));
  catAxis->setGridLineVisible(false);
  // Many months side by side: upright labels need less width than there is for each.
  const double perCategory = (chart.horizontal ? heightMm : widthMm) / std::max<size_t>(categories.size(), 1);
  if (!chart.horizontal && perCategory < 13) {
    catAxis->setLabelsAngle(-90);
    catAxis->setTruncateLabels(false);  // a short chart would cut "Jan 25" down to "..."
  }

  const double valueLength = chart.horizontal ? widthMm : heightMm;
  // About one value label per 30 mm across, one per 14 mm up.
  const int ticks = std::clamp(static_cast<int>(valueLength / (chart.horizontal ? 30.0 : 14.0)), 3, 8);
  const auto [lo, hi] = extent(bars, chart.stacked);
  QValueAxis* vAxis = valueAxis(lo, hi, ticks, chart.valueTitle);

  c->addAxis(catAxis, chart.horizontal ? Qt::AlignLeft : Qt::AlignBottom);
  c->addAxis(vAxis, chart.horizontal ? Qt::AlignBottom : Qt::AlignLeft);

  if (!bars.empty()) {
    QAbstractBarSeries* series = nullptr;
    if (chart.horizontal) {
      series = new QHorizontalStackedBarSeries;
    } else if (chart.stacked) {
      series = new QStackedBarSeries;
    } else {
      series = new QBarSeries;
    }
    series->setBarWidth(chart.horizontal ? 0.7 : 0.8);
    for (const ChartSeries* s : bars) {
      auto* set = new QBarSet(qs(s->name));
      set->append(valuesOf(*s));
      styleBars(set, s->style);
      series->append(set);
    }
    c->addSeries(series);
    series->attachAxis(catAxis);
    series->attachAxis(vAxis);
  }

  QValueAxis* second = nullptr;
  if (!lines.empty()) {
    const auto [llo, lhi] = extent(lines, false);
    second = chart.secondaryTitle.empty() ? vAxis : valueAxis(llo, lhi, ticks, chart.secondaryTitle);
    if (second != vAxis) {
      second->setGridLineVisible(false);
      c->addAxis(second, Qt::AlignRight);
    }
  }
  for (const ChartSeries* s : lines) {
    auto* line = new QLineSeries;
    line->setName(qs(s->name));
    const QList<qreal> v = valuesOf(*s);
    // Bars sit on category indices 0..n-1 of the category axis, which the line shares.
    for (qsizetype i = 0; i < v.size(); ++i) line->append(static_cast<qreal>(i), v[i]);
    styleLine(line, s->style);
    c->addSeries(line);
    line->attachAxis(catAxis);
    line->attachAxis(s->secondaryAxis ? second : vAxis);
  }
  // The legend shows bars before lines, as the chart lists them.
  return c;
}

void paintChart(QPainter& painter, const Chart& chart, const QRectF& target, double dpiX, double dpiY) {
  const double wMm = target.width() / dpiX * 25.4, hMm = target.height() / dpiY * 25.4;
  if (!chartsAvailable()) {
    // Without the widget library nothing can be drawn; the box says so instead of staying blank.
    painter.save();
    painter.setPen(Qt::gray);
    painter.drawRect(target);
    painter.drawText(target, Qt::AlignCenter, QStringLiteral("Grafik hier nicht verfügbar"));
    painter.restore();
    return;
  }
  QGraphicsScene scene;
  QChart* c = makeQtChart(chart, wMm, hMm);
  scene.addItem(c);  // the scene owns it now
  const QRectF source(0, 0, wMm * kPxPerMm, hMm * kPxPerMm);
  scene.setSceneRect(source);
  c->setGeometry(source);
  c->layout()->activate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  scene.render(&painter, target, source);
  painter.restore();
}

QWidget* makeChartView(const Chart& chart, QWidget* parent) {
  auto* view = new QChartView(parent);
  view->setRenderHint(QPainter::Antialiasing, true);
  setChartViewChart(view, chart);
  return view;
}

void setChartViewChart(QWidget* view, const Chart& chart) {
  auto* v = qobject_cast<QChartView*>(view);
  if (v == nullptr) return;
  const double dpi = std::max(view->logicalDpiX(), 1);
  // Laid out for the view's size; a view that is not shown yet gets a common one.
  const QSize size = view->size().isEmpty() ? QSize(700, 450) : view->size();
  QChart* old = v->chart();
  v->setChart(makeQtChart(chart, size.width() / dpi * 25.4, size.height() / dpi * 25.4));
  delete old;
}

}  // namespace zentor::report::qt
