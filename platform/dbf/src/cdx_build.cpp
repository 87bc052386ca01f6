// Building a whole CDX tree at once: a new tag, a reindex, the tags of a packed table. The entries
// are sorted first and written bottom-up, every page filled before the next is begun: a shallower
// tree than inserts one by one would grow, in a fraction of their work. The old tree's pages go
// onto the free list in the same transaction, so a reader sees either the old tree or the new one.
#include <algorithm>
#include <cstring>
#include <numeric>

#include "cdx_impl.h"

namespace zentor::dbf::cdx::detail {

Status CdxImpl::addTag(const std::string& name, const std::string& expression, int keyLength,
                       std::vector<Entry> entries) {
  std::string nm = upperCp850(name);
  if (nm.empty() || nm.size() > 10 || nm.find(' ') != std::string::npos)
    return Status::InvalidArgument(path_ + ": invalid tag name \"" + name + "\"");
  if (keyLength < 1 || keyLength > kMaxKeyLength)
    return Status::InvalidArgument(path_ + ": tag " + nm + ": key length " + std::to_string(keyLength) +
                                   " out of range 1.." + std::to_string(kMaxKeyLength));
  if (expression.size() + 2 > kPageSize || expression.find('\0') != std::string::npos)
    return Status::InvalidArgument(path_ + ": tag " + nm + ": key expression too long");
  sortEntries(entries, keyLength);
  return writeOp([&](Txn& tx) -> Status {
    auto tg = loadTags();
    if (!tg.ok()) return tg.status();
    const TagRec* old = nullptr;
    for (const auto& t : *tags_)
      if (t.info.name == nm) old = &t;
    uint32_t hdr;
    Tree oldTree;
    bool hasOld = old != nullptr;
    if (hasOld) {
      hdr = old->hdr;
      oldTree = Tree{hdr, old->info.keyLength, nm};
    } else {
      hdr = static_cast<uint32_t>(tx.eof);
      tx.eof += kHeaderSize;
      tx.hdrs[hdr] = std::vector<uint8_t>(kHeaderSize, 0);
      tx.newHdrs.insert(hdr);
      auto dir = dirTree();
      if (!dir.ok()) return dir.status();
      if (auto st = insertEntry(tx, *dir, normKey(nm, dir->keyLen), hdr); !st.ok()) return st;
    }
    // Free the old tree while the header still describes it.
    if (hasOld) freeTree(tx, oldTree);
    auto& h = txHeader(tx, hdr);
    if (h.empty()) return Status::Corruption(path_ + ": tag " + nm + ": header unreadable");
    initHeader(h.data(), h.size(), keyLength, 0x60, expression);
    tx.tagsChanged = true;
    return buildTree(tx, Tree{hdr, keyLength, nm}, entries);
  });
}

Status CdxImpl::rebuildTag(int tag, std::vector<Entry> entries) {
  int kl;
  {
    auto info = tags();
    if (!info.ok()) return info.status();
    if (tag < 0 || static_cast<size_t>(tag) >= info->size())
      return Status::InvalidArgument(path_ + ": no tag number " + std::to_string(tag));
    kl = (*info)[tag].keyLength;
  }
  sortEntries(entries, kl);
  return writeOp([&](Txn& tx) -> Status {
    auto tr = treeOf(tag);
    if (!tr.ok()) return tr.status();
    if (tr->keyLen != kl) return Status::Corruption(path_ + ": tag " + tr->name + " changed while rebuilding");
    freeTree(tx, *tr);
    return buildTree(tx, *tr, entries);
  });
}

// Frees every page of a tree that can still be read; unreadable parts are left where they are
// (a rebuild must succeed on a damaged tag).
void CdxImpl::freeTree(Txn& tx, const Tree& t) {
  auto root = rootOf(t);
  if (!root.ok()) return;
  std::vector<uint32_t> todo{*root}, pages;
  std::set<uint32_t> seen;
  while (!todo.empty() && seen.size() <= pageBound()) {
    uint32_t off = todo.back();
    todo.pop_back();
    if (!seen.insert(off).second || tx.freed.count(off)) continue;
    auto n = node(off, t.keyLen, t.name);
    if (!n.ok()) continue;
    pages.push_back(off);
    if (!(*n)->leaf()) todo.insert(todo.end(), (*n)->kids.begin(), (*n)->kids.end());
  }
  for (uint32_t off : pages) freePage(tx, off);
}

// Sorts by (collation, record number), drops exact duplicates, pads keys to the key length.
void CdxImpl::sortEntries(std::vector<Entry>& entries, int keyLen) {
  const size_t n = entries.size();
  const size_t kl = static_cast<size_t>(keyLen);
  std::string w(n * kl, '\0');
  for (size_t i = 0; i < n; ++i) {
    std::string& k = entries[i].key;
    if (k.size() != kl) k = normKey(k, keyLen);
    for (size_t j = 0; j < kl; ++j) w[i * kl + j] = static_cast<char>(collationWeight(static_cast<uint8_t>(k[j])));
  }
  std::vector<uint32_t> idx(n);
  std::iota(idx.begin(), idx.end(), 0u);
  std::sort(idx.begin(), idx.end(), [&](uint32_t a, uint32_t b) {
    int c = std::memcmp(w.data() + a * kl, w.data() + b * kl, kl);
    if (c != 0) return c < 0;
    return entries[a].recno < entries[b].recno;
  });
  std::vector<Entry> out;
  out.reserve(n);
  for (uint32_t i : idx) {
    if (!out.empty() && out.back().recno == entries[i].recno && out.back().key == entries[i].key) continue;
    out.push_back(std::move(entries[i]));
  }
  entries = std::move(out);
}

// Writes sorted entries as a packed tree, bottom-up, and makes it the tree's root.
Status CdxImpl::buildTree(Txn& tx, const Tree& t, const std::vector<Entry>& entries) {
  const int kl = t.keyLen;
  std::vector<uint32_t> level;  // pages of the level being built
  auto flush = [&](Node&& n) -> Status {
    auto off = alloc(tx, t);
    if (!off.ok()) return off.status();
    n.off = *off;
    n.keyLen = kl;
    *tx.dirty[*off] = std::move(n);
    level.push_back(*off);
    return Status::OK();
  };
  Node cur;
  cur.type = kTypeLeaf;
  cur.keyLen = kl;
  size_t stored = 0;
  uint32_t maxRec = 0;
  for (const Entry& e : entries) {
    int trail = trailingBlanks(e.key);
    int dup = cur.count() ? sharedPrefix(cur.key(cur.count() - 1), e.key, trail) : 0;
    size_t s = kl - dup - trail;
    uint32_t mr = std::max(maxRec, e.recno);
    size_t size = kLeafHeader + (cur.count() + 1) * leafLayout(kl, mr).bytes + stored + s;
    if (cur.count() && size > kPageSize) {
      if (auto st = flush(std::move(cur)); !st.ok()) return st;
      cur = Node();
      cur.type = kTypeLeaf;
      cur.keyLen = kl;
      stored = 0;
      maxRec = 0;
      s = kl - trail;
      mr = e.recno;
    }
    cur.keys += e.key;
    cur.recs.push_back(e.recno);
    stored += s;
    maxRec = mr;
  }
  if (cur.count() || level.empty())
    if (auto st = flush(std::move(cur)); !st.ok()) return st;
  const size_t cap = interiorCapacity(kl);
  for (;;) {
    for (size_t i = 0; i < level.size(); ++i) {
      Node& n = *tx.dirty[level[i]];
      n.left = i ? level[i - 1] : kNoPage;
      n.right = i + 1 < level.size() ? level[i + 1] : kNoPage;
    }
    if (level.size() == 1) {
      tx.dirty[level[0]]->type |= kTypeRoot;
      return setRoot(tx, t, level[0]);
    }
    std::vector<uint32_t> lower = std::move(level);
    level.clear();
    Node in;
    in.keyLen = kl;
    for (uint32_t c : lower) {
      const Node& ch = *tx.dirty[c];
      if (in.count() == cap) {
        if (auto st = flush(std::move(in)); !st.ok()) return st;
        in = Node();
        in.keyLen = kl;
      }
      in.insert(in.count(), ch.key(ch.count() - 1), ch.recs.back(), c);
    }
    if (auto st = flush(std::move(in)); !st.ok()) return st;
  }
}

}  // namespace zentor::dbf::cdx::detail
