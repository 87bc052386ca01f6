// The maintenance runs killed at every file-system call: the reindex, the compaction of the
// positions at program end and the restore of a backup. Each is run in a process of its own that
// a file system kills at call n (n = 1, 2, ... up to the run's last call); the company is then
// opened as the next program start opens it and the run is done again. Compared with a run that
// was never killed: no record lost, doubled or revived, every index sound.
//
// In the suite the calls are sampled (a dozen, four under Wine, spread over the run, the first and
// the last always among them); ZENTOR_KILL_POINTS=all tries every call (scripts/kill-points.sh).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "data/catalogue.h"
#include "data/tables.h"
#include "logic/backup.h"
#include "logic/reindex.h"
#include "support/company.h"
#include "testkit/files.h"
#include "testkit/killfs.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::logic {
namespace {

namespace fs = std::filesystem;
using testing::addRecord;
using testing::Company;

constexpr int kKilled = -1;  // testkit::join's answer for a killed rival
// Fewer under Wine, where every kill costs a slow process start.
#if defined(_WIN32)
constexpr int kSampled = 4;
#else
constexpr int kSampled = 12;
#endif
const char* const kYear = "2025";

// The company's tables as a program start finds them: opened through their classes, which
// finish or roll back an interrupted switch and build a missing or half-built index first.
const char* const kIndexed[] = {"KND", "KGR", "LND",     "ART",    "AGR",    "MWS",     "TXT",
                                "AKO", "APO", "UMS2025", "KNDERE", "LNDISO", "EINHCODE"};

std::unique_ptr<data::CatalogueTable> tableObject(const data::Env& env, const std::string& name) {
  if (name == "KND") return std::make_unique<data::DBKND>(env);
  if (name == "KGR") return std::make_unique<data::DBKGR>(env);
  if (name == "LND") return std::make_unique<data::DBLND>(env);
  if (name == "ART") return std::make_unique<data::DBART>(env);
  if (name == "AGR") return std::make_unique<data::DBAGR>(env);
  if (name == "MWS") return std::make_unique<data::DBMWS>(env);
  if (name == "TXT") return std::make_unique<data::DBTXT>(env);
  if (name == "AKO") return std::make_unique<data::DBAKO>(env);
  if (name == "APO") return std::make_unique<data::DBAPO>(env);
  if (name == "KNDERE") return std::make_unique<data::DBKNDERE>(env);
  if (name == "LNDISO") return std::make_unique<data::DBLNDISO>(env);
  if (name == "EINHCODE") return std::make_unique<data::DBEINHCODE>(env);
  if (name == "KRS") return std::make_unique<data::DBKRS>(env);
  return std::make_unique<data::DBUMS>(env, true, false, nullptr, 0, name.substr(3));
}

std::string rowText(dbf::Table& t) {
  std::string row;
  for (const dbf::FieldDef& f : t.fields()) row += (f.type == 'M' ? t.get(f.name).text() : t.getString(f.name)) + "|";
  return row;
}

struct Image {
  std::map<std::string, std::vector<std::string>> live;  // per table, its live records in natural order
  std::map<std::string, uint32_t> physical;              // per table, its record count
  std::vector<std::string> problems;
};

// Opens every table as the program does and reads it whole.
Image image(const data::Env& env) {
  Image im;
  auto readAll = [&](const std::string& name, dbf::Table& t) {
    std::vector<std::string>& rows = im.live[name];
    for (auto st = t.goTop(); st.ok() && !t.eof(); st = t.skip()) rows.push_back(rowText(t));
    im.physical[name] = t.recCount();
  };
  for (const char* name : kIndexed) {
    auto t = tableObject(env, name);
    if (!t->ok()) {
      im.problems.push_back(std::string(name) + ": " + t->status().toString());
      continue;
    }
    if (!(*t)->hasIndex()) im.problems.push_back(std::string(name) + ": no index");
    for (const std::string& p : (*t)->check()) im.problems.push_back(p);
    if (!(*t)->selectTag("").ok()) im.problems.push_back(std::string(name) + ": no natural order");
    readAll(name, t->table());
  }
  for (const char* name : {"KRS", "BUCHUNG"}) {
    auto t = dbf::Table::open(*env.session, env.dataDir + name + ".DBF");
    if (!t.ok()) {
      im.problems.push_back(std::string(name) + ": " + t.status().toString());
      continue;
    }
    for (const std::string& p : t.value()->check()) im.problems.push_back(p);
    readAll(name, *t.value());
  }
  return im;
}

// Files an interrupted run may leave that a finished one must not.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    for (const char* mark : {"~PK", "~IX", "APOOLD", "APOTMP", ".RST"})
      if (n.find(mark) != std::string::npos) out.push_back(n);
  }
  return out;
}

