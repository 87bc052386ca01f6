// What the tax adviser's formats of the accounting transfer share: the run's bookings and customers
// as plain values (collected by the transfer run, written by datev.h and bmd.h), the files they
// become, and the record of which customer data the adviser already has.
//
// The writers take values only and return file contents: the run decides where the files go and
// when they count, so the DATEV and BMD files are written, archived and rolled back exactly like
// the standard files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "exports/text_file.h"
#include "logic/context.h"
#include "logic/fibu.h"
#include "logic/tax_adviser.h"

namespace zentor::exports {

// One document as the run books it.
struct AdviserBooking {
  logic::FibuDocument doc;   // number, date, rate, amounts, both accounts, terms (invoices only)
  std::string customerName;  // the booking text: title, surname and first name as the debtor line has it
  std::string taxKey;        // DATEV BU-Schlüssel of the rate; empty on an automatic account
  std::string taxCode;       // BMD steuercode of the rate
};

// A customer the adviser gets master data of.
struct AdviserCustomer {
  uint32_t account = 0;  // KND.FIBU
  uint32_t kndnr = 0;
  bool firm = false;  // a company rather than a person (see isFirm)
  std::string anrede, titel, zuname, vorname, zusatz, strasse, plz, ort;
  std::string country;  // ISO 3166 alpha-2 of KND.LAND, empty when the country table has no mapping
  std::string vatId;    // KND.UIDNR, trimmed
  std::string email;    // the customer's e-invoice address, when there is one
  logic::FibuTerms terms;
};

// A customer is a company when its salutation says "Firma", else a person when it has a first
// name or a personal salutation (Herr, Frau), else a company (a name alone is a firm's name).
bool isFirm(std::string_view anrede, std::string_view vorname);

// A written file: its name in the data directory and its bytes, with the characters Windows-1252
// could not hold (replaced).
struct OutputFile {
  std::string name;
  std::string bytes;
  std::vector<TextProblem> problems;
};

// The lines as a Windows-1252 file with CR LF; characters it cannot hold are replaced and listed.
OutputFile encodeFile(std::string name, const std::vector<std::string>& lines);
// The first `most` characters of a UTF-8 text (a file of ours holds one byte per character).
std::string firstChars(std::string_view utf8, size_t most);
// The fields with ";" between them.
std::string joinFields(const std::vector<std::string>& fields);

// The due date of a booking: the document date plus the net days, for invoices with terms;
// the empty date otherwise.
dbf::Date dueDateOf(const logic::FibuDocument& doc);

// An amount in cents, from the two-decimal amounts of the valuation.
int64_t centsOf(double amount);
// "1234,56", "-20,00": decimal comma, no thousands separator.
std::string commaAmount(int64_t cents);

// ---- The customer data the adviser already has -----------------------------------------------
//
// FIBUSTB.TXT in the data directory holds, per format and account, a fingerprint of the data last
// sent: a customer is sent again when it got its account in this run, or when its data differ
// from that fingerprint. The file is rewritten (atomically) only after a run has written its
// files and marks, so a run that dies sends the same customers again next time, never fewer.

// One line per customer: format letter ("D", "B"), account, fingerprint.
struct SentCustomers {
  std::map<std::pair<char, uint32_t>, std::string> fingerprints;
};
std::string sentCustomersPath(const logic::Context& ctx);
// The record; an empty one when the file does not exist. An error when it exists but cannot be read.
base::Result<SentCustomers> readSentCustomers(const logic::Context& ctx);
base::Status writeSentCustomers(const logic::Context& ctx, const SentCustomers& sent);
std::string fingerprintOf(const AdviserCustomer& c);
char formatLetter(logic::FibuFormat f);

// The VAT rates of the documents a run up to `until` would take (not transferred, invoice or credit
// note, dated up to `until`), ascending: the rates whose accounts the run needs. An error names the
// order table when it cannot be read.
base::Result<std::vector<int>> dueVatRates(const logic::Context& ctx, dbf::Date until);

}  // namespace zentor::exports
