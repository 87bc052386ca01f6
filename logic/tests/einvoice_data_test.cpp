// The e-invoice data beyond the printed document: the seller's section of FDT.INI, the buyer
// table beside KND and the two code mappings a user can extend.
#include "logic/einvoice_data.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/strings.h"
#include "data/tables.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::Company;

// Every format's name must lead back to the same format. Lookup trims surrounding blanks, as "
// ZUGFeRD " shows, and rejects anything that is not a whole known name.
TEST(EInvoiceData, FormatNamesGoBothWays) {
  for (EInvoiceFormat f : {EInvoiceFormat::kXRechnungCii, EInvoiceFormat::kXRechnungUbl, EInvoiceFormat::kZugferd,
                           EInvoiceFormat::kEbInterface}) {
    SCOPED_TRACE(std::string(formatName(f)));
    EXPECT_EQ(formatFromName(formatName(f)), f);
  }
  EXPECT_EQ(formatName(EInvoiceFormat::kXRechnungCii), "xrechnung-cii");
  EXPECT_EQ(formatFromName(" ZUGFeRD "), EInvoiceFormat::kZugferd);
  // An empty string, a family name without its syntax suffix, an unrelated format and a name with
  // a version appended all give nullopt.
  for (const char* bad : {"", "xrechnung", "pdf", "ebinterface6"}) EXPECT_EQ(formatFromName(bad), std::nullopt) << bad;
}

TEST(EInvoiceData, SellerSectionReadsBackAndClearedFieldsStayCleared) {
  Company c;
  SellerData s;
  s.street = "Hauptstraße 5";
  s.postcode = "80331";
  s.town = "München";
  s.country = "de";
  s.vatId = "DE123456789";
  s.iban = "de89 3704 0044 0532 0130 00";
  s.bic = "cobadeffxxx";
  s.accountHolder = "Müller & Söhne";
  s.exemptionText = "Kein Ausweis von Umsatzsteuer, da Kleinunternehmer";
  // writeSeller stores the fields as given. Normalising happens on the way back in readSeller,
  // which the checks below rely on.
  writeSeller(*c.ini, s);

  const SellerData back = readSeller(*c.ini);
  EXPECT_EQ(back.street, "Hauptstraße 5");
  EXPECT_EQ(back.town, "München");
  // readSeller upper-cases country, IBAN and BIC and drops the IBAN's blanks, so "de89 3704 0044
  // 0532 0130 00" comes back as "DE89370400440532013000". Free text such as town and holder comes
  // back unchanged, umlauts and ampersand included.
  EXPECT_EQ(back.country, "DE");
  EXPECT_EQ(back.iban, "DE89370400440532013000") << "blanks of the printed form dropped";
  EXPECT_EQ(back.bic, "COBADEFFXXX");
  EXPECT_EQ(back.accountHolder, "Müller & Söhne");
  EXPECT_EQ(back.exemptionText, s.exemptionText);
  EXPECT_EQ(back.bank, "") << "a key never written reads as empty, not as the file's single blank";
  EXPECT_EQ(c.ini->GETSTRING(kSellerSection, sellerkey::kIban), "de89 3704 0044 0532 0130 00") << "stored as typed";

  // Clearing a field and writing again must overwrite the stored key with an empty value. The raw
  // read of the INI below shows that the old VAT id is not left behind.
  s.vatId.clear();
  writeSeller(*c.ini, s);
  EXPECT_EQ(readSeller(*c.ini).vatId, "");
  EXPECT_EQ(c.ini->GETSTRING(kSellerSection, sellerkey::kVatId), "") << "written empty, not left behind";
}

