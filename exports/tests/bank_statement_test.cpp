/*
 * Checks parseBankStatement on CAMT.053 files in schema versions 001.02, 001.04 and 001.08, on
 * MT940 files, on ZIP archives of statements and on damaged input. Fixture files come from a data
 * directory in the source tree, and small MT940 and XML inputs are built inline. The assertions
 * cover the parsed entries and the per-file labels in files, the pending and skipped results, and
 * the German wording of refusal messages.
 */
#include "exports/bank_statement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/files.h"

namespace zentor::exports {
namespace {

using logic::BankEntry;

// Resolves fixtures against the source directory, so the tests do not depend on the working
// directory.
std::string data(const std::string& file) {
  return testkit::readFile(std::string(ZENTOR_SOURCE_DIR) + "/exports/tests/data/bank/" + file);
}

// A parse failure is reported as a non-fatal expectation and yields an empty statement, so the
// caller's ASSERT on entries.size() fails next with the count.
BankStatement parsed(const std::string& bytes, const std::string& name = "test") {
  auto r = parseBankStatement(bytes, name);
  EXPECT_TRUE(r.ok()) << r.status().message();
  return r.ok() ? r.value() : BankStatement{};
}

dbf::Date ymd(int y, int m, int d) { return dbf::Date::fromYmd(y, m, d); }

// The fixture's pending entry is counted in pending but kept out of entries. The batch becomes two
// entries whose bank references get the suffixes "-1" and "-2".
TEST(BankStatementTest, Camt001_02SplitsTheBatchKeepsDebitsAndLeavesPendingOut) {
  const BankStatement s = parsed(data("camt053_001_02.xml"), "a.xml");
  ASSERT_EQ(s.entries.size(), 4u);
  EXPECT_EQ(s.pending, 1u);
  EXPECT_EQ(s.files, std::vector<std::string>{"a.xml (CAMT.053 001.02)"});

  const BankEntry& single = s.entries[0];
  EXPECT_EQ(single.accountIban, "DE89370400440532013000");
  EXPECT_EQ(single.bookingDate, ymd(2026, 3, 12));
  EXPECT_EQ(single.valueDate, ymd(2026, 3, 12));
  // Amounts are in cents: 119000 is 1190.00, and debits are negative.
  EXPECT_EQ(single.amountCents, 119000);
  EXPECT_EQ(single.currency, "EUR");
  EXPECT_EQ(single.bankRef, "2026031200012345");
  EXPECT_EQ(single.endToEndRef, "");  // NOTPROVIDED
  EXPECT_EQ(single.counterpartyName, "Jürgen Weiß & Söhne GmbH");
  EXPECT_EQ(single.counterpartyIban, "DE57500105175407324891");
  EXPECT_EQ(single.remittance, "Rechnung 26000017 vom 02.03.2026");

  const BankEntry& first = s.entries[1];
  EXPECT_EQ(first.amountCents, 20000);
  EXPECT_EQ(first.bankRef, "2026031200012346-1");
  EXPECT_EQ(first.endToEndRef, "RE26000018");
  EXPECT_EQ(first.counterpartyName, "Öztürk, Ayşe");
  EXPECT_EQ(first.remittance, "Danke für die schnelle Lieferung");
  const BankEntry& second = s.entries[2];
  EXPECT_EQ(second.amountCents, 15050);
  EXPECT_EQ(second.bankRef, "2026031200012346-2");
  EXPECT_EQ(second.counterpartyName, "Bäckerei Grün");
  EXPECT_EQ(second.remittance, "RF18539007547034");

  const BankEntry& debit = s.entries[3];
  EXPECT_EQ(debit.amountCents, -8990);
  EXPECT_EQ(debit.counterpartyName, "Stadtwerke Musterstadt");
  EXPECT_EQ(debit.counterpartyIban, "DE97701500000000123456");
  EXPECT_EQ(debit.remittance, "Strom März");
}

// In 001.08 the counterparty sits one level deeper under Pty, and the booking date may be given as
// a DtTm.
TEST(BankStatementTest, Camt001_08ReadsPartiesUnderPtyAndStatusCodes) {
  const BankStatement s = parsed(data("camt053_001_08.xml"), "b.xml");
  ASSERT_EQ(s.entries.size(), 3u);
  EXPECT_EQ(s.files, std::vector<std::string>{"b.xml (CAMT.053 001.08)"});
  EXPECT_EQ(s.entries[0].accountIban, "AT242011182221219800");
  EXPECT_EQ(s.entries[0].bookingDate, ymd(2026, 3, 13));  // from DtTm
  EXPECT_EQ(s.entries[0].amountCents, 9996);
  EXPECT_EQ(s.entries[0].counterpartyName, "Mag. Günther Hölzl");
  EXPECT_EQ(s.entries[0].counterpartyIban, "AT263200000012345678");
  EXPECT_EQ(s.entries[0].endToEndRef, "E2E-4711");
  EXPECT_EQ(s.entries[0].remittance, "RE-Nr. 1042 abzgl. 2% Skonto");
  EXPECT_EQ(s.entries[1].amountCents, -125000);
  EXPECT_EQ(s.entries[1].counterpartyName, "Holzhandel Südtirol");
  // NONREF is no reference: statement and position stand in, the same on every reading.
  EXPECT_EQ(s.entries[2].bankRef, "61/3");
  EXPECT_EQ(s.entries[2].counterpartyName, "MAYRHOFER FRANZ");
}

// Text is decoded from Latin-1 into UTF-8, and the structured :86: subfields give the name, IBAN,
// remittance and end-to-end reference.
TEST(BankStatementTest, Mt940Latin1WithStructuredField86) {
  const BankStatement s = parsed(data("mt940_latin1.sta"), "c.sta");
  ASSERT_EQ(s.entries.size(), 4u);
  EXPECT_EQ(s.files, std::vector<std::string>{"c.sta (MT940)"});

  const BankEntry& credit = s.entries[0];
  EXPECT_EQ(credit.accountIban, "DE89370400440532013000");  // from bank code and account
  EXPECT_EQ(credit.valueDate, ymd(2026, 3, 12));
  EXPECT_EQ(credit.bookingDate, ymd(2026, 3, 12));
  EXPECT_EQ(credit.amountCents, 119000);
  EXPECT_EQ(credit.currency, "EUR");
  EXPECT_EQ(credit.bankRef, "2603120001234");
  EXPECT_EQ(credit.remittance, "Rechnung 26000017 vom 02.03.2026");  // across a line break
  EXPECT_EQ(credit.endToEndRef, "");
  EXPECT_EQ(credit.counterpartyName, "Jürgen Weiß & Söhne GmbH");
  EXPECT_EQ(credit.counterpartyIban, "DE57500105175407324891");

  EXPECT_EQ(s.entries[1].amountCents, -8990);
  EXPECT_EQ(s.entries[1].bankRef, "2603120001235");
  EXPECT_EQ(s.entries[1].remittance, "Strom März");
  EXPECT_EQ(s.entries[1].endToEndRef, "STROM-2026-03");
  EXPECT_EQ(s.entries[2].remittance, "Bareinzahlung Kasse");  // unstructured 86
  EXPECT_EQ(s.entries[2].bankRef, "00012/001/3");             // no reference at all
  EXPECT_EQ(s.entries[3].accountIban, "DE89370400440532013000");
  EXPECT_EQ(s.entries[3].bookingDate, ymd(2026, 3, 13));
  EXPECT_EQ(s.entries[3].remittance, "RE 26000018, 26000019");
  EXPECT_EQ(s.entries[3].counterpartyName, "Müller, Grete");
}

TEST(BankStatementTest, Mt940TextEncodings) {
  // Minimal MT940 frame: an opening credit balance of 0,00 plus the single 10,00 credit below
  // gives the closing 10,00, so the balance check passes.
  const std::string head = ":20:X\r\n:25:DE89370400440532013000\r\n:28C:1\r\n:60F:C260101EUR0,00\r\n";
  const std::string tail = ":62F:C260102EUR10,00\r\n-\r\n";
  struct Case {
    const char* what;
    std::string name;  // bytes of "Müller Straße"
  } cases[] = {
      {"UTF-8",
       "M\xC3\xBCller Stra\xC3\x9F"
       "e"},
      {"ISO-8859-1",
       "M\xFCller Stra\xDF"
       "e"},
      {"code page 850",
       "M\x81ller Stra\xE1"
       "e"},
  };
  // The same name in three byte encodings must come out as the same UTF-8 text. In the :86: field,
  // ?32 carries the name.
  for (const Case& c : cases) {
    // Value date 260102, entry date 0102, credit mark C, amount 10,00, transaction type NTRF,
    // reference NONREF with bank reference B1.
    const std::string file =
        head + ":61:2601020102C10,00NTRFNONREF//B1\r\n:86:166?00GUTSCHRIFT?20Test?32" + c.name + "\r\n" + tail;
    const BankStatement s = parsed(file);
    ASSERT_EQ(s.entries.size(), 1u) << c.what;
    EXPECT_EQ(s.entries[0].counterpartyName, "Müller Straße") << c.what;
  }
}

// Traced: RC reverses a credit, giving -50,00. RD reverses a debit, giving +20,00. DR is a debit
// with funds code R, and 5,5 means 5,50. From an opening balance of -100,00 this gives -100 - 50 +
// 20 - 5.50 = -135.50, which matches the closing D135,50.
TEST(BankStatementTest, Mt940FieldVariants) {
  // Booking date in the next year, reversals, a funds code letter, a SWIFT envelope.
  const std::string file =
      "{1:F01BANKDEFFAXXX0000000000}{2:O940}{4:\r\n"
      ":20:940\r\n:25:AT242011182221219800\r\n:28C:7/1\r\n:60F:D251231EUR100,00\r\n"
      ":61:2512310102RC50,00NTRFREF1//BANK1\r\n"
      ":61:251231RD20,00NCHGNONREF//BANK2\r\n"
      ":61:251231DR5,5NCHGNONREF//BANK3\r\n"
      ":62F:D260102EUR135,50\r\n-}\r\n";
  const BankStatement s = parsed(file);
  ASSERT_EQ(s.entries.size(), 3u);
  EXPECT_EQ(s.entries[0].valueDate, ymd(2025, 12, 31));
  // The entry date 0102 lies before the value date 2025-12-31, so it falls in the next year.
  EXPECT_EQ(s.entries[0].bookingDate, ymd(2026, 1, 2));
  EXPECT_EQ(s.entries[0].amountCents, -5000);
  EXPECT_EQ(s.entries[1].amountCents, 2000);
  EXPECT_EQ(s.entries[2].amountCents, -550);
  EXPECT_EQ(s.entries[2].bankRef, "BANK3");
}

// Only the two statement members are listed in files. Liesmich.txt goes to skipped, and each
// entry's source names both the archive and the member.
TEST(BankStatementTest, ZipReadsEveryStatementAndSkipsOtherFiles) {
  const BankStatement s = parsed(data("statements.zip"), "m.zip");
  ASSERT_EQ(s.entries.size(), 7u);
  EXPECT_EQ(s.files, (std::vector<std::string>{"m.zip: 2026-03-12_DE89.xml (CAMT.053 001.02)",
                                               "m.zip: 2026-03-13_AT24.xml (CAMT.053 001.08)"}));
  EXPECT_EQ(s.skipped, std::vector<std::string>{"Liesmich.txt"});
  EXPECT_EQ(s.entries[0].source, "m.zip: 2026-03-12_DE89.xml");
  EXPECT_EQ(s.entries[0].counterpartyName, "Jürgen Weiß & Söhne GmbH");
}

TEST(BankStatementTest, DamagedFilesAreRefusedWholeWithAGermanMessage) {
  const std::string mt940 = data("mt940_latin1.sta");
  std::string badBalance = mt940;
  // Raises the closing balance by one cent, so the entries no longer add up to it.
  badBalance.replace(badBalance.find("EUR2145,10"), 10, "EUR2145,11");
  std::string zipCorrupt = data("statements.zip");
  zipCorrupt[60] = static_cast<char>(zipCorrupt[60] ^ 0x55);  // inside the first member's data
  // The cases cover broken XML and cut-off MT940, a comma decimal in a CAMT amount, unrelated text
  // and XML, a DOCTYPE with entities, damaged and truncated ZIPs, and empty input.
  struct Case {
    const char* what;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"truncated CAMT", data("camt053_truncated.xml"), "XML fehlerhaft"},
      {"truncated MT940", mt940.substr(0, mt940.find(":62F:")), "unvollständig"},
      {"balances do not add up", badBalance, "ergeben nicht den Schlusssaldo"},
      {"bad amount",
       "<Document><BkToCstmrStmt><Stmt><Acct><Id><IBAN>DE1</IBAN></Id></Acct><Ntry><Amt "
       "Ccy=\"EUR\">1,5</Amt><CdtDbtInd>CRDT</CdtDbtInd><Sts>BOOK</Sts></Ntry></Stmt>"
       "</BkToCstmrStmt></Document>",
       "Betrag"},
      {"not a statement", "Hallo Welt", "weder CAMT.053 noch MT940"},
      {"other XML", "<?xml version=\"1.0\"?><Document><CstmrCdtTrfInitn/></Document>", "kein CAMT.053"},
      {"document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><Document/>", "Dokumenttyp"},
      {"damaged ZIP member", zipCorrupt, "ZIP"},
      {"ZIP cut short", data("statements.zip").substr(0, 900), "ZIP"},
      {"empty", "", "weder CAMT.053 noch MT940"},
  };
  for (const Case& c : cases) {
    // Every case uses the same file name, so the expected message prefix can be a fixed string.
    auto r = parseBankStatement(c.bytes, "kaputt.xml");
    ASSERT_FALSE(r.ok()) << c.what;
    const std::string& m = r.status().message();
    // rfind with position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(m.rfind("Die Datei \"kaputt.xml\" ist kein lesbarer Kontoauszug (", 0), 0u) << c.what << ": " << m;
    EXPECT_NE(m.find(c.says), std::string::npos) << c.what << ": " << m;
    EXPECT_NE(m.find("Es wurde nichts gebucht."), std::string::npos) << c.what;
  }
}

// A Latin-1 declaration, a prefixed namespace, named and numeric references, a raw byte 0xFC and a
// CDATA section must all come out as UTF-8 text.
TEST(BankStatementTest, XmlEntitiesCdataAndLatinDeclaration) {
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<doc:Document xmlns:doc=\"urn:iso:std:iso:20022:tech:xsd:"
      "camt.053.001.04\"><doc:BkToCstmrStmt><doc:Stmt><doc:Acct><doc:Id><doc:IBAN>DE89370400440532013000"
      "</doc:IBAN></doc:Id></doc:Acct><doc:Ntry><doc:Amt Ccy='EUR'>5</doc:Amt><doc:CdtDbtInd>CRDT</doc:CdtDbtInd>"
      "<doc:Sts>BOOK</doc:Sts><doc:BookgDt><doc:Dt>2026-01-05</doc:Dt></doc:BookgDt><doc:NtryDtls><doc:TxDtls>"
      "<doc:RmtInf><doc:Ustrd>A&lt;B &#x20AC; &#228; \xFC<![CDATA[ <x> ]]></doc:Ustrd></doc:RmtInf></doc:TxDtls>"
      "</doc:NtryDtls></doc:Ntry></doc:Stmt></doc:BkToCstmrStmt></doc:Document>";
  const BankStatement s = parsed(file);
  ASSERT_EQ(s.entries.size(), 1u);
  // An amount without decimals, "5", is read as 500 cents.
  EXPECT_EQ(s.entries[0].amountCents, 500);
  EXPECT_EQ(s.entries[0].remittance, "A<B € ä ü <x>");
  // With no reference at all, the bank reference falls back to statement and position, here "1/1".
  EXPECT_EQ(s.entries[0].bankRef, "1/1");
}

}  // namespace
}  // namespace zentor::exports
