// Internal: the state of one table object, shared by the table_*.cpp files.
//
// The current record lives in `rec` (the buffer callers read and change) and `disk` (the same
// record as it was read from the file at the last move or lock). Index maintenance computes the
// old keys from `disk` and the new ones from `rec`; expressions read whichever `evalBuf` points to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cdx.h"
#include "dbf/table.h"
#include "fpt.h"

namespace zentor::dbf {

namespace dbfmt {
constexpr uint8_t kVersionPlain = 0x03;
constexpr uint8_t kVersionMemo = 0xF5;
constexpr uint8_t kFlagStructuralCdx = 0x01;
constexpr uint8_t kLanguageCp850 = 0x02;
constexpr size_t kFieldDescriptor = 32;
constexpr char kEofMarker = 0x1A;

// Byte-range lock positions. Which scheme a file uses is decided by the header's structural-index
// flag, never by whether a handle has attached the index yet: a station that opens the table and
// attaches its CDX a moment later must already exclude the stations that have it attached.
constexpr uint64_t kCdxHeaderLock = 0x7FFFFFFE;
constexpr uint64_t kCdxFileLockOff = 0x77FFFFFF;
constexpr uint64_t kCdxFileLockLen = 0x07FFFFFF;
constexpr uint64_t kPlainHeaderLock = 0x40000000;
constexpr uint64_t kPlainFileLockOff = 0x40000001;
constexpr uint64_t kPlainFileLockLen = 0x3FFFFFFD;
}  // namespace dbfmt

// How a tag's key is built from a record. Evaluating the expression goes through values and
// UTF-8 text; the common shapes of key expressions (a bare character field, upper() of one, str()
// of an integer field as wide as the key) are the field's bytes, upper-cased for upper(). Those
// are taken straight from the record; anything else, and a number not stored as str() writes it,
// is evaluated.
struct DirectKey {
  enum Kind { kNone, kField, kUpper, kStr } kind = kNone;
  int field = -1;
};

struct TagState {
  TagInfo info;
  Expression key;
  DirectKey direct;
};

struct Relation {
  Table* child = nullptr;
  Expression key;
};

struct HeldLock {
  uint32_t recno;
  uint64_t offset;  // where it was taken, so it is released there even if the index changed since
};

struct Table::Impl {
  Table* self = nullptr;
  Session* session = nullptr;
  std::unique_ptr<File> dbf;
  std::unique_ptr<fpt::MemoFile> memo;
  std::string path, alias, memoPath;
  bool shared = true;
  bool readOnly = false;
  bool open = false;

  // structure
  uint8_t version = dbfmt::kVersionPlain;
  uint32_t headerLen = 0;
  uint32_t recordLen = 0;
  std::vector<FieldDef> fields;
  std::vector<uint32_t> offsets;  // of each field inside the record (the flag byte is at 0)
  bool hasMemo = false;
  // FoxPro-style lock bytes: the header carried the structural-index flag when we opened the
  // table, or we set it since. Never switched back while the handle lives.
  bool foxLocks = false;

  // The record count this handle last learnt from the file (its size, or an append of its own).
  // A lock trusts it: records below it stay while the table is open shared, since only a pack or
  // a zap, which need the table alone, take records away. The one exception is an opener cutting
  // a dead appender's blank deleted record off the end; a lock taken on that record meanwhile
  // holds the number of a record that is gone, as a lock taken between a look at the size and
  // the lock call could before, and the next append of anybody waits for nothing on it but
  // finds its record lock refused (the append fails and can be tried again).
  mutable uint32_t seenCount = 0;
  // An exclusive open: the file's size as our last append left it, 0 when not known. Nobody else
  // writes the file then, so the next append needs no look at its size.
  uint64_t ownSize = 0;
  // Bytes 0 to 28 of the header as the open read them. Bytes 8 to 27 (lengths and reserved bytes)
  // never change while the table is open, so an append writes them back unchanged together with
  // the count and the structural-index flag in one call instead of reading the header first.
  unsigned char headHead[29] = {};

  // current record
  uint32_t recno = 0;  // 1-based; recCount()+1 at end of file
  bool atEof = true;
  bool atBof = false;
  bool isFound = false;
  bool dirty = false;
  // The current record was appended and its first write is still to come: on disk it is marked
  // deleted, and only that write (commit, a move, unlock, close) puts it live.
  bool appendUnwritten = false;
  // Never resized after open: evalBuf may point into them while a key is built. disk and scratch
  // hold recordLen + 1 bytes and trade places when a record is read.
  std::vector<char> rec, disk, blank, scratch;
  const char* evalBuf = nullptr;  // null: the current buffer
  const char* cur() const { return evalBuf ? evalBuf : rec.data(); }
  std::vector<std::optional<std::string>> pendingMemo;  // per field, UTF-8 text to write on flush
  // Records read ahead (setReadAhead): aheadCount records from aheadFirst on, in `ahead`.
  uint32_t aheadRecords = 0;
  std::vector<char> ahead;
  uint32_t aheadFirst = 0;
  uint32_t aheadLast = 0;  // the record the last read served
  mutable uint32_t aheadCount = 0;
  void dropAhead() const { aheadCount = 0; }
  bool anyPendingMemo = false;

  // index
  std::unique_ptr<cdx::CdxFile> cdx;
  std::string cdxPath;
  bool cdxStructural = false;  // the attached CDX bears the table's name: we keep the header flag set
  std::vector<TagState> tags;
  int curTag = -1;
  cdx::Entry curEntry;
  std::string scopeTop, scopeBottom;  // code page 850

