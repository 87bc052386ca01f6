// What the tax adviser's formats of the accounting transfer (the DATEV Buchungsstapel and the
// Austrian BMD file) need to know of the company: the consultant and client numbers, the chart of
// accounts, the account length, the fiscal year and, per VAT rate, the revenue account with its
// tax key. The company data window's page "Steuerberater" keeps them in FDT.INI; the run and the
// window check them with the same rules, so a value the window lets through is one the run takes.
//
// The values stay text as the settings file holds them: a check names the first one that is
// missing or wrong, and the caller turns that into the German sentence below.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/value.h"

namespace zentor::os {
class INIFILE;
}

namespace zentor::logic {

// The file formats of one transfer run. The names are what FDT.INI and --format hold.
enum class FibuFormat { kStandard, kDatev, kBmd };
std::string_view fibuFormatName(FibuFormat f);                        // "Standard", "DATEV", "BMD"
std::optional<FibuFormat> fibuFormatFromName(std::string_view name);  // case-blind; nullopt else

// The section is the page's description upper-cased, the keys its controls' descriptions.
inline constexpr const char* kTaxAdviserSection = "STEUERBERATER";
namespace taxkey {
inline constexpr const char* kFormat = "Format";  // the company's default format of the transfer
inline constexpr const char* kConsultant = "Beraternummer";
inline constexpr const char* kClient = "Mandantennummer";
inline constexpr const char* kChart = "Kontenrahmen";          // "SKR03" or "SKR04"
inline constexpr const char* kAccountLength = "Kontenlaenge";  // general-ledger digits, 4-8
inline constexpr const char* kFiscalYearStart = "WJBeginn";    // "TT.MM"
inline constexpr const char* kInitials = "Diktatkuerzel";
inline constexpr const char* kBmdVatSign = "BmdSteuer";  // "-" (the default) or "+"
// Per VAT rate, the rate's whole percent appended: "Erloeskonto20", "BU19", "Steuercode20".
inline constexpr const char* kRevenueAccountPrefix = "Erloeskonto";
inline constexpr const char* kTaxKeyPrefix = "BU";
inline constexpr const char* kTaxCodePrefix = "Steuercode";
}  // namespace taxkey
std::string taxKeyOfRate(const char* prefix, int rate);

// What the tax adviser gets per VAT rate.
struct RateAccounts {
  std::string revenueAccount;  // digits
  std::string taxKey;          // DATEV BU-Schlüssel; empty on an automatic account
  std::string taxCode;         // BMD steuercode; "1" (domestic) when the key is missing
};

// The page's values, trimmed; a missing key is an empty text.
struct TaxAdviserSettings {
  std::string format;
  std::string consultant;
  std::string client;
  std::string chart;
  std::string accountLength;
  std::string fiscalYearStart;
  std::string initials;
  std::string bmdVatSign;
  std::map<int, RateAccounts> rates;  // by whole percent; only the rates asked for when read
};

// Reads the section; `rates` names the VAT rates whose values are wanted.
TaxAdviserSettings readTaxAdviser(const os::INIFILE& ini, const std::vector<int>& rates);

// What is missing or wrong, and where.
struct TaxAdviserProblem {
  enum class Field {
    kConsultant,
    kClient,
    kChart,
    kAccountLength,
    kFiscalYearStart,
    kInitials,
    kRevenueAccount,
    kTaxKey,
    kTaxCode,
  };
  Field field = Field::kConsultant;
  bool missing = false;  // false: present but wrong
  int rate = 0;          // the VAT rate of the per-rate fields
};

// The first value `format` needs that is missing or wrong, in the page's order, for the rates of
// `settings.rates`. The standard format needs nothing. Checked: consultant 1001-9999999, client
// 1-99999, chart SKR03/SKR04, account length 4-8, fiscal-year start a day TT.MM that every year has,
// initials at most two letters or digits (optional); per rate a revenue account of 1 to account
// length digits (BMD: 1 to 8), a tax key of 1-4 digits and none on an automatic revenue account of
// the chart, a BMD tax code of 1-3 digits.
std::optional<TaxAdviserProblem> checkTaxAdviser(const TaxAdviserSettings& settings, FibuFormat format);

// The window's check on saving: every value that is filled in must be right, whatever the format;
// nothing is required.
std::optional<TaxAdviserProblem> checkTaxAdviserEntries(const TaxAdviserSettings& settings);

// "Für den DATEV-Export fehlt die Beraternummer (Firmendaten, Seite Steuerberater)", or "... ist
// die Beraternummer ungültig (...)": for the transfer dialog and zentorctl.
std::string taxAdviserRunMessage(const TaxAdviserProblem& p, FibuFormat format);
// "Die Beraternummer ist ungültig: erlaubt sind 1001 bis 9999999.": for the window.
std::string taxAdviserEntryMessage(const TaxAdviserProblem& p);

// Revenue accounts of SKR03 ("03") and SKR04 ("04") that book their VAT by themselves: a tax key
// on them would count the VAT twice.
bool isAutomaticRevenueAccount(std::string_view chart, std::string_view account);

// The values of a checked DATEV setting as numbers.
struct DatevHeaderValues {
  uint32_t consultant = 0;
  uint32_t client = 0;
  int accountLength = 4;
  int fiscalDay = 1, fiscalMonth = 1;
  std::string chart;  // "03" or "04"
};
// REQUIRES: checkTaxAdviser(settings, kDatev) found nothing.
DatevHeaderValues datevHeaderValues(const TaxAdviserSettings& settings);

// The first day of the fiscal year that holds `date`, for a year starting on day.month.
dbf::Date fiscalYearStartOf(dbf::Date date, int day, int month);

}  // namespace zentor::logic
