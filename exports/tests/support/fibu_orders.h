// Orders and VAT rates of the accounting transfer's tests: one order with its positions as the
// transfer reads them, written straight into the tables.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dbf/value.h"
#include "support/company.h"

namespace zentor::exports::testing {

struct FibuOrder {
  uint32_t auftrag = 1234;
  uint32_t kndnr = 3;
  const char* typ = "R";
  uint32_t typnr = 567;
  dbf::Date date = dbf::Date::fromYmd(2009, 3, 1);
  const char* ntobto = "N";
  int mwst = 20;
  std::vector<std::pair<double, double>> positions = {{1, 100}};  // quantity, price
  bool done = false;
};

void addFibuOrder(logic::testing::Company& c, const FibuOrder& o);
void addFibuRate(logic::testing::Company& c, int rate, uint32_t fibu);

}  // namespace zentor::exports::testing
