// The invoice a credit note corrects. Kept in a table of our own (AKOREF, one record per credit
// note, keyed by its order number), so the order table keeps the layout other programs read.
// The credit note prints it ("zu Rechnung Nr. 250001 vom 14.03.2025") and its e-invoices carry it
// as the preceding invoice (BT-25, BT-26).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/context.h"

namespace zentor::logic {

struct InvoiceReference {
  uint32_t number = 0;  // the invoice's TYPNR
  dbf::Date date;       // its TYPDATUM
  bool operator==(const InvoiceReference&) const = default;
};

// The invoice order `auftrag` refers to; nullopt when it names none. An error when the table
// cannot be read (never taken for "none").
base::Result<std::optional<InvoiceReference>> readInvoiceReference(const Context& ctx, uint32_t auftrag);

// Stores (or, with nullopt, removes) the reference of order `auftrag`, under the record's lock.
base::Status writeInvoiceReference(const Context& ctx, uint32_t auftrag, const std::optional<InvoiceReference>& ref);

// The numbered invoices (kind "R") of customer `kndnr`, the newest number first.
base::Result<std::vector<InvoiceReference>> customerInvoices(const Context& ctx, uint32_t kndnr);

// "zu Rechnung Nr. 250001 vom 14.03.2025" (without the date when it is empty).
std::string invoiceReferenceText(const InvoiceReference& ref);

}  // namespace zentor::logic
