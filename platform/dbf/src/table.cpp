// Table object: files, structure, the record buffer, field access, locks, observers.
#include "dbf/table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/strings.h"
#include "dbf/codepage.h"
#include "table_impl.h"

namespace zentor::dbf {
namespace {

size_t nameStart(const std::string& p) {
  size_t s = p.find_last_of("/\\");
  return s == std::string::npos ? 0 : s + 1;
}

bool hasExtension(const std::string& p) { return p.find('.', nameStart(p)) != std::string::npos; }

ValueType valueTypeOf(char t) {
  switch (t) {
    case 'C':
    case 'M':
      return ValueType::kCharacter;
    case 'N':
      return ValueType::kNumeric;
    case 'D':
      return ValueType::kDate;
    case 'L':
      return ValueType::kLogical;
  }
  return ValueType::kNil;
}

class FieldSource final : public ValueSource {
 public:
  FieldSource(const Table::Impl* t, int idx) : t_(t), idx_(idx) {}
  Value get() const override {
    if (!t_->open) return Value();
    return t_->fieldValue(idx_, t_->cur());
  }
  ValueType type() const override { return valueTypeOf(t_->fields[static_cast<size_t>(idx_)].type); }

 private:
  const Table::Impl* t_;
  int idx_;
};

class RecordFunctionSource final : public ValueSource {
 public:
  RecordFunctionSource(const Table::Impl* t, RecordFunction fn) : t_(t), fn_(fn) {}
  Value get() const override {
    switch (fn_) {
      case RecordFunction::kRecno:
        return Value(t_->recno);
      case RecordFunction::kDeleted:
        return Value::logical(t_->cur()[0] == '*');
      case RecordFunction::kEof:
        return Value::logical(t_->atEof);
      case RecordFunction::kBof:
        return Value::logical(t_->atBof);
      case RecordFunction::kFound:
        return Value::logical(t_->isFound);
      case RecordFunction::kRecCount: {
        uint32_t n = 0;
        if (t_->open) t_->physicalCount(&n).ignoreError();
        return Value(n);
      }
    }
    return Value();
  }
  ValueType type() const override {
    return fn_ == RecordFunction::kRecno || fn_ == RecordFunction::kRecCount ? ValueType::kNumeric
                                                                             : ValueType::kLogical;
  }

 private:
  const Table::Impl* t_;
  RecordFunction fn_;
};

// Names resolve to this table's fields; an alias of another table open in the same session
// resolves to that table's fields, so report and relation expressions can reach both.
class TableResolver final : public Resolver {
 public:
  explicit TableResolver(Table::Impl* t) : t_(t) {}
  std::shared_ptr<const ValueSource> resolve(std::string_view alias, std::string_view name) override {
    if (!alias.empty() && !base::equalsIgnoringCase(alias, t_->alias)) {
      Table* other = find(alias);
      return other ? other->resolver().resolve({}, name) : nullptr;
    }
    int idx = t_->self->fieldIndex(name);
    if (idx < 0) return nullptr;
    return std::make_shared<FieldSource>(t_, idx);
  }
  std::shared_ptr<const ValueSource> recordFunction(std::string_view alias, RecordFunction fn) override {
    if (!alias.empty() && !base::equalsIgnoringCase(alias, t_->alias)) {
      Table* other = find(alias);
      return other ? other->resolver().recordFunction({}, fn) : nullptr;
    }
    return std::make_shared<RecordFunctionSource>(t_, fn);
  }

 private:
  Table* find(std::string_view alias) {
    for (Table* o : t_->session->openTables())
      if (o != t_->self && base::equalsIgnoringCase(o->alias(), alias)) return o;
    return nullptr;
  }
  Table::Impl* t_;
};

Status validateFields(const std::vector<FieldDef>& in, std::vector<FieldDef>* out) {
  if (in.empty()) return Status::InvalidArgument("a table needs at least one field");
  if (in.size() > 2046) return Status::InvalidArgument("too many fields");
  uint32_t recLen = 1;
  for (const FieldDef& f0 : in) {
    FieldDef f = f0;
    f.name = base::upperAscii(f.name);
    f.type = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type)));
    if (f.name.empty() || f.name.size() > 10 || !std::isalpha(static_cast<unsigned char>(f.name[0])))
      return Status::InvalidArgument("bad field name '" + f0.name + "'");
    for (char c : f.name)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
        return Status::InvalidArgument("bad field name '" + f0.name + "'");
    for (const FieldDef& g : *out)
      if (g.name == f.name) return Status::InvalidArgument("field " + f.name + " is listed twice");
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > 65000) return Status::InvalidArgument("bad width of field " + f.name);
        f.decimals = 0;
        break;
      case 'N':
        if (f.width < 1 || f.width > 20) return Status::InvalidArgument("bad width of field " + f.name);
        if (f.decimals < 0 || (f.decimals > 0 && f.decimals > f.width - 2) || f.decimals > 15)
          return Status::InvalidArgument("bad decimals of field " + f.name);
        break;
      case 'D':
        f.width = 8;
        f.decimals = 0;
        break;
      case 'L':
        f.width = 1;
        f.decimals = 0;
        break;
      case 'M':
        f.width = 10;
        f.decimals = 0;
        break;
      default:
        return Status::InvalidArgument("field " + f.name + " has unknown type '" + std::string(1, f.type) + "'");
    }
    recLen += static_cast<uint32_t>(f.width);
    if (recLen > 65535) return Status::InvalidArgument("record longer than 65535 bytes");
    out->push_back(f);
  }
  return Status::OK();
}

