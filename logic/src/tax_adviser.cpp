/*
 * Reads the tax adviser settings from one INI section and checks them, either for an export run in
 * a given accounting format or for the entry page, where nothing is required. Both checks go
 * through one walk that stops at the first problem. The header values come first, then each rate's
 * revenue account, tax key and tax code, so the order of the tests decides which problem the user
 * sees. A TaxAdviserProblem names the field, whether it is missing, and the rate. The message
 * functions turn it into German sentences for a run or for the page. DATEV header numbers and the
 * start of a fiscal year are derived from the same settings.
 */
#include "logic/tax_adviser.h"

#include <array>
#include <cstdlib>

#include "base/strings.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

using Field = TaxAdviserProblem::Field;

std::string value(const os::INIFILE& ini, const std::string& key) {
  // Values are trimmed, so a value of blanks counts as empty.
  return std::string(base::trim(ini.GETSTRING(kTaxAdviserSection, key)));
}

// A number of digits only within [lo, hi]; anything else (a sign, a blank inside) is wrong.
bool numberIn(std::string_view s, uint64_t lo, uint64_t hi) {
  // At most nine digits keeps the number well inside uint64_t. Leading zeros pass, so "0042" is
  // 42.
  if (!base::allDigits(s) || s.size() > 9) return false;
  const uint64_t n = std::strtoull(std::string(s).c_str(), nullptr, 10);
  return n >= lo && n <= hi;
}

bool digitsUpTo(std::string_view s, size_t most) { return base::allDigits(s) && s.size() <= most; }

// "TT.MM" of a day every year has (no 29.02: the fiscal year would start on another day in three
// years of four).
std::optional<std::pair<int, int>> dayMonth(std::string_view s) {
  // Only the exact form TT.MM is accepted, so "1.1" or "01.01." fails.
  if (s.size() != 5 || s[2] != '.' || !base::allDigits(s.substr(0, 2)) || !base::allDigits(s.substr(3, 2))) {
    return std::nullopt;
  }
  const int day = (s[0] - '0') * 10 + (s[1] - '0');
  const int month = (s[3] - '0') * 10 + (s[4] - '0');
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[static_cast<size_t>(month - 1)]) return std::nullopt;
  return std::pair{day, month};
}

std::string chartCode(std::string_view chart) {
  // Any other chart gives an empty code, which the checks treat as invalid.
  if (base::equalsIgnoringCase(chart, "SKR03")) return "03";
  if (base::equalsIgnoringCase(chart, "SKR04")) return "04";
  return "";
}

