// The sales lists of one year and the choices of their dialog: which report file a mode prints,
// what its from/to lists offer and which report variables carry the range.
//
// The program sums and groups nothing here: the report file of the mode selects the postings of
// the period and the range, groups and totals them. Condensed ("V...") and detailed ("D...")
// lists of one kind differ only in their report file, so they share everything below.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/status.h"
#include "dbf/value.h"
#include "logic/context.h"
#include "logic/rules.h"

namespace zentor::report {
class RpReport;
}

namespace zentor::logic {

// What the from/to lists of a mode hold.
enum class SalesRange {
  kArticleGroup,   // AGR in AGRNR order: "07 Beschläge", value AGRNR
  kCustomerGroup,  // KGR in KGRNR order, the same form
  kArticle,        // ART in ARTNR order: "1008 Schraube M4", value ARTNR
  kCustomer,       // KND in KNDNR order: "151 Schneider", value KNDNR
  kOrder,          // the order numbers of the year's postings
};

struct SalesMode {
  std::string_view name;  // also the report file's name without ".RPT"
  SalesRange range;
  std::string_view fromCaption, toCaption;
  // The report variables of the range: the entries' values, numbers for every list. Empty for
  // the export, which prints nothing.
  std::string_view fromVariable, toVariable;
  // Articles and customers also hand over the entries' display texts, for the page heading: a
  // number alone does not tell the reader which article the range starts with. Empty otherwise.
  std::string_view fromTextVariable, toTextVariable;
  std::string_view title;   // of the preview
  bool exportFile = false;  // EXCEL: writes UMSAETZE.DAT instead of printing
};

// The eleven modes of the dialog, the ten lists first, condensed before detailed.
const std::vector<SalesMode>& salesModes();
// The mode of that name; nullptr for any other name.
const SalesMode* findSalesMode(std::string_view name);

// One entry of a from/to list.
struct SalesEntry {
  std::string text;
  double value = 0;
  friend bool operator==(const SalesEntry&, const SalesEntry&) = default;
};

// The entries of a mode's lists. The master tables are read first to last in their order; the
// order numbers come from GETUMSAUFTRAEGE of `year` (which runs the pending events). Articles and
// customers show their number before their name: the range runs over the numbers, and two
// customers of one name must be told apart.
std::vector<SalesEntry> salesEntries(const Context& ctx, const SalesMode& mode, const std::string& year);

// The years with a sales table, as the dialog offers them (the last one is preselected).
std::vector<std::string> salesYears(const Context& ctx);
// 1 January and 31 December of `year`; empty dates when it is no four-digit year.
dbf::Date salesYearStart(const std::string& year);
dbf::Date salesYearEnd(const std::string& year);

// Why the dialog refuses to print; the checks run in this order.
enum class SalesInputProblem {
  kNone,
  kPeriodOutsideYear,  // a date of the period lies in another year than the chosen one
  kIncomplete,         // a list has no chosen entry, or there is no year (no sales table at all)
};
SalesInputProblem checkSalesInput(const std::string& year, dbf::Date from, dbf::Date to, bool fromChosen,
                                  bool toChosen);
// The German sentence of an error box for a problem ("" for kNone), and the box's title.
std::string salesInputMessage(SalesInputProblem problem);
inline constexpr std::string_view kSalesTitle = "Ausdruck Umsätze";

// The report's tables: GETDBFARR and the year's sales table as "Ums". A missing index file of
// the sales table is built first by opening the table once; the status says when that failed
// (the list is still returned, the report then does without the index).
std::vector<ReportTable> salesReportTables(const Context& ctx, const std::string& year, dbf::Status* status = nullptr);

// What a list prints.
struct SalesListRequest {
  const SalesMode* mode = nullptr;
  std::string year;
  dbf::Date from, to;
  SalesEntry fromEntry, toEntry;
  std::string company;  // gcFirma, for the page heading
};

struct SalesListResult {
  enum class Outcome {
    kOutput,        // the preview was shown
    kNoReport,      // the report file is missing or does not load: nothing shown, no message
    kOutputFailed,  // the report loaded but could not be laid out or shown
  };
  Outcome outcome = Outcome::kOutput;
  dbf::Status status;  // the engine's detail for kNoReport and kOutputFailed, for logs
};

// Opens program directory + mode + ".RPT" on `report` with the data directory and `tables`, sets
// cFirma, dVonDatum, dBisDatum, the mode's range variables (the entries' values) and, for articles
// and customers, their text variables (the entries' texts), and previews it with the mode's
// name, name + ".PRN", its title and "Bericht in Bearbeitung...". Closes the report in any case.
SalesListResult printSalesList(report::RpReport& report, const Context& ctx, void* owner,
                               const SalesListRequest& request, const std::vector<ReportTable>& tables);

}  // namespace zentor::logic
