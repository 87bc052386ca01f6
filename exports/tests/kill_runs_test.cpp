// The program's own multi-step runs killed at their file-system calls: the final print with its
// postings, the accounting transfer, the customer import with "vorher löschen?", the deletion of
// invoiced orders and the data reset. Each is started in a process of its own whose file system
// kills it at the n-th call that changes something (testkit::KillingFileSystem: opens, writes,
// truncates, syncs, renames, removes, directory syncs); then the run is made again, as the user
// would, and the company is compared with one where the run went through uninterrupted: no record
// lost, no number skipped or given twice, no journal entry alive again, every document handed to
// the accounting once and every archive copy with its partner.
//
// Every call of a run is a kill point. The test tries a spread sample of them (a dozen per run,
// fewer under Wine); with ZENTOR_KILL_ALL=1 it tries every one (scripts/kill-runs.sh). Each run
// prints how many points it tried and how they ended.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "data/functions.h"
#include "data/tables.h"
#include "exports/fibu.h"
#include "logic/finalise.h"
#include "logic/import.h"
#include "logic/order_delete.h"
#include "logic/reset.h"
#include "support/company.h"
#include "support/import_file.h"
#include "testkit/files.h"
#include "testkit/killfs.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::exports {
namespace {

namespace fs = std::filesystem;
using dbf::Date;
using dbf::Value;
using logic::Context;
using logic::testing::addRecord;
using logic::testing::Company;

// ---- the company every run starts from ----

void addOrder(Company& c, uint32_t auftrag, const char* typ, uint32_t typnr, const Date& date, bool done,
              const std::vector<std::pair<uint32_t, double>>& positions) {
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  addRecord(ako.table(), {{"AUFTRAG", Value(auftrag)},
                          {"KNDNR", Value(auftrag % 2 + 1)},
                          {"TYP", typ},
                          {"TYPNR", Value(typnr)},
                          {"TYPDATUM", Value(date)},
                          {"NTOBTO", "N"},
                          {"MWST", Value(20)},
                          {"FIBU_DONE", Value::logical(done)}});
  int sort = 10;
  for (auto [artnr, menge] : positions) {
    addRecord(apo.table(), {{"AUFTRAG", Value(auftrag)},
                            {"ARTNR", Value(artnr)},
                            {"MENGE", Value(menge)},
                            {"VKP", Value(artnr == 0 ? 0.0 : 12.5)},
                            {"SORT", Value(sort)}});
    sort += 10;
  }
}

// Two customers (one with an account), two articles, documents in every state, a year of sales,
// and a posting journal whose old entries are deleted records waiting to be reused.
void buildCompany(Company& c) {
  {
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(),
              {{"KNDNR", Value(1)}, {"ZUNAME", "Huber"}, {"VORNAME", "Anna"}, {"ORT", "Wien"}, {"UMSBTO", 50.0}});
    addRecord(knd.table(),
              {{"KNDNR", Value(2)}, {"ZUNAME", "Maier"}, {"ORT", "Graz"}, {"ZIEL", "14/2/30"}, {"FIBU", Value(20007)}});
    data::DBART art(c.ctx.env);
    addRecord(art.table(), {{"ARTNR", Value(7)}, {"TXT", "Schraube"}, {"VKMENGE", 3.0}, {"VKUMSNTO", 30.0}});
    addRecord(art.table(), {{"ARTNR", Value(8)}, {"TXT", "Mutter"}});
    // Every table the runs use is there before them: a table created, and its index built, on the
    // way is the first opening's business (tested with the table classes), not the run's.
    data::DBMWS mws(c.ctx.env);
    ASSERT_TRUE(mws.ok());
  }
  // Invoice 1 is finalised once here, so the journal holds deleted entries and UMS2025 exists.
  addOrder(c, 1, "R", 0, Date(), false, {{7, 1}});
  {
    data::DBAKO ako(c.ctx.env);
    data::DBKND knd(c.ctx.env);
    knd->selectTag("KNDNR");
    ako->goTop();
    ASSERT_EQ(logic::numberingStep(c.ctx, ako.table(), knd, true, false).outcome,
              logic::NumberingResult::Outcome::kPrint);
    ASSERT_TRUE(ako->commit().ok());
    ASSERT_TRUE(ako->unlock().ok());
  }
  addOrder(c, 2, "R", 0, Date(), false, {{7, 2}, {0, 0}, {8, 3}});  // the open invoice the print finalises
  addOrder(c, 3, "R", 17, Date::fromYmd(2025, 2, 3), false, {{7, 1}, {8, 2}});
  addOrder(c, 4, "G", 5, Date::fromYmd(2025, 2, 4), false, {{8, 1}});
  addOrder(c, 5, "R", 18, Date::fromYmd(2025, 2, 5), false, {{7, 4}});
  addOrder(c, 6, "R", 9, Date::fromYmd(2020, 6, 1), true, {{7, 1}, {8, 1}});  // transferred long ago
  addOrder(c, 7, "A", 3, Date::fromYmd(2020, 6, 2), true, {{8, 5}});
  std::string file = logic::testing::importRecord({{1, "KUNDENDATEI"}});
  const char* names[] = {"Berger", "Wolf", "", "Fuchs", "Lang"};
  for (const char* n : names) file += logic::testing::importRecord({{2, "Eva"}, {3, n}, {7, "Linz"}, {11, "4020"}});
  testkit::writeFile(c.install.programDir + "KUNDEN.DAT", file);
}

