// zentorctl list VUMSAGR ... DUMSAUF and zentorctl export umsaetze: the sales lists and the sales
// file of the dialog "Ausdruck Umsätze", with the dialog's choices as options and its defaults
// when they are left out (the last year with a sales table, that whole year, every entry of the
// from/to lists). The lists go to a PDF instead of the preview; the file goes where the dialog
// writes it.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "base/format.h"
#include "base/strings.h"
#include "command.h"
#include "company_ctx.h"
#include "exports/sales_file.h"
#include "logic/sales_lists.h"

#ifdef ZENTOR_WITH_REPORTS
#include "headless_gui.h"
#include "report/qt/qtoutput.h"
#include "report/qt/qtrender.h"
#include "report/rpreport.h"
#endif

namespace zentor::cli {
namespace {

namespace fs = std::filesystem;

// What the dialog's controls would hold, from the options and the dialog's defaults.
struct Choices {
  std::string year;
  dbf::Date from, to;
  std::optional<logic::SalesEntry> fromEntry, toEntry;
};

std::optional<dbf::Date> dateOption(const Invocation& inv, std::string_view name, dbf::Date fallback, int* status) {
  const auto text = inv.args.value(name);
  if (!text) return fallback;
  const auto d = base::parseDate(*text);
  if (!d || d->empty()) {
    *status = inv.fail("--" + std::string(name) + " " + *text + ": expected a date as DD.MM.YYYY");
    return std::nullopt;
  }
  return *d;
}

// An entry named on the command line: by its value (a group, article, customer or order number)
// or by its text (a surname, an article text, "07 Beschläge"), case-blind.
std::optional<logic::SalesEntry> findEntry(const std::vector<logic::SalesEntry>& entries, const std::string& given) {
  const std::string wanted(base::trim(given));
  for (const auto& e : entries) {
    if (base::allDigits(wanted) && !wanted.empty() && e.value == std::stod(wanted)) return e;
  }
  for (const auto& e : entries) {
    if (base::upperUtf8(base::trim(e.text)) == base::upperUtf8(wanted)) return e;
  }
  return std::nullopt;
}

// Fills the choices like the dialog's SETUP (year, dates) and the options; the from/to entries
// only for modes that have lists (`mode`), first and last by default. The lists name their dates
// --from-date/--to-date, since --from/--to choose their entries; the export has no entries.
int readChoices(const Invocation& inv, const logic::Context& ctx, const logic::SalesMode* mode,
                std::string_view fromDate, std::string_view toDate, Choices* c,
                std::vector<logic::SalesEntry>* entries) {
  const std::vector<std::string> years = logic::salesYears(ctx);
  if (auto y = inv.args.value("year")) {
    if (std::find(years.begin(), years.end(), *y) == years.end()) {
      return inv.fail("there is no sales table for the year " + *y + " (UMS" + *y + ".DBF)");
    }
    c->year = *y;
  } else if (!years.empty()) {
    c->year = years.back();
  }
  int status = kExitOk;
  const auto from = dateOption(inv, fromDate, logic::salesYearStart(c->year), &status);
  if (!from) return status;
  const auto to = dateOption(inv, toDate, logic::salesYearEnd(c->year), &status);
  if (!to) return status;
  c->from = *from;
  c->to = *to;
  if (mode == nullptr) return kExitOk;

  *entries = logic::salesEntries(ctx, *mode, c->year);
  for (const auto& [option, slot, last] : {std::tuple{"from", &c->fromEntry, false}, {"to", &c->toEntry, true}}) {
    if (auto given = inv.args.value(option)) {
      *slot = findEntry(*entries, *given);
      if (!*slot) return inv.fail("--" + std::string(option) + " " + *given + ": no such entry in the list");
    } else if (!entries->empty()) {
      *slot = last ? entries->back() : entries->front();
    }
  }
  return kExitOk;
}

// The dialog's two checks, with its German messages.
int checkChoices(const Invocation& inv, const Choices& c, bool withLists) {
  const auto problem = logic::checkSalesInput(c.year, c.from, c.to, !withLists || c.fromEntry.has_value(),
                                              !withLists || c.toEntry.has_value());
  if (problem == logic::SalesInputProblem::kNone) return kExitOk;
  return inv.fail(logic::salesInputMessage(problem));
}

#ifdef ZENTOR_WITH_REPORTS

// The preview, written as a PDF (and PNG pages); remembers how many pages it wrote.
class ListPdfOutput : public report::qt::PdfOutput {
 public:
  ListPdfOutput(std::string pdf, std::optional<std::string> pngDir)
      : PdfOutput(fs::path(pdf).parent_path().string()), pdf_(std::move(pdf)), pngDir_(std::move(pngDir)) {}
  dbf::Status preview(void*, const report::Document& doc, const report::OutputTexts& texts) override {
    if (auto s = report::qt::writePdf(doc, pdf_, texts.title); !s.ok()) return s;
    pages = doc.pages.size();
    if (pngDir_) {
      auto written = report::qt::writePngPages(doc, (fs::path(*pngDir_) / fs::path(pdf_).stem()).string());
      if (!written.ok()) return written.status();
      pngs = std::move(written.value());
    }
    return dbf::Status::OK();
  }
  size_t pages = 0;
  std::vector<std::string> pngs;

