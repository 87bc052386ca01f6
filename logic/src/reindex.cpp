#include "logic/reindex.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <set>

#include "base/strings.h"
#include "data/catalogue.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/table.h"

namespace zentor::logic {
namespace {

// The tables in the order of the run; UMS last, with the year.
const char* const kTables[] = {"KND", "KGR", "LND", "ART", "AGR", "MWS", "TXT", "AKO", "APO"};
// The tables of our own and the posting journal come into being when first used: a company that
// has none is not given them by a reindex, one that has them gets them rebuilt like the others (the
// journal, which has no index, packed).
const char* const kTablesWhenPresent[] = {"KNDERE",  "LNDISO",  "EINHCODE", "BUCHUNG", "AKOREF",  "KNDERZ",
                                          "AKOSTEU", "AKOMAIL", "OPZAHL",   "OPVERR",  "MAHNPOS", "MAHNSPER"};

std::string withSlash(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

std::string directoryFor(const data::Env& env, const data::TableDef& def) {
  return withSlash(def.directory == data::DirectoryKind::kCustomer ? env.customerDir : env.dataDir);
}

bool isFourDigits(const std::string& y) {
  if (y.size() != 4) return false;
  for (char c : y)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Forces a rebuilt file to the disk; the tag build writes without syncing, a pack syncs its own.
void syncFile(dbf::FileSystem& fs, const std::string& path) {
  if (path.empty()) return;
  auto f = fs.open(path, dbf::FileOpenOptions{false, false, false, dbf::FileOpenOptions::Share::kNone});
  if (f.ok()) f.value()->sync().ignoreError();  // a file that cannot be synced is rebuilt again by the next reindex
}

}  // namespace

uint32_t reindexTotal(const data::Env& env, const std::string& year) {
  uint64_t total = 0;
  auto add = [&](const data::TableDef& def, const std::string& stem) {
    // Only the progress bars' measure: a table that cannot be counted now is met again by its rebuild.
    const auto n = data::GETRECCOUNT(env, directoryFor(env, def) + stem);
    total += static_cast<uint64_t>(def.tags.size()) * (n.ok() ? n.value() : 0);
  };
  for (const char* name : kTables) add(data::tableDef(name), name);
  add(data::tableDef("UMS"), "UMS" + year);
  for (const char* name : kTablesWhenPresent) add(data::tableDef(name), name);
  return static_cast<uint32_t>(total);
}

void ReindexMeter::UPDATETXT(const std::string& label) {
  if (display_.tableLabel) display_.tableLabel(label);
}

void ReindexMeter::UPDATEBAR(uint32_t total, uint32_t recCount, uint32_t recno) {
  if (display_.pendingEvents) display_.pendingEvents();
  if (recno > recCount) return;  // the table is at its end: no record is being indexed
  const int table = static_cast<int>(uint64_t{recno} * 100 / (recCount == 0 ? 1 : recCount));
  if (table != tablePercent_) {
    tablePercent_ = table;
    if (display_.tablePercent) display_.tablePercent(table);
  }
  ++processed_;
  const int run = static_cast<int>(processed_ * 100 / (total == 0 ? 1 : total));
  if (run != runPercent_) {
    runPercent_ = run;
    if (display_.runPercent) display_.runPercent(run);
  }
}

base::Result<ReindexResult> runReindex(const Context& ctx, ReindexMeter& meter, std::string year) {
  const data::Env& env = ctx.env;
  if (!env.session) return base::Status::InvalidArgument("reindex: no table session");
  if (year.empty()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d", ctx.today().year());
    year = buf;
  }
  if (!isFourDigits(year)) return base::Status::InvalidArgument("reindex: year '" + year + "' is not four digits");
  dbf::Session& s = *env.session;
  dbf::FileSystem& fs = s.fs();

  s.closeAll();
  ReindexResult result;
  result.year = year;
  result.total = reindexTotal(env, year);

  struct Step {
    std::string table, stem, dir;
  };
  std::vector<Step> steps;
  for (const char* name : kTables) steps.push_back({name, name, directoryFor(env, data::tableDef(name))});
  steps.push_back({"UMS", "UMS" + year, directoryFor(env, data::tableDef("UMS"))});
  for (const char* name : kTablesWhenPresent) {
    const std::string dir = directoryFor(env, data::tableDef(name));
    if (!data::findFileIn(fs, dir, std::string(name) + ".DBF").empty()) steps.push_back({name, name, dir});
  }

  // Every table is tried exclusively before any is touched: with one open at another station the
  // run changes nothing at all, rather than leave the company half rebuilt. A station that opens a
  // table in the moment between this look and its rebuild still finds it as it was (below).
  for (const Step& st : steps) {
    const std::string file = data::findFileIn(fs, st.dir, st.stem + ".DBF");
    if (file.empty()) continue;
    auto t = dbf::Table::open(s, file, dbf::OpenOptions{false, true});
    if (t.ok()) {
      t.value()->close().ignoreError();  // only looked at
    } else if (t.status().code() == dbf::Status::Code::kLocked) {
      result.notIndexed.push_back(st.stem);
    }
  }
  if (!result.notIndexed.empty()) {
    result.refused = true;
    return result;
  }

  std::vector<const Step*> rebuilt;
  for (const Step& st : steps) {
    // Each table is taken exclusively before anything of it goes; one that another station has
    // open keeps its index as it is and is named in the result.
    const dbf::Status done = data::rebuildIndex(env, st.table, year, &meter, result.total);
    if (done.ok()) {
      rebuilt.push_back(&st);
    } else {
      result.notIndexed.push_back(st.stem);
      if (done.code() != dbf::Status::Code::kLocked) result.failures.push_back(st.stem + ": " + done.toString());
    }
  }

  std::set<std::string> dirs;
  for (const Step* st : rebuilt) {
    for (const char* ext : {".DBF", ".FPT", ".CDX", ".CDJ"})
      syncFile(fs, data::findFileIn(fs, st->dir, st->stem + ext));
    dirs.insert(st->dir);
  }
  for (const std::string& d : dirs) fs.syncDirectory(d).ignoreError();  // the files themselves are synced
  return result;
}

std::string reindexNotice(const ReindexResult& result) {
  auto named = [](const std::string& stem) {
    const data::TableDef* def = data::findTableDef(stem);
    return def && !def->label.empty() ? def->label + " (" + stem + ")" : stem;
  };
  std::string inUse, failed;
  for (const std::string& stem : result.notIndexed) {
    bool failedHere = false;
    for (const std::string& f : result.failures) failedHere = failedHere || f.rfind(stem + ": ", 0) == 0;
    if (!failedHere) inUse += "\n" + named(stem);
  }
  for (const std::string& f : result.failures) {
    const size_t colon = f.find(": ");
    failed += "\n" + named(f.substr(0, colon)) + (colon == std::string::npos ? "" : f.substr(colon));
  }
  if (result.refused) {
    return "Der Reindex wurde nicht ausgeführt, denn diese Tabellen sind an einem anderen Arbeitsplatz "
           "geöffnet:" +
           inUse +
           "\nAlle Tabellen behalten ihren bisherigen Index. Bitte den Reindex wiederholen, wenn dort niemand "
           "mehr im Programm arbeitet.";
  }
  std::string text;
  if (!inUse.empty())
    text = "Diese Tabellen sind an einem anderen Arbeitsplatz geöffnet und wurden nicht neu indiziert:" + inUse +
           "\nSie behalten ihren bisherigen Index. Bitte den Reindex wiederholen, wenn dort niemand mehr im "
           "Programm arbeitet.";
  if (!failed.empty())
    text += std::string(text.empty() ? "" : "\n\n") + "Diese Tabellen konnten nicht neu indiziert werden:" + failed +
            "\nIhr Index wird beim nächsten Öffnen neu aufgebaut.";
  return text;
}

}  // namespace zentor::logic
