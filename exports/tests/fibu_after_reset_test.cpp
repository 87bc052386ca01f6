// The data reset's "Fibuüberleitung rücksetzen?" seen from the accounting transfer: every document
// goes over again on the next run, and every customer is given an account again there.
#include <gtest/gtest.h>

#include "data/tables.h"
#include "exports/fibu.h"
#include "logic/reset.h"
#include "support/company.h"

namespace zentor::exports {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;
using logic::testing::Company;

std::vector<std::string> transferredDocuments(Company& c) {
  FibuOptions o;
  o.until = Date::fromYmd(2009, 12, 31);
  o.companyNumber = 1;
  auto r = runFibu(c.ctx, o);
  EXPECT_TRUE(r.ok()) << r.status().toString();
  std::vector<std::string> numbers;
  if (r.ok())
    for (const FibuRow& row : r.value().rows) numbers.push_back(row.number);
  return numbers;
}

// Collects the FIBU field of every customer record, in the order eval visits them; the reset below
// sets each back to zero.
std::vector<double> accounts(Company& c) {
  data::DBKND knd(c.ctx.env);
  std::vector<double> out;
  knd->eval([&](dbf::Table& t) {
    out.push_back(t.getNumber("FIBU"));
    // Returning true keeps eval going over the rest of the table.
    return true;
  });
  return out;
}

TEST(FibuAfterReset, EveryDocumentGoesOverAgainAndEveryCustomerGetsAnAccountAgain) {
  Company c;
  {
    data::DBMWS mws(c.ctx.env);
    // One active 20% tax rate with account 4000, matching the MWST 20 that the orders below carry.
    addRecord(mws.table(), {{"MWST", 20}, {"FIBU", 4000}, {"AKTIV", Value::logical(true)}});
    data::DBKND knd(c.ctx.env);
    data::DBAKO ako(c.ctx.env);
    data::DBAPO apo(c.ctx.env);
    // Two customers, each with one net invoice of type R dated inside the transfer period and one
    // position of 50.0.
    for (uint32_t k = 1; k <= 2; ++k) {
      addRecord(knd.table(), {{"KNDNR", Value(k)}, {"ZUNAME", "Kunde"}, {"ZIEL", "14/2/30"}});
      addRecord(ako.table(), {{"AUFTRAG", Value(k)},
                              {"KNDNR", Value(k)},
                              {"TYP", "R"},
                              {"TYPNR", Value(100 + k)},
                              {"TYPDATUM", Date::fromYmd(2009, 3, 1)},
                              {"NTOBTO", "N"},
                              {"MWST", 20}});
      addRecord(apo.table(), {{"AUFTRAG", Value(k)}, {"ARTNR", 1}, {"MENGE", 1.0}, {"VKP", 50.0}, {"SORT", 1}});
    }
  }
  const auto first = transferredDocuments(c);
  // Both invoices go over in the first run, and each customer is given a non-zero account.
  ASSERT_EQ(first.size(), 2u);
  const std::vector<double> given = accounts(c);
  for (double a : given) EXPECT_NE(a, 0);
  // A second run without a reset hands nothing over again.
  EXPECT_TRUE(transferredDocuments(c).empty());

  logic::ResetOptions reset;
  reset.fibu = true;
  auto r = logic::runReset(c.ctx, reset);
  ASSERT_TRUE(r.ok());
  ASSERT_TRUE(r.value().failed.empty());
  EXPECT_EQ(accounts(c), (std::vector<double>{0, 0}));

  // After the reset the same two documents go over again, in the same order.
  EXPECT_EQ(transferredDocuments(c), first);
  EXPECT_EQ(accounts(c), given);  // the same blocks hand out the same numbers again
}

}  // namespace
}  // namespace zentor::exports