void deleteRecords(dbf::Table& t, std::initializer_list<uint32_t> recnos) {
  for (uint32_t r : recnos) {
    ASSERT_TRUE(t.go(r).ok());
    ASSERT_TRUE(t.lock());
    ASSERT_TRUE(t.deleteRecord().ok());
    ASSERT_TRUE(t.commit().ok());
    t.unlock().ignoreError();
  }
}

// A small company with something in every table, deleted records in most and memo texts in the
// positions (some of them deleted, so that a compaction has something to drop).
void fill(Company& c) {
  const data::Env& env = c.ctx.env;
  c.install.session.setSyncOnCommit(false);  // a test fixture: nothing here needs the disk
  {
    data::DBKND knd(env);
    for (int i = 1; i <= 6; ++i)
      addRecord(knd.table(), {{"KNDNR", dbf::Value(i)},
                              {"ZUNAME", dbf::Value("Kunde " + std::to_string(i))},
                              {"FIBU", dbf::Value(10000 + i)}});
    deleteRecords(knd.table(), {2, 5});
    data::DBKGR kgr(env);
    addRecord(kgr.table(), {{"KGRNR", dbf::Value(1)}, {"TXT", dbf::Value("Handel")}});
    data::DBLND lnd(env);
    addRecord(lnd.table(), {{"LAND", dbf::Value("D")}, {"TXT", dbf::Value("Deutschland")}});
    data::DBKNDERE ere(env);
    addRecord(ere.table(), {{"KNDNR", dbf::Value(1)}, {"EADRESSE", dbf::Value("a@b.example")}});
    data::DBLNDISO iso(env);
    data::DBEINHCODE units(env);
  }
  {
    data::DBART art(env);
    for (int i = 1; i <= 5; ++i)
      addRecord(art.table(), {{"ARTNR", dbf::Value(100 + i)}, {"TXT", dbf::Value("Artikel " + std::to_string(i))}});
    deleteRecords(art.table(), {3});
    data::DBAGR agr(env);
    addRecord(agr.table(), {{"AGRNR", dbf::Value(1)}, {"TXT", dbf::Value("Gruppe")}});
    data::DBMWS mws(env);
    addRecord(mws.table(), {{"MWST", dbf::Value(19)}, {"FIBU", dbf::Value(8400)}});
    data::DBTXT txt(env);
    addRecord(txt.table(), {{"TXTNR", dbf::Value("GRUSS")}, {"TXT", dbf::Value("Mit freundlichen Grüßen")}});
    data::DBKRS krs(env);
  }
  {
    data::DBAKO ako(env);
    for (int i = 1; i <= 4; ++i) addRecord(ako.table(), {{"AUFTRAG", dbf::Value(i)}, {"KNDNR", dbf::Value(i)}});
    deleteRecords(ako.table(), {4});
    data::DBAPO apo(env);
    for (int i = 1; i <= 24; ++i)
      addRecord(apo.table(), {{"AUFTRAG", dbf::Value(1 + i % 3)},
                              {"SORT", dbf::Value(i)},
                              {"TXT", dbf::Value("Position " + std::to_string(i))},
                              {"ZUSATZ", dbf::Value(std::string(40 + i * 13, static_cast<char>('a' + i % 26)))}});
    deleteRecords(apo.table(), {2, 5, 9, 14, 20, 21});
    data::DBUMS ums(env, true, false, nullptr, 0, kYear);
    for (int i = 1; i <= 5; ++i) addRecord(ums.table(), {{"AUFTRAG", dbf::Value(i)}, {"UMSNTO", dbf::Value(i * 10)}});
    deleteRecords(ums.table(), {1});
  }
  const std::string journal = env.dataDir + "BUCHUNG.DBF";
  ASSERT_TRUE(dbf::Table::create(*env.session, journal, data::tableDef("BUCHUNG").fields).ok());
  auto j = dbf::Table::open(*env.session, journal);
  ASSERT_TRUE(j.ok());
  for (int i = 1; i <= 3; ++i)
    addRecord(*j.value(), {{"SATZ", dbf::Value("B")}, {"AUFTRAG", dbf::Value(i)}, {"TYPNR", dbf::Value(26000000 + i)}});
  deleteRecords(*j.value(), {2});
  j.value()->close().ignoreError();
  c.install.session.closeAll();
}

