// zentorctl mahnlauf: the dunning run of the "Mahnlauf" window. Without --yes it only lists the
// proposal; with --yes it writes the letters (through MAHNUNG.RPT into --pdf, which a run that
// records needs) and then records the levels, as the window does after printing.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "base/format.h"
#include "command.h"
#include "company_ctx.h"
#include "logic/dunning.h"
#include "logic/money.h"
#include "logic/open_items.h"

#ifdef ZENTOR_WITH_REPORTS
#include <filesystem>

#include "headless_gui.h"
#include "report/qt/qtoutput.h"
#include "report/rpreport.h"
#endif

namespace zentor::cli {
namespace {

std::string money(int64_t cents) { return base::formatNumber(logic::fromCents(cents), 2, true); }

#ifdef ZENTOR_WITH_REPORTS
// The letters, written to one PDF file.
class LettersPdfOutput : public report::qt::PdfOutput {
 public:
  // The base gets the file's directory, while pathFor always returns the one path, so every
  // document printed through this output lands in the same file.
  explicit LettersPdfOutput(std::string path) : PdfOutput(std::filesystem::path(path).parent_path().string()) {
    pathFor = [path](const report::OutputTexts&) { return path; };
  }
  // Counts the pages only of a document written successfully; pages stays 0 otherwise and feeds
  // the summary line.
  dbf::Status preview(void* owner, const report::Document& doc, const report::OutputTexts& texts) override {
    dbf::Status s = PdfOutput::preview(owner, doc, texts);
    if (s.ok()) pages = doc.pages.size();
    return s;
  }
  size_t pages = 0;
};
#endif

int runMahnlauf(const Invocation& inv) {
  std::optional<dbf::Date> date;
  // A date that does not parse, or parses empty, stops the command before any company is opened.
  if (const auto typed = inv.args.value("date")) {
    const auto d = base::parseDate(*typed);
    if (!d || d->empty()) return inv.fail("--date needs a date DD.MM.YYYY, not '" + *typed + "'");
    date = *d;
  }
  const std::optional<std::string> pdf = inv.args.value("pdf");
  const bool record = inv.args.has("yes");
  // Checked up front so a recording run cannot start without its letters being written.
  if (record && (!pdf || pdf->empty())) return inv.fail("mahnlauf --yes needs --pdf OUT.pdf for the letters");
#ifdef ZENTOR_WITH_REPORTS
  std::unique_ptr<HeadlessGui> gui;
  if (pdf) gui = std::make_unique<HeadlessGui>();  // before the output, whose font metrics need it
#else
  if (pdf) return inv.fail("this zentorctl was built without the report renderer (configure with -DZENTOR_GUI=ON)");
#endif
  std::unique_ptr<CompanySession> company;
  // A failure while opening the company returns its own exit code unchanged.
  if (int s = openCompany(inv, "mahnlauf", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  const dbf::Date day = date ? *date : ctx.today();

  // A company without an ini file is dunned with the default settings.
  auto settings = ctx.ini ? logic::readDunningSettings(*ctx.ini)
                          : base::Result<logic::DunningSettings>(logic::defaultDunningSettings());
  if (!settings.ok()) return inv.fail(settings.status().message());
  logic::OpenItemFilter filter;
  filter.asOf = day;
  auto items = logic::listOpenItems(ctx, filter);
  if (!items.ok()) return inv.fail("cannot read the open items: " + items.status().toString());
  auto marks = logic::readDunningMarks(ctx);
  if (!marks.ok()) return inv.fail("cannot read the dunning levels: " + marks.status().toString());
  auto blocks = logic::readDunningBlocks(ctx);
  if (!blocks.ok()) return inv.fail("cannot read the dunning blocks: " + blocks.status().toString());
  // Only proposes: the levels, blocks and settings decide which letters exist, and nothing is
  // stored yet.
  const auto letters = logic::proposeDunning(items.value(), marks.value(), blocks.value(), settings.value(), day);

  for (const logic::DunningLetter& l : letters) {
    inv.out << "customer " << l.customer << ' ' << l.customerName << ": "
            << logic::dunningTitle(settings.value(), l.level) << " (level " << l.level << ")\n";
    for (const logic::DunningLine& line : l.lines) {
      inv.out << "  " << line.item.document << "  due " << base::formatDate(line.item.due) << "  open "
              << money(line.item.openCents) << "  " << line.daysOverdue << " days  interest "
              << money(line.interestCents) << '\n';
    }
    inv.out << "  open " << money(l.openCents) << "  interest " << money(l.interestCents) << "  fee "
            << money(l.feeCents) << "  earlier fees " << money(l.earlierFeesCents) << "  total "
            << money(l.totalCents()) << '\n';
  }
  inv.out << letters.size() << (letters.size() == 1 ? " letter" : " letters") << " on " << base::formatDate(day)
          << '\n';
  // With no letters nothing is printed or recorded, even under --yes.
  if (letters.empty()) return kExitOk;

#ifdef ZENTOR_WITH_REPORTS
  // Printing comes before recording, so a failed print returns here and no level is recorded.
  if (pdf) {
    LettersPdfOutput output(*pdf);
    report::RpReport rpt(output);
    const base::Status printed = logic::printDunningLetters(rpt, ctx, letters, settings.value(), day, {});
    if (!printed.ok()) return inv.fail("the letters could not be written: " + printed.toString());
    inv.out << output.pages << (output.pages == 1 ? " page" : " pages") << " written to " << *pdf << '\n';
  }
#endif
  // Without --yes, even a written PDF leaves the levels untouched.
  if (!record) {
    inv.out << "nothing recorded (--yes records the levels)\n";
    return kExitOk;
  }
  // Recording failures make the whole run not count, and the command fails.
  auto r = logic::recordDunning(ctx, letters, day);
  if (!r.ok()) return inv.fail("the levels could not be recorded, the run does not count: " + r.status().toString());
  inv.out << "run " << r.value().run << ": " << r.value().items << " items recorded in " << r.value().letters
          << (r.value().letters == 1 ? " letter" : " letters") << '\n';
  // Documents reminded at another workstation in the meantime are left out of the record. The run
  // exits with kExitProblems even though the other items were recorded.
  if (!r.value().skipped.empty()) {
    inv.err << "zentorctl: reminded at another workstation meanwhile, left out:";
    for (const std::string& doc : r.value().skipped) inv.err << ' ' << doc;
    inv.err << '\n';
    return kExitProblems;
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> dunningCommands() {
  return {
      {"mahnlauf",
       "",
       "the dunning run: lists the letters due; with --pdf writes them through MAHNUNG.RPT, with --yes records "
       "their levels",
       0,
       0,
       {{"date", "DD.MM.YYYY", "the run's date (default: today)"},
        {"pdf", "OUT.pdf", "the PDF the letters are written to"},
        {"yes", "", "records the levels of the letters written (and answers Yes to a data conversion)"}},
       runMahnlauf},
  };
}

}  // namespace zentor::cli