// ---- the runs ----

struct KillRun {
  const char* name;
  std::function<void(const Context&)> run;  // runs once; the same call is the user's rerun
};

void finalPrint(const Context& ctx) {
  data::DBAKO ako(ctx.env);
  data::DBKND knd(ctx.env);
  if (!ako.ok() || !knd.ok() || !knd->selectTag("KNDNR").ok() || !ako->selectTag("AUFTRAG").ok()) return;
  if (!ako->seek(dbf::dbaseStr(2u, 8), false).ok() || !ako->found()) return;
  logic::numberingStep(ctx, ako.table(), knd, true, false);
  ako->commit().ignoreError();
  ako->unlock().ignoreError();
}

void transfer(const Context& ctx) {
  FibuOptions o;
  o.until = Date::fromYmd(2025, 3, 15);
  o.companyNumber = 1;
  o.markWait = std::chrono::milliseconds(200);
  runFibu(ctx, o).status().ignoreError();
}

void importWithZap(const Context& ctx) {
  logic::ImportOptions o;
  o.file = ctx.env.programDir + "KUNDEN.DAT";
  o.zap = true;
  o.customerGroup = 2;
  // The import refuses once orders exist: it is run on the customers of a company without any.
  logic::runImport(ctx, o).status().ignoreError();
}

void deleteInvoiced(const Context& ctx) {
  logic::DeleteOptions o;
  o.until = Date::fromYmd(2022, 12, 31);
  o.withQuotations = true;
  logic::runOrderDelete(ctx, o).status().ignoreError();
}

void dataReset(const Context& ctx) {
  logic::ResetOptions o;
  o.counters = {100, 200, 300, 400, 500};
  o.articles = o.customers = o.fibu = o.orders = o.salesFiles = true;
  logic::runReset(ctx, o).status().ignoreError();
}

const KillRun kRuns[] = {{"final print", finalPrint},
                         {"transfer", transfer},
                         {"import", importWithZap},
                         {"delete", deleteInvoiced},
                         {"reset", dataReset}};

const KillRun& runNamed(const std::string& name) {
  for (const KillRun& r : kRuns)
    if (name == r.name) return r;
  std::abort();
}

// ---- what is compared ----

