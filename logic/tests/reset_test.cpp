/*
 * Checks runReset on a company that fill gives counters, articles, customers, orders, positions
 * and two sales years. The reset helper runs it with the step callbacks recorded and checks that
 * the steps reported through stepFailed match result.failed. counters and rows read the tables
 * back as numbers and text lines for comparison. The tests cover step order, the backup taken
 * before any change and its restore, each option alone, an interrupted accounting transfer,
 * out-of-range counters, a failing backup and tables held at another station, which refuse the
 * whole run.
 */
#include "logic/reset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "data/functions.h"
#include "data/tables.h"
#include "logic/dunning.h"
#include "logic/fibu_run.h"
#include "logic/invoice_reference.h"
#include "logic/krs.h"
#include "support/company.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using dbf::Value;
using testing::addRecord;
using testing::Company;
using Step = ResetStep;

// A company after some test entries: counters in use, two articles and two customers with
// statistics, customer 1 with an account, two orders (one transferred) with a position each, and
// the sales tables of 2024 and 2025.
void fill(Company& c) {
  // Written as the last movement date of articles and customers; the reset clears it to an empty
  // date.
  const dbf::Date posted = dbf::Date::fromYmd(2025, 3, 1);
  {
    data::DBKRS krs(c.ctx.env);
    ASSERT_TRUE(krs.ok() && krs->goTop().ok() && krs->lock());
    // counters() reads these back in this same order, as the expected values after the restore
    // show.
    const std::pair<const char*, int> counters[] = {
        {"AUNR", 17}, {"LSNR", 8}, {"ANNR", 3}, {"RENR", 25000012}, {"GUNR", 2}};
    for (const auto& [f, n] : counters) ASSERT_TRUE(krs->put(f, Value(n)).ok());
    ASSERT_TRUE(krs->commit().ok());
  }
  data::DBART art(c.ctx.env);
  for (int i = 1; i <= 2; ++i)
    addRecord(art.table(), {{"ARTNR", i}, {"LBWDAT", posted}, {"VKMENGE", 4.5 * i}, {"VKUMSNTO", 120.25 * i}});
  data::DBKND knd(c.ctx.env);
  // Only customer 1 has an accounting account (FIBU), and only order 1 is marked as transferred.
  addRecord(knd.table(), {{"KNDNR", 1}, {"FIBU", 20001}, {"LBWDAT", posted}, {"UMSBTO", 300.5}});
  addRecord(knd.table(), {{"KNDNR", 2}, {"LBWDAT", posted}, {"UMSBTO", 99.0}});
  data::DBAKO ako(c.ctx.env);
  addRecord(ako.table(),
            {{"AUFTRAG", 1}, {"KNDNR", 1}, {"TYP", "R"}, {"TYPNR", 25000012}, {"FIBU_DONE", Value::logical(true)}});
  addRecord(ako.table(), {{"AUFTRAG", 2}, {"KNDNR", 2}, {"TYP", "R"}});
  data::DBAPO apo(c.ctx.env);
  addRecord(apo.table(), {{"AUFTRAG", 1}, {"ARTNR", 1}, {"ZUSATZ", "Montage inklusive"}});
  addRecord(apo.table(), {{"AUFTRAG", 2}, {"ARTNR", 2}});
  // One record in each sales year, so the salesFiles step has two tables to delete.
  for (const char* year : {"2024", "2025"}) {
    data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, year);
    addRecord(ums.table(), {{"AUFTRAG", 1}, {"ARTNR", 1}, {"UMSNTO", 10.0}});
  }
}

// Returns the counter values in kResetCounters order, read from the first record of the
// number-range table, laid out like ResetOptions::counters.
std::vector<double> counters(Company& c) {
  data::DBKRS krs(c.ctx.env);
  krs->goTop();
  std::vector<double> n;
  for (Counter k : kResetCounters) n.push_back(krs->getNumber(counterField(k)));
  return n;
}

