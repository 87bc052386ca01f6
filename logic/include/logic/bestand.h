// The data-stock overview: how many records each table holds (the dialog and `zentorctl bestand`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/env.h"

namespace zentor::logic {

// The overview's rows, the sales table of the chosen year last. The overview names them itself;
// the catalogue's labels belong to the reindex display.
struct StockTable {
  const char* table;
  const char* label;
};
inline constexpr StockTable kStockTables[] = {{"KND", "Kunden"},  {"KGR", "Kundengruppen"},  {"LND", "Länder"},
                                              {"ART", "Artikel"}, {"AGR", "Artikelgruppen"}, {"MWS", "Steuersätze"},
                                              {"TXT", "Texte"},   {"AKO", "Aufträge"},       {"APO", "Positionen"},
                                              {"UMS", "Umsätze"}};

// The e-invoice's tables, shown below the sales row. A company that has not used them yet has no
// files for them: its counts are 0.
inline constexpr StockTable kEInvoiceStockTables[] = {
    {"KNDERE", "E-Rechnung Kunden"}, {"LNDISO", "Länder-Codes"}, {"EINHCODE", "Einheiten-Codes"}};

// The posting journal of the final print, below those: its records (settled ones recycled) say
// whether postings are pending. A company that has not printed finally yet counts 0.
inline constexpr StockTable kJournalStockTable = {"BUCHUNG", "Buchungsjournal"};

struct StockRow {
  std::string table;  // "KND"; "UMS" for the sales table of the chosen year
  std::string label;  // "Kunden", as the overview names the table
  // Physical count, deleted records included; none when the table could not be read (another
  // station holds it exclusively): the overview then says so instead of showing a 0.
  std::optional<uint32_t> count;
};

struct DataStock {
  std::vector<StockRow> rows;          // every table of kStockTables but the sales table
  std::vector<StockRow> einvoiceRows;  // every table of kEInvoiceStockTables
  StockRow journal;                    // kJournalStockTable
  // Live positions whose additional text is not blank.
  uint32_t positionsWithText = 0;
  std::vector<std::string> years;  // of the sales tables there are, as the directory lists them
};

// The counts of every table but the sales tables, and the years that have a sales table.
DataStock dataStock(const data::Env& env);

// The physical count of the sales table of `year` (0 when it does not exist; none when it cannot
// be read).
std::optional<uint32_t> salesCount(const data::Env& env, const std::string& year);

// How the overview shows a count: the number, or "?" for a table that could not be read.
std::string stockCountText(const std::optional<uint32_t>& count);

// "Positionen ( 12 )": the positions row's label with the live positions that carry a text.
std::string positionsLabel(uint32_t positionsWithText);

}  // namespace zentor::logic
