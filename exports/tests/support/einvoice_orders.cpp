/*
 * Builds the shared e-invoice company. Seller settings go into the company's ini. Customers go
 * into the customer table with buyer data and ledger accounts, VAT rates into the rate table, and
 * each entry of orders() into the order header and position tables. addEverything runs these steps
 * in that order and then links credit note 5 to invoice 1. The helpers use ASSERT_*, which in a
 * void function only returns from that helper, so a caller that must stop after a failure has to
 * check HasFatalFailure itself.
 */
#include "support/einvoice_orders.h"

#include <gtest/gtest.h>

#include "data/tables.h"
#include "logic/einvoice_data.h"
#include "logic/invoice_reference.h"
#include "os/inifile.h"

namespace zentor::exports::testing {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;

// Fills the seller's address, tax numbers, bank details and contacts, and stores them with
// writeSeller in the ini behind c.ini.
void writeSellerData(Company& c) {
  logic::SellerData s;
  s.street = "Lindwurmstraße 12";
  s.postcode = "80337";
  s.town = "München";
  s.country = "DE";
  s.vatId = "DE123456789";
  s.taxNumber = "143/123/45678";
  s.iban = "DE89 3704 0044 0532 0130 00";
  s.bic = "COBADEFFXXX";
  s.bank = "Commerzbank";
  s.accountHolder = "Müller & Söhne GmbH";
  s.contact = "Eva Müller";
  s.phone = "+49 89 1234567";
  s.email = "buchhaltung@mueller-soehne.example";
  s.electronicAddress = "rechnung@mueller-soehne.example";
  s.exemptionText = "Steuerfreie Ausfuhrlieferung";
  logic::writeSeller(*c.ini, s);
}

namespace {

// ziel is written to ZIEL unchanged; customer 13 has an empty value and is the one without terms.
// reference does not go into the customer table; it is passed to writeBuyer as the buyer's
// reference.
struct Customer {
  uint32_t kndnr;
  const char* titel;
  const char* vorname;
  const char* zuname;
  const char* land;
  const char* plz;
  const char* ort;
  const char* uidnr;
  const char* ziel;
  const char* reference;
};

// The customers of the cases: an authority with a Leitweg-ID and cash discount, a private
// customer with umlauts and "&" and net terms, an Austrian firm with a VAT id of its own, and one
// without any terms.
const Customer kCustomers[] = {
    {10234, "", "", "Stadtverwaltung Musterstadt", "D", "12345", "Musterstadt", "", "14/2/30", "04011000-12345-03"},
    {11, "Dr.", "Jürgen", "Öztürk & Partner", "", "80331", "München", "", "0/0/14", "Bestellung 4711"},
    {12, "", "", "Holzbau Gruber GmbH", "A", "4020", "Linz", "ATU12345678", "7/2,5/30", "EK-77"},
    {13, "", "Anna", "Weiß", "D", "10115", "Berlin", "", "", "AW-1"},
    {15, "", "", "Uhren Meier AG", "CH", "8001", "Zürich", "CHE123456789", "0/0/30", "UM-15"},
};

}  // namespace

void addCustomers(Company& c) {
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok());
  // Accounts are handed out in array order starting at 20001: 10234 gets 20001, 11 gets 20002, and
  // so on up to 15 with 20005.
  uint32_t account = 20001;
  for (const Customer& k : kCustomers) {
    addRecord(knd.table(), {{"KNDNR", Value(k.kndnr)},
                            {"TITEL", k.titel},
                            {"VORNAME", k.vorname},
                            {"ZUNAME", k.zuname},
                            {"STRASSE", "Am Markt 1"},
                            {"LAND", k.land},
                            {"PLZ", k.plz},
                            {"ORT", k.ort},
                            {"UIDNR", k.uidnr},
                            {"ZIEL", k.ziel},
                            {"FIBU", Value(account++)}});
    // Every customer gets buyer data with the same e-mail address and its own reference.
    ASSERT_TRUE(logic::writeBuyer(c.ctx, {k.kndnr, "einkauf@kunde.example", k.reference, std::nullopt}).ok());
  }
  data::DBMWS mws(c.ctx.env);
  // The revenue account is 8400 + rate, so 19 % books to 8419, 7 % to 8407 and 0 % to 8400.
  for (int rate : {19, 7, 0})
    addRecord(mws.table(), {{"MWST", Value(rate)}, {"FIBU", Value(8400 + rate)}, {"AKTIV", Value::logical(true)}});
}

