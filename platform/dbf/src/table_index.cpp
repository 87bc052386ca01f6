// Table object: the attached compound index, its tags and their keys.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "base/strings.h"
#include "dbf/codepage.h"
#include "dbf/collation.h"
#include "dbf/table.h"
#include "table_impl.h"

namespace zentor::dbf {
namespace {

// Strips the directory and the extension: "/d/Orders.dbf" gives "Orders". A dot that sits in a
// directory name (dot < s) is not an extension, so "/a.b/x" gives "x".
std::string baseName(const std::string& p) {
  size_t s = p.find_last_of("/\\");
  s = s == std::string::npos ? 0 : s + 1;
  size_t dot = p.find_last_of('.');
  return p.substr(s, dot == std::string::npos || dot < s ? std::string::npos : dot - s);
}

// The upper bound loadTags and createTag enforce on a tag's key length; keys of 0 bytes are
// refused too.
constexpr int kMaxKeyLength = 240;

// Character keys in the table's code page; dates and numbers as their dtos()/str() text, which
// is what every key expression of ours produces anyway.
std::string keyText(const Value& v) {
  // Nil gives an empty string. keyFor then pads that with blanks to the key length, and createTag
  // refuses it as a key of length 0.
  switch (v.type()) {
    case ValueType::kCharacter:
      return fromUtf8(v.text(), CodePage::kCp850);
    case ValueType::kDate:
      return v.date().dtos();
    case ValueType::kNumeric:
      return dbaseStr(v.number(), 10, 0);
    case ValueType::kLogical:
      return v.boolean() ? "T" : "F";
    case ValueType::kNil:
      break;
  }
  return {};
}

// Whether every code-page-850 byte comes back unchanged from UTF-8, and upper-cases there as
// it does on the byte: then a character field's bytes are the key its expression gives.
bool bytesSurviveUtf8() {
  // Computed once per process. When any byte fails either check, directKeyOf returns kNone for
  // every expression, so every key is built by evaluating its expression.
  static const bool same = [] {
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      const std::string utf8 = toUtf8(one, CodePage::kCp850);
      if (fromUtf8(utf8, CodePage::kCp850) != one) return false;
      if (fromUtf8(upperUtf8(utf8), CodePage::kCp850) != upperCp850(one)) return false;
    }
    return true;
  }();
  return same;
}

// A number field's bytes as str() of its value writes them: right-aligned digits with an optional
// minus sign and no leading zero. Blanks, leading zeros, a left-aligned or decimal number are not.
bool isStrText(std::string_view raw) {
  // Examples: "   42" and "  -7" pass; "    0" passes as the only zero form; "  007", "   -0", "42
  // ", "   -" and all blanks fail.
  size_t i = raw.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  const bool negative = raw[i] == '-';
  if (negative) ++i;
  if (i >= raw.size()) return false;
  for (size_t j = i; j < raw.size(); ++j)
    if (raw[j] < '0' || raw[j] > '9') return false;
  // A leading '0' is allowed only when it is the single last character and carries no minus sign.
  return raw[i] != '0' || (i + 1 == raw.size() && !negative);
}

}  // namespace

// Blanks are removed and letters upper-cased first, so "upper( name )" matches like "UPPER(NAME)".
// Field names are then compared exactly with fields[i].name. Any shape not recognised gives kNone,
// and the key is evaluated.
DirectKey Table::Impl::directKeyOf(const std::string& expression, int keyLength) const {
  if (!bytesSurviveUtf8()) return {};
  std::string e;
  for (char c : expression)
    if (c != ' ') e += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto fieldNamed = [&](std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i].name == name) return static_cast<int>(i);
    return -1;
  };
  // Needs at least one character between the prefix and the closing parenthesis; returns that
  // argument text.
  auto inside = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (e.size() <= prefix.size() + 1 || e.compare(0, prefix.size(), prefix) != 0 || e.back() != ')') return {};
    return std::string_view(e).substr(prefix.size(), e.size() - prefix.size() - 1);
  };
  DirectKey d;
  if (auto arg = inside("UPPER(")) {
    d.kind = DirectKey::kUpper;
    d.field = fieldNamed(*arg);
  } else if (auto args = inside("STR(")) {
    std::string_view a = *args;
    size_t comma = a.find(',');
    std::string_view width = comma == std::string_view::npos ? std::string_view() : a.substr(comma + 1);
    // "STR(QTY,8,0)" leaves "8,0" after the comma; the trailing ",0" is cut to "8", the same as
    // "STR(QTY,8)". Without a comma the width stays empty and can never match.
    if (width.size() > 2 && width.substr(width.size() - 2) == ",0") width.remove_suffix(2);
    d.kind = DirectKey::kStr;
    d.field = width == std::to_string(keyLength) ? fieldNamed(a.substr(0, comma)) : -1;
  } else {
    d.kind = DirectKey::kField;
    d.field = fieldNamed(e);
  }
  if (d.field < 0) return {};
  const FieldDef& f = fields[static_cast<size_t>(d.field)];
  // str() needs an integer N field of at most 15 digits; the other two shapes need a C field.
  // Every shape also needs a field exactly as wide as the key, so the raw bytes fill the key with
  // no padding.
  const bool fits = d.kind == DirectKey::kStr ? f.type == 'N' && f.decimals == 0 && f.width <= 15 : f.type == 'C';
  if (!fits || f.width != keyLength) return {};
  return d;
}

