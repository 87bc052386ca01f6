// Internal: one compound index file (.CDX) with its tags, as the table object uses it.
//
// Keys are code-page-850 byte strings of exactly the tag's key length (character keys padded with
// blanks); entries are ordered by key through collateCompare() and, for equal keys, by record
// number ascending. Every public operation takes the CDX file lock itself (shared for reads,
// exclusive for writes, both waiting), re-validates the page cache against the change counter,
// and releases the lock before it returns, so no lock is held between calls and another process
// may change the index between any two calls. Positions are therefore carried by value (key and
// record number), never as page pointers.
//
// Beside the index lives its write-ahead journal (journalPath(): same name, extension ".CDJ"), a
// private file other engines ignore. It lets the next opener finish or discard a change that a
// killed writer left half-written. Whoever deletes or renames an index file should treat the
// journal alike; create() resets it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/filesystem.h"
#include "dbf/status.h"
#include "dbf/table.h"

namespace zentor::dbf::cdx {

struct Entry {
  std::string key;  // keyLength bytes, code page 850
  uint32_t recno = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};

// The keys a whole tag is built from, side by side in one buffer: a string per key cost a heap
// allocation each and scattered the keys the sort and the page builder then chase.
struct KeyBlock {
  size_t keyLen = 0;
  std::string keys;  // size() keys of keyLen bytes each
  std::vector<uint32_t> recnos;
  size_t size() const { return recnos.size(); }
  std::string_view key(size_t i) const { return std::string_view(keys.data() + i * keyLen, keyLen); }
};

// One change of one tag caused by one record change.
struct KeyChange {
  int tag = 0;                        // index into tags()
  std::optional<std::string> oldKey;  // remove (oldKey, recno) when set
  std::optional<std::string> newKey;  // insert (newKey, recno) when set
  uint32_t recno = 0;
};

// A table record written together with the key changes it causes (see apply()).
struct RecordImage {
  uint64_t offset = 0;      // in the table file
  std::string_view before;  // the bytes there now; empty for a record being appended
  std::string_view after;   // the bytes to write
};

class CdxFile {
 public:
  virtual ~CdxFile() = default;

  // Opens an existing CDX. Fails with Corruption on a header or directory that does not make sense.
  // `table` is the open table file whose records the journal may carry (apply() with a record):
  // a journal left by a killed writer is finished on it as well. Without it only the index pages
  // of such a journal are finished.
  static Result<std::unique_ptr<CdxFile>> open(FileSystem& fs, const std::string& path, bool readOnly,
                                               File* table = nullptr);
  // Creates an empty CDX (tag directory only), replacing any file of that name.
  static Result<std::unique_ptr<CdxFile>> create(FileSystem& fs, const std::string& path, File* table = nullptr);

  // Entries as a block of keyLength-byte keys (shorter keys padded with blanks, longer cut).
  static KeyBlock blockOf(const std::vector<Entry>& entries, int keyLength);

  virtual const std::string& path() const = 0;
  // The journal file that belongs to an index path ("X.CDX" -> "X.CDJ", "x.cdx" -> "x.cdj").
  static std::string journalPath(const std::string& cdxPath);

  // Tags in creation order (re-read when the file changed).
  virtual Result<std::vector<TagInfo>> tags() = 0;

  // Adds a tag built from `entries` (any order; sorted here) and writes it to the file. An
  // existing tag of that name is replaced.
  virtual Status addTagKeys(const std::string& name, const std::string& expression, int keyLength,
                            KeyBlock entries) = 0;
  Status addTag(const std::string& name, const std::string& expression, int keyLength,
                const std::vector<Entry>& entries) {
    return addTagKeys(name, expression, keyLength, blockOf(entries, keyLength));
  }
  // Replaces the contents of an existing tag (reindex, pack, zap). The block's key length must
  // be the tag's.
  virtual Status rebuildTagKeys(int tag, KeyBlock entries) = 0;
  Status rebuildTag(int tag, const std::vector<Entry>& entries);

  // Applies all changes of one record under one exclusive lock and one change-counter bump.
  // Removing an entry that is not there is not an error (another engine may have fixed it).
  // With `record`, the record's bytes go into the same journal entry and are written to the
  // table file between the journal and the index pages, so that a writer killed at any moment
  // leaves record and keys both old or both new. REQUIRES: a table file given at open/create.
  virtual Status apply(const std::vector<KeyChange>& changes, const RecordImage* record = nullptr) = 0;

  // True when a journal left by a killed writer waits to be finished. A read-only handle sees the
  // change as finished but cannot write it; a writable one finishes it on the first call.
  virtual Result<bool> journalPending() = 0;

  // Forces the index pages, then the journal (whose last change is complete by now), to stable
  // storage: the index on disk is then the one every engine reads.
  virtual Status sync() = 0;

  // First entry whose key, cut to prefix.size() bytes, is not less than `prefix` (and, when the
  // cut key equals the prefix, whose record number is >= minRecno). nullopt at end.
  virtual Result<std::optional<Entry>> lowerBound(int tag, std::string_view prefix, uint32_t minRecno = 0) = 0;
  // Neighbours of a position given by value; the position itself need not exist any more.
  virtual Result<std::optional<Entry>> next(int tag, const Entry& after) = 0;
  virtual Result<std::optional<Entry>> prev(int tag, const Entry& before) = 0;
  virtual Result<std::optional<Entry>> first(int tag) = 0;
  virtual Result<std::optional<Entry>> last(int tag) = 0;

  // One move of a table may step over many entries (deleted records, a filter, records past the
  // end of the file). Between beginMove() and endMove() the read calls take the index as the
  // first of them found it current: the change counter is read once per move rather than once
  // per entry stepped over. A change committed while the move runs shows at the next move.
  virtual void beginMove() = 0;
  virtual void endMove() = 0;

  // Walks every entry of a tag in order under one shared lock (checks, dumps, bulk reads).
  // REQUIRES: `visit` does not call this object (the lock is held while it runs).
  virtual Status scan(int tag, const std::function<bool(const Entry&)>& visit) = 0;

  // Puts every page that no tree, tag header or free list holds (a writer killed at the wrong
  // moment can leave such pages behind) on the free list; returns how many. Frees nothing and
  // fails with Corruption when a tree cannot be walked, since its pages cannot be told apart.
  virtual Result<uint32_t> reclaimLeaked() = 0;

  // Structural check of every tag: page types and bounds, sorted keys, interior entries equal to
  // their children's last entries, sibling chains, no cycles, free list sane, every page held by
  // a tree, a tag header or the free list (else it is reported as leaked). Appends readable
  // problems naming the file and tag.
  virtual Status check(std::vector<std::string>* problems) = 0;
};

}  // namespace zentor::dbf::cdx
