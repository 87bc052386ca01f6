#include "app/company.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "logic/backup.h"

namespace zentor::app {
namespace {

// A table object of the catalogue by table name ("ART", "UMS" with a year).
std::unique_ptr<data::CatalogueTable> tableObject(const data::Env& env, const std::string& table, bool shared,
                                                  const std::string& year = {}) {
  if (table == "AGR") return std::make_unique<data::DBAGR>(env, shared);
  if (table == "ART") return std::make_unique<data::DBART>(env, shared);
  if (table == "KND") return std::make_unique<data::DBKND>(env, shared);
  if (table == "KGR") return std::make_unique<data::DBKGR>(env, shared);
  if (table == "LND") return std::make_unique<data::DBLND>(env, shared);
  if (table == "MWS") return std::make_unique<data::DBMWS>(env, shared);
  if (table == "TXT") return std::make_unique<data::DBTXT>(env, shared);
  if (table == "AKO") return std::make_unique<data::DBAKO>(env, shared);
  if (table == "APO") return std::make_unique<data::DBAPO>(env, shared);
  if (table == "UMS") return std::make_unique<data::DBUMS>(env, shared, false, nullptr, 0, year);
  if (table == "KNDERE") return std::make_unique<data::DBKNDERE>(env, shared);
  if (table == "LNDISO") return std::make_unique<data::DBLNDISO>(env, shared);
  if (table == "EINHCODE") return std::make_unique<data::DBEINHCODE>(env, shared);
  if (table == "AKOREF") return std::make_unique<data::DBAKOREF>(env, shared);
  if (table == "ERECHEIN") return std::make_unique<data::DBERECHEIN>(env, shared);
  if (table == "KNDERZ") return std::make_unique<data::DBKNDERZ>(env, shared);
  if (table == "AKOSTEU") return std::make_unique<data::DBAKOSTEU>(env, shared);
  if (table == "OPZAHL") return std::make_unique<data::DBOPZAHL>(env, shared);
  if (table == "OPVERR") return std::make_unique<data::DBOPVERR>(env, shared);
  if (table == "MAHNPOS") return std::make_unique<data::DBMAHNPOS>(env, shared);
  if (table == "MAHNNR") return std::make_unique<data::DBMAHNNR>(env, shared);
  if (table == "MAHNSPER") return std::make_unique<data::DBMAHNSPER>(env, shared);
  if (table == "AKOMAIL") return std::make_unique<data::DBAKOMAIL>(env, shared);
  return nullptr;
}

// One table a conversion step looks at: its file stem and directory.
struct StepTable {
  std::string table;  // catalogue name
  std::string year;   // for UMS
  std::string stem() const { return table + year; }
};

// What went wrong in the conversion beyond "not possible", for the final message.
std::vector<std::string>& conversionProblems() {
  static std::vector<std::string> problems;
  return problems;
}

void problem(std::string text) { conversionProblems().push_back(std::move(text)); }

class Converter {
 public:
  explicit Converter(Globals& g) : g_(g), env_(companyEnv(g)), fs_(g.session().fs()) {}

  std::string directoryOf(const StepTable& t) const {
    const data::TableDef* def = data::findTableDef(t.table);
    return def && def->directory == data::DirectoryKind::kCustomer ? env_.customerDir : env_.dataDir;
  }
  std::string dbfPath(const StepTable& t) const { return data::findFileIn(fs_, directoryOf(t), t.stem() + ".DBF"); }

  // The structure as the table object sees it; nullopt when the table file does not exist.
  std::optional<std::vector<dbf::FieldDef>> structure(const StepTable& t) {
    if (dbfPath(t).empty()) return std::nullopt;
    auto obj = tableObject(env_, t.table, true, t.year);
    if (!obj || !obj->ok()) return std::vector<dbf::FieldDef>{};
    auto fields = obj->table().fields();
    obj->close().ignoreError();  // only read
    return fields;
  }

  // Does the table pass `test`? A missing table counts as done.
  template <class Test>
  bool passes(const StepTable& t, Test test) {
    auto fields = structure(t);
    if (!fields) return true;
    return test(*fields);
  }

