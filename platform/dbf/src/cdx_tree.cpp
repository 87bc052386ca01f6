// CDX trees: the one descent that every seek, step, walk, insert and remove goes down, and the
// edits that keep a tree's invariants after an entry came or went.
//
// Invariants every edit restores before its transaction commits: entries sorted by key, then
// record number; each interior entry equals the last entry of its child; the pages of a level
// linked left and right; only the root may be empty, and a root with one child hands the root
// role down. The edits work on page copies in the Txn (edit(), alloc(), freePage()); writing them
// is the pager's business, so a failure anywhere here leaves the file as it was.
#include <algorithm>

#include "cdx_impl.h"

namespace zentor::dbf::cdx::detail {

// One descent for readers and writers, so that a seek and the insert or remove after it always
// agree on where an entry belongs, and every way down is bounded alike against damaged pages. Writers pass a path to
// climb back up when a page splits or empties; a remove stops where the target lies beyond every entry, since it cannot
// be there.
Result<Pos> CdxImpl::descend(const Tree& t, const Target& tg, Path* path, Beyond beyond) {
  auto root = rootOf(t);
  if (!root.ok()) return root.status();
  uint32_t off = *root;
  PageSet seen;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (auto st = meet(seen, t, off, "descent"); !st.ok()) return st;
    // Interior pages are only looked at, so outside a transaction a cached one is used in place;
    // the raw pointer is dropped before the next lookup can evict anything. Inside one, node()
    // must see the transaction's copies.
    const Node* cached = nullptr;
    if (!txn_) {
      auto it = nodes_.find(off);
      if (it != nodes_.end() && it->second->keyLen == t.keyLen && !it->second->leaf()) cached = it->second.get();
    }
    PagePtr held;
    if (!cached) {
      auto n = node(off, t.keyLen, t.name);
      if (!n.ok()) return n.status();
      held = std::move(*n);
      cached = held.get();
    }
    const Node& nd = *cached;
    size_t i = lowerIndex(nd, tg);
    if (nd.leaf()) return Pos{held, i};
    if (i >= nd.count() && beyond == Beyond::kStop) return Pos{};
    if (nd.count() == 0) return Status::Corruption(path_ + ": tag " + t.name + ": empty interior page " + hex(off));
    i = std::min(i, nd.count() - 1);
    if (path) path->emplace_back(off, i);
    off = nd.kids[i];
  }
  return Status::Corruption(path_ + ": tag " + t.name + ": tree deeper than " + std::to_string(kMaxDepth) + " levels");
}

Status CdxImpl::setRoot(Txn& tx, const Tree& t, uint32_t root) {
  auto& h = txHeader(tx, t.hdr);
  if (h.empty()) return Status::Corruption(path_ + ": tag " + t.name + ": header unreadable");
  putLE32(h.data(), root);
  return Status::OK();
}

Status CdxImpl::insertEntry(Txn& tx, const Tree& t, const std::string& key, uint32_t rec) {
  Path path;
  auto pos = descend(t, Target{key, rec, Mode::kEntryGE}, &path, Beyond::kLastChild);
  if (!pos.ok()) return pos.status();
  const uint32_t off = pos->leaf->off;
  const size_t i = pos->idx;
  if (i < pos->leaf->count() && pos->leaf->recs[i] == rec && pos->leaf->key(i) == key) return Status::OK();
  pos->leaf.reset();  // so that edit() may change the cached page itself
  auto e = edit(tx, off, t);
  if (!e.ok()) return e.status();
  (*e)->insert(i, key, rec, 0);
  bool append = i + 1 == (*e)->count() && (*e)->right == kNoPage;
  return settle(tx, t, path, off, append);
}

Status CdxImpl::removeEntry(Txn& tx, const Tree& t, const std::string& key, uint32_t rec) {
  Path path;
  auto pos = descend(t, Target{key, rec, Mode::kEntryGE}, &path, Beyond::kStop);
  if (!pos.ok()) return pos.status();
  if (!pos->leaf) return Status::OK();
  const uint32_t off = pos->leaf->off;
  const size_t i = pos->idx;
  if (i >= pos->leaf->count() || pos->leaf->recs[i] != rec || pos->leaf->key(i) != key) return Status::OK();
  pos->leaf.reset();
  auto e = edit(tx, off, t);
  if (!e.ok()) return e.status();
  (*e)->erase(i);
  return settle(tx, t, path, off, false);
}

