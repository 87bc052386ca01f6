// Printing many orders in one go (dialog DLGDRUCKEN, `zentorctl print`): every open order of an
// order-number range, optionally as final prints that number and post them, or a reprint of every
// document of a document-number range. Each order goes through DOAUFTRAGPRINT exactly as the order
// window prints it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/status.h"
#include "logic/context.h"
#include "logic/print.h"
#include "report/rpreport.h"

namespace zentor::logic {

enum class BatchKind {
  kOpen,     // "V": orders without document number, by order number (AUFTRAG)
  kReprint,  // "N": documents already numbered, by document number (TYPNR), every kind alike
};

// One order the run handed to DOAUFTRAGPRINT.
struct BatchDocument {
  uint32_t auftrag = 0;
  std::string typ;      // "R", "G" or "A"
  uint32_t number = 0;  // the document number printed; 0 for a non-final print of an open order
  dbf::Date date;       // the document date printed
  PrintResult print;    // what DOAUFTRAGPRINT did
};

struct BatchPrintOptions {
  BatchKind kind = BatchKind::kOpen;
  uint32_t from = 0, to = 0;  // both included; to < from, or to = 0, prints nothing
  // kOpen: the final flag ("Endgültig?"); kReprint: the complete flag ("Komplett?").
  bool flag = false;
  std::string printer;  // empty: a preview of each document
  void* owner = nullptr;
  // Called after each order, printed or not (see BatchDocument::print), in the order of the run.
  std::function<void(const BatchDocument&)> printed;
};

struct BatchPrintResult {
  std::vector<BatchDocument> documents;  // every order handed to DOAUFTRAGPRINT, in order
  // Open orders of the range without a position: left out, as the order window refuses to print
  // them ("Keine Positionen vorhanden"). A final print would give them a number that no transfer
  // takes (gross 0) and no deletion removes.
  std::vector<uint32_t> withoutPositions;
  // A final run refused before its first document, because a table it numbers or prints with
  // cannot be opened: the German message naming it (see unavailableMessage); nothing changed.
  std::string refused;
};

// What the dialog says about the orders left out for want of positions ("" when there are none):
// "Keine Positionen vorhanden: Auftrag 100 wurde nicht gedruckt." or, for several,
// "Keine Positionen vorhanden: Aufträge 100, 103 wurden nicht gedruckt."
std::string batchWithoutPositionsMessage(const std::vector<uint32_t>& orders);

// The run. `newReport` gives the report object for each order (one per document, as the order
// window uses one per print). A final run first opens every table its documents are numbered,
// posted and printed with and is refused (`refused`) when one cannot be, so that it numbers all
// of its documents or none. An error when AKO cannot be opened or searched, or when the positions
// of an open order cannot be read: the orders before it are done (their numbers and postings
// stay), nothing of it or after it is.
base::Result<BatchPrintResult> runBatchPrint(const Context& ctx, const CompanyValues& company,
                                             const report::ReportFactory& newReport, const BatchPrintOptions& options);

}  // namespace zentor::logic
