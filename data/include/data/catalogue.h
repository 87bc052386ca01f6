// The program's tables: file names, directories, fields in stored order and index tags in
// creation order. Every other module names tables and fields as they stand here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dbf/table.h"

namespace zentor::data {

enum class DirectoryKind {
  kData,      // the current company's data directory
  kCustomer,  // the customer directory (gcKndPfad): KND, KGR, LND, KNDERE, LNDISO, KNDNRMAX
};

struct TagDef {
  std::string name;
  std::string expression;
};

struct TableDef {
  std::string name;       // "KND"; "UMS" stands for every yearly table UMSyyyy
  std::string className;  // "DBKND"
  DirectoryKind directory = DirectoryKind::kData;
  std::string label;    // shown by the reindex dialog (UPDATETXT); empty for KRS
  bool yearly = false;  // the file name is name + four-digit year
  std::vector<dbf::FieldDef> fields;
  std::vector<TagDef> tags;  // empty: the table has no index file

  bool indexed() const { return !tags.empty(); }
  bool hasMemo() const;
};

// All tables, in the order KND, KGR, LND, ART, AGR, MWS, TXT, AKO, APO, KRS, UMS, then the
// e-invoice tables KNDERE (the buyers' data), LNDISO (country codes) and EINHCODE (unit codes),
// BUCHUNG, the posting journal of the final print, AKOREF, the invoice a credit note refers to,
// AKOMAIL, the log of documents sent by e-mail, then the number marks ARTNRMAX and KNDNRMAX (the
// highest article / customer number ever given, in field NR of their single record), then the open
// items' payments OPZAHL and credit-note set-offs OPVERR, then the dunning tables MAHNPOS, MAHNNR
// and MAHNSPER.
const std::vector<TableDef>& catalogue();

// The number mark of a numbered master table: "ARTNRMAX" for ART, "KNDNRMAX" for KND; nullptr for
// every other table.
const char* numberMarkOf(std::string_view table);

// The entry of a table by name, case-insensitive; "UMS2025" (UMS and four digits) finds the
// yearly entry. nullptr for an unknown name.
const TableDef* findTableDef(std::string_view name);

// The entry for a name that must exist (a name of this catalogue spelled in code).
const TableDef& tableDef(std::string_view name);

// The records a table is born with, each with the values of its character fields in field order;
// empty for most. The code mappings start with the common codes, which the user may extend.
const std::vector<std::vector<std::string>>& defaultRecords(std::string_view table);

// File names of the temporaries used beside the tables.
inline constexpr const char* kApoTmpName = "APOTMP";  // compaction of APO
inline constexpr const char* kConvTmpName = "TMP";    // rebuilding a table on conversion

}  // namespace zentor::data
