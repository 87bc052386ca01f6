// zentorctl einvoice: the e-invoice of one invoice or credit note, or of every one in an order
// range, through the same function as the order window's "E-Rechnung...".

#include <string>

#include "company_ctx.h"
#include "exports/einvoice.h"
#include "logic/einvoice_data.h"

namespace zentor::cli {
namespace {

// The PDF container of ZUGFeRD is not part of this build yet.
constexpr const char* kZugferdNotYet = "ZUGFeRD-Rechnungen (PDF mit eingebetteter XML) sind noch nicht verfügbar.";

void printProblems(const Invocation& inv, uint32_t order, const std::vector<std::string>& problems) {
  for (const std::string& p : problems) inv.out << "Auftrag " << order << ": " << p << '\n';
}

int runEInvoice(const Invocation& inv) {
  const bool range = inv.args.has("range");
  const auto out = inv.args.value("out");
  if (!out || out->empty()) return inv.fail(range ? "einvoice --range needs --out DIR" : "einvoice needs --out FILE");
  std::optional<logic::EInvoiceFormat> format;
  if (const auto f = inv.args.value("format")) {
    format = logic::formatFromName(*f);
    if (!format) return inv.fail("--format is xrechnung-cii, xrechnung-ubl, zugferd or ebinterface, not '" + *f + "'");
  }
  if (range != (inv.args.positional.size() == 2))
    return inv.fail(range ? "einvoice --range needs FROM and TO" : "einvoice needs one ORDER (or --range FROM TO)");
  std::vector<uint32_t> orders;
  for (const std::string& a : inv.args.positional) {
    const auto n = parseOrderNumber(a);
    if (!n) return inv.fail("'" + a + "' is no order number");
    orders.push_back(*n);
  }
  if (!range && format == logic::EInvoiceFormat::kZugferd) {
    inv.err << "zentorctl: " << kZugferdNotYet << '\n';
    return kExitFailure;
  }

  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "einvoice", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  const std::string seller = company->entry().cFirma;

  if (!range) {
    exports::EInvoiceOptions options;
    options.order = orders[0];
    options.format = format.value_or(logic::EInvoiceFormat::kXRechnungCii);
    options.sellerName = seller;
    options.path = *out;
    auto r = exports::writeEInvoice(ctx, options);
    if (!r.ok()) return inv.fail("e-invoice of order " + std::to_string(orders[0]) + ": " + r.status().toString());
    if (!r.value().problems.empty()) {
      printProblems(inv, orders[0], r.value().problems);
      inv.err << "zentorctl: order " << orders[0] << " not written: the e-invoice data are incomplete\n";
      return kExitProblems;
    }
    inv.out << "written: " << r.value().path << '\n';
    return kExitOk;
  }

  exports::EInvoiceRangeOptions options;
  options.fromOrder = orders[0];
  options.toOrder = orders[1];
  options.format = format;
  options.sellerName = seller;
  options.directory = *out;
  auto r = exports::writeEInvoiceRange(ctx, options);
  if (!r.ok())
    return inv.fail("e-invoices of orders " + inv.args.positional[0] + " to " + inv.args.positional[1] + ": " +
                    r.status().toString());
  size_t written = 0, incomplete = 0, notYet = 0;
  for (const exports::EInvoiceRangeItem& item : r.value()) {
    if (!item.result.problems.empty()) {
      printProblems(inv, item.order, item.result.problems);
      ++incomplete;
    } else if (item.result.path.empty()) {
      inv.out << "Auftrag " << item.order << ": " << kZugferdNotYet << '\n';
      ++notYet;
    } else {
      inv.out << "written: " << item.result.path << '\n';
      ++written;
    }
  }
  inv.out << written << " e-invoices written into " << *out;
  if (incomplete + notYet > 0) inv.out << ", " << incomplete + notYet << " not written";
  inv.out << '\n';
  return incomplete + notYet == 0 ? kExitOk : kExitProblems;
}

}  // namespace

std::vector<Command> einvoiceCommands() {
  return {
      {"einvoice",
       "ORDER | --range FROM TO",
       "e-invoice of a numbered invoice or credit note (XRechnung CII/UBL, ebInterface); checks the data first",
       1,
       2,
       {{"format", "FORMAT",
         "xrechnung-cii (default), xrechnung-ubl, zugferd or ebinterface; in a range the "
         "customer's preferred format when left out"},
        {"out", "FILE|DIR", "the file to write; with --range the directory"},
        {"range", "", "every numbered invoice and credit note of the orders FROM to TO"},
        yesOption()},
       runEInvoice},
  };
}

}  // namespace zentor::cli