  // Rebuilds the table into its current layout through TMP.DBF in its directory.
  //
  // While the old data are in TMP.* they may be the only copy, so TMP.* is only ever deleted once
  // the new table holds them, and the file TMP.NAM names the table they belong to. A rebuild that
  // fails puts the old files back; one that a crash cut off is undone by the next rebuild in that
  // directory before it starts. A TMP.DBF that no TMP.NAM explains is never touched.
  bool rebuild(const StepTable& t, bool sharedForRebuild = false) {
    const std::string dir = directoryOf(t);
    if (!recoverLeftover(dir)) return false;
    const std::string dbf = dbfPath(t);
    if (dbf.empty()) return true;
    const std::string stemPath = dbf.substr(0, dbf.size() - 4);
    const std::string tmp = dir + "TMP.DBF";
    {
      // The table must be free: a rename of a file another workstation holds open would leave
      // that workstation writing into the old file. Windows refuses such a rename by itself; here
      // the exclusive open asks the same question, and is held across the rename.
      auto probe = dbf::Table::open(g_.session(), dbf, dbf::OpenOptions{false, true});
      if (!probe.ok()) return false;
      if (!writeMarker(dir, stemPath)) {
        problem("Die Tabelle " + t.stem() + " konnte nicht umgestellt werden: " + dir +
                "TMP.NAM ist nicht schreibbar.");
        return false;
      }
      for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
        const std::string from = data::findFileIn(fs_, dir, t.stem() + ext);
        if (from.empty() || fs_.rename(from, dir + "TMP" + ext).ok()) continue;
        probe.value()->close().ignoreError();  // only held to keep others out
        restore(dir, stemPath, t.stem());
        return false;
      }
      probe.value()->close().ignoreError();  // only held to keep others out
    }
    if (!fs_.exists(tmp)) {
      restore(dir, stemPath, t.stem());
      return false;
    }
    dbf::Status s = dbf::Status::InvalidArgument("table object not created");
    {
      auto obj = tableObject(env_, t.table, sharedForRebuild, t.year);
      if (obj && obj->ok()) {
        // Deleted records stay hidden here, so they are not carried over.
        s = obj->table().appendFrom(tmp);
        const dbf::Status closed = obj->close();
        if (s.ok()) s = closed;
      } else if (obj) {
        s = obj->status();
      }
    }
    if (!s.ok()) {
      const bool back = restore(dir, stemPath, t.stem());
      problem("Die Tabelle " + t.stem() + " konnte nicht umgestellt werden (" + s.toString() + "). " +
              (back ? "Die alte Tabelle wurde unverändert wiederhergestellt."
                    : "Die alten Daten liegen in " + dir + "TMP.DBF; bitte diese Datei nicht löschen."));
      return false;
    }
    // The new table holds everything: TMP.DBF goes first, the name file last, so that a crash
    // in between leaves nothing a later rebuild would take for the only copy.
    // A TMP.DBF that cannot be removed stays unexplained once TMP.NAM is gone, and the next
    // conversion refuses it rather than taking it for the only copy.
    for (const char* ext : {".DBF", ".FPT", ".CDX", ".NAM"}) fs_.remove(dir + "TMP" + ext).ignoreError();
    return true;
  }

  // Records which table TMP.* holds.
  bool writeMarker(const std::string& dir, const std::string& stemPath) {
    const std::string name = stemPath.substr(stemPath.rfind('/') + 1);
    dbf::FileOpenOptions o;
    o.create = true;
    o.truncate = true;
    auto f = fs_.open(dir + "TMP.NAM", o);
    if (!f.ok()) return false;
    return f.value()->write(0, name.data(), name.size()).ok() && f.value()->sync().ok();
  }

  std::string readMarker(const std::string& dir) {
    dbf::FileOpenOptions o;
    o.readOnly = true;
    auto f = fs_.open(dir + "TMP.NAM", o);
    if (!f.ok()) return {};
    char buf[64];
    size_t got = 0;
    if (!f.value()->read(0, buf, sizeof buf, &got).ok()) return {};
    std::string name(buf, got);
    if (name.find('/') != std::string::npos || name.find('.') != std::string::npos) return {};
    return name;
  }