// A kStr tag whose bytes are not str() text (blank, leading zeros) falls through to evaluation, as
// do expressions of kind kNone.
std::string Table::Impl::keyFor(int t, const char* buf) {
  const TagState& tag = tags[static_cast<size_t>(t)];
  if (tag.direct.kind != DirectKey::kNone) {
    std::string_view r = raw(tag.direct.field, buf);
    if (tag.direct.kind == DirectKey::kField) return std::string(r);
    if (tag.direct.kind == DirectKey::kUpper) {
      std::string k(r);
      for (char& c : k) c = static_cast<char>(upperCp850(static_cast<uint8_t>(c)));
      return k;
    }
    if (isStrText(r)) return std::string(r);
  }
  // The expression reads fields through cur(), so it sees buf. The previous evalBuf is restored
  // rather than cleared, so a caller that had already pointed it elsewhere keeps its pointer.
  const char* saved = evalBuf;
  evalBuf = buf;
  std::string k = keyText(tag.key.evaluate());
  evalBuf = saved;
  // Pads with blanks or truncates: a 6-byte text for a 10-byte key gets four blanks.
  k.resize(static_cast<size_t>(tag.info.keyLength), ' ');
  return k;
}

Status Table::Impl::loadTags() {
  // Remembered by name so the same tag stays selected after a reload. attachIndex resets curTag
  // first, which makes this empty there.
  std::string previous = curTag >= 0 ? tags[static_cast<size_t>(curTag)].info.name : std::string();
  tags.clear();
  curTag = -1;
  if (!cdx) return Status::OK();
  auto infos = cdx->tags();
  if (!infos.ok()) return infos.status();
  // On any refusal, tags holds only the tags before the failing one and curTag stays -1.
  for (const TagInfo& info : *infos) {
    auto e = Expression::compile(info.expression, *resolver, session->exprSettings());
    if (!e.ok())
      return Status::NotSupported(cdxPath + ": key expression '" + info.expression + "' of tag " + info.name +
                                  " does not compile here: " + e.status().message());
    if (info.keyLength <= 0 || info.keyLength > kMaxKeyLength)
      return Status::Corruption(cdxPath + ": tag " + info.name + " has key length " + std::to_string(info.keyLength));
    if (info.hasCondition || info.descending || info.unique)
      return Status::NotSupported(cdxPath + ": tag " + info.name + " is unique, descending or conditional");
    tags.push_back(TagState{info, std::move(*e), directKeyOf(info.expression, info.keyLength)});
  }
  // Exact, case-sensitive match; when two tags share the name, the last one wins.
  for (size_t i = 0; i < tags.size(); ++i)
    if (!previous.empty() && tags[i].info.name == previous) curTag = static_cast<int>(i);
  return Status::OK();
}

// Gives the same bytes as keyFor but writes them into out, which must hold keyLength bytes. For
// the direct kinds no string is built, which matters when every record is keyed.
void Table::Impl::keyInto(int t, const char* buf, char* out) {
  const TagState& tag = tags[static_cast<size_t>(t)];
  const size_t len = static_cast<size_t>(tag.info.keyLength);
  if (tag.direct.kind != DirectKey::kNone) {
    std::string_view r = raw(tag.direct.field, buf);
    if (tag.direct.kind == DirectKey::kField) {
      std::memcpy(out, r.data(), len);
      return;
    }
    if (tag.direct.kind == DirectKey::kUpper) {
      const uint8_t* upper = upperCp850Table();
      for (size_t i = 0; i < len; ++i) out[i] = static_cast<char>(upper[static_cast<uint8_t>(r[i])]);
      return;
    }
    if (isStrText(r)) {
      std::memcpy(out, r.data(), len);
      return;
    }
  }
  const std::string k = keyFor(t, buf);
  std::memcpy(out, k.data(), len);
}

