// The CDX compound index: the public calls, the tag directory and the read-only walks over the
// B+ trees of 512-byte pages. Which file holds what is said at the head of cdx_impl.h; the page
// layout is in cdx_page.h, the journal that keeps a tree sound when a writer dies in
// cdx_pager.cpp.
//
// Every public call holds the CDX lock for its whole run (Held), so the trees it walks cannot
// change under it; between calls anything may change, which is why positions travel as entries
// (key and record number) and every step re-descends from the root.
#include "cdx.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "cdx_impl.h"

namespace zentor::dbf::cdx {

using namespace detail;

std::string CdxFile::journalPath(const std::string& p) {
  auto sep = p.find_last_of("/\\");
  auto dot = p.find_last_of('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
    bool lower = dot + 1 < p.size() && p[dot + 1] >= 'a' && p[dot + 1] <= 'z';
    return p.substr(0, dot + 1) + (lower ? "cdj" : "CDJ");
  }
  return p + ".CDJ";
}

namespace detail {

std::string hex(uint64_t v) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), d[v & 15]);
    v >>= 4;
  } while (v);
  return "0x" + s;
}

std::string normKey(std::string_view k, int keyLen) {
  std::string s(k.substr(0, static_cast<size_t>(keyLen)));
  s.resize(static_cast<size_t>(keyLen), ' ');
  return s;
}

// Visits every entry of a tree in order along the leaf chain, bounded against loops; `visit`
// returns false to stop.
template <class Visit>
Status CdxImpl::walkEntries(const Tree& t, Visit&& visit) {
  auto first = descend(t, Target{{}, 0, Mode::kFirst}, nullptr, Beyond::kLastChild);
  if (!first.ok()) return first.status();
  PagePtr n = first->leaf;
  PageSet seen;
  for (;;) {
    if (auto st = meet(seen, t, n->off, "right sibling chain"); !st.ok()) return st;
    for (size_t i = 0; i < n->count(); ++i)
      if (!visit(n->key(i), n->recs[i])) return Status::OK();
    if (n->right == kNoPage) return Status::OK();
    auto r = node(n->right, t.keyLen, t.name);
    if (!r.ok()) return r.status();
    if (!(*r)->leaf()) return Status::Corruption(path_ + ": tag " + t.name + ": leaf sibling is no leaf");
    n = *r;
  }
}

// ---- reading ----

Status CdxImpl::validateOnOpen() {
  Held h(this);
  if (auto st = h.acquire(LockType::kShared); !st.ok()) return st;
  if (fileSize_ < kHeaderSize + kPageSize) return Status::Corruption(path_ + ": too short for a CDX file");
  auto tg = loadTags();
  if (!tg.ok()) return tg.status();
  return Status::OK();
}

template <class F>
auto CdxImpl::readCall(F&& body) -> decltype(body()) {
  if (peekCurrent()) {
    cacheOnly_ = true;
    missed_ = false;
    auto r = body();
    cacheOnly_ = false;
    if (!missed_) return r;
    missed_ = false;
  }
  Held h(this);
  if (auto st = h.acquire(LockType::kShared); !st.ok()) return st;
  // Under the lock the cache was just made current: the rest of the move may rely on it.
  moveChecked_ = moveDepth_ > 0 && valid_;
  return body();
}

Result<std::vector<TagInfo>> CdxImpl::tags() {
  return readCall([&]() -> Result<std::vector<TagInfo>> {
    auto tg = loadTags();
    if (!tg.ok()) return tg.status();
    std::vector<TagInfo> out;
    for (const auto& t : *tags_) out.push_back(t.info);
    return out;
  });
}

Result<std::optional<Entry>> CdxImpl::lowerBound(int tag, std::string_view prefix, uint32_t minRecno) {
  return readCall([&]() -> Result<std::optional<Entry>> {
    auto tr = treeOf(tag);
    if (!tr.ok()) return tr.status();
    const Tree& t = *tr;
    bool full = prefix.size() == static_cast<size_t>(t.keyLen);
    Target tg{prefix, minRecno, full ? Mode::kEntryGE : Mode::kKeyGE};
    auto pos = seek(t, tg);
    if (!pos.ok()) return pos.status();
    if (full || minRecno == 0) {
      auto e = entryAt(t, *pos);
      if (e.ok() && e->has_value() && before((*e)->key, (*e)->recno, tg)) return outOfOrder(t);
      return e;
    }
    // Within one prefix the record numbers are not ordered: walk the equal-prefix run.
    Pos p = *pos;
    for (uint64_t guard = 0; guard <= pageBound() * 512; ++guard) {
      auto e = entryAt(t, p);
      if (!e.ok() || !e->has_value()) return e;
      const Entry& en = **e;
      if (collateCompare(std::string_view(en.key).substr(0, prefix.size()), prefix) != 0 || en.recno >= minRecno)
        return e;
      ++p.idx;
    }
    return Status::Corruption(path_ + ": tag " + t.name + ": endless sibling chain");
  });
}

