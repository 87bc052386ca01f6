// The e-invoice files of a run over many documents, shared by zentorctl einvoice --range and
// print-orders --einvoice.
#pragma once

#include <string>
#include <vector>

#include "command.h"
#include "company_ctx.h"
#include "exports/einvoice.h"

namespace zentor::cli {

// Makes the ZUGFeRD PDFs of `items` in `dir` (the XML formats are written already), prints a line
// per file and the pre-flight problems of each document left out; kExitProblems when one was.
int writeEInvoiceItems(const Invocation& inv, CompanySession& company,
                       const std::vector<exports::EInvoiceRangeItem>& items, const std::string& dir);

}  // namespace zentor::cli
