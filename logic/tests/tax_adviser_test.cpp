/*
 * Tests the tax adviser checks, their messages, reading the settings from the company's settings
 * file, and the start of the fiscal year. The format check runs a table of cases: each starts from
 * complete() settings, changes one value and states the problem expected, or none. The entry check
 * used by the window is looser and refuses only filled-in values that are wrong. readTaxAdviser is
 * tested through the INI file of a scratch Company.
 */
#include "logic/tax_adviser.h"

#include <gtest/gtest.h>

#include "support/company.h"

namespace zentor::logic {
namespace {

using Field = TaxAdviserProblem::Field;

// Settings that pass the DATEV check, so any problem a case reports comes from its own change. The
// 19 % rate has no tax key; the automatic-account case shows that giving it one is refused.
TaxAdviserSettings complete() {
  TaxAdviserSettings s;
  s.consultant = "29098";
  s.client = "55003";
  s.chart = "SKR03";
  s.accountLength = "4";
  s.fiscalYearStart = "01.01";
  s.initials = "EW";
  s.rates[19] = {"8400", "", "1"};
  s.rates[7] = {"8200", "2", "1"};
  return s;
}

// Each case changes one value of complete settings; the check names that value or nothing.
TEST(TaxAdviserCheck, NamesTheFirstMissingOrWrongValueOfTheFormat) {
  // expected is nullopt when the changed settings must pass; message is the expected run message,
  // or nullptr to leave the message unchecked.
  struct Case {
    const char* what;
    void (*change)(TaxAdviserSettings&);
    FibuFormat format;
    std::optional<TaxAdviserProblem> expected;
    const char* message;
  };
  // Boundaries sit just outside the allowed ranges: consultant 1000 and 10000000 against 1001 to
  // 9999999, client 0 and 100000. A start of 29.02 is refused, empty initials pass and three
  // initials fail. For BMD the consultant and an eight-digit account do not matter, but an empty
  // account and a bad tax code do. Standard passes even with empty settings.
  const Case cases[] = {
      {"complete", [](TaxAdviserSettings&) {}, FibuFormat::kDatev, std::nullopt, ""},
      {"no consultant", [](TaxAdviserSettings& s) { s.consultant = ""; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kConsultant, true, 0},
       "Für den DATEV-Export fehlt die Beraternummer (Firmendaten, Seite Steuerberater)"},
      {"consultant too small", [](TaxAdviserSettings& s) { s.consultant = "1000"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kConsultant, false, 0},
       "Für den DATEV-Export ist die Beraternummer ungültig: erlaubt sind 1001 bis 9999999 (Firmendaten, Seite "
       "Steuerberater)"},
      {"consultant too large", [](TaxAdviserSettings& s) { s.consultant = "10000000"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kConsultant, false, 0}, nullptr},
      {"client 0", [](TaxAdviserSettings& s) { s.client = "0"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kClient, false, 0}, nullptr},
      {"client 100000", [](TaxAdviserSettings& s) { s.client = "100000"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kClient, false, 0}, nullptr},
      {"chart SKR 49", [](TaxAdviserSettings& s) { s.chart = "SKR49"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kChart, false, 0}, nullptr},
      {"length 3", [](TaxAdviserSettings& s) { s.accountLength = "3"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kAccountLength, false, 0}, nullptr},
      {"length 9", [](TaxAdviserSettings& s) { s.accountLength = "9"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kAccountLength, false, 0}, nullptr},
      {"29 February", [](TaxAdviserSettings& s) { s.fiscalYearStart = "29.02"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kFiscalYearStart, false, 0}, nullptr},
      {"no fiscal year", [](TaxAdviserSettings& s) { s.fiscalYearStart = ""; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kFiscalYearStart, true, 0},
       "Für den DATEV-Export fehlt der Beginn des Wirtschaftsjahres (Firmendaten, Seite Steuerberater)"},
      {"initials optional", [](TaxAdviserSettings& s) { s.initials = ""; }, FibuFormat::kDatev, std::nullopt, ""},
      {"initials three", [](TaxAdviserSettings& s) { s.initials = "ABC"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kInitials, false, 0}, nullptr},
      {"no revenue account", [](TaxAdviserSettings& s) { s.rates[7].revenueAccount = ""; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kRevenueAccount, true, 7},
       "Für den DATEV-Export fehlt das Erlöskonto für 7 % MwSt (Firmendaten, Seite Steuerberater)"},
      {"account longer than the length", [](TaxAdviserSettings& s) { s.rates[7].revenueAccount = "82000"; },
       FibuFormat::kDatev, TaxAdviserProblem{Field::kRevenueAccount, false, 7}, nullptr},
      {"account 0", [](TaxAdviserSettings& s) { s.rates[7].revenueAccount = "0"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kRevenueAccount, false, 7}, nullptr},
      {"tax key on an automatic account", [](TaxAdviserSettings& s) { s.rates[19].taxKey = "3"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kTaxKey, false, 19},
       "Für den DATEV-Export ist der BU-Schlüssel für 19 % MwSt ungültig: höchstens vier Ziffern, und keiner auf "
       "einem Automatikkonto des Kontenrahmens (Firmendaten, Seite Steuerberater)"},
      {"tax key of letters", [](TaxAdviserSettings& s) { s.rates[7].taxKey = "A"; }, FibuFormat::kDatev,
       TaxAdviserProblem{Field::kTaxKey, false, 7}, nullptr},
      // BMD needs only the accounts and tax codes: the DATEV header's values do not count.
      {"BMD without consultant", [](TaxAdviserSettings& s) { s.consultant = ""; }, FibuFormat::kBmd, std::nullopt, ""},
      {"BMD account of eight digits", [](TaxAdviserSettings& s) { s.rates[7].revenueAccount = "40000000"; },
       FibuFormat::kBmd, std::nullopt, ""},
      {"BMD no account", [](TaxAdviserSettings& s) { s.rates[19].revenueAccount = ""; }, FibuFormat::kBmd,
       TaxAdviserProblem{Field::kRevenueAccount, true, 19},
       "Für den BMD-Export fehlt das Erlöskonto für 19 % MwSt (Firmendaten, Seite Steuerberater)"},
      {"BMD tax code", [](TaxAdviserSettings& s) { s.rates[7].taxCode = "x"; }, FibuFormat::kBmd,
       TaxAdviserProblem{Field::kTaxCode, false, 7}, nullptr},
      {"standard needs nothing", [](TaxAdviserSettings& s) { s = {}; }, FibuFormat::kStandard, std::nullopt, ""},
  };
  // Each case gets fresh complete settings, so one case's change never carries into the next.
  // ASSERT_EQ stops on a mismatch in presence, because dereferencing p or expected when only one
  // holds a value would be invalid.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TaxAdviserSettings s = complete();
    c.change(s);
    const auto p = checkTaxAdviser(s, c.format);
    ASSERT_EQ(p.has_value(), c.expected.has_value());
    if (!p) continue;
    EXPECT_EQ(p->field, c.expected->field);
    EXPECT_EQ(p->missing, c.expected->missing);
    EXPECT_EQ(p->rate, c.expected->rate);
    // The field, missing flag and rate are always compared; the text is compared only when a
    // message is given.
    if (c.message) {
      EXPECT_EQ(taxAdviserRunMessage(*p, c.format), c.message);
    }
  }
}

// Empty settings pass here, unlike in the format check. With an account length of 5, the
// five-digit account 84000 passes and the six-digit 840000 is refused.
TEST(TaxAdviserCheck, TheWindowRequiresNothingButRefusesWhatIsWrong) {
  EXPECT_FALSE(checkTaxAdviserEntries(TaxAdviserSettings{}).has_value());
  TaxAdviserSettings s;
  s.accountLength = "5";
  s.rates[19] = {"84000", "", "1"};
  EXPECT_FALSE(checkTaxAdviserEntries(s).has_value());
  s.rates[19].revenueAccount = "840000";
  const auto p = checkTaxAdviserEntries(s);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(taxAdviserEntryMessage(*p),
            "Das Erlöskonto für 19 % MwSt ist ungültig: nur Ziffern, höchstens so viele wie die Sachkontenlänge, "
            "und nicht 0.");
  // The settings are reset so that the consultant is the only value, and therefore the one the
  // message names; "12a4" holds a letter.
  s = {};
  s.consultant = "12a4";
  EXPECT_EQ(taxAdviserEntryMessage(*checkTaxAdviserEntries(s)),
            "Die Beraternummer ist ungültig: erlaubt sind 1001 bis 9999999.");
}

// Only rates 20 and 10 are asked for, and both appear in rates. " 29098 " loses its blanks. Rate
// 10 has no keys in the file, so its account is empty and its tax code is the default "1".
// Lowercase "bmd" names kBmd, and an unknown name gives nullopt.
TEST(TaxAdviserSettingsFile, ReadsThePageAndTheRatesAskedFor) {
  testing::Company c;
  os::INIFILE& ini = *c.ini;
  ASSERT_TRUE(ini.WRITESTRING(kTaxAdviserSection, "Beraternummer", " 29098 "));
  ASSERT_TRUE(ini.WRITESTRING(kTaxAdviserSection, "Erloeskonto20", "4000"));
  ASSERT_TRUE(ini.WRITESTRING(kTaxAdviserSection, "Steuercode20", "5"));
  ASSERT_TRUE(ini.WRITESTRING(kTaxAdviserSection, "Format", "bmd"));
  const TaxAdviserSettings s = readTaxAdviser(ini, {20, 10});
  EXPECT_EQ(s.consultant, "29098");
  EXPECT_EQ(s.client, "");  // the file's single blank for a missing key is no value
  EXPECT_EQ(s.rates.at(20).revenueAccount, "4000");
  EXPECT_EQ(s.rates.at(20).taxCode, "5");
  EXPECT_EQ(s.rates.at(10).revenueAccount, "");
  EXPECT_EQ(s.rates.at(10).taxCode, "1");  // domestic unless the page says otherwise
  EXPECT_EQ(fibuFormatFromName(s.format), FibuFormat::kBmd);
  EXPECT_EQ(fibuFormatFromName("Lexware"), std::nullopt);
}

// The day and then the month of the start follow the date, so 1, 7 is 1 July. 15 March 2025 lies
// before 1 July, so its year began on 1 July 2024. 1 July 2025 starts a new year itself, and 30
// June 2025 still belongs to the year before.
TEST(FiscalYear, StartsOnTheDayOfTheYearThatHoldsTheDate) {
  using dbf::Date;
  EXPECT_EQ(fiscalYearStartOf(Date::fromYmd(2025, 3, 15), 1, 1), Date::fromYmd(2025, 1, 1));
  EXPECT_EQ(fiscalYearStartOf(Date::fromYmd(2025, 3, 15), 1, 7), Date::fromYmd(2024, 7, 1));
  EXPECT_EQ(fiscalYearStartOf(Date::fromYmd(2025, 7, 1), 1, 7), Date::fromYmd(2025, 7, 1));
  EXPECT_EQ(fiscalYearStartOf(Date::fromYmd(2025, 6, 30), 1, 7), Date::fromYmd(2024, 7, 1));
}

}  // namespace
}  // namespace zentor::logic