// Renders a value the way the expected lines spell it: an empty date as nothing, logicals as .T.
// or .F., and numbers with %.10g, so 4.5*2 prints 9 and 300.5 stays 300.5.
std::string text(const Value& v) {
  if (v.isDate()) return v.date().empty() ? std::string() : v.date().dtos();
  if (v.isLogical()) return v.boolean() ? ".T." : ".F.";
  if (!v.isNumeric()) return v.text();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v.number());
  return buf;
}

// One line per record of `table` with the named fields, as the tests compare them.
std::vector<std::string> rows(Company& c, const char* table, const std::vector<const char*>& fields) {
  std::unique_ptr<data::CatalogueTable> t;
  if (std::string(table) == "ART") t = std::make_unique<data::DBART>(c.ctx.env);
  if (std::string(table) == "KND") t = std::make_unique<data::DBKND>(c.ctx.env);
  if (std::string(table) == "AKO") t = std::make_unique<data::DBAKO>(c.ctx.env);
  std::vector<std::string> out;
  (*t)->selectTag("");
  (*t)->eval([&](dbf::Table& r) {
    std::string line;
    for (const char* f : fields) {
      const Value v = r.get(r.fieldIndex(f));
      line += std::string(f) + "=" + text(v) + " ";
    }
    out.push_back(line);
    return true;
  });
  return out;
}

struct ResetRun {
  ResetResult result;
  std::vector<Step> started;
};

// Installs both callbacks over whatever the options carry. runReset must succeed even when the
// reset does not happen, because outcomes such as kBackupFailed or kTablesBusy come inside the
// result rather than as an error status. On an error status the result stays default-constructed.
ResetRun reset(Company& c, ResetOptions o) {
  ResetRun run;
  std::vector<Step> failedSeen;
  o.stepStarted = [&](Step s) { run.started.push_back(s); };
  o.stepFailed = [&](Step s) { failedSeen.push_back(s); };
  auto r = runReset(c.ctx, o);
  EXPECT_TRUE(r.ok()) << r.status().toString();
  if (r.ok()) run.result = r.value();
  // The steps passed to stepFailed must be exactly result.failed, in the same order.
  EXPECT_EQ(failedSeen, run.result.failed);
  return run;
}

// Every option is set, with counters that differ from fill's values, so each step has something to
// change; the range test spoils index 3.
ResetOptions everything() {
  ResetOptions o;
  o.counters = {100, 0, 5, 0, 7};
  o.articles = o.customers = o.fibu = o.orders = o.salesFiles = true;
  return o;
}

// Names are relative to the data directory; KND.DBF lies in the program directory instead.
bool exists(Company& c, const std::string& name) { return testkit::fileExists(c.install.dataDir + name); }

