// A received e-invoice as a readable document: the rows and variables that ERECHNUNG.RPT lays
// out, and the laid-out pages for the preview, the printer and PDF files.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "exports/einvoice_reader.h"
#include "report/document.h"
#include "report/textmetrics.h"

namespace zentor::exports {

inline constexpr const char* kEInvoiceReportFile = "ERECHNUNG.RPT";

struct EInvoiceView {
  std::string title;     // "Rechnung 123 von Muster GmbH"
  std::string subtitle;  // format and check outcome
  std::string fileName;  // shown in the page footer
  std::vector<std::string> columns;
  std::vector<std::vector<dbf::Value>> rows;
};

EInvoiceView einvoiceView(const ReceivedInvoice& inv, const std::vector<EInvoiceFinding>& findings,
                          const std::string& fileName);

// Lays the view out with the report file at `reportPath`. A report file that is missing or does
// not load gives a failed status naming it.
base::Result<report::Document> layOutEInvoice(const EInvoiceView& view, const std::string& reportPath,
                                              const report::TextMetrics& metrics);

// The sentence for a finding count: "Keine Beanstandungen" or "2 Fehler, 1 Hinweis".
std::string findingsSummary(const std::vector<EInvoiceFinding>& findings);

}  // namespace zentor::exports
