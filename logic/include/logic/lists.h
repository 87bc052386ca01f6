// The master-data lists of articles and customers, the address labels and the range the mailing
// file covers: which entries the range lists offer, which report file a choice prints, and what is
// handed to the report object. The dialogs and zentorctl fill a ListChoice from their controls or
// arguments and run the same calls.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbf/status.h"
#include "dbf/table.h"
#include "dbf/value.h"
#include "logic/context.h"
#include "report/rpreport.h"

namespace zentor::logic {

enum class ListSubject { kArticles, kCustomers };
// The dialog modes; labels and the mailing file exist for customers only.
enum class ListMode { kStammdaten, kUmsatz, kEtiketten, kMailing };
// The range options: by group, by name (articles: by text) and, for customers, by postcode.
enum class ListOption { kGroup, kName, kPostcode };

// "STAMMDATEN", "UMSATZ", "ETIKETTEN", "MAILING"; an empty name is STAMMDATEN, any other nullopt.
std::optional<ListMode> listModeFromName(std::string_view name);

// One entry of the "Von" and "Bis" lists: what the list shows and the value the range is made of
// (the group number, or the name or postcode as stored, trailing blanks kept).
struct ListEntry {
  std::string text;
  dbf::Value value;
  friend bool operator==(const ListEntry&, const ListEntry&) = default;
};

// The entries of an option, in the order of its tag: groups as "02 Holz", names and postcodes one
// per record, duplicates included. A table that does not open gives no entries. Pending events
// run after each record read.
std::vector<ListEntry> listEntries(const Context& ctx, ListSubject subject, ListOption option);

// What a choice prints: the report file (without directory) and the preview title.
struct ListReportFile {
  std::string file;   // "ARTSTGRP.RPT"
  std::string title;  // "Artikel nach Gruppen"
};
// REQUIRES: mode is kStammdaten or kUmsatz; for articles, option is not kPostcode.
ListReportFile listReportFile(ListSubject subject, ListMode mode, ListOption option);

struct ListChoice {
  ListSubject subject = ListSubject::kArticles;
  ListMode mode = ListMode::kStammdaten;
  ListOption option = ListOption::kGroup;
  ListEntry from, to;
};

// Every value the dialog hands to its report object, in the order of the calls.
struct ReportCall {
  std::string reportPath;  // full path of the .RPT; "ETIKETTE" or "MAILING" for the substitutes
  std::string directory;   // data directory for articles, program directory for customers
  std::vector<std::pair<std::string, dbf::Value>> variables;
  std::string indexAlias, indexTag;  // SetIndex; empty: not called
  std::string sortOrder;             // SetSortOrder; empty: not called
  std::string seek;                  // SeekExpression
  std::string whileCondition;        // WhileExpression
  report::OutputTexts texts;         // PrintPreview
};

// The calls of a choice; `companyName` is the program-wide company name (cFirma).
ReportCall listReportCall(const Context& ctx, const ListChoice& choice, const std::string& companyName);

enum class ListOutcome {
  kShown,        // the preview was shown (or the file written, for the substitutes)
  kNoReport,     // the report did not load: nothing shown, no message
  kOutputFailed  // laid out or written, but the output reported a failure (report.lastStatus())
};

// Runs `call` on `report`: Init with GETDBFARR, then when it loaded the variables, the narrowing
// and PrintPreview, and Close in every case.
ListOutcome runListReport(report::RpReport& report, void* owner, const ReportCall& call, const Context& ctx);

// The customers a label run or the mailing file covers, in the order of `tag`. `start` and `end`
// are keys of the tag; the group tag compares the group numbers they hold. With `endIsPrefix`,
// every key that begins with the trimmed end value is inside (the mailing file's rule); without,
// the end value is compared as it is (the labels' rule).
struct CustomerRange {
  std::string tag;  // "ZUNAME", "PLZ", "KGRNR"; empty: every customer in natural order
  std::string start, end;
  bool endIsPrefix = false;
};
// Calls `visit` with the customer table on each customer in range; false from `visit` stops.
// Opens KND shared and closes it again.
dbf::Status forEachCustomer(const Context& ctx, const CustomerRange& range,
                            const std::function<bool(const dbf::Table&)>& visit);

// Stands in for a report where the customer dialog prints labels or writes the mailing file: it
// answers the report's calls and keeps only the range they describe. Derived classes produce the
// output in PrintPreview.
class CustomerRangeReport : public report::RpReport {
 public:
  CustomerRangeReport() : report::RpReport(nullOutput()) {}
  using report::RpReport::SeekExpression;
  using report::RpReport::WhileExpression;

  // Keeps the owner and the name ("MAILING", "ETIKETTE") that names the output.
  bool Init(void* owner, const std::string& name, const std::string& directory,
            const std::vector<report::TableEntry>& tables) override;
  bool IsValid() const override { return true; }
  void SetVariableValue(const std::string&, const dbf::Value&) override {}
  void SetSortOrder(const std::string&) override {}
  void SetIndex(const std::string& index, const std::string& tag) override;
  // The start value: the text without its single quotes.
  void SeekExpression(const std::string& text) override;
  // The end value: what follows the first "<=", without single quotes.
  void WhileExpression(const std::string& text) override;
  void Close() override {}

  void* owner() const { return owner_; }
  const std::string& name() const { return name_; }
  const std::string& indexName() const { return index_; }
  const std::string& tagName() const { return tag_; }
  const std::string& startValue() const { return start_; }
  const std::string& endValue() const { return end_; }
  // What the last PrintPreview returned: why no file was written or no label printed. The
  // report's own lastStatus() never sees it, as no report of ours was laid out.
  const dbf::Status& outputStatus() const { return outputStatus_; }

 protected:
  // PrintPreview of a derived class returns through here.
  dbf::Status finish(dbf::Status s) {
    outputStatus_ = s;
    return s;
  }

 private:
  static report::Output& nullOutput();
  void* owner_ = nullptr;
  std::string name_, index_, tag_, start_, end_;
  dbf::Status outputStatus_;
};

// The address labels: PrintPreview asks for the start position, copies n - 1 empty records and the
// customers in range into a temporary table in the program directory, prints ETIKETTE.RPT over
// it and erases it again, whatever happened on the way.
class EtiketteReport : public CustomerRangeReport {
 public:
  // `ctx` must outlive the object.
  explicit EtiketteReport(const Context& ctx) : ctx_(ctx) {}

  // The label a sheet starts on, 1 to 24; nullopt cancels the run silently.
  std::function<std::optional<int>()> askStartPosition;
  // Makes the real report; without one, a report on the default output.
  report::ReportFactory makeReport;
  // Told true before the tables are copied and false after the temporary table is erased.
  std::function<void(bool busy)> busy;
  // "hhmmss" of the temporary table's name; the system clock when empty.
  std::function<std::string()> timeOfDay;

  dbf::Status PrintPreview(const std::string& reportName, const std::string& prnName, const std::string& title,
                           const std::string& progress) override;

  // What the last PrintPreview did.
  enum class Outcome { kNotRun, kCancelled, kShown, kNoReport, kFailed };
  Outcome outcome() const { return outcome_; }
  const std::string& temporaryTable() const { return tmpPath_; }  // its path, erased by now
  size_t customers() const { return customers_; }

 private:
  dbf::Status copyCustomers(int startPosition);

  const Context& ctx_;
  Outcome outcome_ = Outcome::kNotRun;
  std::string tmpPath_;
  size_t customers_ = 0;
};

// The three labels across and eight down of an A4 sheet.
constexpr int kLabelsPerSheet = 24;

}  // namespace zentor::logic
