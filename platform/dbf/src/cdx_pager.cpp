// The CDX page cache, locking, transactions and the write-ahead journal: everything that reads
// index pages from the file or writes anything anywhere. The tree code above it edits page copies
// in a Txn and never touches a file; so the crash-safety argument below is all in this file.
//
// Crash safety. Every change is collected in memory first (a Txn). Pages beyond the old end of
// file are written at once: nothing reachable points at them yet. The images of every other page
// the change touches (always including the file header with the bumped change counter and the
// free-list head) then go into the journal "<name>.CDJ" as one write, protected by a checksum and
// a magic number; then the header, then the pages are written into the CDX; then the magic number
// is cleared. Whoever takes the CDX lock and sees the change counter move looks at the journal;
// a valid journal whose counters match the file is replayed under the exclusive lock (a read-only
// handle overlays it instead). The journal records the counter before and after the change, so a
// journal left behind is never replayed over changes another engine made since.
//
// The journal also keeps the header page as it was and, per page, the hash of its old contents.
// It is replayed when the header already holds its new contents (the header is written before any
// other page, so later pages may be torn), or when the header is its old contents or a mix of old
// and new while every other page still holds its old or new contents. So it never lands on a file
// that another engine changed meanwhile or that was deleted and created anew.
//
// Journal layout: 0 magic (u32), 4 page count n (u32), 8 counter before, 12 counter after (u32),
// 16 the checksum (u64): the hash of bytes 4..15, continued over everything from 24 on, 24 the
// header page before the change (512 bytes), 536 n records in offset order (the first is the
// header page) of offset (u32), the hash of the page before the change (u64), the 512 bytes after
// it. Magic "ZCJ4" adds, after the pages, the table record written with the change: its offset in
// the table file (u64), the length of its old bytes (u32, 0 when it was being appended) and of its
// new ones (u32), the hash of the old bytes, the new bytes. The record is written after the
// journal and before the index pages and, on replay, only over its old or new bytes, never over
// what someone wrote since. Changes without a record write "ZCJ3" journals. The hash is
// wordHash(); journals of earlier versions, "ZCJ1" and "ZCJ2" (the same layouts), took FNV-1a 64
// and are still finished.
//
// Pages beyond the old end of the file are written before the journal; a writer killed between
// the two would leave them in the file, held by nothing. So a change that grows the file first
// writes an intent, magic "ZCJ0": 8 the change counter it starts from (u32), 16 the old end of
// the file (u64). A writer that finds it with the counter unchanged cuts the file back there.
//
// A write after the journal that fails makes the change a refused one, which must not land later:
// rollBack() turns the journal round (old images, counters from new to old) before it writes the
// old contents, so that a way back that fails half way is finished by the next writer.
#include <algorithm>
#include <cstring>

#include "cdx_impl.h"

