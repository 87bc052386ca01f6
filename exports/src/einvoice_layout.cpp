// Laying out a received e-invoice's view with its report file, apart from the view itself so that
// the reader, its checks and the view build without the report engine (the fuzzer's build).
#include <fstream>
#include <sstream>

#include "exports/einvoice_view.h"
#include "report/layout.h"
#include "report/rowsource.h"

namespace zentor::exports {

base::Result<report::Document> layOutEInvoice(const EInvoiceView& view, const std::string& reportPath,
                                              const report::TextMetrics& metrics) {
  std::ifstream in(reportPath, std::ios::binary);
  if (!in) return base::Status::NotFound("Die Berichtsdatei " + reportPath + " fehlt.");
  std::stringstream text;
  text << in.rdbuf();
  report::MemoryRowSource source(view.columns, view.rows);
  report::VariableStore vars;
  vars.declare("cTitel", dbf::Value(view.title));
  vars.declare("cUntertitel", dbf::Value(view.subtitle));
  vars.declare("cDatei", dbf::Value(view.fileName));
  auto doc = report::layoutReport(text.str(), source, vars, metrics);
  if (!doc.ok())
    return base::Status::Syntax("Die Berichtsdatei " + reportPath + " ist fehlerhaft: " + doc.status().toString());
  return std::move(doc.value());
}

}  // namespace zentor::exports