Result<std::optional<Entry>> CdxImpl::next(int tag, const Entry& after) { return step(tag, after, true); }

Result<std::optional<Entry>> CdxImpl::prev(int tag, const Entry& before) { return step(tag, before, false); }

Result<std::optional<Entry>> CdxImpl::step(int tag, const Entry& from, bool forward) {
  return readCall([&]() -> Result<std::optional<Entry>> {
    auto tr = treeRef(tag);
    if (!tr.ok()) return tr.status();
    const Tree& t = **tr;
    bool used = false;
    auto fast = stepFromCursor(t, from, forward, &used);
    if (used) return fast;
    std::string k = normKey(from.key, t.keyLen);
    auto pos = seek(t, Target{k, from.recno, forward ? Mode::kEntryGT : Mode::kEntryGE});
    if (!pos.ok()) return pos.status();
    // A walk ends only if every step moves on: a damaged interior key can lead a seek back to an
    // entry at or before the one it started from, and the walk would go round for ever.
    auto e = forward ? entryAt(t, *pos) : entryBefore(t, *pos);
    if (e.ok() && e->has_value()) {
      int c = compareEntry((*e)->key, (*e)->recno, k, from.recno);
      if (forward ? c <= 0 : c >= 0) return outOfOrder(t);
    }
    return e;
  });
}

// The neighbour of `from` found beside the cursor, when the cursor stands on `from` in this tree
// and nothing changed since it was set (*used false otherwise: the caller descends). The same
// rule as after a descent keeps a damaged sibling chain from walking in circles: every step must
// land beyond the entry it started from.
Result<std::optional<Entry>> CdxImpl::stepFromCursor(const Tree& t, const Entry& from, bool forward, bool* used) {
  *used = false;
  const Cursor& c = cursor_;
  if (!c.valid || c.hdr != t.hdr || c.counter != counter_ || !valid_ || c.idx >= c.leaf->count())
    return std::optional<Entry>();
  if (c.leaf->recs[c.idx] != from.recno) return std::optional<Entry>();
  const std::string_view here = c.leaf->key(c.idx);
  if (from.key.size() == here.size() ? from.key != here : normKey(from.key, t.keyLen) != here)
    return std::optional<Entry>();
  *used = true;
  // Most steps stay on the leaf: the neighbour is read off it in place, the cursor moves by one.
  if (forward ? c.idx + 1 < c.leaf->count() : c.idx > 0) {
    const size_t j = forward ? c.idx + 1 : c.idx - 1;
    const std::string_view k = c.leaf->key(j);
    const uint32_t r = c.leaf->recs[j];
    const int cmp = compareEntry(k, r, here, from.recno);
    if (forward ? cmp <= 0 : cmp >= 0) return outOfOrder(t);
    lastLeaf_ = c.leaf->off;
    cursor_.idx = j;
    return std::optional<Entry>(Entry{std::string(k), r});
  }
  Pos p{c.leaf, forward ? c.idx + 1 : c.idx};
  auto e = forward ? entryAt(t, p) : entryBefore(t, p);
  if (e.ok() && e->has_value()) {
    int cmp = compareEntry((*e)->key, (*e)->recno, here, from.recno);
    if (forward ? cmp <= 0 : cmp >= 0) return outOfOrder(t);
  }
  return e;
}

void CdxImpl::setCursor(const Tree& t, const PagePtr& leaf, size_t idx) {
  cursor_.valid = valid_ && !txn_;
  cursor_.hdr = t.hdr;
  cursor_.counter = counter_;
  cursor_.leaf = leaf;
  cursor_.idx = idx;
}

Result<std::optional<Entry>> CdxImpl::first(int tag) { return edge(tag, false); }

Result<std::optional<Entry>> CdxImpl::last(int tag) { return edge(tag, true); }

