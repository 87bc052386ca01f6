#include "data/tables.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/strings.h"
#include "data/functions.h"
#include "paths.h"

namespace zentor::data {
namespace {

// Restores the engine's default directory when the preparation ends, however it ends.
class DefaultDirectoryGuard {
 public:
  explicit DefaultDirectoryGuard(dbf::Session& s) : s_(s), saved_(s.defaultDirectory()) {}
  ~DefaultDirectoryGuard() { s_.setDefaultDirectory(saved_); }
  DefaultDirectoryGuard(const DefaultDirectoryGuard&) = delete;
  DefaultDirectoryGuard& operator=(const DefaultDirectoryGuard&) = delete;

 private:
  dbf::Session& s_;
  std::string saved_;
};

dbf::OpenOptions exclusive() { return dbf::OpenOptions{false, false}; }

// Tags are built into the index file under its own name, one after the other, and every later
// open takes an index file that is there for complete. So a marker beside the table says "the
// index is being built" from before the old index goes until the new one is whole; an index file
// found with the marker is the remains of a killed build.
std::string buildMarker(const std::string& dbfPath) { return detail::withoutExtension(dbfPath) + "~IX.BLD"; }

dbf::Status removeIndexFiles(dbf::FileSystem& fs, const std::string& cdxPath) {
  // No index file found: nothing to remove. Windows takes the empty name for the current folder,
  // which exists and cannot be removed.
  if (cdxPath.empty()) return dbf::Status::OK();
  for (const std::string& f : {cdxPath, detail::withoutExtension(cdxPath) + ".CDJ"}) {
    if (!fs.exists(f)) continue;
    dbf::Status st = fs.remove(f);
    if (!st.ok() && st.code() != dbf::Status::Code::kNotFound) return st;
  }
  return dbf::Status::OK();
}

// The deleted articles and customers take their numbers with them when packed: first the number
// mark learns the highest of them. Without that the records stay, numbers and all, until a pack
// that can.
bool keepsNumbersOfDeleted(const Env& env, const TableDef& def, dbf::Table& t) {
  const char* field = def.name == "ART" ? "ARTNR" : def.name == "KND" ? "KNDNR" : nullptr;
  if (!field) return true;
  auto highest = highestIncludingDeleted(t, field);
  return highest.ok() && raiseNumberMark(env, def.name, highest.value()).ok();
}

// The older program compacted the positions by renames of its own (APO -> APOOLD, APOTMP ->
// APO, then APOOLD removed), which a kill could leave half done. Its old files are complete
// from the first rename until the last removal, so they are put back; the index is built anew.
void rollBackOldCompaction(dbf::FileSystem& fs, const std::string& home) {
  const std::string dir = detail::joinPath(home, "");
  const std::string oldDbf = dir + "APOOLD.DBF", oldFpt = dir + "APOOLD.FPT";
  const std::string tmpDbf = dir + kApoTmpName + ".DBF", tmpFpt = dir + kApoTmpName + ".FPT";
  // The names that program wrote, exactly: a look per opening costs a few stats.
  const bool hasOldDbf = fs.exists(oldDbf), hasOldFpt = fs.exists(oldFpt);
  if (!hasOldDbf && !hasOldFpt && !fs.exists(tmpDbf) && !fs.exists(tmpFpt)) return;
  if (hasOldDbf) {
    // Killed between the two first renames: APO.FPT is still the old memo file.
    const std::string apoFpt = detail::findInDirectory(fs, dir, "APO.FPT");
    if (!hasOldFpt && !apoFpt.empty() && !fs.rename(apoFpt, oldFpt).ok()) return;
    const std::string cdx = detail::findInDirectory(fs, dir, "APO.CDX");
    if (!cdx.empty() && !removeIndexFiles(fs, cdx).ok()) return;
    if (!fs.rename(oldDbf, dir + "APO.DBF").ok()) return;
    if (fs.exists(oldFpt)) fs.rename(oldFpt, dir + "APO.FPT").ignoreError();  // the next open tries again
  } else if (hasOldFpt) {
    fs.remove(oldFpt).ignoreError();  // the new files were in place; only the removal was left
  }
  for (const std::string& f : {tmpDbf, tmpFpt})
    if (fs.exists(f)) fs.remove(f).ignoreError();
}

// Step 3 of the opening on the table open exclusively in `t`: remove the deleted records (APO's
// memo texts with them) and build the tags into a new index file. On return `t` is closed.
dbf::Status buildIndexOn(const Env& env, const TableDef& def, std::unique_ptr<dbf::Table>& t, Progress* progress,
                         uint32_t total) {
  dbf::Session& s = *env.session;
  dbf::FileSystem& fs = s.fs();
  const std::string dbfPath = t->path();
  const std::string cdxPath = detail::withoutExtension(dbfPath) + ".CDX";
  const std::string marker = buildMarker(dbfPath);
  if (def.indexed()) {
    auto m = fs.open(marker, dbf::FileOpenOptions{false, true, true, dbf::FileOpenOptions::Share::kNone});
    dbf::Status st = m.ok() ? dbf::Status::OK() : m.status();
    if (st.ok() && s.syncOnCommit()) st = m.value()->sync();
    if (st.ok()) st = removeIndexFiles(fs, detail::siblingFile(fs, dbfPath, ".CDX"));
    if (!st.ok()) {
      t->close().ignoreError();
      return st;
    }
  }

  // The pack switches in its new files crash-safely; one that fails leaves the old files or,
  // failing half-way through its renames, a switch that the next open completes. A table whose
  // number mark could not learn its deleted records' numbers keeps them, and still gets its index.
  if (keepsNumbersOfDeleted(env, def, *t) && !t->pack().ok()) {
    t->close().ignoreError();
    t.reset();
    auto again = dbf::Table::open(s, dbfPath, exclusive());
    if (!again.ok()) return again.status();  // the table stays without index; the next open builds it
    t = std::move(again).value();
  }
  if (!def.indexed()) return t->close();

  dbf::IndexProgress perRecord;
  if (progress) {
    progress->UPDATETXT(def.label);
    perRecord = [progress, total](uint32_t recno, uint32_t recCount) { progress->UPDATEBAR(total, recCount, recno); };
  }
  dbf::Status built;
  {
    DefaultDirectoryGuard guard(s);
    s.setDefaultDirectory(detail::directoryOf(dbfPath));
    for (const TagDef& tag : def.tags) {
      built = t->createTag(tag.name, tag.expression, perRecord, cdxPath);
      if (!built.ok()) break;
    }
  }
  dbf::Status closed = t->close();
  if (built.ok()) built = closed;
  if (built.ok() && s.syncOnCommit()) {
    auto f = fs.open(cdxPath, dbf::FileOpenOptions{});
    built = f.ok() ? f.value()->sync() : f.status();
  }
  // An index file with only some of the tags would be taken as complete by every later open;
  // without it the next object builds it again.
  if (!built.ok()) removeIndexFiles(fs, cdxPath).ignoreError();
  dbf::Status st = fs.remove(marker);
  if (!st.ok() && st.code() != dbf::Status::Code::kNotFound && built.ok()) built = st;
  return built;
}

// With the index file missing: build it, when the table can be had exclusively.
void buildIndex(const Env& env, const TableDef& def, const std::string& dbfPath, Progress* progress, uint32_t total) {
  dbf::Session& s = *env.session;
  auto opened = dbf::Table::open(s, dbfPath, exclusive());
  if (!opened.ok()) return;
  std::unique_ptr<dbf::Table> t = std::move(opened).value();
  buildIndexOn(env, def, t, progress, total).ignoreError();  // without index the next object tries again
}

// KRS: the number ranges live in its single record, so it is born with one. The record is
// written under an exclusive open, after checking there that the table is still empty, so of
// several stations creating the table at once exactly one writes it.
bool seedSingleRecord(dbf::Session& s, const std::string& path) {
  auto t = dbf::Table::open(s, path, dbf::OpenOptions{false, false});
  if (!t.ok()) return false;
  dbf::Table& krs = *t.value();
  bool seeded = krs.recCount() > 0;
  if (!seeded) {
    seeded = krs.append().ok();
    for (const dbf::FieldDef& f : krs.fields()) seeded = seeded && krs.put(f.name, dbf::Value(0)).ok();
    seeded = seeded && krs.commit().ok();
  }
  return krs.close().ok() && seeded;
}

// Until the table holds its record: a rival that is creating it may be writing it right now
// (its exclusive open refuses ours for that moment), or it died before, and then we write it.
bool ensureSingleRecord(dbf::Session& s, const std::string& path) {
  for (int attempt = 0; attempt < 3000; ++attempt) {
    bool empty = false;
    {
      auto t = dbf::Table::open(s, path, dbf::OpenOptions{true, true});
      if (t.ok() && t.value()->recCount() > 0) return true;
      empty = t.ok();  // refused: a rival holds it exclusively, writing the record right now
    }
    if ((empty || attempt >= 2000) && seedSingleRecord(s, path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The default records of a table this station has just created. Written under an exclusive open
// and only into an empty table, so a rival that got in first with records of its own keeps them.
void seedDefaults(dbf::Session& s, const std::string& path, const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return;
  auto t = dbf::Table::open(s, path, exclusive());
  if (!t.ok()) return;  // a rival has it: the table stays without defaults, which the user may add
  dbf::Table& table = *t.value();
  bool ok = table.recCount() == 0;
  for (const auto& row : rows) {
    if (!ok) break;
    ok = table.append().ok();
    for (size_t i = 0; ok && i < row.size(); ++i) ok = table.put(static_cast<int>(i), dbf::Value(row[i])).ok();
    ok = ok && table.commit().ok();
  }
  table.close().ignoreError();  // what was written is committed; a failed close loses nothing of it
}

// A creation killed before it wrote the header leaves an empty table file, one killed before the
// memo file a table without it. Neither can hold a record, and the table could never be opened
// again: it is created anew.
bool unfinishedCreation(dbf::FileSystem& fs, const std::string& path, const TableDef& def) {
  uint64_t size = 1;
  {
    dbf::FileOpenOptions o;
    o.readOnly = true;
    auto f = fs.open(path, o);
    if (!f.ok() || !f.value()->size(&size).ok()) return false;
  }
  if (size == 0) return true;
  const bool memo =
      std::any_of(def.fields.begin(), def.fields.end(), [](const dbf::FieldDef& f) { return f.type == 'M'; });
  const uint64_t header = 32 + 32 * def.fields.size() + 2;
  return memo && size <= header + 1 && detail::siblingFile(fs, path, ".FPT").empty();
}

bool isFourDigitYear(const std::string& y) {
  if (y.size() != 4) return false;
  for (char c : y)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

namespace {

// The table file of `fileStem`, created with the catalogue's fields and default records when it is
// missing; empty with `*why` when it can be neither found nor made.
std::string tableFile(const Env& env, const TableDef& def, const std::string& fileStem, dbf::Status* why) {
  dbf::Session& s = *env.session;
  const bool customer = def.directory == DirectoryKind::kCustomer;
  const std::string file = fileStem + ".DBF";
  const std::string home = customer ? env.customerDir : env.dataDir;
  if (def.name == "APO") rollBackOldCompaction(s.fs(), home);
  std::string path = customer ? detail::findInDirectory(s.fs(), home, file) : detail::resolveFile(s, file);
  const bool unfinished = !path.empty() && unfinishedCreation(s.fs(), path, def);
  if (!path.empty() && !unfinished) return path;
  if (path.empty()) path = detail::joinPath(home, file);
  // Overwriting takes the file exclusively, so a table somebody has open is never replaced.
  dbf::Status created = dbf::Table::create(s, path, def.fields, unfinished);
  if (!created.ok() && !s.fs().exists(path)) {
    *why = created;
    return {};
  }
  if (created.ok()) seedDefaults(s, path, defaultRecords(def.name));
  return path;
}

}  // namespace

void CatalogueTable::prepareAndOpen(const Env& env, const std::string& fileStem, bool shared, bool readOnly,
                                    Progress* progress, uint32_t total) {
  if (!env.session) {
    fail(dbf::Status::InvalidArgument("no table session"));
    return;
  }
  dbf::Session& s = *env.session;
  DefaultDirectoryGuard guard(s);
  dbf::Status why;
  const std::string path = tableFile(env, *def_, fileStem, &why);
  if (path.empty()) {
    fail(why);
    return;
  }
  if ((def_->name == "KRS" || def_->name == "ARTNRMAX" || def_->name == "KNDNRMAX" || def_->name == "MAHNNR") &&
      !ensureSingleRecord(s, path)) {
    fail(dbf::Status::IoError("could not write the first record of " + path));
    return;
  }

  if (def_->indexed()) {
    const bool halfBuilt = s.fs().exists(buildMarker(path));
    if (halfBuilt || detail::siblingFile(s.fs(), path, ".CDX").empty()) buildIndex(env, *def_, path, progress, total);
    // An index whose build was cut off lacks tags: fail rather than seek in it.
    if (halfBuilt && s.fs().exists(buildMarker(path)) && !detail::siblingFile(s.fs(), path, ".CDX").empty()) {
      fail(dbf::Status::Locked(path + ": its index is being rebuilt"));
      return;
    }
  }

  openTable(s, path, shared, readOnly);
}

dbf::Status rebuildIndex(const Env& env, std::string_view table, const std::string& year, Progress* progress,
                         uint32_t total) {
  if (!env.session) return dbf::Status::InvalidArgument("no table session");
  const TableDef* def = findTableDef(table);
  if (!def) return dbf::Status::InvalidArgument("no table " + std::string(table) + " in the catalogue");
  if (def->yearly && !isFourDigitYear(year))
    return dbf::Status::InvalidArgument("sales year must be four digits: '" + year + "'");
  dbf::Session& s = *env.session;
  DefaultDirectoryGuard guard(s);
  dbf::Status why;
  const std::string path = tableFile(env, *def, def->yearly ? def->name + year : def->name, &why);
  if (path.empty()) return why;
  // Nothing is removed before the table is ours alone: another station keeps its index.
  auto opened = dbf::Table::open(s, path, exclusive());
  if (!opened.ok()) return opened.status();
  std::unique_ptr<dbf::Table> t = std::move(opened).value();
  return buildIndexOn(env, *def, t, progress, total);
}

#define ZENTOR_DATA_TABLE_CTOR(CLASS, TABLE)                                                   \
  CLASS::CLASS(const Env& env, bool shared, bool readOnly, Progress* progress, uint32_t total) \
      : CatalogueTable(tableDef(TABLE)) {                                                      \
    prepareAndOpen(env, TABLE, shared, readOnly, progress, total);                             \
  }

ZENTOR_DATA_TABLE_CTOR(DBAGR, "AGR")
ZENTOR_DATA_TABLE_CTOR(DBART, "ART")
ZENTOR_DATA_TABLE_CTOR(DBKND, "KND")
ZENTOR_DATA_TABLE_CTOR(DBKGR, "KGR")
ZENTOR_DATA_TABLE_CTOR(DBLND, "LND")
ZENTOR_DATA_TABLE_CTOR(DBMWS, "MWS")
ZENTOR_DATA_TABLE_CTOR(DBTXT, "TXT")
ZENTOR_DATA_TABLE_CTOR(DBAKO, "AKO")
ZENTOR_DATA_TABLE_CTOR(DBAPO, "APO")
ZENTOR_DATA_TABLE_CTOR(DBKRS, "KRS")
ZENTOR_DATA_TABLE_CTOR(DBKNDERE, "KNDERE")
ZENTOR_DATA_TABLE_CTOR(DBLNDISO, "LNDISO")
ZENTOR_DATA_TABLE_CTOR(DBEINHCODE, "EINHCODE")
ZENTOR_DATA_TABLE_CTOR(DBAKOREF, "AKOREF")
ZENTOR_DATA_TABLE_CTOR(DBERECHEIN, "ERECHEIN")
ZENTOR_DATA_TABLE_CTOR(DBKNDERZ, "KNDERZ")
ZENTOR_DATA_TABLE_CTOR(DBAKOSTEU, "AKOSTEU")
ZENTOR_DATA_TABLE_CTOR(DBAKOMAIL, "AKOMAIL")
ZENTOR_DATA_TABLE_CTOR(DBARTNRMAX, "ARTNRMAX")
ZENTOR_DATA_TABLE_CTOR(DBKNDNRMAX, "KNDNRMAX")
ZENTOR_DATA_TABLE_CTOR(DBOPZAHL, "OPZAHL")
ZENTOR_DATA_TABLE_CTOR(DBOPVERR, "OPVERR")
ZENTOR_DATA_TABLE_CTOR(DBMAHNPOS, "MAHNPOS")
ZENTOR_DATA_TABLE_CTOR(DBMAHNNR, "MAHNNR")
ZENTOR_DATA_TABLE_CTOR(DBMAHNSPER, "MAHNSPER")

#undef ZENTOR_DATA_TABLE_CTOR

DBUMS::DBUMS(const Env& env, bool shared, bool readOnly, Progress* progress, uint32_t total, const std::string& year)
    : CatalogueTable(tableDef("UMS")), year_(year.empty() ? std::to_string(dbf::Date::today().year()) : year) {
  if (!isFourDigitYear(year_)) {
    fail(dbf::Status::InvalidArgument("sales year must be four digits: '" + year_ + "'"));
    return;
  }
  prepareAndOpen(env, "UMS" + year_, shared, readOnly, progress, total);
}

dbf::Result<uint32_t> highestIncludingDeleted(dbf::Table& t, std::string_view field) {
  dbf::Session& session = t.session();
  const bool wasHidden = session.deletedHidden();
  session.setDeletedHidden(false);
  double highest = 0;
  auto counted = t.count([&](const dbf::Table& r) {
    highest = std::max(highest, r.getNumber(field));
    return false;
  });
  session.setDeletedHidden(wasHidden);
  if (!counted.ok()) return counted.status();
  return static_cast<uint32_t>(highest);
}

dbf::Status aboutTable(const std::string& table, const dbf::Status& s) {
  using C = dbf::Status::Code;
  std::string m = table + ": " + s.message();
  switch (s.code()) {
    case C::kOk:
      return s;
    case C::kNotFound:
      return dbf::Status::NotFound(std::move(m));
    case C::kLocked:
      return dbf::Status::Locked(std::move(m));
    case C::kNoSpace:
      return dbf::Status::NoSpace(std::move(m));
    case C::kCorruption:
      return dbf::Status::Corruption(std::move(m));
    case C::kInvalidArgument:
      return dbf::Status::InvalidArgument(std::move(m));
    case C::kSyntax:
      return dbf::Status::Syntax(std::move(m));
    case C::kNotSupported:
      return dbf::Status::NotSupported(std::move(m));
    case C::kReadOnly:
      return dbf::Status::ReadOnly(std::move(m));
    case C::kIoError:
      break;
  }
  return dbf::Status::IoError(std::move(m));
}

dbf::Result<uint32_t> updateNumberMark(const Env& env, std::string_view table,
                                       const std::function<dbf::Result<uint32_t>(uint32_t)>& next,
                                       const std::function<void()>& pendingEvents) {
  std::unique_ptr<CatalogueTable> mark;
  if (base::equalsIgnoringCase(table, "ART")) mark = std::make_unique<DBARTNRMAX>(env);
  if (base::equalsIgnoringCase(table, "KND")) mark = std::make_unique<DBKNDNRMAX>(env);
  if (!mark) return dbf::Status::InvalidArgument("no number mark for " + std::string(table));
  const std::string name = mark->def().name;
  auto named = [&name](const dbf::Status& s) { return aboutTable(name, s); };
  if (!mark->ok()) return named(mark->status());
  dbf::Status s = (*mark)->goTop();
  if (s.ok() && (*mark)->eof()) s = dbf::Status::Corruption("no record");
  if (s.ok() && !WAIT4LOCK(*mark, pendingEvents, {}, &s) && s.ok()) s = dbf::Status::IoError("no lock");
  if (!s.ok()) return named(s);
  const auto now = static_cast<uint32_t>(std::max(0.0, (*mark)->getNumber("NR")));
  auto wanted = next(now);
  if (!wanted.ok()) return wanted.status();  // closing lets go of the lock
  if (wanted.value() > now) {
    s = (*mark)->put("NR", dbf::Value(static_cast<double>(wanted.value())));
    if (s.ok()) s = (*mark)->commit();
  }
  (*mark)->unlock().ignoreError();  // closing lets go of it as well
  const dbf::Status closed = mark->close();
  if (!s.ok()) return named(s);
  if (!closed.ok()) return named(closed);
  return std::max(now, wanted.value());
}

dbf::Result<uint32_t> raiseNumberMark(const Env& env, std::string_view table, uint32_t highest) {
  return updateNumberMark(env, table, [highest](uint32_t now) { return std::max(now, highest); });
}

}  // namespace zentor::data