namespace zentor::dbf::cdx::detail {

Status CdxImpl::Held::acquire(LockType t) {
  if (auto st = c_->file_->lock(kLockOffset, 1, t, true); !st.ok()) return st;
  locked_ = true;
  c_->held_ = t;
  return c_->refresh();
}

Status CdxImpl::readExact(File& f, uint64_t off, void* buf, size_t n, const std::string& what) {
  size_t got = 0;
  if (auto st = f.read(off, buf, n, &got); !st.ok()) return st;
  if (got != n)
    return Status::Corruption(f.path() + ": " + what + " at " + hex(off) + " lies beyond the end of the file");
  return Status::OK();
}

// One read, no lock: whether the cache still describes the file (see readCall). Where the file
// system offers a view of the header that shows other processes' writes at once, the read is a
// look at memory; otherwise a pread.
bool CdxImpl::peekCurrent() {
  if (!valid_ || txn_) return false;
  if (moveChecked_) return true;
  uint8_t b[8];
  if (!readHeadView(b)) {
    size_t got = 0;
    if (!file_->read(4, b, 8, &got).ok() || got != 8) return false;
  }
  const bool current = getLE32(b) == free_ && getBE32(b + 4) == counter_;
  moveChecked_ = current && moveDepth_ > 0;
  return current;
}

// Offsets 4 to 11 of the header (free-list head and change counter) out of the view of the first
// page, where the file system gives one; false when the caller has to read the file.
bool CdxImpl::readHeadView(uint8_t* b) {
  if (!headTried_) {
    headTried_ = true;
    head_ = file_->viewHead(kPageSize);
  }
  return head_ && file_->readView(4, b, 8);
}

Status CdxImpl::cacheMiss() {
  missed_ = true;
  return Status::Locked(path_ + ": page not cached");
}

void CdxImpl::dropCache() {
  valid_ = false;
  moveChecked_ = false;
  cursor_ = Cursor();
  nodes_.clear();
  diskHash_.clear();
  written_.clear();
  hdrs_.clear();
  tags_.reset();
  overlay_.clear();
}

// Re-validates the cache against the file header; replays a journal a dead writer left.
Status CdxImpl::refresh() {
  for (int round = 0; round < 3; ++round) {
    // Under the lock the view shows what a read would, and saves the call each change paid.
    uint8_t b[8];
    if (!readHeadView(b))
      if (auto st = readExact(*file_, 4, b, 8, "header"); !st.ok()) return st;
    uint32_t fr = getLE32(b), cnt = getBE32(b + 4);
    if (valid_ && fr == free_ && cnt == counter_) return Status::OK();
    dropCache();
    if (auto st = file_->size(&fileSize_); !st.ok()) return st;
    PageImages pages;
    JournalRecord rec;
    uint64_t cutTo = 0;
    if (auto st = readJournal(cnt, &pages, &rec, &cutTo); !st.ok()) return st;
    if (pages.empty() && (cutTo == 0 || ro_)) {
      free_ = fr;
      counter_ = cnt;
      valid_ = true;
      return Status::OK();
    }
    if (ro_) {
      for (auto& [off, img] : pages) overlay_[off] = img;
      free_ = fr;
      counter_ = cnt;
      // Header fields as the finished change leaves them.
      if (overlay_.count(0)) {
        free_ = getLE32(overlay_[0].data() + 4);
        counter_ = getBE32(overlay_[0].data() + 8);
      }
      valid_ = false;  // re-check the journal at every call until a writer finishes it
      return Status::OK();
    }
    if (held_ != LockType::kExclusive) {
      file_->unlock(kLockOffset, 1).ignoreError();
      if (auto st = file_->lock(kLockOffset, 1, LockType::kExclusive, true); !st.ok()) {
        // Keep the Held guard's promise of a held lock: take the shared one back. Should even that
        // fail, the guard's unlock of a lock not held does no harm, and the caller hears `st`.
        file_->lock(kLockOffset, 1, LockType::kShared, true).ignoreError();
        return st;
      }
      held_ = LockType::kExclusive;
      continue;  // someone may have finished the journal meanwhile
    }
    if (cutTo != 0) {
      // A killed writer's pages beyond the old end: nothing points at them.
      if (auto st = file_->truncate(cutTo); !st.ok()) return st;
    }
    if (rec.present && table_)
      if (auto st = replayRecord(rec); !st.ok()) return st;
    for (auto& [off, img] : pages)
      if (auto st = file_->write(off, img.data(), kPageSize); !st.ok()) return st;
    uint8_t z[4] = {0, 0, 0, 0};
    if (auto st = jfile_->write(0, z, 4); !st.ok()) return st;
  }
  return Status::Corruption(path_ + ": journal could not be settled");
}

// Writes the journal's record unless somebody wrote other bytes there since the dead writer
// journalled it: then that write is newer, and the record stays as it is.
Status CdxImpl::replayRecord(const JournalRecord& rec) {
  std::vector<uint8_t> now(rec.after.size());
  size_t got = 0;
  if (auto st = table_->read(rec.offset, now.data(), now.size(), &got); !st.ok()) return st;
  if (got == now.size() && now == rec.after) return Status::OK();
  bool old = rec.beforeLen == 0
                 ? got == 0 || (got == 1 && now[0] == 0x1A)
                 : got >= rec.beforeLen && journalHash(rec.magic, now.data(), rec.beforeLen) == rec.beforeHash;
  if (!old) return Status::OK();
  return table_->write(rec.offset, rec.after.data(), rec.after.size());
}

// Fills *pages with the journal's images when it holds a finished record that belongs to the
// file as it stands (change counter before or after that change).
Status CdxImpl::readJournal(uint32_t counter, PageImages* pages, JournalRecord* record, uint64_t* cutTo) {
  pages->clear();
  if (record) *record = JournalRecord();
  if (cutTo) *cutTo = 0;
  if (!jfile_) {
    if (!fs_.exists(jpath_)) return Status::OK();
    FileOpenOptions o;
    o.readOnly = ro_;
    auto j = fs_.open(jpath_, o);
    if (!j.ok()) return j.status().isNotFound() ? Status::OK() : j.status();
    jfile_ = std::move(*j);
  }
  uint8_t head[kJournalHead];
  size_t got = 0;
  if (auto st = jfile_->read(0, head, kJournalHead, &got); !st.ok()) return st;
  if (got == kJournalHead && getLE32(head) == kJournalIntent) {
    uint64_t oldEof = uint64_t{getLE32(head + 16)} | uint64_t{getLE32(head + 20)} << 32;
    if (cutTo && getLE32(head + 8) == counter && oldEof >= kHeaderSize + kPageSize && oldEof % kPageSize == 0 &&
        oldEof < fileSize_)
      *cutTo = oldEof;
    return Status::OK();
  }
  const uint32_t magic = getLE32(head);
  if (got < kJournalHead ||
      (magic != kJournalPages && magic != kJournalPagesRecord && magic != kJournalMagicV1 && magic != kJournalMagicV2))
    return Status::OK();
  const bool withRecord = magic == kJournalPagesRecord || magic == kJournalMagicV2;
  uint32_t n = getLE32(head + 4), cBefore = getLE32(head + 8), cAfter = getLE32(head + 12);
  uint64_t sum = 0;
  std::memcpy(&sum, head + 16, 8);
  uint64_t jsize = 0;
  if (auto st = jfile_->size(&jsize); !st.ok()) return st;
  if (n == 0 || jsize < kJournalHead + kPageSize || n > (jsize - kJournalHead - kPageSize) / kJournalRecord)
    return Status::OK();
  if (counter != cBefore && counter != cAfter) return Status::OK();
  std::vector<uint8_t> body(kPageSize + n * kJournalRecord + (withRecord ? kJournalRecordHead : 0));
  if (auto st = jfile_->read(kJournalHead, body.data(), body.size(), &got); !st.ok()) return st;
  if (got != body.size()) return Status::OK();
  JournalRecord jr;
  jr.magic = magic;
  if (withRecord) {
    const uint8_t* r = body.data() + body.size() - kJournalRecordHead;
    jr.offset = uint64_t{getLE32(r)} | uint64_t{getLE32(r + 4)} << 32;
    jr.beforeLen = getLE32(r + 8);
    uint32_t afterLen = getLE32(r + 12);
    std::memcpy(&jr.beforeHash, r + 16, 8);
    if (afterLen > 0) {
      if (afterLen > jsize - body.size() - kJournalHead) return Status::OK();
      jr.present = true;
      jr.after.resize(afterLen);
      if (auto st = jfile_->read(kJournalHead + body.size(), jr.after.data(), afterLen, &got); !st.ok()) return st;
      if (got != afterLen) return Status::OK();
      body.insert(body.end(), jr.after.begin(), jr.after.end());
    }
  }
  if (journalHash(magic, body.data(), body.size(), journalHash(magic, head + 4, 12)) != sum) return Status::OK();
  const uint8_t* before0 = body.data();
  const uint8_t* recs = body.data() + kPageSize;
  if (getLE32(recs) != 0) return Status::OK();
  const uint8_t* after0 = recs + 12;
  uint8_t now0[kPageSize];
  if (auto st = readExact(*file_, 0, now0, kPageSize, "header"); !st.ok()) return st;
  bool headerDone = std::memcmp(now0, after0, kPageSize) == 0;
  if (!headerDone)
    for (size_t i = 0; i < kPageSize; ++i)
      if (now0[i] != before0[i] && now0[i] != after0[i]) return Status::OK();
  PageImages out;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = recs + i * kJournalRecord;
    uint32_t off = getLE32(r);
    if (off % kPageSize != 0) return Status::OK();
    if (!headerDone && off != 0) {
      uint64_t beforeHash;
      std::memcpy(&beforeHash, r + 4, 8);
      uint8_t now[kPageSize];
      if (!file_->read(off, now, kPageSize, &got).ok() || got != kPageSize) return Status::OK();
      if (std::memcmp(now, r + 12, kPageSize) != 0 && journalHash(magic, now, kPageSize) != beforeHash)
        return Status::OK();
    }
    std::array<uint8_t, kPageSize> img;
    std::memcpy(img.data(), r + 12, kPageSize);
    out.emplace_back(off, img);
  }
  *pages = std::move(out);
  if (record) *record = std::move(jr);
  return Status::OK();
}