Result<std::optional<Entry>> CdxImpl::edge(int tag, bool last) {
  return readCall([&]() -> Result<std::optional<Entry>> {
    auto tr = treeOf(tag);
    if (!tr.ok()) return tr.status();
    auto pos = descend(*tr, Target{{}, 0, last ? Mode::kLast : Mode::kFirst}, nullptr, Beyond::kLastChild);
    if (!pos.ok()) return pos.status();
    return last ? entryBefore(*tr, *pos) : entryAt(*tr, *pos);
  });
}

Status CdxImpl::scan(int tag, const std::function<bool(const Entry&)>& visit) {
  Held h(this);
  if (auto st = h.acquire(LockType::kShared); !st.ok()) return st;
  auto tr = treeOf(tag);
  if (!tr.ok()) return tr.status();
  Entry e;
  return walkEntries(*tr, [&](std::string_view key, uint32_t recno) {
    e.key.assign(key);
    e.recno = recno;
    return visit(e);
  });
}

Status CdxImpl::apply(const std::vector<KeyChange>& changes, const RecordImage* record) {
  if (record && !table_) return Status::InvalidArgument(path_ + ": a record change needs the table file");
  return writeOp([&](Txn& tx) -> Status {
    tx.record = record;
    for (const auto& c : changes) {
      auto tr = treeOf(c.tag);
      if (!tr.ok()) return tr.status();
      if (c.oldKey && c.newKey && normKey(*c.oldKey, tr->keyLen) == normKey(*c.newKey, tr->keyLen)) continue;
      if (c.oldKey)
        if (auto st = removeEntry(tx, *tr, normKey(*c.oldKey, tr->keyLen), c.recno); !st.ok()) return st;
      if (c.newKey)
        if (auto st = insertEntry(tx, *tr, normKey(*c.newKey, tr->keyLen), c.recno); !st.ok()) return st;
    }
    return Status::OK();
  });
}

// ---- tag directory and walks ----

Result<uint32_t> CdxImpl::rootOf(const Tree& t) {
  auto h = header(t.hdr);
  if (!h.ok()) return h.status();
  return getLE32((*h)->data());
}

Result<Tree> CdxImpl::dirTree() {
  auto h = header(0);
  if (!h.ok()) return h.status();
  int kl = getLE16((*h)->data() + 12);
  if (kl < 1 || kl > kMaxKeyLength)
    return Status::Corruption(path_ + ": tag directory key length " + std::to_string(kl));
  return Tree{0, kl, "(directory)"};
}

Result<const Tree*> CdxImpl::treeRef(int tag) {
  auto tg = loadTags();
  if (!tg.ok()) return tg.status();
  if (tag < 0 || static_cast<size_t>(tag) >= tags_->size())
    return Status::InvalidArgument(path_ + ": no tag number " + std::to_string(tag));
  return &(*tags_)[static_cast<size_t>(tag)].tree;
}

Result<Tree> CdxImpl::treeOf(int tag) {
  auto t = treeRef(tag);
  if (!t.ok()) return t.status();
  return **t;
}

void CdxImpl::initHeader(uint8_t* h, size_t size, int keyLen, uint8_t options, const std::string& expr) {
  std::memset(h, 0, size);
  putLE16(h + 12, static_cast<uint16_t>(keyLen));
  h[14] = options;
  h[15] = 0x01;
  uint16_t len = static_cast<uint16_t>(expr.size() + 1);
  putLE16(h + 504, len);  // FOR expression: empty, right after the key expression
  putLE16(h + 506, 1);
  putLE16(h + 508, 0);
  putLE16(h + 510, len);
  std::memcpy(h + 512, expr.data(), expr.size());
}

