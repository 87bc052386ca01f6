// zentorctl einvoice: the e-invoice of one invoice or credit note, or of every one in an order
// range, through the same function as the order window's "E-Rechnung...".

#include "einvoice_cmd.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/installation.h"
#include "company_ctx.h"
#include "exports/einvoice.h"
#include "exports/einvoice_reader.h"
#include "exports/einvoice_view.h"
#include "logic/einvoice_data.h"
#include "os/process.h"
#ifdef ZENTOR_WITH_REPORTS
#include "data/tables.h"
#include "dbf/expr.h"
#include "headless_gui.h"
#include "logic/print.h"
#include "report/qt/qtrender.h"
#include "report/rpreport.h"
#endif

namespace zentor::cli {
namespace {

// The PDF container of ZUGFeRD needs the report renderer, which a build without Qt lacks.
constexpr const char* kZugferdNotYet = "ZUGFeRD-Rechnungen (PDF mit eingebetteter XML) sind noch nicht verfügbar.";

#ifdef ZENTOR_WITH_REPORTS
// Lets plain code branch on whether writeZugferd can succeed, without its own #ifdef: runEInvoice
// refuses a single ZUGFeRD order early, and writeEInvoiceItems picks the message it prints for a
// failed item.
constexpr bool kZugferdBuilt = true;

// The ZUGFeRD file of one order: the document printed as the order window prints it (not final:
// the document has its number already), as PDF/A-3 with `xml` embedded.
base::Status writeZugferd(CompanySession& company, uint32_t order, const exports::EInvoiceResult& e,
                          const std::string& path) {
  // The document is measured with Qt's text metrics, so a HeadlessGui must already exist;
  // runEInvoice creates one before it opens the company.
  report::qt::QtTextMetrics metrics;
  // The client and company numbers come from the open session's globals.
  const logic::CompanyValues values{company.globals().gnMandant, company.globals().gnFirma};
  auto doc = logic::layOutDocument(company.context(), values, order, metrics);
  if (!doc.ok()) return doc.status();
  // This becomes the PDF title. A credit note numbered 42 gives "Gutschrift 42", and an invoice
  // numbered 42 gives "Rechnung 42".
  const std::string title = std::string(e.creditNote ? "Gutschrift " : "Rechnung ") + std::to_string(e.number);
  // The XML in `e` was produced beforehand by writeEInvoice or writeEInvoiceRange; here it is only
  // embedded in the laid-out document.
  return report::qt::writeFacturXPdf(doc.value(), e.xml, path, title);
}
#else
constexpr bool kZugferdBuilt = false;
// Without the report renderer this always returns NotSupported with kZugferdNotYet, and each
// caller reports that status in its own way.
base::Status writeZugferd(CompanySession&, uint32_t, const exports::EInvoiceResult&, const std::string&) {
  return base::Status::NotSupported(kZugferdNotYet);
}
#endif

// Each pre-flight problem goes to the normal output, prefixed with its order, for example "Auftrag
// 1005: ...".
void printProblems(const Invocation& inv, uint32_t order, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) inv.out << "Auftrag " << order << ": " << p << '\n';
}

// All arguments are checked before the company is opened, so a usage error stops the command
// before any table is touched.
int runEInvoice(const Invocation& inv) {
  const bool range = inv.args.has("range");
  const auto out = inv.args.value("out");
  // --out is needed in both modes: it names a file for one order and a directory for a range.
  if (!out || out->empty()) return inv.fail(range ? "einvoice --range needs --out DIR" : "einvoice needs --out FILE");
  // An unset format stays unset. One order then defaults to XRechnung CII, while a range passes
  // the unset value on, which the help text says means each customer's preferred format.
  std::optional<logic::EInvoiceFormat> format;
  if (const auto f = inv.args.value("format")) {
    format = logic::formatFromName(*f);
    if (!format) return inv.fail("--format is xrechnung-cii, xrechnung-ubl, zugferd or ebinterface, not '" + *f + "'");
  }
  // With --range exactly two positionals are needed. Without it, any count except two is refused,
  // and the command table allows one or two, so this leaves exactly one. "einvoice 1005 1010"
  // without --range fails here.
  if (range != (inv.args.positional.size() == 2))
    return inv.fail(range ? "einvoice --range needs FROM and TO" : "einvoice needs one ORDER (or --range FROM TO)");
  std::vector<uint32_t> orders;
  // orders[0] holds ORDER or FROM, and orders[1] holds TO.
  for (const std::string& a : inv.args.positional) {
    const auto n = parseOrderNumber(a);
    if (!n) return inv.fail("'" + a + "' is no order number");
    orders.push_back(*n);
  }
  // This is false when --format is missing, because an empty optional never equals kZugferd.
  const bool zugferd = format == logic::EInvoiceFormat::kZugferd;
  // Only a single order is refused up front. In a range the format may also come from the
  // customers, so the XML documents are still written and each ZUGFeRD item is reported in
  // writeEInvoiceItems.
  if (!range && zugferd && !kZugferdBuilt) {
    inv.err << "zentorctl: " << kZugferdNotYet << '\n';
    return kExitFailure;
  }
#ifdef ZENTOR_WITH_REPORTS
  // Created for every format, and it lasts to the end of the function, so it covers both ZUGFeRD
  // paths below.
  HeadlessGui gui;  // the PDF's fonts are measured and painted by Qt
#endif

  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "einvoice", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  // The seller name on the e-invoice is the company name from its registry entry.
  const std::string seller = company->entry().cFirma;

  if (!range) {
    exports::EInvoiceOptions options;
    options.order = orders[0];
    options.format = format.value_or(logic::EInvoiceFormat::kXRechnungCii);
    options.sellerName = seller;
    // For ZUGFeRD this same path later receives the PDF, and *out is printed instead of
    // r.value().path.
    options.path = *out;
    auto r = exports::writeEInvoice(ctx, options);
    // A failed status is a hard failure. Incomplete data is not an error status: it comes back as
    // problems and is handled below.
    if (!r.ok()) return inv.fail("e-invoice of order " + std::to_string(orders[0]) + ": " + r.status().toString());
    // With incomplete data nothing is written. The problems go to the normal output, the summary
    // to the error stream, and the exit code is kExitProblems rather than a failure.
    if (!r.value().problems.empty()) {
      printProblems(inv, orders[0], r.value().problems);
      inv.err << "zentorctl: order " << orders[0] << " not written: the e-invoice data are incomplete\n";
      return kExitProblems;
    }
    // The XML that was returned is wrapped into the PDF written at *out.
    if (zugferd) {
      if (auto s = writeZugferd(*company, orders[0], r.value(), *out); !s.ok())
        return inv.fail("e-invoice of order " + std::to_string(orders[0]) + ": " + s.toString());
      inv.out << "written: " << *out << '\n';
      return kExitOk;
    }
    inv.out << "written: " << r.value().path << '\n';
    return kExitOk;
  }

  // writeEInvoiceRange processes every order from FROM to TO. When it succeeds, the items carry
  // their problems or results one by one.
  exports::EInvoiceRangeOptions options;
  options.fromOrder = orders[0];
  options.toOrder = orders[1];
  options.format = format;
  options.sellerName = seller;
  options.directory = *out;
  auto r = exports::writeEInvoiceRange(ctx, options);
  // The message repeats the numbers as the user typed them, not in their parsed form.
  if (!r.ok())
    return inv.fail("e-invoices of orders " + inv.args.positional[0] + " to " + inv.args.positional[1] + ": " +
                    r.status().toString());
  // The ZUGFeRD PDFs, the per-file lines, the summary and the exit code all come from
  // writeEInvoiceItems.
  return writeEInvoiceItems(inv, *company, r.value(), *out);
}

#ifdef ZENTOR_WITH_REPORTS
// The report file of the viewer: the program directory's (--home) when it has one, else the one
// shipped with the tool.
std::string einvoiceReportPath(const Invocation& inv) {
  namespace fs = std::filesystem;
  // The --home copy wins only when it is given, is not empty and the file exists there. An error
  // from exists() is treated as a missing file.
  if (const auto home = inv.args.value("home"); home && !home->empty()) {
    const fs::path p = fs::path(*home) / exports::kEInvoiceReportFile;
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
  }
  // Otherwise the report shipped in the directory found from the executable's own path is used.
  return app::shippedDirectory(app::Shipped::kReports, os::executablePath()) + exports::kEInvoiceReportFile;
}
#endif

// The document as plain text: the same rows the report lays out, one per line.
void printView(const Invocation& inv, const exports::EInvoiceView& view) {
  inv.out << view.title << '\n' << view.subtitle << '\n';
  // A section heading is printed each time column 1 changes, so rows of one section must come
  // together. Leading rows with an empty section print no heading.
  std::string section;
  for (const auto& row : view.rows) {
    // A cell that is not character data reads as empty text, so a missing label prints as "".
    auto text = [&](size_t i) { return row[i].isCharacter() ? row[i].text() : std::string(); };
    if (text(1) != section) {
      section = text(1);
      inv.out << '\n' << section << '\n';
    }
    const std::string kind = text(0);
    // Column 0 chooses the layout: K and F print columns 2 and 3, X prints only column 3, S prints
    // columns 3 and 8, and P prints a position. Rows of any other kind are not printed.
    if (kind == "K" || kind == "F") {
      inv.out << "  " << text(2) << ": " << text(3) << '\n';
    } else if (kind == "X") {
      inv.out << "  " << text(3) << '\n';
    } else if (kind == "S") {
      inv.out << "  " << text(3) << ": " << text(8) << '\n';
    } else if (kind == "P") {
      // Line breaks in a position's description become ';' to keep one line per position, so
      // "Bolt\nM8" prints as "Bolt;M8".
      std::string desc = text(3);
      for (char& c : desc)
        if (c == '\n') c = ';';
      // The line reads "col2. desc | col4 col5 x col6 | col7 | col8".
      inv.out << "  " << text(2) << ". " << desc << " | " << text(4) << ' ' << text(5) << " x " << text(6) << " | "
              << text(7) << " | " << text(8) << '\n';
    }
  }
}

int runEInvoiceShow(const Invocation& inv) {
  // positional[0] exists because the command table requires exactly one FILE.
  const std::string& file = inv.args.positional[0];
  auto read = exports::readEInvoiceFile(file);
  // A file that cannot be read prints only the status message and returns kExitFailure.
  if (!read.ok()) {
    inv.err << "zentorctl: " << read.status().message() << '\n';
    return kExitFailure;
  }
  const exports::ReceivedInvoice& invoice = read.value();
  // The findings are computed once and used twice: in the view and for the exit code.
  const std::vector<exports::EInvoiceFinding> findings = exports::checkReceivedInvoice(invoice);
  // The view names only the file, without its directory.
  const exports::EInvoiceView view =
      exports::einvoiceView(invoice, findings, std::filesystem::path(file).filename().string());
  printView(inv, view);
  // Attachments are saved before the PDF, so a failed save ends the command before any PDF is
  // written.
  if (const auto dir = inv.args.value("attachments")) {
    auto saved = exports::saveAttachments(invoice, *dir);
    if (!saved.ok()) return inv.fail(saved.status().message());
    for (const std::string& p : saved.value()) inv.out << "saved: " << p << '\n';
  }
  if (const auto pdf = inv.args.value("pdf")) {
#ifdef ZENTOR_WITH_REPORTS
    // This command has no earlier HeadlessGui. This one must stay alive until layout and writePdf
    // are done.
    HeadlessGui gui;
    report::qt::QtTextMetrics metrics;
    auto doc = exports::layOutEInvoice(view, einvoiceReportPath(inv), metrics);
    if (!doc.ok()) return inv.fail(doc.status().message());
    if (auto s = report::qt::writePdf(doc.value(), *pdf, view.title); !s.ok())
      return inv.fail("cannot write " + *pdf + ": " + s.toString());
    inv.out << "written: " << *pdf << '\n';
#else
    // This build fails only here, after the text and any attachments have already been output.
    return inv.fail("--pdf needs the report renderer, which this build lacks");
#endif
  }
  // Only findings flagged as errors give kExitProblems; findings without that flag still give
  // kExitOk.
  const bool errors =
      std::any_of(findings.begin(), findings.end(), [](const exports::EInvoiceFinding& f) { return f.error; });
  return errors ? kExitProblems : kExitOk;
}

}  // namespace