void writeDate(unsigned char* p, Date d) {
  if (d.empty()) d = Date::fromYmd(2000, 1, 1);
  p[0] = static_cast<unsigned char>(std::clamp(d.year() - 1900, 0, 255));
  p[1] = static_cast<unsigned char>(d.month());
  p[2] = static_cast<unsigned char>(d.day());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers of table_impl.h

bool formatNumber(double v, int width, int decimals, char* out) {
  if (!std::isfinite(v)) return false;
  char tmp[400];
  int len;
  // Powers of ten up to 10^15 are exact doubles, the same pow() gives; a put of a number should
  // not pay for pow() and a printf.
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  double p = decimals >= 0 && decimals <= 15 ? kPow10[decimals] : std::pow(10.0, decimals);
  double x = v * p;
  if (std::fabs(x) < 9e15 && decimals >= 0 && decimals < 20) {
    double ax = std::fabs(x);
    double r = std::floor(ax);
    // Halves round away from zero, also when the binary value lies a hair below the half.
    if (ax - r >= 0.5 - std::max(1.0, ax) * 1e-14) r += 1;
    const uint64_t digits = static_cast<uint64_t>(r);
    // The digits, at least decimals + 1 of them (leading zeros before a point).
    char d[40];
    int n = 0;
    {
      char rev[40];
      uint64_t rest = digits;
      do {
        rev[n++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
      } while (rest != 0);
      while (n < decimals + 1) rev[n++] = '0';
      for (int i = 0; i < n; ++i) d[i] = rev[n - 1 - i];
    }
    len = 0;
    if (v < 0 && digits != 0) tmp[len++] = '-';
    std::memcpy(tmp + len, d, static_cast<size_t>(n - decimals));
    len += n - decimals;
    if (decimals > 0) {
      tmp[len++] = '.';
      std::memcpy(tmp + len, d + n - decimals, static_cast<size_t>(decimals));
      len += decimals;
    }
  } else {
    len = std::snprintf(tmp, sizeof tmp, "%.*f", decimals, v);
    if (len < 0 || len >= static_cast<int>(sizeof tmp)) return false;
  }
  if (len > width) return false;
  std::memset(out, ' ', static_cast<size_t>(width - len));
  std::memcpy(out + (width - len), tmp, static_cast<size_t>(len));
  return true;
}

namespace {

// The field as it is nearly always stored: a sign, up to fifteen digits and a point. Then the
// digits are exact as an integer, and so is the power of ten, and one division rounds to the
// same double as the general parser does. False for anything else.
bool decodePlainNumber(const char* b, const char* e, double* out) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = *b == '-';
  if (negative) ++b;
  uint64_t digits = 0;
  int count = 0, decimals = -1;
  for (; b < e; ++b) {
    const char c = *b;
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      if (decimals >= 0) ++decimals;
      if (++count > 15) return false;
    } else if (c == '.' && decimals < 0) {
      decimals = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double v = static_cast<double>(digits) / kPow10[decimals < 0 ? 0 : decimals];
  *out = negative ? -v : v;
  return true;
}

}  // namespace

double parseNumber(std::string_view raw) {
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  size_t j = raw.size();
  while (j > i && raw[j - 1] == ' ') --j;
  if (i == j) return 0;
  const char* b = raw.data() + i;
  const char* e = raw.data() + j;
  if (*b == '+') ++b;
  double v = 0;
  if (b < e && decodePlainNumber(b, e, &v)) return v;
  auto res = std::from_chars(b, e, v);
  if (res.ec != std::errc()) return 0;
  return v;
}

bool memoPointer(std::string_view raw, uint32_t* block) {
  *block = 0;
  size_t i = 0, j = raw.size();
  while (i < j && (raw[i] == ' ' || raw[i] == '\0')) ++i;
  while (j > i && (raw[j - 1] == ' ' || raw[j - 1] == '\0')) --j;
  uint64_t v = 0;
  for (size_t k = i; k < j; ++k) {
    if (raw[k] < '0' || raw[k] > '9') return false;
    v = v * 10 + static_cast<uint64_t>(raw[k] - '0');
    if (v > 0xFFFFFFFFu) return false;
  }
  *block = static_cast<uint32_t>(v);
  return true;
}

std::string siblingPath(FileSystem& fs, const std::string& path, const std::string& ext) {
  size_t start = nameStart(path);
  size_t dot = path.find_last_of('.');
  std::string base = (dot == std::string::npos || dot < start) ? path : path.substr(0, dot);
  std::string oldExt = (dot == std::string::npos || dot < start) ? std::string() : path.substr(dot);
  bool lowerCase = !oldExt.empty() && oldExt == base::lowerAscii(oldExt) && oldExt != base::upperAscii(oldExt);
  std::string preferred = base + (lowerCase ? base::lowerAscii(ext) : base::upperAscii(ext));
  std::string dir = path.substr(0, start);
  std::string name = base.substr(start);
  const std::string candidates[] = {preferred, base + base::upperAscii(ext), base + base::lowerAscii(ext),
                                    dir + base::upperAscii(name) + base::upperAscii(ext),
                                    dir + base::lowerAscii(name) + base::lowerAscii(ext)};
  for (const std::string& c : candidates)
    if (fs.exists(c)) return c;
  return preferred;
}

Status parseHeader(const std::string& path, const unsigned char* h, size_t n, uint64_t fileSize, Table::Impl& t) {
  if (n < 32 || fileSize < 32) return Status::Corruption(path + ": file too short for a table header");
  t.version = h[0];
  t.headerLen = le16(h + 8);
  t.recordLen = le16(h + 10);
  if (t.headerLen < 32 + 32 + 1)
    return Status::Corruption(path + ": header length " + std::to_string(t.headerLen) + " too small");
  if (t.headerLen > fileSize)
    return Status::Corruption(path + ": header length " + std::to_string(t.headerLen) + " exceeds the file size");
  if (n < t.headerLen) return Status::Corruption(path + ": header truncated");
  if (t.recordLen < 2)
    return Status::Corruption(path + ": record length " + std::to_string(t.recordLen) + " too small");
  t.fields.clear();
  t.offsets.clear();
  t.hasMemo = false;
  uint32_t pos = 32;
  uint32_t off = 1;
  while (pos < t.headerLen && h[pos] != 0x0D) {
    if (pos + 32 > t.headerLen) return Status::Corruption(path + ": field descriptors run past the header");
    const unsigned char* d = h + pos;
    FieldDef f;
    size_t len = 0;
    while (len < 11 && d[len] != 0) ++len;
    f.name.assign(reinterpret_cast<const char*>(d), len);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.name = base::upperAscii(f.name);
    f.type = static_cast<char>(std::toupper(d[11]));
    f.width = d[16];
    f.decimals = d[17];
    if (f.name.empty())
      return Status::Corruption(path + ": field " + std::to_string(t.fields.size() + 1) + " has no name");
    switch (f.type) {
      case 'C':
        f.width = d[16] | (d[17] << 8);
        f.decimals = 0;
        break;
      case 'F':
        f.type = 'N';
        [[fallthrough]];
      case 'N':
        if (f.width > 20 + 235) return Status::Corruption(path + ": field " + f.name + " too wide");
        break;
      case 'D':
        if (f.width != 8) return Status::Corruption(path + ": date field " + f.name + " is not 8 wide");
        break;
      case 'L':
        if (f.width != 1) return Status::Corruption(path + ": logical field " + f.name + " is not 1 wide");
        break;
      case 'M':
        if (f.width != 10)
          return Status::NotSupported(path + ": memo field " + f.name + " of width " + std::to_string(f.width));
        t.hasMemo = true;
        break;
      default:
        return Status::NotSupported(path + ": field " + f.name + " has type '" + std::string(1, f.type) + "'");
    }
    if (f.width < 1) return Status::Corruption(path + ": field " + f.name + " has width 0");
    t.offsets.push_back(off);
    off += static_cast<uint32_t>(f.width);
    t.fields.push_back(std::move(f));
    pos += 32;
  }
  if (pos >= t.headerLen) return Status::Corruption(path + ": field descriptors lack their terminator");
  if (t.fields.empty()) return Status::Corruption(path + ": table has no fields");
  if (off != t.recordLen)
    return Status::Corruption(path + ": record length " + std::to_string(t.recordLen) + " does not match the fields (" +
                              std::to_string(off) + ")");
  return Status::OK();
}

// ---------------------------------------------------------------------------------------------
// Impl helpers

Status Table::Impl::physicalCount(uint32_t* out) const {
  uint64_t size = 0;
  Status st = dbf->size(&size);
  if (!st.ok()) return st;
  *out = size <= headerLen ? 0 : static_cast<uint32_t>(std::min<uint64_t>((size - headerLen) / recordLen, 0xFFFFFFFEu));
  seenCount = *out;
  return Status::OK();
}

Status Table::Impl::readRecord(uint32_t n, bool* exists) {
  *exists = false;
  if (n == 0) return Status::OK();
  size_t got = 0;
  if (aheadRecords > 1) {
    if (aheadCount == 0 || n < aheadFirst || n - aheadFirst >= aheadCount) {
      // Only a walk that has just gone on to the next record of the file is likely to want the
      // ones after it; a walk that jumps about reads just its record, as without reading ahead.
      const uint32_t want = n == aheadLast + 1 ? aheadRecords : 1;
      aheadCount = 0;
      Status st = dbf->read(recordOffset(n), ahead.data(), size_t{want} * recordLen, &got);
      if (!st.ok()) return st;
      aheadFirst = n;
      aheadCount = static_cast<uint32_t>(got / recordLen);
      if (aheadCount == 0) return Status::OK();
    }
    std::memcpy(scratch.data(), ahead.data() + size_t{n - aheadFirst} * recordLen, recordLen);
    aheadLast = n;
  } else {
    // Into the scratch buffer first: a record that is not there must not clobber the current one.
    // Out of the mapped file where there is one: a walk in the order of a tag reads its records
    // all over the file, and a system call per record was most of a step. A record starts with
    // its deletion mark; anything else is what a cut left in the mapping, and read() settles it.
    if (!dbf->readMapped(recordOffset(n), scratch.data(), recordLen) || (scratch[0] != ' ' && scratch[0] != '*')) {
      Status st = dbf->read(recordOffset(n), scratch.data(), recordLen, &got);
      if (!st.ok()) return st;
      if (got < recordLen) return Status::OK();
    }
  }
  // disk and scratch are alike in size and nothing keeps a pointer into either across calls, so
  // the bytes just read become the disk image without a copy.
  disk.swap(scratch);
  std::memcpy(rec.data(), disk.data(), recordLen);
  recno = n;
  atEof = false;
  dirty = false;
  appendUnwritten = false;
  if (anyPendingMemo) {
    for (auto& p : pendingMemo) p.reset();
    anyPendingMemo = false;
  }
  *exists = true;
  return Status::OK();
}

void Table::Impl::positionEof(uint32_t count) {
  recno = count + 1;
  atEof = true;
  dirty = false;
  appendUnwritten = false;
  std::memcpy(rec.data(), blank.data(), recordLen);
  std::memcpy(disk.data(), blank.data(), recordLen);
  if (anyPendingMemo) {
    for (auto& p : pendingMemo) p.reset();
    anyPendingMemo = false;
  }
}

Status Table::Impl::positionEof() {
  uint32_t n = 0;
  Status st = physicalCount(&n);
  positionEof(n);
  return st;
}

Status Table::Impl::requireWritable(const char* what) const {
  // Whatever is about to be written, records read ahead of it may no longer be what the file holds.
  dropAhead();
  if (!open) return Status::InvalidArgument(std::string(what) + ": table is closed");
  if (readOnly) return Status::ReadOnly(std::string(what) + ": " + path + " is open read-only");
  return Status::OK();
}

Status Table::Impl::requireLocked(const char* what) const {
  if (atEof) return Status::InvalidArgument(std::string(what) + ": " + path + " is at end of file");
  if (!shared || holds(recno)) return Status::OK();
  return Status::Locked(std::string(what) + ": record " + std::to_string(recno) + " of " + path + " is not locked");
}

bool Table::Impl::holds(uint32_t n) const {
  for (const HeldLock& l : locks)
    if (l.recno == n) return true;
  return false;
}

Status Table::Impl::releaseLocks(uint32_t keep) {
  Status result;
  auto it = locks.begin();
  while (it != locks.end()) {
    if (it->recno == keep) {
      ++it;
      continue;
    }
    if (shared && !readOnly) {
      Status st = dbf->unlock(it->offset, 1);
      if (!st.ok() && result.ok()) result = st;
    }
    it = locks.erase(it);
  }
  return result;
}

Value Table::Impl::fieldValue(int index, const char* buf) const {
  const FieldDef& f = fields[static_cast<size_t>(index)];
  std::string_view r = raw(index, buf);
  switch (f.type) {
    case 'C':
      return Value(toUtf8(r, CodePage::kCp850));
    case 'N':
      return Value(parseNumber(r));
    case 'D':
      return Value(Date::parseDtos(r));
    case 'L':
      return Value::logical(r[0] == 'T' || r[0] == 't' || r[0] == 'Y' || r[0] == 'y');
    case 'M': {
      std::string text;
      // get() shows an unreadable memo as empty; getChecked() is the read that reports it.
      memoText(index, buf, &text).ignoreError();
      return Value(std::move(text));
    }
  }
  return Value();
}

Status Table::Impl::memoText(int index, const char* buf, std::string* utf8) const {
  utf8->clear();
  if (buf == rec.data() && pendingMemo[static_cast<size_t>(index)]) {
    *utf8 = *pendingMemo[static_cast<size_t>(index)];
    return Status::OK();
  }
  uint32_t b = 0;
  if (!memoPointer(raw(index, buf), &b))
    return Status::Corruption(path + ": memo field " + fields[static_cast<size_t>(index)].name +
                              " holds no block number: '" + std::string(raw(index, buf)) + "'");
  if (b == 0 || !memo) return Status::OK();
  std::string bytes;
  Status st = memo->read(b, &bytes);
  if (!st.ok()) return st;
  *utf8 = toUtf8(bytes, CodePage::kCp850);
  return Status::OK();
}

Status Table::Impl::flush() {
  if (!dirty || atEof) {
    dirty = false;
    return Status::OK();
  }
  dropAhead();
  Status st;
  if (anyPendingMemo) {
    for (size_t i = 0; i < fields.size(); ++i) {
      if (!pendingMemo[i]) continue;
      char* field = rec.data() + offsets[i];
      if (pendingMemo[i]->empty()) {
        std::memset(field, ' ', 10);
      } else {
        if (!memo) return Status::Corruption(path + ": memo field without memo file");
        uint32_t block = 0;
        st = memo->write(fromUtf8(*pendingMemo[i], CodePage::kCp850), &block);
        if (!st.ok()) return st;
        char num[16];
        std::snprintf(num, sizeof num, "%10u", block);
        std::memcpy(field, num, 10);
      }
      pendingMemo[i].reset();
    }
    anyPendingMemo = false;
  }
  std::vector<cdx::KeyChange> changes;
  std::string newCurKey;
  for (size_t t = 0; t < tags.size(); ++t) {
    std::string oldKey = keyFor(static_cast<int>(t), disk.data());
    std::string newKey = keyFor(static_cast<int>(t), rec.data());
    if (static_cast<int>(t) == curTag) newCurKey = newKey;
    if (oldKey != newKey)
      changes.push_back(cdx::KeyChange{static_cast<int>(t), std::move(oldKey), std::move(newKey), recno});
  }
  if (changes.empty()) {
    st = dbf->write(recordOffset(recno), rec.data(), recordLen);
    if (!st.ok()) {
      dbf->write(recordOffset(recno), disk.data(), recordLen).ignoreError();  // undo a torn write if we can
      return st;
    }
  } else {
    // Record and keys go through the index journal together, so a writer killed at any moment
    // leaves both as they were or both changed.
    cdx::RecordImage image{recordOffset(recno), std::string_view(disk.data(), recordLen),
                           std::string_view(rec.data(), recordLen)};
    bool applied = false;
    st = applyKeys(changes, &applied, session->journalRecords() ? &image : nullptr);
    if (!st.ok()) {
      // Keep table and index in step: the record goes back to what the index still describes.
      if (!applied) dbf->write(recordOffset(recno), disk.data(), recordLen).ignoreError();
      return st;
    }
    if (!session->journalRecords()) {
      st = dbf->write(recordOffset(recno), rec.data(), recordLen);
      if (!st.ok()) {
        dbf->write(recordOffset(recno), disk.data(), recordLen).ignoreError();
        return st;
      }
    }
  }
  if (curTag >= 0) curEntry = cdx::Entry{newCurKey, recno};
  std::memcpy(disk.data(), rec.data(), recordLen);
  dirty = false;
  appendUnwritten = false;
  return Status::OK();
}

Status Table::Impl::writeHeaderCount(bool lockHeader) {
  bool locked = false;
  if (lockHeader && shared) {
    Status st = dbf->lock(headerLockOffset(), 1, LockType::kExclusive, true);
    if (!st.ok()) return st;
    locked = true;
  }
  unsigned char h[29];
  size_t got = 0;
  Status st = dbf->read(0, h, sizeof h, &got);
  if (st.ok() && got < sizeof h) st = Status::Corruption(path + ": header truncated");
  uint32_t count = 0;
  if (st.ok()) st = physicalCount(&count);
  if (st.ok()) {
    count = std::max(count, le32(h + 4));
    writeDate(h + 1, Date::today());
    putLe32(h + 4, count);
    st = dbf->write(1, h + 1, 7);
  }
  // Another program may have cleared the structural-index flag; while we keep its index, the
  // stations opening the table after us must lock the same bytes we do.
  if (st.ok() && cdxStructural && !(h[28] & dbfmt::kFlagStructuralCdx)) {
    h[28] |= dbfmt::kFlagStructuralCdx;
    st = dbf->write(28, h + 28, 1);
  }
  if (locked) dbf->unlock(headerLockOffset(), 1).ignoreError();
  return st;
}

Status Table::Impl::setStructuralFlag(bool on) {
  unsigned char b = 0;
  size_t got = 0;
  Status st = dbf->read(28, &b, 1, &got);
  if (!st.ok()) return st;
  unsigned char nb = on ? (b | dbfmt::kFlagStructuralCdx) : (b & ~dbfmt::kFlagStructuralCdx);
  if (nb != b) st = dbf->write(28, &nb, 1);
  // From now on the file says FoxPro-style bytes, so this handle takes them too.
  if (st.ok() && on) foxLocks = true;
  return st;
}

Status Table::Impl::recover() {
  FileSystem& fs = session->fs();
  const std::string cdxFile = siblingPath(fs, path, ".CDX");
  const bool hasCdx = fs.exists(cdxFile);
  std::unique_ptr<cdx::CdxFile> index;
  auto openIndex = [&]() -> bool {
    if (!index && hasCdx) {
      // Opening for writing finishes a journal under the exclusive index lock, so of two
      // stations opening at once one finishes it and the other finds it done.
      auto o = cdx::CdxFile::open(fs, cdxFile, false, dbf.get());
      if (o.ok()) index = std::move(*o);
    }
    return index != nullptr;
  };
  if (hasCdx) {
    // The journal file stays once written; only a set magic number means work (a look at four
    // bytes rather than an index opened at every open).
    const std::string journal = cdx::CdxFile::journalPath(cdxFile);
    FileOpenOptions jo;
    jo.readOnly = true;
    if (fs.exists(journal)) {
      auto j = fs.open(journal, jo);
      unsigned char magic[4] = {0, 0, 0, 0};
      size_t got = 0;
      if (j.ok() && (*j)->read(0, magic, 4, &got).ok() && got == 4 && le32(magic) != 0) openIndex();
    }
  }

  // An append whose first write never came: a blank record marked deleted at the end of the
  // file, its lock free. Appends take the header lock, so none starts meanwhile. Both lock
  // schemes are asked, not only the one the flag names now: a handle keeps the scheme the flag
  // named when it opened, and the flag changes under open handles (set by a station attaching
  // the index, cleared by another program). An appender still on the old scheme is alive too,
  // and cutting its record would lose it; a record whose lock is free in both is surely dead.
  const uint64_t headerLocks[] = {dbfmt::kCdxHeaderLock, dbfmt::kPlainHeaderLock};
  if (shared) {
    for (uint64_t h : headerLocks)
      if (Status st = dbf->lock(h, 1, LockType::kExclusive, true); !st.ok()) {
        if (h != headerLocks[0]) dbf->unlock(headerLocks[0], 1).ignoreError();
        return st;
      }
  }
  Status result;
  std::vector<char> buf(recordLen);
  for (int guard = 0; guard < 64 && result.ok(); ++guard) {
    uint32_t n = 0;
    if (!physicalCount(&n).ok() || n == 0) break;
    // The locks before the look: an appender holds its record's lock until it has written the
    // record, and it may write it and let go between a look and a lock. A blank record seen
    // first and locked after could be its finished one, and cutting it would lose it.
    const uint64_t recordLocks[] = {dbfmt::kCdxHeaderLock - n, dbfmt::kPlainHeaderLock + recordOffset(n)};
    size_t held = 0;
    if (shared) {
      for (; held < 2; ++held)
        if (!dbf->lock(recordLocks[held], 1, LockType::kExclusive, false).ok()) break;
    }
    size_t got = 0;
    const bool deadAppend = (!shared || held == 2) && dbf->read(recordOffset(n), buf.data(), recordLen, &got).ok() &&
                            got == recordLen && buf[0] == '*' &&
                            std::memcmp(buf.data() + 1, blank.data() + 1, recordLen - 1) == 0;
    bool keysGone = true;
    if (deadAppend) {
      if (openIndex()) {
        cdx = std::move(index);
        if (loadTags().ok()) {
          std::vector<cdx::KeyChange> gone;
          for (size_t t = 0; t < tags.size(); ++t)
            gone.push_back(
                cdx::KeyChange{static_cast<int>(t), keyFor(static_cast<int>(t), buf.data()), std::nullopt, n});
          // A damaged index must not keep the table from opening: the record then stays, deleted.
          if (!gone.empty()) keysGone = cdx->apply(gone).ok();
        }
        tags.clear();
        curTag = -1;
        index = std::move(cdx);
      }
      if (keysGone) {
        char eofMark = dbfmt::kEofMarker;
        result = dbf->truncate(recordOffset(n));
        if (result.ok()) result = dbf->write(recordOffset(n), &eofMark, 1);
        unsigned char c[4];
        putLe32(c, n - 1);
        if (result.ok()) result = dbf->write(4, c, 4);
      }
    }
    for (size_t i = 0; shared && i < held; ++i) dbf->unlock(recordLocks[i], 1).ignoreError();
    if (!deadAppend || !keysGone) break;  // a written record, a live appender, or a damaged index
  }
  // A killed appender may also have left the header's count one behind the file (never more: appenders
  // take turns under the header lock).
  if (result.ok()) {
    unsigned char h[8];
    size_t got = 0;
    uint32_t n = 0;
    if (dbf->read(0, h, 8, &got).ok() && got == 8 && physicalCount(&n).ok() &&
        le32(h + 4) + 1 == n) {  // two or more behind is damage for check to report, not a crash
      putLe32(h + 4, n);
      result = dbf->write(4, h + 4, 4);
    }
  }
  if (shared)
    for (uint64_t h : headerLocks) dbf->unlock(h, 1).ignoreError();
  return result;
}

void Table::Impl::notifyMoved() {
  if (suspended) return;
  // By index: an observer may remove itself while being told, and moves must not allocate.
  for (size_t i = 0; i < observers.size(); ++i) observers[i]->tableMoved(*self);
}
void Table::Impl::notifyChanged() {
  if (suspended) return;
  // By index: an observer may remove itself while being told, and moves must not allocate.
  for (size_t i = 0; i < observers.size(); ++i) observers[i]->recordChanged(*self);
}
void Table::Impl::notifyRefreshed() {
  if (suspended) return;
  // By index: an observer may remove itself while being told, and moves must not allocate.
  for (size_t i = 0; i < observers.size(); ++i) observers[i]->tableRefreshed(*self);
}

// ---------------------------------------------------------------------------------------------
// Creation, opening, closing

Status Table::create(Session& s, const std::string& path0, const std::vector<FieldDef>& fieldsIn, bool overwrite) {
  std::vector<FieldDef> fields;
  Status st = validateFields(fieldsIn, &fields);
  if (!st.ok()) return st;
  std::string path = s.pathForNewFile(hasExtension(path0) ? path0 : path0 + ".DBF");
  FileSystem& fs = s.fs();
  if (!overwrite && fs.exists(path)) return Status::InvalidArgument(path + " exists already");
  bool hasMemo = std::any_of(fields.begin(), fields.end(), [](const FieldDef& f) { return f.type == 'M'; });

  FileOpenOptions o;
  o.create = true;
  o.share = FileOpenOptions::Share::kExclusive;  // never truncate a table someone has open
  auto f = fs.open(path, o);
  if (!f.ok()) return f.status();
  // The new files of an interrupted pack of a former table of this name must never be switched in.
  st = discardPackFiles(fs, path);
  if (!st.ok()) return st;
  st = (*f)->truncate(0);
  if (!st.ok()) return st;

  uint32_t headerLen = static_cast<uint32_t>(32 + 32 * fields.size() + 2);
  uint32_t recordLen = 1;
  for (const FieldDef& fd : fields) recordLen += static_cast<uint32_t>(fd.width);
  std::vector<unsigned char> h(headerLen + 1, 0);
  h[0] = hasMemo ? dbfmt::kVersionMemo : dbfmt::kVersionPlain;
  writeDate(h.data() + 1, Date::today());
  putLe32(h.data() + 4, 0);
  putLe16(h.data() + 8, headerLen);
  putLe16(h.data() + 10, recordLen);
  h[29] = dbfmt::kLanguageCp850;
  uint32_t off = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = h.data() + 32 + 32 * i;
    std::memcpy(d, fields[i].name.data(), fields[i].name.size());
    d[11] = static_cast<unsigned char>(fields[i].type);
    putLe32(d + 12, off);  // displacement in the record, as FoxPro writes it
    d[16] = static_cast<unsigned char>(fields[i].width & 0xFF);
    d[17] = static_cast<unsigned char>(fields[i].type == 'C' ? (fields[i].width >> 8) : fields[i].decimals);
    off += static_cast<uint32_t>(fields[i].width);
  }
  h[headerLen - 2] = 0x0D;
  h[headerLen - 1] = 0x00;
  h[headerLen] = dbfmt::kEofMarker;
  st = (*f)->write(0, h.data(), h.size());
  if (!st.ok()) {
    f->reset();
    fs.remove(path).ignoreError();
    return st;
  }
  if (hasMemo) {
    st = fpt::MemoFile::create(fs, siblingPath(fs, path, ".FPT"));
    if (!st.ok()) {
      f->reset();
      fs.remove(path).ignoreError();
      return st;
    }
  }
  if (overwrite) {
    // An index left from the table we replaced would describe records that no longer exist.
    std::string cdxPath = siblingPath(fs, path, ".CDX");
    for (const std::string& stale : {cdxPath, cdx::CdxFile::journalPath(cdxPath)})
      if (fs.exists(stale))
        if (Status st = fs.remove(stale); !st.ok()) return st;
  }
  return Status::OK();
}

Result<std::unique_ptr<Table>> Table::open(Session& s, const std::string& name, const OpenOptions& opts) {
  std::string wanted = hasExtension(name) ? name : name + ".DBF";
  std::string path = s.findFile(wanted);
  FileSystem& fs = s.fs();
  // Where a system cannot rename over an open file (Windows), a pack replaces the table file in two
  // renames, and its name is gone in between (and stays gone when the pack dies there). The pack's
  // switch file beside it tells, and waiting for the switch or finishing it brings the table back.
  if (path.empty()) {
    const std::string marker = s.findFile(packSwitchFile(wanted));
    if (!marker.empty()) path = marker.substr(0, nameStart(marker)) + wanted.substr(nameStart(wanted));
  }
  if (path.empty()) return Status::NotFound("table " + wanted + " not found");
  FileOpenOptions o;
  o.readOnly = opts.readOnly;
  o.share = opts.shared ? FileOpenOptions::Share::kShared : FileOpenOptions::Share::kExclusive;
  std::unique_ptr<File> file;
  for (int attempt = 0;; ++attempt) {
    auto f = fs.open(path, o);
    if (!f.ok() && f.status().code() == Status::Code::kNotFound && attempt < 20 &&
        (fs.exists(packSwitchFile(path)) || fs.exists(path))) {
      bool switched = false;
      // Not as an exclusive opener: without the table open, a pack may be building its new files.
      if (Status st = finishPackSwitch(fs, path, false, &switched); !st.ok()) return st;
      continue;
    }
    if (!f.ok()) return f.status();
    bool reopen = false;
    Status st = finishPackSwitch(fs, path, !opts.shared, &reopen);
    if (!st.ok()) return st;
    if (!reopen) {
      file = std::move(*f);
      break;
    }
    // The name may name other files now: open again.
    if (attempt == 20) return Status::Locked(path + " is being replaced by a pack");
  }

  auto impl = std::make_unique<Impl>();
  impl->session = &s;
  impl->path = path;
  impl->shared = opts.shared;
  impl->readOnly = opts.readOnly;
  impl->dbf = std::move(file);
  {
    size_t start = nameStart(path);
    size_t dot = path.find_last_of('.');
    impl->alias =
        base::upperAscii(path.substr(start, dot == std::string::npos || dot < start ? std::string::npos : dot - start));
  }
  uint64_t size = 0;
  Status st = impl->dbf->size(&size);
  if (!st.ok()) return st;
  unsigned char h32[32];
  size_t got = 0;
  st = impl->dbf->read(0, h32, 32, &got);
  if (!st.ok()) return st;
  if (got < 32) return Status::Corruption(path + ": file too short for a table header");
  uint32_t headerLen = le16(h32 + 8);
  std::vector<unsigned char> h(std::max<uint32_t>(headerLen, 32));
  st = impl->dbf->read(0, h.data(), h.size(), &got);
  if (!st.ok()) return st;
  st = parseHeader(path, h.data(), got, size, *impl);
  if (!st.ok()) return st;
  impl->foxLocks = (h[28] & dbfmt::kFlagStructuralCdx) != 0;
  std::memcpy(impl->headHead, h.data(), sizeof impl->headHead);

  if (impl->hasMemo) {
    impl->memoPath = siblingPath(fs, path, ".FPT");
    auto m = fpt::MemoFile::open(fs, impl->memoPath, opts.readOnly);
    if (!m.ok()) return m.status();
    impl->memo = std::move(*m);
  }
  impl->rec.assign(impl->recordLen, ' ');
  impl->disk.assign(impl->recordLen + 1, ' ');
  impl->blank.assign(impl->recordLen, ' ');
  impl->scratch.assign(impl->recordLen + 1, ' ');
  impl->pendingMemo.resize(impl->fields.size());

  std::unique_ptr<Table> t(new Table(std::move(impl)));
  t->impl_->self = t.get();
  t->impl_->resolver = std::make_unique<TableResolver>(t->impl_.get());
  t->impl_->open = true;
  s.registerTable(t.get());
  if (!opts.readOnly) {
    st = t->impl_->recover();
    if (!st.ok()) return st;
  }
  st = t->goTop();
  if (!st.ok()) return st;
  return t;
}

Table::Table(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Table::~Table() { close().ignoreError(); }

Status Table::close() {
  Impl& t = *impl_;
  if (!t.open) return Status::OK();
  Status result = t.flush();
  // A bulk run that committed here syncs at its end, when this handle is gone: so now.
  if (t.session->takeSyncLater(this) && result.ok()) result = sync();
  for (TableObserver* o : std::vector<TableObserver*>(t.observers)) o->tableClosing(*this);
  Status st = t.releaseLocks(0);
  if (result.ok() && !st.ok()) result = st;
  t.relations.clear();
  for (Table* other : t.session->openTables()) {
    if (other == this) continue;
    auto& rel = other->impl_->relations;
    rel.erase(std::remove_if(rel.begin(), rel.end(), [this](const Relation& r) { return r.child == this; }), rel.end());
  }
  t.tags.clear();
  t.curTag = -1;
  t.cdx.reset();
  t.memo.reset();
  t.dbf.reset();
  t.open = false;
  t.atEof = true;
  t.session->unregisterTable(this);
  return result;
}

bool Table::isOpen() const { return impl_->open; }
Session& Table::session() const { return *impl_->session; }
const std::string& Table::path() const { return impl_->path; }
const std::string& Table::alias() const { return impl_->alias; }
bool Table::shared() const { return impl_->shared; }
bool Table::readOnly() const { return impl_->readOnly; }

void Table::setReadAhead(size_t bytes) {
  Impl& t = *impl_;
  t.dropAhead();
  const size_t records = t.recordLen == 0 ? 0 : std::min<size_t>(bytes / t.recordLen, 1u << 16);
  t.aheadRecords = records > 1 ? static_cast<uint32_t>(records) : 0;
  t.ahead.assign(size_t{t.aheadRecords} * t.recordLen, ' ');
}

const std::vector<FieldDef>& Table::fields() const { return impl_->fields; }
int Table::fieldCount() const { return static_cast<int>(impl_->fields.size()); }

int Table::fieldIndex(std::string_view name) const {
  const auto& f = impl_->fields;
  // Names mostly come spelt as the file has them; a put by name looks up its field every time.
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i].name == name) return static_cast<int>(i);
  for (size_t i = 0; i < f.size(); ++i)
    if (base::equalsIgnoringCase(f[i].name, name)) return static_cast<int>(i);
  return -1;
}

