// The e-invoice data beyond the printed document: the seller's section of FDT.INI, the buyer
// table beside KND and the two code mappings a user can extend.
#include "logic/einvoice_data.h"

#include <gtest/gtest.h>

#include "data/tables.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::Company;

TEST(EInvoiceData, FormatNamesGoBothWays) {
  for (EInvoiceFormat f : {EInvoiceFormat::kXRechnungCii, EInvoiceFormat::kXRechnungUbl, EInvoiceFormat::kZugferd,
                           EInvoiceFormat::kEbInterface}) {
    SCOPED_TRACE(std::string(formatName(f)));
    EXPECT_EQ(formatFromName(formatName(f)), f);
  }
  EXPECT_EQ(formatName(EInvoiceFormat::kXRechnungCii), "xrechnung-cii");
  EXPECT_EQ(formatFromName(" ZUGFeRD "), EInvoiceFormat::kZugferd);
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
  writeSeller(*c.ini, s);

  const SellerData back = readSeller(*c.ini);
  EXPECT_EQ(back.street, "Hauptstraße 5");
  EXPECT_EQ(back.town, "München");
  EXPECT_EQ(back.country, "DE");
  EXPECT_EQ(back.iban, "DE89370400440532013000") << "blanks of the printed form dropped";
  EXPECT_EQ(back.bic, "COBADEFFXXX");
  EXPECT_EQ(back.accountHolder, "Müller & Söhne");
  EXPECT_EQ(back.exemptionText, s.exemptionText);
  EXPECT_EQ(back.bank, "") << "a key never written reads as empty, not as the file's single blank";
  EXPECT_EQ(c.ini->GETSTRING(kSellerSection, sellerkey::kIban), "de89 3704 0044 0532 0130 00") << "stored as typed";

  s.vatId.clear();
  writeSeller(*c.ini, s);
  EXPECT_EQ(readSeller(*c.ini).vatId, "");
  EXPECT_EQ(c.ini->GETSTRING(kSellerSection, sellerkey::kVatId), "") << "written empty, not left behind";
}

TEST(EInvoiceData, BuyerRecordsAreAddedReplacedAndRemoved) {
  Company c;
  auto none = readBuyer(c.ctx, 10234);
  ASSERT_TRUE(none.ok()) << none.status().toString();
  EXPECT_EQ(none.value().kndnr, 10234u);
  EXPECT_EQ(none.value().buyerReference, "");
  EXPECT_EQ(none.value().preferred, std::nullopt);

  BuyerData b{10234, "einkauf@stadt.example", "04011000-12345-34", EInvoiceFormat::kXRechnungUbl};
  ASSERT_TRUE(writeBuyer(c.ctx, b).ok());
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
    data::DBKNDERE t(c.ctx.env, true, true);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->recCount(), 2u) << "a replaced record is changed in place";
    EXPECT_EQ(t->path(), c.ctx.env.customerDir + "KNDERE.DBF") << "beside KND";
  }

  ASSERT_TRUE(deleteBuyer(c.ctx, 10234).ok());
  ASSERT_TRUE(deleteBuyer(c.ctx, 10234).ok()) << "no record is no error";
  EXPECT_EQ(readBuyer(c.ctx, 10234).value().buyerReference, "");
  EXPECT_EQ(readBuyer(c.ctx, 7).value().electronicAddress, "a@b.example") << "the neighbour stays";

  // A deleted customer's number used again starts from empty data, and a new record is taken.
  ASSERT_TRUE(writeBuyer(c.ctx, BuyerData{10234, "neu@example.org", "", std::nullopt}).ok());
  EXPECT_EQ(readBuyer(c.ctx, 10234).value().electronicAddress, "neu@example.org");
}

TEST(EInvoiceData, CodeMappingsStartWithDefaultsAndTakeTheUsersEntries) {
  Company c;
  struct Case {
    const char* code;
    std::optional<std::string> iso;
  };
  const Case countries[] = {{"A", "AT"},   {"D", "DE"},           {"CH", "CH"},      {"d", "DE"},
                            {" NL", "NL"}, {"XYZ", std::nullopt}, {"", std::nullopt}};
  for (const Case& k : countries) EXPECT_EQ(isoCountry(c.ctx, k.code), k.iso) << k.code;
  const Case units[] = {{"Stk", "H87"}, {"STK", "H87"}, {"h", "HUR"},           {"kg", "KGM"},
                        {"m", "MTR"},   {"m2", "MTK"},  {"Fass", std::nullopt}, {"", std::nullopt}};
  for (const Case& k : units) EXPECT_EQ(unitCode(c.ctx, k.code), k.iso) << k.code;

  // The user's own entries: a new unit, a country code mapped anew.
  {
    data::DBEINHCODE t(c.ctx.env);
    ASSERT_TRUE(t.ok());
    testing::addRecord(t.table(), {{"EINHEIT", dbf::Value("Fa")}, {"CODE", dbf::Value("XBA")}});
  }
  EXPECT_EQ(unitCode(c.ctx, "Fa"), "XBA");
  {
    data::DBLNDISO t(c.ctx.env);
    ASSERT_TRUE(t.ok());
    testing::addRecord(t.table(), {{"LAND", dbf::Value("RUS")}, {"ISO", dbf::Value("RU")}});
  }
  EXPECT_EQ(isoCountry(c.ctx, "RUS"), "RU");
  EXPECT_TRUE(testkit::fileExists(c.ctx.env.customerDir + "LNDISO.DBF")) << "beside LND";
  EXPECT_TRUE(testkit::fileExists(c.ctx.env.dataDir + "EINHCODE.DBF")) << "beside ART";
}

}  // namespace
}  // namespace zentor::logic