Status CdxImpl::readPage(uint32_t off, uint8_t* buf, const std::string& tree) {
  if (cacheOnly_) return cacheMiss();
  if (off % kPageSize != 0 || off < kHeaderSize || off + uint64_t(kPageSize) > fileSize_) {
    if (auto it = overlay_.find(off); it != overlay_.end() && off % kPageSize == 0 && off >= kHeaderSize) {
      std::memcpy(buf, it->second.data(), kPageSize);
      return Status::OK();
    }
    return Status::Corruption(path_ + ": tag " + tree + ": page pointer " + hex(off) + " is not a page of the file");
  }
  if (auto it = overlay_.find(off); it != overlay_.end()) {
    std::memcpy(buf, it->second.data(), kPageSize);
    return Status::OK();
  }
  return readExact(*file_, off, buf, kPageSize, "page");
}

// A tree page as it stands in the current transaction, the cache or the file.
Result<PagePtr> CdxImpl::node(uint32_t off, int keyLen, const std::string& tree) {
  if (txn_) {
    auto it = txn_->dirty.find(off);
    if (it != txn_->dirty.end()) return PagePtr(it->second);
    if (txn_->freed.count(off))
      return Status::Corruption(path_ + ": tag " + tree + ": page " + hex(off) + " is referenced after being freed");
  }
  auto it = nodes_.find(off);
  if (it != nodes_.end() && it->second->keyLen == keyLen) return it->second;
  uint8_t buf[kPageSize];
  if (auto st = readPage(off, buf, tree); !st.ok()) return st;
  auto n = std::make_shared<Node>();
  std::string why;
  diskHash_[off] = wordHash(buf, kPageSize);
  if (!decodePage(buf, off, keyLen, n.get(), &why))
    return Status::Corruption(path_ + ": tag " + tree + ": page " + hex(off) + ": " + why);
  if (nodes_.size() >= kMaxCachedNodes) nodes_.clear();
  nodes_[off] = n;
  return PagePtr(n);
}

