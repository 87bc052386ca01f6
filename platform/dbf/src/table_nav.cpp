// Table object: navigation in natural or tag order, seek, filter, scope and relations.
//
// Positions in tag order are carried by value (key and record number), so the index may change
// under us between two moves; every move reads the record it lands on from disk.
#include <algorithm>
#include <array>
#include <memory>

#include "dbf/codepage.h"
#include "dbf/collation.h"
#include "dbf/table.h"
#include "table_impl.h"

namespace zentor::dbf {
namespace {

// Byte whose German weight is w: the inverse of collationWeight.
const std::array<uint8_t, 256>& byteOfWeight() {
  static const std::array<uint8_t, 256> inv = [] {
    std::array<uint8_t, 256> a{};
    for (int b = 0; b < 256; ++b) a[collationWeight(static_cast<uint8_t>(b))] = static_cast<uint8_t>(b);
    return a;
  }();
  return inv;
}

// The smallest prefix that sorts after every key beginning with `p`; empty when there is none.
std::string successor(std::string p) {
  while (!p.empty()) {
    uint8_t w = collationWeight(static_cast<uint8_t>(p.back()));
    if (w < 255) {
      p.back() = static_cast<char>(byteOfWeight()[w + 1]);
      return p;
    }
    p.pop_back();
  }
  return p;
}

int comparePrefix(std::string_view key, std::string_view bound) {
  return collateCompare(key.substr(0, std::min(key.size(), bound.size())), bound);
}

// The index reads of one move, however many entries it steps over, read the change counter once.
class OneMove {
 public:
  explicit OneMove(cdx::CdxFile* c) : c_(c) {
    if (c_) c_->beginMove();
  }
  ~OneMove() { end(); }
  OneMove(const OneMove&) = delete;
  OneMove& operator=(const OneMove&) = delete;
  void end() {
    if (c_) c_->endMove();
    c_ = nullptr;
  }

