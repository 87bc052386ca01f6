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

Status CdxImpl::addTagKeys(const std::string& name, const std::string& expression, int keyLength, KeyBlock entries) {
  std::string nm = upperCp850(name);
  if (nm.empty() || nm.size() > 10 || nm.find(' ') != std::string::npos)
    return Status::InvalidArgument(path_ + ": invalid tag name \"" + name + "\"");
  if (keyLength < 1 || keyLength > kMaxKeyLength)
    return Status::InvalidArgument(path_ + ": tag " + nm + ": key length " + std::to_string(keyLength) +
                                   " out of range 1.." + std::to_string(kMaxKeyLength));
  if (expression.size() + 2 > kPageSize || expression.find('\0') != std::string::npos)
    return Status::InvalidArgument(path_ + ": tag " + nm + ": key expression too long");
  if (entries.keyLen != static_cast<size_t>(keyLength))
    return Status::InvalidArgument(path_ + ": tag " + nm + ": keys of " + std::to_string(entries.keyLen) +
                                   " bytes for a key length of " + std::to_string(keyLength));
  sortEntries(entries);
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

Status CdxImpl::rebuildTagKeys(int tag, KeyBlock entries) {
  int kl;
  {
    auto info = tags();
    if (!info.ok()) return info.status();
    if (tag < 0 || static_cast<size_t>(tag) >= info->size())
      return Status::InvalidArgument(path_ + ": no tag number " + std::to_string(tag));
    kl = (*info)[tag].keyLength;
  }
  if (entries.size() == 0) entries.keyLen = static_cast<size_t>(kl);
  if (entries.keyLen != static_cast<size_t>(kl))
    return Status::InvalidArgument(path_ + ": keys of " + std::to_string(entries.keyLen) + " bytes for tag number " +
                                   std::to_string(tag) + " of key length " + std::to_string(kl));
  sortEntries(entries);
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

// Sorts by (collation, record number) and drops exact duplicates.
// Each key's first eight collation weights go into one integer, which orders most keys by itself
// (all of them for keys of up to eight bytes, such as numbers and postcodes).
// Entries mostly come in record order, and a tag over a running number is then already sorted:
// one pass finds that out and the sort is skipped.
void CdxImpl::sortEntries(KeyBlock& entries) {
  const size_t n = entries.size();
  const size_t kl = entries.keyLen;
  const size_t rest = kl > 8 ? kl - 8 : 0;
  std::string w(n * rest, '\0');
  struct Item {
    uint64_t head;
    uint32_t recno;
    uint32_t at;
  };
  std::vector<Item> items(n);
  const uint8_t* weight = collationWeights();
  for (size_t i = 0; i < n; ++i) {
    const char* k = entries.keys.data() + i * kl;
    uint64_t head = 0;
    for (size_t j = 0; j < 8; ++j) head = head << 8 | (j < kl ? weight[static_cast<uint8_t>(k[j])] : 0u);
    for (size_t j = 0; j < rest; ++j) w[i * rest + j] = static_cast<char>(weight[static_cast<uint8_t>(k[8 + j])]);
    items[i] = Item{head, entries.recnos[i], static_cast<uint32_t>(i)};
  }
  auto less = [&](const Item& a, const Item& b) {
    if (a.head != b.head) return a.head < b.head;
    if (rest) {
      int c = std::memcmp(w.data() + size_t{a.at} * rest, w.data() + size_t{b.at} * rest, rest);
      if (c != 0) return c < 0;
    }
    return a.recno < b.recno;
  };
  const bool sorted = std::is_sorted(items.begin(), items.end(), less);
  if (!sorted) {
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
  KeyBlock out;
  out.keyLen = kl;
  out.keys.resize(n * kl);
  out.recnos.reserve(n);
  char* to = out.keys.data();
  for (const Item& it : items) {
    const char* k = entries.keys.data() + size_t{it.at} * kl;
    if (!out.recnos.empty() && out.recnos.back() == it.recno && std::memcmp(to - kl, k, kl) == 0) continue;
    std::memcpy(to, k, kl);
    to += kl;
    out.recnos.push_back(it.recno);
  }
  out.keys.resize(out.recnos.size() * kl);
  entries = std::move(out);
}

// Writes sorted entries as a packed tree, bottom-up, and makes it the tree's root.
Status CdxImpl::buildTree(Txn& tx, const Tree& t, const KeyBlock& entries) {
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
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string_view key = entries.key(i);
    const uint32_t recno = entries.recnos[i];
    int trail = trailingBlanks(key);
    int dup = cur.count() ? sharedPrefix(cur.key(cur.count() - 1), key, trail) : 0;
    size_t s = kl - dup - trail;
    uint32_t mr = std::max(maxRec, recno);
    size_t size = kLeafHeader + (cur.count() + 1) * leafLayout(kl, mr).bytes + stored + s;
    if (cur.count() && size > kPageSize) {
      if (auto st = flush(std::move(cur)); !st.ok()) return st;
      cur = Node();
      cur.type = kTypeLeaf;
      cur.keyLen = kl;
      stored = 0;
      maxRec = 0;
      s = kl - trail;
      mr = recno;
    }
    cur.keys += key;
    cur.recs.push_back(recno);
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

namespace zentor::dbf::cdx {

KeyBlock CdxFile::blockOf(const std::vector<Entry>& entries, int keyLength) {
  KeyBlock b;
  b.keyLen = keyLength > 0 ? static_cast<size_t>(keyLength) : 0;
  b.keys.reserve(entries.size() * b.keyLen);
  b.recnos.reserve(entries.size());
  for (const Entry& e : entries) {
    b.keys.append(e.key, 0, b.keyLen);
    b.keys.resize(b.recnos.size() * b.keyLen + b.keyLen, ' ');
    b.recnos.push_back(e.recno);
  }
  return b;
}

Status CdxFile::rebuildTag(int tag, const std::vector<Entry>& entries) {
  auto info = tags();
  if (!info.ok()) return info.status();
  if (tag < 0 || static_cast<size_t>(tag) >= info->size()) return rebuildTagKeys(tag, KeyBlock{});
  return rebuildTagKeys(tag, blockOf(entries, (*info)[static_cast<size_t>(tag)].keyLength));
}

}  // namespace zentor::dbf::cdx