// The run in a process of its own, killed at file-system call `killAt` (0: never; then the number
// of calls it made goes into `countFile`). Arguments: the run, the program and data directory,
// killAt, countFile, and for the restore the backup folder.
ZENTOR_RIVAL(killedMaintenanceRun) {
  const std::string run = args.at(0), programDir = args.at(1), dataDir = args.at(2);
  testkit::KillingFileSystem kfs(std::stoi(args.at(3)));
  dbf::Session s(kfs);
  testkit::setUpSession(s, programDir, dataDir);
  Context ctx;
  ctx.env = data::Env{&s, programDir, dataDir, programDir};
  ctx.clock = [] { return dbf::Date::fromYmd(2025, 3, 15); };
  bool ok = false;
  if (run == "reindex") {
    ReindexMeter meter;
    auto r = runReindex(ctx, meter, kYear);
    ok = r.ok() && r.value().notIndexed.empty();
  } else if (run == "compaction") {
    ok = data::rebuildIndex(ctx.env, "APO").ok();
  } else if (run == "restore") {
    ok = restoreBackup(s, args.at(5)).ok();
  }
  std::ofstream(args.at(4)) << kfs.calls();
  return ok ? 0 : 3;
}

// Copies the whole installation (program directory with the company below it) and makes a
// backup's list name the copy's files.
void copyInstallation(const std::string& from, const std::string& to) {
  ASSERT_FALSE(testkit::copyTree(from, to)) << "cannot copy " << from << " into " << to;
  for (const auto& e : fs::recursive_directory_iterator(to)) {
    if (e.path().filename() != "SICHERUNG.LST") continue;
    std::string text = testkit::readFile(e.path().string());
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    testkit::writeFile(e.path().string(), text);
  }
}

std::vector<int> killPoints(int calls) {
  std::vector<int> points;
  const char* all = std::getenv("ZENTOR_KILL_POINTS");
  if ((all && std::string(all) == "all") || calls <= kSampled) {
    for (int n = 1; n <= calls; ++n) points.push_back(n);
    return points;
  }
  std::set<int> picked = {1, calls};
  for (int k = 1; static_cast<int>(picked.size()) < kSampled; ++k)
    picked.insert(1 + (k * (calls - 1)) / (kSampled - 1));
  return {picked.begin(), picked.end()};
}

class KillPoints : public ::testing::Test {
 protected:
  // Runs `run` killed at each chosen call on a copy of `original`; `after` sees each copy once
  // the kill happened and again after the rerun.
  // Before the rerun, every table must open sound with the live records of one of `states` (the
  // state before the run or after it).
  void tryEveryPoint(const std::string& run, const std::string& original, const std::string& backupLeaf,
                     const Image& expected, const std::vector<const Image*>& states) {
    const std::string countFile = scratch_.file("calls");
    auto start = [&](const std::string& root, int killAt) {
      std::vector<std::string> args = {run, root + "/", root + "/FIRMA01/", std::to_string(killAt), countFile};
      if (!backupLeaf.empty()) args.push_back(root + "/" + backupLeaf);
      testkit::Rival r = testkit::startRival("killedMaintenanceRun", args);
      return testkit::join(r);
    };
    int calls = 0;
    {
      testkit::ScratchDir plain;
      copyInstallation(original, plain.path());
      ASSERT_EQ(start(plain.path(), 0), 0);
      calls = std::stoi(testkit::readFile(countFile));
      ExpectImage(plain.path(), expected, "uninterrupted");
    }
    int killed = 0, soundAtOnce = 0;
    for (int n : killPoints(calls)) {
      SCOPED_TRACE(run + " killed at call " + std::to_string(n) + " of " + std::to_string(calls));
      testkit::ScratchDir dir;
      copyInstallation(original, dir.path());
      const int end = start(dir.path(), n);
      ASSERT_EQ(end, kKilled);
      ++killed;
      // The next start finds every table whole, each as before or as after the run, every index sound.
      if (ExpectOneOf(dir.path(), states)) ++soundAtOnce;
      ASSERT_EQ(start(dir.path(), 0), 0) << "the rerun";
      ExpectImage(dir.path(), expected, "after the rerun");
      EXPECT_EQ(leftovers(dir.path() + "/FIRMA01"), std::vector<std::string>{});
      if (HasFailure()) break;
    }
    std::cout << "kill points " << run << ": " << calls << " calls, " << killed << " tried, " << killed << " killed; "
              << soundAtOnce << " opened whole (each table old or new) before the rerun; every rerun equal to the "
              << "uninterrupted run" << std::endl;
  }