// The header gets TYPNR 2025000 + AUFTRAG (order 7 gives 2025007), document date 14.03.2025 and
// order date 01.03.2025. LSDATUM is 12.03.2025 only when deliveryNote is set; otherwise it is an
// empty date.
void addOrder(Company& c, const Order& o) {
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  ASSERT_TRUE(ako.ok() && apo.ok());
  // Delivery address fields beyond the vector's size stay empty, and lines past the fourth are not
  // written.
  addRecord(ako.table(), {{"AUFTRAG", Value(o.auftrag)},
                          {"KNDNR", Value(o.kndnr)},
                          {"TYP", o.typ},
                          {"TYPNR", Value(2025000 + o.auftrag)},
                          {"TYPDATUM", Value(Date::fromYmd(2025, 3, 14))},
                          {"LSDATUM", Value(o.deliveryNote ? Date::fromYmd(2025, 3, 12) : Date())},
                          {"BEDATUM", Value(Date::fromYmd(2025, 3, 1))},
                          {"NTOBTO", o.ntobto},
                          {"MWST", Value(o.mwst)},
                          {"VERSAND", o.versand},
                          {"LSADR1", o.lsadr.size() > 0 ? o.lsadr[0] : ""},
                          {"LSADR2", o.lsadr.size() > 1 ? o.lsadr[1] : ""},
                          {"LSADR3", o.lsadr.size() > 2 ? o.lsadr[2] : ""},
                          {"LSADR4", o.lsadr.size() > 3 ? o.lsadr[3] : ""}});
  // Only a chosen zero-rate case is stored; kAuto writes nothing for the order.
  if (o.zeroRate != logic::ZeroRateCase::kAuto) {
    ASSERT_TRUE(logic::writeOrderZeroRate(c.ctx, o.auftrag, o.zeroRate).ok());
  }
  // SORT numbers the positions 1, 2, 3 in vector order, so the document lists them in Pos order.
  int sort = 1;
  for (const Pos& p : o.positions) {
    addRecord(apo.table(), {{"AUFTRAG", Value(o.auftrag)},
                            {"ARTNR", Value(p.artnr)},
                            {"MENGE", Value(p.menge)},
                            {"EINHEIT", p.einheit},
                            {"TXT", p.txt},
                            {"VKP", Value(p.vkp)},
                            {"RABATT", Value(p.rabatt)},
                            {"SORT", Value(sort++)},
                            {"ZUSATZ", p.zusatz}});
  }
}

// Sixty positions with awkward prices and quantities: several printed pages, and a gross order
// whose lines' own net amounts miss the document's net.
namespace {

// Quantities cycle 0.5, 2.0, up to 9.5 over seven steps. A price is 0.99 plus (i*37 mod 500)
// cents, computed in integers before the division, so i = 14 gives 518 mod 500 = 18 and a price of
// 1.17. Every fourth position from i = 0 has a 3 % discount, and every third is an hourly Montage
// line.
std::vector<Pos> manyPositions() {
  std::vector<Pos> out;
  for (int i = 0; i < 60; ++i) {
    Pos p{0.5 + (i % 7) * 1.5, 0.99 + (i * 37 % 500) / 100.0, (i % 4 == 0) ? 3 : 0};
    p.einheit = (i % 3 == 0) ? "h" : "Stk";
    p.txt = (i % 3 == 0) ? "Montage" : "Kabelbinder";
    out.push_back(p);
  }
  return out;
}

}  // namespace