// Records marked deleted are keyed like any other. Keys sit at (recno - 1) * keyLen, parallel to
// recnos. On failure *st is set and the block comes back empty.
cdx::KeyBlock Table::Impl::collectKeys(int t, const IndexProgress& progress, Status* st) {
  cdx::KeyBlock block;
  block.keyLen = static_cast<size_t>(tags[static_cast<size_t>(t)].info.keyLength);
  uint32_t count = 0;
  *st = physicalCount(&count);
  if (!st->ok()) return block;
  block.keys.resize(size_t{count} * block.keyLen);
  block.recnos.reserve(count);
  // Large sequential reads: building a tag touches every record once.
  const uint32_t perChunk = std::max<uint32_t>(1, (256 * 1024) / recordLen);
  std::vector<char> chunk(static_cast<size_t>(perChunk) * recordLen);
  for (uint32_t first = 1; first <= count; first += perChunk) {
    uint32_t n = std::min(perChunk, count - first + 1);
    size_t got = 0;
    *st = dbf->read(recordOffset(first), chunk.data(), static_cast<size_t>(n) * recordLen, &got);
    if (!st->ok()) return {};
    n = std::min<uint32_t>(n, static_cast<uint32_t>(got / recordLen));
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t r = first + i;
      keyInto(t, chunk.data() + static_cast<size_t>(i) * recordLen, block.keys.data() + size_t{r - 1} * block.keyLen);
      block.recnos.push_back(r);
      if (progress) progress(r, count);
    }
    if (n == 0) break;
  }
  block.keys.resize(block.recnos.size() * block.keyLen);
  return block;
}

// With a failed collect the block is empty, so this returns no entries and *st carries the error.
std::vector<cdx::Entry> Table::Impl::collectEntries(int t, const IndexProgress& progress, Status* st) {
  cdx::KeyBlock block = collectKeys(t, progress, st);
  std::vector<cdx::Entry> entries;
  entries.reserve(block.size());
  for (size_t i = 0; i < block.size(); ++i) entries.push_back(cdx::Entry{std::string(block.key(i)), block.recnos[i]});
  return entries;
}

// After a failure, each change is looked up as an exact (key, recno) entry. isNew: the old key is
// gone and the new one is present. isOld: the reverse. A failed lookup returns the first error.
Status Table::Impl::applyKeys(const std::vector<cdx::KeyChange>& changes, bool* applied,
                              const cdx::RecordImage* record) {
  *applied = false;
  Status st = cdx->apply(changes, record);
  if (st.ok()) {
    *applied = true;
    return st;
  }
  auto has = [&](int tag, const std::string& key, uint32_t r, bool* out) {
    auto e = cdx->lowerBound(tag, key, r);
    if (!e.ok()) return e.status();
    *out = *e && (*e)->key == key && (*e)->recno == r;
    return Status::OK();
  };
  std::vector<cdx::KeyChange> rest;
  size_t newCount = 0, oldCount = 0;
  for (const cdx::KeyChange& c : changes) {
    bool hasOld = false, hasNew = false;
    if (c.oldKey && !has(c.tag, *c.oldKey, c.recno, &hasOld).ok()) return st;
    if (c.newKey && !has(c.tag, *c.newKey, c.recno, &hasNew).ok()) return st;
    bool isNew = (!c.oldKey || !hasOld) && (!c.newKey || hasNew);
    bool isOld = (!c.oldKey || hasOld) && (!c.newKey || !hasNew);
    if (isNew) ++newCount;
    if (isOld) ++oldCount;
    // What is not fully done is retried with only its missing half: an old key already gone is not
    // removed again, and a new key already present is not added again.
    if (!isNew) {
      cdx::KeyChange r = c;
      if (!hasOld) r.oldKey.reset();
      if (hasNew) r.newKey.reset();
      rest.push_back(std::move(r));
    }
  }
  if (newCount == changes.size()) {
    *applied = true;
    return Status::OK();
  }
  // Nothing landed: the first error is returned and *applied stays false.
  if (oldCount == changes.size()) return st;
  // Half done: finish it rather than leave the tags disagreeing with each other.
  Status again = cdx->apply(rest, record);
  // The retry passes the same record image again. If it fails too, the error reported is the first
  // one, not the retry's.
  if (again.ok()) {
    *applied = true;
    return Status::OK();
  }
  return st;
}

