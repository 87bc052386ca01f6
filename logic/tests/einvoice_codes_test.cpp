// The checks of codes and identifiers an e-invoice carries, and the supply read from the text the
// printed document shows: each against the forms the official rules and the law accept.
#include "logic/einvoice_codes.h"

#include <gtest/gtest.h>

#include "logic/supply_period.h"

namespace zentor::logic {
namespace {

using dbf::Date;

// Codes must match a list entry exactly: two uppercase letters. Lowercase, three-letter and
// one-letter forms fail, and so do "EL" and "UK", even though "EL" is accepted as a VAT ID prefix
// below.
TEST(EInvoiceCodes, CountryAndUnitCodesComeFromTheirLists) {
  for (const char* known : {"DE", "AT", "CH", "SM", "XI", "GR"}) EXPECT_TRUE(knownCountryCode(known)) << known;
  for (const char* unknown : {"XX", "de", "D", "DEU", "", "EL", "UK"})
    EXPECT_FALSE(knownCountryCode(unknown)) << unknown;
  // Unit codes are matched exactly as well, with no case folding and no trimming, so "H87 " fails.
  for (const char* known : {"H87", "C62", "HUR", "XPK", "LS", "KGM", "MTK", "XBA"})
    EXPECT_TRUE(knownUnitCode(known)) << known;
  for (const char* unknown : {"ABC", "QQQ", "h87", "", "H8", "H87 "}) EXPECT_FALSE(knownUnitCode(unknown)) << unknown;
}

// The prefix picks the form of the rest. AT needs a U before its digits, Greece uses EL (GR is
// refused), NL needs B plus two digits at the end, and BE must not start with 2. Swiss IDs use
// CHE.
TEST(EInvoiceCodes, VatIdsByCountryPrefixAndForm) {
  struct Case {
    const char* id;
    bool ok;
  };
  const Case cases[] = {
      {"DE123456789", true},
      {"DE12345678", false},
      {"12345678", false},
      {"ATU12345678", true},
      {"AT12345678", false},
      {"EL123456789", true},
      {"GR123456789", false},
      {"NL123456789B01", true},
      {"NL123456789001", false},
      {"ESX1234567X", true},
      {"FRAB123456789", true},
      {"IE1234567WA", true},
      {"IE1+23456B", true},
      {"BE0123456789", true},
      {"BE2123456789", false},
      {"RO12", true},
      {"XX123456789", false},
      {"CHE123456789", true},
      {"GB123456789", true},
      {"XI123456789", true},
      {"SE123456789012", true},
      {"DE12345678X", false},
      {"D", false},
  };
  // vatIdProblem returns no value when the ID is accepted, and otherwise the text of the problem.
  for (const Case& c : cases) EXPECT_EQ(!vatIdProblem(c.id).has_value(), c.ok) << c.id;
  // A prefix that names a country but has the wrong form gets a different text from an ID with no
  // country prefix at all.
  EXPECT_EQ(vatIdProblem("DE12345678").value(), "hat nicht die Form einer USt-IdNr. aus DE (z. B. DE123456789)");
  EXPECT_EQ(vatIdProblem("12345678").value(), "beginnt nicht mit einem Ländercode (z. B. DE123456789)");
}

TEST(EInvoiceCodes, Bics) {
  // Accepted: eight or eleven characters, all uppercase, with letters where the bank and country
  // belong. Ten characters, a digit in the bank part, an "XX" country, lowercase or a hyphen all
  // fail.
  for (const char* ok : {"COBADEFFXXX", "RZOOAT2L560", "OBKLAT2L", "DEUTDEFF500"}) EXPECT_TRUE(validBic(ok)) << ok;
  for (const char* bad : {"RZOO", "COBA1EFF", "COBAXXFF", "COBADEFFXX", "cobadeff", "COBADE-F", ""})
    EXPECT_FALSE(validBic(bad)) << bad;
}

TEST(EInvoiceCodes, LeitwegIdCheckDigits) {
  // Hyphens are left out of the calculation, as the next line shows: the same characters with and
  // without hyphens give the same digits.
  EXPECT_EQ(leitwegCheckDigits("04011000-12345"), "03");
  EXPECT_EQ(leitwegCheckDigits("04011000-1234512345"), "06");
  EXPECT_EQ(leitwegCheckDigits("991-01234-AB"), leitwegCheckDigits("99101234AB"));
  struct Case {
    const char* reference;
    const char* problem;  // nullptr: accepted
  };
  // References that have the shape of a Leitweg-ID are checked in their rough part, fine part and
  // check digits. The other references listed pass without a check.
  const Case cases[] = {
      {"04011000-12345-03", nullptr},
      {"04011000-1234512345-06", nullptr},
      {"04011000-12345-34",
       "Die Leitweg-ID \"04011000-12345-34\" hat eine falsche Prüfziffer: richtig wäre 04011000-12345-03"},
      {"1-12345-03",
       "Die Leitweg-ID \"1-12345-03\" ist ungültig: die Grobadressierung vor dem ersten Bindestrich "
       "hat 2 bis 12 Ziffern"},
      {"04011000-12_45-03",
       "Die Leitweg-ID \"04011000-12_45-03\" ist ungültig: die Feinadressierung hat 1 bis 30 "
       "Ziffern oder Großbuchstaben ohne Bindestrich"},
      // Other references are the buyer's business, not ours to check.
      {"KD-7", nullptr},
      {"Bestellung 4711", nullptr},
      {"2026-001", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const auto p = leitwegIdProblem(c.reference);
    // value_or puts a readable placeholder in place of a missing problem, so the failure shows
    // which case was accepted by mistake.
    if (c.problem)
      EXPECT_EQ(p.value_or("(accepted)"), c.problem);
    else
      EXPECT_FALSE(p) << *p;
  }
  const auto valid = [](const char* r) { return !leitwegIdProblem(r); };
  // Appending the computed check digits must give an accepted ID, even with letters in the fine
  // part.
  EXPECT_TRUE(valid(("991-33333TEST-" + leitwegCheckDigits("991-33333TEST")).c_str()));
}

TEST(SupplyPeriod, DatesWeeksMonthsRangesAndText) {
  using K = SupplyPeriod::Kind;
  // The issue date supplies the year when the text gives none.
  const Date issued = Date::fromYmd(2026, 12, 15);
  struct Case {
    const char* text;
    K kind;
    Date from, to;
  };
  // Two-digit years count as 20xx. Weeks are the Monday-to-Sunday weeks of their year, so week 53
  // of 2026 runs into 2027. A week a year lacks, a range that runs backwards, a date that does not
  // exist and free wording all come back as plain text with no dates.
  const Case cases[] = {
      {"", K::kNone, {}, {}},
      {"15.12.2026", K::kDate, Date::fromYmd(2026, 12, 15), Date::fromYmd(2026, 12, 15)},
      {"3.1.27", K::kDate, Date::fromYmd(2027, 1, 3), Date::fromYmd(2027, 1, 3)},
      {"2026-11-30", K::kDate, Date::fromYmd(2026, 11, 30), Date::fromYmd(2026, 11, 30)},
      {"KW 46", K::kPeriod, Date::fromYmd(2026, 11, 9), Date::fromYmd(2026, 11, 15)},
      {"KW46/2026", K::kPeriod, Date::fromYmd(2026, 11, 9), Date::fromYmd(2026, 11, 15)},
      {"46. KW 2026", K::kPeriod, Date::fromYmd(2026, 11, 9), Date::fromYmd(2026, 11, 15)},
      {"kw 1/2027", K::kPeriod, Date::fromYmd(2027, 1, 4), Date::fromYmd(2027, 1, 10)},
      {"KW 53/2026", K::kPeriod, Date::fromYmd(2026, 12, 28), Date::fromYmd(2027, 1, 3)},
      {"KW 53/2025", K::kText, {}, {}},  // 2025 has 52 weeks
      {"November 2026", K::kPeriod, Date::fromYmd(2026, 11, 1), Date::fromYmd(2026, 11, 30)},
      {"Nov. 26", K::kPeriod, Date::fromYmd(2026, 11, 1), Date::fromYmd(2026, 11, 30)},
      {"Februar 2028", K::kPeriod, Date::fromYmd(2028, 2, 1), Date::fromYmd(2028, 2, 29)},
      {"Dezember", K::kPeriod, Date::fromYmd(2026, 12, 1), Date::fromYmd(2026, 12, 31)},
      {"Jänner", K::kPeriod, Date::fromYmd(2026, 1, 1), Date::fromYmd(2026, 1, 31)},
      {"11/2026", K::kPeriod, Date::fromYmd(2026, 11, 1), Date::fromYmd(2026, 11, 30)},
      {"01.11.2026 - 15.11.2026", K::kPeriod, Date::fromYmd(2026, 11, 1), Date::fromYmd(2026, 11, 15)},
      {"1.11. bis 15.11.2026", K::kPeriod, Date::fromYmd(2026, 11, 1), Date::fromYmd(2026, 11, 15)},
      {"15.11.2026-01.11.2026", K::kText, {}, {}},  // backwards
      {"31.02.2026", K::kText, {}, {}},
      {"sofort", K::kText, {}, {}},
      {"ca. 2 Wochen", K::kText, {}, {}},
      {"nach Vereinbarung", K::kText, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SupplyPeriod p = parseSupplyPeriod(c.text, issued);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.from, c.from);
    EXPECT_EQ(p.to, c.to);
  }
  // A week or month without its year is the document's, or the year before when it would lie
  // more than half a year ahead.
  EXPECT_EQ(parseSupplyPeriod("KW 52", Date::fromYmd(2027, 1, 5)).from, Date::fromYmd(2026, 12, 21));
  EXPECT_EQ(parseSupplyPeriod("Dezember", Date::fromYmd(2027, 1, 5)).from, Date::fromYmd(2026, 12, 1));
  // Without an issue date, a week with no year cannot be placed and stays text.
  EXPECT_EQ(parseSupplyPeriod("KW 46", Date()).kind, K::kText);
  // Leading and trailing spaces are trimmed from the text kept.
  EXPECT_EQ(parseSupplyPeriod("  sofort ", issued).text, "sofort");
}

}  // namespace
}  // namespace zentor::logic
