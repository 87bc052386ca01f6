/*
 * Tests the text helpers: payment-term sentences built from GETZIEL codes, the semicolon-ended RZL
 * export fields, and QUOTE and UNQUOTE, checked through the expression engine. Also tested are the
 * six-line invoice address, the order of VAT rates and the message that refuses a rate.
 */
#include "logic/texts.h"

#include <gtest/gtest.h>

#include "dbf/expr.h"

namespace zentor::logic {
namespace {

// Codes are days/discount/net days. A net of 0, or a code without slashes such as "30", gives no
// sentence. A zero or unreadable discount part leaves only the net clause. Blanks around the parts
// are ignored, and "1.5" keeps its point.
TEST(Ziel, PaymentTermsSentences) {
  const std::pair<const char*, const char*> cases[] = {
      {"14/2/30", "Zahlbar innerhalb von 14 Tagen mit 2% Skonto oder 30 Tage netto"},
      {"0/0/30", "Zahlbar innerhalb von 30 Tagen netto"},
      {"14/2/0", ""},
      {"", ""},
      {"30", ""},
      {"/ /30", "Zahlbar innerhalb von 30 Tagen netto"},
      {"10/ 3 /60 ", "Zahlbar innerhalb von 10 Tagen mit 3% Skonto oder 60 Tage netto"},
      {"8/1.5/14", "Zahlbar innerhalb von 8 Tagen mit 1.5% Skonto oder 14 Tage netto"},
      {"xx/2/30", "Zahlbar innerhalb von 30 Tagen netto"},
  };
  for (const auto& [code, sentence] : cases) EXPECT_EQ(GETZIEL(code), sentence) << code;
}

// In "A;B " the trailing blank and the semicolon are dropped. Numbers get a decimal comma, with
// decimals only when a count is passed. Dates are DDMMYYYY. An empty date, a logical and an empty
// value give an empty field, as does zero when the second argument is true. -0.004 shown with two
// decimals has no minus sign.
TEST(Rzl, ExportFields) {
  EXPECT_EQ(RZL(dbf::Value("A;B ")), "AB;");
  EXPECT_EQ(RZL(dbf::Value(0), true), ";");
  EXPECT_EQ(RZL(dbf::Value(0)), "0;");
  EXPECT_EQ(RZL(dbf::Value(20000)), "20000;");
  EXPECT_EQ(RZL(dbf::Value(1234.56)), "1234,56;");
  EXPECT_EQ(RZL(dbf::Value(-20.0), false, 2), "-20,00;");
  EXPECT_EQ(RZL(dbf::Value(0.0), false, 2), "0,00;");
  EXPECT_EQ(RZL(dbf::Value(-0.004), false, 2), "0,00;");
  EXPECT_EQ(RZL(dbf::Value(dbf::Date::fromYmd(2025, 12, 31))), "31122025;");
  EXPECT_EQ(RZL(dbf::Value(dbf::Date())), ";");
  EXPECT_EQ(RZL(dbf::Value::logical(true)), ";");
  EXPECT_EQ(RZL(dbf::Value()), ";");
}

// Whatever a name holds, the expression QUOTE makes of it reads back as that name, in the
// expression engine as in UNQUOTE.
TEST(Quote, EveryTextReadsBackAsItself) {
  struct Case {
    std::string text, quoted;
  };
  // Single quotes are used unless the text holds an apostrophe, and double quotes unless it holds
  // both kinds. Otherwise single-quoted pieces are joined with "'" for each apostrophe, so "'"
  // alone becomes the double-quoted apostrophe.
  const Case cases[] = {
      {"Müller", "'Müller'"},
      {"", "''"},
      {"O'Brien", "\"O'Brien\""},
      {"Say \"hi\"", "'Say \"hi\"'"},
      {"O'Brien \"Bob\"", "'O' + \"'\" + 'Brien \"Bob\"'"},
      {"'", "\"'\""},
      {"'\"'", "'' + \"'\" + '\"' + \"'\" + ''"},
      {"A'<='B", "\"A'<='B\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(QUOTE(c.text), c.quoted);
    // An empty resolver is enough, since the quoted form must compile and evaluate to the text
    // without any field names.
    dbf::MapResolver none;
    auto e = dbf::Expression::compile(QUOTE(c.text), none);
    ASSERT_TRUE(e.ok()) << e.status().toString();
    EXPECT_EQ(e.value().evaluate(), dbf::Value(c.text));
    EXPECT_EQ(UNQUOTE(QUOTE(c.text)), c.text);
  }
  // Text without quotes comes back as it is, and blanks inside quotes are kept.
  EXPECT_EQ(UNQUOTE("15"), "15");
  EXPECT_EQ(UNQUOTE("' 2'"), " 2");
}

// Padding stays except where parts share a line. The title, first name and surname are joined by
// single blanks after the first two are trimmed, so the empty first name leaves "Dr.  Maier". The
// postcode loses its leading blanks. Empty fields give five CRLFs with a lone blank on the
// postcode line.
TEST(InvoiceAddress, SixLinesNoneDropped) {
  AddressFields f;
  f.anrede = "Herrn    ";
  f.titel = "Dr.       ";
  f.vorname = "                         ";
  f.zuname = "Maier                    ";
  f.zusatz = "     ";
  f.strasse = "Hauptstr. 1  ";
  f.plz = "  1010";
  f.ort = "Wien     ";
  EXPECT_EQ(invoiceAddress(f, "Österreich"),
            "Herrn    \r\nDr.  Maier                    \r\n     \r\nHauptstr. 1  \r\n1010 Wien     \r\nÖsterreich");
  AddressFields empty;
  EXPECT_EQ(invoiceAddress(empty, ""), "\r\n\r\n\r\n\r\n \r\n");
}

// An entry whose third value is false is left out (13 in the second case, and the only entry in
// the last), and duplicate rates both stay.
TEST(VatRates, DefaultFirstThenAscending) {
  EXPECT_EQ(orderVatRates({{10, false, true}, {20, true, true}, {13, false, true}}), (std::vector<double>{20, 10, 13}));
  EXPECT_EQ(orderVatRates({{10, true, true}, {20, true, true}, {0, false, true}, {13, false, false}}),
            (std::vector<double>{20, 10, 0}));
  EXPECT_EQ(orderVatRates({{20, false, true}, {20, false, true}}), (std::vector<double>{20, 20}));
  EXPECT_TRUE(orderVatRates({{20, true, false}}).empty());
}

// The rates are listed ascending without duplicates and joined with commas, with "und" before the
// last. A single rate takes "ist", and no rate at all gives a message saying where to create one.
TEST(VatRates, TheRefusalNamesTheAllowedRatesAndWhereTheyAreKept) {
  const std::string where = " (aktive Steuersätze unter Basisdaten / Steuersätze).";
  EXPECT_EQ(vatRateRefusal({20, 10}), "Der Mwst-Satz ist nicht zulässig.\nZulässig sind 10 % und 20 %" + where);
  EXPECT_EQ(vatRateRefusal({20, 10, 0, 13, 20}),
            "Der Mwst-Satz ist nicht zulässig.\nZulässig sind 0 %, 10 %, 13 % und 20 %" + where);
  EXPECT_EQ(vatRateRefusal({19}), "Der Mwst-Satz ist nicht zulässig.\nZulässig ist 19 %" + where);
  EXPECT_EQ(vatRateRefusal({}),
            "Der Mwst-Satz ist nicht zulässig.\nEs ist kein Steuersatz aktiv; legen Sie ihn unter Basisdaten / "
            "Steuersätze an.");
}

}  // namespace
}  // namespace zentor::logic