// Only ASCII letters and digits are allowed, and an empty value passes.
bool initialsRight(std::string_view s) {
  if (s.size() > 2) return false;
  for (char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// One walk over the page's values for both checks: `required` names the format whose needs are
// missing when empty (nullopt: the window, where nothing is required).
std::optional<TaxAdviserProblem> check(const TaxAdviserSettings& s, std::optional<FibuFormat> required) {
  // A value is required only in a DATEV run. BMD runs and the entry page pass false.
  const bool datev = required == FibuFormat::kDatev;
  const auto problem = [](Field f, bool missing, int rate = 0) { return TaxAdviserProblem{f, missing, rate}; };
  // Empty and not required is fine; empty and required is missing; else `right` decides.
  const auto judge = [&](const std::string& v, bool needed, bool right, Field f,
                         int rate = 0) -> std::optional<TaxAdviserProblem> {
    // For "1000" as consultant: not empty, and numberIn(…, 1001, 9999999) is false, so it is
    // invalid rather than missing.
    if (v.empty()) return needed ? std::optional(problem(f, true, rate)) : std::nullopt;
    return right ? std::nullopt : std::optional(problem(f, false, rate));
  };
  // The standard format reads none of these values.
  if (required == FibuFormat::kStandard) return std::nullopt;
  // The DATEV header's values; a BMD run does not read them.
  if (required != FibuFormat::kBmd) {
    if (auto p = judge(s.consultant, datev, numberIn(s.consultant, 1001, 9999999), Field::kConsultant)) return p;
    if (auto p = judge(s.client, datev, numberIn(s.client, 1, 99999), Field::kClient)) return p;
    if (auto p = judge(s.chart, datev, !chartCode(s.chart).empty(), Field::kChart)) return p;
    if (auto p = judge(s.accountLength, datev, numberIn(s.accountLength, 4, 8), Field::kAccountLength)) return p;
    if (auto p = judge(s.fiscalYearStart, datev, dayMonth(s.fiscalYearStart).has_value(), Field::kFiscalYearStart)) {
      return p;
    }
    // The initials are never required, only checked when given.
    if (auto p = judge(s.initials, false, initialsRight(s.initials), Field::kInitials)) return p;
  }
  // The accounts are judged by the length the page gives, or by the longest a chart allows.
  const size_t length = numberIn(s.accountLength, 4, 8) ? static_cast<size_t>(s.accountLength[0] - '0') : 8;
  // BMD accounts are not bound to the DATEV account length.
  const size_t accountMost = required == FibuFormat::kBmd ? 8 : length;
  const std::string chart = chartCode(s.chart);
  for (const auto& [rate, r] : s.rates) {
    // "0" or "000" is rejected as an account. The account is required for DATEV and BMD runs, but
    // not on the entry page.
    const bool accountRight = digitsUpTo(r.revenueAccount, accountMost) && !numberIn(r.revenueAccount, 0, 0);
    if (auto p = judge(r.revenueAccount, required.has_value(), accountRight, Field::kRevenueAccount, rate)) return p;
    // A key of at most four digits is still wrong when the revenue account is one the chart marks
    // as automatic.
    const bool keyRight = digitsUpTo(r.taxKey, 4) && !isAutomaticRevenueAccount(chart, r.revenueAccount);
    // DATEV runs and the page check the tax key, BMD runs and the page check the tax code.
    if (required != FibuFormat::kBmd) {
      if (auto p = judge(r.taxKey, false, keyRight, Field::kTaxKey, rate)) return p;
    }
    if (required != FibuFormat::kDatev) {
      if (auto p = judge(r.taxCode, false, digitsUpTo(r.taxCode, 3), Field::kTaxCode, rate)) return p;
    }
  }
  return std::nullopt;
}

// The field's name with its article, as the sentences need it.
std::string fieldName(const TaxAdviserProblem& p) {
  // The rate part is built every time, but only the three per-rate fields append it.
  const std::string rate = " für " + std::to_string(p.rate) + " % MwSt";
  switch (p.field) {
    case Field::kConsultant:
      return "die Beraternummer";
    case Field::kClient:
      return "die Mandantennummer";
    case Field::kChart:
      return "der Kontenrahmen";
    case Field::kAccountLength:
      return "die Sachkontenlänge";
    case Field::kFiscalYearStart:
      return "der Beginn des Wirtschaftsjahres";
    case Field::kInitials:
      return "das Diktatkürzel";
    case Field::kRevenueAccount:
      return "das Erlöskonto" + rate;
    case Field::kTaxKey:
      return "der BU-Schlüssel" + rate;
    case Field::kTaxCode:
      return "der Steuercode" + rate;
  }
  return {};
}

std::string rule(const TaxAdviserProblem& p) {
  switch (p.field) {
    case Field::kConsultant:
      return "erlaubt sind 1001 bis 9999999";
    case Field::kClient:
      return "erlaubt sind 1 bis 99999";
    case Field::kChart:
      return "erlaubt sind SKR03 und SKR04";
    case Field::kAccountLength:
      return "erlaubt sind 4 bis 8 Stellen";
    case Field::kFiscalYearStart:
      return "bitte Tag und Monat als TT.MM eingeben, zum Beispiel 01.01 (nicht den 29.02)";
    case Field::kInitials:
      return "höchstens zwei Buchstaben oder Ziffern";
    case Field::kRevenueAccount:
      return "nur Ziffern, höchstens so viele wie die Sachkontenlänge, und nicht 0";
    case Field::kTaxKey:
      return "höchstens vier Ziffern, und keiner auf einem Automatikkonto des Kontenrahmens";
    case Field::kTaxCode:
      return "höchstens drei Ziffern";
  }
  return {};
}

// Only the first byte is raised, so "die Beraternummer" becomes "Die Beraternummer".
std::string capitalised(std::string s) {
  if (!s.empty()) s[0] = base::upperAscii(s[0]);
  return s;
}

}  // namespace

std::string_view fibuFormatName(FibuFormat f) {
  switch (f) {
    case FibuFormat::kStandard:
      return "Standard";
    case FibuFormat::kDatev:
      return "DATEV";
    case FibuFormat::kBmd:
      return "BMD";
  }
  // This is reached only for a value outside the three enumerators.
  return "Standard";
}

std::optional<FibuFormat> fibuFormatFromName(std::string_view name) {
  for (FibuFormat f : {FibuFormat::kStandard, FibuFormat::kDatev, FibuFormat::kBmd}) {
    // Matching ignores surrounding blanks and case, so " datev " finds DATEV.
    if (base::equalsIgnoringCase(base::trim(name), fibuFormatName(f))) return f;
  }
  return std::nullopt;
}

// The rate 7 gives the prefix followed by "7".
std::string taxKeyOfRate(const char* prefix, int rate) { return prefix + std::to_string(rate); }

TaxAdviserSettings readTaxAdviser(const os::INIFILE& ini, const std::vector<int>& rates) {
  TaxAdviserSettings s;
  s.format = value(ini, taxkey::kFormat);
  s.consultant = value(ini, taxkey::kConsultant);
  s.client = value(ini, taxkey::kClient);
  s.chart = value(ini, taxkey::kChart);
  s.accountLength = value(ini, taxkey::kAccountLength);
  s.fiscalYearStart = value(ini, taxkey::kFiscalYearStart);
  s.initials = value(ini, taxkey::kInitials);
  s.bmdVatSign = value(ini, taxkey::kBmdVatSign);
  for (int rate : rates) {
    RateAccounts r;
    r.revenueAccount = value(ini, taxKeyOfRate(taxkey::kRevenueAccountPrefix, rate));
    r.taxKey = value(ini, taxKeyOfRate(taxkey::kTaxKeyPrefix, rate));
    r.taxCode = value(ini, taxKeyOfRate(taxkey::kTaxCodePrefix, rate));
    // A rate without a stored tax code gets "1".
    if (r.taxCode.empty()) r.taxCode = "1";
    // A rate listed twice overwrites its earlier entry.
    s.rates[rate] = r;
  }
  return s;
}

std::optional<TaxAdviserProblem> checkTaxAdviser(const TaxAdviserSettings& settings, FibuFormat format) {
  return check(settings, format);
}

std::optional<TaxAdviserProblem> checkTaxAdviserEntries(const TaxAdviserSettings& settings) {
  return check(settings, std::nullopt);
}

std::string taxAdviserRunMessage(const TaxAdviserProblem& p, FibuFormat format) {
  const std::string what = "Für den " + std::string(fibuFormatName(format)) + "-Export ";
  // Both sentences point the user to the page where the value is entered.
  if (p.missing) return what + "fehlt " + fieldName(p) + " (Firmendaten, Seite Steuerberater)";
  return what + "ist " + fieldName(p) + " ungültig: " + rule(p) + " (Firmendaten, Seite Steuerberater)";
}

std::string taxAdviserEntryMessage(const TaxAdviserProblem& p) {
  return capitalised(fieldName(p)) + " ist ungültig: " + rule(p) + ".";
}

bool isAutomaticRevenueAccount(std::string_view chart, std::string_view account) {
  // The common revenue accounts the charts mark as automatic: revenue at the full and the reduced
  // rate, tax-free deliveries within the EU and abroad, and revenue at 0 %.
  static constexpr std::array<std::string_view, 9> kSkr03 = {"8120", "8125", "8300", "8310", "8315",
                                                             "8336", "8338", "8400", "8449"};
  static constexpr std::array<std::string_view, 9> kSkr04 = {"4120", "4125", "4300", "4310", "4315",
                                                             "4336", "4338", "4400", "4449"};
  // A two-character value is taken as the code itself, so both "03" and "SKR03" select the same
  // list.
  const std::string code = chart.size() == 2 ? std::string(chart) : chartCode(chart);
  const auto& list = code == "03" ? kSkr03 : kSkr04;
  // An unknown chart marks no account as automatic.
  if (code != "03" && code != "04") return false;
  for (std::string_view a : list) {
    if (a == account) return true;
  }
  return false;
}

DatevHeaderValues datevHeaderValues(const TaxAdviserSettings& s) {
  DatevHeaderValues v;
  // The values are converted as stored. Text with no leading digits yields 0 here.
  v.consultant = static_cast<uint32_t>(std::strtoul(s.consultant.c_str(), nullptr, 10));
  v.client = static_cast<uint32_t>(std::strtoul(s.client.c_str(), nullptr, 10));
  v.accountLength = std::atoi(s.accountLength.c_str());
  // Day and month are set only for a valid TT.MM and otherwise stay as DatevHeaderValues
  // initialises them.
  if (auto dm = dayMonth(s.fiscalYearStart)) {
    v.fiscalDay = dm->first;
    v.fiscalMonth = dm->second;
  }
  v.chart = chartCode(s.chart);
  return v;
}

dbf::Date fiscalYearStartOf(dbf::Date date, int day, int month) {
  const dbf::Date thisYear = dbf::Date::fromYmd(date.year(), month, day);
  // With a start of 01.04, the date 15.03.2026 belongs to the year from 01.04.2025, and 01.04.2026
  // starts its own year.
  return date >= thisYear ? thisYear : dbf::Date::fromYmd(date.year() - 1, month, day);
}

}  // namespace zentor::logic
