// The figures of the sales charts, summed from the yearly sales tables, and the pages that print
// them. The same sums feed the window, zentorctl and the printed page, so the three can never
// disagree; the amounts are whole cents, summed without rounding on the way.
//
// A posting counts with its sign: credit notes are posted negative and so lower every figure.
// Net is the posting's UMSNTO; gross adds its VAT rate to each posting, rounded to the cent.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbf/status.h"
#include "dbf/value.h"
#include "logic/context.h"
#include "logic/money.h"
#include "report/chart.h"
#include "report/document.h"

namespace zentor::logic {

enum class SalesAmount { kNet, kGross };

struct SalesChartRequest {
  std::string year;    // four digits; the year's sales table must exist
  dbf::Date from, to;  // the period, both included, inside `year`
  SalesAmount amount = SalesAmount::kNet;
};

// One bar of a ranked chart: an article group, a customer group or a customer.
struct RankedEntry {
  uint32_t number = 0;
  std::string name;
  int64_t cents = 0;
  friend bool operator==(const RankedEntry&, const RankedEntry&) = default;
};

// The largest entries, the largest first (equal amounts by number), and what the others add up to.
struct Ranking {
  std::vector<RankedEntry> top;
  int64_t restCents = 0;
  size_t restCount = 0;  // entries in the rest
  int64_t totalCents = 0;
};

struct SalesOverview {
  SalesChartRequest request;
  // Per calendar month of the year; months outside the period stay 0.
  std::array<int64_t, 12> months{};
  // The same days one year earlier, from the year before's table.
  std::array<int64_t, 12> previousMonths{};
  bool hasPrevious = false;  // the year before has a sales table
  Ranking articleGroups, customerGroups, customers;
  int64_t totalCents = 0, previousTotalCents = 0;
  uint64_t postings = 0;  // of the period, the year before's not counted
};

struct SalesChartLimits {
  size_t groups = 8;      // article and customer groups shown by name; the others are "Sonstige"
  size_t customers = 10;  // the largest customers
};

// Reads the year's sales table (and the year before's, when there is one) with the article,
// customer and group tables. A table that cannot be opened or read fails the whole call, naming
// it: no figure is guessed from part of the postings. A posting whose article or customer is
// not (or no longer) in the master data counts under group 0, named "ohne Gruppe", and a missing
// customer as "Kunde <number>".
dbf::Result<SalesOverview> computeSalesOverview(const Context& ctx, const SalesChartRequest& request,
                                                const SalesChartLimits& limits = {});

// The four charts of the overview.
enum class SalesChartKind { kMonths, kArticleGroups, kCustomerGroups, kCustomers };
inline constexpr SalesChartKind kSalesChartKinds[] = {SalesChartKind::kMonths, SalesChartKind::kArticleGroups,
                                                      SalesChartKind::kCustomerGroups, SalesChartKind::kCustomers};

// "Umsatz nach Monaten", "Umsatz nach Artikelgruppen", ...
std::string salesChartTitle(SalesChartKind kind);
// "Zeitraum 01.01.2025 bis 31.12.2025, netto"
std::string salesPeriodText(const SalesChartRequest& request);
// "Jan" ... "Dez"
const std::array<std::string, 12>& germanMonthAbbreviations();

std::shared_ptr<const report::Chart> salesChart(const SalesOverview& overview, SalesChartKind kind);

// The figures beside a chart: a heading row, then one row per bar (and the rest), then the sum.
// Amounts as "1.234,56"; every row has as many cells as the heading.
struct FigureTable {
  std::vector<std::string> heading;
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> rightAligned;  // per column
};
FigureTable salesChartFigures(const SalesOverview& overview, SalesChartKind kind);

// One A4 page per kind: the company, the title, the period, the chart and its figures.
report::Document salesChartDocument(const SalesOverview& overview, const std::vector<SalesChartKind>& kinds,
                                    const std::string& company);

// ---- one customer's or one article's months ----

struct MonthFigure {
  int year = 0, month = 0;  // month 1..12
  int64_t cents = 0;
  int64_t quantityTenths = 0;
  friend bool operator==(const MonthFigure&, const MonthFigure&) = default;
};

// The `count` months up to and including the month of `until`, oldest first, net. Years without
// a sales table count as months without sales.
dbf::Result<std::vector<MonthFigure>> customerMonths(const Context& ctx, uint32_t kndnr, dbf::Date until,
                                                     int count = 24);
dbf::Result<std::vector<MonthFigure>> articleMonths(const Context& ctx, uint32_t artnr, dbf::Date until,
                                                    int count = 24);

// Revenue as bars; with `withQuantity` the quantity as a line on the right-hand axis.
std::shared_ptr<const report::Chart> monthHistoryChart(const std::vector<MonthFigure>& months, bool withQuantity);

}  // namespace zentor::logic