size_t CdxImpl::chooseSplit(const Node& x, bool append) {
  size_t n = x.count();
  if (!x.leaf()) return append ? n - 1 : n / 2;
  if (append && leafSize(x, 0, n - 1) <= kPageSize && leafSize(x, n - 1, n) <= kPageSize) return n - 1;
  for (size_t d = 0; d < n; ++d) {
    for (size_t k : {n / 2 + d, n / 2 - std::min(d, n / 2)}) {
      if (k == 0 || k >= n) continue;
      if (leafSize(x, 0, k) <= kPageSize && leafSize(x, k, n) <= kPageSize) return k;
    }
  }
  return n / 2;
}

// Restores the tree's invariants upwards from a changed page: splits what overflows, unlinks
// and frees what became empty, and keeps every parent entry equal to its child's last entry.
Status CdxImpl::settle(Txn& tx, const Tree& t, Path& path, uint32_t off, bool append) {
  for (;;) {
    auto xe = edit(tx, off, t);
    if (!xe.ok()) return xe.status();
    Node* x = *xe;
    if (x->count() == 0 && !path.empty()) {
      uint32_t l = x->left, r = x->right;
      if (l != kNoPage) {
        auto ln = edit(tx, l, t);
        if (!ln.ok()) return ln.status();
        (*ln)->right = r;
      }
      if (r != kNoPage) {
        auto rn = edit(tx, r, t);
        if (!rn.ok()) return rn.status();
        (*rn)->left = l;
      }
      freePage(tx, off);
      auto [p, idx] = path.back();
      path.pop_back();
      auto pe = edit(tx, p, t);
      if (!pe.ok()) return pe.status();
      (*pe)->erase(idx);
      off = p;
      append = false;
      continue;
    }
    if (!nodeFits(*x)) {
      size_t k = chooseSplit(*x, append);
      auto no = alloc(tx, t);
      if (!no.ok()) return no.status();
      Node* nn = tx.dirty[*no].get();
      nn->type = static_cast<uint16_t>(x->type & ~kTypeRoot);
      x->moveTail(k, *nn);
      nn->left = off;
      nn->right = x->right;
      if (x->right != kNoPage) {
        auto rn = edit(tx, x->right, t);
        if (!rn.ok()) return rn.status();
        (*rn)->left = *no;
      }
      x->right = *no;
      if (path.empty()) {
        auto ro = alloc(tx, t);
        if (!ro.ok()) return ro.status();
        Node* r = tx.dirty[*ro].get();
        r->type = kTypeRoot;
        x->type = static_cast<uint16_t>(x->type & ~kTypeRoot);
        r->insert(0, x->key(x->count() - 1), x->recs.back(), off);
        r->insert(1, nn->key(nn->count() - 1), nn->recs.back(), *no);
        return setRoot(tx, t, *ro);
      }
      auto [p, idx] = path.back();
      path.pop_back();
      auto pe = edit(tx, p, t);
      if (!pe.ok()) return pe.status();
      Node* pn = *pe;
      pn->setEntry(idx, x->key(x->count() - 1), x->recs.back());
      pn->insert(idx + 1, nn->key(nn->count() - 1), nn->recs.back(), *no);
      append = idx + 2 == pn->count() && pn->right == kNoPage;
      off = p;
      continue;
    }
    if (path.empty()) return collapseRoot(tx, t, off);
    auto [p, idx] = path.back();
    auto pn = node(p, t.keyLen, t.name);
    if (!pn.ok()) return pn.status();
    if (x->count() == 0) return Status::OK();
    if ((*pn)->key(idx) == x->key(x->count() - 1) && (*pn)->recs[idx] == x->recs.back()) return Status::OK();
    pn->reset();
    path.pop_back();
    auto pe = edit(tx, p, t);
    if (!pe.ok()) return pe.status();
    (*pe)->setEntry(idx, x->key(x->count() - 1), x->recs.back());
    off = p;
    append = false;
  }
}

// A root with a single child hands the root role down; an interior root left without entries
// becomes an empty leaf.
Status CdxImpl::collapseRoot(Txn& tx, const Tree& t, uint32_t off) {
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    auto xe = edit(tx, off, t);
    if (!xe.ok()) return xe.status();
    Node* x = *xe;
    if (x->leaf()) return Status::OK();
    if (x->count() == 0) {
      x->type = kTypeRoot | kTypeLeaf;
      x->left = x->right = kNoPage;
      x->kids.clear();
      return Status::OK();
    }
    if (x->count() > 1) return Status::OK();
    uint32_t child = x->kids[0];
    auto ce = edit(tx, child, t);
    if (!ce.ok()) return ce.status();
    (*ce)->type |= kTypeRoot;
    (*ce)->left = (*ce)->right = kNoPage;
    freePage(tx, off);
    if (auto st = setRoot(tx, t, child); !st.ok()) return st;
    off = child;
  }
  return Status::OK();
}

}  // namespace zentor::dbf::cdx::detail