TEST(EInvoiceData, BuyerRecordsAreAddedReplacedAndRemoved) {
  Company c;
  // A customer without a buyer record is not an error. The result carries the asked number, empty
  // text fields and no preferred format.
  auto none = readBuyer(c.ctx, 10234);
  ASSERT_TRUE(none.ok()) << none.status().toString();
  EXPECT_EQ(none.value().kndnr, 10234u);
  EXPECT_EQ(none.value().buyerReference, "");
  EXPECT_EQ(none.value().preferred, std::nullopt);

  BuyerData b{10234, "einkauf@stadt.example", "04011000-12345-03", EInvoiceFormat::kXRechnungUbl};
  ASSERT_TRUE(writeBuyer(c.ctx, b).ok());
  // Customer 7 is written between the two writes of 10234. The later count of two records
  // therefore shows that the second write reused 10234's record instead of appending a third.
  ASSERT_TRUE(writeBuyer(c.ctx, BuyerData{7, "a@b.example", "", std::nullopt}).ok());
  b.buyerReference = "04011000-99999-12";
  b.preferred = EInvoiceFormat::kXRechnungCii;
  ASSERT_TRUE(writeBuyer(c.ctx, b).ok());

  auto back = readBuyer(c.ctx, 10234);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value().electronicAddress, "einkauf@stadt.example");
  EXPECT_EQ(back.value().buyerReference, "04011000-99999-12");
  EXPECT_EQ(back.value().preferred, EInvoiceFormat::kXRechnungCii);
  {
    // Opens the table itself, only to count its records and to check where its file lives.
    data::DBKNDERE t(c.ctx.env, true, true);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->recCount(), 2u) << "a replaced record is changed in place";
    EXPECT_EQ(t->path(), c.ctx.env.customerDir + "KNDERE.DBF") << "beside KND";
  }

  ASSERT_TRUE(deleteBuyer(c.ctx, 10234).ok());
  ASSERT_TRUE(deleteBuyer(c.ctx, 10234).ok()) << "no record is no error";
  EXPECT_EQ(readBuyer(c.ctx, 10234).value().buyerReference, "");
  EXPECT_EQ(readBuyer(c.ctx, 7).value().electronicAddress, "a@b.example") << "the neighbour stays";

  // The choices kept beside: the 0 % case and our supplier number at the customer.
  BuyerData withChoices{7, "a@b.example", "", std::nullopt};
  // zeroRate and billerId are kept in the same record as the other buyer fields. The blanks around
  // " L-4711 " are trimmed on the way, so "L-4711" is read back.
  withChoices.zeroRate = ZeroRateCase::kExport;
  withChoices.billerId = " L-4711 ";
  ASSERT_TRUE(writeBuyer(c.ctx, withChoices).ok());
  EXPECT_EQ(readBuyer(c.ctx, 7).value().zeroRate, ZeroRateCase::kExport);
  EXPECT_EQ(readBuyer(c.ctx, 7).value().billerId, "L-4711");
  ASSERT_TRUE(deleteBuyer(c.ctx, 7).ok());
  EXPECT_EQ(readBuyer(c.ctx, 7).value().zeroRate, ZeroRateCase::kAuto) << "deleted with the customer";
  EXPECT_EQ(readBuyer(c.ctx, 7).value().billerId, "");

  // A deleted customer's number used again starts from empty data, and a new record is taken.
  ASSERT_TRUE(writeBuyer(c.ctx, BuyerData{10234, "neu@example.org", "", std::nullopt}).ok());
  // After reuse of the number, only the new address is read back, not the one deleted earlier.
  EXPECT_EQ(readBuyer(c.ctx, 10234).value().electronicAddress, "neu@example.org");
}

// A window keeps its reader, and its tables, open while the user moves on: every read must still
// see what was written, changed or removed since the one before.
TEST(EInvoiceData, AReaderKeptOpenSeesEveryChangeSinceItsLastRead) {
  Company c;
  // The reader is built once and kept. Writes and deletions go through the free functions on the
  // same context, so each read must reflect changes made outside the reader.
  BuyerReader reader(c.ctx);
  ASSERT_TRUE(reader.read(7).ok());
  EXPECT_EQ(reader.read(7).value().electronicAddress, "");
  BuyerData b{7, "a@b.example", "REF-1", EInvoiceFormat::kZugferd};
  b.billerId = "L-1";
  ASSERT_TRUE(writeBuyer(c.ctx, b).ok());
  auto seen = reader.read(7);
  ASSERT_TRUE(seen.ok());
  EXPECT_EQ(seen.value().electronicAddress, "a@b.example");
  EXPECT_EQ(seen.value().billerId, "L-1");
  b.buyerReference = "REF-2";
  ASSERT_TRUE(writeBuyer(c.ctx, b).ok());
  // The second write changes the existing record, and the reader kept open must not return the
  // REF-1 it saw before.
  EXPECT_EQ(reader.read(7).value().buyerReference, "REF-2");
  ASSERT_TRUE(deleteBuyer(c.ctx, 7).ok());
  // After deleteBuyer, the open reader reports empty fields again instead of the last record it
  // read.
  EXPECT_EQ(reader.read(7).value().electronicAddress, "");
  EXPECT_EQ(reader.read(7).value().billerId, "");
}

