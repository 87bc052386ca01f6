// Document numbers noted in the posting journal (BUCHUNG.DBF) before the number range stores
// them: the link between GETNEXTNUMMER and the numbering step of finalise.cpp, which owns the
// journal. See "How a number is drawn" there.
#pragma once

#include <cstdint>

#include "base/status.h"
#include "logic/context.h"
#include "logic/numbers.h"

namespace zentor::logic::detail {

// The code a counter is noted under in the journal's NR field (never 0).
uint32_t drawCode(Counter c);

// The highest number a live note of the journal holds for `counter`: the number range must go on
// from there even when its own record lags behind (a process died between the note and storing the
// counter). 0 when there is no journal or no note; an error when the journal is there but cannot
// be read, since a number drawn then could be one noted already.
base::Result<uint32_t> highestNotedNumber(const Context& ctx, Counter counter);

// Brings the counter up to `number` when it lags behind (the process that noted the number died
// before the counter took it), under the KRS lock. For the print that stores a noted number.
base::Status completeNotedNumber(const Context& ctx, Counter counter, uint32_t number);

// Removes the journal's number notes and begun postings ("N" and "B" entries): for the data reset,
// once every order is gone, since they name orders that no longer exist and would hold the number
// ranges above the values the reset sets. Nothing to do without a journal.
base::Status forgetOrderEntries(const Context& ctx);

}  // namespace zentor::logic::detail