Result<const std::vector<uint8_t>*> CdxImpl::header(uint32_t off) {
  if (txn_) {
    auto it = txn_->hdrs.find(off);
    if (it != txn_->hdrs.end()) return &it->second;
  }
  auto it = hdrs_.find(off);
  if (it != hdrs_.end()) return &it->second;
  if (cacheOnly_) return cacheMiss();
  if (off % kPageSize != 0 || off + uint64_t(kHeaderSize) > std::max<uint64_t>(fileSize_, overlayEnd()))
    return Status::Corruption(path_ + ": tag header " + hex(off) + " is not inside the file");
  std::vector<uint8_t> h(kHeaderSize);
  for (uint32_t half = 0; half < 2; ++half) {
    uint32_t p = off + half * kPageSize;
    if (auto ov = overlay_.find(p); ov != overlay_.end()) {
      std::memcpy(h.data() + half * kPageSize, ov->second.data(), kPageSize);
    } else if (auto st = readExact(*file_, p, h.data() + half * kPageSize, kPageSize, "header"); !st.ok()) {
      return st;
    }
  }
  return &(hdrs_[off] = std::move(h));
}

Status CdxImpl::writeEmpty() {
  std::vector<uint8_t> buf(kHeaderSize + kPageSize, 0);
  initHeader(buf.data(), kHeaderSize, kDirKeyLen, 0xE0, "");
  putLE32(buf.data(), kHeaderSize);
  Node root;
  root.type = kTypeRoot | kTypeLeaf;
  root.keyLen = kDirKeyLen;
  encodePage(root, buf.data() + kHeaderSize);
  if (auto st = file_->lock(kLockOffset, 1, LockType::kExclusive, true); !st.ok()) return st;
  // Continue the old file's change counter so that handles still open on it drop their caches.
  uint8_t old[12];
  size_t got = 0;
  if (file_->read(0, old, sizeof old, &got).ok() && got == sizeof old) putBE32(buf.data() + 8, getBE32(old + 8) + 1);
  // Cut to the new size rather than to nothing: another handle may be looking at the first page
  // through a view of it, which must not lose its page.
  Status st = file_->truncate(buf.size());
  if (st.ok()) st = file_->write(0, buf.data(), buf.size());
  if (st.ok() && fs_.exists(jpath_)) {
    auto j = fs_.open(jpath_, FileOpenOptions{});
    if (j.ok()) {
      uint8_t z[4] = {0, 0, 0, 0};
      st = (*j)->write(0, z, 4);
    }
  }
  file_->unlock(kLockOffset, 1).ignoreError();
  return st;
}

Result<bool> CdxImpl::journalPending() {
  Held h(this);
  if (auto st = h.acquire(LockType::kShared); !st.ok()) return st;
  return !overlay_.empty();
}

