// What the incoming-invoice book (logic/received_invoices.h) keeps of a received e-invoice.
#pragma once

#include "exports/einvoice_reader.h"
#include "logic/received_invoices.h"

namespace zentor::exports {

// The supplier, number, dates, gross amount and currency of `inv` (the file is named when filed).
logic::ReceivedInvoiceEntry receivedEntryOf(const ReceivedInvoice& inv);

}  // namespace zentor::exports
