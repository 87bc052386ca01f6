// Throwaway stand-in for the open items until they are merged: every numbered invoice and credit
// note is an item of its printed gross amount, due by its customer's terms, nothing paid.
#include <string>

#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/fibu.h"
#include "logic/money.h"
#include "logic/open_items.h"
#include "logic/print.h"

namespace zentor::logic {

// Makes one pass over AKO and builds an OpenItem for each numbered invoice ("R…") or credit note
// ("G…"). The gross amount is computed from the document's APO positions, and the due dates come
// from the customer's KND terms.
base::Result<std::vector<OpenItem>> listOpenItems(const Context& ctx, const OpenItemFilter& filter) {
  // An empty asOf means today. Overdue means due strictly before asOf, so an item due on asOf
  // itself is still Offen.
  const dbf::Date asOf = filter.asOf.empty() ? ctx.today() : filter.asOf;
  data::DBAKO ako(ctx.env, true, true);
  if (!ako.ok()) return data::aboutTable("AKO", ako.status());
  data::DBAPO apo(ctx.env, true, true);
  if (!apo.ok()) return data::aboutTable("APO", apo.status());
  if (auto s = apo->selectTag("AUFTRAG"); !s.ok()) return data::aboutTable("APO", s);
  data::DBKND knd(ctx.env, true, true);
  if (!knd.ok()) return data::aboutTable("KND", knd.status());
  if (auto s = knd->selectTag("KNDNR"); !s.ok()) return data::aboutTable("KND", s);
  std::vector<OpenItem> items;
  // Holds a totals error raised inside the callback, which stops eval by returning false. It is
  // checked before eval's own status, so the totals error is what gets reported.
  base::Status failed;
  const base::Status s = ako->eval([&](dbf::Table& t) {
    // Returning true skips this record and continues the walk. Deleted records and unnumbered ones
    // (TYPNR 0) give no item.
    if (t.deleted() || t.getNumber("TYPNR") == 0) return true;
    const std::string typ = t.getString("TYP");
    if (!typ.starts_with('R') && !typ.starts_with('G')) return true;
    OpenItem item;
    item.creditNote = typ.starts_with('G');
    item.document = std::to_string(static_cast<uint32_t>(t.getNumber("TYPNR")));
    item.order = static_cast<int64_t>(t.getNumber("AUFTRAG"));
    item.customer = static_cast<int64_t>(t.getNumber("KNDNR"));
    item.customerName = std::string(t.getString("ZUNAME"));
    item.date = t.getDate("TYPDATUM");
    auto totals =
        printedTotals(apo.table(), static_cast<uint32_t>(item.order), t.getString("NTOBTO"), t.getNumber("MWST"));
    if (!totals.ok()) {
      failed = totals.status();
      return false;
    }
    // Credit notes are negated: a printed gross of 119.00 becomes -11900 cents.
    item.grossCents = toCents(totals.value().gross) * (item.creditNote ? -1 : 1);
    FibuTerms terms;
    // If the customer is not found, or the seek fails, the default FibuTerms and the name from AKO
    // are kept.
    if (knd->seek(dbf::dbaseStr(static_cast<double>(item.customer), 5), false).ok() && knd->found()) {
      terms = fibuTerms(knd->getString("ZIEL"));
      const std::string name = knd->getString("ZUNAME");
      if (!name.empty()) item.customerName = name;
    }
    while (!item.customerName.empty() && item.customerName.back() == ' ') item.customerName.pop_back();
    item.due = item.date.addDays(terms.netDays);
    if (terms.discountPercent > 0) {
      item.discountUntil = item.date.addDays(terms.discountDays);
      // A 2 % discount is stored as 200.
      item.discountPercentTimes100 = terms.discountPercent * 100;
    }
    item.openCents = item.grossCents;
    item.state = item.due < asOf ? OpenItemState::Ueberfaellig : OpenItemState::Offen;
    // The filters are checked only after the item is fully built; a filtered-out record still lets
    // the walk continue.
    if (filter.customer && *filter.customer != item.customer) return true;
    if (filter.overdueOnly && !(item.due < asOf)) return true;
    items.push_back(std::move(item));
    return true;
  });
  if (!failed.ok()) return failed;
  if (!s.ok()) return data::aboutTable("AKO", s);
  return items;
}

base::Result<PaymentOutcome> bookPayment(const Context&, const PaymentInput&) {
  return base::Status::NotSupported("payments come with the open items");
}

}  // namespace zentor::logic
