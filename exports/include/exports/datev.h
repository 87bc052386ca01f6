// The accounting transfer as DATEV-Format (EXTF, header version 700) for a German tax adviser:
// the bookings as Buchungsstapel (format category 21, version 13), one file per calendar year
// within a fiscal year, and the customers' master data as Debitoren/Kreditoren (category 16,
// version 5).
//
// Windows-1252, ";" between fields, CR LF, texts in double quotes (inner quotes doubled), amounts
// with a decimal comma and no thousands separator. DATEV reads a file by position, so every line
// carries all columns of its format version.
#pragma once

#include <string>
#include <vector>

#include "dbf/value.h"
#include "exports/tax_adviser.h"
#include "logic/tax_adviser.h"

namespace zentor::exports {

struct DatevOptions {
  logic::DatevHeaderValues header;  // from settings the run has checked
  std::string initials;             // Diktatkürzel, may be empty
  std::string created;              // "yyyymmddhhmmssfff", the header's creation time
  dbf::Date runDate;                // names the master-data file and picks its fiscal year
};

// The Buchungsstapel files (none without bookings), in date order, then the Debitoren/Kreditoren
// file (none without customers). A booking's customer account is the account with zeros appended
// up to one digit more than the general-ledger accounts (20000 stays 20000 at length 4 and becomes
// 200000 at length 5). Files are named EXTF_Buchungsstapel_<from>_<to>.csv after the first and the
// last document date they hold and EXTF_Debitoren_Kreditoren_<run date>.csv (dates yyyymmdd).
std::vector<OutputFile> datevFiles(const DatevOptions& options, const std::vector<AdviserBooking>& bookings,
                                   const std::vector<AdviserCustomer>& customers);

// The account a customer has at DATEV for a general-ledger length (see above).
uint64_t datevPersonAccount(uint32_t account, int accountLength);

}  // namespace zentor::exports
