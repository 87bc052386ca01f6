// Open items: what customers still owe on their invoices, and what the company owes on its credit
// notes.
//
// Every numbered invoice is an item of its gross amount (the order's totals, to the cent), due by
// the customer's terms (KND.ZIEL: discount days / discount percent / net days); every numbered
// credit note an item of its gross amount with the opposite sign. Nothing of an item is stored but
// its payments (OPZAHL) and, where the user chose one by hand, the invoice a credit note is set
// against (OPVERR); everything else is worked out from the orders each time, so an item can never
// disagree with its document.
//
// A credit note is set against the invoice it refers to (its invoice reference, AKOREF) unless the
// user chose another invoice of the customer, or none, by hand. It then pays off that invoice as
// far as the invoice is still open; what is left of it stays open (a refund the company owes).
//
// Both tables are made with the company (company preparation and the data conversion); a company
// that lacks one is refused, never taken for one without payments.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "logic/context.h"

namespace zentor::logic {

enum class OpenItemState { Offen, Teilbezahlt, Bezahlt, Ueberfaellig, Gemahnt };
enum class PaymentKind { Bank, Kasse, Skonto, Ausbuchung };

struct OpenItem {
  // The document number as printed: an invoice's number ("25000001"); a credit note's with "G"
  // before it ("G25000001"), since credit notes count in a range of their own and would share
  // numbers with invoices otherwise.
  std::string document;
  int64_t order = 0;                // the order (AUFTRAG) it belongs to
  bool creditNote = false;          // credit notes are items with negative gross
  uint32_t number = 0;              // TYPNR, without the credit notes' "G"
  int64_t customer = 0;             // KNDNR
  std::string customerName;         // first name and surname (or company) from the customer's record
  std::string customerIban;         // the customer's IBAN from master data; empty: the master data hold none yet
  dbf::Date date;                   // document date
  dbf::Date due;                    // net due date (date + net days)
  dbf::Date discountUntil;          // last day of the cash-discount period; empty without discount
  int discountPercentTimes100 = 0;  // 2 % = 200
  int64_t grossCents = 0;           // signed: credit notes negative
  int64_t paidCents = 0;            // all payments incl. Skonto, Ausbuchung and credit notes set against it, signed
                                    // like gross
  int64_t openCents = 0;            // gross - paid
  int64_t creditCents = 0;          // the part of paid that credit notes set against it paid off (signed like gross)
  std::string setAgainst;           // a credit note: the invoice it is set against; empty: none
  int daysOverdue = 0;              // days past the due date as of the date asked for; 0 when not overdue or settled
  OpenItemState state = OpenItemState::Offen;  // as of the date asked for
  int dunningLevel = 0;                        // 0 = never reminded (from the dunning marks)
  bool dunningBlocked = false;                 // item (or its customer) blocked from dunning (same source)
};

struct OpenItemFilter {
  std::optional<int64_t> customer;  // one customer only
  bool overdueOnly = false;
  bool includeSettled = false;  // also items with openCents == 0
  dbf::Date asOf;               // empty = ctx.today()
};

// The items as of `asOf`: documents dated up to it, with the payments dated up to it, sorted by
// customer, date and document. Fails closed: any table it rests on that cannot be read gives an
// error naming the table.
base::Result<std::vector<OpenItem>> listOpenItems(const Context& ctx, const OpenItemFilter& filter);

// The item of one document ("25000001", "G25000001") as of today, settled or not; NotFound when
// no numbered invoice or credit note has that number.
base::Result<OpenItem> findOpenItem(const Context& ctx, std::string_view document);

// The item of order `auftrag`; nullopt when the order is no numbered invoice or credit note.
base::Result<std::optional<OpenItem>> openItemOfOrder(const Context& ctx, uint32_t auftrag);

// The items of one order after another, as the order page shows them at every move: the tables
// the orders, links, positions, customers and payments are read from stay open between reads,
// read-only (opening them was most of a move's time). Each read sees what others committed.
class OpenItemReader {
 public:
  explicit OpenItemReader(const Context& ctx);
  ~OpenItemReader();
  OpenItemReader(const OpenItemReader&) = delete;
  OpenItemReader& operator=(const OpenItemReader&) = delete;
  // As openItemOfOrder.
  base::Result<std::optional<OpenItem>> itemOfOrder(uint32_t auftrag);

  struct Tables;