Status CdxImpl::writeOp(const std::function<Status(Txn&)>& body) {
  if (ro_) return Status::ReadOnly(path_ + ": index opened read-only");
  Held h(this);
  if (auto st = h.acquire(LockType::kExclusive); !st.ok()) return st;
  Txn tx;
  tx.freeHead = free_;
  tx.oldEof = tx.eof = (fileSize_ + kPageSize - 1) / kPageSize * kPageSize;
  txn_ = &tx;
  Status st = body(tx);
  if (st.ok() && (!tx.dirty.empty() || !tx.freed.empty() || !tx.hdrs.empty() || tx.record)) st = commit(tx);
  txn_ = nullptr;
  return st;
}

std::vector<uint8_t>& CdxImpl::txHeader(Txn& tx, uint32_t off) {
  auto it = tx.hdrs.find(off);
  if (it != tx.hdrs.end()) return it->second;
  auto h = header(off);
  static std::vector<uint8_t> empty;
  if (!h.ok()) return empty;
  return tx.hdrs[off] = **h;
}

Result<Node*> CdxImpl::edit(Txn& tx, uint32_t off, const Tree& t) {
  auto it = tx.dirty.find(off);
  if (it != tx.dirty.end()) return it->second.get();
  // A cached page nobody else holds is taken out of the cache and changed itself rather than
  // copied: the commit puts it back, and should the change fail it is read again from the file,
  // which the change has not touched.
  if (auto c = nodes_.find(off); c != nodes_.end() && c->second->keyLen == t.keyLen && c->second.use_count() == 1) {
    auto own = std::const_pointer_cast<Node>(std::move(c->second));
    nodes_.erase(c);
    Node* p = own.get();
    keepBefore(tx, off, *p);
    tx.dirty[off] = std::move(own);
    return p;
  }
  auto n = node(off, t.keyLen, t.name);
  if (!n.ok()) return n.status();
  auto copy = std::make_shared<Node>(**n);
  Node* p = copy.get();
  keepBefore(tx, off, *p);
  tx.dirty[off] = std::move(copy);
  return p;
}

void CdxImpl::keepBefore(Txn& tx, uint32_t off, const Node& n) {
  if (!n.imageValid && !n.imageRead) return;
  auto h = diskHash_.find(off);
  if (h == diskHash_.end()) return;
  // A page this handle wrote last is known already, without hashing the image again.
  if (auto w = written_.find(off); w != written_.end() && w->second.hash == h->second) return;
  if (wordHash(n.image.data(), kPageSize) != h->second) return;
  tx.before.emplace(off, n.image);
}

Result<uint32_t> CdxImpl::alloc(Txn& tx, const Tree& t) {
  uint32_t off;
  if (tx.freeHead != 0) {
    off = tx.freeHead;
    if (off % kPageSize != 0 || off < kHeaderSize || off >= tx.eof || tx.dirty.count(off) || tx.hdrs.count(off))
      return Status::Corruption(path_ + ": free list points to " + hex(off));
    if (auto it = tx.freed.find(off); it != tx.freed.end()) {
      tx.freeHead = it->second;
      tx.freed.erase(it);
    } else {
      uint8_t buf[kPageSize];
      if (auto st = readPage(off, buf, t.name); !st.ok()) return st;
      diskHash_[off] = wordHash(buf, kPageSize);
      tx.freeHead = getLE32(buf);
    }
  } else {
    off = static_cast<uint32_t>(tx.eof);
    if (tx.eof + kPageSize > 0xFFFFFE00u) return Status::NoSpace(path_ + ": index file reached its size limit");
    tx.eof += kPageSize;
  }
  auto n = std::make_shared<Node>();
  n->off = off;
  n->keyLen = t.keyLen;
  tx.dirty[off] = std::move(n);
  return off;
}

void CdxImpl::freePage(Txn& tx, uint32_t off) {
  tx.dirty.erase(off);
  tx.freed[off] = tx.freeHead;
  tx.freeHead = off;
}

// Hash of a page as the file holds it now (before the change being committed).
Result<uint64_t> CdxImpl::beforeHash(uint32_t off) {
  if (auto it = diskHash_.find(off); it != diskHash_.end()) return it->second;
  if (off < kHeaderSize) {
    auto h = hdrs_.find(0);
    if (h != hdrs_.end()) return diskHash_[off] = wordHash(h->second.data() + off, kPageSize);
  }
  for (const auto& [hoff, bytes] : hdrs_)
    if (off == hoff || off == hoff + kPageSize)
      return diskHash_[off] = wordHash(bytes.data() + (off - hoff), kPageSize);
  uint8_t buf[kPageSize];
  if (auto st = readExact(*file_, off, buf, kPageSize, "page"); !st.ok()) return st;
  return diskHash_[off] = wordHash(buf, kPageSize);
}