// The live records of a table, each as its fields' text, sorted (a killed run may leave deleted
// records where the uninterrupted one has none, and recycling puts records at other places). The
// table is opened for writing, which finishes what a killed writer left in its index journal, and
// must then pass the engine's check.
std::string tableState(Company& c, const std::string& path) {
  auto t = dbf::Table::open(c.install.session, path, dbf::OpenOptions{true, false});
  if (!t.ok()) return "unreadable " + t.status().toString() + "\n";
  std::string cdx = path.substr(0, path.size() - 4) + ".CDX";
  if (fs::exists(cdx) && !t.value()->attachIndex(cdx).ok()) return "index unreadable\n";
  std::vector<std::string> rows;
  for (uint32_t r = 1; r <= t.value()->recCount(); ++r) {
    if (!t.value()->go(r).ok()) return "record unreadable\n";
    if (t.value()->deleted()) continue;
    std::string row;
    for (int i = 0; i < t.value()->fieldCount(); ++i) row += std::string(t.value()->rawField(i)) + "|";
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  std::string out;
  for (const std::string& p : t.value()->check()) out += "problem: " + p + "\n";
  for (const std::string& r : rows) out += r + "\n";
  return out;
}

// The company as the comparison sees it: every table's live records, every other file by name and
// content, the transfer's archive copies as the multiset of their lines (their names carry the
// time of the run), each debtor copy with its posting partner. Backups and index journals are
// left out: each run makes its own backup, and a journal file stays once written.
std::string companyState(Company& c) {
  std::map<std::string, std::string> parts, transferFiles;
  std::set<std::string> archiveTexts;
  for (const std::string& dir : {c.install.programDir, c.install.dataDir}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      if (e.is_directory()) continue;
      const std::string ext = e.path().extension().string();
      if (ext == ".CDJ" || ext == ".CDX" || ext == ".FPT") continue;  // checked with their tables
      const std::string key = (dir == c.install.dataDir ? "data/" : "prog/") + name;
      if (name == "Debitor.txt" || name == "Eurobu.txt") {
        // The files of the last run: after a run killed once it had finished, the rerun is a run of
        // its own with nothing left to hand over. They must be what the archive holds of a run.
        transferFiles[name] = testkit::readFile(e.path().string());
        continue;
      }
      parts[key] = ext == ".DBF" ? tableState(c, e.path().string()) : testkit::readFile(e.path().string());
    }
  }
  const std::string archive = c.install.programDir + "Fibu/";
  std::multiset<std::string> lines;
  std::set<std::string> debtors, postings;
  if (fs::exists(archive)) {
    for (const auto& e : fs::directory_iterator(archive)) {
      const std::string name = e.path().filename().string();
      if (name.find("Debitor") == 2 && name.size() > 9)
        debtors.insert(name.substr(9));
      else if (name.find("Eurobu") == 2 && name.size() > 8)
        postings.insert(name.substr(8));
      else
        parts["archive stray file " + name] = "";
      const std::string text = testkit::readFile(e.path().string());
      archiveTexts.insert(name.substr(2, 3) + text);
      for (size_t from = 0; from < text.size();) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.insert(name.substr(0, 3) + text.substr(from, end - from));
        from = end + 1;
      }
    }
  }
  std::string out;
  for (const auto& [k, v] : parts) out += "== " + k + "\n" + v;
  out += "== archive lines\n";
  for (const std::string& l : lines) out += l + "\n";
  out += debtors == postings ? "== archive copies in pairs\n" : "== archive copies NOT in pairs\n";
  for (const auto& [name, text] : transferFiles) {
    out += "== data/" + name + (archiveTexts.count(name.substr(0, 3) + text) ? " as archived\n" : " NOT as archived\n");
  }
  return out;
}

// ---- the harness ----

// Copies the prepared company into `c` (faster than building it anew for every kill point).
void fromTemplate(Company& c, const std::string& templateDir) {
  ASSERT_FALSE(testkit::copyTree(templateDir, c.install.programDir)) << "cannot copy " << templateDir;
}

// Runs `name` on the company of `args` with a file system that kills this process at call
// `killAt` (0: never); writes the number of calls to the file `args[6]` when it runs through.
// Arguments: the run, killAt, program, data and customer directory, today, the count file.
ZENTOR_RIVAL(killedRun) {
  // Killed before the call, as SIGKILL leaves a process: a write that has begun is finished by the
  // system (torn writes are a power cut's, which the engine's own tests cover).
  testkit::KillingFileSystem kfs(std::stoi(args.at(1)), dbf::FileSystem::defaultFileSystem(), false);
  dbf::Session session(kfs);
  testkit::setUpSession(session, args.at(2), args.at(3));
  session.setSyncOnCommit(true);  // as the program runs: every flush is a kill point too
  os::INIFILE ini(args.at(3) + "FDT.INI");
  Context ctx;
  ctx.env = data::Env{&session, args.at(2), args.at(3), args.at(4)};
  ctx.ini = &ini;
  ctx.clock = [today = Date::parseDtos(args.at(5))] { return today; };
  runNamed(args.at(0)).run(ctx);
  session.closeAll();
  std::ofstream(args.at(6)) << kfs.calls();
  return 0;
}

