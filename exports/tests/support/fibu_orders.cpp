/*
 * Writes the orders and VAT rates for the accounting transfer straight into the order header,
 * position and rate tables.
 */
#include "support/fibu_orders.h"

#include <gtest/gtest.h>

#include "data/tables.h"

namespace zentor::exports::testing {

using dbf::Value;
using logic::testing::addRecord;

// Every position books article 1 at the given quantity and price, with SORT counting from 1.
// FIBU_DONE stores o.done as given.
void addFibuOrder(logic::testing::Company& c, const FibuOrder& o) {
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  ASSERT_TRUE(ako.ok() && apo.ok());
  addRecord(ako.table(), {{"AUFTRAG", Value(o.auftrag)},
                          {"KNDNR", Value(o.kndnr)},
                          {"TYP", o.typ},
                          {"TYPNR", Value(o.typnr)},
                          {"TYPDATUM", Value(o.date)},
                          {"NTOBTO", o.ntobto},
                          {"MWST", Value(o.mwst)},
                          {"FIBU_DONE", Value::logical(o.done)}});
  int sort = 1;
  for (auto [menge, vkp] : o.positions) {
    addRecord(apo.table(), {{"AUFTRAG", Value(o.auftrag)},
                            {"ARTNR", Value(1)},
                            {"MENGE", Value(menge)},
                            {"VKP", Value(vkp)},
                            {"SORT", Value(sort++)}});
  }
}

// Adds one active rate row that links the rate to its ledger account.
void addFibuRate(logic::testing::Company& c, int rate, uint32_t fibu) {
  data::DBMWS mws(c.ctx.env);
  ASSERT_TRUE(mws.ok());
  addRecord(mws.table(), {{"MWST", Value(rate)}, {"FIBU", Value(fibu)}, {"AKTIV", Value::logical(true)}});
}

}  // namespace zentor::exports::testing