int writeEInvoiceItems(const Invocation& inv, CompanySession& company,
                       const std::vector<exports::EInvoiceRangeItem>& items, const std::string& dir) {
  // Each item falls into exactly one case: written, incomplete, or a ZUGFeRD PDF that failed.
  size_t written = 0, incomplete = 0, notYet = 0;
  for (const exports::EInvoiceRangeItem& item : items) {
    // A document with problems was not written. Its problems are listed and it counts as
    // incomplete.
    if (!item.result.problems.empty()) {
      printProblems(inv, item.order, item.result.problems);
      ++incomplete;
    } else if (item.result.path.empty()) {
      // ZUGFeRD: the XML came back; the PDF is made here, in the directory the XML formats create.
      std::error_code ec;
      // The directory is made here because ZUGFeRD items come back without a written file. The
      // error code is collected but not checked.
      std::filesystem::create_directories(dir, ec);
      // The file name is built by fileNameFor from the document type, the number and the item's
      // own format.
      const std::string path =
          (std::filesystem::path(dir) / exports::fileNameFor(item.result.typ, item.result.number, item.format))
              .string();
      // A failure does not stop the loop. Without the renderer the fixed kZugferdNotYet text is
      // printed instead of the status.
      if (auto s = writeZugferd(company, item.order, item.result, path); !s.ok()) {
        inv.out << "Auftrag " << item.order << ": " << (kZugferdBuilt ? s.toString() : kZugferdNotYet) << '\n';
        ++notYet;
      } else {
        inv.out << "written: " << path << '\n';
        ++written;
      }
    } else {
      inv.out << "written: " << item.result.path << '\n';
      ++written;
    }
  }
  // For example, 3 written, 1 incomplete and 1 failed PDF prints "3 e-invoices written into DIR, 2
  // not written".
  inv.out << written << " e-invoices written into " << dir;
  if (incomplete + notYet > 0) inv.out << ", " << incomplete + notYet << " not written";
  inv.out << '\n';
  // An empty item list prints "0 e-invoices written" and still gives kExitOk.
  return incomplete + notYet == 0 ? kExitOk : kExitProblems;
}

std::vector<Command> einvoiceCommands() {
  return {
      {"einvoice",
       "ORDER | --range FROM TO",
       "e-invoice of a numbered invoice or credit note (XRechnung CII/UBL, ZUGFeRD PDF, ebInterface); checks the data "
       "first",
       1,
       2,
       {{"format", "FORMAT",
         "xrechnung-cii (default), xrechnung-ubl, zugferd or ebinterface; in a range the "
         "customer's preferred format when left out"},
        {"out", "FILE|DIR", "the file to write; with --range the directory"},
        {"range", "", "every numbered invoice and credit note of the orders FROM to TO"},
        yesOption()},
       runEInvoice},
      {"einvoice show",
       "FILE",
       "shows a received e-invoice (XRechnung CII/UBL, ZUGFeRD PDF, ebInterface) as text and checks it; exit 1 "
       "when the checks find errors",
       1,
       1,
       {{"pdf", "OUT.pdf", "also write the readable document as PDF"},
        {"attachments", "DIR", "save the embedded attachments into DIR"}},
       runEInvoiceShow},
  };
}

}  // namespace zentor::cli
