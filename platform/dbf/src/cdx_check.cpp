// Bounded walks and the structural check of a CDX.
//
// Every walk over index pages must end even when the file lies: a damaged sibling or child
// pointer can lead back to a page already met, and a damaged interior key can send a step
// backwards. meet() bounds walks by the pages met and by the file's size; outOfOrder() names what
// a step that did not move on found. The check reads and decodes every page itself, level by
// level (it looks at raw fields such as a leaf's free space), and claims each page for one owner,
// so pages held twice or by nobody (leaked by a writer killed at the wrong moment) show up;
// reclaimLeaked() hands the latter back to the free list, and frees nothing when in doubt.
#include <algorithm>

#include "cdx_impl.h"

namespace zentor::dbf::cdx::detail {

// Adds the page to the walk's set and fails when it was met before (a pointer leads back) or when
// more pages have been met than pageBound() allows, that is fileSize_ / kPageSize + 1, so a walk
// ends even if it never repeats a page.
Status CdxImpl::meet(PageSet& seen, const Tree& t, uint32_t off, const char* walk) {
  if (!seen.insert(off))
    return Status::Corruption(path_ + ": tag " + t.name + ": page " + hex(off) + " is met twice in the " + walk);
  if (seen.size() > pageBound())
    return Status::Corruption(path_ + ": tag " + t.name + ": page " + hex(off) + ": the " + walk +
                              " is longer than the file");
  return Status::OK();
}

// Only builds the status; the page named is lastLeaf_, so it must be called right after the
// entryAt/entryBefore whose step found the disorder.
Status CdxImpl::outOfOrder(const Tree& t) {
  return Status::Corruption(path_ + ": tag " + t.name + ": page " + hex(lastLeaf_) +
                            ": entries out of order (a damaged interior key or sibling pointer)");
}

// Claims every page it reaches in used_, one flag per page of the file, and reports what it finds
// into out_, at most kMaxProblemsPerTree lines per tree, per free list and for the leak scan.
class CdxImpl::Checker {
 public:
  Checker(CdxImpl* c, std::vector<std::string>* out) : c_(c), out_(out) {}

  // The order matters: the file header, then the directory tree (which yields the tag list), then
  // each tag's two header pages and its tree, then the free list; only the pages left unclaimed
  // after all of these count as leaked.
  void run() {
    const size_t before = out_->size();
    // Two flags beyond the whole pages: claim() also tests each offset against fileSize_, so the
    // spare flags are never set for a page past the end.
    used_.assign(c_->fileSize_ / kPageSize + 2, false);
    if (c_->fileSize_ < kHeaderSize + kPageSize) {
      problem("", "file too short for a CDX file (" + std::to_string(c_->fileSize_) + " bytes)");
      return;
    }
    // The file's own header takes the first two pages, just as each tag header below takes hdr and
    // hdr + kPageSize.
    used_[0] = used_[1] = true;
    auto h = c_->header(0);
    if (!h.ok()) {
      problem("", h.status().message());
      return;
    }
    // A header holds its key length at byte 12 and its root offset at byte 0.
    int dkl = getLE16((*h)->data() + 12);
    if (dkl < 1 || dkl > kMaxKeyLength) {
      problem("", "tag directory key length " + std::to_string(dkl));
      return;
    }
    std::vector<std::pair<std::string, uint32_t>> tagList;
    checkTree(Tree{0, dkl, "(directory)"}, getLE32((*h)->data()), &tagList);
    for (const auto& [name, hdr] : tagList) {
      // The header must be page-aligned, lie past the file header, and end inside the file; the
      // sum is taken in 64 bits so an offset near 4 GiB cannot wrap.
      if (hdr % kPageSize != 0 || hdr < kHeaderSize || uint64_t(hdr) + kHeaderSize > c_->fileSize_) {
        problem(name, "header offset " + hex(hdr) + " is not inside the file");
        continue;
      }
      // The second page is claimed only when the first one was, and a tag whose header is shared
      // or outside the file is not walked.
      if (!claim(name, hdr, "tag header") || !claim(name, hdr + kPageSize, "tag header")) continue;
      auto th = c_->header(hdr);
      if (!th.ok()) {
        problem(name, th.status().message());
        continue;
      }
      int kl = getLE16((*th)->data() + 12);
      if (kl < 1 || kl > kMaxKeyLength) {
        problem(name, "key length " + std::to_string(kl));
        continue;
      }
      checkTree(Tree{hdr, kl, name}, getLE32((*th)->data()), nullptr);
    }
    checkFreeList();
    if (out_->size() != before) return;  // a broken tree leaves its pages unclaimed anyway
    // The leak scan gets its own budget of kMaxProblemsPerTree lines.
    perTree_ = 0;
    const size_t pages = c_->fileSize_ / kPageSize;
    size_t leaked = 0;
    for (size_t i = 2; i < pages; ++i) {
      if (used_[i]) continue;
      // With 70 leaked pages, for example, the first 50 are listed one by one and a single line
      // adds "20 more leaked pages".
      if (leaked++ < kMaxProblemsPerTree)
        problem("",
                "page " + hex(i * kPageSize) + " belongs to no tag and to no free list (leaked; a repair returns it)");
    }
    if (leaked > kMaxProblemsPerTree)
      out_->push_back(c_->path_ + ": " + std::to_string(leaked - kMaxProblemsPerTree) + " more leaked pages");
  }

