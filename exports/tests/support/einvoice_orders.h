// The company and orders the e-invoice tests share: a German seller, four customers and a table
// of invoices and credit notes covering net and gross prices, every VAT category, discounts,
// negative quantities and prices, text positions, umlauts and "&", terms with and without cash
// discount, and sixty positions.
#pragma once

#include <cstdint>
#include <vector>

#include "logic/einvoice_data.h"
#include "support/company.h"

namespace zentor::exports::testing {

using logic::testing::Company;

struct Pos {
  double menge;
  double vkp;
  int rabatt = 0;
  const char* einheit = "Stk";
  const char* txt = "Schraube";
  uint32_t artnr = 7;
  const char* zusatz = "";
};

struct Order {
  const char* what;
  uint32_t auftrag;
  uint32_t kndnr;
  const char* typ;
  const char* ntobto;
  int mwst;
  std::vector<Pos> positions;
  const char* versand = "";                                   // the supply as printed ("Lieferzeitr.")
  std::vector<const char*> lsadr{};                           // the delivery address, up to four lines
  bool deliveryNote = true;                                   // LSDATUM 12.03.2025
  logic::ZeroRateCase zeroRate = logic::ZeroRateCase::kAuto;  // the order's own 0 % case
};

// The seller's section, the customers (10234 with a Leitweg-ID, 11, 12 in Austria with a VAT id,
// 13 without terms, 15 in Switzerland) with their buyer data and accounts, and the VAT rates 19, 7 and 0.
void writeSellerData(Company& c);
void addCustomers(Company& c);
// The order with document number 2025000 + AUFTRAG, dated 14.03.2025.
void addOrder(Company& c, const Order& o);
const std::vector<Order>& orders();

// All of it on a fresh company.
void addEverything(Company& c);

}  // namespace zentor::exports::testing
