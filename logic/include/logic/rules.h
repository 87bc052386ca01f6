// Master-data rules and lookups. Each function opens the table it needs (shared), searches with an
// exact index search where it searches, and closes the table before it returns; none changes data.
// Record-number arguments are the record being edited, or -1 for a new record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/table.h"
#include "logic/context.h"

namespace zentor::logic {

// The German sentence for a table a decision rests on that could not be opened or read, naming it:
// "Die Tabelle LND kann nicht gelesen werden (...)". For the windows and zentorctl alike.
std::string tableUnreadableText(const std::string& table);

// Existence checks: true when another record (record number != recno) holds the key. An error
// when the table, its tag or the search fails: "could not look" is never "not there".
base::Result<bool> CHKEXISTAGRNR(const Context& ctx, int agrnr, int64_t recno);
base::Result<bool> CHKEXISTKGRNR(const Context& ctx, int kgrnr, int64_t recno);
base::Result<bool> CHKEXISTMWST(const Context& ctx, int mwst, int64_t recno);
base::Result<bool> CHKEXISTTXTNR(const Context& ctx, const std::string& txtnr, int64_t recno);
base::Result<bool> CHKEXISTLAND(const Context& ctx, const std::string& land, int64_t recno);

// Deletion checks: true while a record still refers to the key; an error when the referring
// table cannot be read, so that no delete goes through unchecked.
base::Result<bool> CHKDELETEAGRNR(const Context& ctx, int agrnr);
base::Result<bool> CHKDELETEKGRNR(const Context& ctx, int kgrnr);
base::Result<bool> CHKDELETEMWST(const Context& ctx, int mwst);  // counts over the whole article table
base::Result<bool> CHKDELETEAUFTRAG(const Context& ctx, uint32_t auftrag);
// True while an order (open or numbered, not deleted) belongs to customer `kndnr`.
base::Result<bool> CHKDELETEKNDNR(const Context& ctx, uint32_t kndnr);

// The invoice address of the current record of an open customer table (six lines, CR LF). An
// error when the country table cannot be read: an address without its country is a wrong address.
base::Result<std::string> GETREADR(const Context& ctx, const dbf::Table& knd);
// The same with the country looked up in `lnd`, a country table the caller keeps open (tag LAND
// selected), for callers that show one address after another.
base::Result<std::string> GETREADR(const dbf::Table& knd, dbf::Table& lnd);
// The country's name for a code, trimmed; "" when the code is not found; an error when LND or its
// tag cannot be read.
base::Result<std::string> GETLAND(const Context& ctx, const std::string& code);
// The closing text of a quotation from [BELEG] Angebotstext, Grussformel, Unterschrift.
std::string GETANGEBOTSTEXT(const Context& ctx);
// The active VAT rates, default rates first (higher first), then ascending. An error when MWS
// cannot be read to its end: a rate list read half is no list of the permitted rates.
base::Result<std::vector<double>> GETMWSARR(const Context& ctx);

struct ReportTable {
  std::string alias, file, index;
};
// The tables handed to the report engine: KND, KGR, LND of the customer directory, then ART, AGR,
// MWS, TXT, AKO, APO of the data directory, each with its index file.
std::vector<ReportTable> GETDBFARR(const Context& ctx);

// Every distinct order number of the sales table of `year` (four digits), ascending; pending
// events run after each record. An error when the table cannot be read to its end.
base::Result<std::vector<uint32_t>> GETUMSAUFTRAEGE(const Context& ctx, const std::string& year);

}  // namespace zentor::logic
