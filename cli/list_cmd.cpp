// zentorctl list ARTSTGRP ... KNDUMTXT, list ETIKETTE and export mailing: the master-data lists,
// the address labels and the mailing file of the article and customer dialogs, through the same
// calls the dialogs make, with their choices as options and a PDF in place of the preview.
//
// A range bound may be left out: the dialog starts with the first entry in "Von" and the last in
// "Bis", and so does the command.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/strings.h"
#include "command.h"
#include "company_ctx.h"
#include "exports/mailing.h"
#include "logic/lists.h"

#ifdef ZENTOR_WITH_REPORTS
#include <memory>

#include "headless_gui.h"
#include "report/qt/qtoutput.h"
#include "report/qt/qtrender.h"
#include "report/rpreport.h"
#endif

namespace zentor::cli {
namespace {

namespace fs = std::filesystem;
using logic::ListEntry;
using logic::ListMode;
using logic::ListOption;
using logic::ListSubject;

struct ListKind {
  std::string_view name;  // the report name, also the command's second word
  ListSubject subject;
  ListMode mode;
  bool grouped;  // the report of the group option; the others serve name (and postcode)
};

constexpr ListKind kArtStGrp{"ARTSTGRP", ListSubject::kArticles, ListMode::kStammdaten, true};
constexpr ListKind kArtStTxt{"ARTSTTXT", ListSubject::kArticles, ListMode::kStammdaten, false};
constexpr ListKind kArtUmGrp{"ARTUMGRP", ListSubject::kArticles, ListMode::kUmsatz, true};
constexpr ListKind kArtUmTxt{"ARTUMTXT", ListSubject::kArticles, ListMode::kUmsatz, false};
constexpr ListKind kKndStGrp{"KNDSTGRP", ListSubject::kCustomers, ListMode::kStammdaten, true};
constexpr ListKind kKndStTxt{"KNDSTTXT", ListSubject::kCustomers, ListMode::kStammdaten, false};
constexpr ListKind kKndUmGrp{"KNDUMGRP", ListSubject::kCustomers, ListMode::kUmsatz, true};
constexpr ListKind kKndUmTxt{"KNDUMTXT", ListSubject::kCustomers, ListMode::kUmsatz, false};
constexpr ListKind kEtikette{"ETIKETTE", ListSubject::kCustomers, ListMode::kEtiketten, false};
constexpr ListKind kMailing{"MAILING", ListSubject::kCustomers, ListMode::kMailing, false};

// --by for a kind: a grouped report takes only "group"; a name report "name" (and, for
// customers, "plz"); labels and the mailing file any of the three (default: group).
std::optional<ListOption> optionOf(const Invocation& inv, const ListKind& kind, std::string* error) {
  // The value of --by is read as typed; lowercasing it below means "GROUP" or "Plz" are accepted
  // the same as "group" or "plz".
  const std::optional<std::string> by = inv.args.value("by");
  std::string b = by ? base::lowerAscii(*by) : std::string();
  // Labels and the mailing file are the free kinds: they accept group, name or plz whatever their
  // grouped flag says, because their ListKind constants set grouped to false.
  const bool free = kind.mode == ListMode::kEtiketten || kind.mode == ListMode::kMailing;
  // The dialog opens on the group option; the lists by name have no other first option.
  if (b.empty()) b = kind.grouped || free ? "group" : "name";
  // The first test that matches wins. For example, ETIKETTE with --by plz is not grouped and has
  // customers as its subject, so it reaches the postcode line. ARTSTTXT with --by plz passes none
  // of the three tests and falls through to the articles error.
  if (b == "group" && (kind.grouped || free)) return ListOption::kGroup;
  if (b == "name" && !kind.grouped) return ListOption::kName;
  if (b == "plz" && !kind.grouped && kind.subject == ListSubject::kCustomers) return ListOption::kPostcode;
  // The error text depends only on the kind. For a grouped kind, any --by value other than group
  // lands here and is pointed to the matching lists by name.
  if (kind.grouped) {
    *error = std::string(kind.name) + " lists by group only; the lists by name are " +
             (kind.subject == ListSubject::kArticles ? "ARTSTTXT and ARTUMTXT" : "KNDSTTXT and KNDUMTXT");
  } else if (kind.subject == ListSubject::kArticles) {
    *error = "--by " + b + ": " + std::string(kind.name) + " lists by name only (by group: ARTSTGRP, ARTUMGRP)";
  } else if (free) {
    *error = "--by " + b + ": expected group, name or plz";
  } else {
    *error = "--by " + b + ": " + std::string(kind.name) + " lists by name or plz (by group: KNDSTGRP, KNDUMGRP)";
  }
  // *error is written only on this path, so callers must check for nullopt before reading it.
  return std::nullopt;
}

// The entry a bound names: a group number, or a name or postcode matched against the list (case
// and trailing blanks aside), else the text as given. Without the option: the first or last entry.
std::optional<ListEntry> boundOf(const Invocation& inv, const char* option, ListOption by,
                                 const std::vector<ListEntry>& entries, bool first, std::string* error) {
  const std::optional<std::string> given = inv.args.value(option);
  // When the bound is not given, the first or last offered entry is taken. That needs a non-empty
  // list, so a company without groups or records fails here instead of printing an empty range.
  if (!given) {
    if (entries.empty()) {
      *error = "the list offers no entries (no groups or records), so there is nothing to print";
      return std::nullopt;
    }
    return first ? entries.front() : entries.back();
  }
  if (by == ListOption::kGroup) {
    // The check allows at most two digits, so the std::stoi below cannot overflow. Inputs such as
    // "7" or "07" both give group 7.
    if (given->empty() || given->size() > 2 || !base::allDigits(*given)) {
      *error = std::string("--") + option + " " + *given + ": a group is a number of 1 or 2 digits";
      return std::nullopt;
    }
    const int n = std::stoi(*given);
    // A matching entry is returned as the list holds it, with its display text, and not as typed.
    for (const ListEntry& e : entries) {
      if (e.value.number() == n) return e;
    }
    // A group number that is not in the list still becomes a bound, with the typed text as its
    // label. This lets a range start or end at a number that has no group.
    return ListEntry{*given, dbf::Value(n)};
  }
  // Names and postcodes are compared upper-cased with trailing blanks dropped, and the first hit
  // is used. For example, "müller" matches "MÜLLER   ".
  for (const ListEntry& e : entries) {
    if (base::upperUtf8(base::trimRight(e.value.text())) == base::upperUtf8(base::trimRight(*given))) return e;
  }
  // When nothing matches, the typed text itself is the bound value.
  return ListEntry{*given, dbf::Value(*given)};
}

// Opens the company and works out the choice; kExitOk and *choice filled, or the exit status.
int prepare(const Invocation& inv, const ListKind& kind, std::string_view command,
            std::unique_ptr<CompanySession>* company, logic::ListChoice* choice) {
  // The option is checked before the company is opened, so a bad --by fails without touching the
  // data. The entries depend on the option (groups, names or postcodes), so they can only be
  // fetched after it. The same error string serves all three steps.
  std::string error;
  const std::optional<ListOption> by = optionOf(inv, kind, &error);
  if (!by) return inv.fail(error);
  if (int s = openCompany(inv, command, company); s != kExitOk) return s;
  const std::vector<ListEntry> entries = logic::listEntries((*company)->context(), kind.subject, *by);
  const auto from = boundOf(inv, "from", *by, entries, true, &error);
  if (!from) return inv.fail(error);
  const auto to = boundOf(inv, "to", *by, entries, false, &error);
  if (!to) return inv.fail(error);
  *choice = logic::ListChoice{kind.subject, kind.mode, *by, *from, *to};
  return kExitOk;
}

#ifdef ZENTOR_WITH_REPORTS

// The preview as a PDF file, and the pages as PNG when asked.
class ListPdfOutput : public report::qt::PdfOutput {
 public:
  // PdfOutput is given the PDF's directory. pathFor is replaced so that every output lands in the
  // one file named by --pdf, whatever the report's texts are. pdf is captured by value because the
  // lambda outlives this constructor's parameter.
  ListPdfOutput(std::string pdf, std::optional<std::string> pngDir)
      : PdfOutput(fs::path(pdf).parent_path().string()), pdf_(pdf), pngDir_(std::move(pngDir)) {
    pathFor = [pdf](const report::OutputTexts&) { return pdf; };
  }
  dbf::Status preview(void* owner, const report::Document& doc, const report::OutputTexts& texts) override {
    // The PDF is written first. If that fails, the method returns before pages is set, so pages
    // stays 0 and no PNG is made.
    dbf::Status s = PdfOutput::preview(owner, doc, texts);
    if (!s.ok()) return s;
    pages = doc.pages.size();
    if (pngDir_) {
      // The error_code overload turns a failed directory creation into an IoError status instead
      // of an exception.
      std::error_code ec;
      fs::create_directories(*pngDir_, ec);
      if (ec) return dbf::Status::IoError("cannot create " + *pngDir_ + ": " + ec.message());
      // The PNG base is DIR joined with the PDF's stem. For example, --pdf out/kunden.pdf --png
      // img gives img/kunden as the prefix for the page files.
      auto written = report::qt::writePngPages(doc, (fs::path(*pngDir_) / fs::path(pdf_).stem()).string());
      if (!written.ok()) return written.status();
      pngs = std::move(written.value());
    }
    return s;
  }
  // pages and pngs are filled by preview and read by runListKind once the report has run. They
  // keep 0 and empty if preview was never reached.
  size_t pages = 0;
  std::vector<std::string> pngs;