TEST(EInvoiceData, CodeMappingsStartWithDefaultsAndTakeTheUsersEntries) {
  Company c;
  struct Case {
    const char* code;
    std::optional<std::string> iso;
  };
  // Country keys are trimmed and looked up case-blind: "d" and " NL" resolve like "D" and "NL". An
  // unknown key and the empty key give nullopt.
  const Case countries[] = {{"A", "AT"},   {"D", "DE"},           {"CH", "CH"},      {"d", "DE"},
                            {" NL", "NL"}, {"XYZ", std::nullopt}, {"", std::nullopt}};
  for (const Case& k : countries) EXPECT_EQ(isoCountry(c.ctx, k.code), k.iso) << k.code;
  // Unit keys are case-blind too, so "Stk" and "STK" both give H87. A unit without a default, and
  // the empty key, give nullopt.
  const Case units[] = {{"Stk", "H87"}, {"STK", "H87"}, {"h", "HUR"},           {"kg", "KGM"},
                        {"m", "MTR"},   {"m2", "MTK"},  {"Fass", std::nullopt}, {"", std::nullopt}};
  for (const Case& k : units) EXPECT_EQ(unitCode(c.ctx, k.code), k.iso) << k.code;

  // The user's own entries: a new unit, a country code mapped anew.
  {
    data::DBEINHCODE t(c.ctx.env);
    ASSERT_TRUE(t.ok());
    // The record goes straight into the table, not through setMapping. Once the block closes the
    // table, the next lookup sees it.
    testing::addRecord(t.table(), {{"EINHEIT", dbf::Value("Fa")}, {"CODE", dbf::Value("XBA")}});
  }
  EXPECT_EQ(unitCode(c.ctx, "Fa"), "XBA");
  {
    data::DBLNDISO t(c.ctx.env);
    ASSERT_TRUE(t.ok());
    testing::addRecord(t.table(), {{"LAND", dbf::Value("RUS")}, {"ISO", dbf::Value("RU")}});
  }
  EXPECT_EQ(isoCountry(c.ctx, "RUS"), "RU");
  // The two mapping files live in different directories: countries with the customer data, units
  // with the article data.
  EXPECT_TRUE(testkit::fileExists(c.ctx.env.customerDir + "LNDISO.DBF")) << "beside LND";
  EXPECT_TRUE(testkit::fileExists(c.ctx.env.dataDir + "EINHCODE.DBF")) << "beside ART";
}