 private:
  // perTree_ is reset at the start of each tree, of the free list and of the leak scan; lines past
  // the cap are dropped without a count.
  void problem(const std::string& tag, const std::string& what) {
    if (perTree_++ >= kMaxProblemsPerTree) return;
    out_->push_back(c_->path_ + (tag.empty() ? "" : ": tag " + tag) + ": " + what);
  }

  // A page held by two owners is reported at the second one to claim it; the first keeps it.
  bool claim(const std::string& tag, uint32_t off, const char* what) {
    size_t i = off / kPageSize;
    if (off % kPageSize != 0 || i >= used_.size() || uint64_t(off) + kPageSize > c_->fileSize_) {
      problem(tag, std::string(what) + " " + hex(off) + " is not a page of the file");
      return false;
    }
    if (used_[i]) {
      problem(tag, std::string(what) + " " + hex(off) + " is used twice");
      return false;
    }
    used_[i] = true;
    return true;
  }

  // Walks one level at a time: expect[i] is the parent's entry for level[i] (none for the root),
  // and prevLeaf carries the last entry of the previous leaf so that order is checked across pages
  // too.
  void checkTree(const Tree& t, uint32_t root, std::vector<std::pair<std::string, uint32_t>>* dirEntries) {
    perTree_ = 0;
    std::vector<uint32_t> level{root};
    std::vector<std::optional<std::pair<std::string, uint32_t>>> expect(1);
    std::optional<std::pair<std::string, uint32_t>> prevLeaf;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
      std::vector<uint32_t> next;
      std::vector<std::optional<std::pair<std::string, uint32_t>>> nextExpect;
      int leaves = 0;
      for (size_t i = 0; i < level.size(); ++i) {
        uint32_t off = level[i];
        // Any page that cannot be claimed, read or decoded ends the walk, since its children
        // cannot be trusted; this also stops a pointer loop on its first repeat.
        if (!claim(t.name, off, "page")) return;
        uint8_t raw[kPageSize];
        if (auto st = c_->readPage(off, raw, t.name); !st.ok()) {
          problem(t.name, st.message());
          return;
        }
        Node n;
        std::string why;
        if (!decodePage(raw, off, t.keyLen, &n, &why)) {
          problem(t.name, "page " + hex(off) + ": " + why);
          return;
        }
        std::string at = "page " + hex(off) + ": ";
        if (n.root() != (depth == 0))
          problem(t.name, at + (depth == 0 ? "root page lacks the root flag" : "root flag below the root"));
        // Siblings must be the level's neighbours in left-to-right order, with kNoPage at both
        // ends of the level.
        uint32_t wantL = i ? level[i - 1] : kNoPage, wantR = i + 1 < level.size() ? level[i + 1] : kNoPage;
        if (n.left != wantL) problem(t.name, at + "left sibling " + hex(n.left) + ", expected " + hex(wantL));
        if (n.right != wantR) problem(t.name, at + "right sibling " + hex(n.right) + ", expected " + hex(wantR));
        // A page without keys is allowed only as a root leaf, which is the empty tree.
        if (n.count() == 0 && (depth > 0 || !n.leaf())) problem(t.name, at + "page without keys");
        for (size_t k = 1; k < n.count(); ++k)
          if (compareEntry(n.key(k - 1), n.recs[k - 1], n.key(k), n.recs[k]) >= 0)
            problem(t.name, at + "entries " + std::to_string(k - 1) + " and " + std::to_string(k) + " out of order");
        // A parent entry must equal its child's last entry (key and record), as buildTree writes
        // it.
        if (expect[i] && n.count() && (expect[i]->first != n.key(n.count() - 1) || expect[i]->second != n.recs.back()))
          problem(t.name, at + "parent entry differs from the page's last entry");
        if (n.leaf()) {
          ++leaves;
          // Byte 12 holds the leaf's free space and byte 23 the size of one entry; the free space
          // must equal exactly what the header, entries and stored key bytes leave over.
          uint16_t stored = getLE16(raw + 12);
          size_t entryBytes = raw[23];
          size_t used = kLeafHeader + n.count() * entryBytes + storedKeyBytes(n, raw);
          if (used > kPageSize || stored != kPageSize - used)
            problem(t.name, at + "free space field " + std::to_string(stored) + " does not match the contents");
          for (size_t k = 0; k < n.count(); ++k) {
            if (prevLeaf && k == 0 && compareEntry(prevLeaf->first, prevLeaf->second, n.key(0), n.recs[0]) >= 0)
              problem(t.name, at + "first entry not above the previous page's last entry");
            // In the directory, each leaf key with trailing blanks and NULs trimmed is a tag name,
            // and its record number is that tag's header offset.
            if (dirEntries)
              dirEntries->emplace_back(std::string(base::trimRight(n.key(k), base::kBlankOrNul)), n.recs[k]);
          }
          if (n.count()) prevLeaf.emplace(std::string(n.key(n.count() - 1)), n.recs.back());
        } else {
          for (size_t k = 0; k < n.count(); ++k) {
            next.push_back(n.kids[k]);
            nextExpect.emplace_back(std::make_pair(std::string(n.key(k)), n.recs[k]));
          }
        }
      }
      if (leaves && leaves != static_cast<int>(level.size())) {
        problem(t.name, "leaf and interior pages mixed on level " + std::to_string(depth));
        return;
      }
      // A level of leaves ends the tree; otherwise the children gathered in next form the next
      // level.
      if (leaves) return;
      // A tree cannot have more children than the file has pages, so the walk stops here instead
      // of building an ever larger level.
      if (next.size() > used_.size()) {
        problem(t.name, "more pages referenced than the file holds");
        return;
      }
      level = std::move(next);
      expect = std::move(nextExpect);
    }
    problem(t.name, "tree deeper than " + std::to_string(kMaxDepth) + " levels");
  }