TEST(Reset, EveryOptionDoesItsPartAndTheChangedFilesAreBackedUpFirst) {
  Company c;
  fill(c);
  // A credit note's invoice reference goes with the orders (and into the backup).
  ASSERT_TRUE(writeInvoiceReference(c.ctx, 1, InvoiceReference{25000001, dbf::Date::fromYmd(2025, 3, 1)}).ok());
  // So do the dunning levels and blocks, kept by document numbers that start again.
  ASSERT_TRUE(setDunningBlock(c.ctx, 1, "25000001", true).ok());
  // Both dunning tables are opened and closed at once, with close errors ignored; the reset must
  // then remove MAHNPOS.DBF and MAHNNR.DBF along with the orders.
  data::DBMAHNPOS(c.ctx.env).close().ignoreError();
  data::DBMAHNNR(c.ctx.env).close().ignoreError();
  // Raw bytes before the reset, compared later with the backup copies and with the files after the
  // restore.
  const std::string akoBefore = testkit::readFile(c.install.dataDir + "AKO.DBF");
  const std::string artBefore = testkit::readFile(c.install.dataDir + "ART.DBF");
  const ResetRun run = reset(c, everything());

  EXPECT_EQ(run.result.outcome, ResetResult::Outcome::kDone);
  EXPECT_TRUE(run.result.failed.empty());
  // With every option set, the six steps start in this order.
  EXPECT_EQ(run.started, (std::vector<Step>{Step::kCounters, Step::kArticles, Step::kCustomers, Step::kFibu,
                                            Step::kOrders, Step::kSalesFiles}));
  EXPECT_EQ(counters(c), (std::vector<double>{100, 0, 5, 0, 7}));
  EXPECT_EQ(
      rows(c, "ART", {"ARTNR", "LBWDAT", "VKMENGE", "VKUMSNTO"}),
      (std::vector<std::string>{"ARTNR=1 LBWDAT= VKMENGE=0 VKUMSNTO=0 ", "ARTNR=2 LBWDAT= VKMENGE=0 VKUMSNTO=0 "}));
  EXPECT_EQ(rows(c, "KND", {"KNDNR", "LBWDAT", "UMSBTO", "FIBU"}),
            (std::vector<std::string>{"KNDNR=1 LBWDAT= UMSBTO=0 FIBU=0 ", "KNDNR=2 LBWDAT= UMSBTO=0 FIBU=0 "}));
  for (const char* f : {"AKO.DBF", "AKO.CDX", "APO.DBF", "APO.CDX", "AKOREF.DBF", "UMS2024.DBF", "UMS2024.CDX",
                        "UMS2025.DBF", "UMS2025.CDX", "MAHNPOS.DBF", "MAHNNR.DBF", "MAHNSPER.DBF"}) {
    SCOPED_TRACE(f);
    EXPECT_FALSE(exists(c, f));
  }
  EXPECT_TRUE(data::GETUMSARR(c.ctx.env).empty());
  // Nor do the index journals stay behind to meet the next index of that name.
  for (const auto& e : std::filesystem::directory_iterator(c.install.dataDir)) {
    const std::string name = e.path().filename().string();
    EXPECT_FALSE(name.rfind("AKO.", 0) == 0 || name.rfind("UMS", 0) == 0 || name == "APO.CDJ") << name;
  }

  // The orders come back empty on their next opening, positions with memo texts included.
  {
    // The order tables come back on opening with no records, and a new position with a memo text
    // must pass the check.
    data::DBAKO ako(c.ctx.env);
    ASSERT_TRUE(ako.ok());
    EXPECT_EQ(ako->recCount(), 0u);
    data::DBAPO apo(c.ctx.env);
    ASSERT_TRUE(apo.ok());
    EXPECT_EQ(apo->recCount(), 0u);
    addRecord(apo.table(), {{"AUFTRAG", 1}, {"ZUSATZ", "neu"}});
    EXPECT_EQ(apo->getString("ZUSATZ"), "neu");
    EXPECT_EQ(apo->check(), std::vector<std::string>{});
  }

  ASSERT_TRUE(run.result.backup.has_value());
  const Backup& b = *run.result.backup;
  EXPECT_EQ(b.dir, c.install.programDir + "Sicherung/20250315_1/");
  std::map<std::string, std::string> copyOf;
  // Maps each original path to the name of its copy inside b.dir.
  for (const BackupFile& f : b.files) copyOf[f.original] = f.copy;
  for (const char* f : {"KRS.DBF", "ART.DBF", "ART.CDX", "AKO.DBF", "AKO.CDX", "APO.DBF", "APO.FPT", "APO.CDX",
                        "AKOREF.DBF", "UMS2024.DBF", "UMS2025.CDX"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(copyOf.count(c.install.dataDir + f), 1u);
  }
  EXPECT_EQ(copyOf.count(c.install.programDir + "KND.DBF"), 1u);
  EXPECT_EQ(testkit::readFile(b.dir + copyOf[c.install.dataDir + "AKO.DBF"]), akoBefore);
  EXPECT_EQ(testkit::readFile(b.dir + copyOf[c.install.dataDir + "ART.DBF"]), artBefore);

  // The copy is one the restore takes: the orders are back.
  c.install.session.closeAll();
  auto restored = restoreBackup(c.install.session, b.dir);
  ASSERT_TRUE(restored.ok()) << restored.status().toString();
  EXPECT_EQ(testkit::readFile(c.install.dataDir + "AKO.DBF"), akoBefore);
  // The restore also brings back fill's counter values.
  EXPECT_EQ(counters(c), (std::vector<double>{17, 8, 3, 25000012, 2}));
}

TEST(Reset, AccountingMarksAloneMakeEveryDocumentAndCustomerNewForTheTransfer) {
  Company c;
  fill(c);
  ResetOptions o;
  // The counters are given their current values, yet the counter step still starts; only the
  // accounting step changes data.
  o.counters = {17, 8, 3, 25000012, 2};
  o.fibu = true;
  const ResetRun run = reset(c, o);
  EXPECT_TRUE(run.result.failed.empty());
  EXPECT_EQ(run.started, (std::vector<Step>{Step::kCounters, Step::kFibu}));
  // The transfer mark is cleared while the document number of order 1 stays.
  EXPECT_EQ(rows(c, "AKO", {"AUFTRAG", "FIBU_DONE", "TYPNR"}),
            (std::vector<std::string>{"AUFTRAG=1 FIBU_DONE=.F. TYPNR=25000012 ", "AUFTRAG=2 FIBU_DONE=.F. TYPNR=0 "}));
  // Only the account goes: the statistics stay.
  EXPECT_EQ(rows(c, "KND", {"KNDNR", "FIBU", "UMSBTO"}),
            (std::vector<std::string>{"KNDNR=1 FIBU=0 UMSBTO=300.5 ", "KNDNR=2 FIBU=0 UMSBTO=99 "}));
  EXPECT_TRUE(exists(c, "APO.DBF"));
  EXPECT_TRUE(exists(c, "UMS2024.DBF"));
}

// A transfer killed after it counted as done still has marks to set: the reset finishes it first,
// so that its marks do not come back after the reset took them.
TEST(Reset, AnInterruptedTransferIsFinishedBeforeItsMarksAreTakenBack) {
  Company c;
  fill(c);
  {
    // Only the rename of Eurobu's temporary file fails, so commitFibuRun must stop partway. The
    // faulty file system works in its own session on a copy of the context, leaving c.ctx as it
    // was.
    testkit::SelectiveFaultFileSystem faulty;
    faulty.failRenamesOf = "Eurobu.txt.~fb";
    dbf::Session session(faulty);
    Context ctx = c.ctx;
    ctx.env.session = &session;
    FibuRunRecord run;
    run.files = {{c.install.dataDir + "Debitor.txt", "d"}, {c.install.dataDir + "Eurobu.txt", "e"}};
    run.marks = {{2, 0}};
    ASSERT_FALSE(commitFibuRun(ctx, run, std::chrono::milliseconds(0)).ok());
  }
  ResetOptions o;
  o.counters = {17, 8, 3, 25000012, 2};
  o.fibu = true;
  const ResetRun run = reset(c, o);
  EXPECT_TRUE(run.result.failed.empty());
  // The reset completed the pending transfer before taking the marks: its journal is gone and
  // Eurobu.txt holds the transfer's content.
  EXPECT_FALSE(exists(c, "FIBU.JNL"));
  EXPECT_EQ(testkit::readFile(c.install.dataDir + "Eurobu.txt"), "e");
  EXPECT_EQ(rows(c, "AKO", {"AUFTRAG", "FIBU_DONE"}),
            (std::vector<std::string>{"AUFTRAG=1 FIBU_DONE=.F. ", "AUFTRAG=2 FIBU_DONE=.F. "}));
  // And no later transfer sets them again.
  auto later = recoverFibuRun(c.ctx, std::chrono::milliseconds(0));
  ASSERT_TRUE(later.ok());
  EXPECT_EQ(later.value().found, FibuRecovery::Found::kNothing);
}

TEST(Reset, CountersAloneAndTheNextNumberAfterZero) {
  Company c;
  fill(c);
  ResetOptions o;
  // RENR is set to 0, so the next invoice number drawn is 1.
  o.counters = {17, 8, 3, 0, 2};
  const ResetRun run = reset(c, o);
  EXPECT_EQ(run.started, std::vector<Step>{Step::kCounters});
  EXPECT_EQ(counters(c), (std::vector<double>{17, 8, 3, 0, 2}));
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 1u);
  // Only the number ranges were copied.
  ASSERT_TRUE(run.result.backup.has_value());
  // With no data option set, only KRS.DBF is backed up, and the article statistics keep fill's
  // values.
  ASSERT_EQ(run.result.backup->files.size(), 1u);
  EXPECT_EQ(run.result.backup->files[0].original, c.install.dataDir + "KRS.DBF");
  EXPECT_EQ(rows(c, "ART", {"VKMENGE"}), (std::vector<std::string>{"VKMENGE=4.5 ", "VKMENGE=9 "}));
}

