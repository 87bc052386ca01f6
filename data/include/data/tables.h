// The table classes, one per table of the catalogue.
//
// Creating an object prepares the table, then opens it through DBSTANDARD:
//  - a missing table file is created with the catalogue's fields, in the data directory or, for
//    the customer directory's tables, in the customer directory, and given the catalogue's
//    default records;
//  - a missing index file (looked for beside the table file) is built: the table is opened
//    exclusively without index, its deleted records are removed (APO by copying, see DBAPO), and
//    its tags are created in catalogue order, reporting to `progress` when one is given. When the
//    exclusive open is refused (another handle has the table open) nothing is built and the table
//    is opened without index; the next object tries again.
// Data tables are looked for in the program directory first, then in the data directory; the
// customer tables only in the customer directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "data/catalogue.h"
#include "data/dbstandard.h"
#include "data/env.h"
#include "data/progress.h"

namespace zentor::data {

// The common preparation of the catalogue's tables.
class CatalogueTable : public DBSTANDARD {
 public:
  const TableDef& def() const { return *def_; }

 protected:
  explicit CatalogueTable(const TableDef& def) : def_(&def) {}
  // Prepares the files of `fileStem` (the file name without extension, "UMS2025") as described
  // above, then opens the table.
  void prepareAndOpen(const Env& env, const std::string& fileStem, bool shared, bool readOnly, Progress* progress,
                      uint32_t total);

 private:
  const TableDef* def_;
};

class DBAGR : public CatalogueTable {
 public:
  explicit DBAGR(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBART : public CatalogueTable {
 public:
  explicit DBART(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBKND : public CatalogueTable {
 public:
  explicit DBKND(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBKGR : public CatalogueTable {
 public:
  explicit DBKGR(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBLND : public CatalogueTable {
 public:
  explicit DBLND(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBMWS : public CatalogueTable {
 public:
  explicit DBMWS(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBTXT : public CatalogueTable {
 public:
  explicit DBTXT(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

class DBAKO : public CatalogueTable {
 public:
  explicit DBAKO(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

// Positions: a missing index also compacts the table by copying its live records (memos
// included) into APOTMP.DBF/.FPT; the copy replaces APO only when it holds as many records as APO
// has live ones, otherwise APO stays as it was, deleted records included.
class DBAPO : public CatalogueTable {
 public:
  explicit DBAPO(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

// The number ranges: created with one record of zero counters when missing; no index.
class DBKRS : public CatalogueTable {
 public:
  explicit DBKRS(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0);
};

// The sales postings of one year: UMS + `year` (four digits; empty = the current year). Another
// form of year fails the open with InvalidArgument and creates nothing.
class DBUMS : public CatalogueTable {
 public:
  explicit DBUMS(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                 uint32_t total = 0, const std::string& year = {});
  const std::string& year() const { return year_; }

 private:
  std::string year_;
};

// The e-invoice data of the customers (see logic/einvoice_data.h), beside KND.
class DBKNDERE : public CatalogueTable {
 public:
  explicit DBKNDERE(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};

// Country codes (LND.LAND) to ISO 3166 alpha-2, beside LND; born with the common codes.
class DBLNDISO : public CatalogueTable {
 public:
  explicit DBLNDISO(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};

// Units (EINHEIT) to UN/ECE Recommendation 20 codes; born with the common units.
class DBEINHCODE : public CatalogueTable {
 public:
  explicit DBEINHCODE(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                      uint32_t total = 0);
};

// The invoice a credit note refers to, one record per credit note (see logic/invoice_reference.h).
class DBAKOREF : public CatalogueTable {
 public:
  explicit DBAKOREF(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};

// The incoming-invoice book, one record per e-invoice filed (see logic/received_invoices.h).
class DBERECHEIN : public CatalogueTable {
 public:
  explicit DBERECHEIN(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                      uint32_t total = 0);
};

// The customer's e-invoice choices beyond KNDERE, and an order's 0 % case (see
// logic/einvoice_data.h).
class DBKNDERZ : public CatalogueTable {
 public:
  explicit DBKNDERZ(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};
class DBAKOSTEU : public CatalogueTable {
 public:
  explicit DBAKOSTEU(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                     uint32_t total = 0);
};

// The log of documents sent by e-mail (see logic/mail.h).
class DBAKOMAIL : public CatalogueTable {
 public:
  explicit DBAKOMAIL(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                     uint32_t total = 0);
};

// Rebuilds the index file of `table` (a catalogue name; "UMS" with `year`, four digits) the way
// a missing one is built, after removing the old one, and for a table without index packs it.
// The table is taken exclusively first: Locked when another handle has it open, and then nothing
// is changed and its index stays as it is. A missing table file is created as its class creates
// it. A build that is cut off (a kill) leaves a marker beside the table, and the next object of
// the table's class builds the index again, or fails while it cannot.
dbf::Status rebuildIndex(const Env& env, std::string_view table, const std::string& year = {},
                         Progress* progress = nullptr, uint32_t total = 0);

// The highest article / customer number ever given (see catalogue.h); single record, no index.
class DBARTNRMAX : public CatalogueTable {
 public:
  explicit DBARTNRMAX(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                      uint32_t total = 0);
};

class DBKNDNRMAX : public CatalogueTable {
 public:
  explicit DBKNDNRMAX(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                      uint32_t total = 0);
};

// The payments of the open items and the credit notes set against invoices by hand (see
// logic/open_items.h).
class DBOPZAHL : public CatalogueTable {
 public:
  explicit DBOPZAHL(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};

class DBOPVERR : public CatalogueTable {
 public:
  explicit DBOPVERR(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};

// The dunning tables (see logic/dunning.h): the levels reminded per item, the last finished run
// (single record, no index) and the blocks.
class DBMAHNPOS : public CatalogueTable {
 public:
  explicit DBMAHNPOS(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                     uint32_t total = 0);
};

class DBMAHNNR : public CatalogueTable {
 public:
  explicit DBMAHNNR(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                    uint32_t total = 0);
};

class DBMAHNSPER : public CatalogueTable {
 public:
  explicit DBMAHNSPER(const Env& env, bool shared = true, bool readOnly = false, Progress* progress = nullptr,
                      uint32_t total = 0);
};

// `s` with "`table`: " before its message, so that a refusal can say which table it is about.
dbf::Status aboutTable(const std::string& table, const dbf::Status& s);

// Under the lock of the record of the number mark of `table` (ART or KND; waiting for the lock as
// long as it takes, letting `pendingEvents` run): `next` is given the mark and returns the mark
// wanted, which is stored and committed before the lock goes when it is higher. Returns the mark as
// it then stands. Fails, changing nothing, when the mark cannot be read or written (the status's
// message then starts with "ARTNRMAX: " or "KNDNRMAX: ") or when `next` fails (its status as is).
dbf::Result<uint32_t> updateNumberMark(const Env& env, std::string_view table,
                                       const std::function<dbf::Result<uint32_t>(uint32_t)>& next,
                                       const std::function<void()>& pendingEvents = {});

// Raises the number mark of `table` (ART or KND) to at least `highest`, under the lock of its
// record, and returns the mark as it then stands. Fails, changing nothing, when the mark cannot be
// read or written.
dbf::Result<uint32_t> raiseNumberMark(const Env& env, std::string_view table, uint32_t highest);

// The highest value of `field` over every record of `t`, deleted ones included.
dbf::Result<uint32_t> highestIncludingDeleted(dbf::Table& t, std::string_view field);

}  // namespace zentor::data
