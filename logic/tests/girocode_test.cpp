#include "logic/girocode.h"

#include <gtest/gtest.h>

namespace zentor::logic {
namespace {

TEST(Iban, Mod97AndShape) {
  struct Case {
    const char* iban;
    bool valid;
  };
  for (const Case& k : {
           Case{"DE89370400440532013000", true},
           Case{"DE89 3704 0044 0532 0130 00", true},  // as printed, in groups of four
           Case{"de89370400440532013000", true},       // typed in lower case
           Case{"AT611904300234573201", true},
           Case{"CH9300762011623852957", true},
           Case{"DE88370400440532013000", false},  // check digits off by one
           Case{"DE89370400440532013001", false},  // a digit of the account mistyped
           Case{"DE89370400440532031000", false},  // two digits swapped
           Case{"8937DE0400440532013000", false},  // country not in front
           Case{"DE8937040044053201300-", false},
           Case{"DE8937", false},  // too short for any country
           Case{"", false},
       }) {
    EXPECT_EQ(ibanValid(k.iban), k.valid) << k.iban;
  }
  EXPECT_EQ(compactIban(" de89 3704\t0044 0532 0130 00 "), "DE89370400440532013000");
}

TEST(GiroCode, PayloadFieldByField) {
  CreditTransfer t;
  t.bic = "cobadeffxxx";
  t.beneficiary = "  Möbelwerkstatt Grüber & Söhne GmbH ";
  t.iban = "DE89 3704 0044 0532 0130 00";
  t.amountCents = 123456;
  t.remittance = "2026017";
  EXPECT_EQ(giroCodePayload(t).value_or("none"),
            "BCD\n002\n1\nSCT\nCOBADEFFXXX\nMöbelwerkstatt Grüber & Söhne GmbH\nDE89370400440532013000\nEUR1234.56\n"
            "\n\n2026017");

  // Without a BIC the line stays, empty; whole euros keep their cents; a name over two lines is one.
  t.bic = "";
  t.amountCents = 500;
  t.beneficiary = "Holz\r\nGruber";
  EXPECT_EQ(giroCodePayload(t).value_or("none"),
            "BCD\n002\n1\nSCT\n\nHolz  Gruber\nDE89370400440532013000\nEUR5.00\n\n\n2026017");
}

TEST(GiroCode, LongTextsCutAtCharactersNotBytes) {
  CreditTransfer t;
  t.iban = "AT611904300234573201";
  t.amountCents = 1;
  t.beneficiary = std::string(69, 'a') + "äöü";  // 72 characters, 75 bytes
  t.remittance = std::string(139, 'x') + "ßyz";
  const std::string p = giroCodePayload(t).value_or("");
  EXPECT_NE(p.find("\n" + std::string(69, 'a') + "ä\n"), std::string::npos) << p;
  EXPECT_TRUE(p.ends_with("\n" + std::string(139, 'x') + "ß")) << p;
  EXPECT_NE(p.find("\nEUR0.01\n"), std::string::npos);
}

TEST(GiroCode, NoCodeWhereNoneMayBePrinted) {
  CreditTransfer ok;
  ok.beneficiary = "Gruber";
  ok.iban = "DE89370400440532013000";
  ok.amountCents = 100;
  ASSERT_TRUE(giroCodePayload(ok));

  struct Case {
    const char* why;
    CreditTransfer t;
  };
  std::vector<Case> cases;
  cases.push_back({"no IBAN", ok});
  cases.back().t.iban = "";
  cases.push_back({"invalid IBAN", ok});
  cases.back().t.iban = "DE88370400440532013000";
  cases.push_back({"no beneficiary", ok});
  cases.back().t.beneficiary = " \r\n ";
  cases.push_back({"nothing due", ok});
  cases.back().t.amountCents = 0;
  cases.push_back({"a credit", ok});
  cases.back().t.amountCents = -2500;
  cases.push_back({"over the limit", ok});
  cases.back().t.amountCents = 100'000'000'000;
  for (const Case& k : cases) EXPECT_FALSE(giroCodePayload(k.t)) << k.why;

  ok.amountCents = 99'999'999'999;  // the largest amount a code may carry
  EXPECT_NE(giroCodePayload(ok).value_or("").find("\nEUR999999999.99\n"), std::string::npos);
}

}  // namespace
}  // namespace zentor::logic