// The table is built on the first call and returned by reference, so every caller shares it. Each
// Pos lists quantity, price, discount, unit, text, article and additional text in that order. Only
// the last four orders set the trailing Order fields: supply, delivery address, delivery note and
// zero-rate case.
const std::vector<Order>& orders() {
  static const std::vector<Order> o = {
      {"net 19 %, order discount on the positions, a text position",
       1,
       10234,
       "R",
       "N",
       19,
       {{3, 9.99, 10},
        {2.5, 48.00, 10, "h", "Montagestunde"},
        {0, 0, 0, "", "Lieferung frei Haus", 0, "Bitte Zufahrt freihalten"},
        {1, 129.90, 10, "Stk", "Tür & Zarge \"Eiche\""},
        {1, 85.00, 0, "Pau", "Anfahrt und Montage", 0}}},  // a free position: no article, a price
      {"gross 7 %, umlauts and & in the customer's name",
       2,
       11,
       "R",
       "B",
       7,
       {{1, 12.00}, {3, 0.35}, {7, 1.19, 5, "kg", "Äpfel"}, {0.5, 2.01}}},
      {"0 % goods to a business customer in another EU country: intra-community supply",
       3,
       12,
       "R",
       "N",
       0,
       {{10, 15.50, 2, "m", "Leiste"}, {1, 250.00}}},
      {"0 % at home: exempt with the seller's reason", 4, 11, "R", "N", 0, {{2, 19.99}}},
      {"credit note, net 19 %", 5, 10234, "G", "N", 19, {{2, 9.99}, {1, 25.00, 0, "Pau", "Pauschale"}}},
      {"negative quantities: goods taken back on an invoice",
       6,
       10234,
       "R",
       "N",
       19,
       {{5, 20.00}, {-2, 20.00, 0, "Stk", "Rücknahme"}, {1, -5.00, 0, "Stk", "Gutschein"}}},
      {"gross 19 %, sixty positions over several pages, no terms", 7, 13, "R", "B", 19, manyPositions()},
      {"an invoice that credits: its total is below zero", 8, 11, "R", "N", 19, {{-3, 12.50}}},
      {"gross credit note at 7 %", 9, 13, "G", "B", 7, {{3, 4.99, 5}, {1, 0.01}}},
      {"0 % for a service to an EU business, chosen as reverse charge, in a calendar week",
       10,
       12,
       "R",
       "N",
       0,
       {{4, 60.00, 0, "h", "Planung"}},
       "KW 11/2025",
       {},
       true,
       logic::ZeroRateCase::kReverseCharge},
      {"0 % export to Switzerland in a month, delivered to a warehouse there",
       11,
       15,
       "R",
       "N",
       0,
       {{2, 310.00, 0, "Stk", "Schrank"}},
       "März 2025",
       {"Uhren Meier AG", "Lager Ost", "Industriestrasse 4", "CH-8005 Zürich"}},
      {"19 % delivered on a date to a building site",
       12,
       13,
       "R",
       "N",
       19,
       {{1, 480.00, 0, "Stk", "Treppe"}},
       "11.03.2025",
       {"Anna Weiß", "Baustelle Neubau", "Gartenweg 3", "10117 Berlin"}},
      {"19 % with the supply as a text only and no delivery note",
       13,
       11,
       "R",
       "N",
       19,
       {{1, 95.00, 0, "h", "Wartung"}},
       "nach Vereinbarung",
       {},
       false},
  };
  return o;
}

// 2025001 is the TYPNR that addOrder gives order 1, and the date is the TYPDATUM every order gets,
// so the credit note refers to an invoice that exists in the tables.
void addEverything(Company& c) {
  writeSellerData(c);
  addCustomers(c);
  for (const Order& o : orders()) addOrder(c, o);
  // The credit note 5 corrects invoice 1 of the same customer.
  ASSERT_TRUE(
      logic::writeInvoiceReference(c.ctx, 5, logic::InvoiceReference{2025001, Date::fromYmd(2025, 3, 14)}).ok());
}

}  // namespace zentor::exports::testing