// Writes the pages beyond the old end (fresh) or those inside it, adjacent ones in one call.
Status CdxImpl::writeRuns(bool fresh, uint64_t oldEof) {
  const size_t n = out_.size();
  for (size_t i = 0; i < n;) {
    const uint32_t off = out_[i].off;
    if (off == 0 || (off >= oldEof) != fresh) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < n && out_[end].off == out_[end - 1].off + kPageSize && (out_[end].off >= oldEof) == fresh) ++end;
    Status st;
    if (end == i + 1) {
      st = file_->write(off, out_[i].img, kPageSize);
    } else {
      runBuf_.resize((end - i) * kPageSize);
      for (size_t k = i; k < end; ++k) std::memcpy(runBuf_.data() + (k - i) * kPageSize, out_[k].img, kPageSize);
      st = file_->write(off, runBuf_.data(), runBuf_.size());
    }
    if (!st.ok()) return st;
    i = end;
  }
  return Status::OK();
}

// The head of a journal's table record: where, how long before and after, the hash of before.
static void putRecordHead(uint8_t* at, uint64_t offset, size_t beforeLen, size_t afterLen, uint64_t beforeHash) {
  putLE32(at, static_cast<uint32_t>(offset));
  putLE32(at + 4, static_cast<uint32_t>(offset >> 32));
  putLE32(at + 8, static_cast<uint32_t>(beforeLen));
  putLE32(at + 12, static_cast<uint32_t>(afterLen));
  std::memcpy(at + 16, &beforeHash, 8);
}