uint32_t Table::recCount() const {
  if (!impl_->open) return 0;
  uint32_t n = 0;
  impl_->physicalCount(&n).ignoreError();
  return n;
}

Status Table::headerStatus() const {
  const Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("headerStatus: table is closed");
  uint64_t size = 0;
  unsigned char h[8];
  size_t got = 0;
  Status st = t.dbf->size(&size);
  if (st.ok()) st = t.dbf->read(0, h, sizeof h, &got);
  if (!st.ok()) return st;
  if (got < sizeof h) return Status::Corruption(t.path + ": header truncated");
  const uint64_t body = size <= t.headerLen ? 0 : size - t.headerLen;
  const uint64_t physical = body / t.recordLen;
  const uint64_t rest = body % t.recordLen;
  // One byte more is the end-of-file marker (or what a failed append leaves in its place).
  if (rest > 1)
    return Status::Corruption(t.path + ": the file ends in " + std::to_string(rest) + " bytes of a partial record");
  const uint32_t header = le32(h + 4);
  if (header > physical || header + 1 < physical)
    return Status::Corruption(t.path + ": header says " + std::to_string(header) + " records, the file holds " +
                              std::to_string(physical));
  return Status::OK();
}

Date Table::lastUpdate() const {
  if (!impl_->open) return Date();
  unsigned char h[4];
  size_t got = 0;
  if (!impl_->dbf->read(0, h, 4, &got).ok() || got < 4) return Date();
  return Date::fromYmd(1900 + h[1], h[2], h[3]);
}

