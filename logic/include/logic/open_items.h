// CONTRACT between the open-items, bank-statement and dunning helpers (issue 31).
// The open-items helper OWNS and implements this header at logic/include/logic/open_items.h;
// it may ADD members/functions but must keep these names, types and meanings.
// The bank and dunning helpers code against it; until merge they compile against a throwaway stub
// implementation in a file named logic/src/open_items_stub.cpp (which the lead deletes at merge).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "logic/context.h"

namespace zentor::logic {

enum class OpenItemState { Offen, Teilbezahlt, Bezahlt, Ueberfaellig, Gemahnt };
enum class PaymentKind { Bank, Kasse, Skonto, Ausbuchung };

struct OpenItem {
  std::string document;      // the document number as printed (invoice or credit note number)
  int64_t order = 0;         // the order (Auftrag) number it belongs to
  bool creditNote = false;   // credit notes are items with negative gross
  int64_t customer = 0;      // KNDNR
  std::string customerName;  // as on the document (company or name)
  std::string customerIban;  // the customer's IBAN from master data, empty if none
  dbf::Date date;            // document date
  dbf::Date due;             // net due date (date + net days)
  dbf::Date discountUntil;   // last day of the cash-discount period; empty without discount
  int discountPercentTimes100 = 0;  // 2 % = 200
  int64_t grossCents = 0;    // signed: credit notes negative
  int64_t paidCents = 0;     // sum of all payments incl. Skonto and Ausbuchung, signed like gross
  int64_t openCents = 0;     // gross - paid
  OpenItemState state = OpenItemState::Offen;  // as of the date asked for
  int dunningLevel = 0;      // 0 = never reminded. Filled from the dunning helper's table through
                             // readDunningMarks (logic/dunning.h); the open-items helper leaves one
                             // marked place in listOpenItems where the lead wires it in at merge.
  bool dunningBlocked = false;  // item (or its customer) blocked from dunning (same source)
};

struct OpenItemFilter {
  std::optional<int64_t> customer;  // one customer only
  bool overdueOnly = false;
  bool includeSettled = false;      // also items with openCents == 0
  dbf::Date asOf;                   // empty = ctx.today()
};

// Fails closed: any table it rests on that cannot be read gives an error naming the table.
base::Result<std::vector<OpenItem>> listOpenItems(const Context& ctx, const OpenItemFilter& filter);

struct PaymentInput {
  std::string document;      // the item paid
  dbf::Date date;
  int64_t amountCents = 0;   // as received (positive for an invoice); bookPayment applies the
                             // cash-discount rule itself and books the "Skonto" remainder
  PaymentKind kind = PaymentKind::Bank;
  std::string note;
  std::string bankRef;       // non-empty for payments read from a bank statement: a key made of
                             // account IBAN | booking date | amount | bank reference. A second
                             // payment with the same non-empty bankRef is refused (alreadyBooked),
                             // checked under a lock, so two workstations never book an entry twice.
};

struct PaymentOutcome {
  bool alreadyBooked = false;  // bankRef seen before: nothing written
  OpenItem item;               // the item after booking
};

base::Result<PaymentOutcome> bookPayment(const Context& ctx, const PaymentInput& payment);

}  // namespace zentor::logic

// ---- provided by the dunning helper in logic/include/logic/dunning.h ----
// struct DunningMark { int level = 0; dbf::Date date; int64_t feeCents = 0; int64_t interestCents = 0;
//                      bool blocked = false; };
// base::Result<std::map<std::string, DunningMark>> readDunningMarks(const Context& ctx);  // by document
// bool customerDunningBlocked(...) as the dunning helper sees fit.
