// The accounting transfer for an Austrian tax adviser working with BMD: the bookings as
// BMD_Buchungen_<from>_<to>.csv and the customers as BMD_Personenkonten_<date>.csv, each with a
// first line naming its columns.
//
// Windows-1252, ";" between fields, CR LF, no quotes (a ";" in a text becomes ","), amounts with a
// decimal comma, dates TT.MM.JJJJ.
#pragma once

#include <string>
#include <vector>

#include "dbf/value.h"
#include "exports/tax_adviser.h"

namespace zentor::exports {

inline constexpr const char* kBmdBookingColumns =
    "satzart;konto;gkonto;belegnr;belegdatum;buchsymbol;buchcode;prozent;steuercode;betrag;steuer;text;extbelegnr;"
    "faelligkeit";
inline constexpr const char* kBmdPersonColumns =
    "konto;name;vorname;titel;kurzname;strasse;plz;ort;land;uidnummer;email;kundennummer;zahlungsziel;"
    "skontotage;skontoprozent";

struct BmdOptions {
  bool vatNegative = true;  // output VAT written negative (BMD's help pages)
  dbf::Date runDate;        // names the master-data file
};

// The booking file (none without bookings) and the master-data file (none without customers).
// An invoice has buchcode 1, a credit note 2; the gross amount is written as the document has it
// and the VAT with the sign the option asks for on both.
std::vector<OutputFile> bmdFiles(const BmdOptions& options, const std::vector<AdviserBooking>& bookings,
                                 const std::vector<AdviserCustomer>& customers);

}  // namespace zentor::exports
