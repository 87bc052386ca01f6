// The incoming-invoice book: e-invoices the company received, each filed unchanged in the
// company's folder Eingang/ and listed in a table of our own (ERECHEIN in the data directory: the
// supplier, the invoice's number and date, the gross amount and currency, the due date, the
// filed file's name and the day it was filed), so that they can be found again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/context.h"

namespace zentor::logic {

inline constexpr const char* kIncomingFolder = "Eingang";

struct ReceivedInvoiceEntry {
  std::string supplier;    // the seller's name
  std::string number;      // the invoice number
  dbf::Date date;          // the invoice date
  int64_t grossCents = 0;  // the gross total
  std::string currency;    // ISO 4217
  dbf::Date due;           // the due date; empty when the invoice gives none
  std::string file;        // the file's name inside Eingang/
  dbf::Date filed;         // when it was filed
};

struct ArchiveOutcome {
  std::string file;      // the name inside Eingang/
  bool already = false;  // the book held it already (same supplier and number); nothing changed
};

// The folder the originals go to, ending with '/'.
std::string incomingFolder(const Context& ctx);

// Copies `originalPath` byte for byte into Eingang/ (under its own name, " (2)" and so on when a
// different file has that name) and adds `entry` to the book. A rerun after an interruption finds
// the copy it made and only adds the entry; an invoice the book holds already is left alone.
base::Result<ArchiveOutcome> archiveReceivedInvoice(const Context& ctx, const std::string& originalPath,
                                                    ReceivedInvoiceEntry entry);

// Every entry of the book, the newest invoice date first. An error when the table cannot be
// read (never taken for an empty book).
base::Result<std::vector<ReceivedInvoiceEntry>> listReceivedInvoices(const Context& ctx);

}  // namespace zentor::logic