// ---------------------------------------------------------------------------------------------
// Record

bool Table::deleted() const { return impl_->open && !impl_->atEof && impl_->rec[0] == '*'; }

Status Table::deleteRecord() {
  Impl& t = *impl_;
  Status st = t.requireWritable("delete");
  if (st.ok()) st = t.requireLocked("delete");
  if (!st.ok()) return st;
  t.rec[0] = '*';
  t.dirty = true;
  st = t.flush();
  if (!st.ok()) return st;
  t.notifyChanged();
  return Status::OK();
}

Status Table::recall() {
  Impl& t = *impl_;
  Status st = t.requireWritable("recall");
  if (st.ok()) st = t.requireLocked("recall");
  if (!st.ok()) return st;
  // Like a put, written with the record's next write (commit, a move, unlock, close): a deleted
  // record reused for new contents then reaches the disk live only together with them, in one
  // write (or one journalled change when keys change), never alive with its old contents.
  t.rec[0] = ' ';
  t.dirty = true;
  t.notifyChanged();
  return Status::OK();
}

Status Table::commit() {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("commit: table is closed");
  if (t.readOnly) return Status::OK();
  // The header goes first: when it cannot be written, nothing of the record has been either.
  // A record appended by this handle and not written yet needs none: append() wrote the header
  // with its count under the header lock, and other appenders since only raised it.
  Status st = t.appendUnwritten ? Status::OK() : t.writeHeaderCount(true);
  if (!st.ok()) return st;
  st = t.flush();
  if (!st.ok()) return st;
  if (t.session->syncOnCommit()) {
    if (t.session->inBulk())
      t.session->syncLater(this);
    else
      st = sync();
  }
  return st;
}