 private:
  const Context& ctx_;
  std::unique_ptr<Tables> tables_;
};

struct PaymentInput {
  std::string document;  // the item paid
  dbf::Date date;
  // As received: positive, in the item's direction (money in for an invoice, out for a credit
  // note); bookPayment signs it like the item and applies the cash-discount rule itself, booking
  // the "Skonto" remainder. For kind Ausbuchung: 0 or the open amount; the open remainder is
  // written off when it is within the write-off limit.
  int64_t amountCents = 0;
  PaymentKind kind = PaymentKind::Bank;
  std::string note;
  // Non-empty for payments read from a bank statement: a key made of account IBAN | booking date |
  // amount | bank reference. A second payment with the same non-empty bankRef is refused
  // (alreadyBooked), checked under the booking lock, so two workstations never book an entry twice.
  std::string bankRef;
};

struct PaymentOutcome {
  bool alreadyBooked = false;  // bankRef seen before: nothing written
  OpenItem item;               // the item after booking
  int64_t amountCents = 0;     // the payment booked (in the item's direction; a written-off overpayment is negative)
  int64_t discountCents = 0;   // the "Skonto" booked with the payment (in the item's direction), 0 when none
};

// Books a payment under the booking lock: the payment, and with it the cash discount when it
// settles the item within the discount period (at least gross x (1 - discount %), the gross less
// what credit notes paid off), appear together or not at all, also when the process dies between
// them. Input the user must correct fails with InvalidArgument whose message is the German text
// to show; a booking lock held elsewhere for too long with Locked.
base::Result<PaymentOutcome> bookPayment(const Context& ctx, const PaymentInput& payment);

struct Payment {
  int64_t id = 0;  // ZAHLNR: a payment and its cash discount share one
  std::string document;
  int64_t order = 0;
  dbf::Date date;
  int64_t amountCents = 0;  // signed like the item's gross
  PaymentKind kind = PaymentKind::Bank;
  std::string note;
  std::string bankRef;
  std::string enteredBy;  // the workstation's user
  dbf::Date enteredOn;
  std::string enteredAt;  // hh:mm:ss
};

// The payments of one document, oldest first; a payment and its cash discount are two entries
// with the same id.
base::Result<std::vector<Payment>> listPayments(const Context& ctx, std::string_view document);

// Of the given bank references (PaymentInput::bankRef), those booked already, each with the
// document it was booked on. Fails closed when the payments cannot be read.
base::Result<std::map<std::string, std::string>> documentsOfBankRefs(const Context& ctx,
                                                                     const std::vector<std::string>& bankRefs);

// Deletes the booking `id` (the payment together with its cash discount), under the booking lock.
// NotFound when there is no such booking.
base::Status deletePayment(const Context& ctx, int64_t id);

// The largest remainder the user may write off (FDT.INI [OFFENEPOSTEN] Ausbuchungsgrenze, a German
// amount; default 0,05 EUR).
int64_t writeOffLimitCents(const Context& ctx);
bool setWriteOffLimitCents(const Context& ctx, int64_t cents);

// Sets credit note `creditDocument` against invoice `invoiceDocument` of the same customer; an
// empty invoice sets it against none, nullopt returns it to its invoice reference. Fails with
// InvalidArgument (a German message) for documents that do not fit.
base::Status setCreditNoteAgainst(const Context& ctx, std::string_view creditDocument,
                                  const std::optional<std::string>& invoiceDocument);

// The document text of an invoice or credit note number.
std::string documentText(bool creditNote, uint32_t number);

// The texts the windows and zentorctl show: "offen", "teilbezahlt", "bezahlt", "überfällig",
// "gemahnt (Stufe n)"; "Bank", "Kasse", "Skonto", "Ausbuchung".
std::string stateText(const OpenItem& item);
const char* paymentKindText(PaymentKind kind);
// What the customer window shows of a customer's open items (listOpenItems of that customer): one
// line per item with its due date, open amount and state, then the sum.
std::string customerOpenItemsText(int64_t customer, const std::vector<OpenItem>& items);
// A kind by its text, case-blind; nullopt for anything else.
std::optional<PaymentKind> paymentKindOf(std::string_view text);

// Payment terms as the open items read KND.ZIEL: "days/percent/net days"; net days fall back to
// the first part when the third is 0 (a single "30" is a net term); discount days count only with
// a percent, which may have a decimal comma ("14/1,5/30").
struct PaymentTerms {
  int netDays = 0;
  int discountDays = 0;
  int discountPercentTimes100 = 0;
};
PaymentTerms paymentTerms(std::string_view ziel);

// For the tests and the demo: makes both tables of the open items in `env` when they are missing,
// as company preparation does.
base::Status createOpenItemTables(const data::Env& env);

}  // namespace zentor::logic
