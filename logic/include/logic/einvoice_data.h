// What an e-invoice needs beyond the printed document: the seller's structured data (per company, in
// FDT.INI), the buyer's electronic address and reference (per customer, in a table of our own so the
// customer table keeps the layout other tools read), and the mappings of the program's own codes
// to the codes the e-invoice formats require.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "logic/context.h"

namespace zentor::dbf {
class Table;
}  // namespace zentor::dbf
namespace zentor::data {
class DBKNDERE;
class DBKNDERZ;
}  // namespace zentor::data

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

// Which case an invoice at 0 % VAT is, as the order (or by default its customer) says. kAuto
// leaves it to the customer's country and VAT id (see VatCategory in logic/einvoice.h).
enum class ZeroRateCase {
  kAuto,
  kExempt,          // E: exempt at home, with the seller's reason (such as the small-business rule)
  kIntraCommunity,  // K: a supply of goods to a business in another member state
  kExport,          // G: a supply of goods to a country outside the EU
  kReverseCharge,   // AE: the customer owes the VAT (services to EU businesses, § 13b UStG)
};
std::string_view zeroRateCode(ZeroRateCase c);                        // "", "E", "K", "G", "AE"
std::optional<ZeroRateCase> zeroRateFromCode(std::string_view code);  // as stored; nullopt for others
// "(nach Land des Kunden)", "Steuerbefreit (Inland)", "Innergemeinschaftliche Lieferung",
// "Ausfuhrlieferung (Drittland)", "Steuerschuldnerschaft des Leistungsempfängers": the windows' lines.
std::string_view zeroRateCaption(ZeroRateCase c);

// The buyer's e-invoice data, one record per customer in the buyer table (keyed by KNDNR), and
// its choices in KNDERZ.
struct BuyerData {
  uint32_t kndnr = 0;
  std::string electronicAddress;  // an e-mail address
  std::string buyerReference;     // the Leitweg-ID for German authorities, else the buyer's reference
  std::optional<EInvoiceFormat> preferred;
  ZeroRateCase zeroRate = ZeroRateCase::kAuto;  // the default of the customer's orders at 0 %
  std::string billerId;  // our supplier number at the customer (ebInterface InvoiceRecipientsBillerID)
};
// The stored data of a customer; a customer without a record gets empty data (kndnr set), not an
// error. A table that cannot be opened is an error.
base::Result<BuyerData> readBuyer(const Context& ctx, uint32_t kndnr);
// Reads the data of one customer after another, as a window does while its user moves through
// the customers: the two tables stay open between reads, read-only, where readBuyer opens them
// for each (on a file server dozens of calls every time). Each read sees what others committed.
// A table that cannot be opened is an error of that read; the next one tries again.
class BuyerReader {
 public:
  explicit BuyerReader(const Context& ctx);
  ~BuyerReader();
  BuyerReader(const BuyerReader&) = delete;
  BuyerReader& operator=(const BuyerReader&) = delete;
  base::Result<BuyerData> read(uint32_t kndnr);

 private:
  const Context& ctx_;
  std::unique_ptr<data::DBKNDERE> buyers_;
  std::unique_ptr<data::DBKNDERZ> choices_;
};
// Adds or replaces the customer's record under its record lock.
base::Status writeBuyer(const Context& ctx, const BuyerData& buyer);
// Removes the record of a deleted customer; no record is no error.
base::Status deleteBuyer(const Context& ctx, uint32_t kndnr);

// The 0 % case chosen for order `auftrag` (AKOSTEU); kAuto when none was chosen: the customer's
// then applies. An error when the table cannot be read.
base::Result<ZeroRateCase> readOrderZeroRate(const Context& ctx, uint32_t auftrag);
// The same from the order table's 0 % choices (AKOSTEU) a caller keeps open.
base::Result<ZeroRateCase> readOrderZeroRate(dbf::Table& akosteu, uint32_t auftrag);
// Stores the order's choice under the record's lock; kAuto removes it.
base::Status writeOrderZeroRate(const Context& ctx, uint32_t auftrag, ZeroRateCase c);

// The program's country code (LND.LAND, such as "A", "D", "CH") as ISO 3166 alpha-2, from the
// country mapping table; nullopt when the code has no mapping.
std::optional<std::string> isoCountry(const Context& ctx, std::string_view land);
// A unit (EINHEIT, such as "Stk", "h", "kg") as a UN/ECE Recommendation 20 code, from the unit
// mapping table; nullopt when the unit has no mapping.
std::optional<std::string> unitCode(const Context& ctx, std::string_view einheit);

// ---- The mapping tables as the user keeps them ----------------------------------------------------
//
// Both tables are born with the common entries; the master-data windows "Länder-Codes (ISO)" and
// "Einheiten-Codes (UN/ECE)" and `zentorctl codes` add, change and remove entries through the rules
// below, so a code the e-invoice formats refuse never gets into a table.

enum class CodeMapping {
  kCountry,  // LNDISO: LAND (the program's country code) -> ISO (ISO 3166 alpha-2)
  kUnit,     // EINHCODE: EINHEIT (the unit on a position) -> CODE (UN/ECE Recommendation 20)
};

struct MappingEntry {
  std::string key;   // LAND or EINHEIT
  std::string code;  // ISO or CODE
};

// What is wrong with an entry, and where: the key or the code.
struct MappingProblem {
  enum Field { kKey, kCode } field;
  std::string message;  // German, for the user
};

// An entry as it is stored: both parts trimmed, the code upper-cased, a country key upper-cased
// as the country table keeps it. A unit keeps its spelling ("kg", "Stk"); it is looked up
// case-blind all the same.
MappingEntry normalizedMapping(CodeMapping m, std::string_view key, std::string_view code);

// The first thing wrong with a normalized entry (the key first, then the code), or nullopt:
// a key of one to three characters (a unit's key may be empty: it maps the positions without a
// unit); a country's code one of ISO 3166-1 alpha-2, a unit's code one of UN/ECE Recommendation 20
// (logic/einvoice_codes.h).
std::optional<MappingProblem> checkMapping(CodeMapping m, const MappingEntry& e);

// As checkMapping, and the key must not be held by another record than `recno` (-1: by any; the
// window passes the record it edits).
std::optional<MappingProblem> checkMappingForSave(const Context& ctx, CodeMapping m, const MappingEntry& e,
                                                  int64_t recno);

// Every entry in the order of its key (case-blind).
base::Result<std::vector<MappingEntry>> listMappings(const Context& ctx, CodeMapping m);

// Adds the entry or gives an existing key the new code, under the record lock. True when added,
// false when changed. An entry checkMapping refuses is InvalidArgument with the German message.
base::Result<bool> setMapping(const Context& ctx, CodeMapping m, std::string_view key, std::string_view code);

// Removes the entry of `key` (case-blind). False when there is none.
base::Result<bool> deleteMapping(const Context& ctx, CodeMapping m, std::string_view key);

// "Länderkürzel \"XY\" ist nicht vorhanden": for a key to delete that the table lacks.
std::string mappingMissingMessage(CodeMapping m, std::string_view key);

}  // namespace zentor::logic