TEST(Reset, NoSalesTableToDeleteIsNoFailure) {
  Company c;
  // A fresh company has no sales year at all; the counter step leaves all five counters at 0.
  ResetOptions o;
  o.salesFiles = true;
  const ResetRun run = reset(c, o);
  EXPECT_EQ(run.result.outcome, ResetResult::Outcome::kDone);
  EXPECT_TRUE(run.result.failed.empty());
  EXPECT_EQ(counters(c), (std::vector<double>{0, 0, 0, 0, 0}));
}

TEST(Reset, CountersOutsideTheirRangeChangeNothing) {
  // RENR at -1 or 100000000 is refused before anything starts: no step runs, no backup folder
  // exists, and counters and orders stay as fill left them.
  for (const int64_t bad : {int64_t{-1}, int64_t{100000000}}) {
    SCOPED_TRACE(bad);
    Company c;
    fill(c);
    ResetOptions o = everything();
    o.counters[3] = bad;
    const ResetRun run = reset(c, o);
    EXPECT_EQ(run.result.outcome, ResetResult::Outcome::kBadCounters);
    EXPECT_TRUE(run.started.empty());
    EXPECT_EQ(counters(c), (std::vector<double>{17, 8, 3, 25000012, 2}));
    EXPECT_TRUE(exists(c, "AKO.DBF"));
    EXPECT_FALSE(testkit::fileExists(c.install.programDir + "Sicherung"));
  }
}

