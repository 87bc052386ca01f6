// Internal: the state of one open CDX file, shared by the files that implement it.
//
// The index is kept apart in layers, so that the crash-safety reasoning lives in one place and the
// tree code can be read without it:
//   cdx.cpp         the public calls, the tag directory, and the read-only walks over the trees;
//   cdx_pager.cpp   page cache, locking, transactions and the journal (writing and replaying it);
//                   the only code that writes to the index or the table file;
//   cdx_tree.cpp    the one descent every read and edit goes down, and the edits that keep a
//                   tree balanced;
//   cdx_build.cpp   building a whole tree from sorted entries (new tag, reindex, pack);
//   cdx_check.cpp   bounded walks, the structural check and leak reclaiming.
// The tree code never writes: it changes copies of pages in the transaction (Txn) and the pager
// journals and writes them on commit.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/strings.h"
#include "cdx.h"
#include "cdx_page.h"
#include "dbf/collation.h"

namespace zentor::dbf::cdx::detail {

inline constexpr uint64_t kLockOffset = 0x7FFFFFFE;
inline constexpr uint32_t kJournalIntent = 0x304A435Au;       // "ZCJ0", the file is about to grow
inline constexpr uint32_t kJournalMagicV1 = 0x314A435Au;      // "ZCJ1", pages only, FNV-1a (read only)
inline constexpr uint32_t kJournalMagicV2 = 0x324A435Au;      // "ZCJ2", pages and a record, FNV-1a (read only)
inline constexpr uint32_t kJournalPages = 0x334A435Au;        // "ZCJ3", pages only
inline constexpr uint32_t kJournalPagesRecord = 0x344A435Au;  // "ZCJ4", pages and a table record
inline constexpr size_t kJournalRecordHead = 8 + 4 + 4 + 8;
inline constexpr size_t kJournalHead = 24;
inline constexpr size_t kJournalRecord = 4 + 8 + kPageSize;
inline constexpr size_t kMaxCachedNodes = 16384;
inline constexpr int kMaxDepth = 40;
inline constexpr size_t kMaxProblemsPerTree = 50;
inline constexpr int kDirKeyLen = 10;

std::string hex(uint64_t v);

inline constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ULL;

// FNV-1a, byte after byte: the checksum and page hashes of the journals earlier versions wrote
// ("ZCJ1", "ZCJ2"), which a writer killed before the update may have left to finish.
inline uint64_t fnv1aStep(uint64_t h, uint8_t b) { return (h ^ b) * kFnvPrime; }

inline uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h = kFnvBasis) {
  for (size_t i = 0; i < n; ++i) h = fnv1aStep(h, p[i]);
  return h;
}

// The hash of the journals and of the page contents the cache vouches for, from "ZCJ3" on: eight
// bytes per multiplication where FNV-1a takes one (a change of an append with five tags hashes
// some four kilobytes, and FNV-1a's chain was a sixth of the append's time). The rotation brings
// the well-mixed high bits down, so every input bit reaches every bit of the result; the tail
// goes byte by byte. Hashing a buffer in pieces differs from hashing it whole, so writer and
// reader cut it alike.
inline constexpr uint64_t kWordHashFactor = 0x9E3779B97F4A7C15ULL;
inline uint64_t wordHash(const uint8_t* p, size_t n, uint64_t h = kFnvBasis) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kWordHashFactor;
    h = h << 29 | h >> 35;
  }
  for (; i < n; ++i) h = fnv1aStep(h, p[i]);
  return (h ^ n) * kWordHashFactor;
}

// The hash a journal of the given magic uses.
inline uint64_t journalHash(uint32_t magic, const uint8_t* p, size_t n, uint64_t h = kFnvBasis) {
  return magic == kJournalMagicV1 || magic == kJournalMagicV2 ? fnv1a(p, n, h) : wordHash(p, n, h);
}

// A key cut or blank-padded to the key length.
std::string normKey(std::string_view k, int keyLen);

// What a descent looks for: the first entry whose key is not below `key` (kKeyGE), the first
// entry not before (kEntryGE) or after (kEntryGT) the entry (key, rec), or the tree's first or
// last leaf (kFirst, kLast; key and rec unused).
enum class Mode { kKeyGE, kEntryGE, kEntryGT, kFirst, kLast };
struct Target {
  std::string_view key;
  uint32_t rec = 0;
  Mode mode = Mode::kEntryGE;
};