 private:
  std::string pdf_;
  std::optional<std::string> pngDir_;
};

// Everything that needs no company is checked first: --pdf, and --start for labels. Then the
// headless GUI and the company are opened, and then the report runs.
int runListKind(const Invocation& inv, const ListKind& kind) {
  const std::optional<std::string> pdf = inv.args.value("pdf");
  if (!pdf || pdf->empty()) return inv.fail("list needs --pdf OUT.pdf");
  std::optional<int> start;
  if (kind.mode == ListMode::kEtiketten) {
    const std::string s = inv.args.value("start").value_or("1");
    // Checking the length before std::stoi keeps the conversion from overflowing. The value must
    // then lie from 1 to kLabelsPerSheet.
    if (s.empty() || s.size() > 2 || !base::allDigits(s) || std::stoi(s) < 1 || std::stoi(s) > logic::kLabelsPerSheet) {
      return inv.fail("--start " + s + ": the first label is a number from 1 to 24");
    }
    start = std::stoi(s);
  }

  HeadlessGui gui;  // before the output, whose font metrics need it
  std::unique_ptr<CompanySession> company;
  logic::ListChoice choice;
  if (int s = prepare(inv, kind, "list", &company, &choice); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  // The report call is built from the user's choice and the company name held in globals.
  const logic::ReportCall call = logic::listReportCall(ctx, choice, company->globals().gcFirma);

  // The makeReport lambda below captures output by reference. Because output is declared before
  // rpt, it is destroyed after the report that uses it.
  ListPdfOutput output(*pdf, inv.args.value("png"));
  std::unique_ptr<report::RpReport> rpt;
  logic::EtiketteReport* labels = nullptr;
  // For labels, the EtiketteReport itself is the report that runListReport drives. The start
  // position comes from --start instead of a question, and each inner report writes into the same
  // PDF output. labels keeps a raw pointer, so its outcome can still be read after rpt has taken
  // ownership.
  if (kind.mode == ListMode::kEtiketten) {
    auto l = std::make_unique<logic::EtiketteReport>(ctx);
    l->askStartPosition = [start] { return start; };
    l->makeReport = [&output] { return std::make_unique<report::RpReport>(output); };
    labels = l.get();
    rpt = std::move(l);
  } else {
    rpt = std::make_unique<report::RpReport>(output);
  }
  // The general outcome decides errors only for the plain lists; the labels are judged by their
  // own outcome below.
  const logic::ListOutcome outcome = logic::runListReport(*rpt, nullptr, call, ctx);
  if (labels != nullptr) {
    using O = logic::EtiketteReport::Outcome;
    if (labels->outcome() == O::kNoReport) return inv.fail("ETIKETTE.RPT cannot be loaded from " + ctx.env.programDir);
    // Any label outcome other than kShown, apart from the missing report handled above, is
    // reported with the output status.
    if (labels->outcome() != O::kShown) {
      return inv.fail("the labels cannot be printed: " + labels->outputStatus().toString());
    }
  } else if (outcome == logic::ListOutcome::kNoReport) {
    return inv.fail("report cannot be loaded: " + rpt->lastStatus().toString());
  } else if (outcome == logic::ListOutcome::kOutputFailed) {
    return inv.fail("report cannot be written: " + rpt->lastStatus().toString());
  }
  inv.out << output.pages << (output.pages == 1 ? " page" : " pages") << " written to " << *pdf << '\n';
  // *start is always set here, because labels is non-null only in label mode, where start was
  // filled.
  if (labels != nullptr) inv.out << labels->customers() << " customers from label " << *start << '\n';
  for (const std::string& p : output.pngs) inv.out << p << '\n';
  return kExitOk;
}

#else

// Without the report renderer, every list command ends here with a failure; only export mailing
// still works.
int runListKind(const Invocation& inv, const ListKind&) {
  return inv.fail("this zentorctl was built without the report renderer (configure with -DZENTOR_GUI=ON)");
}

#endif

// The mailing export goes through the same prepare and report call as the lists, but it needs no
// --pdf and no GUI. MailingReport writes MAILING.DAT, and any outcome other than kShown counts as
// a failure of that file.
int runMailing(const Invocation& inv) {
  std::unique_ptr<CompanySession> company;
  logic::ListChoice choice;
  if (int s = prepare(inv, kMailing, "export mailing", &company, &choice); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  exports::MailingReport mailing(ctx);
  const logic::ReportCall call = logic::listReportCall(ctx, choice, company->globals().gcFirma);
  if (logic::runListReport(mailing, nullptr, call, ctx) != logic::ListOutcome::kShown) {
    return inv.fail("cannot write MAILING.DAT: " + mailing.outputStatus().toString());
  }
  const exports::MailingResult& r = mailing.written();
  inv.out << r.lines << (r.lines == 1 ? " customer" : " customers") << " written to " << r.path << '\n';
  for (const exports::TextProblem& p : r.problems) inv.err << "zentorctl: " << exports::describe(p) << '\n';
  // Text problems are reported line by line on standard error. The file has still been written, so
  // the status is kExitProblems rather than a failure.
  return r.problems.empty() ? kExitOk : kExitProblems;
}

// Taking the kind as a reference template argument turns each table entry into a plain function
// with no captured state. This is why the ListKind constants must be namespace-scope objects.
template <const ListKind& K>
int runList(const Invocation& inv) {
  return runListKind(inv, K);
}

const OptionSpec kPdf{"pdf", "OUT.pdf", "the PDF to write (required)"};
const OptionSpec kPng{"png", "DIR", "also writes every page as DIR/<pdf name>-<n>.png"};

// The by text only shows the accepted values in the help. optionOf decides what is actually
// allowed.
std::vector<OptionSpec> rangeOptions(std::string_view by) {
  return {{"by", by, "the dialog's range option; default: the first named"},
          {"from", "X", "first entry of the range (\"Von\"): group number, name or postcode; default: the first"},
          {"to", "Y", "last entry of the range (\"Bis\"); default: the last of the list"}};
}

// Only ETIKETTE passes labels as true and so gets --start. The other options are the same for
// every list.
std::vector<OptionSpec> listOptions(std::string_view by, bool labels = false) {
  std::vector<OptionSpec> o = rangeOptions(by);
  if (labels) o.push_back({"start", "N", "the label of the sheet printing starts on, 1 to 24 (default 1)"});
  o.push_back(kPdf);
  o.push_back(kPng);
  o.push_back(yesOption());
  return o;
}

}  // namespace

std::vector<Command> listCommands() {
  // The mailing export gets the range options and yes only, without --pdf or --png, since it
  // writes a data file.
  std::vector<OptionSpec> mailing = rangeOptions("group|name|plz");
  mailing.push_back(yesOption());
  return {
      {"list ARTSTGRP", "", "the article list by group (Artikel, Stammdatenliste) as PDF", 0, 0, listOptions("group"),
       runList<kArtStGrp>},
      {"list ARTSTTXT", "", "the article list by description as PDF", 0, 0, listOptions("name"), runList<kArtStTxt>},
      {"list ARTUMGRP", "", "the article sales figures by group (Artikel, Umsatzliste) as PDF", 0, 0,
       listOptions("group"), runList<kArtUmGrp>},
      {"list ARTUMTXT", "", "the article sales figures by description as PDF", 0, 0, listOptions("name"),
       runList<kArtUmTxt>},
      {"list KNDSTGRP", "", "the customer list by group (Kunden, Stammdatenliste) as PDF", 0, 0, listOptions("group"),
       runList<kKndStGrp>},
      {"list KNDSTTXT", "", "the customer list by name or postcode as PDF", 0, 0, listOptions("name|plz"),
       runList<kKndStTxt>},
      {"list KNDUMGRP", "", "the customer sales figures by group (Kunden, Umsatzliste) as PDF", 0, 0,
       listOptions("group"), runList<kKndUmGrp>},
      {"list KNDUMTXT", "", "the customer sales figures by name or postcode as PDF", 0, 0, listOptions("name|plz"),
       runList<kKndUmTxt>},
      {"list ETIKETTE", "", "address labels of a customer range (Kunden, Etikettendruck) as PDF", 0, 0,
       listOptions("group|name|plz", true), runList<kEtikette>},
      {"export mailing", "", "writes MAILING.DAT of a customer range into the program directory (Kunden, Mailingliste)",
       0, 0, mailing, runMailing},
  };
}

}  // namespace zentor::cli
