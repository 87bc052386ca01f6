// Table object: whole-table operations (pack, zap, append from, copy to, eval, count).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "dbf/codepage.h"
#include "dbf/table.h"
#include "table_impl.h"

namespace zentor::dbf {
namespace {

// Reads a memo field's text as a block number. Zero means "no memo": it is returned for values
// that are not positive or that do not fit in 32 bits.
uint32_t memoBlock(std::string_view raw) {
  double b = parseNumber(raw);
  return b > 0 && b <= 0xFFFFFFFFu ? static_cast<uint32_t>(b) : 0;
}

// Writes the block right-aligned across the field's 10 bytes, so block 7 becomes nine spaces and
// then "7". The largest 32-bit value has 10 digits, so it still fits. Block 0 blanks the field
// instead.
void putBlock(char* field, uint32_t block) {
  char num[16];
  if (block == 0) {
    std::memset(field, ' ', 10);
    return;
  }
  std::snprintf(num, sizeof num, "%10u", block);
  std::memcpy(field, num, 10);
}

}  // namespace

namespace {

// One field of the source record into the destination buffer, by the rules of appendFrom. A memo
// the source cannot read stops the copy rather than arriving empty.
Status copyField(Table::Impl& src, int si, Table::Impl& dst, int di) {
  const FieldDef& sf = src.fields[static_cast<size_t>(si)];
  const FieldDef& df = dst.fields[static_cast<size_t>(di)];
  char* out = dst.rec.data() + dst.offsets[static_cast<size_t>(di)];
  std::string_view in = src.raw(si, src.rec.data());
  const size_t w = static_cast<size_t>(df.width);
  // Truncates or space-pads to the destination width. With width 10, twelve bytes keep the first
  // ten, and three bytes get seven spaces added.
  auto putText = [&](std::string_view bytes) {
    size_t n = std::min(bytes.size(), w);
    std::memcpy(out, bytes.data(), n);
    std::memset(out + n, ' ', w - n);
  };
  // A memo destination gets no bytes in the record here. Its text is staged in pendingMemo and
  // anyPendingMemo is set.
  if (df.type == 'M') {
    std::string text;
    if (sf.type == 'M') {
      Status st = src.memoText(si, src.rec.data(), &text);
      if (!st.ok()) return st;
    } else if (sf.type == 'C') {
      // Character text comes from CP850 and is converted to UTF-8, and the field's trailing pad
      // spaces are dropped.
      text = toUtf8(in, CodePage::kCp850);
      while (!text.empty() && text.back() == ' ') text.pop_back();
    } else {
      return Status::OK();
    }
    dst.pendingMemo[static_cast<size_t>(di)] = std::move(text);
    dst.anyPendingMemo = true;
    return Status::OK();
  }
  // Any pairing of types not handled below leaves the destination bytes as append() left them.
  switch (df.type) {
    case 'C':
      if (sf.type == 'C') {
        putText(in);
      } else if (sf.type == 'M') {
        std::string text;
        Status st = src.memoText(si, src.rec.data(), &text);
        if (!st.ok()) return st;
        putText(fromUtf8(text, CodePage::kCp850));
      }
      break;
    case 'N':
      if (sf.type == 'N') {
        // A blank number stays blank instead of being parsed. A non-blank one is reformatted to
        // the destination's width and decimals.
        if (in.find_first_not_of(' ') == std::string_view::npos) {
          std::memset(out, ' ', w);
        } else if (!formatNumber(parseNumber(in), df.width, df.decimals, out)) {
          std::memset(out, ' ', w);  // does not fit: left empty rather than wrong
        }
      }
      break;
    case 'D':
    case 'L':
      // Dates and logicals are copied byte for byte, and only from a field of the same type.
      if (sf.type == df.type) std::memcpy(out, in.data(), w);
      break;
  }
  return Status::OK();
}

}  // namespace

Status Table::appendFrom(const std::string& path) {
  Impl& t = *impl_;
  Status st = t.requireWritable("appendFrom");
  if (!st.ok()) return st;
  st = t.flush();
  if (!st.ok()) return st;
  // The source is opened shared and read-only, and it must not be this table's own file.
  OpenOptions o;
  o.shared = true;
  o.readOnly = true;
  auto src = Table::open(*t.session, path, o);
  if (!src.ok()) return src.status();
  if ((*src)->path() == t.path)
    return Status::InvalidArgument("appendFrom: " + t.path + " cannot be appended to itself");
  Impl& s = *(*src)->impl_;
  // Fields are matched by name. Destination fields missing from the source keep their blank
  // values.
  std::vector<std::pair<int, int>> map;  // source field, destination field
  for (size_t i = 0; i < t.fields.size(); ++i) {
    int j = (*src)->fieldIndex(t.fields[i].name);
    if (j >= 0) map.emplace_back(j, static_cast<int>(i));
  }
  const uint32_t count = (*src)->recCount();
  // Change notifications stay suspended for the whole loop and are resumed only after commit and
  // unlock.
  suspendNotify();
  for (uint32_t r = 1; r <= count; ++r) {
    bool exists = false;
    st = s.readRecord(r, &exists);
    if (!st.ok()) break;
    // A record that does not exist ends the copy early, with the status still OK.
    if (!exists) break;
    // Deleted source records are skipped only when the session hides deleted records.
    if (t.session->deletedHidden() && s.rec[0] == '*') continue;
    st = append();
    if (!st.ok()) break;
    // The deletion flag travels with the record.
    t.rec[0] = s.rec[0];
    for (auto [si, di] : map) {
      st = copyField(s, si, t, di);
      if (!st.ok()) break;
    }
    if (!st.ok()) {
      // The blank record stays as the append left it: marked deleted, not half filled.
      for (auto& p : t.pendingMemo) p.reset();
      t.anyPendingMemo = false;
      t.rec[0] = '*';
      t.dirty = true;
      t.flush().ignoreError();  // the copy's own failure below is the one to report
      st = Status::Corruption("appendFrom: record " + std::to_string(r) + " of " + s.path + ": " + st.message());
      break;
    }
    // Each record is flushed on its own before the next one is read.
    t.dirty = true;
    st = t.flush();
    if (!st.ok()) break;
  }
  // Commit runs even after a failure, so earlier records are kept. The first error is the one
  // returned.
  Status c = commit();
  if (st.ok()) st = c;
  unlock().ignoreError();
  resumeNotify();
  return st;
}

Status Table::copyTo(const std::string& path, const RecordPredicate& pred) {
  Impl& t = *impl_;
  if (!t.open) return Status::InvalidArgument("copyTo: table is closed");
  Status st = t.flush();
  if (!st.ok()) return st;
  std::string target = t.session->pathForNewFile(
      path.find('.', path.find_last_of("/\\") + 1) == std::string::npos ? path + ".DBF" : path);
  if (target == t.path) return Status::InvalidArgument("copyTo: " + t.path + " cannot be copied onto itself");
  // The copy gets this table's field list.
  st = Table::create(*t.session, target, t.fields, true);
  if (!st.ok()) return st;
  OpenOptions o;
  o.shared = false;
  auto dst = Table::open(*t.session, target, o);
  if (!dst.ok()) return dst.status();
  Impl& d = *(*dst)->impl_;
  suspendNotify();
  // The walk follows the current order, and the predicate filters which records are copied.
  st = goTop();
  while (st.ok() && !t.atEof) {
    if (!pred || pred(*this)) {
      st = (*dst)->append();
      if (!st.ok()) break;
      // The whole record is copied first. Each memo field is then blanked and pointed at a fresh
      // copy of its text in the new memo file.
      std::memcpy(d.rec.data(), t.rec.data(), t.recordLen);
      for (size_t f = 0; f < t.fields.size(); ++f) {
        if (t.fields[f].type != 'M') continue;
        char* field = d.rec.data() + d.offsets[f];
        std::memset(field, ' ', 10);
        uint32_t b = memoBlock(t.raw(static_cast<int>(f), t.rec.data()));
        if (b == 0 || !t.memo) continue;
        std::string bytes;
        st = t.memo->read(b, &bytes);
        if (!st.ok()) break;
        uint32_t nb = 0;
        st = d.memo->write(bytes, &nb);
        if (!st.ok()) break;
        putBlock(field, nb);
      }
      if (!st.ok()) break;
      d.dirty = true;
      st = d.flush();
      if (!st.ok()) break;
    }
    st = skip(1);
  }
  // The copy is committed and closed even after an error, and the first failure is reported.
  Status c = (*dst)->commit();
  if (st.ok()) st = c;
  c = (*dst)->close();
  if (st.ok()) st = c;
  resumeNotify();
  return st;
}

Status Table::eval(const std::function<bool(Table&)>& visit, const RecordPredicate& pred) {
  Status st = goTop();
  while (st.ok() && !impl_->atEof) {
    if (!pred || pred(*this))
      if (!visit(*this)) return Status::OK();
    st = skip(1);
  }
  return st;
}

Result<uint32_t> Table::count(const RecordPredicate& pred) {
  uint32_t n = 0;
  Status st = eval(
      [&n](Table&) {
        ++n;
        return true;
      },
      pred);
  // An error during the walk is returned instead of a partial count.
  if (!st.ok()) return st;
  return n;
}

}  // namespace zentor::dbf