TEST(EInvoiceData, MappingInputsAreNormalizedAndCheckedKeyFirst) {
  using F = MappingProblem::Field;
  // Index 0 of each message pair is for countries and index 1 for units, chosen by i below.
  const std::string keyEmpty[] = {"Das Länderkürzel darf nicht leer sein", "Die Einheit darf nicht leer sein"};
  const std::string keyLong[] = {"Das Länderkürzel darf höchstens 3 Zeichen lang sein",
                                 "Die Einheit darf höchstens 3 Zeichen lang sein"};
  const std::string codeBad[] = {
      "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen",
      "Der Einheitencode muss aus 1 bis 3 Großbuchstaben oder Ziffern bestehen (UN/ECE-Empfehlung 20)"};
  // kNotListed means a code of valid form that the ISO 3166-1 or UN/ECE Recommendation 20 lists do
  // not contain.
  enum Expect { kOk, kKeyEmpty, kKeyLong, kCodeBad, kNotListed };
  struct Case {
    CodeMapping kind;
    const char* key;
    const char* code;
    Expect expect;
    const char* storedKey = "";
    const char* storedCode = "";
  };
  const CodeMapping C = CodeMapping::kCountry, U = CodeMapping::kUnit;
  // normalizedMapping trims key and code and upper-cases the code. A country key is upper-cased as
  // well ("ö" becomes "Ö"), while a unit key keeps its case. Country codes must be exactly two
  // letters A-Z; unit codes may be one to three letters or digits.
  const Case cases[] = {
      {C, " rsm ", " sm", kOk, "RSM", "SM"},  // a country code is kept upper-cased, as LND keeps it
      {C, "ö", "at", kOk, "Ö", "AT"},
      {C, "", "", kKeyEmpty},  // the key is named first
      {C, "   ", "SM", kKeyEmpty},
      {C, "RSMX", "SM", kKeyLong},
      {C, "RSM", "", kCodeBad},
      {C, "RSM", "S", kCodeBad},
      {C, "RSM", "SMR", kCodeBad},
      {C, "RSM", "S1", kCodeBad},            // digits are for units only
      {C, "RSM", "ät", kCodeBad},            // A-Z, not the umlauts
      {U, "Fas", "xba", kOk, "Fas", "XBA"},  // a unit keeps its spelling
      {U, "Stü", "h87", kOk, "Stü", "H87"},  // three characters in four bytes
      {U, " m ", "10", kOk, "m", "10"},
      {U, "", "c62", kOk, "", "C62"},  // the positions without a unit
      {C, "XY", "XX", kNotListed},     // the form of a code, but none the rules know
      {C, "GB", "UK", kNotListed},
      {U, "Fas", "ABC", kNotListed},
      {U, "Stk", "QQQ", kNotListed},
      {U, "Fass", "XBA", kKeyLong},
      {U, "Fas", "", kCodeBad},
      {U, "Fas", "XBAX", kCodeBad},
      {U, "Fas", "X-A", kCodeBad},
      {U, "Fas", "X A", kCodeBad},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.kind == C ? "country " : "unit ") + k.key + " / " + k.code);
    // Checking runs on the normalised entry. So "   " counts as an empty key, and " sm" passes as
    // "SM".
    const MappingEntry e = normalizedMapping(k.kind, k.key, k.code);
    const auto problem = checkMapping(k.kind, e);
    // Picks the country (0) or unit (1) message from the arrays above.
    const int i = k.kind == C ? 0 : 1;
    switch (k.expect) {
      case kOk:
        // The streamed problem->message is evaluated only when the expectation fails, that is only
        // when problem holds a value.
        EXPECT_FALSE(problem.has_value()) << problem->message;
        EXPECT_EQ(e.key, k.storedKey);
        EXPECT_EQ(e.code, k.storedCode);
        break;
      case kKeyEmpty:
      case kKeyLong:
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->field, F::kKey);
        EXPECT_EQ(problem->message, k.expect == kKeyEmpty ? keyEmpty[i] : keyLong[i]);
        break;
      case kCodeBad:
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->field, F::kCode);
        EXPECT_EQ(problem->message, codeBad[i]);
        break;
      case kNotListed:
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->field, F::kCode);
        // The message quotes e.code, the normalised code, not the raw input.
        EXPECT_EQ(problem->message,
                  k.kind == C
                      ? "Der ISO-Ländercode \"" + e.code + "\" ist nicht vergeben (ISO 3166-1)"
                      : "Der Einheitencode \"" + e.code + "\" steht nicht in der Liste der UN/ECE-Empfehlung 20");
        break;
    }
  }
}

