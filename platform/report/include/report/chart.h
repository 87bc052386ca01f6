// A chart as a page holds it: what to draw, not how. The Qt renderer turns it into a Qt Charts
// chart; everything that decides a figure is settled before, so a chart paints the same on the
// screen, in the preview, in a PDF and in a PNG.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zentor::report {

// The look of a series. The fills differ in lightness as well as in hue and the lines in their
// dash, so a chart printed in grey still tells its series apart.
enum class ChartStyle {
  kMain,     // dark fill or a solid line: the figures the chart is about
  kCompare,  // light fill with a dark outline, or a dashed line: the year before
  kRest,     // mid grey with a hatch: "Sonstige"
};

struct ChartSeries {
  enum class Kind { kBar, kLine };
  std::string name;            // in the legend
  std::vector<double> values;  // one per category
  Kind kind = Kind::kBar;
  ChartStyle style = ChartStyle::kMain;
  bool secondaryAxis = false;  // lines measured on the right-hand axis
};

struct Chart {
  // Vertical bars stand on the category axis at the bottom; horizontal bars run from the
  // category axis on the left, which leaves room for long names.
  bool horizontal = false;
  // Bars of a horizontal chart are stacked: each category has a value in one series only, so a
  // "Sonstige" bar can look different from the named ones.
  bool stacked = false;
  std::vector<std::string> categories;
  std::vector<ChartSeries> series;
  std::string valueTitle;      // the value axis ("Umsatz netto in €")
  std::string secondaryTitle;  // the right-hand axis of the lines; empty when there is none
  bool legend = true;
};

// A chart placed on a page, in millimetres like every item.
struct ChartItem {
  double x = 0, y = 0, w = 0, h = 0;
  std::shared_ptr<const Chart> chart;
};

}  // namespace zentor::report