  // Puts the old files of `stem` back from TMP.* and deletes what the new table had written.
  // False when the old table could not be put back (TMP.* and TMP.NAM then stay).
  bool restore(const std::string& dir, const std::string& stemPath, const std::string& stem) {
    if (fs_.exists(dir + "TMP.DBF")) {
      fs_.remove(stemPath + ".DBF").ignoreError();  // the rename below says whether it is out of the way
      if (!fs_.rename(dir + "TMP.DBF", stemPath + ".DBF").ok()) return false;
    }
    if (fs_.exists(dir + "TMP.FPT")) {
      fs_.remove(stemPath + ".FPT").ignoreError();
      if (!fs_.rename(dir + "TMP.FPT", stemPath + ".FPT").ok()) return false;
    }
    // An index of the new table must not stay beside the old one; without its own the table
    // object builds a fresh one at the next open.
    const std::string cdx = data::findFileIn(fs_, dir, stem + ".CDX");
    if (!cdx.empty()) fs_.remove(cdx).ignoreError();
    if (fs_.exists(dir + "TMP.CDX") && !fs_.rename(dir + "TMP.CDX", stemPath + ".CDX").ok())
      fs_.remove(dir + "TMP.CDX").ignoreError();
    fs_.remove(dir + "TMP.NAM").ignoreError();  // the old table is back: TMP.NAM explains nothing now
    return true;
  }

  // A TMP.DBF left by a rebuild that never finished holds the only complete copy of its table:
  // that table is put back. One that no TMP.NAM explains is refused, never deleted.
  // Without `refuseUnexplained` an unexplained TMP.DBF is just left alone.
  bool recoverLeftover(const std::string& dir, bool refuseUnexplained = true) {
    const std::string leftover = data::findFileIn(fs_, dir, "TMP.DBF");
    if (leftover.empty()) {
      for (const char* ext : {".FPT", ".CDX", ".NAM"}) fs_.remove(dir + "TMP" + ext).ignoreError();  // strays
      return true;
    }
    const std::string name = readMarker(dir);
    if (name.empty()) {
      if (!refuseUnexplained) return true;
      problem("In " + dir +
              " liegt eine Datei TMP.DBF aus einer früheren Umstellung. Sie kann die einzige "
              "Kopie einer Tabelle sein und wird deshalb nicht gelöscht; bitte prüfen und sichern.");
      return false;
    }
    if (!restore(dir, dir + name, name)) {
      problem("Die Tabelle " + name + " aus einer abgebrochenen Umstellung konnte nicht aus " + dir +
              "TMP.DBF zurückgeholt werden.");
      return false;
    }
    return true;
  }

  template <class Test>
  bool step(const StepTable& t, Test test, bool* rebuilt = nullptr, bool sharedForRebuild = false) {
    if (rebuilt) *rebuilt = false;
    // A table whose rebuild a crash cut off is itself again before it is tested.
    if (!recoverLeftover(directoryOf(t), false)) return false;
    if (passes(t, test)) return true;
    if (rebuilt) *rebuilt = true;
    return rebuild(t, sharedForRebuild);
  }