// Pending changes are flushed first, so they reach the index that held their keys.
Status Table::attachIndex(const std::string& cdxPath) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("attachIndex: table is closed");
  Status st = t.flush();
  if (!st.ok()) return st;
  // A path that does not exist as given is looked up through the session; an empty result means
  // not found.
  std::string p = t.session->fs().exists(cdxPath) ? cdxPath : t.session->findFile(cdxPath);
  if (p.empty()) return Status::NotFound("index " + cdxPath + " not found");
  auto c = cdx::CdxFile::open(t.session->fs(), p, t.readOnly, t.dbf.get());
  if (!c.ok()) return c.status();
  auto oldCdx = std::move(t.cdx);
  std::string oldPath = t.cdxPath;
  t.cdx = std::move(*c);
  t.cdxPath = p;
  // Reset before loadTags so no tag is matched by name. After a rollback the old index is back but
  // no tag is selected.
  t.curTag = -1;
  st = t.loadTags();
  if (!st.ok()) {
    t.cdx = std::move(oldCdx);
    t.cdxPath = oldPath;
    t.loadTags().ignoreError();  // the tags it had a moment ago; the failure to report is the new file's
    return st;
  }
  // A new attach selects the file's first tag and drops the scope; goTop at the end repositions in
  // that order.
  t.curTag = t.tags.empty() ? -1 : 0;
  t.scopeTop.clear();
  t.scopeBottom.clear();
  // ORDERS.DBF with orders.cdx counts as structural; only the base names are compared, not the
  // directories.
  t.cdxStructural = base::equalsIgnoringCase(baseName(p), baseName(t.path));
  // A station that writes the structural index keeps the header saying so, even when another
  // program has cleared the flag: the flag decides which bytes every station locks.
  if (t.cdxStructural && !t.readOnly) {
    // If this fails, the new index stays attached and the error is returned without the goTop.
    st = t.setStructuralFlag(true);
    if (!st.ok()) return st;
  }
  return goTop();
}

// The index is detached even when the flush fails; that failure is still returned. The position is
// not moved.
Status Table::detachIndex() {
  Impl& t = *impl_;
  if (!t.open) return Status::OK();
  Status st = t.flush();
  t.tags.clear();
  t.curTag = -1;
  t.cdx.reset();
  t.cdxPath.clear();
  t.cdxStructural = false;
  t.scopeTop.clear();
  t.scopeBottom.clear();
  return st;
}

bool Table::hasIndex() const { return impl_->cdx != nullptr; }
const std::string& Table::indexPath() const { return impl_->cdxPath; }

std::vector<TagInfo> Table::tags() const {
  std::vector<TagInfo> out;
  for (const TagState& s : impl_->tags) out.push_back(s.info);
  return out;
}

// An empty name selects natural order. Names match ignoring case, and the last match wins.
Status Table::selectTag(std::string_view name) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("selectTag: table is closed");
  Status st = t.flush();
  if (!st.ok()) return st;
  int found = -1;
  if (!name.empty()) {
    for (size_t i = 0; i < t.tags.size(); ++i)
      if (base::equalsIgnoringCase(t.tags[i].info.name, name)) found = static_cast<int>(i);
    if (found < 0)
      return Status::NotFound("tag " + std::string(name) + " not in " + (t.cdxPath.empty() ? t.path : t.cdxPath));
  }
  t.curTag = found;
  t.scopeTop.clear();
  t.scopeBottom.clear();
  // Rebuilds the current entry from the buffer, so the next skip walks the new tag from the
  // current record without moving it.
  if (found >= 0 && !t.atEof) t.curEntry = cdx::Entry{t.keyFor(found, t.rec.data()), t.recno};
  t.notifyRefreshed();
  return Status::OK();
}

std::string Table::currentTag() const {
  return impl_->curTag < 0 ? std::string() : impl_->tags[static_cast<size_t>(impl_->curTag)].info.name;
}

