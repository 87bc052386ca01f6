/*
 * Gathers record counts for a data-stock overview. Each listed table is counted by name, with
 * tables kept per customer looked up under the customer directory. A failed count becomes an empty
 * value that stockCountText shows as "?". The sales table is left out of dataStock and counted per
 * year through salesCount. Positions are counted apart: only those not deleted whose ZUSATZ memo
 * holds more than blanks.
 */
#include "logic/bestand.h"

#include <string_view>

#include "base/strings.h"
#include "data/catalogue.h"
#include "data/functions.h"
#include "data/tables.h"

namespace zentor::logic {

DataStock dataStock(const data::Env& env) {
  DataStock stock;
  stock.years = data::GETUMSARR(env);
  auto count = [&env](const StockTable& e) {
    const data::TableDef& def = data::tableDef(e.table);
    const std::string name = def.directory == data::DirectoryKind::kCustomer ? env.customerDir + e.table : e.table;
    const auto n = data::GETRECCOUNT(env, name);
    return StockRow{e.table, e.label, n.ok() ? std::optional<uint32_t>(n.value()) : std::nullopt};
  };
  for (const StockTable& e : kStockTables) {
    if (std::string_view(e.table) == "UMS") continue;  // counted for the year the caller chooses
    stock.rows.push_back(count(e));
  }
  for (const StockTable& e : kEInvoiceStockTables) stock.einvoiceRows.push_back(count(e));
  stock.journal = count(kJournalStockTable);
  // If APO cannot be opened or counted, positionsWithText keeps the value DataStock starts with.
  data::DBAPO apo(env, true, true);
  if (apo.ok()) {
    auto n = apo->count([](const dbf::Table& t) {
      // A memo holding only line breaks or blanks counts as empty, as dBase's empty() has it.
      return !t.deleted() && !base::trim(t.getString("ZUSATZ"), " \t\r\n").empty();
    });
    if (n.ok()) stock.positionsWithText = n.value();
    apo.close().ignoreError();  // only read
  }
  return stock;
}

std::optional<uint32_t> salesCount(const data::Env& env, const std::string& year) {
  // The year is appended to the name as given, so "2023" counts table UMS2023.
  const auto n = data::GETRECCOUNT(env, "UMS" + year);
  return n.ok() ? std::optional<uint32_t>(n.value()) : std::nullopt;
}

std::string stockCountText(const std::optional<uint32_t>& count) { return count ? std::to_string(*count) : "?"; }

std::string positionsLabel(uint32_t positionsWithText) {
  return "Positionen ( " + std::to_string(positionsWithText) + " )";
}

}  // namespace zentor::logic
