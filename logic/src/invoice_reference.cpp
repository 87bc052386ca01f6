/*
 * Reads, writes and lists the invoice references of orders. An order's reference lives in the
 * AKOREF record found by seeking the order number, and a record with RENR zero counts as no
 * reference. Writing seeks that record and, if it exists, waits up to two seconds for its lock. It
 * then deletes it, appends a recycled one, or overwrites number and date, and commits before
 * unlocking and closing. The invoices of a customer come from a full scan of AKO instead.
 */
#include "logic/invoice_reference.h"

#include <algorithm>
#include <chrono>

#include "base/format.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"

namespace zentor::logic {

namespace {

// Reading and writing both seek with this key, so both reach the same record.
std::string orderKey(uint32_t auftrag) { return dbf::dbaseStr(auftrag, 8); }

// Another station saving the same credit note holds the record for a moment only.
base::Status lockBriefly(const Context& ctx, data::DBAKOREF& t, uint32_t auftrag) {
  // The deadline is taken on the steady clock, so a change of the wall-clock time neither
  // stretches nor cuts the wait.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  dbf::Status why;
  if (data::WAIT4LOCK(
          t, ctx.pendingEvents, [until] { return std::chrono::steady_clock::now() > until; }, &why)) {
    return base::Status::OK();
  }
  // An error the wait reported is passed on as it is; only a wait that ran out becomes Locked.
  return !why.ok() ? why : base::Status::Locked("invoice reference of order " + std::to_string(auftrag) + " is locked");
}

}  // namespace

base::Result<std::optional<InvoiceReference>> readInvoiceReference(const Context& ctx, uint32_t auftrag) {
  data::DBAKOREF t(ctx.env, true, true);
  if (!t.ok()) return t.status();
  std::optional<InvoiceReference> ref;
  if (base::Status s = t->seek(orderKey(auftrag), false); !s.ok()) return s;
  // A found record whose RENR is zero reads as no reference, just like a missing record.
  if (t->found() && t->getNumber("RENR") != 0) {
    ref = InvoiceReference{static_cast<uint32_t>(t->getNumber("RENR")), t->getDate("REDATUM")};
  }
  t.close().ignoreError();  // only read
  return ref;
}

base::Status writeInvoiceReference(const Context& ctx, uint32_t auftrag, const std::optional<InvoiceReference>& ref) {
  data::DBAKOREF t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->seek(orderKey(auftrag), false);
  if (!s.ok()) return s;
  bool have = t->found();
  // The close status is the result here, so a failing close still shows.
  if (!have && !ref) return t.close();  // nothing stored, nothing to store
  if (have) {
    if (base::Status locked = lockBriefly(ctx, t, auftrag); !locked.ok()) return locked;
    // Once the lock is held the record is reread in place, so the deleted flag checked next is the
    // one under the lock.
    if (s = t->skip(0); !s.ok()) return s;
    // A deleted record counts as absent: a reference to store goes into an appended record
    // instead.
    have = !t->deleted();
  }
  if (!ref) {
    if (have) s = t->deleteRecord();
  } else {
    if (!have) {
      // Only a new record gets AUFTRAG; an existing one keeps its key.
      if (!t.APPENDRECYCLE()) return base::Status::IoError("cannot append to AKOREF.DBF");
      s = t->put("AUFTRAG", dbf::Value(auftrag));
    }
    if (s.ok()) s = t->put("RENR", dbf::Value(ref->number));
    if (s.ok()) s = t->put("REDATUM", dbf::Value(ref->date));
  }
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // the record is written or the error is on its way
  const base::Status closed = t.close();
  // The first error wins; the close status is reported only when writing succeeded.
  return s.ok() ? closed : s;
}

base::Result<std::vector<InvoiceReference>> customerInvoices(const Context& ctx, uint32_t kndnr) {
  data::DBAKO ako(ctx.env, true, true);
  if (!ako.ok()) return ako.status();
  std::vector<InvoiceReference> out;
  const base::Status s = ako->eval([&](dbf::Table& t) {
    if (!t.deleted() && t.getNumber("KNDNR") == kndnr && t.getString("TYP").starts_with('R') &&
        t.getNumber("TYPNR") != 0) {
      out.push_back({static_cast<uint32_t>(t.getNumber("TYPNR")), t.getDate("TYPDATUM")});
    }
    return true;
  });
  ako.close().ignoreError();  // only read
  if (!s.ok()) return s;
  // Highest invoice number first.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.number > b.number; });
  return out;
}

std::string invoiceReferenceText(const InvoiceReference& ref) {
  std::string text = "zu Rechnung Nr. " + std::to_string(ref.number);
  if (!ref.date.empty()) text += " vom " + base::formatDate(ref.date);
  return text;
}

}  // namespace zentor::logic