Status Table::sync() {
  Impl& t = *impl_;
  if (!t.open || t.readOnly) return Status::OK();
  Status st = t.dbf->sync();
  if (st.ok() && t.memo) st = t.memo->file().sync();
  // A run that commits without syncing ends here: its index goes to the disk as well, with the
  // journal's completion of the last change, so that what survives is what other engines read.
  if (st.ok() && t.cdx) st = t.cdx->sync();
  return st;
}

Status Table::append() {
  Impl& t = *impl_;
  Status st = t.requireWritable("append");
  if (!st.ok()) return st;
  st = t.flush();
  if (!st.ok()) return st;
  t.releaseLocks(0).ignoreError();
  const bool lockOs = t.shared;
  if (lockOs) {
    st = t.dbf->lock(t.headerLockOffset(), 1, LockType::kExclusive, true);
    if (!st.ok()) return st;
  }
  auto unlockHeader = [&] {
    if (lockOs) t.dbf->unlock(t.headerLockOffset(), 1).ignoreError();
  };
  uint64_t size = lockOs ? 0 : t.ownSize;
  t.ownSize = 0;  // known again only once this append has succeeded
  if (size == 0) st = t.dbf->size(&size);
  if (!st.ok()) {
    unlockHeader();
    return st;
  }
  uint32_t n = size <= t.headerLen ? 0 : static_cast<uint32_t>((size - t.headerLen) / t.recordLen);
  if (n >= 0xFFFFFFF0u) {
    unlockHeader();
    return Status::NoSpace(t.path + ": table is full");
  }
  uint32_t newRec = n + 1;
  uint64_t lockOff = t.recordLockOffset(newRec);
  if (lockOs) {
    st = t.dbf->lock(lockOff, 1, LockType::kExclusive, false);
    if (!st.ok()) {
      unlockHeader();
      return st;
    }
  }
  auto undo = [&](const Status& why) {
    t.dbf->truncate(size).ignoreError();
    if (lockOs) t.dbf->unlock(lockOff, 1).ignoreError();
    unlockHeader();
    return why;
  };
  // The blank record and the end-of-file marker in one write. With journalled records it stays
  // marked deleted until its first write (commit, a move, close): an appender killed before that
  // leaves no blank live record, and the next writable open cuts it off again.
  const bool journalled = t.session->journalRecords();
  std::memcpy(t.scratch.data(), t.blank.data(), t.recordLen);
  if (journalled) t.scratch[0] = '*';
  t.scratch[t.recordLen] = dbfmt::kEofMarker;
  std::string curKey;
  std::vector<cdx::KeyChange> changes;
  for (size_t i = 0; i < t.tags.size(); ++i) {
    std::string k = t.keyFor(static_cast<int>(i), t.scratch.data());
    if (static_cast<int>(i) == t.curTag) curKey = k;
    changes.push_back(cdx::KeyChange{static_cast<int>(i), std::nullopt, std::move(k), newRec});
  }
  // With an index the record goes into the journal with its keys: both land or neither does.
  if (journalled && !changes.empty()) {
    cdx::RecordImage image{t.recordOffset(newRec), {}, std::string_view(t.scratch.data(), t.recordLen + 1)};
    bool applied = false;
    st = t.applyKeys(changes, &applied, &image);
    if (!st.ok()) {
      if (applied) {
        std::vector<cdx::KeyChange> back = changes;
        for (auto& c : back) std::swap(c.oldKey, c.newKey);
        t.cdx->apply(back).ignoreError();
      }
      return undo(st);
    }
    changes.clear();
  } else {
    st = t.dbf->write(t.recordOffset(newRec), t.scratch.data(), t.recordLen + 1);
    if (!st.ok()) return undo(st);
  }
  auto dropKeys = [&] {
    if (!journalled || t.tags.empty()) return;
    std::vector<cdx::KeyChange> back;
    for (size_t i = 0; i < t.tags.size(); ++i)
      back.push_back(
          cdx::KeyChange{static_cast<int>(i), t.keyFor(static_cast<int>(i), t.scratch.data()), std::nullopt, newRec});
    t.cdx->apply(back).ignoreError();
  };
  // The date and the count, and where we keep the structural index the flag beside them (another
  // program may have cleared it, and the stations opening after us must lock what we lock): one
  // write of bytes 1 to 28, the bytes between as the open found them, rather than a read of the
  // header first. On a share that is a round trip less per append.
  unsigned char h[29];
  std::memcpy(h, t.headHead, sizeof h);
  writeDate(h + 1, Date::today());
  putLe32(h + 4, newRec);
  const bool withFlag = t.cdxStructural;
  if (withFlag) h[28] |= dbfmt::kFlagStructuralCdx;
  st = t.dbf->write(1, h + 1, withFlag ? 28 : 7);
  if (!st.ok()) {
    // Back to the count before (the header may have lagged behind it; the true count is harmless).
    putLe32(h + 4, n);
    t.dbf->write(4, h + 4, 4).ignoreError();
    dropKeys();
    return undo(st);
  }
  // Without journalled records the keys go in while the header lock still keeps other appenders
  // out, so a failure can be undone by cutting the record off again.
  if (!changes.empty()) {
    bool applied = false;
    st = t.applyKeys(changes, &applied);
    if (!st.ok()) {
      putLe32(h + 4, n);
      t.dbf->write(4, h + 4, 4).ignoreError();
      return undo(st);
    }
  }
  unlockHeader();
  t.seenCount = newRec;
  if (!lockOs) t.ownSize = std::max<uint64_t>(size, t.recordOffset(newRec) + t.recordLen + 1);
  t.locks.push_back(HeldLock{newRec, lockOff});
  std::memcpy(t.rec.data(), t.blank.data(), t.recordLen);
  std::memcpy(t.disk.data(), t.scratch.data(), t.recordLen);
  t.recno = newRec;
  t.atEof = false;
  t.atBof = false;
  t.dirty = journalled;  // the first write clears the deletion mark
  t.appendUnwritten = journalled;
  t.curEntry = cdx::Entry{curKey, newRec};
  t.notifyMoved();
  return Status::OK();
}