  // Each entry is a little-endian integer of raw[23] bytes: the record in the low raw[20] bits,
  // then the duplicate count (mask raw[18]), then the trailing-blank count (mask raw[19]). The
  // tests on 64 avoid shifts by 64 or more, which C++ leaves undefined. With a key length of 10, 3
  // duplicate and 2 trailing bytes, the entry stores 5 key bytes.
  static size_t storedKeyBytes(const Node& n, const uint8_t* raw) {
    // Key bytes the page actually holds, from its own entry format.
    int recBits = raw[20], dupBits = raw[21];
    uint64_t dupMask = raw[18], trailMask = raw[19];
    int bytes = raw[23];
    size_t total = 0;
    const uint8_t* e = raw + kLeafHeader;
    for (size_t i = 0; i < n.count(); ++i, e += bytes) {
      uint64_t v = 0;
      for (int b = bytes - 1; b >= 0; --b) v = v << 8 | e[b];
      uint64_t dup = recBits >= 64 ? 0 : (v >> recBits) & dupMask;
      uint64_t trail = recBits + dupBits >= 64 ? 0 : (v >> (recBits + dupBits)) & trailMask;
      total += n.keyLen - dup - trail;
    }
    return total;
  }

  // Follows the next pointers held in each page's first four bytes from free_ until a zero;
  // claim() catches a free page that a tree also holds, and the step bound catches a loop.
  void checkFreeList() {
    perTree_ = 0;
    uint32_t off = c_->free_;
    for (size_t steps = 0; off != 0; ++steps) {
      if (steps > used_.size()) {
        problem("", "free page list loops");
        return;
      }
      if (!claim("", off, "free page")) return;
      uint8_t raw[kPageSize];
      if (auto st = c_->readPage(off, raw, "(free list)"); !st.ok()) {
        problem("", st.message());
        return;
      }
      off = getLE32(raw);
    }
  }