Status Table::createTag(std::string_view tagName, std::string_view keyExpression, const IndexProgress& progress,
                        const std::string& cdxPathIn) {
  Impl& t = *impl_;
  Status st = t.requireWritable("createTag");
  if (!st.ok()) return st;
  st = t.flush();
  if (!st.ok()) return st;
  // Upper-cased ASCII, 1 to 10 characters.
  const std::string name = base::upperAscii(tagName);
  if (name.empty() || name.size() > 10) return Status::InvalidArgument("bad tag name '" + std::string(tagName) + "'");
  auto e = Expression::compile(keyExpression, *t.resolver, t.session->exprSettings());
  if (!e.ok()) return e.status();
  // The expression is probed on the blank record to learn its type and the width of its text, so a
  // key built on a 20-character field gives length 20.
  t.evalBuf = t.blank.data();
  Value probe = e->evaluate();
  t.evalBuf = nullptr;
  // Numbers and logicals are refused here, although keyText could render them.
  if (!probe.isCharacter() && !probe.isDate())
    return Status::NotSupported("key expression '" + std::string(keyExpression) + "' does not give text");
  int keyLength = static_cast<int>(keyText(probe).size());
  if (keyLength <= 0 || keyLength > kMaxKeyLength)
    return Status::InvalidArgument("key expression '" + std::string(keyExpression) + "' gives keys of length " +
                                   std::to_string(keyLength));

  FileSystem& fs = t.session->fs();
  // With no index attached, the sibling .CDX or the given path is used: opened for writing when it
  // exists, created otherwise. If its tags cannot be loaded, it is dropped again.
  if (!t.cdx) {
    std::string p = cdxPathIn.empty() ? siblingPath(fs, t.path, ".CDX") : t.session->pathForNewFile(cdxPathIn);
    Result<std::unique_ptr<cdx::CdxFile>> c =
        fs.exists(p) ? cdx::CdxFile::open(fs, p, false, t.dbf.get()) : cdx::CdxFile::create(fs, p, t.dbf.get());
    if (!c.ok()) return c.status();
    t.cdx = std::move(*c);
    t.cdxPath = p;
    st = t.loadTags();
    if (!st.ok()) {
      t.cdx.reset();
      t.cdxPath.clear();
      t.tags.clear();
      return st;
    }
    if (base::equalsIgnoringCase(baseName(p), baseName(t.path))) {
      t.cdxStructural = true;
      st = t.setStructuralFlag(true);
      if (!st.ok()) return st;
    }
  } else if (!cdxPathIn.empty() && !base::equalsIgnoringCase(baseName(cdxPathIn), baseName(t.cdxPath))) {
    // Only base names are compared, so the same name in another directory passes and the attached
    // file receives the tag.
    return Status::InvalidArgument("createTag: " + t.cdxPath + " is attached, not " + cdxPathIn);
  }

  // A temporary tag state lets keyFor evaluate the new expression like any other.
  TagInfo info;
  info.name = name;
  info.expression = std::string(keyExpression);
  info.keyLength = keyLength;
  // Pushed so collectKeys can address it by index. It is popped before the status is checked, so
  // tags is restored on every path.
  t.tags.push_back(TagState{info, std::move(*e), t.directKeyOf(info.expression, keyLength)});
  cdx::KeyBlock entries = t.collectKeys(static_cast<int>(t.tags.size()) - 1, progress, &st);
  t.tags.pop_back();
  if (!st.ok()) return st;
  st = t.cdx->addTagKeys(name, info.expression, keyLength, std::move(entries));
  if (!st.ok()) return st;
  // Reloading reads the new tag back from the file, and it is then selected by its upper-cased
  // name.
  st = t.loadTags();
  if (!st.ok()) return st;
  for (size_t i = 0; i < t.tags.size(); ++i)
    if (t.tags[i].info.name == name) t.curTag = static_cast<int>(i);
  t.scopeTop.clear();
  t.scopeBottom.clear();
  return goTop();
}

// The same work as repairIndex, without the count of pages returned.
Status Table::reindex(const IndexProgress& progress) {
  auto r = repairIndex(progress);
  return r.ok() ? Status::OK() : r.status();
}

Result<uint32_t> Table::repairIndex(const IndexProgress& progress) {
  Impl& t = *impl_;
  Status st = t.requireWritable("reindex");
  if (!st.ok()) return st;
  if (!t.cdx) return Status::InvalidArgument("reindex: " + t.path + " has no index attached");
  st = t.flush();
  if (!st.ok()) return st;
  // A station killed in the middle of an append can leave the header one record behind the file;
  // the repair of the index repairs that count too.
  st = t.writeHeaderCount(true);
  if (!st.ok()) return st;
  // Each tag is rebuilt from the record bytes alone, whatever its old tree held.
  for (size_t i = 0; i < t.tags.size(); ++i) {
    cdx::KeyBlock entries = t.collectKeys(static_cast<int>(i), progress, &st);
    if (!st.ok()) return st;
    st = t.cdx->rebuildTagKeys(static_cast<int>(i), std::move(entries));
    if (!st.ok()) return st;
  }
  // The rebuilt trees are sound, so whatever they, the tag headers and the free list do not
  // hold is garbage: old trees' pages that could not be read, or pages a killed writer leaked.
  auto returned = t.cdx->reclaimLeaked();
  if (!returned.ok()) return returned.status();
  st = goTop();
  if (!st.ok()) return st;
  // The number of pages reclaimLeaked reported returning.
  return *returned;
}

}  // namespace zentor::dbf