 private:
  std::string pdf_;
  std::optional<std::string> pngDir_;
};

int runList(const Invocation& inv, const logic::SalesMode& mode) {
  const std::optional<std::string> pdf = inv.args.value("pdf");
  if (!pdf || pdf->empty()) return inv.fail("list needs --pdf OUT.pdf");
  const std::optional<std::string> pngDir = inv.args.value("png");
  if (pngDir) {
    std::error_code ec;
    fs::create_directories(*pngDir, ec);
    if (ec) return inv.fail("cannot create " + *pngDir + ": " + ec.message());
  }

  HeadlessGui gui;  // before the output, whose font metrics need it
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "list", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();

  Choices c;
  std::vector<logic::SalesEntry> entries;
  if (int s = readChoices(inv, ctx, &mode, "from-date", "to-date", &c, &entries); s != kExitOk) return s;
  if (int s = checkChoices(inv, c, true); s != kExitOk) return s;

  dbf::Status indexStatus;
  const auto tables = logic::salesReportTables(ctx, c.year, &indexStatus);
  if (!indexStatus.ok()) return inv.fail("cannot open UMS" + c.year + ": " + indexStatus.toString());
  const logic::SalesListRequest request{
      &mode, c.year, c.from, c.to, *c.fromEntry, *c.toEntry, company->globals().gcFirma};
  ListPdfOutput output(*pdf, pngDir);
  report::RpReport rpt(output);
  const logic::SalesListResult r = logic::printSalesList(rpt, ctx, nullptr, request, tables);
  using Outcome = logic::SalesListResult::Outcome;
  if (r.outcome == Outcome::kNoReport) return inv.fail("report cannot be loaded: " + r.status.toString());
  if (r.outcome == Outcome::kOutputFailed) return inv.fail("report cannot be written: " + r.status.toString());
  inv.out << output.pages << (output.pages == 1 ? " page" : " pages") << " written to " << *pdf << '\n';
  for (const std::string& p : output.pngs) inv.out << p << '\n';
  return kExitOk;
}

#else

int runList(const Invocation& inv, const logic::SalesMode&) {
  return inv.fail("this zentorctl was built without the report renderer (configure with -DZENTOR_GUI=ON)");
}

#endif

// The command table keeps plain function pointers, so each list gets its own entry point.
template <size_t I>
int runListNo(const Invocation& inv) {
  return runList(inv, logic::salesModes()[I]);
}

// "--orders FROM TO": the option carries FROM, TO is the command's one positional argument.
int runExport(const Invocation& inv) {
  const auto fromOrder = inv.args.value("orders");
  if (fromOrder.has_value() != (inv.args.positional.size() == 1)) {
    return inv.fail("--orders takes two order numbers: --orders FROM TO");
  }
  uint32_t lo = 0, hi = 99999999;
  if (fromOrder) {
    const std::string& toOrder = inv.args.positional[0];
    if (!base::allDigits(*fromOrder) || !base::allDigits(toOrder) || fromOrder->empty() || toOrder.empty() ||
        fromOrder->size() > 8 || toOrder.size() > 8) {
      return inv.fail("--orders " + *fromOrder + " " + toOrder + ": expected two order numbers of up to 8 digits");
    }
    lo = static_cast<uint32_t>(std::stoul(*fromOrder));
    hi = static_cast<uint32_t>(std::stoul(toOrder));
  }

  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "export umsaetze", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  Choices c;
  std::vector<logic::SalesEntry> unused;
  if (int s = readChoices(inv, ctx, nullptr, "from", "to", &c, &unused); s != kExitOk) return s;
  if (!inv.args.has("year")) return inv.fail("export umsaetze needs --year YYYY");
  if (int s = checkChoices(inv, c, false); s != kExitOk) return s;

  dbf::Status indexStatus;
  (void)logic::salesReportTables(ctx, c.year, &indexStatus);  // builds a missing index, like the dialog
  exports::SalesFileOptions options;
  options.year = c.year;
  options.from = c.from;
  options.to = c.to;
  options.fromOrder = lo;
  options.toOrder = hi;
  auto r = exports::writeSalesFile(ctx, options);
  if (!r.ok()) return inv.fail("cannot write " + exports::salesFilePath(ctx) + ": " + r.status().toString());
  inv.out << r.value().lines << (r.value().lines == 1 ? " posting" : " postings") << " written to "
          << r.value().files.front() << '\n';
  return kExitOk;
}

}  // namespace

std::vector<Command> salesCommands() {
  static const std::vector<OptionSpec> listOptions = {
      {"year", "YYYY", "the year of the sales table (default: the last one found)"},
      {"from-date", "DD.MM.YYYY", "start of the period (default: 1 January of the year)"},
      {"to-date", "DD.MM.YYYY", "end of the period (default: 31 December of the year)"},
      {"from", "X", "first entry of the range: its number or its text (default: the first)"},
      {"to", "Y", "last entry of the range: its number or its text (default: the last)"},
      {"pdf", "OUT.pdf", "the PDF to write (required)"},
      {"png", "DIR", "also writes every page as DIR/<pdf name>-<n>.png"},
      yesOption(),
  };
  using Runner = int (*)(const Invocation&);
  static const Runner runners[] = {runListNo<0>, runListNo<1>, runListNo<2>, runListNo<3>, runListNo<4>,
                                   runListNo<5>, runListNo<6>, runListNo<7>, runListNo<8>, runListNo<9>};
  // The words must outlive the table: they are views.
  static const std::vector<std::string> words = [] {
    std::vector<std::string> w;
    for (size_t i = 0; i < 10; ++i) w.push_back("list " + std::string(logic::salesModes()[i].name));
    return w;
  }();
  static const std::vector<std::string> summaries = [] {
    std::vector<std::string> s;
    for (size_t i = 0; i < 10; ++i) {
      const auto& m = logic::salesModes()[i];
      s.push_back("the sales list \"" + std::string(m.title) + "\" (" +
                  (m.name[0] == 'V' ? "verdichtet" : "detailliert") + ") of a year and period as PDF");
    }
    return s;
  }();
  std::vector<Command> cmds;
  for (size_t i = 0; i < 10; ++i) cmds.push_back({words[i], "", summaries[i], 0, 0, listOptions, runners[i]});
  cmds.push_back({"export umsaetze",
                  "",
                  "writes UMSAETZE.DAT into the program directory: the year's postings of the period and order "
                  "range",
                  0,
                  1,
                  {{"year", "YYYY", "the year of the sales table (required)"},
                   {"from", "DD.MM.YYYY", "start of the period (default: 1 January)"},
                   {"to", "DD.MM.YYYY", "end of the period (default: 31 December)"},
                   {"orders", "FROM TO", "the order range, both included (default: every order)"},
                   yesOption()},
                  runExport});
  return cmds;
}

}  // namespace zentor::cli
