// The records of the accounting transfer, apart from the tables they are read from: the payment
// terms as the accounting wants them, and the debtor and posting lines of one document.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/value.h"
#include "logic/valuation.h"

namespace zentor::logic {

// The German texts the dialog and zentorctl both show.
inline constexpr const char* kFibuTitle = "Fibuüberleitung";
inline constexpr const char* kFibuFilesExist = "Exportdateien bereits vorhanden, OK trotzdem weiter!";
inline constexpr const char* kFibuAccountsFull =
    "Es ist keine Fibu-Kontonummer mehr frei (20000-29999, 40000-49999, 60000-69999, 80000-89999). Die "
    "Fibuüberleitung wurde nicht durchgeführt.";
inline constexpr const char* kFibuBusy =
    "Die Fibuüberleitung läuft gerade an einem anderen Arbeitsplatz. Bitte starten Sie sie später noch einmal.";

// For documents a run wrote but could not mark as transferred (another station held them).
std::string fibuUnmarkedMessage(const std::vector<uint32_t>& documentNumbers);

// The revenue account of a VAT rate that has none of its own: the accounting sorts such postings
// out by hand.
inline constexpr uint32_t kFallbackRevenueAccount = 9999;

// Payment terms "days/percent/net days" (KND.ZIEL) read as whole numbers. A single part is a
// net term ("30"), so net days fall back to the first part; discount days count only with a
// discount percent.
struct FibuTerms {
  int netDays = 0;
  int discountDays = 0;
  int discountPercent = 0;
};
FibuTerms fibuTerms(std::string_view ziel);

// The customer fields of a debtor line, as stored.
struct FibuCustomer {
  uint32_t account = 0;
  std::string titel, zuname, vorname, strasse, ort, land, plz, zusatz;
};

// One debtor line (15 fields, each ended by ";"), without line end.
std::string fibuDebtorLine(const FibuCustomer& c);

struct FibuDocument {
  bool creditNote = false;  // TYP "G"; every other transferred kind is an invoice
  uint32_t number = 0;      // TYPNR
  dbf::Date date;           // TYPDATUM
  double vatRate = 0;       // AKO.MWST
  OrderTotals amounts;
  uint32_t customerAccount = 0;
  uint32_t revenueAccount = 0;
  FibuTerms terms;  // invoices only; a credit note carries no terms
};

// The two posting lines of a document in the order they are written: customer line first for an
// invoice, revenue line first for a credit note.
std::array<std::string, 2> fibuPostingLines(const FibuDocument& d);

// A list row's customer: ZUNAME, VORNAME and ORT, each trimmed, one blank between.
std::string fibuCustomerText(std::string_view zuname, std::string_view vorname, std::string_view ort);

// A list row's document number (right-aligned in 8) and gross amount (right-aligned in 10, two
// decimals, decimal comma).
std::string fibuNumberText(uint32_t number);
std::string fibuAmountText(double gross);

}  // namespace zentor::logic
