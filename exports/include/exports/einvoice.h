// E-invoices of numbered invoices and credit notes: XRechnung in both syntaxes (UN/CEFACT CII and
// UBL 2.1), the CII of the Factur-X/ZUGFeRD profile EN 16931 (which the caller embeds in the PDF)
// and the Austrian ebInterface 6.1.
//
// The windows and zentorctl call writeEInvoice: it reads the order (logic::buildEInvoice), runs the
// pre-flight check and writes the file only when that found nothing. The amounts come from the
// order's valuation, the same as the printed document's and the accounting transfer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "logic/batch_print.h"
#include "logic/context.h"
#include "logic/einvoice.h"
#include "logic/einvoice_data.h"

namespace zentor::exports {

// The XML of `invoice` in `format`; for kZugferd the CII with the Factur-X EN 16931 guideline. The
// invoice is taken as it is: the pre-flight check is the caller's. An error is a document the
// XML writer refused (a character XML cannot hold).
base::Result<std::string> einvoiceXml(const logic::EInvoice& invoice, logic::EInvoiceFormat format);

struct EInvoiceOptions {
  uint32_t order = 0;  // AUFTRAG
  logic::EInvoiceFormat format = logic::EInvoiceFormat::kXRechnungCii;
  std::string sellerName;  // the company's name (the registry's), which FDT.INI does not hold
  // The file to write. Left empty, nothing is written and the XML comes back in the result (the
  // ZUGFeRD PDF embeds it); kZugferd never writes a file here: its file is the PDF.
  std::string path;
};

struct EInvoiceResult {
  std::vector<std::string> problems;  // the pre-flight check's sentences; non-empty: nothing written
  std::string xml;                    // the document, when there were no problems
  std::string path;                   // the file written, else empty
  uint32_t number = 0;                // the document number (TYPNR)
  std::string typ;                    // the order's kind: "R" invoice, "G" credit note (else not written)
  bool creditNote = false;            // the document as written (381)
};

// Builds, checks and (with a path) writes the e-invoice of one order. Errors: a table that cannot
// be read, an order that does not exist, a file that cannot be written.
base::Result<EInvoiceResult> writeEInvoice(const logic::Context& ctx, const EInvoiceOptions& options);

struct EInvoiceRangeOptions {
  uint32_t fromOrder = 0, toOrder = 0;  // both included
  // The format of every document; unset: each customer's preferred one, else XRechnung CII.
  std::optional<logic::EInvoiceFormat> format;
  std::string sellerName;
  std::string directory;  // where the files go, one per document, named by fileNameFor
};

struct EInvoiceRangeItem {
  uint32_t order = 0;
  logic::EInvoiceFormat format = logic::EInvoiceFormat::kXRechnungCii;
  EInvoiceResult result;  // for kZugferd the XML only: the caller makes the PDF
};

// Every numbered invoice and credit note of the order range (quotations and unnumbered orders are
// passed over); each document is checked and written by itself.
base::Result<std::vector<EInvoiceRangeItem>> writeEInvoiceRange(const logic::Context& ctx,
                                                                const EInvoiceRangeOptions& options);

// The same for the orders given (each must be a numbered invoice or credit note).
base::Result<std::vector<EInvoiceRangeItem>> writeEInvoiceOrders(const logic::Context& ctx,
                                                                 const std::vector<uint32_t>& orders,
                                                                 const EInvoiceRangeOptions& options);

// The orders of a batch print that have an e-invoice: the invoices and credit notes that carry a
// document number after their print (a preview of an open order has none yet).
std::vector<uint32_t> einvoiceOrdersOf(const std::vector<logic::BatchDocument>& run);

// "Rechnung_2025017.xml", "Gutschrift_2025003.xml" (".pdf" for ZUGFeRD): the name a document's
// file gets in a range run.
std::string fileNameFor(const std::string& typ, uint32_t number, logic::EInvoiceFormat format);

}  // namespace zentor::exports