TEST(Reset, AFailingBackupStopsTheRunWithNothingChanged) {
  struct Case {
    const char* what;
    std::function<void(Company&)> arrange;
  };
  // A plain file named Sicherung blocks the backup folder, and bytes appended to APO.DBF make it a
  // damaged table.
  const Case cases[] = {
      {"the backup folder cannot be made",
       [](Company& c) { testkit::writeFile(c.install.programDir + "Sicherung", "x"); }},
      {"a damaged table",
       [](Company& c) {
         testkit::writeFile(c.install.dataDir + "APO.DBF", testkit::readFile(c.install.dataDir + "APO.DBF") + "Rest");
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    fill(c);
    k.arrange(c);
    // Bytes of every table the run would touch, compared after the failed run.
    std::map<std::string, std::string> before;
    for (const char* f : {"KRS.DBF", "ART.DBF", "AKO.DBF", "APO.DBF", "UMS2025.DBF"})
      before[f] = testkit::readFile(c.install.dataDir + f);
    before["KND.DBF"] = testkit::readFile(c.install.programDir + "KND.DBF");

    const ResetRun run = reset(c, everything());
    EXPECT_EQ(run.result.outcome, ResetResult::Outcome::kBackupFailed);
    EXPECT_FALSE(run.result.status.ok());
    EXPECT_TRUE(run.started.empty());
    for (const auto& [f, bytes] : before) {
      SCOPED_TRACE(f);
      EXPECT_EQ(testkit::readFile((f == "KND.DBF" ? c.install.programDir : c.install.dataDir) + f), bytes);
    }
  }
}

// The posting journal names orders the step deletes and whose numbers it hands out again: it goes
// with them (backed up first), and while another station has it open the step does not run.
TEST(Reset, OrdersStepTakesThePostingJournalWithTheOrders) {
  for (bool heldElsewhere : {false, true}) {
    SCOPED_TRACE(heldElsewhere ? "journal open elsewhere" : "journal free");
    Company c;
    fill(c);
    const std::string journal = c.install.dataDir + "BUCHUNG.DBF";
    // The journal gets one record naming order 2 and a document number that the orders step would
    // hand out again.
    ASSERT_TRUE(dbf::Table::create(*c.ctx.env.session, journal, data::tableDef("BUCHUNG").fields).ok());
    {
      auto j = dbf::Table::open(*c.ctx.env.session, journal);
      ASSERT_TRUE(j.ok());
      addRecord(*j.value(), {{"SATZ", "B"}, {"AUFTRAG", 2}, {"TYPNR", 25000013}});
    }
    // Every table of the session is closed before the journal is held elsewhere and the run
    // starts.
    c.install.session.closeAll();
    std::unique_ptr<testing::TableHeldElsewhere> other;
    if (heldElsewhere) other = std::make_unique<testing::TableHeldElsewhere>(journal);
    ResetOptions o;
    o.counters = {0, 0, 0, 0, 0};
    o.orders = true;
    const ResetRun run = reset(c, o);
    if (other) {
      EXPECT_EQ(other->release(), 0);
    }

    // Held elsewhere, the whole run is refused, as for any table an option needs.
    EXPECT_EQ(run.result.outcome, heldElsewhere ? ResetResult::Outcome::kTablesBusy : ResetResult::Outcome::kDone);
    EXPECT_EQ(run.result.failed, heldElsewhere ? std::vector<Step>{Step::kOrders} : std::vector<Step>{});
    // Refused, the journal and the orders both stay; free, both are gone and the journal is in the
    // backup.
    EXPECT_EQ(testkit::fileExists(journal), heldElsewhere);
    EXPECT_EQ(exists(c, "AKO.DBF"), heldElsewhere);
    if (!heldElsewhere) {
      ASSERT_TRUE(run.result.backup.has_value());
      bool saved = false;
      for (const BackupFile& f : run.result.backup->files) saved = saved || f.original == journal;
      EXPECT_TRUE(saved) << "the journal is in the backup";
    }
  }
}

// Every option needs its tables to itself: when another station holds one of them, nothing of the
// run happens and the options that could not run are named.
TEST(Reset, ATableOpenOnAnotherWorkstationRefusesTheWholeRunNamingTheOptions) {
  struct Case {
    const char* held;  // in the data directory, or KND.DBF in the customer directory
    std::vector<Step> failed;
  };
  // KND belongs to both the customer statistics and the accounting step, which clears the customer
  // account; AKO belongs to both the accounting marks and the orders.
  const Case cases[] = {
      {"ART.DBF", {Step::kArticles}},
      {"KND.DBF", {Step::kCustomers, Step::kFibu}},
      {"AKO.DBF", {Step::kFibu, Step::kOrders}},
      {"APO.DBF", {Step::kOrders}},
      {"UMS2024.DBF", {Step::kSalesFiles}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.held);
    Company c;
    fill(c);
    const std::string held = (std::string(k.held) == "KND.DBF" ? c.install.programDir : c.install.dataDir) + k.held;
    const auto art = rows(c, "ART", {"VKMENGE"});
    const auto knd = rows(c, "KND", {"UMSBTO", "FIBU"});
    const auto ako = rows(c, "AKO", {"FIBU_DONE"});
    const auto before = counters(c);
    // The session's tables are closed so that only the other holder has the file open during the
    // run.
    c.install.session.closeAll();

    testing::TableHeldElsewhere other(held);
    ASSERT_TRUE(other.holding());
    const ResetRun run = reset(c, everything());
    EXPECT_EQ(other.release(), 0);

    // Refused as a whole, the counters included: a reset done in part leaves statistics, marks
    // and orders that no longer belong together. The options that could not run are named.
    EXPECT_EQ(run.result.outcome, ResetResult::Outcome::kTablesBusy);
    EXPECT_EQ(run.result.failed, k.failed);
    // The counters are unchanged too, though the counter step never shows among the failed steps.
    EXPECT_EQ(counters(c), before);
    EXPECT_EQ(rows(c, "ART", {"VKMENGE"}), art);
    EXPECT_EQ(rows(c, "KND", {"UMSBTO", "FIBU"}), knd);
    EXPECT_EQ(rows(c, "AKO", {"FIBU_DONE"}), ako);
    for (const char* f : {"AKO.DBF", "APO.DBF", "UMS2024.DBF", "UMS2025.DBF"}) EXPECT_TRUE(exists(c, f)) << f;
    // A refused run makes no backup.
    EXPECT_FALSE(run.result.backup.has_value());
  }
}

}  // namespace
}  // namespace zentor::logic
