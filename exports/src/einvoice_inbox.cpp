#include "exports/einvoice_inbox.h"

namespace zentor::exports {
namespace {

dbf::Date dateOf(const std::string& iso) {
  if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return {};
  return dbf::Date::parseDtos(iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2));
}

}  // namespace

logic::ReceivedInvoiceEntry receivedEntryOf(const ReceivedInvoice& inv) {
  logic::ReceivedInvoiceEntry e;
  e.supplier = inv.seller.name;
  e.number = inv.number;
  e.date = dateOf(inv.issueDate);
  e.due = dateOf(inv.dueDate);
  // The gross total, or what is due where the file states no gross total.
  const Num& gross = inv.totals.grandTotal ? inv.totals.grandTotal : inv.totals.due;
  if (gross) e.grossCents = (*gross >= 0 ? *gross + 5000 : *gross - 5000) / 10000;
  e.currency = inv.currency;
  return e;
}

}  // namespace zentor::exports
