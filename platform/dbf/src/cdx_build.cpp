// Building a whole CDX tree at once: a new tag, a reindex, the tags of a packed table. The entries
// are sorted first and written bottom-up, every page filled before the next is begun: a shallower
// tree than inserts one by one would grow, in a fraction of their work. The old tree's pages go
// onto the free list in the same transaction, so a reader sees either the old tree or the new one.
#include <algorithm>
#include <array>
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
// Each key's first eight collation weights go into one integer, which orders most keys by itself
// (all of them for keys of up to eight bytes, such as numbers and postcodes).
// Entries mostly come in record order, and a tag over a running number is then already sorted:
// one pass finds that out and the sort is skipped.
void CdxImpl::sortEntries(std::vector<Entry>& entries, int keyLen) {
  const size_t n = entries.size();
  const size_t kl = static_cast<size_t>(keyLen);
  const size_t rest = kl > 8 ? kl - 8 : 0;
  std::string w(n * rest, '\0');
  struct Item {
    uint64_t head;
    uint32_t recno;
    uint32_t at;
  };
  std::vector<Item> items(n);
  for (size_t i = 0; i < n; ++i) {
    std::string& k = entries[i].key;
    if (k.size() != kl) k = normKey(k, keyLen);
    uint64_t head = 0;
    for (size_t j = 0; j < 8; ++j) head = head << 8 | (j < kl ? collationWeight(static_cast<uint8_t>(k[j])) : 0u);
    for (size_t j = 0; j < rest; ++j)
      w[i * rest + j] = static_cast<char>(collationWeight(static_cast<uint8_t>(k[8 + j])));
    items[i] = Item{head, entries[i].recno, static_cast<uint32_t>(i)};
  }
  auto less = [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    if (rest) {
      int c = std::memcmp(w.data() + size_t{a.at} * rest, w.data() + size_t{b.at} * rest, rest);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  };
  if (!std::is_sorted(items.begin(), items.end(), less)) {
    // The heads by radix, a byte per pass from the lowest, skipping bytes every key shares (the
    // padding of short keys); then each run of equal heads by the rest of the key and the record.
    std::vector<Item> moved(n);
    for (int shift = 0; shift < 64; shift += 8) {
      std::array<size_t, 257> at{};
      for (const Item& it : items) ++at[((it.head >> shift) & 0xFF) + 1];
      if (std::find(at.begin(), at.end(), n) != at.end()) continue;
      for (size_t b = 1; b < at.size(); ++b) at[b] += at[b - 1];
      for (const Item& it : items) moved[at[(it.head >> shift) & 0xFF]++] = it;
      items.swap(moved);
    }
    for (size_t a = 0; a < n;) {
      size_t b = a + 1;
      while (b < n && items[b].head == items[a].head) ++b;
      if (b - a > 1 && !std::is_sorted(items.begin() + a, items.begin() + b, less))
        std::sort(items.begin() + a, items.begin() + b, less);
      a = b;
    }
  }
  std::vector<Entry> out;
  out.reserve(n);
  for (const Item& it : items) {
    Entry& e = entries[it.at];
    if (!out.empty() && out.back().recno == e.recno && out.back().key == e.key) continue;
    out.push_back(std::move(e));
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
