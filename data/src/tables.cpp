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

// For leftovers only: a copy that stays behind is removed by the next run before it copies.
void removeIfPresent(dbf::FileSystem& fs, const std::string& path) {
  if (fs.exists(path)) fs.remove(path).ignoreError();
}

dbf::OpenOptions exclusive() { return dbf::OpenOptions{false, false}; }

bool isLive(const dbf::Table& t) { return !t.deleted(); }

// Compacts APO, open exclusively in `apo`, by copying its live records into APOTMP beside it.
// On return `apo` is again APO open exclusively, or empty when reopening the new file failed.
// The old files are replaced only by a copy with as many records as APO has live ones; until the
// new files are in place the old ones are merely renamed, so no failure loses positions.
void compactApo(dbf::Session& s, std::unique_ptr<dbf::Table>& apo) {
  dbf::FileSystem& fs = s.fs();
  const std::string dbfPath = apo->path();
  const std::string dir = detail::directoryOf(dbfPath);
  const std::string tmpDbf = dir + kApoTmpName + ".DBF";
  const std::string tmpFpt = dir + kApoTmpName + ".FPT";
  const std::string oldDbf = dir + "APOOLD.DBF";
  const std::string oldFpt = dir + "APOOLD.FPT";
  std::string fptPath = detail::siblingFile(fs, dbfPath, ".FPT");

  auto discardCopy = [&] {
    removeIfPresent(fs, tmpDbf);
    removeIfPresent(fs, tmpFpt);
  };

  auto live = apo->count(isLive);
  if (!live.ok()) return;
  discardCopy();  // leftovers of an interrupted run
  if (!apo->copyTo(tmpDbf, isLive).ok()) {
    discardCopy();
    return;
  }
  uint32_t copied = 0;
  {
    auto tmp = dbf::Table::open(s, tmpDbf, exclusive());
    if (!tmp.ok()) {
      discardCopy();
      return;
    }
    copied = tmp.value()->recCount();
    if (!tmp.value()->close().ok()) copied = 0;  // a copy that cannot be closed is no copy to trust
  }
  if (copied != live.value()) {
    discardCopy();
    return;
  }

  if (!apo->close().ok()) {
    // Reopened below as it is: the compaction waits for the next index build.
    apo.reset();
    discardCopy();
    auto again = dbf::Table::open(s, dbfPath, exclusive());
    if (again.ok()) apo = std::move(again).value();
    return;
  }
  apo.reset();
  const bool hadFpt = !fptPath.empty();
  const bool newFpt = fs.exists(tmpFpt);
  bool moved = fs.rename(dbfPath, oldDbf).ok();
  bool fptMoved = moved && hadFpt && fs.rename(fptPath, oldFpt).ok();
  // The renames back below can only fail where the ones forth just worked; should one fail all the
  // same, APOOLD.* still hold every position for a repair by hand.
  if (moved && hadFpt && !fptMoved) {
    fs.rename(oldDbf, dbfPath).ignoreError();
    moved = false;
  }
  if (moved) {
    const std::string newFptPath = detail::withoutExtension(dbfPath) + ".FPT";
    bool placed = fs.rename(tmpDbf, dbfPath).ok();
    if (placed && newFpt && !fs.rename(tmpFpt, newFptPath).ok()) {
      fs.rename(dbfPath, tmpDbf).ignoreError();
      placed = false;
    }
    if (placed) {
      removeIfPresent(fs, oldDbf);
      removeIfPresent(fs, oldFpt);
    } else {
      fs.rename(oldDbf, dbfPath).ignoreError();
      if (fptMoved) fs.rename(oldFpt, fptPath).ignoreError();
    }
  }
  discardCopy();

  auto reopened = dbf::Table::open(s, dbfPath, exclusive());
  if (reopened.ok()) apo = std::move(reopened).value();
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

// Step 3 of the opening: with the index file missing, remove the deleted records and build the
// tags. Does nothing when the table cannot be had exclusively.
void buildIndex(const Env& env, const TableDef& def, const std::string& dbfPath, Progress* progress, uint32_t total) {
  dbf::Session& s = *env.session;
  auto opened = dbf::Table::open(s, dbfPath, exclusive());
  if (!opened.ok()) return;
  std::unique_ptr<dbf::Table> t = std::move(opened).value();

  if (def.name == "APO") {
    compactApo(s, t);
  } else if (keepsNumbersOfDeleted(env, def, *t)) {
    t->pack().ignoreError();  // a table that keeps its deleted records still gets a sound index
  }
  if (!t) return;

  dbf::IndexProgress perRecord;
  if (progress) {
    progress->UPDATETXT(def.label);
    perRecord = [progress, total](uint32_t recno, uint32_t recCount) { progress->UPDATEBAR(total, recCount, recno); };
  }

  const std::string dir = detail::directoryOf(t->path());
  const std::string cdxPath = detail::withoutExtension(t->path()) + ".CDX";
  bool built = true;
  {
    DefaultDirectoryGuard guard(s);
    s.setDefaultDirectory(dir);
    for (const TagDef& tag : def.tags) {
      if (!t->createTag(tag.name, tag.expression, perRecord, cdxPath).ok()) {
        built = false;
        break;
      }
    }
  }
  if (!t->close().ok()) built = false;
  // An index file with only some of the tags would be taken as complete by every later open;
  // without it the next object builds it again.
  if (!built) removeIfPresent(s.fs(), cdxPath);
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

bool isFourDigitYear(const std::string& y) {
  if (y.size() != 4) return false;
  for (char c : y)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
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
  const bool customer = def_->directory == DirectoryKind::kCustomer;
  const std::string file = fileStem + ".DBF";
  const std::string home = customer ? env.customerDir : env.dataDir;

  std::string path = customer ? detail::findInDirectory(s.fs(), home, file) : detail::resolveFile(s, file);
  if (path.empty()) {
    path = detail::joinPath(home, file);
    dbf::Status created = dbf::Table::create(s, path, def_->fields);
    if (!created.ok() && !s.fs().exists(path)) {
      fail(created);
      return;
    }
    if (created.ok()) seedDefaults(s, path, defaultRecords(def_->name));
  }
  if (!def_->indexed() && !ensureSingleRecord(s, path)) {
    fail(dbf::Status::IoError("could not write the first record of " + path));
    return;
  }

  if (def_->indexed() && detail::siblingFile(s.fs(), path, ".CDX").empty())
    buildIndex(env, *def_, path, progress, total);

  openTable(s, path, shared, readOnly);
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
ZENTOR_DATA_TABLE_CTOR(DBARTNRMAX, "ARTNRMAX")
ZENTOR_DATA_TABLE_CTOR(DBKNDNRMAX, "KNDNRMAX")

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
