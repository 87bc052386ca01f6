// Table object: the record numbers of the current order, for lists that show a window of rows
// without walking the records themselves.
#include <algorithm>

#include "dbf/collation.h"
#include "dbf/table.h"
#include "table_impl.h"

namespace zentor::dbf {

Status Table::orderRecnos(std::vector<uint32_t>* out) const {
  const Impl& t = *impl_;
  out->clear();
  if (!t.open) return Status::InvalidArgument("orderRecnos: table is closed");
  if (t.curTag < 0) {
    uint32_t n = 0;
    Status st = t.physicalCount(&n);
    if (!st.ok()) return st;
    out->reserve(n);
    for (uint32_t r = 1; r <= n; ++r) out->push_back(r);
    return Status::OK();
  }
  auto below = [](std::string_view key, const std::string& bound) {
    return collateCompare(key.substr(0, std::min(key.size(), bound.size())), bound);
  };
  const std::string& top = t.scopeTop;
  const std::string& bottom = t.scopeBottom;
  if (top.empty()) {
    return t.cdx->scan(t.curTag, [&](const cdx::Entry& e) {
      if (!bottom.empty() && below(e.key, bottom) > 0) return false;
      out->push_back(e.recno);
      return true;
    });
  }
  // A scope starts where its first key is found, not at the top of the order: a relation narrows
  // the positions to one order of half a million entries on every move of the orders.
  uint32_t records = 0;
  if (Status st = t.physicalCount(&records); !st.ok()) return st;
  auto e = t.cdx->lowerBound(t.curTag, top);
  while (true) {
    if (!e.ok()) return e.status();
    if (!*e || (!bottom.empty() && below((*e)->key, bottom) > 0)) return Status::OK();
    // More entries than records: the walk has met a cycle in a damaged index.
    if (out->size() > records) {
      return Status::Corruption(t.cdx->path() + ": tag " + std::to_string(t.curTag) + " repeats its entries");
    }
    out->push_back((*e)->recno);
    e = t.cdx->next(t.curTag, **e);
  }
}

}  // namespace zentor::dbf