 private:
  cdx::CdxFile* c_;
};

}  // namespace

bool Table::Impl::inScope(std::string_view key) const {
  if (!scopeTop.empty() && comparePrefix(key, scopeTop) < 0) return false;
  if (!scopeBottom.empty() && comparePrefix(key, scopeBottom) > 0) return false;
  return true;
}

// Whether the record just read counts as a place to stop, in either order: it is not marked
// deleted while the session hides deleted records, and it passes the filter. The filter sees the
// record as it stands on disk, read by the move that asks.
bool Table::Impl::visible(const std::string*) {
  if (session->deletedHidden() && rec[0] == '*') return false;
  if (filter && !filter(*self)) return false;
  return true;
}

Status Table::Impl::positionOnEntry(const cdx::Entry& e, bool* exists) {
  Status st = readRecord(e.recno, exists);
  if (st.ok() && *exists) curEntry = e;
  return st;
}

// Natural order: from the current position, the next visible record in direction dir.
Status Table::Impl::naturalStep(int dir, bool* ok) {
  *ok = false;
  int64_t cand;
  if (atEof && dir < 0) {
    uint32_t n = 0;
    Status st = physicalCount(&n);
    if (!st.ok()) return st;
    cand = n;
  } else {
    cand = static_cast<int64_t>(recno) + dir;
  }
  for (; cand >= 1; cand += dir) {
    bool exists = false;
    Status st = readRecord(static_cast<uint32_t>(cand), &exists);
    if (!st.ok()) return st;
    if (!exists) return Status::OK();
    if (visible(nullptr)) {
      *ok = true;
      return Status::OK();
    }
  }
  return Status::OK();
}

Result<std::optional<cdx::Entry>> Table::Impl::firstInScope() {
  return scopeTop.empty() ? cdx->first(curTag) : cdx->lowerBound(curTag, scopeTop);
}

Result<std::optional<cdx::Entry>> Table::Impl::lastInScope() {
  if (scopeBottom.empty()) return cdx->last(curTag);
  std::string succ = successor(scopeBottom);
  if (succ.empty()) return cdx->last(curTag);
  auto after = cdx->lowerBound(curTag, succ);
  if (!after.ok()) return after.status();
  if (!*after) return cdx->last(curTag);
  return cdx->prev(curTag, **after);
}

// Every move in tag order ends here: goTop, goBottom and seek with the entry they found at the
// scope's edge or the key, skip with the neighbour of the current entry (tagStep). The rules, in the order they are
// asked:
//  - Scope: the first entry whose key lies outside the scope ends the walk with *ok false.
//    Every walk starts at or inside the scope's edge on the side it comes from, and entries are
//    sorted, so none beyond that entry can lie inside.
//  - A missing record: an entry whose record lies past the end of the file (an index out of step
//    with its table) is stepped over, as if the entry were not there.
//  - Deleted records and the filter (visible()): a record that fails either is stepped over.
// Stepping over re-reads the index from the entry just left, so entries that came or went under
// us meanwhile are taken as they now are. On *ok true the record is read and curEntry is the
// entry; on *ok false the position is undefined and the caller goes to the end of file or back
// to where it was.
Status Table::Impl::landOnEntry(int dir, Result<std::optional<cdx::Entry>> e, bool* ok) {
  *ok = false;
  const int tag = curTag;
  for (;;) {
    if (!e.ok()) return e.status();
    if (!*e) return Status::OK();
    const cdx::Entry& entry = **e;
    if (!inScope(entry.key)) return Status::OK();
    bool exists = false;
    Status st = positionOnEntry(entry, &exists);
    if (!st.ok()) return st;
    if (exists && visible(&entry.key)) {
      *ok = true;
      return Status::OK();
    }
    const cdx::Entry from = std::move(**e);
    e = dir > 0 ? cdx->next(tag, from) : cdx->prev(tag, from);
  }
}

// Tag order: from the current entry, the next visible entry inside the scope in direction dir.
// From the end of file only a backward step is defined; it starts at the scope's last entry.
// A current entry outside the scope (the scope was set after the move) steps into the scope.
Status Table::Impl::tagStep(int dir, bool* ok) {
  Result<std::optional<cdx::Entry>> e = std::optional<cdx::Entry>();
  if (atEof) {
    if (dir < 0) e = lastInScope();
  } else if (dir > 0) {
    e = (!scopeTop.empty() && comparePrefix(curEntry.key, scopeTop) < 0) ? firstInScope() : cdx->next(curTag, curEntry);
  } else {
    e = (!scopeBottom.empty() && comparePrefix(curEntry.key, scopeBottom) > 0) ? lastInScope()
                                                                               : cdx->prev(curTag, curEntry);
  }
  return landOnEntry(dir, std::move(e), ok);
}

Status Table::Impl::afterMove() {
  notifyMoved();
  for (Relation& r : relations) {
    Table& child = *r.child;
    Impl& c = *child.impl_;
    if (!c.open || c.curTag < 0) continue;
    if (atEof) {
      // A child's unsaved change must not be dropped because its parent ran off the end.
      if (Status st = c.flush(); !st.ok()) return st;
      c.scopeTop = c.scopeBottom = std::string(1, '\xFF');
      if (Status st = c.positionEof(); !st.ok()) return st;
      c.isFound = false;
      if (Status st = c.afterMove(); !st.ok()) return st;
      continue;
    }
    std::string key;
    Value v = r.key.evaluate();
    switch (v.type()) {
      case ValueType::kCharacter:
        key = fromUtf8(v.text(), CodePage::kCp850);
        break;
      case ValueType::kDate:
        key = v.date().dtos();
        break;
      case ValueType::kNumeric:
        key = dbaseStr(v.number(), 10, 0);
        break;
      default:
        break;
    }
    key.resize(std::min<size_t>(key.size(), static_cast<size_t>(c.tags[static_cast<size_t>(c.curTag)].info.keyLength)));
    c.scopeTop = c.scopeBottom = key;
    Status st = child.goTop();
    if (!st.ok()) return st;
    c.isFound = !c.atEof;
  }
  return Status::OK();
}

// ---------------------------------------------------------------------------------------------

// goTop and goBottom: the first or last visible record of the order. Finding none means the
// order holds nothing to show: end and beginning of file at once.
Status Table::Impl::moveToEdge(bool bottom, const char* what) {
  if (!open) return Status::InvalidArgument(std::string(what) + ": table is closed");
  Status st = flush();
  if (!st.ok()) return st;
  atBof = false;
  isFound = false;
  bool ok = false;
  if (curTag >= 0) {
    OneMove move(cdx.get());
    st = bottom ? landOnEntry(-1, lastInScope(), &ok) : landOnEntry(+1, firstInScope(), &ok);
  } else {
    // A natural step starts beside the current record: from "before the first" going forward,
    // from the end of file going back.
    atEof = bottom;
    if (!bottom) recno = 0;
    st = naturalStep(bottom ? -1 : +1, &ok);
  }
  if (!st.ok()) return st;
  if (!ok) {
    st = positionEof();
    atBof = true;
    if (!st.ok()) return st;
  }
  return afterMove();
}

Status Table::goTop() { return impl_->moveToEdge(false, "goTop"); }

Status Table::goBottom() { return impl_->moveToEdge(true, "goBottom"); }

Status Table::skip(int64_t n) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("skip: table is closed");
  Status st = t.flush();
  if (!st.ok()) return st;
  t.isFound = false;
  if (n == 0) {
    if (t.atEof) {
      st = t.positionEof();
    } else {
      bool exists = false;
      uint32_t r = t.recno;
      t.dropAhead();  // asked for the record as the file holds it now
      st = t.readRecord(r, &exists);
      if (st.ok() && !exists) st = t.positionEof();
    }
    if (!st.ok()) return st;
    return t.afterMove();
  }
  t.atBof = false;
  const int dir = n > 0 ? 1 : -1;
  OneMove move(t.curTag >= 0 ? t.cdx.get() : nullptr);
  for (int64_t i = 0; i < (n > 0 ? n : -n); ++i) {
    if (dir > 0 && t.atEof) break;
    uint32_t fromRec = t.recno;
    // Only a step back that runs off the top returns to where it started.
    cdx::Entry fromEntry;
    if (dir < 0) fromEntry = t.curEntry;
    bool wasEof = t.atEof;
    bool ok = false;
    st = t.curTag < 0 ? t.naturalStep(dir, &ok) : t.tagStep(dir, &ok);
    if (!st.ok()) return st;
    if (ok) continue;
    if (dir > 0) {
      st = t.positionEof();
      if (!st.ok()) return st;
      break;
    }
    // Ran off the top: stay on the first record and say so.
    t.atBof = true;
    bool exists = false;
    if (wasEof) {
      st = t.positionEof();
    } else {
      st = t.readRecord(fromRec, &exists);
      if (st.ok() && !exists) st = t.positionEof();
      t.curEntry = fromEntry;
    }
    if (!st.ok()) return st;
    break;
  }
  move.end();
  return t.afterMove();
}

