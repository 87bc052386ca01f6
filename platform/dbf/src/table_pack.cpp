// Pack: the live records, their memos and every tag are written into new files beside the old
// ones, which are then switched in by renames.
//
// A pack killed at any moment must leave either the old set of files or the new one, never a mix
// (a packed table with the old memo file shows other records' memo texts; a half-compacted table
// duplicates records or brings deleted ones back). Renaming three files is not one atomic step, so
// before the first rename a small switch file beside the table lists the renames still to do,
// written whole and forced to disk. Every open looks for it first: a valid switch file means the
// new files are complete and the opener finishes the renames; an unreadable or torn one means no
// rename has happened yet, and the new files are thrown away.
//
// Names, for a table T.DBF: T~PK.DBF, T~PK.FPT and T~PK.CDX are the new files, T~PK.SWP the
// switch file; the extensions follow the case of the table's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "dbf/table.h"
#include "table_impl.h"

namespace zentor::dbf {
namespace {

constexpr char kSwitchMagic[] = "zentor pack switch 1";

uint32_t memoBlock(std::string_view raw) {
  double b = parseNumber(raw);
  return b > 0 && b <= 0xFFFFFFFFu ? static_cast<uint32_t>(b) : 0;
}

void putBlock(char* field, uint32_t block) {
  char num[16];
  if (block == 0) {
    std::memset(field, ' ', 10);
    return;
  }
  std::snprintf(num, sizeof num, "%10u", block);
  std::memcpy(field, num, 10);
}

void putBe32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

uint32_t fnv1a(std::string_view s) {
  uint32_t h = 2166136261u;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

struct PackFiles {
  std::string dir;                                // with its trailing separator, or empty
  std::string dbf, fpt, cdx, cdxJournal, marker;  // full paths of the new files and the switch file
};

PackFiles packFiles(const std::string& dbfPath) {
  size_t sep = dbfPath.find_last_of("/\\");
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  size_t dot = dbfPath.find_last_of('.');
  if (dot == std::string::npos || dot < start) dot = dbfPath.size();
  std::string ext = dbfPath.substr(dot);
  bool lower = !ext.empty() && std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  std::string stem = dbfPath.substr(0, dot) + (lower ? "~pk" : "~PK");
  PackFiles p;
  p.dir = dbfPath.substr(0, start);
  p.dbf = stem + (lower ? ".dbf" : ".DBF");
  p.fpt = stem + (lower ? ".fpt" : ".FPT");
  p.cdx = stem + (lower ? ".cdx" : ".CDX");
  p.cdxJournal = cdx::CdxFile::journalPath(p.cdx);
  p.marker = stem + (lower ? ".swp" : ".SWP");
  return p;
}

std::string fileNameOf(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

Status removeIfThere(FileSystem& fs, const std::string& path) {
  if (!fs.exists(path)) return Status::OK();
  Status st = fs.remove(path);
  return st.code() == Status::Code::kNotFound ? Status::OK() : st;
}

// Leftover new files are harmless once no switch file names them; a later pack writes them anew.
void discardNewFiles(FileSystem& fs, const PackFiles& p) {
  for (const std::string* f : {&p.dbf, &p.fpt, &p.cdx, &p.cdxJournal}) removeIfThere(fs, *f).ignoreError();
}

// One step of a switch: drop a file (the old index's journal, which describes pages of the old
// index only), or move a new file over an old one.
struct SwitchStep {
  bool drop = false;
  std::string from, to;  // file names inside the table's directory; `to` only for moves
};

std::string encodeSwitch(const std::vector<SwitchStep>& steps) {
  std::string body = std::string(kSwitchMagic) + "\n";
  for (const SwitchStep& s : steps) body += s.drop ? "drop\t" + s.from + "\n" : "move\t" + s.from + "\t" + s.to + "\n";
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", fnv1a(body));
  return body + "end\t" + sum + "\n";
}

// False when the text is not a complete switch file of ours (a kill while it was written).
bool decodeSwitch(const std::string& text, std::vector<SwitchStep>* steps) {
  size_t end = text.rfind("end\t");
  if (end == std::string::npos || text.size() < end + 4 + 8 + 1) return false;
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", fnv1a(std::string_view(text).substr(0, end)));
  if (text.compare(end + 4, 8, sum) != 0) return false;
  size_t pos = 0;
  bool first = true;
  while (pos < end) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos || nl > end) return false;
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (first) {
      if (line != kSwitchMagic) return false;
      first = false;
      continue;
    }
    std::vector<std::string> parts;
    for (size_t a = 0;;) {
      size_t tab = line.find('\t', a);
      parts.push_back(line.substr(a, tab == std::string::npos ? std::string::npos : tab - a));
      if (tab == std::string::npos) break;
      a = tab + 1;
    }
    for (const std::string& part : parts)
      if (part.empty() || part.find_first_of("/\\") != std::string::npos) return false;
    if (parts[0] == "drop" && parts.size() == 2)
      steps->push_back(SwitchStep{true, parts[1], {}});
    else if (parts[0] == "move" && parts.size() == 3)
      steps->push_back(SwitchStep{false, parts[1], parts[2]});
    else
      return false;
  }
  return !first;
}

// Does what is left of a switch. A new file that is gone has been moved already: the switch file
// is only written once every new file is complete.
Status runSwitch(FileSystem& fs, const std::string& dir, const std::vector<SwitchStep>& steps, bool sync) {
  for (const SwitchStep& s : steps) {
    Status st;
    if (s.drop) {
      st = removeIfThere(fs, dir + s.from);
    } else if (fs.exists(dir + s.from)) {
      st = fs.rename(dir + s.from, dir + s.to);
      if (st.code() == Status::Code::kNotFound) st = Status::OK();
    }
    if (!st.ok()) return st;
  }
  return sync ? fs.syncDirectory(dir) : Status::OK();
}

Status readWhole(File& f, std::string* out) {
  uint64_t size = 0;
  Status st = f.size(&size);
  if (!st.ok()) return st;
  if (size > 64 * 1024) size = 64 * 1024;  // ours are a few hundred bytes; anything longer is not ours
  out->resize(static_cast<size_t>(size));
  size_t got = 0;
  st = f.read(0, out->data(), out->size(), &got);
  out->resize(got);
  return st;
}

}  // namespace

Status finishPackSwitch(FileSystem& fs, const std::string& dbfPath, bool exclusive, bool* reopen) {
  *reopen = false;
  const PackFiles p = packFiles(dbfPath);
  if (!fs.exists(p.marker)) {
    // New files without a switch file are what a pack killed while it built them leaves. Only an
    // exclusive opener knows that no pack is building them right now.
    if (exclusive) discardNewFiles(fs, p);
    return Status::OK();
  }
  FileOpenOptions o;
  auto m = fs.open(p.marker, o);
  if (!m.ok()) {
    if (m.status().code() != Status::Code::kNotFound)
      return Status::IoError(dbfPath + ": an interrupted pack cannot be finished: " + m.status().toString());
    *reopen = true;  // someone else finished it meanwhile
    return Status::OK();
  }
  // Openers that found it at the same moment take turns; the pack itself holds this lock from
  // before its first rename until the switch file is gone.
  Status st = (*m)->lock(0, 1, LockType::kExclusive, true);
  if (!st.ok()) return st;
  *reopen = true;
  if (!fs.exists(p.marker)) return Status::OK();
  std::string text;
  st = readWhole(**m, &text);
  if (!st.ok()) return st;
  std::vector<SwitchStep> steps;
  if (decodeSwitch(text, &steps)) {
    st = runSwitch(fs, p.dir, steps, true);
    if (!st.ok()) return Status::IoError(dbfPath + ": an interrupted pack cannot be finished: " + st.toString());
  }
  discardNewFiles(fs, p);  // a torn switch file: nothing was renamed yet, the old files stand
  st = fs.remove(p.marker);
  if (st.code() == Status::Code::kNotFound) st = Status::OK();
  return st;
}

std::string packSwitchFile(const std::string& dbfPath) { return packFiles(dbfPath).marker; }

Status discardPackFiles(FileSystem& fs, const std::string& dbfPath) {
  const PackFiles p = packFiles(dbfPath);
  // A switch file that stays would put an old table's files in place of the new one at next open.
  Status st = removeIfThere(fs, p.marker);
  if (st.ok()) discardNewFiles(fs, p);
  return st;
}

std::string replacementFile(const std::string& dbfPath, const std::string& ext) {
  const PackFiles p = packFiles(dbfPath);
  std::string e = ext;
  for (char& c : e) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (e == ".DBF") return p.dbf;
  if (e == ".FPT") return p.fpt;
  if (e == ".CDX") return p.cdx;
  return {};
}

Status replaceTableFiles(Session& s, const std::string& dbfPath, const std::vector<std::string>& replaced,
                         const std::vector<std::string>& dropped) {
  FileSystem& fs = s.fs();
  const PackFiles pf = packFiles(dbfPath);
  const bool sync = s.syncOnCommit();
  auto inDir = [&](const std::string& path) { return packFiles(path).dir == pf.dir; };
  std::vector<SwitchStep> steps;
  for (const std::string& d : dropped) {
    if (!inDir(d)) return Status::NotSupported("replace: " + d + " lies in another directory than " + dbfPath);
    steps.push_back(SwitchStep{true, fileNameOf(d), {}});
  }
  // The index first, the table last, as the pack switches.
  for (const char* ext : {".CDX", ".FPT", ".DBF"}) {
    for (const std::string& r : replaced) {
      const size_t dot = r.find_last_of('.');
      std::string e = dot == std::string::npos ? std::string() : r.substr(dot);
      for (char& c : e) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      if (e != ext) continue;
      if (!inDir(r)) return Status::NotSupported("replace: " + r + " lies in another directory than " + dbfPath);
      const std::string from = replacementFile(dbfPath, e);
      if (!fs.exists(from)) return Status::NotFound("replace: " + from + " is missing");
      steps.push_back(SwitchStep{false, fileNameOf(from), fileNameOf(r)});
    }
  }
  FileOpenOptions create;
  create.create = true;
  create.truncate = true;
  auto marker = fs.open(pf.marker, create);
  if (!marker.ok()) return marker.status();
  Status st = (*marker)->lock(0, 1, LockType::kExclusive, true);
  const std::string text = encodeSwitch(steps);
  if (st.ok()) st = (*marker)->write(0, text.data(), text.size());
  if (st.ok() && sync) st = (*marker)->sync();
  if (st.ok() && sync) st = fs.syncDirectory(pf.dir);
  if (!st.ok()) {
    marker->reset();
    removeIfThere(fs, pf.marker).ignoreError();
    return st;
  }
  st = runSwitch(fs, pf.dir, steps, sync);
  if (!st.ok())
    return Status::IoError(dbfPath +
                           ": its files could not all be replaced (the next open finishes it): " + st.toString());
  st = fs.remove(pf.marker);
  marker->reset();
  return st;
}

Status Table::pack() { return rewriteFiles(true, "pack"); }

// A zap in place (cutting the files) killed half-way leaves a table whose header, memo file and
// index disagree; written as new files and switched in, it is as safe as a pack.
Status Table::zap() { return rewriteFiles(false, "zap"); }

Status Table::rewriteFiles(bool keepLive, const char* what) {
  Impl& t = *impl_;
  Status st = t.requireWritable(what);
  if (!st.ok()) return st;
  if (t.shared) return Status::InvalidArgument(std::string(what) + ": " + t.path + " must be open exclusively");
  st = t.flush();
  if (!st.ok()) return st;
  uint32_t count = 0;
  st = t.physicalCount(&count);
  if (!st.ok()) return st;

  FileSystem& fs = t.session->fs();
  const PackFiles pf = packFiles(t.path);
  const bool sync = t.session->syncOnCommit();
  discardNewFiles(fs, pf);
  // Until the switch file exists, any failure leaves the old files as they were.
  auto fail = [&](Status why) {
    discardNewFiles(fs, pf);
    return why;
  };
  // The renames stay inside one directory, where they are atomic.
  for (const std::string* other : {&t.cdxPath, &t.memoPath})
    if (!other->empty() && packFiles(*other).dir != pf.dir)
      return Status::NotSupported(std::string(what) + ": " + *other + " lies in another directory than " + t.path);

  FileOpenOptions create;
  create.create = true;
  create.truncate = true;
  create.share = FileOpenOptions::Share::kExclusive;  // the new table is ours alone from the start
  auto nd = fs.open(pf.dbf, create);
  if (!nd.ok()) return fail(nd.status());
  std::vector<unsigned char> header(t.headerLen);
  size_t got = 0;
  st = t.dbf->read(0, header.data(), header.size(), &got);
  if (st.ok() && got < header.size()) st = Status::Corruption(t.path + ": header truncated");
  if (!st.ok()) return fail(st);

  std::unique_ptr<File> nf;
  uint32_t nextBlock = 0, bs = 0;
  if (t.memo) {
    create.share = FileOpenOptions::Share::kNone;
    auto f = fs.open(pf.fpt, create);
    if (!f.ok()) return fail(f.status());
    nf = std::move(*f);
    // The old header as it is (its block size, whatever else another engine keeps there).
    std::vector<unsigned char> mh(fpt::kHeaderSize, 0);
    st = t.memo->file().read(0, mh.data(), mh.size(), &got);
    if (!st.ok()) return fail(st);
    bs = t.memo->blockSize();
    nextBlock = t.memo->firstBlock();
    putBe32(mh.data(), nextBlock);
    st = nf->write(0, mh.data(), mh.size());
    if (!st.ok()) return fail(st);
  }

  std::vector<cdx::KeyBlock> entries(t.tags.size());
  for (size_t i = 0; i < t.tags.size(); ++i) {
    entries[i].keyLen = static_cast<size_t>(t.tags[i].info.keyLength);
    entries[i].keys.reserve(size_t{keepLive ? count : 0} * entries[i].keyLen);
    entries[i].recnos.reserve(keepLive ? count : 0);
  }
  std::map<uint32_t, uint32_t> moved;  // memo block in the old file -> in the new one
  std::vector<char> memoBuf;
  std::vector<char> in(t.recordLen);
  const uint32_t perChunk = std::max<uint32_t>(1, (256 * 1024) / t.recordLen);
  std::vector<char> out;
  out.reserve(static_cast<size_t>(perChunk) * t.recordLen);
  uint32_t live = 0, written = 0;
  auto flushOut = [&]() -> Status {
    if (out.empty()) return Status::OK();
    Status s = (*nd)->write(t.recordOffset(written + 1), out.data(), out.size());
    written = live;
    out.clear();
    return s;
  };
  for (uint32_t r = 1; r <= (keepLive ? count : 0); ++r) {
    st = t.dbf->read(t.recordOffset(r), in.data(), t.recordLen, &got);
    if (!st.ok()) return fail(st);
    if (got < t.recordLen) break;
    if (in[0] == '*' || !keepLive) continue;
    ++live;
    for (size_t i = 0; i < t.tags.size(); ++i) {
      cdx::KeyBlock& b = entries[i];
      b.keys.resize(b.keys.size() + b.keyLen);
      t.keyInto(static_cast<int>(i), in.data(), b.keys.data() + b.keys.size() - b.keyLen);
      b.recnos.push_back(live);
    }
    for (size_t f = 0; f < t.fields.size() && t.memo; ++f) {
      if (t.fields[f].type != 'M') continue;
      char* field = in.data() + t.offsets[f];
      uint32_t b = memoBlock(std::string_view(field, 10));
      if (b == 0) continue;
      auto it = moved.find(b);
      if (it == moved.end()) {
        uint32_t blocks = 0;
        st = t.memo->extent(b, &blocks);
        if (!st.ok())
          return fail(Status::Corruption(st.message() + " (record " + std::to_string(r) + "); pack refused"));
        memoBuf.assign(static_cast<size_t>(blocks) * bs, '\0');
        st = t.memo->file().read(uint64_t{b} * bs, memoBuf.data(), memoBuf.size(), &got);
        if (st.ok()) st = nf->write(uint64_t{nextBlock} * bs, memoBuf.data(), memoBuf.size());
        if (!st.ok()) return fail(st);
        it = moved.emplace(b, nextBlock).first;
        nextBlock += blocks;
      }
      putBlock(field, it->second);
    }
    out.insert(out.end(), in.begin(), in.end());
    if (out.size() >= static_cast<size_t>(perChunk) * t.recordLen) {
      st = flushOut();
      if (!st.ok()) return fail(st);
    }
  }
  out.push_back(dbfmt::kEofMarker);
  st = flushOut();
  if (!st.ok()) return fail(st);
  putLe32(header.data() + 4, live);
  {
    Date d = Date::today();
    header[1] = static_cast<unsigned char>(std::clamp(d.year() - 1900, 0, 255));
    header[2] = static_cast<unsigned char>(d.month());
    header[3] = static_cast<unsigned char>(d.day());
  }
  st = (*nd)->write(0, header.data(), header.size());
  if (st.ok() && nf) {
    unsigned char h[4];
    putBe32(h, nextBlock);
    st = nf->write(0, h, 4);
  }
  if (st.ok() && sync) st = (*nd)->sync();
  if (st.ok() && sync && nf) st = nf->sync();
  // The switch file vouches for complete new files: a disk that took less than was written (or
  // another process cutting the file) must leave the old files in place.
  if (st.ok()) {
    uint64_t size = 0;
    st = (*nd)->size(&size);
    if (st.ok() && size < t.recordOffset(live + 1))
      st = Status::IoError(pf.dbf + " holds " + std::to_string(size) + " bytes instead of " +
                           std::to_string(t.recordOffset(live + 1)) + "; " + what + " refused");
  }
  if (!st.ok()) return fail(st);

  if (t.cdx) {
    auto nc = cdx::CdxFile::create(fs, pf.cdx);
    if (!nc.ok()) return fail(nc.status());
    for (size_t i = 0; i < t.tags.size(); ++i) {
      const TagInfo& info = t.tags[i].info;
      st = (*nc)->addTagKeys(info.name, info.expression, info.keyLength, std::move(entries[i]));
      if (!st.ok()) return fail(st);
    }
    nc->reset();
    if (sync) {
      auto f = fs.open(pf.cdx, FileOpenOptions{});
      st = f.ok() ? (*f)->sync() : f.status();
      if (!st.ok()) return fail(st);
    }
  }

  // The switch: the index first (its old journal must not outlive it), the memo file, the table
  // last, so the name of the table keeps naming a file this handle holds exclusively throughout.
  std::vector<SwitchStep> steps;
  if (t.cdx) {
    steps.push_back(SwitchStep{true, fileNameOf(cdx::CdxFile::journalPath(t.cdxPath)), {}});
    steps.push_back(SwitchStep{false, fileNameOf(pf.cdx), fileNameOf(t.cdxPath)});
  }
  if (t.memo) steps.push_back(SwitchStep{false, fileNameOf(pf.fpt), fileNameOf(t.memoPath)});
  steps.push_back(SwitchStep{false, fileNameOf(pf.dbf), fileNameOf(t.path)});

  auto marker = fs.open(pf.marker, create);
  if (!marker.ok()) return fail(marker.status());
  st = (*marker)->lock(0, 1, LockType::kExclusive, true);
  const std::string text = encodeSwitch(steps);
  if (st.ok()) st = (*marker)->write(0, text.data(), text.size());
  if (st.ok() && sync) st = (*marker)->sync();
  if (st.ok() && sync) st = fs.syncDirectory(pf.dir);
  if (!st.ok()) {
    marker->reset();
    // A complete switch file that stays names complete new files: the next open finishes the pack.
    removeIfThere(fs, pf.marker).ignoreError();
    return fail(st);
  }
  st = runSwitch(fs, pf.dir, steps, sync);
  if (!st.ok()) {
    // The new files are complete and the switch file says so: the next open finishes the renames.
    return Status::IoError(t.path + ": " + what +
                           " could not switch in the new files (the next open finishes it): " + st.toString());
  }
  removeIfThere(fs, pf.cdxJournal).ignoreError();  // its magic is clear: a leftover replays nothing
  st = fs.remove(pf.marker);
  marker->reset();
  if (!st.ok()) return st;

  // This handle now works on the new files; the table's name already names the one it holds.
  t.dbf = std::move(*nd);
  t.ownSize = 0;
  nf.reset();
  if (t.memo) {
    auto m = fpt::MemoFile::open(fs, t.memoPath, false);
    if (!m.ok()) return m.status();
    t.memo = std::move(*m);
  }
  if (t.cdx) {
    auto c = cdx::CdxFile::open(fs, t.cdxPath, false, t.dbf.get());
    if (!c.ok()) return c.status();
    t.cdx = std::move(*c);
    st = t.loadTags();
    if (!st.ok()) return st;
  }
  t.locks.clear();
  t.seenCount = 0;  // fewer records now; the next lock beyond the top asks the file
  suspendNotify();
  st = goTop();
  resumeNotify();
  return st;
}

}  // namespace zentor::dbf
