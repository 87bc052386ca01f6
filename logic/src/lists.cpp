/*
 * Builds the entries the list dialog offers, picks a report file and title for each subject, mode
 * and option, turns the chosen range into a ReportCall of seek and while expressions, and runs
 * that call on a report object. Labels and mailing get no report file; their substitute objects
 * take the range back out of the calls a report receives. CustomerRangeReport keeps what SetIndex,
 * SeekExpression and WhileExpression hand it. EtiketteReport copies the customers in that range
 * into a temporary table, after one empty record per used label. It then prints ETIKETTE.RPT on
 * that table and removes the file. forEachCustomer walks the customer table within such a range.
 */
#include "logic/lists.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/strings.h"
#include "base/value.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/rules.h"
#include "logic/texts.h"

namespace zentor::logic {
namespace {

std::string twoDigits(int n) {
  char buf[16];
  // Group 2 gives "02"; a number above 99 keeps all its digits.
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

// Entries of a group table: "02 Holz" for group 2.
template <class GroupTable>
std::vector<ListEntry> groupEntries(const Context& ctx, const char* numberField, const char* tag) {
  std::vector<ListEntry> out;
  GroupTable t(ctx.env, true, true);
  // A table that does not open or lacks the tag gives an empty list.
  if (!t.ok() || !t->selectTag(tag).ok()) return out;
  t->eval([&](dbf::Table& g) {
     const int n = static_cast<int>(g.getNumber(numberField));
     // The text shows the padded number and name; the value carries the plain number for the
     // range.
     out.push_back({twoDigits(n) + " " + g.getString("TXT"), dbf::Value(n)});
     if (ctx.pendingEvents) ctx.pendingEvents();
     return true;
   }).ignoreError();  // the entries read so far; a damaged table is the reindex dialog's business
  return out;
}

template <class Table>
std::vector<ListEntry> fieldEntries(const Context& ctx, const char* field, const char* tag) {
  std::vector<ListEntry> out;
  Table t(ctx.env, true, true);
  if (!t.ok() || !t->selectTag(tag).ok()) return out;
  t->eval([&](dbf::Table& r) {
     std::string v = r.getString(field);
     out.push_back({v, dbf::Value(v)});
     if (ctx.pendingEvents) ctx.pendingEvents();
     return true;
   }).ignoreError();  // as above
  return out;
}

// The number in ten places with its spaces trimmed, so 5 gives "5", a bare literal for the while
// condition.
std::string digits(const dbf::Value& v) { return std::string(base::trim(dbf::dbaseStr(v.number(), 10))); }

}  // namespace

std::optional<ListMode> listModeFromName(std::string_view name) {
  const std::string n = base::upperAscii(name);
  // The name compares in upper case; an empty name means master data, and an unknown one gives no
  // mode.
  if (n.empty() || n == "STAMMDATEN") return ListMode::kStammdaten;
  if (n == "UMSATZ") return ListMode::kUmsatz;
  if (n == "ETIKETTEN") return ListMode::kEtiketten;
  if (n == "MAILING") return ListMode::kMailing;
  return std::nullopt;
}

std::vector<ListEntry> listEntries(const Context& ctx, ListSubject subject, ListOption option) {
  if (subject == ListSubject::kArticles) {
    if (option == ListOption::kGroup) return groupEntries<data::DBAGR>(ctx, "AGRNR", "AGRNR");
    if (option == ListOption::kName) return fieldEntries<data::DBART>(ctx, "TXT", "TXT");
    // Articles offer only groups and names; any other option gives no entries.
    return {};
  }
  switch (option) {
    case ListOption::kGroup:
      return groupEntries<data::DBKGR>(ctx, "KGRNR", "KGRNR");
    case ListOption::kName:
      return fieldEntries<data::DBKND>(ctx, "ZUNAME", "ZUNAME");
    case ListOption::kPostcode:
      return fieldEntries<data::DBKND>(ctx, "PLZ", "PLZ");
  }
  return {};
}

ListReportFile listReportFile(ListSubject subject, ListMode mode, ListOption option) {
  const bool sales = mode == ListMode::kUmsatz;
  if (subject == ListSubject::kArticles) {
    if (option == ListOption::kGroup) {
      return sales ? ListReportFile{"ARTUMGRP.RPT", "Artikelumsätze nach Gruppen"}
                   : ListReportFile{"ARTSTGRP.RPT", "Artikel nach Gruppen"};
    }
    // For articles every option but the group one, postcode included, gets the name report.
    return sales ? ListReportFile{"ARTUMTXT.RPT", "Artikelumsätze nach Bezeichnung"}
                 : ListReportFile{"ARTSTTXT.RPT", "Artikel nach Bezeichnung"};
  }
  switch (option) {
    case ListOption::kGroup:
      return sales ? ListReportFile{"KNDUMGRP.RPT", "Kundenumsätze nach Gruppen"}
                   : ListReportFile{"KNDSTGRP.RPT", "Kunden nach Gruppen"};
    case ListOption::kName:
      return sales ? ListReportFile{"KNDUMTXT.RPT", "Kundenumsätze nach Namen"}
                   : ListReportFile{"KNDSTTXT.RPT", "Kunden nach Namen"};
    case ListOption::kPostcode:
      // The postcode list is the name list in another order.
      return sales ? ListReportFile{"KNDUMTXT.RPT", "Kundenumsätze nach Postleitzahlen"}
                   : ListReportFile{"KNDSTTXT.RPT", "Kunden nach Postleitzahlen"};
  }
  // Reached only for an option outside the three listed.
  return {};
}

ReportCall listReportCall(const Context& ctx, const ListChoice& choice, const std::string& companyName) {
  ReportCall call;
  const bool labels = choice.mode == ListMode::kEtiketten || choice.mode == ListMode::kMailing;
  std::string title;
  if (labels) {
    const bool mailing = choice.mode == ListMode::kMailing;
    const std::string name = mailing ? "MAILING" : "ETIKETTE";
    // The substitute objects take the name where a report takes its file: it names their output.
    call.reportPath = name;
    call.directory = ctx.env.programDir;
    // Report name, output file name, window title and progress text, in that order.
    call.texts = {name, name + ".PRN", mailing ? "Mailing" : "Etikettendruck", "Bericht in Bearbeitung..."};
    title = call.texts.title;
  } else {
    const ListReportFile f = listReportFile(choice.subject, choice.mode, choice.option);
    // Drops the four-character extension: "KNDUMGRP.RPT" gives "KNDUMGRP".
    const std::string name = f.file.substr(0, f.file.size() - 4);
    call.reportPath = data::reportFile(ctx.env, f.file);
    call.directory = choice.subject == ListSubject::kArticles ? ctx.env.dataDir : ctx.env.programDir;
    call.texts = {name, name + ".PRN", f.title, "Bericht in Bearbeitung..."};
    title = f.title;
  }
  call.variables.emplace_back("cFirma", dbf::Value(companyName));

  // A numeric bound has no text; the text bounds are used only by the name and postcode options.
  const std::string fromText = choice.from.value.isNumeric() ? std::string() : choice.from.value.text();
  const std::string toText = choice.to.value.isNumeric() ? std::string() : choice.to.value.text();
  if (choice.subject == ListSubject::kArticles) {
    if (choice.option == ListOption::kGroup) {
      // The group key is the number right-aligned in two places and quoted, while the end is
      // compared as a bare number.
      call.seek = QUOTE(dbf::dbaseStr(choice.from.value.number(), 2));
      call.whileCondition = "Art.Agrnr<=" + digits(choice.to.value);
    } else {
      // Names compare in upper case on both sides: the seek key is upper-cased and the condition
      // applies upper() to the field.
      call.seek = QUOTE(base::upperUtf8(fromText));
      call.whileCondition = "upper(Art.Txt)<=" + QUOTE(base::upperUtf8(toText));
    }
    // Article calls set no index or sort order, so the report keeps its own.
    return call;
  }
  switch (choice.option) {
    case ListOption::kName:
      call.variables.emplace_back("cHeader", dbf::Value(title));
      call.indexAlias = "KND";
      call.indexTag = "ZUNAME";
      call.sortOrder = "Knd.Zuname";
      call.seek = QUOTE(base::upperUtf8(fromText));
      call.whileCondition = "upper(Knd.Zuname)<=" + QUOTE(base::upperUtf8(toText));
      break;
    case ListOption::kGroup:
      call.indexAlias = "KND";
      call.indexTag = "KGRNR";
      call.sortOrder = "Knd.Kgrnr";
      call.seek = QUOTE(dbf::dbaseStr(choice.from.value.number(), 2));
      call.whileCondition = "Knd.Kgrnr<=" + digits(choice.to.value);
      break;
    case ListOption::kPostcode:
      call.variables.emplace_back("cHeader", dbf::Value(title));
      call.indexAlias = "KND";
      call.indexTag = "PLZ";
      call.sortOrder = "Knd.Plz";
      // Postcodes are sought and compared as typed, without upper case.
      call.seek = QUOTE(fromText);
      call.whileCondition = "Knd.Plz<=" + QUOTE(toText);
      break;
  }
  return call;
}

ListOutcome runListReport(report::RpReport& report, void* owner, const ReportCall& call, const Context& ctx) {
  std::vector<report::TableEntry> tables;
  // Every report gets the same tables, from GETDBFARR.
  for (const ReportTable& t : GETDBFARR(ctx)) tables.push_back({t.alias, t.file, t.index});
  report.Init(owner, call.reportPath, call.directory, tables);
  ListOutcome outcome = ListOutcome::kNoReport;
  // A report that is not valid gives kNoReport and is still closed.
  if (report.IsValid()) {
    for (const auto& [name, value] : call.variables) report.SetVariableValue(name, value);
    // Index and sort order are set only when the call names them.
    if (!call.indexTag.empty()) report.SetIndex(call.indexAlias, call.indexTag);
    if (!call.sortOrder.empty()) report.SetSortOrder(call.sortOrder);
    report.SeekExpression(call.seek);
    report.WhileExpression(call.whileCondition);
    const dbf::Status s =
        report.PrintPreview(call.texts.reportName, call.texts.prnName, call.texts.title, call.texts.progress);
    outcome = s.ok() ? ListOutcome::kShown : ListOutcome::kOutputFailed;
  }
  report.Close();
  return outcome;
}

dbf::Status forEachCustomer(const Context& ctx, const CustomerRange& range,
                            const std::function<bool(const dbf::Table&)>& visit) {
  data::DBKND knd(ctx.env, true, true);
  if (!knd.ok()) return knd.status();
  dbf::Table& t = knd.table();
  dbf::Status s;
  if (!range.tag.empty()) {
    if (!(s = t.selectTag(range.tag)).ok()) return s;
    if (base::upperAscii(range.tag) == "KGRNR") {
      // Group keys are numbers right-aligned in two places: compared as keys of that width, the
      // range 1..5 keeps "12" out, which a prefix "5" would not.
      const double lo = std::atof(range.start.c_str()), hi = std::atof(range.end.c_str());
      s = t.setScope(dbf::dbaseStr(lo, 2), dbf::dbaseStr(hi, 2));
    } else {
      // The scope compares on the length of its bounds, so a trimmed end takes in every key that
      // begins with it.
      const std::string end = range.endIsPrefix ? std::string(base::trim(range.end)) : range.end;
      s = t.setScope(range.start, end);
    }
    if (!s.ok()) return s;
  }
  // A visit returning false stops the walk; a failed goTop or skip ends it with that status, which
  // takes precedence over the close status.
  for (s = t.goTop(); s.ok() && !t.eof(); s = t.skip(1)) {
    if (!visit(t)) break;
  }
  const dbf::Status closed = knd.close();
  return s.ok() ? closed : s;
}

// ---- the substitute report objects ----

report::Output& CustomerRangeReport::nullOutput() {
  // Created on the first call and never destroyed, so every call returns the same object, which
  // stays valid to the end of the program.
  static report::PageListOutput* out = new report::PageListOutput;  // never painted on
  return *out;
}

// Each Init clears the range left by the previous run; it always returns true.
bool CustomerRangeReport::Init(void* owner, const std::string& name, const std::string&,
                               const std::vector<report::TableEntry>&) {
  owner_ = owner;
  name_ = name;
  index_.clear();
  tag_.clear();
  start_.clear();
  end_.clear();
  return true;
}

void CustomerRangeReport::SetIndex(const std::string& index, const std::string& tag) {
  index_ = index;
  tag_ = tag;
}

// The values are read back from the expressions: a name with an apostrophe ("O'Brien") is a
// customer like any other, and its apostrophe belongs to the key.
void CustomerRangeReport::SeekExpression(const std::string& text) { start_ = UNQUOTE(text); }

void CustomerRangeReport::WhileExpression(const std::string& text) {
  // The left side is the dialog's own field expression; the value stands after its "<=".
  const size_t le = text.find("<=");
  // "upper(Knd.Zuname)<='M'" gives the end M; without "<=" the end stays empty.
  end_ = le == std::string::npos ? std::string() : UNQUOTE(std::string_view(text).substr(le + 2));
}

namespace {
std::string clockTime() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm tm = base::localTime(now);
  char buf[8];
  // Six digits and the terminator fit the buffer: 14:05:09 gives "140509".
  std::snprintf(buf, sizeof buf, "%02d%02d%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}
}  // namespace

dbf::Status EtiketteReport::copyCustomers(int startPosition) {
  data::DBKND knd(ctx_.env, true, true);
  if (!knd.ok()) return knd.status();
  // The field list is taken before the customer table is closed, so the temporary table gets the
  // same fields in the same order, which the copy by position relies on.
  const std::vector<dbf::FieldDef> fields = knd->fields();
  if (auto s = knd.close(); !s.ok()) return s;
  if (auto s = dbf::Table::create(*ctx_.env.session, tmpPath_, fields, true); !s.ok()) return s;
  auto tmp = dbf::Table::open(*ctx_.env.session, tmpPath_, dbf::OpenOptions{false, false});
  if (!tmp.ok()) return tmp.status();
  dbf::Table& out = **tmp;
  dbf::Status s;
  // The empty labels of the sheet's used part.
  for (int i = 1; i < startPosition && s.ok(); ++i) {
    s = out.append();
    if (s.ok()) s = out.commit();
  }
  if (!s.ok()) return s;
  const dbf::Status visited =
      forEachCustomer(ctx_, {tagName(), startValue(), endValue(), false}, [&](const dbf::Table& k) {
        s = out.append();
        for (int f = 0; s.ok() && f < k.fieldCount(); ++f) s = out.put(f, k.get(f));
        if (s.ok()) s = out.commit();
        if (s.ok()) ++customers_;
        return s.ok();
      });
  // A write error in the visit is checked first: it is why the walk stopped.
  if (!s.ok()) return s;
  if (!visited.ok()) return visited;
  return out.close();
}

dbf::Status EtiketteReport::PrintPreview(const std::string&, const std::string&, const std::string&,
                                         const std::string&) {
  customers_ = 0;
  // The file sits in the program directory and is named after the time of day, for example
  // KD140509.TMP; timeOfDay replaces the clock when set.
  tmpPath_ = ctx_.env.programDir + "KD" + (timeOfDay ? timeOfDay() : clockTime()) + ".TMP";
  const std::optional<int> start = askStartPosition ? askStartPosition() : std::optional<int>(1);
  // No answer or a position outside 1 to kLabelsPerSheet cancels before anything is written.
  if (!start || *start < 1 || *start > kLabelsPerSheet) {
    outcome_ = Outcome::kCancelled;
    return finish(dbf::Status::OK());
  }
  if (busy) busy(true);
  dbf::Status s = copyCustomers(*start);
  if (s.ok()) {
    // makeReport supplies the report object when set; otherwise a fresh RpReport prints.
    std::unique_ptr<report::RpReport> own = makeReport ? makeReport() : std::make_unique<report::RpReport>();
    report::RpReport& rpt = *own;
    // The report sees the temporary table under the alias Knd, with no index.
    rpt.Init(owner(), data::reportFile(ctx_.env, "ETIKETTE.RPT"), ctx_.env.programDir, {{"Knd", tmpPath_, ""}});
    if (rpt.IsValid()) {
      s = rpt.PrintPreview("ETIKETTE", "ETIKETTE.PRN", "Etikettendruck", "Bericht in Bearbeitung...");
      outcome_ = s.ok() ? Outcome::kShown : Outcome::kFailed;
    } else {
      outcome_ = Outcome::kNoReport;
    }
    rpt.Close();
  } else {
    outcome_ = Outcome::kFailed;
  }
  std::error_code ec;
  // The error-code form of remove reports failure in ec instead of throwing, so cleanup never
  // replaces the status s.
  std::filesystem::remove(tmpPath_, ec);  // a leftover would only take room; nobody reads it again
  if (busy) busy(false);
  return finish(s);
}

}  // namespace zentor::logic