  // filter, relations, locks, observers
  RecordPredicate filter;
  std::string filterText;
  std::vector<Relation> relations;
  std::vector<HeldLock> locks;
  std::vector<TableObserver*> observers;
  int suspended = 0;
  std::unique_ptr<Resolver> resolver;

  // ---- helpers (table.cpp) ----
  uint64_t recordOffset(uint32_t n) const { return uint64_t{headerLen} + uint64_t{n - 1} * recordLen; }
  uint64_t recordLockOffset(uint32_t n) const {
    return foxLocks ? dbfmt::kCdxHeaderLock - n : dbfmt::kPlainHeaderLock + recordOffset(n);
  }
  uint64_t headerLockOffset() const { return foxLocks ? dbfmt::kCdxHeaderLock : dbfmt::kPlainHeaderLock; }

  Status physicalCount(uint32_t* out) const;
  // Reads record n into rec and disk; *exists false (and nothing read) when n lies past the end.
  Status readRecord(uint32_t n, bool* exists);
  void positionEof(uint32_t count);
  Status positionEof();
  // Writes a dirty buffer (memos first, then the record, then the index keys).
  Status flush();
  Status writeHeaderCount(bool lockHeader);
  Status requireWritable(const char* what) const;
  Status requireLocked(const char* what) const;
  Value fieldValue(int index, const char* buf) const;
  std::string_view raw(int index, const char* buf) const {
    return std::string_view(buf + offsets[static_cast<size_t>(index)],
                            static_cast<size_t>(fields[static_cast<size_t>(index)].width));
  }
  Status memoText(int index, const char* buf, std::string* utf8) const;
  bool holds(uint32_t n) const;
  Status releaseLocks(uint32_t keep);
  Status setStructuralFlag(bool on);

  // ---- index (table_index.cpp) ----
  Status loadTags();
  // The key of tag t for the record in buf, code page 850, exactly keyLength bytes.
  std::string keyFor(int t, const char* buf);
  DirectKey directKeyOf(const std::string& expression, int keyLength) const;
  // The key of tag t for the record in buf, keyLength bytes into out.
  void keyInto(int t, const char* buf, char* out);
  // Every record's key of tag t, in record order.
  cdx::KeyBlock collectKeys(int t, const IndexProgress& progress, Status* st);
  std::vector<cdx::Entry> collectEntries(int t, const IndexProgress& progress, Status* st);
  // Applies the key changes of one record. When the index reports a failure, looks at what
  // actually landed (a journalled index may have finished the change after all): *applied tells
  // whether the index now holds the new keys; OK means it does, completely.
  // With `record`, the record's bytes are written together with the keys (CdxFile::apply).
  Status applyKeys(const std::vector<cdx::KeyChange>& changes, bool* applied, const cdx::RecordImage* record = nullptr);
  // At the first open that can write: finishes what a killed writer left (the index journal, an
  // append that never got its first write). REQUIRES: the file open for writing.
  Status recover();

  // ---- navigation (table_nav.cpp) ----
  bool visible(const std::string* key);
  bool inScope(std::string_view key) const;
  Status naturalStep(int dir, bool* ok);
  Status tagStep(int dir, bool* ok);
  // Lands on `e` or the first entry after it in direction dir that is in scope, exists and is
  // visible; the rules are at its definition.
  Status landOnEntry(int dir, Result<std::optional<cdx::Entry>> e, bool* ok);
  Result<std::optional<cdx::Entry>> firstInScope();
  Result<std::optional<cdx::Entry>> lastInScope();
  Status moveToEdge(bool bottom, const char* what);
  Status positionOnEntry(const cdx::Entry& e, bool* exists);
  Status afterMove();
  void notifyMoved();
  void notifyChanged();
  void notifyRefreshed();
};

// Big-/little-endian helpers used by the table files.
inline uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void putLe16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
inline void putLe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Finishes a pack that a killed process left in the middle of switching in its new files, or
// throws away the new files of one killed before the switch (table_pack.cpp). Called by every open
// once it holds the table's share lock; *reopen tells that the files under the table's name may
// have changed, so the opener must open them again.
Status finishPackSwitch(FileSystem& fs, const std::string& dbfPath, bool exclusive, bool* reopen);
// The switch file a pack of the table at dbfPath writes beside it.
std::string packSwitchFile(const std::string& dbfPath);
// Removes every trace of an interrupted pack of the table at dbfPath (a table created anew).
Status discardPackFiles(FileSystem& fs, const std::string& dbfPath);

// Parses a DBF header (first `n` bytes of the file); fills structure fields of `t`.
Status parseHeader(const std::string& path, const unsigned char* h, size_t n, uint64_t fileSize, Table::Impl& t);
// Numeric field text of `width` with `decimals`, right-aligned; false when it does not fit.
bool formatNumber(double v, int width, int decimals, char* out);
double parseNumber(std::string_view raw);
// The block a memo field points at: blanks (or NULs) are no memo (0); otherwise optional blanks
// around decimal digits. False for anything else ("abc", "-5", "1.5"), which no engine writes: a
// reader that took it for "no memo" would show an empty text where one was lost.
bool memoPointer(std::string_view raw, uint32_t* block);
// The path beside `path` with extension `ext` (".FPT", ".CDX"), trying the case of the
// existing extension, then upper and lower case; the upper-case form when none exists.
std::string siblingPath(FileSystem& fs, const std::string& path, const std::string& ext);

}  // namespace zentor::dbf