Value Table::get(int index) const {
  const Impl& t = *impl_;
  if (!t.open || index < 0 || index >= static_cast<int>(t.fields.size())) return Value();
  return t.fieldValue(index, t.rec.data());
}

Value Table::get(std::string_view name) const { return get(fieldIndex(name)); }

Result<Value> Table::getChecked(int index) const {
  const Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("getChecked: table is closed");
  if (index < 0 || index >= static_cast<int>(t.fields.size()))
    return Status::InvalidArgument("getChecked: no field " + std::to_string(index + 1) + " in " + t.path);
  const FieldDef& f = t.fields[static_cast<size_t>(index)];
  if (f.type != 'M') return t.fieldValue(index, t.rec.data());
  std::string text;
  Status st = t.memoText(index, t.rec.data(), &text);
  if (!st.ok()) {
    if (t.atEof) return Value(std::string());
    return Status::Corruption("record " + std::to_string(t.recno) + " field " + f.name + ": " + st.message());
  }
  return Value(std::move(text));
}

Result<Value> Table::getChecked(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0) return Status::InvalidArgument("getChecked: no field " + std::string(name) + " in " + impl_->path);
  return getChecked(i);
}

std::string Table::getString(std::string_view name) const {
  int i = fieldIndex(name);
  if (i < 0 || !impl_->open) return {};
  const FieldDef& f = impl_->fields[static_cast<size_t>(i)];
  if (f.type == 'M') return get(i).text();
  return toUtf8(impl_->raw(i, impl_->rec.data()), CodePage::kCp850);
}