Status CdxImpl::commit(Txn& tx) {
  auto& h0 = txHeader(tx, 0);
  if (h0.empty()) return Status::Corruption(path_ + ": header unreadable");
  putLE32(h0.data() + 4, tx.freeHead);
  uint32_t newCounter = counter_ + 1;
  putBE32(h0.data() + 8, newCounter);

  // The page images in offset order. The buffers live on across commits, so that a change
  // allocates nothing for its pages and its journal once the first ones have grown.
  out_.clear();
  auto image = [&](uint32_t off) -> uint8_t* {
    if (out_.size() == pageStore_.size()) pageStore_.push_back(std::make_unique<std::array<uint8_t, kPageSize>>());
    uint8_t* img = pageStore_[out_.size()]->data();
    out_.push_back(PageOut{off, 0, img});
    return img;
  };
  for (auto& [off, n] : tx.dirty) {
    n->off = off;
    if (!encodePage(*n, image(off)))
      return Status::Corruption(path_ + ": internal error: page " + hex(off) + " overflows");
  }
  for (auto& [off, next] : tx.freed) {
    uint8_t* img = image(off);
    std::memset(img, 0, kPageSize);
    putLE32(img, next);
  }
  for (auto& [off, h] : tx.hdrs) {
    auto orig = hdrs_.find(off);
    for (uint32_t half = 0; half < 2; ++half) {
      const uint8_t* now = h.data() + half * kPageSize;
      if (!tx.newHdrs.count(off) && orig != hdrs_.end() &&
          std::memcmp(orig->second.data() + half * kPageSize, now, kPageSize) == 0 && !(off == 0 && half == 0))
        continue;
      std::memcpy(image(off + half * kPageSize), now, kPageSize);
      // The cached header is the file's while the counter stands (its hash is taken from it too).
      if (!tx.newHdrs.count(off) && orig != hdrs_.end() && orig->second.size() >= (half + 1) * kPageSize) {
        auto& b = tx.before[off + half * kPageSize];
        std::memcpy(b.data(), orig->second.data() + half * kPageSize, kPageSize);
      }
    }
  }
  // A page named twice keeps its last image, as the headers come last.
  std::stable_sort(out_.begin(), out_.end(), [](const PageOut& a, const PageOut& b) { return a.off < b.off; });
  for (size_t i = 1; i < out_.size();) {
    if (out_[i].off == out_[i - 1].off) {
      std::memcpy(out_[i - 1].img, out_[i].img, kPageSize);
      out_.erase(out_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  if (out_.empty() || out_[0].off != 0) return Status::Corruption(path_ + ": internal error: header page not written");

  // Any failure from here on leaves the cache unusable and the journal to be looked at.
  valid_ = false;
  moveChecked_ = false;
  cursor_ = Cursor();
  if (!jfile_) {
    FileOpenOptions o;
    o.create = true;
    auto jf = fs_.open(jpath_, o);
    if (!jf.ok()) return jf.status();
    jfile_ = std::move(*jf);
  }
  if (tx.eof > tx.oldEof && fileSize_ <= tx.oldEof) {
    uint8_t intent[kJournalHead] = {};
    putLE32(intent, kJournalIntent);
    putLE32(intent + 8, counter_);
    putLE32(intent + 16, static_cast<uint32_t>(tx.oldEof));
    putLE32(intent + 20, static_cast<uint32_t>(tx.oldEof >> 32));
    if (auto st = jfile_->write(0, intent, sizeof intent); !st.ok()) return st;
  }
  // Until the journal lands nothing points at pages beyond the old end: a failure cuts them off
  // again at once (the intent would have the next writer do it).
  const bool grows = tx.eof > tx.oldEof && fileSize_ <= tx.oldEof;
  auto dropNewPages = [&] {
    if (grows) file_->truncate(tx.oldEof).ignoreError();
  };
  if (auto st = writeRuns(true, tx.oldEof); !st.ok()) {
    dropNewPages();
    return st;
  }

  auto orig0 = hdrs_.find(0);
  if (orig0 == hdrs_.end()) return Status::Corruption(path_ + ": internal error: header page not loaded");
  // The checksum is taken over the journal once it is assembled, in the two pieces a reader
  // takes it in (the counters, then everything from the header page on).
  uint32_t n = 0;
  for (const auto& pg : out_) n += pg.off < tx.oldEof ? 1 : 0;
  const RecordImage* rec = tx.record;
  std::vector<uint8_t>& j = jbuf_;
  j.resize(kJournalHead + kPageSize + n * kJournalRecord + (rec ? kJournalRecordHead + rec->after.size() : 0));
  putLE32(j.data() + 4, n);
  putLE32(j.data() + 8, counter_);
  putLE32(j.data() + 12, newCounter);
  std::memcpy(j.data() + kJournalHead, orig0->second.data(), kPageSize);
  uint8_t* at = j.data() + kJournalHead + kPageSize;
  for (auto& pg : out_) {
    pg.hash = wordHash(pg.img, kPageSize);
    if (pg.off >= tx.oldEof) continue;
    auto bh = beforeHash(pg.off);
    if (!bh.ok()) return bh.status();
    putLE32(at, pg.off);
    std::memcpy(at + 4, &*bh, 8);
    std::memcpy(at + 12, pg.img, kPageSize);
    at += kJournalRecord;
  }
  if (rec) {
    const uint64_t recordBefore = wordHash(reinterpret_cast<const uint8_t*>(rec->before.data()), rec->before.size());
    putRecordHead(at, rec->offset, rec->before.size(), rec->after.size(), recordBefore);
    at += kJournalRecordHead;
    if (!rec->after.empty()) std::memcpy(at, rec->after.data(), rec->after.size());
  }
  const uint64_t sum = wordHash(j.data() + kJournalHead, j.size() - kJournalHead, wordHash(j.data() + 4, 12));
  std::memcpy(j.data() + 16, &sum, 8);
  putLE32(j.data(), rec ? kJournalPagesRecord : kJournalPages);
  // The old contents of the pages inside the file, for the way back should a write below fail.
  oldImgs_.resize(out_.size());
  for (size_t i = 0; i < out_.size(); ++i) {
    const uint32_t off = out_[i].off;
    if (off == 0 || off >= tx.oldEof) continue;
    if (auto b = tx.before.find(off); b != tx.before.end()) {
      std::memcpy(oldImgs_[i].data(), b->second.data(), kPageSize);
      continue;
    }
    if (auto w = written_.find(off); w != written_.end()) {
      if (auto d = diskHash_.find(off); d != diskHash_.end() && d->second == w->second.hash) {
        std::memcpy(oldImgs_[i].data(), w->second.bytes.data(), kPageSize);
        continue;
      }
    }
    size_t got = 0;  // a file whose length is no whole number of pages ends inside its last one
    if (auto st = file_->read(off, oldImgs_[i].data(), kPageSize, &got); !st.ok()) return st;
    std::memset(oldImgs_[i].data() + got, 0, kPageSize - got);
  }
  if (auto st = jfile_->write(0, j.data(), j.size()); !st.ok()) {
    // A write that reports an error may still have landed whole: the journal must not ask the
    // next writer to finish a change its caller hears was refused.
    const uint8_t z[4] = {0, 0, 0, 0};
    jfile_->write(0, z, 4).ignoreError();
    dropNewPages();
    return st;
  }

  // The caller hears of any failure from here on and reports the change as refused, so it must
  // not land later either: a journal left as it is would be finished by the next writer.
  Status st;
  if (rec) st = table_->write(rec->offset, rec->after.data(), rec->after.size());
  if (st.ok()) st = file_->write(0, out_[0].img, kPageSize);
  if (st.ok()) st = writeRuns(false, tx.oldEof);
  uint8_t z[4] = {0, 0, 0, 0};
  if (st.ok()) st = jfile_->write(0, z, 4);
  if (!st.ok()) {
    rollBack(tx, newCounter, orig0->second.data()).ignoreError();
    return st;
  }

  if (written_.size() > 1024) written_.clear();  // half a megabyte at most
  for (const auto& pg : out_) {
    diskHash_[pg.off] = pg.hash;
    Written& w = written_[pg.off];
    w.hash = pg.hash;
    std::memcpy(w.bytes.data(), pg.img, kPageSize);
  }
  for (auto& [off, nd] : tx.dirty) {
    if (nodes_.size() >= kMaxCachedNodes) nodes_.clear();
    nodes_[off] = nd;
  }
  for (auto& [off, next] : tx.freed) nodes_.erase(off);
  for (auto& [off, h] : tx.hdrs) hdrs_[off] = std::move(h);
  if (tx.tagsChanged) tags_.reset();
  free_ = tx.freeHead;
  counter_ = newCounter;
  fileSize_ = std::max<uint64_t>(fileSize_, tx.eof);
  valid_ = true;
  return Status::OK();
}

// Takes back a change whose journal was written but not all of whose writes landed. First the
// journal is turned round: the old images become the ones to write, its counters run from the
// new back to the old, and the record's old bytes replace its new ones. It stays a journal as any
// writer replays it, so should the way back fail half way too (the disk keeps failing), the next
// writer finishes the way back rather than the refused change. Then the record, the header and
// the pages get their old bytes, the file its old end, and the magic is cleared.
Status CdxImpl::rollBack(const Txn& tx, uint32_t newCounter, const uint8_t* oldHeader) {
  const RecordImage* rec = tx.record && !tx.record->before.empty() ? tx.record : nullptr;
  uint32_t n = 0;
  for (const auto& pg : out_) n += pg.off < tx.oldEof ? 1 : 0;
  std::vector<uint8_t>& j = jbuf_;
  j.assign(kJournalHead + kPageSize + n * kJournalRecord + (rec ? kJournalRecordHead + rec->before.size() : 0), 0);
  putLE32(j.data() + 4, n);
  putLE32(j.data() + 8, newCounter);
  putLE32(j.data() + 12, counter_);
  std::memcpy(j.data() + kJournalHead, out_[0].img, kPageSize);
  uint8_t* at = j.data() + kJournalHead + kPageSize;
  for (size_t i = 0; i < out_.size(); ++i) {
    const PageOut& pg = out_[i];
    if (pg.off >= tx.oldEof) continue;
    putLE32(at, pg.off);
    std::memcpy(at + 4, &pg.hash, 8);
    std::memcpy(at + 12, pg.off == 0 ? oldHeader : oldImgs_[i].data(), kPageSize);
    at += kJournalRecord;
  }
  if (rec) {
    putRecordHead(at, rec->offset, rec->after.size(), rec->before.size(),
                  wordHash(reinterpret_cast<const uint8_t*>(rec->after.data()), rec->after.size()));
    std::memcpy(at + kJournalRecordHead, rec->before.data(), rec->before.size());
  }
  const uint64_t sum = wordHash(j.data() + kJournalHead, j.size() - kJournalHead, wordHash(j.data() + 4, 12));
  std::memcpy(j.data() + 16, &sum, 8);
  putLE32(j.data(), rec ? kJournalPagesRecord : kJournalPages);
  if (auto st = jfile_->write(0, j.data(), j.size()); !st.ok()) return st;

  // Pages the change added beyond the old end are held by nothing in the old state. Cut first:
  // a disk that refuses the writes below usually still lets a file shrink, and the turned
  // journal cannot say where the file ended.
  if (tx.eof > tx.oldEof && fileSize_ <= tx.oldEof)
    if (auto st = file_->truncate(tx.oldEof); !st.ok()) return st;
  if (rec)
    if (auto st = table_->write(rec->offset, rec->before.data(), rec->before.size()); !st.ok()) return st;
  if (auto st = file_->write(0, oldHeader, kPageSize); !st.ok()) return st;
  for (size_t i = 0; i < out_.size(); ++i) {
    const uint32_t off = out_[i].off;
    if (off == 0 || off >= tx.oldEof) continue;
    if (auto st = file_->write(off, oldImgs_[i].data(), kPageSize); !st.ok()) return st;
  }
  uint8_t z[4] = {0, 0, 0, 0};
  return jfile_->write(0, z, 4);
}

}  // namespace zentor::dbf::cdx::detail