Status Table::go(uint32_t n) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("go: table is closed");
  Status st = t.flush();
  if (!st.ok()) return st;
  t.atBof = false;
  t.isFound = false;
  bool exists = false;
  st = t.readRecord(n, &exists);
  if (!st.ok()) return st;
  if (!exists) {
    st = t.positionEof();
    if (!st.ok()) return st;
  } else if (t.curTag >= 0) {
    t.curEntry = cdx::Entry{t.keyFor(t.curTag, t.rec.data()), n};
  }
  return t.afterMove();
}

bool Table::eof() const { return impl_->atEof; }
bool Table::bof() const { return impl_->atBof; }
uint32_t Table::recno() const { return impl_->recno; }
bool Table::found() const { return impl_->isFound; }

Status Table::seek(std::string_view key) { return seek(key, impl_->session->softSeek()); }

Status Table::seek(std::string_view key, bool soft) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("seek: table is closed");
  if (t.curTag < 0) return Status::InvalidArgument("seek: " + t.path + " has no controlling tag");
  Status st = t.flush();
  if (!st.ok()) return st;
  t.atBof = false;
  t.isFound = false;
  std::string prefix = fromUtf8(key, CodePage::kCp850);
  const size_t keyLen = static_cast<size_t>(t.tags[static_cast<size_t>(t.curTag)].info.keyLength);
  if (prefix.size() > keyLen) prefix.resize(keyLen);
  std::string start = prefix;
  if (!t.scopeTop.empty() && comparePrefix(start, t.scopeTop) < 0) start = t.scopeTop;
  bool ok = false;
  {
    OneMove move(t.cdx.get());
    st = t.landOnEntry(+1, t.cdx->lowerBound(t.curTag, start), &ok);
  }
  if (!st.ok()) return st;
  if (ok) t.isFound = t.curEntry.key.compare(0, prefix.size(), prefix) == 0;
  if (!ok || (!t.isFound && !soft)) {
    st = t.positionEof();
    if (!st.ok()) return st;
  }
  return t.afterMove();
}