  CdxImpl* c_;
  std::vector<std::string>* out_;
  std::vector<bool> used_;
  size_t perTree_ = 0;
};

// Problems go to the vector and the call still returns OK; only failing to take the shared lock is
// an error. Held releases the lock when the call returns.
Status CdxImpl::check(std::vector<std::string>* problems) {
  Held h(this);
  if (auto st = h.acquire(LockType::kShared); !st.ok()) return st;
  Checker ck(this, problems);
  ck.run();
  return Status::OK();
}

// In one write transaction, claims every page that the directory, the tag headers, their trees and
// the free list hold. Any doubt (a page that is out of range, met twice or unreadable) fails the
// whole transaction, so nothing is freed; otherwise each page left unclaimed from page 2 on is
// freed.
Result<uint32_t> CdxImpl::reclaimLeaked() {
  uint32_t returned = 0;
  Status st = writeOp([&](Txn& tx) -> Status {
    // Counts the pages of the file as it was before this transaction, so pages the transaction
    // itself adds are never scanned.
    const uint64_t pages = tx.oldEof / kPageSize;
    std::vector<bool> used(pages + 1, false);
    used[0] = used[1] = true;
    // Every page some tree, tag header or the free list holds; any doubt and nothing is freed.
    auto claim = [&](uint32_t off) {
      // Rejecting a page that is already claimed also turns a pointer loop into an error instead
      // of an endless walk.
      if (off % kPageSize != 0 || off / kPageSize >= pages || used[off / kPageSize]) return false;
      used[off / kPageSize] = true;
      return true;
    };
    auto claimTree = [&](const Tree& t) -> Status {
      auto root = rootOf(t);
      if (!root.ok()) return root.status();
      std::vector<uint32_t> todo{*root};
      while (!todo.empty()) {
        uint32_t off = todo.back();
        todo.pop_back();
        if (!claim(off))
          return Status::Corruption(path_ + ": tag " + t.name + ": page " + hex(off) + " is not a page of its own");
        auto n = node(off, t.keyLen, t.name);
        if (!n.ok()) return n.status();
        if (!(*n)->leaf()) todo.insert(todo.end(), (*n)->kids.begin(), (*n)->kids.end());
      }
      return Status::OK();
    };
    auto dir = dirTree();
    if (!dir.ok()) return dir.status();
    if (auto st = claimTree(*dir); !st.ok()) return st;
    auto tg = loadTags();
    if (!tg.ok()) return tg.status();
    for (const TagRec& r : *tags_) {
      if (!claim(r.hdr) || !claim(r.hdr + kPageSize))
        return Status::Corruption(path_ + ": tag " + r.info.name + ": header " + hex(r.hdr) +
                                  " is not a page of its own");
      if (auto st = claimTree(Tree{r.hdr, r.info.keyLength, r.info.name}); !st.ok()) return st;
    }
    for (uint32_t off = tx.freeHead; off != 0;) {
      if (!claim(off)) return Status::Corruption(path_ + ": free page list broken at " + hex(off));
      uint8_t buf[kPageSize];
      if (auto st = readPage(off, buf, "(free list)"); !st.ok()) return st;
      off = getLE32(buf);
    }
    for (uint64_t i = 2; i < pages; ++i) {
      if (used[i]) continue;
      freePage(tx, static_cast<uint32_t>(i * kPageSize));
      ++returned;
    }
    return Status::OK();
  });
  // The count is reported only when the transaction succeeded; otherwise the error is returned.
  if (!st.ok()) return st;
  return returned;
}

}  // namespace zentor::dbf::cdx::detail
