// zentorctl reset and print-orders: the data reset and the batch printing of orders as their
// dialogs run them, for a station without a display or a script. The batch printing writes every
// document into one PDF instead of sending it to a printer.

#include <array>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "base/format.h"
#include "command.h"
#include "company_ctx.h"
#include "data/tables.h"
#include "logic/batch_print.h"
#include "logic/reset.h"

#ifdef ZENTOR_WITH_REPORTS
#include "einvoice_cmd.h"
#include "exports/einvoice.h"
#include "headless_gui.h"
#include "logic/einvoice_data.h"
#include "report/qt/qtrender.h"
#endif

namespace zentor::cli {
namespace {

// A whole number of 0 to 8 digits.
std::optional<uint32_t> parseNumber(const std::string& s) {
  // At most 8 digits keeps the value at 99999999 or below, well inside uint32_t. An empty string
  // is refused, so a missing --from or --to also fails.
  if (s.empty() || s.size() > 8) return std::nullopt;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(s));
}

// These names are matched by index with given, logic::kResetCounters and options.counters, so
// their order must follow logic::kResetCounters.
constexpr const char* kCounterOptions[] = {"aunr", "lsnr", "annr", "renr", "gunr"};  // as logic::kResetCounters

int runReset(const Invocation& inv) {
  logic::ResetOptions options;
  // One slot per counter option. A slot stays empty when its option was not given.
  std::array<std::optional<uint32_t>, 5> given;
  for (size_t i = 0; i < given.size(); ++i) {
    if (const auto v = inv.args.value(kCounterOptions[i])) {
      given[i] = parseNumber(*v);
      // A bad value stops the command before the company is opened.
      if (!given[i]) return inv.fail("--" + std::string(kCounterOptions[i]) + " needs a number of 0 to 99999999");
    }
  }
  options.articles = inv.args.has("articles");
  options.customers = inv.args.has("customers");
  options.fibu = inv.args.has("fibu");
  options.orders = inv.args.has("delete-orders");
  options.salesFiles = inv.args.has("delete-sales-files");

  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "reset", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  {
    // A counter left out keeps its value, as the dialog shows the stored ones.
    data::DBKRS krs(ctx.env);
    // The counters are read from the first record of KRS.
    if (!krs.ok() || !krs->goTop().ok()) return inv.fail("cannot read KRS: " + krs.status().toString());
    for (size_t i = 0; i < given.size(); ++i) {
      // Example: with only --renr 500 given, renr becomes 500 and the other four keep the values
      // stored in KRS.
      options.counters[i] =
          given[i] ? *given[i] : static_cast<int64_t>(krs->getNumber(logic::counterField(logic::kResetCounters[i])));
    }
    krs.close().ignoreError();  // only read
  }
  // --yes is checked only after the company is opened and KRS is read. So a run without it still
  // reports a bad counter or an unreadable KRS first, and changes nothing.
  if (!inv.args.has("yes")) {
    return inv.fail(
        "reset changes the company's data in bulk (nobody may work in the program meanwhile); "
        "--yes runs it");
  }

  bool anyFailed = false;
  // Every step is announced on stderr, so stdout keeps only the backup notice and the counters.
  options.stepStarted = [&](logic::ResetStep step) { inv.err << logic::resetStepText(step) << '\n'; };
  options.stepFailed = [&](logic::ResetStep step) {
    // A failed step does not end the command here. It only turns the exit code into kExitProblems
    // at the end.
    anyFailed = true;
    inv.err << "zentorctl: " << logic::resetFailureText(step) << '\n';
  };
  auto result = logic::runReset(ctx, options);
  // A non-ok result is an error of the run itself. The outcomes below are refusals that runReset
  // reports.
  if (!result.ok()) return inv.fail("reset: " + result.status().toString());
  const logic::ResetResult& r = result.value();
  using Outcome = logic::ResetResult::Outcome;
  // These three outcomes each fail with their own text.
  if (r.outcome == Outcome::kBadCounters) return inv.fail(logic::kResetBadCounters);
  if (r.outcome == Outcome::kBackupFailed) return inv.fail(logic::backupFailure(r.status));
  if (r.outcome == Outcome::kTablesBusy) return inv.fail(logic::kResetTablesBusy);
  if (r.backup) inv.out << logic::backupNotice(*r.backup) << '\n';
  // The counters printed are the values handed in, whether taken from the options or from KRS.
  for (size_t i = 0; i < options.counters.size(); ++i)
    inv.out << logic::counterField(logic::kResetCounters[i]) << ' ' << options.counters[i] << '\n';
  inv.err << logic::kResetDoneText << '\n';
  return anyFailed ? kExitProblems : kExitOk;
}

#ifdef ZENTOR_WITH_REPORTS

int runPrintOrders(const Invocation& inv) {
  // A missing option becomes "", which parseNumber refuses, so one message covers both a missing
  // and a malformed bound.
  const auto from = parseNumber(inv.args.value("from").value_or(""));
  const auto to = parseNumber(inv.args.value("to").value_or(""));
  if (!from || !to) return inv.fail("print-orders needs --from N and --to N, numbers of 0 to 99999999");
  const std::optional<std::string> pdf = inv.args.value("pdf");
  if (!pdf || pdf->empty()) return inv.fail("print-orders needs --pdf OUT.pdf");
  const bool reprint = inv.args.has("reprint");
  // --final applies only to open orders, and --complete only to a reprint. Each wrong pairing is
  // refused before the company is opened.
  if (reprint && inv.args.has("final")) return inv.fail("--final numbers open orders; a reprint never numbers");
  if (!reprint && inv.args.has("complete")) return inv.fail("--complete belongs to a reprint (--reprint)");
  const std::optional<std::string> einvoiceName = inv.args.value("einvoice");
  const std::optional<std::string> einvoiceDir = inv.args.value("einvoice-dir");
  std::optional<logic::EInvoiceFormat> einvoiceFormat;
  // --einvoice and --einvoice-dir must be given together. A format without a directory, or a
  // directory without a format, is refused.
  if (einvoiceName) {
    einvoiceFormat = logic::formatFromName(*einvoiceName);
    if (!einvoiceFormat)
      return inv.fail("--einvoice is xrechnung-cii, xrechnung-ubl, zugferd or ebinterface, not '" + *einvoiceName +
                      "'");
    if (!einvoiceDir || einvoiceDir->empty()) return inv.fail("--einvoice needs --einvoice-dir DIR");
  } else if (einvoiceDir) {
    return inv.fail("--einvoice-dir belongs to --einvoice FORMAT");
  }

  // The GUI is created before the text metrics, which need it.
  HeadlessGui gui;  // before the metrics, which need it
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "print-orders", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();

  // Every document is laid out as for the preview, then all pages go into the one PDF.
  report::qt::QtTextMetrics metrics;
  // Every document is delivered into this output as a laid-out Document, not as a printed one. The
  // pages are gathered after the run.
  report::PageListOutput output(&metrics);
  logic::BatchPrintOptions options;
  options.kind = reprint ? logic::BatchKind::kReprint : logic::BatchKind::kOpen;
  options.from = *from;
  options.to = *to;
  // One flag carries two meanings: "complete" for a reprint and "final" for open orders.
  options.flag = reprint ? inv.args.has("complete") : inv.args.has("final");
  const bool live = progressOnTerminal(inv);
  bool problems = false;
  options.printed = [&](const logic::BatchDocument& d) {
    // On a terminal, '\r' rewrites the same progress line. A problem message first ends that line
    // with '\n' so the progress line does not overwrite it.
    if (live) inv.err << "\rAuftrag " << d.auftrag << "   " << std::flush;
    if (!d.print.message.empty()) {
      problems = true;
      inv.err << (live ? "\n" : "") << "zentorctl: order " << d.auftrag << ": " << d.print.message << '\n';
    } else if (d.print.outcome == logic::PrintResult::Outcome::kStopped) {
      problems = true;
      inv.err << (live ? "\n" : "") << "zentorctl: order " << d.auftrag
              << ": not printed (the order is locked elsewhere or was numbered there meanwhile)\n";
    } else if (d.print.outcome == logic::PrintResult::Outcome::kNoReport) {
      problems = true;
      inv.err << (live ? "\n" : "") << "zentorctl: order " << d.auftrag << ": AUFTRAG.RPT cannot be loaded\n";
    }
  };
  const logic::CompanyValues values{company->globals().gnMandant, company->globals().gnFirma};
  auto result = logic::runBatchPrint(
      ctx, values, [&] { return std::make_unique<report::RpReport>(output); }, options);
  // This ends the last progress line before any further message.
  if (live) inv.err << '\n';
  if (!result.ok()) return inv.fail("print-orders: " + result.status().toString());
  // A non-empty refused text stops the command after the batch has run.
  if (!result.value().refused.empty()) return inv.fail(result.value().refused);

  // Left out as the order window refuses them: a number on an empty document would never leave.
  for (uint32_t order : result.value().withoutPositions) {
    inv.err << "zentorctl: order " << order << ": no positions, not printed\n";
    problems = true;
  }

  report::Document all;
  size_t delivery = 0;
  for (const logic::BatchDocument& d : result.value().documents) {
    size_t pages = 0;
    // Only a document that reached the output left pages; the deliveries come in the same order.
    if (d.print.outcome == logic::PrintResult::Outcome::kOutput && delivery < output.deliveries.size()) {
      const report::Document& doc = output.deliveries[delivery++].doc;
      // The page size of the PDF comes from the first document that has pages.
      if (all.pages.empty()) {
        all.width = doc.width;
        all.height = doc.height;
      }
      all.pages.insert(all.pages.end(), doc.pages.begin(), doc.pages.end());
      pages = doc.pages.size();
    }
    // One tab-separated line is written per document. A document that was not output shows 0
    // pages.
    inv.out << d.auftrag << '\t' << d.typ << '\t' << d.number << '\t' << base::formatDate(d.date) << '\t' << pages
            << '\n';
  }
  // When no document was output, no PDF file is written at all.
  if (all.pages.empty()) {
    inv.out << "no document printed; " << *pdf << " not written\n";
  } else {
    if (dbf::Status s = report::qt::writePdf(all, *pdf, "Ausdruck Auftrag"); !s.ok())
      return inv.fail("cannot write " + *pdf + ": " + s.toString());
    inv.out << all.pages.size() << (all.pages.size() == 1 ? " page" : " pages") << " written to " << *pdf << '\n';
  }
  if (einvoiceFormat) {
    // After the prints, so that the open orders of a final run carry their new numbers.
    exports::EInvoiceRangeOptions e;
    e.format = einvoiceFormat;
    e.sellerName = company->entry().cFirma;
    e.directory = *einvoiceDir;
    std::error_code ec;
    std::filesystem::create_directories(*einvoiceDir, ec);
    // The e-invoices are taken from the batch's documents through einvoiceOrdersOf, which picks
    // the orders to write.
    auto items = exports::writeEInvoiceOrders(ctx, exports::einvoiceOrdersOf(result.value().documents), e);
    if (!items.ok()) return inv.fail("print-orders: e-invoices: " + items.status().toString());
    // A failure while writing the items only sets problems. The command still ends with the counts
    // already printed.
    if (writeEInvoiceItems(inv, *company, items.value(), *einvoiceDir) != kExitOk) problems = true;
  }
  return problems ? kExitProblems : kExitOk;
}

#else

int runPrintOrders(const Invocation& inv) {
  return inv.fail("this zentorctl was built without the report renderer (configure with -DZENTOR_GUI=ON)");
}

#endif

}  // namespace