Status Table::setFilter(std::string_view expression) {
  Impl& t = *impl_;
  if (expression.find_first_not_of(' ') == std::string_view::npos) {
    clearFilter();
    return Status::OK();
  }
  auto e = Expression::compile(expression, *t.resolver, t.session->exprSettings());
  if (!e.ok()) return e.status();
  if (e->resultType() != ValueType::kLogical && e->resultType() != ValueType::kNil)
    return Status::InvalidArgument("filter '" + std::string(expression) + "' is not a condition");
  auto shared = std::make_shared<Expression>(std::move(*e));
  t.filter = [shared](const Table&) { return shared->test(); };
  t.filterText = std::string(expression);
  return Status::OK();
}

void Table::setFilter(RecordPredicate pred, std::string text) {
  impl_->filter = std::move(pred);
  impl_->filterText = std::move(text);
}

void Table::clearFilter() {
  impl_->filter = nullptr;
  impl_->filterText.clear();
}

const std::string& Table::filterText() const { return impl_->filterText; }

Status Table::setScope(std::string_view top, std::string_view bottom) {
  Impl& t = *impl_;
  if (t.curTag < 0) return Status::InvalidArgument("setScope: " + t.path + " has no controlling tag");
  const size_t keyLen = static_cast<size_t>(t.tags[static_cast<size_t>(t.curTag)].info.keyLength);
  t.scopeTop = fromUtf8(top, CodePage::kCp850);
  t.scopeBottom = fromUtf8(bottom, CodePage::kCp850);
  if (t.scopeTop.size() > keyLen) t.scopeTop.resize(keyLen);
  if (t.scopeBottom.size() > keyLen) t.scopeBottom.resize(keyLen);
  return Status::OK();
}

void Table::clearScope() {
  impl_->scopeTop.clear();
  impl_->scopeBottom.clear();
}

Status Table::setRelation(Table& child, std::string_view keyExpression) {
  Impl& t = *impl_;
  if (&child == this) return Status::InvalidArgument("setRelation: a table cannot be its own child");
  if (!child.impl_->open || child.impl_->curTag < 0)
    return Status::InvalidArgument("setRelation: " + child.path() + " has no controlling tag");
  auto e = Expression::compile(keyExpression, *t.resolver, t.session->exprSettings());
  if (!e.ok()) return e.status();
  t.relations.push_back(Relation{&child, std::move(*e)});
  return t.afterMove();
}

void Table::clearRelations() {
  for (Relation& r : impl_->relations)
    if (r.child->impl_->open) r.child->clearScope();
  impl_->relations.clear();
}

std::string_view Table::currentKey() const {
  const Impl& t = *impl_;
  if (!t.open || t.curTag < 0 || t.atEof) return {};
  return t.curEntry.key;
}

}  // namespace zentor::dbf