Result<bool> CdxImpl::loadTags() {
  if (tags_) return true;
  auto dir = dirTree();
  if (!dir.ok()) return dir.status();
  std::vector<TagRec> out;
  std::set<uint32_t> seen;
  Status bad;
  auto st = walkEntries(*dir, [&](std::string_view k, uint32_t rec) {
    TagRec r;
    r.info.name = std::string(base::trimRight(k, base::kBlankOrNul));
    r.hdr = rec;
    if (rec < kHeaderSize || !seen.insert(rec).second) {
      bad = Status::Corruption(path_ + ": tag " + r.info.name + ": header offset " + hex(rec) + " is impossible");
      return false;
    }
    auto h = header(rec);
    if (!h.ok()) {
      bad = h.status();
      return false;
    }
    const uint8_t* p = (*h)->data();
    r.info.keyLength = getLE16(p + 12);
    if (r.info.keyLength < 1 || r.info.keyLength > kMaxKeyLength) {
      bad = Status::Corruption(path_ + ": tag " + r.info.name + ": key length " + std::to_string(r.info.keyLength));
      return false;
    }
    r.info.unique = (p[14] & 0x01) != 0;
    r.info.hasCondition = (p[14] & 0x08) != 0;
    r.info.descending = getLE16(p + 502) != 0;
    size_t pos = getLE16(p + 508), len = getLE16(p + 510);
    if (pos + len > kPageSize) {
      bad = Status::Corruption(path_ + ": tag " + r.info.name + ": key expression outside the pool");
      return false;
    }
    const char* e = reinterpret_cast<const char*>(p + kPageSize + pos);
    r.info.expression.assign(e, strnlen(e, len));
    r.tree = Tree{r.hdr, r.info.keyLength, r.info.name};
    out.push_back(std::move(r));
    return true;
  });
  if (!st.ok()) return st;
  if (!bad.ok()) return bad;
  std::sort(out.begin(), out.end(), [](const TagRec& a, const TagRec& b) { return a.hdr < b.hdr; });
  tags_ = std::move(out);
  return true;
}

Result<std::optional<Entry>> CdxImpl::entryAt(const Tree& t, Pos p) {
  PageSet seen;
  for (;;) {
    if (auto st = meet(seen, t, p.leaf->off, "right sibling chain"); !st.ok()) return st;
    lastLeaf_ = p.leaf->off;
    if (p.idx < p.leaf->count()) {
      setCursor(t, p.leaf, p.idx);
      return std::optional<Entry>(Entry{std::string(p.leaf->key(p.idx)), p.leaf->recs[p.idx]});
    }
    if (p.leaf->right == kNoPage) return std::optional<Entry>();
    auto r = node(p.leaf->right, t.keyLen, t.name);
    if (!r.ok()) return r.status();
    if (!(*r)->leaf())
      return Status::Corruption(path_ + ": tag " + t.name + ": page " + hex(p.leaf->off) + ": right sibling " +
                                hex(p.leaf->right) + " is no leaf");
    p = Pos{*r, p.idx - p.leaf->count()};
  }
}

Result<std::optional<Entry>> CdxImpl::entryBefore(const Tree& t, Pos p) {
  PageSet seen;
  for (;;) {
    if (auto st = meet(seen, t, p.leaf->off, "left sibling chain"); !st.ok()) return st;
    lastLeaf_ = p.leaf->off;
    if (p.idx > 0 && p.idx <= p.leaf->count()) {
      setCursor(t, p.leaf, p.idx - 1);
      return std::optional<Entry>(Entry{std::string(p.leaf->key(p.idx - 1)), p.leaf->recs[p.idx - 1]});
    }
    if (p.leaf->left == kNoPage) return std::optional<Entry>();
    auto l = node(p.leaf->left, t.keyLen, t.name);
    if (!l.ok()) return l.status();
    if (!(*l)->leaf())
      return Status::Corruption(path_ + ": tag " + t.name + ": page " + hex(p.leaf->off) + ": left sibling " +
                                hex(p.leaf->left) + " is no leaf");
    p = Pos{*l, (*l)->count()};
  }
}

}  // namespace detail

Result<std::unique_ptr<CdxFile>> CdxFile::open(FileSystem& fs, const std::string& path, bool readOnly, File* table) {
  FileOpenOptions o;
  o.readOnly = readOnly;
  auto f = fs.open(path, o);
  if (!f.ok()) return f.status();
  auto impl = std::make_unique<CdxImpl>(fs, path, std::move(*f), readOnly, table);
  if (auto st = impl->validateOnOpen(); !st.ok()) return st;
  return std::unique_ptr<CdxFile>(std::move(impl));
}

Result<std::unique_ptr<CdxFile>> CdxFile::create(FileSystem& fs, const std::string& path, File* table) {
  FileOpenOptions o;
  o.create = true;
  auto f = fs.open(path, o);
  if (!f.ok()) return f.status();
  auto impl = std::make_unique<CdxImpl>(fs, path, std::move(*f), false, table);
  if (auto st = impl->writeEmpty(); !st.ok()) return st;
  return std::unique_ptr<CdxFile>(std::move(impl));
}

}  // namespace zentor::dbf::cdx