  Globals& g_;
  data::Env env_;
  dbf::FileSystem& fs_;
};

const dbf::FieldDef* field(const std::vector<dbf::FieldDef>& fs, const char* name) {
  for (const auto& f : fs)
    if (f.name == name) return &f;
  return nullptr;
}

auto hasField(const char* name) {
  return [name](const std::vector<dbf::FieldDef>& fs) { return field(fs, name) != nullptr; };
}
auto decimalsAtLeast(const char* name, int d) {
  return [name, d](const std::vector<dbf::FieldDef>& fs) {
    const auto* f = field(fs, name);
    return f && f->decimals >= d;
  };
}
auto widthAtLeast(const char* name, int w) {
  return [name, w](const std::vector<dbf::FieldDef>& fs) {
    const auto* f = field(fs, name);
    return f && f->width >= w;
  };
}

int wholeNumber(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

// The additional texts of quotation positions, from their articles (after APO got its memo).
dbf::Status fillQuotationTexts(Globals& g) {
  const data::Env env = companyEnv(g);
  data::DBAKO ako(env);
  data::DBAPO apo(env);
  data::DBART art(env);
  for (data::DBSTANDARD* t : {static_cast<data::DBSTANDARD*>(&ako), static_cast<data::DBSTANDARD*>(&apo),
                              static_cast<data::DBSTANDARD*>(&art)})
    if (!t->ok()) return t->status();
  dbf::Status s = ako->selectTag("AUFTRAG");
  if (s.ok()) s = apo->selectTag("AUFTRAG");
  if (s.ok()) s = art->selectTag("ARTNR");
  if (s.ok()) s = ako->goTop();
  while (s.ok() && !ako->eof()) {
    if (ako->getString("TYP") == "A") {
      const auto auftrag = static_cast<uint32_t>(ako->getNumber("AUFTRAG"));
      s = apo->seek(dbf::dbaseStr(auftrag, 8), true);
      while (s.ok() && !apo->eof() && static_cast<uint32_t>(apo->getNumber("AUFTRAG")) == auftrag) {
        const auto artnr = static_cast<uint32_t>(apo->getNumber("ARTNR"));
        if (artnr > 0 && art->seek(dbf::dbaseStr(artnr, 5), false).ok() && art->found()) {
          if (!apo.lock()) {
            s = apo.lockStatus().ok() ? dbf::Status::Locked(apo->path() + ": position locked") : apo.lockStatus();
            break;
          }
          s = apo->put("ZUSATZ", art->get("ZUSATZ"));
          if (s.ok()) s = apo->commit();
        }
        if (s.ok()) s = apo->skip(1);
      }
    }
    if (s.ok()) s = ako->skip(1);
  }
  apo->unlock().ignoreError();
  return s;
}

}  // namespace

data::Env companyEnv(Globals& g) {
  data::Env env;
  env.session = &g.session();
  env.programDir = g.programDirectory();
  env.dataDir = g.dataDirectory();
  env.customerDir = g.gcKndPfad.empty() ? g.programDirectory() : g.gcKndPfad;
  env.reportDir = g.reportDirectory;
  return env;
}

logic::Context logicContext(Globals& g, std::function<void()> pendingEvents) {
  logic::Context ctx;
  ctx.env = companyEnv(g);
  ctx.ini = g.goIni.get();
  ctx.pendingEvents = std::move(pendingEvents);
  return ctx;
}

double versionNumber(const std::string& v) {
  char* end = nullptr;
  const double d = std::strtod(v.c_str(), &end);
  return end == v.c_str() ? 0.0 : d;
}

void SETGLOBALSFNR(Globals& g) {
  dbf::FileSystem& fs = g.session().fs();
  const std::string& dataDir = g.dataDirectory();
  std::string iniPath = data::findFileIn(fs, dataDir, "FDT.INI");
  if (iniPath.empty()) iniPath = dataDir + "FDT.INI";
  g.goIni = std::make_unique<os::INIFILE>(iniPath);
  if (!g.goIni->EXISTS()) g.goIni->WRITESTRING("ZENTOR", "Version", kDataVersion);
  g.gcKndPfad = data::findFileIn(fs, dataDir, "KND.DBF").empty() ? g.programDirectory() : dataDir;
  if (data::findFileIn(fs, dataDir, "AKO.CDX").empty() || data::findFileIn(fs, dataDir, "APO.CDX").empty()) {
    const data::Env env = companyEnv(g);
    for (const char* t : {"KND", "KGR", "LND", "ART", "AGR", "MWS", "TXT", "AKO", "APO"}) {
      auto obj = tableObject(env, t, true);
      if (obj) obj->close().ignoreError();  // opened only so that it builds its index
    }
    // Born with their zero record; a mark that cannot be made now refuses the first number instead.
    data::DBARTNRMAX(env).close().ignoreError();
    data::DBKNDNRMAX(env).close().ignoreError();
  }
  // The e-invoice's tables, the credit notes' invoice references and the dunning tables are made
  // here, with the company, in every company new or converted, and not by the first run that reads
  // them: a run that is then refused (a table held elsewhere) must leave nothing behind.
  const data::Env env = companyEnv(g);
  // The open items' payments and set-offs likewise: the open items refuse to be worked out
  // without them rather than take every invoice for unpaid.
  for (const char* t : {"KNDERE", "LNDISO", "EINHCODE", "AKOREF", "ERECHEIN", "KNDERZ", "AKOSTEU", "AKOMAIL", "OPZAHL",
                        "OPVERR", "MAHNPOS", "MAHNNR", "MAHNSPER"}) {
    const std::string& dir =
        data::tableDef(t).directory == data::DirectoryKind::kCustomer ? env.customerDir : env.dataDir;
    if (!data::findFileIn(fs, dir, std::string(t) + ".DBF").empty()) continue;
    auto obj = tableObject(env, t, true);
    if (obj) obj->close().ignoreError();  // opened only so that it is created; a failure is met at its use
  }
}

bool CHKUPGRADE11(Globals& g) {
  Converter c(g);
  bool ok = c.step({"ART"}, decimalsAtLeast("VKMENGE", 1));
  ok = c.step({"APO"}, decimalsAtLeast("MENGE", 1)) && ok;
  for (const std::string& year : data::GETUMSARR(c.env_)) {
    ok = c.step({"UMS", year}, decimalsAtLeast("MENGE", 1), nullptr, true) && ok;
  }
  return ok;
}

bool CHKUPGRADE12(Globals& g) {
  Converter c(g);
  bool ok = c.step({"AKO"}, widthAtLeast("LSADR1", 28));
  return c.step({"APO"}, hasField("SORT")) && ok;
}

bool CHKUPGRADE13(Globals& g) {
  Converter c(g);
  bool ok = c.step({"AKO"}, hasField("FIBU_DONE"));
  if (data::findFileIn(c.fs_, c.env_.dataDir, "MWS.DBF").empty()) {
    data::DBMWS mws(c.env_, false);
    if (!mws.ok()) return false;
    const int m1 = wholeNumber(g.goIni->GETSTRING("SONSTIGES", "Mwst1"));
    const int m2 = wholeNumber(g.goIni->GETSTRING("SONSTIGES", "Mwst2"));
    auto add = [&](int rate, bool isDefault) {
      return mws->append().ok() && mws->put("MWST", dbf::Value(rate)).ok() &&
             mws->put("DEFAULT", dbf::Value::logical(isDefault)).ok() &&
             mws->put("AKTIV", dbf::Value::logical(true)).ok() && mws->commit().ok();
    };
    if (m1 != 0) ok = add(m1, true) && ok;
    if (m2 != 0) ok = add(m2, false) && ok;
    ok = add(0, false) && ok;
    ok = mws.close().ok() && ok;
    g.goIni->DELETEENTRY("SONSTIGES", "Mwst1");
    g.goIni->DELETEENTRY("SONSTIGES", "Mwst2");
  }
  return ok;
}

bool CHKUPGRADE14(Globals& g) {
  Converter c(g);
  bool ok = c.step({"ART"}, widthAtLeast("ZUSATZ", 300));
  ok = c.step({"TXT"}, hasField("ZUSATZ")) && ok;
  bool apoRebuilt = false;
  const bool apoOk = c.step({"APO"}, hasField("ZUSATZ"), &apoRebuilt);
  if (apoOk && apoRebuilt) {
    if (dbf::Status s = fillQuotationTexts(g); !s.ok()) {
      problem("Die Zusatztexte der Angebotspositionen konnten nicht aus den Artikeln übernommen werden (" +
              s.toString() + ").");
      return false;
    }
  }
  return apoOk && ok;
}

// The number marks come with this version: each starts at the highest number its table holds,
// deleted records included, so that the first pack after the conversion frees none of them.
bool addNumberMarks(const data::Env& env) {
  bool ok = true;
  auto mark = [&](data::CatalogueTable&& master, const char* table, const char* field, const char* markName) {
    auto highest =
        master.ok() ? data::highestIncludingDeleted(master.table(), field) : dbf::Result<uint32_t>(master.status());
    master.close().ignoreError();  // only read
    auto raised =
        highest.ok() ? data::raiseNumberMark(env, table, highest.value()) : dbf::Result<uint32_t>(highest.status());
    if (!raised.ok()) {
      problem(std::string("Die Tabelle ") + markName + " konnte nicht angelegt werden (" + raised.status().toString() +
              ").");
      ok = false;
    }
  };
  mark(data::DBART(env), "ART", "ARTNR", "ARTNRMAX");
  mark(data::DBKND(env), "KND", "KNDNR", "KNDNRMAX");
  return ok;
}

bool CHKUPGRADE15(Globals& g) {
  Converter c(g);
  // Before the rebuild, which leaves the deleted customers behind.
  const bool marked = addNumberMarks(c.env_);
  return c.step({"KND"}, widthAtLeast("VORNAME", 25)) && marked;
}

namespace {

// What the conversion may change: every table of the company with its memo and index files, the
// sales tables of all years, and the settings file (the VAT rates move out of it).
std::vector<std::string> conversionFiles(Globals& g) {
  const data::Env env = companyEnv(g);
  std::vector<std::string> tables = {"KND",      "KGR",      "LND",      "ART",     "AGR",     "MWS",      "TXT",
                                     "AKO",      "APO",      "KRS",      "KNDERE",  "LNDISO",  "EINHCODE", "AKOREF",
                                     "ERECHEIN", "ARTNRMAX", "KNDNRMAX", "KNDERZ",  "AKOSTEU", "AKOMAIL",  "OPZAHL",
                                     "OPVERR",   "MAHNPOS",  "MAHNNR",   "MAHNSPER"};
  for (const std::string& year : data::GETUMSARR(env)) tables.push_back("UMS" + year);
  std::vector<std::string> files = logic::tableFiles(env, tables);
  const std::string ini = data::findFileIn(g.session().fs(), env.dataDir, "FDT.INI");
  if (!ini.empty()) files.push_back(ini);
  return files;
}

}  // namespace

std::string settingsFileDamage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return "sie kann nicht gelesen werden";
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  // DOS editors end a file with Ctrl-Z.
  while (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  if (base::trim(bytes, base::kBlankOrTab).find_first_not_of("\r\n") == std::string::npos) return "sie ist leer";
  for (unsigned char c : bytes) {
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) return "sie enthält Binärdaten statt Text";
  }
  bool inSection = false;
  size_t lineNo = 0;
  size_t from = 0;
  while (from <= bytes.size()) {
    size_t end = bytes.find('\n', from);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + from, end - from);
    from = end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = base::trim(line, base::kBlankOrTab);
    if (line.empty() || line.front() == ';') continue;
    const std::string where = "Zeile " + std::to_string(lineNo);
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 3) return where + " ist kein gültiger Abschnittsname";
      inSection = true;
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || base::trim(line.substr(0, eq), base::kBlankOrTab).empty())
      return where + " ist weder ein Abschnitt noch ein Eintrag";
    if (!inSection) return where + " steht vor dem ersten Abschnitt";
  }
  // A version that is there must be a number: read as 0 it would convert the data of any version.
  const std::string v = os::INIFILE(path).GETSTRING("ZENTOR", "Version");
  if (v != " ") {
    const std::string_view t = base::trim(v, base::kBlankOrTab);
    const bool number = !t.empty() && t.find_first_not_of("0123456789.") == std::string_view::npos &&
                        std::count(t.begin(), t.end(), '.') <= 1 && t.front() != '.' && t.back() != '.';
    if (!number) return "die Versionsangabe \"" + v + "\" ist keine Zahl";
  }
  return {};
}