TEST(EInvoiceData, MappingsAreSetChangedAndDeletedCaseBlind) {
  Company c;
  // The unit table starts filled with default units. Its size here is the base for the growth
  // checks below.
  auto before = listMappings(c.ctx, CodeMapping::kUnit);
  ASSERT_TRUE(before.ok()) << before.status().toString();
  const size_t units = before.value().size();
  ASSERT_GT(units, 10u) << "born with the common units";

  // A new key is added, an existing one (in any case) gets the new code in its own record.
  auto added = setMapping(c.ctx, CodeMapping::kUnit, "Fas", "xba");
  ASSERT_TRUE(added.ok()) << added.status().toString();
  EXPECT_TRUE(added.value());
  auto changed = setMapping(c.ctx, CodeMapping::kUnit, "STK", "C62");
  ASSERT_TRUE(changed.ok());
  EXPECT_FALSE(changed.value());
  EXPECT_EQ(unitCode(c.ctx, "fas"), "XBA");
  EXPECT_EQ(unitCode(c.ctx, "Stk"), "C62");
  auto after = listMappings(c.ctx, CodeMapping::kUnit);
  ASSERT_TRUE(after.ok());
  // Only "Fas" added a record, so the list grows by exactly one.
  EXPECT_EQ(after.value().size(), units + 1);
  std::vector<std::string> keys;
  for (const MappingEntry& e : after.value()) keys.push_back(e.key);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return base::upperUtf8(a) < base::upperUtf8(b);
  })) << "in the order of the key, case-blind";
  EXPECT_EQ(std::count(keys.begin(), keys.end(), "Stk"), 1) << "changed, not added as STK";

  // What the rules refuse is not stored.
  auto refused = setMapping(c.ctx, CodeMapping::kCountry, "RSM", "SMR");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.status().message(), "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen");
  EXPECT_EQ(isoCountry(c.ctx, "RSM"), std::nullopt);

  // Deleting: found case-blind, a second time there is nothing; the freed record is taken again.
  auto removed = deleteMapping(c.ctx, CodeMapping::kUnit, "FAS");
  ASSERT_TRUE(removed.ok());
  EXPECT_TRUE(removed.value());
  EXPECT_EQ(unitCode(c.ctx, "Fas"), std::nullopt);
  // A key already gone, the empty key and a key longer than three characters all report false
  // without an error.
  for (const char* key : {"Fas", "", "Fass"}) {
    auto again = deleteMapping(c.ctx, CodeMapping::kUnit, key);
    ASSERT_TRUE(again.ok()) << key;
    EXPECT_FALSE(again.value()) << key;
  }
  // The key is trimmed before it is quoted in the message.
  EXPECT_EQ(mappingMissingMessage(CodeMapping::kUnit, " Fas "), "Einheit \"Fas\" ist nicht vorhanden");
  // "Kan" must take the record freed by "Fas": the count stays at units + 1 instead of reaching
  // units + 2.
  ASSERT_TRUE(setMapping(c.ctx, CodeMapping::kUnit, "Kan", "XCA").ok());
  data::DBEINHCODE t(c.ctx.env, true, true);
  EXPECT_EQ(t->recCount(), units + 1) << "the deleted record is recycled";
}

TEST(EInvoiceData, AMappingKeyIsTakenOnceAndARecordLockedElsewhereIsLeftAlone) {
  Company c;
  ASSERT_TRUE(setMapping(c.ctx, CodeMapping::kCountry, "RSM", "SM").ok());
  // A second handle on the country table finds RSM and keeps its record number for the edit case
  // and the lock below.
  data::DBLNDISO other(c.ctx.env);
  ASSERT_TRUE(other->seek("RSM", false).ok() && other->found());
  const int64_t rsm = other->recno();

  // The last argument is the record being edited. With -1, meaning a new entry, an existing key
  // counts as taken; passing RSM's own record number lets it keep its key with a new code.
  const auto duplicate = checkMappingForSave(c.ctx, CodeMapping::kCountry, {"RSM", "SM"}, -1);
  ASSERT_TRUE(duplicate.has_value());
  EXPECT_EQ(duplicate->field, MappingProblem::kKey);
  EXPECT_EQ(duplicate->message, "Länderkürzel bereits vorhanden");
  EXPECT_FALSE(checkMappingForSave(c.ctx, CodeMapping::kCountry, {"RSM", "SN"}, rsm)) << "the record being edited";
  EXPECT_FALSE(checkMappingForSave(c.ctx, CodeMapping::kCountry, {"MC", "MC"}, -1));
  // Unit keys collide case-blind: "STK" hits the default "Stk".
  const auto unitTaken = checkMappingForSave(c.ctx, CodeMapping::kUnit, {"STK", "H87"}, -1);
  ASSERT_TRUE(unitTaken.has_value());
  EXPECT_EQ(unitTaken->message, "Einheit bereits vorhanden");
  // A code of the wrong form is reported before the duplicate test: RSM already exists, yet the
  // problem names the code field.
  const auto invalidFirst = checkMappingForSave(c.ctx, CodeMapping::kCountry, {"RSM", "S"}, -1);
  ASSERT_TRUE(invalidFirst.has_value());
  EXPECT_EQ(invalidFirst->field, MappingProblem::kCode);

  // Another station edits the entry: no change, no deletion, and the caller learns why.
  ASSERT_TRUE(other->lock());
  auto set = setMapping(c.ctx, CodeMapping::kCountry, "rsm", "SN");
  EXPECT_TRUE(set.status().isLocked()) << set.status().toString();
  auto del = deleteMapping(c.ctx, CodeMapping::kCountry, "RSM");
  EXPECT_TRUE(del.status().isLocked()) << del.status().toString();
  other->unlock();
  // After the unlock, the original code is still stored, so neither call wrote anything.
  EXPECT_EQ(isoCountry(c.ctx, "RSM"), "SM");
}

}  // namespace
}  // namespace zentor::logic
