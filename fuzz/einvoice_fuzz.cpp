// Reads arbitrary bytes as a received e-invoice (XML of any of the three syntaxes), checks what
// was read and builds the rows of its readable document. Received files come from anyone, so
// nothing may crash, hang or read out of bounds. The seed corpus holds small official samples (the
// XRechnung test suite's 01.01a in CII and UBL, the ebInterface 6.1 sample; see
// tests/fixtures/einvoice/README.md) and a few broken forms of them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "exports/einvoice_reader.h"
#include "exports/einvoice_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto inv = zentor::exports::readEInvoiceXml(bytes);
  if (!inv.ok()) return 0;
  const auto findings = zentor::exports::checkReceivedInvoice(inv.value());
  const auto view = zentor::exports::einvoiceView(inv.value(), findings, "fuzz.xml");
  for (const auto& row : view.rows)
    if (row.size() != view.columns.size()) __builtin_trap();
  return 0;
}
