// What an e-invoice needs beyond the printed document: the seller's structured data (per company, in
// FDT.INI), the buyer's electronic address and reference (per customer, in a table of our own so the
// customer table keeps the layout other tools read), and the mappings of the program's own codes
// to the codes the e-invoice formats require.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "logic/context.h"

namespace zentor::os {
class INIFILE;
}

namespace zentor::logic {

// The formats an invoice or credit note can be written in. The names are what FORMAT of the buyer
// table and the command line's --format hold.
enum class EInvoiceFormat { kXRechnungCii, kXRechnungUbl, kZugferd, kEbInterface };
std::string_view formatName(EInvoiceFormat f);  // "xrechnung-cii", "xrechnung-ubl", "zugferd", "ebinterface"
std::optional<EInvoiceFormat> formatFromName(std::string_view name);  // case-insensitive; nullopt else

// The company data window's page "E-Rechnung" writes the section named after the page upper-cased,
// one key per control description; these are those descriptions.
inline constexpr const char* kSellerSection = "E-RECHNUNG";
namespace sellerkey {
inline constexpr const char* kStreet = "Strasse";
inline constexpr const char* kPostcode = "PLZ";
inline constexpr const char* kTown = "Ort";
inline constexpr const char* kCountry = "Land";  // ISO 3166 alpha-2, such as "DE" or "AT"
inline constexpr const char* kVatId = "UStIdNr";
inline constexpr const char* kTaxNumber = "Steuernummer";
inline constexpr const char* kIban = "IBAN";
inline constexpr const char* kBic = "BIC";
inline constexpr const char* kBank = "Bank";
inline constexpr const char* kAccountHolder = "Kontoinhaber";
inline constexpr const char* kContact = "Ansprechpartner";
inline constexpr const char* kPhone = "Telefon";
inline constexpr const char* kEmail = "EMail";
inline constexpr const char* kElectronicAddress = "ElektronischeAdresse";
inline constexpr const char* kExemptionText = "Befreiungsgrund";
}  // namespace sellerkey

// The seller as the e-invoice names it. Texts are UTF-8, trimmed; an empty text is a missing value
// (FDT.INI's single blank for a missing key reads as empty).
struct SellerData {
  std::string name;  // the company's name (not part of the section: the caller fills it in)
  std::string street;
  std::string postcode;
  std::string town;
  std::string country;  // ISO 3166 alpha-2
  std::string vatId;
  std::string taxNumber;
  std::string iban;  // without blanks
  std::string bic;
  std::string bank;
  std::string accountHolder;
  std::string contact;
  std::string phone;
  std::string email;
  std::string electronicAddress;
  std::string exemptionText;  // the reason printed for 0 % VAT, such as the small-business exemption
};
SellerData readSeller(const os::INIFILE& ini);
// Writes every key of the section (empty values too, so a cleared field stays cleared).
void writeSeller(os::INIFILE& ini, const SellerData& seller);

// The buyer's e-invoice data, one record per customer in the buyer table (keyed by KNDNR).
struct BuyerData {
  uint32_t kndnr = 0;
  std::string electronicAddress;  // an e-mail address
  std::string buyerReference;     // the Leitweg-ID for German authorities, else the buyer's reference
  std::optional<EInvoiceFormat> preferred;
};
// The stored data of a customer; a customer without a record gets empty data (kndnr set), not an
// error. A table that cannot be opened is an error.
base::Result<BuyerData> readBuyer(const Context& ctx, uint32_t kndnr);
// Adds or replaces the customer's record under its record lock.
base::Status writeBuyer(const Context& ctx, const BuyerData& buyer);
// Removes the record of a deleted customer; no record is no error.
base::Status deleteBuyer(const Context& ctx, uint32_t kndnr);

// The program's country code (LND.LAND, such as "A", "D", "CH") as ISO 3166 alpha-2, from the
// country mapping table; nullopt when the code has no mapping.
std::optional<std::string> isoCountry(const Context& ctx, std::string_view land);
// A unit (EINHEIT, such as "Stk", "h", "kg") as a UN/ECE Recommendation 20 code, from the unit
// mapping table; nullopt when the unit has no mapping.
std::optional<std::string> unitCode(const Context& ctx, std::string_view einheit);

}  // namespace zentor::logic