int startKilled(Company& c, const std::string& run, int killAt, int* calls) {
  static testkit::ScratchDir counts;
  const std::string countFile = counts.dir() + "calls.txt";
  std::vector<std::string> args = {run,
                                   std::to_string(killAt),
                                   c.ctx.env.programDir,
                                   c.ctx.env.dataDir,
                                   c.ctx.env.customerDir,
                                   c.ctx.today().dtos(),
                                   countFile};
  testkit::Rival r = testkit::startRival("killedRun", args);
  const int code = testkit::join(r);
  if (calls && code == 0) *calls = std::atoi(testkit::readFile(countFile).c_str());
  fs::remove(countFile);
  return code;
}

// Which kill points to try of `total`: all of them with ZENTOR_KILL_ALL, else a spread sample.
std::vector<int> killPoints(int total) {
  const char* all = std::getenv("ZENTOR_KILL_ALL");
#if defined(_WIN32)
  const int sample = 5;  // a process start costs most of a second under Wine
#else
  const int sample = 12;
#endif
  std::vector<int> points;
  if (all && *all == '1') {
    for (int k = 1; k <= total; ++k) points.push_back(k);
    return points;
  }
  for (int i = 0; i < sample && i < total; ++i) {
    const int k = 1 + static_cast<int>((static_cast<int64_t>(total - 1) * i) / std::max(1, sample - 1));
    if (points.empty() || points.back() != k) points.push_back(k);
  }
  return points;
}

class KillRuns : public ::testing::TestWithParam<KillRun> {};

TEST_P(KillRuns, KilledAtAnyCallAndRunAgainTheCompanyEqualsAnUninterruptedRun) {
  const KillRun& run = GetParam();
  // The company before the run, once.
  Company prepared;
  buildCompany(prepared);
  if (std::string(run.name) == "import") {
    // The import refuses once orders exist: its company has customers only.
    for (const char* t : {"AKO.DBF", "AKO.CDX", "APO.DBF", "APO.CDX", "APO.FPT"})
      fs::remove(prepared.install.dataDir + t);
  }
  prepared.install.session.closeAll();

  // The uninterrupted run, counting its calls.
  Company reference;
  fromTemplate(reference, prepared.install.programDir);
  int total = 0;
  ASSERT_EQ(startKilled(reference, run.name, 0, &total), 0);
  ASSERT_GT(total, 0);
  const std::string expected = companyState(reference);
  ASSERT_EQ(expected.find("problem:"), std::string::npos) << expected;

  int killed = 0, ranThrough = 0;
  const std::vector<int> points = killPoints(total);
  for (int k : points) {
    SCOPED_TRACE(std::string(run.name) + " killed at call " + std::to_string(k) + " of " + std::to_string(total));
    Company c;
    fromTemplate(c, prepared.install.programDir);
    const int code = startKilled(c, run.name, k, nullptr);
    ASSERT_TRUE(code == -1 || code == 0) << code;
    (code == -1 ? killed : ranThrough)++;
    // Run again, as the user does after the crash.
    Company::Rival again(c);
    run.run(again.ctx);
    again.session.closeAll();
    const std::string state = companyState(c);
    EXPECT_EQ(state, expected);
    if (state != expected) break;  // one company's difference is enough to read
  }
  std::cout << "[ kill points ] " << run.name << ": " << points.size() << " of " << total << " calls tried, " << killed
            << " killed, " << ranThrough << " ran through; "
            << (HasFailure() ? "DIFFERENCES FOUND" : "the company equals the uninterrupted run after each") << '\n';
}

INSTANTIATE_TEST_SUITE_P(Runs, KillRuns, ::testing::ValuesIn(kRuns), [](const ::testing::TestParamInfo<KillRun>& info) {
  std::string n = info.param.name;
  std::replace(n.begin(), n.end(), ' ', '_');
  return n;
});

}  // namespace
}  // namespace zentor::exports
