// An invoice or credit note as the e-invoice formats describe it, read from the order, its
// positions and its customer through the same valuation as the printed document and the
// accounting transfer, and the pre-flight check that names every missing or invalid item.
//
// Amounts are in cents and prices in ten-thousandths, so the writers format them without any
// further rounding: whatever rounding there is happens here, once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/context.h"
#include "logic/einvoice_data.h"
#include "logic/invoice_reference.h"
#include "logic/supply_period.h"

namespace zentor::logic {

// One line: a position with a quantity or a price. Text positions (neither) become notes.
struct EInvoiceLine {
  uint32_t id = 0;          // running number of the line, from 1
  uint32_t artnr = 0;       // 0: a position without article
  std::string name;         // APO.TXT
  std::string description;  // the position's additional text (APO.ZUSATZ)
  int64_t quantityE1 = 0;   // APO.MENGE in tenths, with the document's sign; never with a negative price
  std::string unit;         // APO.EINHEIT as stored
  std::string unitCode;     // its UN/ECE Recommendation 20 code; empty when it has none
  int64_t priceE4 = 0;      // net unit price before the position discount, >= 0
  int64_t netPriceE4 = 0;   // net unit price after the position discount, >= 0
  int discountPercent = 0;  // APO.RABATT
  int64_t netCents = 0;     // the line net amount; the lines sum to the document's net exactly
  int64_t valueCents = 0;   // the position value as printed (net or gross after the order's mode)
};

enum class VatCategory {
  kStandard,        // S: the order's rate above 0 %
  kExempt,          // E: 0 %, with the seller's exemption text
  kReverseCharge,   // AE: 0 %, the customer owes the VAT
  kIntraCommunity,  // K: 0 %, goods to a business in another member state
  kExport,          // G: 0 %, goods to a country outside the EU
};
std::string_view vatCategoryCode(VatCategory c);  // "S", "E", "AE", "K", "G"

// How a document is taxed, and for 0 % why: the reason (BT-120) and its code (BT-121) the
// e-invoice carries and the wording the printed document shows.
struct VatTreatment {
  VatCategory category = VatCategory::kStandard;
  std::string reason;      // empty for the standard rate
  std::string reasonCode;  // "VATEX-EU-AE", "VATEX-EU-IC", "VATEX-EU-G"; empty for S and E
};
// `chosen` is the order's 0 % case (else its customer's); kAuto takes the country: the home
// country (or none) is exempt, another member state with the customer's VAT id an
// intra-community supply, a country outside the EU an export.
VatTreatment vatTreatment(int rate, ZeroRateCase chosen, std::string_view buyerCountry, bool buyerHasVatId,
                          const SellerData& seller);
// The same for a stored order, read as the e-invoice reads it: the printed document shows the
// reason. Errors: a table that cannot be read, an order that does not exist.
base::Result<VatTreatment> orderVatTreatment(const Context& ctx, uint32_t auftrag);
// Whether `iso` is a member state of the EU (with "XI", Northern Ireland, for goods).
bool euMemberState(std::string_view iso);

// Where the goods went (BG-13): the order's delivery address, the four lines read as name,
// street lines and "PLZ Ort" (with a plate prefix such as "A-1010" naming the country).
struct ShipTo {
  std::string name;
  std::vector<std::string> lines;  // at most three: street, additions, lines after the town
  std::string postcode;
  std::string town;
  std::string country;  // ISO code; the buyer's when the address names none
};

// Postal data of the buyer as the customer record holds them.
struct EInvoiceBuyer {
  uint32_t kndnr = 0;
  std::string name;   // title, first name and surname as the printed address joins them
  std::string line2;  // KND.ZUSATZ
  std::string street;
  std::string postcode;
  std::string town;
  std::string land;     // KND.LAND as stored
  std::string country;  // its ISO code (the seller's country for an empty LAND); empty when unmapped
  std::string vatId;    // KND.UIDNR
  std::string phone;    // KND.TEL_BUERO
  BuyerData einvoice;   // electronic address, buyer reference, preferred format
};

struct EInvoice {
  uint32_t auftrag = 0;
  bool creditNote = false;  // type 381; else 380
  // The order's total was below zero: every amount and quantity is given negated and the kind
  // switched (an invoice that credits becomes a credit note and the other way round), since the
  // formats want the total of either kind positive.
  bool negated = false;
  std::string typ;      // AKO.TYP: "R" invoice, "G" credit note
  uint32_t number = 0;  // AKO.TYPNR
  dbf::Date issueDate;  // AKO.TYPDATUM
  // The supply as the printed document states it (AKO.VERSAND): a date is the date of supply, a
  // period the invoicing period; another text is a note, with the delivery note's date as the
  // date of supply when there is one. Without any text the date is the delivery note's, else the
  // document's own (the printed document names no other).
  SupplyPeriod supply;
  dbf::Date deliveryDate;            // BT-72; empty when the document names none
  dbf::Date periodStart, periodEnd;  // BG-14; empty when none
  std::optional<ShipTo> shipTo;      // BG-13; also for an intra-community supply without address
  dbf::Date orderDate;               // AKO.BEDATUM
  std::string orderedBy;             // AKO.BEDURCH
  std::string currency = "EUR";
  // A credit note's preceding invoice (BT-25, BT-26), as the user chose it (AKOREF).
  std::optional<InvoiceReference> precedingInvoice;

  SellerData seller;
  EInvoiceBuyer buyer;

  bool grossPrices = false;                     // AKO.NTOBTO other than "N"
  int vatRate = 0;                              // AKO.MWST
  ZeroRateCase zeroRate = ZeroRateCase::kAuto;  // the case chosen for the order, else the customer's
  VatCategory category = VatCategory::kStandard;
  std::string exemptionText;  // 0 %: the reason the invoice carries no VAT
  std::string exemptionCode;  // its VATEX code, empty for E

  std::vector<EInvoiceLine> lines;
  std::vector<std::string> notes;  // the text positions, in order

  // The order's totals as orderTotalsFromSum gives them (signs as above).
  int64_t positionsSumCents = 0;
  int64_t netCents = 0;
  int64_t vatCents = 0;
  int64_t grossCents = 0;
  int64_t dueCents = 0;  // the amount due: the gross total

  // Terms (invoices): the printed sentence, the due date the accounting transfer computes, and
  // the cash discount.
  std::string termsSentence;  // GETZIEL of the customer's terms; may be empty
  dbf::Date dueDate;
  int netDays = 0;
  int discountDays = 0;
  int discountPercentE2 = 0;  // 2.5 % is 250; 0 without cash discount
  // The terms as the e-invoice carries them: the sentence, then the cash discount in the
  // notation German public buyers read ("#SKONTO#TAGE=14#PROZENT=2.00#"), each line ended.
  std::string termsText() const;
};

// Reads order `auftrag` with its customer, the seller's section of FDT.INI (`sellerName` is the
// company's name) and the buyer's e-invoice data. An order that is no numbered invoice or credit
// note is no error here: the pre-flight check names it. Errors are tables that cannot be read
// and an order that does not exist (NotFound).
base::Result<EInvoice> buildEInvoice(const Context& ctx, uint32_t auftrag, const std::string& sellerName);

// Everything a format requires that the e-invoice lacks or holds in a form it refuses, each as
// one German sentence naming the item and where to fill it in. Empty: the file may be written.
std::vector<std::string> preflightEInvoice(const EInvoice& invoice, EInvoiceFormat format);

// Whether `iban` (without blanks) has the form and check digits of an IBAN.
bool validIban(std::string_view iban);

}  // namespace zentor::logic