bool CHKUPGRADE(Globals& g, base::MessageService& messages) {
  if (!g.goIni) g.goIni = std::make_unique<os::INIFILE>(g.dataDirectory() + "FDT.INI");
  const std::string v = g.goIni->GETSTRING("ZENTOR", "Version");
  const double found = versionNumber(v);
  if (!(1.5 > found)) return true;
  // Only a file an older version can have written is converted; a damaged one is no old version.
  if (const std::string damage = settingsFileDamage(g.goIni->FULLPATH()); !damage.empty()) {
    messages.show({base::MessageKind::kError, "Lumo-Zentor",
                   "Die Einstellungsdatei " + g.goIni->FULLPATH() + " ist beschädigt (" + damage +
                       ").\r\nDie Daten wurden nicht umgestellt und nicht verändert. Bitte spielen Sie die Datei "
                       "aus einer Datensicherung zurück.",
                   base::MessageIcon::kError, nullptr});
    return false;
  }
  const std::string question = std::string("Neue Programmversion (V") + v + "/" + kProgramVersion +
                               ") - sollen die Daten umgestellt werden \r\n"
                               "(Dazu darf auf anderen PC's nicht im Programm gearbeitet werden)?";
  if (!messages.ask({base::MessageKind::kQuestion, "Lumo-Zentor", question, base::MessageIcon::kQuestion, nullptr}))
    return false;
  conversionProblems().clear();
  // Every step rewrites tables in place; an old layout that a step mangles cannot be had back
  // from anywhere else.
  auto backup = logic::backupFiles(g.session(), g.programDirectory(), dbf::Date::today(), conversionFiles(g));
  if (!backup.ok()) {
    messages.show({base::MessageKind::kError, "Lumo-Zentor",
                   "Datenumstellung nicht durchführbar\r\n" + logic::backupFailure(backup.status()),
                   base::MessageIcon::kError, nullptr});
    return false;
  }
  const std::string saved = "\r\n" + logic::backupNotice(backup.value());
  bool ok = true;
  {
    // Nobody else works in the data meanwhile: the records the steps write go to the disk once,
    // at the end, instead of one wait for the disk per record.
    dbf::BulkRun bulk(g.session());
    if (found < 1.1) ok = CHKUPGRADE11(g) && ok;
    if (found < 1.2) ok = CHKUPGRADE12(g) && ok;
    if (found < 1.3) ok = CHKUPGRADE13(g) && ok;
    if (found < 1.4) ok = CHKUPGRADE14(g) && ok;
    ok = CHKUPGRADE15(g) && ok;
    if (dbf::Status s = bulk.finish(); !s.ok()) {
      problem("Die umgestellten Daten konnten nicht vollständig auf den Datenträger geschrieben werden (" +
              s.toString() + ").");
      ok = false;
    }
  }
  if (ok) {
    g.goIni->WRITESTRING("ZENTOR", "Version", kDataVersion);
    messages.show({base::MessageKind::kInformation, "Lumo-Zentor", "Datenumstellung durchgeführt" + saved,
                   base::MessageIcon::kInformation, nullptr});
    return true;
  }
  std::string text = "Datenumstellung nicht durchführbar";
  for (const std::string& p : conversionProblems()) text += "\r\n" + p;
  text += saved;
  messages.show({base::MessageKind::kError, "Lumo-Zentor", text, base::MessageIcon::kError, nullptr});
  return false;
}

void CHKAPOREINDEX(Globals& g) {
  const std::string dir = base::upperAscii(g.programDirectory());
  if (dir.find("PROGRAMME") == std::string::npos && dir.find("WINAPPS") == std::string::npos) return;
  g.session().setDeletedHidden(false);  // the program is ending; the setting is not restored
  const data::Env env = companyEnv(g);
  uint32_t deleted = 0;
  {
    data::DBAPO apo(env, false);
    if (!apo.ok()) return;
    auto n = apo->count([](const dbf::Table& t) { return t.deleted(); });
    deleted = n.ok() ? n.value() : 0;
    apo.close().ignoreError();  // only counted
  }
  if (deleted < 20) return;
  // The program is ending: a table another station has open is simply compacted at another exit.
  // The rebuild takes it exclusively first and switches the compacted files in crash-safely.
  data::rebuildIndex(env, "APO").ignoreError();
}

}  // namespace zentor::app