double Table::getNumber(std::string_view name) const { return get(name).number(); }
Date Table::getDate(std::string_view name) const { return get(name).date(); }
bool Table::getLogical(std::string_view name) const { return get(name).boolean(); }

std::string_view Table::rawField(int index) const {
  if (!impl_->open || index < 0 || index >= fieldCount()) return {};
  return impl_->raw(index, impl_->rec.data());
}

Status Table::put(int index, const Value& v) {
  Impl& t = *impl_;
  Status st = t.requireWritable("put");
  if (!st.ok()) return st;
  if (index < 0 || index >= static_cast<int>(t.fields.size()))
    return Status::InvalidArgument("put: no field " + std::to_string(index + 1) + " in " + t.path);
  st = t.requireLocked("put");
  if (!st.ok()) return st;
  const FieldDef& f = t.fields[static_cast<size_t>(index)];
  char* p = t.rec.data() + t.offsets[static_cast<size_t>(index)];
  auto mismatch = [&] {
    return Status::InvalidArgument("put: value of type " + std::string(1, typeLetter(v.type())) + " for field " +
                                   f.name + " of type " + std::string(1, f.type));
  };
  switch (f.type) {
    case 'C': {
      if (!v.isCharacter() && !v.isNil()) return mismatch();
      const std::string_view text = v.text();
      const size_t width = static_cast<size_t>(f.width);
      // Plain ASCII goes in as it is, without a converted copy first.
      size_t n = 0;
      while (n < text.size() && n < width && static_cast<uint8_t>(text[n]) < 0x80) ++n;
      if (n == text.size() || n == width) {
        std::memcpy(p, text.data(), n);
      } else {
        std::string bytes = fromUtf8(text, CodePage::kCp850);
        n = std::min(bytes.size(), width);
        std::memcpy(p, bytes.data(), n);
      }
      std::memset(p + n, ' ', width - n);
      break;
    }
    case 'N': {
      if (v.isNil()) {
        std::memset(p, ' ', static_cast<size_t>(f.width));
        break;
      }
      if (!v.isNumeric()) return mismatch();
      char buf[300];
      if (!formatNumber(v.number(), f.width, f.decimals, buf))
        return Status::InvalidArgument("put: " + std::to_string(v.number()) + " does not fit field " + f.name + " (" +
                                       std::to_string(f.width) + "," + std::to_string(f.decimals) + ")");
      std::memcpy(p, buf, static_cast<size_t>(f.width));
      break;
    }
    case 'D': {
      if (!v.isDate() && !v.isNil()) return mismatch();
      std::string s = v.date().dtos();
      std::memcpy(p, s.data(), 8);
      break;
    }
    case 'L':
      if (!v.isLogical() && !v.isNil()) return mismatch();
      *p = v.isNil() ? ' ' : (v.boolean() ? 'T' : 'F');
      break;
    case 'M':
      if (!v.isCharacter() && !v.isNil()) return mismatch();
      t.pendingMemo[static_cast<size_t>(index)] = v.text();
      t.anyPendingMemo = true;
      break;
  }
  t.dirty = true;
  t.notifyChanged();
  return Status::OK();
}

