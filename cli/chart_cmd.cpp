// zentorctl chart umsatz: the charts of the window "Umsatzübersicht" as a PNG or a PDF page, with
// the same figures beside them, also written to standard output (one row a line, cells
// separated by " | "), so a script can read what the picture shows.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "command.h"
#include "company_ctx.h"
#include "logic/sales_charts.h"
#include "logic/sales_lists.h"

#ifdef ZENTOR_WITH_REPORTS
#include "headless_gui.h"
#include "report/qt/qtrender.h"
#endif

namespace zentor::cli {
namespace {

namespace fs = std::filesystem;

#ifdef ZENTOR_WITH_REPORTS

// Maps the --by word to a chart kind. Any other word gives nullopt, which runChart turns into an
// error naming the four accepted words.
std::optional<logic::SalesChartKind> kindOption(const std::string& by) {
  if (by == "month") return logic::SalesChartKind::kMonths;
  if (by == "agr") return logic::SalesChartKind::kArticleGroups;
  if (by == "kgr") return logic::SalesChartKind::kCustomerGroups;
  if (by == "kunden") return logic::SalesChartKind::kCustomers;
  return std::nullopt;
}

int runChart(const Invocation& inv) {
  const auto png = inv.args.value("png");
  const auto pdf = inv.args.value("pdf");
  // Exactly one of --png and --pdf must be given, and with a non-empty path. If both or neither
  // are given, the two has_value() results are equal and the check fails.
  if (png.has_value() == pdf.has_value() || (png && png->empty()) || (pdf && pdf->empty())) {
    return inv.fail("chart umsatz needs either --png OUT.png or --pdf OUT.pdf");
  }
  const auto year = inv.args.value("year");
  if (!year) return inv.fail("chart umsatz needs --year YYYY");
  // Without --by the monthly chart is drawn.
  const std::string by = inv.args.value("by").value_or("month");
  const auto kind = kindOption(by);
  if (!kind) return inv.fail("--by " + by + ": expected month, agr, kgr or kunden");

  // The headless GUI is created before the company is opened and lives until runChart returns,
  // covering the rendering below.
  HeadlessGui gui(true);  // Qt Charts draws with the widget library
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "chart umsatz", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  const auto years = logic::salesYears(ctx);
  // The year is compared as text against the years that have a sales table, so it must match
  // exactly as salesYears lists it.
  if (std::find(years.begin(), years.end(), *year) == years.end()) {
    return inv.fail("there is no sales table for the year " + *year + " (UMS" + *year + ".DBF)");
  }
  // The period defaults to the whole year; --brutto switches the amounts from net to gross.
  logic::SalesChartRequest request{*year, logic::salesYearStart(*year), logic::salesYearEnd(*year),
                                   inv.args.has("brutto") ? logic::SalesAmount::kGross : logic::SalesAmount::kNet};
  // --from-date and --to-date each overwrite their end of the period through a pointer into
  // request. A date that does not parse, or that parses to an empty date, is refused.
  for (const auto& [option, slot] : {std::pair{"from-date", &request.from}, {"to-date", &request.to}}) {
    if (auto text = inv.args.value(option)) {
      const auto d = base::parseDate(*text);
      if (!d || d->empty())
        return inv.fail("--" + std::string(option) + " " + *text + ": expected a date as DD.MM.YYYY");
      *slot = *d;
    }
  }
  // The shared input checks run first, so their messages match the window's; the ordering check
  // after them covers a period given backwards.
  const auto problem = logic::checkSalesInput(*year, request.from, request.to, true, true);
  if (problem != logic::SalesInputProblem::kNone) return inv.fail(logic::salesInputMessage(problem));
  if (request.to < request.from) return inv.fail("the period ends before it starts");

  auto overview = logic::computeSalesOverview(ctx, request);
  if (!overview.ok()) return inv.fail("cannot read the sales: " + overview.status().toString());
  const report::Document doc = logic::salesChartDocument(overview.value(), {*kind}, company->globals().gcFirma);
  const dbf::Status written =
      png ? report::qt::writePngPage(doc, 0, *png) : report::qt::writePdf(doc, *pdf, logic::salesChartTitle(*kind));
  if (!written.ok()) return inv.fail("cannot write " + (png ? *png : *pdf) + ": " + written.toString());

  // The figures are written only after the picture was written, so standard output stays empty
  // when the file could not be written.
  const logic::FigureTable t = logic::salesChartFigures(overview.value(), *kind);
  const auto line = [&inv](const std::vector<std::string>& cells) {
    // Cells are joined with " | ", so ["Monat", "2023"] prints as "Monat | 2023".
    for (size_t i = 0; i < cells.size(); ++i) inv.out << (i == 0 ? "" : " | ") << cells[i];
    inv.out << '\n';
  };
  line(t.heading);
  for (const auto& row : t.rows) line(row);
  inv.out << logic::salesChartTitle(*kind) << ", " << logic::salesPeriodText(request) << ", written to "
          << (png ? *png : *pdf) << '\n';
  return kExitOk;
}

#else

// In a build without the renderer the command still exists, but it always fails with status 2 and
// says why.
int runChart(const Invocation& inv) {
  return inv.fail("this zentorctl was built without the chart renderer (configure with -DZENTOR_GUI=ON)");
}

#endif

}  // namespace

// The command takes no positional arguments. It includes yesOption() because it opens the company,
// which may need a data conversion.
std::vector<Command> chartCommands() {
  return {{"chart umsatz",
           "",
           "the sales charts of \"Umsatzübersicht\" (by month against the year before, by article or "
           "customer group, the ten largest customers) as PNG or PDF",
           0,
           0,
           {
               {"year", "YYYY", "the year of the sales table (required)"},
               {"by", "month|agr|kgr|kunden", "which chart (default: month)"},
               {"from-date", "DD.MM.YYYY", "start of the period (default: 1 January of the year)"},
               {"to-date", "DD.MM.YYYY", "end of the period (default: 31 December of the year)"},
               {"brutto", "", "gross amounts (default: net)"},
               {"png", "OUT.png", "write the page as a PNG"},
               {"pdf", "OUT.pdf", "write the page as a PDF"},
               yesOption(),
           },
           runChart}};
}

}  // namespace zentor::cli