// True when the entry sorts before the target.
inline bool before(std::string_view ek, uint32_t er, const Target& t) {
  int c = collateCompare(ek.substr(0, std::min(ek.size(), t.key.size())), t.key);
  if (c == 0 && ek.size() < t.key.size()) c = -1;
  if (c != 0) return c < 0;
  switch (t.mode) {
    case Mode::kKeyGE:
      return false;
    case Mode::kEntryGE:
      return er < t.rec;
    case Mode::kEntryGT:
      return er <= t.rec;
    case Mode::kFirst:
      return false;
    case Mode::kLast:
      return true;
  }
  return false;
}

inline size_t lowerIndex(const Node& n, const Target& t) {
  size_t lo = 0, hi = n.count();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (before(n.key(mid), n.recs[mid], t))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

struct Tree {
  uint32_t hdr = 0;  // offset of the 1024-byte header that holds the root
  int keyLen = 0;
  std::string name;  // for messages
};

struct TagRec {
  TagInfo info;
  uint32_t hdr = 0;
  Tree tree;  // the same, as the walks take it
};

using PagePtr = std::shared_ptr<const Node>;

// A position in a tree: a leaf and an index into it (idx == count: after the leaf's last entry).
struct Pos {
  PagePtr leaf;
  size_t idx = 0;
};

// The interior pages a descent passed, top down, each with the index of the child it took.
using Path = std::vector<std::pair<uint32_t, size_t>>;

struct Txn {
  std::map<uint32_t, std::shared_ptr<Node>> dirty;
  std::map<uint32_t, std::vector<uint8_t>> hdrs;  // 1024-byte headers as they will be
  std::set<uint32_t> newHdrs;
  std::map<uint32_t, uint32_t> freed;  // page -> next pointer it will hold
  uint32_t freeHead = 0;
  uint64_t eof = 0, oldEof = 0;
  bool tagsChanged = false;
  const RecordImage* record = nullptr;
  // Pages as the file holds them before the change, where the cache knew them: the way back
  // after a failed write needs them, and each one known here is a read fewer (a round trip on
  // a share).
  std::map<uint32_t, std::array<uint8_t, kPageSize>> before;
};

// The table record a journal carries.
struct JournalRecord {
  bool present = false;
  uint32_t magic = 0;  // of the journal it came from, which says how beforeHash was taken
  uint64_t offset = 0;
  uint32_t beforeLen = 0;
  uint64_t beforeHash = 0;
  std::vector<uint8_t> after;
};

using PageImages = std::vector<std::pair<uint32_t, std::array<uint8_t, kPageSize>>>;

// Pages one walk has met. A walk over a sound tree meets every page at most once; meeting one
// again means a sibling or child pointer leads back, and the walk would never end. The number
// of pages the file can hold bounds every walk as well.
// Most walks meet a handful of pages, so the first few are kept without allocating.
class PageSet {
 public:
  bool insert(uint32_t off) {
    for (size_t i = 0; i < std::min(n_, few_.size()); ++i)
      if (few_[i] == off) return false;
    if (n_ >= few_.size() && !many_.insert(off).second) return false;
    if (n_ < few_.size()) few_[n_] = off;
    ++n_;
    return true;
  }
  size_t size() const { return n_; }

 private:
  std::array<uint32_t, 8> few_{};
  std::set<uint32_t> many_;
  size_t n_ = 0;
};

class CdxImpl final : public CdxFile {
 public:
  CdxImpl(FileSystem& fs, std::string path, std::unique_ptr<File> f, bool ro, File* table)
      : fs_(fs), path_(std::move(path)), jpath_(journalPath(path_)), file_(std::move(f)), table_(table), ro_(ro) {}

  const std::string& path() const override { return path_; }

  // cdx.cpp
  Status validateOnOpen();
  Result<std::vector<TagInfo>> tags() override;
  Result<std::optional<Entry>> lowerBound(int tag, std::string_view prefix, uint32_t minRecno) override;
  Result<std::optional<Entry>> next(int tag, const Entry& after) override;
  Result<std::optional<Entry>> prev(int tag, const Entry& before) override;
  Result<std::optional<Entry>> first(int tag) override;
  Result<std::optional<Entry>> last(int tag) override;
  Status scan(int tag, const std::function<bool(const Entry&)>& visit) override;
  void beginMove() override {
    if (moveDepth_++ == 0) moveChecked_ = false;
  }
  void endMove() override {
    if (moveDepth_ > 0 && --moveDepth_ == 0) moveChecked_ = false;
  }
  Status apply(const std::vector<KeyChange>& changes, const RecordImage* record) override;

  // cdx_pager.cpp
  Status writeEmpty();
  Result<bool> journalPending() override;
  Status sync() override {
    Status st = file_->sync();
    if (st.ok() && jfile_) st = jfile_->sync();
    return st;
  }

  // cdx_build.cpp
  Status addTagKeys(const std::string& name, const std::string& expression, int keyLength, KeyBlock entries) override;
  Status rebuildTagKeys(int tag, KeyBlock entries) override;

  // cdx_check.cpp
  Result<uint32_t> reclaimLeaked() override;
  Status check(std::vector<std::string>* problems) override;

 private:
  class Checker;

  // Holds the CDX lock for one public call.
  class Held {
   public:
    explicit Held(CdxImpl* c) : c_(c) {}
    ~Held() {
      if (locked_) c_->file_->unlock(kLockOffset, 1).ignoreError();
    }
    Status acquire(LockType t);

   private:
    CdxImpl* c_;
    bool locked_ = false;
  };

  uint64_t pageBound() const { return fileSize_ / kPageSize + 1; }

  // Runs a read call. When the change counter and free-list head read without the lock still
  // match the cache, the call runs on cached pages alone: they are a state some writer committed
  // and released, and a writer at work now has not released its change yet, so using them is the
  // same as having taken the lock a moment earlier. Only reading a page from the file needs the
  // lock (a writer may be half-way through it): a call that would read one is run again under it.
  template <class F>
  auto readCall(F&& body) -> decltype(body());
  bool peekCurrent();
  bool readHeadView(uint8_t* b);
  // The file's first page as the file system's view shows it (File::viewHead), once asked for.
  const volatile uint8_t* head_ = nullptr;
  bool headTried_ = false;
  // Set while a read call runs on the cache alone; a page or header read then fails with
  // cacheMiss() and sets missed_.
  bool cacheOnly_ = false;
  bool missed_ = false;
  // Inside a move (beginMove): whether a read of it has already found the cache current.
  int moveDepth_ = 0;
  bool moveChecked_ = false;
  Status cacheMiss();

  // ---- page cache and journal (cdx_pager.cpp) ----
  Status readExact(File& f, uint64_t off, void* buf, size_t n, const std::string& what);
  void dropCache();
  Status refresh();
  Status replayRecord(const JournalRecord& rec);
  Status rollBack(const Txn& tx, uint32_t newCounter, const uint8_t* oldHeader);
  Status readJournal(uint32_t counter, PageImages* pages, JournalRecord* record = nullptr, uint64_t* cutTo = nullptr);
  Status readPage(uint32_t off, uint8_t* buf, const std::string& tree);
  Result<PagePtr> node(uint32_t off, int keyLen, const std::string& tree);
  Result<const std::vector<uint8_t>*> header(uint32_t off);
  uint64_t overlayEnd() const { return overlay_.empty() ? 0 : overlay_.rbegin()->first + uint64_t(kPageSize); }
  Status writeOp(const std::function<Status(Txn&)>& body);
  std::vector<uint8_t>& txHeader(Txn& tx, uint32_t off);
  Result<Node*> edit(Txn& tx, uint32_t off, const Tree& t);
  // Keeps a page's image as its old contents when it is provably the file's (its hash is the one
  // last read or written there).
  void keepBefore(Txn& tx, uint32_t off, const Node& n);
  Result<uint32_t> alloc(Txn& tx, const Tree& t);
  void freePage(Txn& tx, uint32_t off);
  Result<uint64_t> beforeHash(uint32_t off);
  Status writeRuns(bool fresh, uint64_t oldEof);
  Status commit(Txn& tx);

  // ---- tag directory and reading walks (cdx.cpp) ----
  Result<uint32_t> rootOf(const Tree& t);
  Result<Tree> dirTree();
  Result<Tree> treeOf(int tag);
  // The tag's tree as the loaded directory holds it: good until the directory is read again, so
  // only within one call.
  Result<const Tree*> treeRef(int tag);
  static void initHeader(uint8_t* h, size_t size, int keyLen, uint8_t options, const std::string& expr);
  Result<bool> loadTags();
  template <class Visit>
  Status walkEntries(const Tree& t, Visit&& visit);
  Result<std::optional<Entry>> step(int tag, const Entry& from, bool forward);
  Result<std::optional<Entry>> stepFromCursor(const Tree& t, const Entry& from, bool forward, bool* used);
  Result<std::optional<Entry>> edge(int tag, bool last);
  // The entry at p (or the first after it along the right siblings), and the one before p along
  // the left siblings. Both leave the cursor on the entry they return.
  Result<std::optional<Entry>> entryAt(const Tree& t, Pos p);
  Result<std::optional<Entry>> entryBefore(const Tree& t, Pos p);
  void setCursor(const Tree& t, const PagePtr& leaf, size_t idx);

  // ---- descent and tree edits (cdx_tree.cpp) ----
  // How a descent treats a target beyond an interior page's last entry.
  enum class Beyond {
    kLastChild,  // go down the last child: the position after the tree's last entry
    kStop,       // stop: nothing at or after the target lies below (leaf() of the result is null)
  };
  Result<Pos> descend(const Tree& t, const Target& tg, Path* path, Beyond beyond);
  // Leaf and index of the first entry not before the target; idx == count only at the end.
  Result<Pos> seek(const Tree& t, const Target& tg) { return descend(t, tg, nullptr, Beyond::kLastChild); }
  Status setRoot(Txn& tx, const Tree& t, uint32_t root);
  Status insertEntry(Txn& tx, const Tree& t, const std::string& key, uint32_t rec);
  Status removeEntry(Txn& tx, const Tree& t, const std::string& key, uint32_t rec);
  static size_t chooseSplit(const Node& x, bool append);
  Status settle(Txn& tx, const Tree& t, Path& path, uint32_t off, bool append);
  Status collapseRoot(Txn& tx, const Tree& t, uint32_t off);

  // ---- bulk build (cdx_build.cpp) ----
  void freeTree(Txn& tx, const Tree& t);
  static void sortEntries(KeyBlock& entries);
  Status buildTree(Txn& tx, const Tree& t, const KeyBlock& entries);

  // ---- bounded walks (cdx_check.cpp) ----
  Status meet(PageSet& seen, const Tree& t, uint32_t off, const char* walk);
  Status outOfOrder(const Tree& t);

  FileSystem& fs_;
  std::string path_, jpath_;
  std::unique_ptr<File> file_;
  std::unique_ptr<File> jfile_;
  File* table_ = nullptr;
  bool ro_;
  LockType held_ = LockType::kShared;

  bool valid_ = false;
  uint32_t free_ = 0, counter_ = 0;
  uint64_t fileSize_ = 0;
  std::unordered_map<uint32_t, PagePtr> nodes_;
  std::unordered_map<uint32_t, uint64_t> diskHash_;  // hash of each page as last read or written
  // Pages as this handle last wrote them, with their hash: the old contents of the next change
  // of the same page while diskHash_ still holds that hash (no one else has written it since).
  struct Written {
    uint64_t hash = 0;
    std::array<uint8_t, kPageSize> bytes{};
  };
  std::unordered_map<uint32_t, Written> written_;
  std::unordered_map<uint32_t, std::vector<uint8_t>> hdrs_;
  std::optional<std::vector<TagRec>> tags_;
  std::map<uint32_t, std::array<uint8_t, kPageSize>> overlay_;
  // Buffers of commit(), kept from one commit to the next only for their capacity: the pages of a
  // change in offset order (each with its own hash, its image in pageStore_), the journal, and
  // adjacent pages joined for one write.
  struct PageOut {
    uint32_t off = 0;
    uint64_t hash = 0;
    uint8_t* img = nullptr;  // one of pageStore_
  };
  std::vector<PageOut> out_;
  std::vector<std::unique_ptr<std::array<uint8_t, kPageSize>>> pageStore_;
  std::vector<uint8_t> jbuf_, runBuf_;
  std::vector<std::array<uint8_t, kPageSize>> oldImgs_;  // beside out_: the pages' old contents
  Txn* txn_ = nullptr;
  uint32_t lastLeaf_ = 0;  // the leaf the last entryAt/entryBefore ended on, for messages

  // Where the last read call ended: the decoded leaf and the index of the entry it returned. A
  // walk asks for the neighbour of exactly that entry next, and while the change counter stands
  // the neighbour is beside it on the same leaf (or the sibling's edge): no descent, no decoding.
  // Good only for the counter it was taken at; dropCache() and commit() forget it.
  struct Cursor {
    bool valid = false;
    uint32_t hdr = 0;  // the tree
    uint32_t counter = 0;
    PagePtr leaf;
    size_t idx = 0;
  } cursor_;
};

}  // namespace zentor::dbf::cdx::detail