Status Table::put(std::string_view name, const Value& v) {
  int i = fieldIndex(name);
  if (i < 0) return Status::InvalidArgument("put: no field " + std::string(name) + " in " + impl_->path);
  return put(i, v);
}

// ---------------------------------------------------------------------------------------------
// Locks

bool Table::lock() { return tryLock().ok(); }

bool Table::lockRecord(uint32_t n) { return tryLockRecord(n).ok(); }

Status Table::tryLock() {
  if (!impl_->open) return Status::InvalidArgument("lock on a closed table");
  if (impl_->atEof) return Status::NotFound(impl_->path + ": no current record to lock");
  return tryLockRecord(impl_->recno);
}

Status Table::tryLockRecord(uint32_t n) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("lock on a closed table");
  if (t.readOnly) return Status::ReadOnly(t.path + " is open read-only");
  if (n == 0) return Status::NotFound(t.path + ": no record 0");
  // A lock reads the record afresh below, and everything read ahead may be as old.
  t.dropAhead();
  // Locking an appended record again (append, lock, put, commit) is no write: the record stays
  // marked deleted until its fields are committed, else other stations would see it blank and a
  // killed appender would leave it live. Held since the append, it needs no re-read either.
  const bool ownAppend = t.appendUnwritten && t.dirty && n == t.recno && !t.atEof && t.holds(n);
  // A buffer that cannot be written is a failure of the disk, not someone else's lock.
  if (!ownAppend)
    if (Status st = t.flush(); !st.ok()) return st;
  t.releaseLocks(n).ignoreError();
  // Whether the record exists: a record at or below a count seen before does (see seenCount), so
  // only a number beyond it asks the file for its size. On a share that is a round trip saved on
  // nearly every lock.
  if ((n != t.recno || t.atEof) && n > t.seenCount && n > recCount())
    return Status::NotFound(t.path + ": no record " + std::to_string(n));
  if (!t.holds(n)) {
    uint64_t off = t.recordLockOffset(n);
    if (t.shared) {
      if (Status st = t.dbf->lock(off, 1, LockType::kExclusive, false); !st.ok()) return st;
    }
    t.locks.push_back(HeldLock{n, off});
  }
  // Another station may have changed the record between our read and the lock.
  if (n == t.recno && !t.atEof) {
    bool exists = false;
    if (!ownAppend && (!t.readRecord(n, &exists).ok() || !exists)) return Status::OK();
    t.notifyChanged();
  }
  return Status::OK();
}

Status Table::unlock() {
  Impl& t = *impl_;
  if (!t.open) return Status::OK();
  Status st = t.flush();
  Status r = t.releaseLocks(0);
  return st.ok() ? r : st;
}

Status Table::unlock(uint32_t n) {
  Impl& t = *impl_;
  if (!t.open) return Status::OK();
  Status st;
  if (n == t.recno) st = t.flush();
  auto it = std::find_if(t.locks.begin(), t.locks.end(), [n](const HeldLock& l) { return l.recno == n; });
  if (it == t.locks.end()) return st;
  Status r;
  if (t.shared && !t.readOnly) r = t.dbf->unlock(it->offset, 1);
  t.locks.erase(it);
  return st.ok() ? r : st;
}

bool Table::isLocked(uint32_t n) const { return impl_->holds(n); }

std::vector<uint32_t> Table::lockedRecords() const {
  std::vector<uint32_t> out;
  for (const HeldLock& l : impl_->locks) out.push_back(l.recno);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Expressions and observers

Resolver& Table::resolver() { return *impl_->resolver; }

void Table::addObserver(TableObserver* o) {
  if (std::find(impl_->observers.begin(), impl_->observers.end(), o) == impl_->observers.end())
    impl_->observers.push_back(o);
}

void Table::removeObserver(TableObserver* o) {
  auto& v = impl_->observers;
  v.erase(std::remove(v.begin(), v.end(), o), v.end());
}

void Table::suspendNotify() { ++impl_->suspended; }

void Table::resumeNotify() {
  if (impl_->suspended == 0) return;
  if (--impl_->suspended == 0) impl_->notifyRefreshed();
}

}  // namespace zentor::dbf
