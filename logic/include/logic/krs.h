// Number ranges on the tables: document numbers from the one-record table KRS under its record
// lock, and the next article, customer and account numbers derived from the highest in use.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "dbf/status.h"
#include "logic/context.h"
#include "logic/numbers.h"

namespace zentor::logic {

// Draws the next number of `counter`: waits for the KRS record lock (letting pending events run),
// decides the mode (the counter's own once it holds a number, else [SONSTIGES] Jahresnummern,
// which is rewritten when a counter shows the other mode), stores the number and releases the lock
// by closing. 0 when the yearly range is exhausted (nothing stored) or KRS cannot be opened
// (`error` then says why).
uint32_t GETNEXTNUMMER(const Context& ctx, Counter counter, dbf::Status* error = nullptr);

// The same for a document number that must be neither lost nor given twice: `note` is called under
// the KRS lock with the new number before the counter takes it, and must record durably whose it
// is (the posting journal); when it fails nothing is drawn (0, `error` says why). A process that
// dies between the note and the counter leaves the note, and every draw of a document counter goes
// on from the highest noted number, so the number stays its order's and is never issued again.
uint32_t GETNEXTNUMMER(const Context& ctx, Counter counter, dbf::Status* error,
                       const std::function<dbf::Status(uint32_t)>& note);

// Draws the next ARTNR / KNDNR: the highest ever given + 1 (1 for a new company). Deleted records
// count, and so does the number mark (ARTNRMAX / KNDNRMAX), which keeps the highest after a
// pack has removed them; the mark is raised to the number drawn before it is returned, so a number
// is never given twice, even when the caller then fails to store its record (a gap). Fails, giving
// no number, when the mark or the table cannot be read or the mark not written; the status's
// message then starts with the table's name and a colon.
base::Result<uint32_t> GETNEXTARTNR(const Context& ctx);
base::Result<uint32_t> GETNEXTKNDNR(const Context& ctx);
// The German message for a failed GETNEXTARTNR (`article`) or GETNEXTKNDNR, naming the table.
std::string nextNumberRefusal(const base::Status& s, bool article);
// The lowest customer account of the four account blocks 20000-29999, 40000-49999, 60000-69999,
// 80000-89999 that no customer holds, deleted customers included (an account the accounting knows
// is never given to another customer). 0 when every account of the blocks is given; an error when
// KND or its tag FIBU cannot be read.
base::Result<uint32_t> GETNEXTFIBU(const Context& ctx);

// Derives a number with `derive` and hands it to `store` (which appends or locks its record, sets
// the number and commits) while holding the KRS record lock, so that two workstations asking at
// the same moment can never store the same article, customer or account number. Returns the
// number stored, or 0 when `store` returned false or `derive` gave 0 (then `store` is not called).
// An error, with nothing stored, when the KRS lock cannot be had or `derive` fails.
// REQUIRES: `store` draws no KRS number itself (it would wait for the lock held here).
base::Result<uint32_t> storeWithNextNumber(const Context& ctx, const std::function<base::Result<uint32_t>()>& derive,
                                           const std::function<bool(uint32_t)>& store);

}  // namespace zentor::logic