  // Compares the installation at `root` with the expected image, record counts included.
  void ExpectImage(const std::string& root, const Image& expected, const std::string& when) {
    SCOPED_TRACE(when);
    dbf::Session s;
    testkit::setUpSession(s, root + "/", root + "/FIRMA01/");
    const Image got = image(data::Env{&s, root + "/", root + "/FIRMA01/", root + "/"});
    EXPECT_EQ(got.problems, std::vector<std::string>{});
    for (const auto& [table, rows] : expected.live) EXPECT_EQ(got.live.at(table), rows) << table;
    EXPECT_EQ(got.physical, expected.physical);
  }

  bool ExpectOneOf(const std::string& root, const std::vector<const Image*>& states) {
    SCOPED_TRACE("opened after the kill");
    dbf::Session s;
    testkit::setUpSession(s, root + "/", root + "/FIRMA01/");
    const Image got = image(data::Env{&s, root + "/", root + "/FIRMA01/", root + "/"});
    EXPECT_EQ(got.problems, std::vector<std::string>{});
    bool whole = got.problems.empty();
    for (const auto& [table, rows] : got.live) {
      bool known = false;
      for (const Image* st : states) known = known || st->live.at(table) == rows;
      EXPECT_TRUE(known) << table << ": " << rows.size() << " live records, neither the old nor the new ones";
      whole = whole && known;
    }
    return whole;
  }

  testkit::ScratchDir scratch_;
};

TEST_F(KillPoints, ReindexKilledAtAnyCallLosesNothing) {
  Company c;
  fill(c);
  // What an uninterrupted reindex leaves: the same live records, the deleted ones gone.
  Image expected = image(c.ctx.env);
  ASSERT_EQ(expected.problems, std::vector<std::string>{});
  c.install.session.closeAll();
  {
    Company::Rival other(c);
    ReindexMeter meter;
    testkit::ScratchDir probe;
    copyInstallation(c.install.root.path(), probe.path());
    dbf::Session s;
    testkit::setUpSession(s, probe.path() + "/", probe.path() + "/FIRMA01/");
    Context ctx = other.ctx;
    ctx.env = data::Env{&s, probe.path() + "/", probe.path() + "/FIRMA01/", probe.path() + "/"};
    ASSERT_TRUE(runReindex(ctx, meter, kYear).ok());
    expected = image(ctx.env);
  }
  tryEveryPoint("reindex", c.install.root.path(), "", expected, {&expected});
}

TEST_F(KillPoints, CompactionOfThePositionsKilledAtAnyCallLosesNothing) {
  Company c;
  fill(c);
  Image expected = image(c.ctx.env);
  c.install.session.closeAll();
  {
    testkit::ScratchDir probe;
    copyInstallation(c.install.root.path(), probe.path());
    dbf::Session s;
    testkit::setUpSession(s, probe.path() + "/", probe.path() + "/FIRMA01/");
    const data::Env env{&s, probe.path() + "/", probe.path() + "/FIRMA01/", probe.path() + "/"};
    ASSERT_TRUE(data::rebuildIndex(env, "APO").ok());
    expected = image(env);
  }
  EXPECT_EQ(expected.physical.at("APO"), 18u) << "the deleted positions are gone";
  tryEveryPoint("compaction", c.install.root.path(), "", expected, {&expected});
}

TEST_F(KillPoints, RestoreKilledAtAnyCallEndsAsTheBackupOnceRerun) {
  Company c;
  fill(c);
  const Image backedUp = image(c.ctx.env);
  c.install.session.closeAll();
  std::vector<std::string> names;
  for (const char* n : kIndexed) names.push_back(n);
  names.push_back("KRS");
  names.push_back("BUCHUNG");
  auto backup = backupFiles(c.install.session, c.install.programDir, c.today, tableFiles(c.ctx.env, names));
  ASSERT_TRUE(backup.ok()) << backup.status().toString();
  // The company goes on after the copy: a customer more, a position less.
  {
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", dbf::Value(7)}, {"ZUNAME", dbf::Value("Neu")}});
    data::DBAPO apo(c.ctx.env);
    deleteRecords(apo.table(), {1});
  }
  const Image changed = image(c.ctx.env);
  c.install.session.closeAll();
  const std::string root = c.install.root.path();
  const std::string leaf = backup.value().dir.substr(root.size() + 1);
  tryEveryPoint("restore", root, leaf, backedUp, {&backedUp, &changed});
}

}  // namespace
}  // namespace zentor::logic
