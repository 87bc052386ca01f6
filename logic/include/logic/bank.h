// Payments read from a bank statement: the entries as the statement readers give them, the
// proposal which open item each credit pays, and the booking of the entries the user confirmed.
// Reading the files is exports/bank_statement.h's business; nothing here knows a file format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/money.h"
#include "logic/open_items.h"

namespace zentor::logic {

// One booked movement on the account, a single transaction of a batch booking already split off.
struct BankEntry {
  std::string accountIban;  // the statement's account; an IBAN where the file gives or implies one
  dbf::Date bookingDate;
  dbf::Date valueDate;
  int64_t amountCents = 0;  // credit positive, debit negative
  std::string currency;     // ISO 4217, "EUR" mostly
  std::string bankRef;      // the bank's own reference, or where it gave none: statement/position
  std::string endToEndRef;  // the payer's reference (EREF), may hold a document number too
  std::string remittance;   // UTF-8, the remittance text as one line
  std::string counterpartyName;
  std::string counterpartyIban;
  std::string source;  // the file (or file inside a ZIP) it came from, for messages
};

// The key a payment from the statement carries, so that an entry read twice is booked once:
// account | booking date (yyyymmdd) | amount in cents | bank reference.
std::string bankRefKey(const BankEntry& e);

enum class MatchCertainty { kNone, kUnklar, kWahrscheinlich, kSicher };

// "sicher", "wahrscheinlich", "unklar", or "" for none.
const char* certaintyText(MatchCertainty c);

struct BankProposal {
  BankEntry entry;
  std::string key;               // bankRefKey(entry)
  bool debit = false;            // debits are listed and left alone
  bool duplicateInFile = false;  // the same key appeared earlier in what was read
  bool bookedBefore = false;     // a payment with this key stands already, on `document`
  MatchCertainty certainty = MatchCertainty::kNone;
  std::string document;                 // the proposed item; empty when none
  std::vector<std::string> candidates;  // the items worth offering when unclear
  std::string reason;                   // German, short: why this proposal
};

// Proposes, for every credit in EUR, the open item it pays:
// - a document number of an open item in the remittance text or the payer's reference: "sicher"
//   when the amount settles it (its open amount, or within the cash-discount period the amount
//   less the discount), "wahrscheinlich" when the amount differs;
// - else one item whose open amount (or discounted amount) equals the credit and whose customer's
//   IBAN or name matches the payer: "wahrscheinlich";
// - several such items, or items matching only by amount or only by payer: "unklar", candidates
//   listed, the choice left to the user.
// `items` are the open items (credit notes and settled ones are never proposed).
std::vector<BankProposal> proposeMatches(const std::vector<BankEntry>& entries, const std::vector<OpenItem>& items);

// The document numbers found in a text: the runs of digits (as our invoices are numbered) and the
// words holding a digit, the way the payer may have copied them.
bool textNamesDocument(std::string_view text, std::string_view document);

// What the user decided for one entry: book it as a payment of `document`.
struct BankDecision {
  BankEntry entry;
  std::string document;
};

using PaymentBooker = std::function<base::Result<PaymentOutcome>(const PaymentInput&)>;

struct BankBookingLine {
  BankDecision decision;
  bool booked = false;
  bool alreadyBooked = false;
  std::string error;  // German, when this entry could not be booked
};

struct BankBookingResult {
  std::vector<BankBookingLine> lines;
  size_t booked = 0, alreadyBooked = 0, failed = 0;
};

// The payment an entry becomes: its booking date, its amount, kind Bank, its key.
PaymentInput paymentFor(const BankDecision& d);

// Books the decisions one by one through `book` (bookPayment, or a fake in tests). Each payment is
// written on its own and carries the entry's key, which bookPayment refuses a second time, so a run
// broken off anywhere is finished by running it again: nothing is doubled, nothing skipped. A
// failure stops the run; the lines say what was booked before it.
BankBookingResult bookDecisions(const std::vector<BankDecision>& decisions, const PaymentBooker& book);

// One German line for the outcome, e.g. "3 Zahlungen gebucht, 1 bereits gebucht."
std::string bookingSummary(const BankBookingResult& r);

}  // namespace zentor::logic