// Both commands take no positional arguments; all their input comes through options.
std::vector<Command> resetPrintCommands() {
  return {
      {"reset",
       "",
       "data reset: sets the document counters and, as chosen, clears statistics, transfer marks, orders and sales "
       "tables (backs the files up first)",
       0,
       0,
       {{"aunr", "N", "last order number (default: as stored)"},
        {"lsnr", "N", "last delivery-note number"},
        {"annr", "N", "last quotation number"},
        {"renr", "N", "last invoice number"},
        {"gunr", "N", "last credit-note number"},
        {"articles", "", "clear the articles' sales statistics"},
        {"customers", "", "clear the customers' sales statistics"},
        {"fibu", "", "undo the accounting transfer (accounts and marks)"},
        {"delete-orders", "", "delete every order with its positions"},
        {"delete-sales-files", "", "delete the yearly sales tables"},
        {"yes", "", "run it (and answer Yes to the data conversion)"}},
       runReset},
      {"print-orders",
       "",
       "batch printing into one PDF: the open orders of an order-number range, or (--reprint) the documents of a "
       "document-number range",
       0,
       0,
       {{"from", "N", "first number of the range"},
        {"to", "N", "last number of the range"},
        {"reprint", "", "documents already numbered, by document number (default: open orders by order number)"},
        {"final", "", "open orders: final prints, which number and post each document"},
        {"complete", "", "reprint: the \"Komplett?\" option, handed to the report"},
        {"pdf", "OUT.pdf", "the PDF to write (required)"},
        {"einvoice", "FORMAT",
         "also the e-invoice of every printed invoice and credit note that has its number: xrechnung-cii, "
         "xrechnung-ubl, zugferd or ebinterface"},
        {"einvoice-dir", "DIR", "where the e-invoices go (with --einvoice)"},
        yesOption()},
       runPrintOrders},
  };
}

}  // namespace zentor::cli
