// What the e-invoice writers share: the figures in the decimal notation every format reads, and
// the identifiers of the formats' versions.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/einvoice.h"

namespace zentor::exports::detail {

// 1234.5 as "1234.50", -5 cents as "-0.05".
std::string amount(int64_t cents);
// A price in ten-thousandths with at least two decimals: "12.50", "8.4034".
std::string price(int64_t e4);
// A quantity in tenths: "2", "2.5", "-1".
std::string quantity(int64_t e1);
// A whole percent: "19".
inline std::string percent(int p) { return std::to_string(p); }
// "20250315" and "2025-03-15".
std::string date102(const dbf::Date& d);
std::string isoDate(const dbf::Date& d);

// The guideline identifiers the documents declare.
inline constexpr const char* kXRechnungGuideline =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr const char* kEn16931Guideline = "urn:cen.eu:en16931:2017";
inline constexpr const char* kBusinessProcess = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

// The terms text a format carries: XRechnung with the cash-discount line, the others the sentence
// only (they have no such notation), and a credit note's own line.
std::string termsFor(const logic::EInvoice& inv, bool xrechnung);

base::Result<std::string> ciiXml(const logic::EInvoice& inv, bool xrechnung);
base::Result<std::string> ublXml(const logic::EInvoice& inv);
base::Result<std::string> ebInterfaceXml(const logic::EInvoice& inv);

}  // namespace zentor::exports::detail
