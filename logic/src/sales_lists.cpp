#include "logic/sales_lists.h"

#include "base/format.h"
#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "os/files.h"
#include "report/rpreport.h"

namespace zentor::logic {

using dbf::Value;

const std::vector<SalesMode>& salesModes() {
  using R = SalesRange;
  static const std::vector<SalesMode> modes = [] {
    struct Kind {
      std::string_view condensed, detailed;
      R range;
      std::string_view from, to, fromVar, toVar, title;
      std::string_view fromText = {}, toText = {};
    };
    const Kind kinds[] = {
        {"VUMSAGR", "DUMSAGR", R::kArticleGroup, "von Artikelgruppe", "bis Artikelgruppe", "nVonGruppe", "nBisGruppe",
         "Umsätze nach Artikelgruppen"},
        {"VUMSKGR", "DUMSKGR", R::kCustomerGroup, "von Kundengruppe", "bis Kundengruppe", "nVonGruppe", "nBisGruppe",
         "Umsätze nach Kundengruppen"},
        {"VUMSART", "DUMSART", R::kArticle, "von Artikel", "bis Artikel", "nVonArtikel", "nBisArtikel",
         "Umsätze nach Artikel", "cVonTxt", "cBisTxt"},
        {"VUMSKND", "DUMSKND", R::kCustomer, "von Kunde", "bis Kunde", "nVonKunde", "nBisKunde", "Umsätze nach Kunden",
         "cVonZuname", "cBisZuname"},
        {"VUMSAUF", "DUMSAUF", R::kOrder, "von Auftrag", "bis Auftrag", "nVonAuftrag", "nBisAuftrag",
         "Umsätze nach Aufträgen"},
    };
    std::vector<SalesMode> out;
    for (bool detailed : {false, true}) {
      for (const Kind& k : kinds) {
        out.push_back({detailed ? k.detailed : k.condensed, k.range, k.from, k.to, k.fromVar, k.toVar, k.fromText,
                       k.toText, k.title});
      }
    }
    out.push_back({"EXCEL", R::kOrder, "von Auftrag", "bis Auftrag", "", "", "", "", "", true});
    return out;
  }();
  return modes;
}

const SalesMode* findSalesMode(std::string_view name) {
  for (const SalesMode& m : salesModes()) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

namespace {

// "07 Beschläge": the group number as two digits, one blank, the text as stored.
std::string groupText(const dbf::Table& t, const char* numberField) {
  return base::zeroPadded(static_cast<long long>(t.getNumber(numberField)), 2) + " " +
         std::string(base::trimRight(t.getString("TXT")));
}

template <class Table>
std::vector<SalesEntry> readEntries(const Context& ctx, const char* tag, const char* numberField, const char* textField,
                                    bool group) {
  std::vector<SalesEntry> out;
  Table t(ctx.env);
  if (!t.ok() || !t->selectTag(tag).ok()) return out;
  for (auto s = t->goTop(); s.ok() && !t->eof(); s = t->skip(1)) {
    const double value = t->getNumber(numberField);
    out.push_back(
        {group ? groupText(t.table(), numberField)
               : base::formatNumber(value, 0, false) + " " + std::string(base::trimRight(t->getString(textField))),
         value});
  }
  t.close().ignoreError();  // read only: nothing to lose
  return out;
}

}  // namespace

std::vector<SalesEntry> salesEntries(const Context& ctx, const SalesMode& mode, const std::string& year) {
  switch (mode.range) {
    case SalesRange::kArticleGroup:
      return readEntries<data::DBAGR>(ctx, "AGRNR", "AGRNR", "TXT", true);
    case SalesRange::kCustomerGroup:
      return readEntries<data::DBKGR>(ctx, "KGRNR", "KGRNR", "TXT", true);
    case SalesRange::kArticle:
      return readEntries<data::DBART>(ctx, "ARTNR", "ARTNR", "TXT", false);
    case SalesRange::kCustomer:
      return readEntries<data::DBKND>(ctx, "KNDNR", "KNDNR", "ZUNAME", false);
    case SalesRange::kOrder: {
      std::vector<SalesEntry> out;
      if (year.empty()) return out;
      // Offered as no entries: the list run itself opens the sales table and says why it cannot.
      const auto orders = GETUMSAUFTRAEGE(ctx, year);
      if (!orders.ok()) return out;
      for (uint32_t n : orders.value()) out.push_back({std::to_string(n), static_cast<double>(n)});
      return out;
    }
  }
  return {};
}

std::vector<std::string> salesYears(const Context& ctx) { return data::GETUMSARR(ctx.env); }

namespace {

int yearNumber(const std::string& year) { return year.size() == 4 && base::allDigits(year) ? std::stoi(year) : 0; }

}  // namespace

dbf::Date salesYearStart(const std::string& year) {
  const int y = yearNumber(year);
  return y == 0 ? dbf::Date() : dbf::Date::fromYmd(y, 1, 1);
}

dbf::Date salesYearEnd(const std::string& year) {
  const int y = yearNumber(year);
  return y == 0 ? dbf::Date() : dbf::Date::fromYmd(y, 12, 31);
}

SalesInputProblem checkSalesInput(const std::string& year, dbf::Date from, dbf::Date to, bool fromChosen,
                                  bool toChosen) {
  // An empty date counts as year 0, like an empty year: with no sales table at all the period
  // check passes and the empty lists are what the user is told about.
  const int y = yearNumber(year);
  const auto yearOf = [](dbf::Date d) { return d.empty() ? 0 : d.year(); };
  if (yearOf(from) != y || yearOf(to) != y) return SalesInputProblem::kPeriodOutsideYear;
  // Without a year there is no sales table to print from, whatever the lists hold (the group
  // lists are filled without one).
  if (!fromChosen || !toChosen || y == 0) return SalesInputProblem::kIncomplete;
  return SalesInputProblem::kNone;
}

std::string salesInputMessage(SalesInputProblem problem) {
  switch (problem) {
    case SalesInputProblem::kNone:
      return {};
    case SalesInputProblem::kPeriodOutsideYear:
      return "Zeitraum muß im gewählten Jahr liegen";
    case SalesInputProblem::kIncomplete:
      return "Noch nicht alle Werte eingegeben";
  }
  return {};
}

std::vector<ReportTable> salesReportTables(const Context& ctx, const std::string& year, dbf::Status* status) {
  const std::string stem = "UMS" + year;
  if (!os::existsIgnoringCase(ctx.env.dataDir, stem + ".CDX")) {
    // The table class builds a missing index when it opens the table.
    data::DBUMS ums(ctx.env, true, false, nullptr, 0, year);
    if (status) *status = ums.ok() ? dbf::Status::OK() : ums.status();
    ums.close().ignoreError();  // opened only to build the index
  }
  std::vector<ReportTable> tables = GETDBFARR(ctx);
  tables.push_back({"Ums", ctx.env.dataDir + stem + ".DBF", ctx.env.dataDir + stem + ".CDX"});
  return tables;
}

SalesListResult printSalesList(report::RpReport& report, const Context& ctx, void* owner,
                               const SalesListRequest& request, const std::vector<ReportTable>& tables) {
  using Outcome = SalesListResult::Outcome;
  SalesListResult result;
  const SalesMode& mode = *request.mode;
  const std::string name(mode.name);
  std::vector<report::TableEntry> entries;
  for (const ReportTable& t : tables) entries.push_back({t.alias, t.file, t.index});
  report.Init(owner, data::reportFile(ctx.env, name + ".RPT"), ctx.env.dataDir, entries);
  if (!report.IsValid()) {
    result.outcome = Outcome::kNoReport;  // no message: the report files are the administrator's business
    result.status = report.lastStatus();
  } else {
    report.SetVariableValue("cFirma", Value(request.company));
    report.SetVariableValue("dVonDatum", Value(request.from));
    report.SetVariableValue("dBisDatum", Value(request.to));
    // The range is the entries' values: a report that compared their texts would take in what
    // sorts between two names, not what lies between two numbers.
    report.SetVariableValue(std::string(mode.fromVariable), Value(request.fromEntry.value));
    report.SetVariableValue(std::string(mode.toVariable), Value(request.toEntry.value));
    if (!mode.fromTextVariable.empty()) {
      report.SetVariableValue(std::string(mode.fromTextVariable), Value(request.fromEntry.text));
      report.SetVariableValue(std::string(mode.toTextVariable), Value(request.toEntry.text));
    }
    const dbf::Status out =
        report.PrintPreview(name, name + ".PRN", std::string(mode.title), "Bericht in Bearbeitung...");
    if (!out.ok()) {
      result.outcome = Outcome::kOutputFailed;
      result.status = out;
    }
  }
  report.Close();
  return result;
}

}  // namespace zentor::logic
