#include "logic/finalise.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "data/functions.h"
#include "data/tables.h"
#include "support/company.h"
#include "testkit/company/scratch_company.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/rival.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;
using Outcome = NumberingResult::Outcome;

struct Pos {
  int artnr;
  double menge, vkp;
  int rabatt = 0;
};

// Customer 5, article 7 and order 1 with the given kind, price mode and positions.
void makeOrder(Company& c, const char* typ, const char* ntobto, const std::vector<Pos>& positions, int mwst = 20) {
  data::DBKND knd(c.ctx.env);
  addRecord(knd.table(), {{"KNDNR", 5}, {"ZUNAME", "Huber"}, {"UMSBTO", 100.0}});
  data::DBART art(c.ctx.env);
  addRecord(art.table(), {{"ARTNR", 7}, {"TXT", "Schraube"}, {"VKMENGE", 1.0}, {"VKUMSNTO", 5.0}});
  data::DBAKO ako(c.ctx.env);
  addRecord(ako.table(), {{"AUFTRAG", 1}, {"KNDNR", 5}, {"TYP", typ}, {"NTOBTO", ntobto}, {"MWST", mwst}});
  data::DBAPO apo(c.ctx.env);
  int sort = 10;
  for (const Pos& p : positions) {
    addRecord(
        apo.table(),
        {{"AUFTRAG", 1}, {"ARTNR", p.artnr}, {"MENGE", p.menge}, {"VKP", p.vkp}, {"RABATT", p.rabatt}, {"SORT", sort}});
    sort += 10;
  }
}

struct Snapshot {
  double typnr, lsnr, vkmenge, vkumsnto, umsbto;
  dbf::Date typdatum, lsdatum, artLbw, kndLbw;
  std::vector<std::pair<double, double>> sales;  // MENGE, UMSNTO
};

Snapshot snapshot(Company& c) {
  Snapshot s{};
  data::DBAKO ako(c.ctx.env);
  ako->goTop();
  s.typnr = ako->getNumber("TYPNR");
  s.lsnr = ako->getNumber("LSNR");
  s.typdatum = ako->getDate("TYPDATUM");
  s.lsdatum = ako->getDate("LSDATUM");
  data::DBART art(c.ctx.env);
  art->goTop();
  s.vkmenge = art->getNumber("VKMENGE");
  s.vkumsnto = art->getNumber("VKUMSNTO");
  s.artLbw = art->getDate("LBWDAT");
  data::DBKND knd(c.ctx.env);
  knd->goTop();
  s.umsbto = knd->getNumber("UMSBTO");
  s.kndLbw = knd->getDate("LBWDAT");
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
  ums->eval([&](dbf::Table& u) {
    s.sales.emplace_back(u.getNumber("MENGE"), u.getNumber("UMSNTO"));
    return true;
  });
  return s;
}

NumberingResult finalise(Company& c, bool final, bool deliveryNote = false) {
  data::DBAKO ako(c.ctx.env);
  data::DBKND knd(c.ctx.env);
  knd->selectTag("KNDNR");
  ako->goTop();
  NumberingResult r = numberingStep(c.ctx, ako.table(), knd, final, deliveryNote);
  ako->commit();
  ako->unlock();
  return r;
}

struct PostingCase {
  const char* name;
  const char* typ;
  const char* ntobto;
  std::vector<Pos> positions;
  std::vector<std::pair<double, double>> sales;
  double vkmengeDelta, vkumsntoDelta, umsbtoDelta;
};

TEST(Finalise, PostingsOfTheFirstFinalPrint) {
  const PostingCase cases[] = {
      {"invoice", "R", "N", {{7, 2, 10.00}, {0, 0, 0}}, {{2, 20.00}}, 2, 20.00, 24.00},
      {"credit note", "G", "N", {{7, 2, 10.00}, {0, 0, 0}}, {{-2, -20.00}}, -2, -20.00, -24.00},
      {"negative price", "R", "N", {{7, 1, -5.00}}, {{-1, -5.00}}, -1, -5.00, -6.00},
      {"gross invoice", "R", "B", {{7, 1, 12.00}}, {{1, 10.00}}, 1, 10.00, 12.00},
      {"deleted article", "R", "N", {{8, 3, 1.00}}, {{3, 3.00}}, 0, 0, 3.60},
      // Sold (article number 0 in the sales table) but no article's statistics.
      {"free position", "R", "N", {{0, 1, 50.00}, {7, 1, 10.00}}, {{1, 50.00}, {1, 10.00}}, 1, 10.00, 72.00},
      {"free position on a credit note", "G", "N", {{0, 2, 25.00}}, {{-2, -50.00}}, 0, 0, -60.00},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    makeOrder(c, k.typ, k.ntobto, k.positions);
    const NumberingResult r = finalise(c, true);
    ASSERT_EQ(r.outcome, Outcome::kPrint);
    EXPECT_EQ(r.number, 1u);
    EXPECT_EQ(r.date, c.today);
    const Snapshot s = snapshot(c);
    EXPECT_EQ(s.typnr, 1);
    EXPECT_EQ(s.typdatum, c.today);
    EXPECT_EQ(s.sales, k.sales);
    EXPECT_DOUBLE_EQ(s.vkmenge, 1.0 + k.vkmengeDelta);
    EXPECT_DOUBLE_EQ(s.vkumsnto, 5.0 + k.vkumsntoDelta);
    EXPECT_DOUBLE_EQ(s.umsbto, 100.0 + k.umsbtoDelta);
    EXPECT_EQ(s.kndLbw, c.today);
  }
}

TEST(Finalise, InvoiceAndItsFullCreditNoteLeaveTheCustomersSalesAtZero) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}, {0, 1, 3.50}});
  {
    data::DBKND knd(c.ctx.env);
    knd->goTop();
    knd->lock();
    knd->put("UMSBTO", dbf::Value(0.0));
    knd->commit();
    data::DBAKO ako(c.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", 2}, {"KNDNR", 5}, {"TYP", "G"}, {"NTOBTO", "N"}, {"MWST", 20}});
    data::DBAPO apo(c.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", 2}, {"ARTNR", 7}, {"MENGE", 2}, {"VKP", 10.00}, {"SORT", 10}});
    addRecord(apo.table(), {{"AUFTRAG", 2}, {"ARTNR", 0}, {"MENGE", 1}, {"VKP", 3.50}, {"SORT", 20}});
  }
  std::vector<double> afterEach;
  for (const int order : {1, 2}) {
    SCOPED_TRACE(order);
    data::DBAKO ako(c.ctx.env);
    data::DBKND knd(c.ctx.env);
    knd->selectTag("KNDNR");
    ako->selectTag("AUFTRAG");
    ASSERT_TRUE(ako->seek(dbf::dbaseStr(order, 8), false).ok());
    ASSERT_TRUE(ako->found());
    const NumberingResult r = numberingStep(c.ctx, ako.table(), knd, true, false);
    ASSERT_EQ(r.outcome, Outcome::kPrint);
    ako->commit();
    ako->unlock();
    knd.close();
    data::DBKND read(c.ctx.env);
    read->goTop();
    afterEach.push_back(read->getNumber("UMSBTO"));
  }
  // 23.50 net at 20 %: the invoice adds 28.20, its credit note takes them off again.
  EXPECT_EQ(afterEach, (std::vector<double>{28.20, 0.0}));
}

TEST(Finalise, StatesAndReprints) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}});
  // Not final: number 0 and today, nothing stored.
  NumberingResult r = finalise(c, false);
  EXPECT_EQ(r.outcome, Outcome::kPrint);
  EXPECT_EQ(r.number, 0u);
  EXPECT_EQ(snapshot(c).typnr, 0);
  // Delivery note final: LSNR and LSDATUM, no posting.
  r = finalise(c, true, true);
  EXPECT_EQ(r.number, 1u);
  EXPECT_EQ(r.counter, Counter::LSNR);
  Snapshot s = snapshot(c);
  EXPECT_EQ(s.lsnr, 1);
  EXPECT_EQ(s.lsdatum, c.today);
  EXPECT_TRUE(s.sales.empty());
  EXPECT_EQ(s.typnr, 0);
  // The invoice can still be printed final; then a reprint on another day keeps number and date.
  r = finalise(c, true);
  EXPECT_EQ(r.number, 1u);
  EXPECT_EQ(snapshot(c).sales.size(), 1u);
  const dbf::Date firstDay = c.today;
  c.today = c.today.addDays(3);
  r = finalise(c, true);
  EXPECT_EQ(r.number, 1u);
  EXPECT_EQ(r.date, firstDay);
  EXPECT_EQ(snapshot(c).sales.size(), 1u);
}

TEST(Finalise, QuotationIsNumberedFromItsOwnRangeAndNotPosted) {
  Company c;
  makeOrder(c, "A", "N", {{7, 2, 10.00}});
  {
    data::DBKRS krs(c.ctx.env);
    krs->goTop();
    krs->lock();
    krs->put("ANNR", dbf::Value(41));
    krs->commit();
  }
  const NumberingResult r = finalise(c, true);
  EXPECT_EQ(r.counter, Counter::ANNR);
  EXPECT_EQ(r.number, 42u);
  const Snapshot s = snapshot(c);
  EXPECT_TRUE(s.sales.empty());
  EXPECT_DOUBLE_EQ(s.umsbto, 100.0);
}

TEST(Finalise, ExhaustedRangeStoresPostsAndPrintsNothing) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}});
  {
    data::DBKRS krs(c.ctx.env);
    krs->goTop();
    krs->lock();
    krs->put("RENR", dbf::Value(25999999));
    krs->commit();
  }
  const NumberingResult r = finalise(c, true);
  EXPECT_EQ(r.outcome, Outcome::kExhausted);
  EXPECT_FALSE(r.print());
  const Snapshot s = snapshot(c);
  EXPECT_EQ(s.typnr, 0);
  EXPECT_TRUE(s.typdatum.empty());
  EXPECT_TRUE(s.sales.empty());
  EXPECT_NE(exhaustedMessage(r.counter).find("Rechnungsnummern"), std::string::npos);
}

TEST(Finalise, OrderLockedElsewherePrintsNothing) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}});
  data::DBAKO other(c.ctx.env);
  other->goTop();
  ASSERT_TRUE(other->lock());
  const NumberingResult r = finalise(c, true);
  EXPECT_EQ(r.outcome, Outcome::kLocked);
  EXPECT_EQ(snapshot(c).typnr, 0);
}

// A workstation finalising the open order once told to go; exits with 10 + the number when it
// prints, else with the outcome. Arguments: Company::rivalArgs(), the tokens of the pipes ready
// and go.
ZENTOR_RIVAL(finaliseTheOpenOrder) {
  Company::Rival r(args);
  testkit::Pipe ready(args.at(Company::kRivalArgs)), go(args.at(Company::kRivalArgs + 1));
  data::DBAKO ako(r.ctx.env);
  data::DBKND knd(r.ctx.env);
  knd->selectTag("KNDNR");
  ako->goTop();  // both have read the open order before either starts
  ready.send('r');
  go.wait();
  const NumberingResult res = numberingStep(r.ctx, ako.table(), knd, true, false);
  ako->commit();
  ako->unlock();
  return res.print() ? 10 + static_cast<int>(res.number) : static_cast<int>(res.outcome);
}

// Rounds of the race below; fewer under Wine, where each costs two slow process starts.
#if defined(_WIN32)
constexpr int kRaceRounds = 2;
#else
constexpr int kRaceRounds = 5;
#endif

TEST(Finalise, TwoProcessesFinalisingAtOnceNumberAndPostOnce) {
  for (int round = 0; round < kRaceRounds; ++round) {
    Company c;
    makeOrder(c, "R", "N", {{7, 2, 10.00}});
    testkit::Pipe go;
    std::vector<testkit::Pipe> ready(2);
    std::vector<testkit::Rival> rivals;
    for (int p = 0; p < 2; ++p) {
      std::vector<std::string> args = c.rivalArgs();
      args.insert(args.end(), {ready[p].token(), go.token()});
      rivals.push_back(testkit::startRival("finaliseTheOpenOrder", args));
    }
    for (auto& r : ready) r.wait();
    go.send('g');
    go.send('g');
    std::vector<int> codes;
    for (testkit::Rival& r : rivals) codes.push_back(testkit::join(r));
    std::sort(codes.begin(), codes.end());
    // One printed number 1; the other found the order locked or already numbered.
    EXPECT_EQ(codes[1], 11) << round;
    EXPECT_TRUE(codes[0] == static_cast<int>(Outcome::kLocked) || codes[0] == static_cast<int>(Outcome::kTaken))
        << codes[0];
    const Snapshot s = snapshot(c);
    EXPECT_EQ(s.typnr, 1);
    EXPECT_EQ(s.sales.size(), 1u);
    EXPECT_DOUBLE_EQ(s.umsbto, 124.0);
    data::DBKRS krs(c.ctx.env);
    krs->goTop();
    EXPECT_EQ(krs->getNumber("RENR"), 1);
  }
}

// A workstation locking the first article and customer, letting the article go at the first word
// and the customer at the second. Arguments: Company::rivalArgs(), the tokens of the pipes locked
// and release.
ZENTOR_RIVAL(holdArticleAndCustomer) {
  Company::Rival r(args);
  testkit::Pipe locked(args.at(Company::kRivalArgs)), release(args.at(Company::kRivalArgs + 1));
  data::DBART art(r.ctx.env);
  data::DBKND knd(r.ctx.env);
  art->goTop();
  knd->goTop();
  if (!art->lock() || !knd->lock()) return 1;
  locked.send('l');
  release.wait();  // until the parent says so
  art->unlock();
  release.wait();  // keep the customer locked until the posting is over
  return 0;
}

TEST(Finalise, PostingWaitsForALockedArticleAndSkipsALockedCustomer) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}});
  testkit::Pipe locked, release;
  std::vector<std::string> args = c.rivalArgs();
  args.insert(args.end(), {locked.token(), release.token()});
  testkit::Rival holder = testkit::startRival("holdArticleAndCustomer", args);
  ASSERT_EQ(locked.wait(), 'l');
  int waits = 0;
  c.ctx.pendingEvents = [&] {
    if (++waits == 50) release.send('a');  // the article comes free while the posting waits
  };
  const NumberingResult r = finalise(c, true);
  release.send('c');
  ASSERT_EQ(testkit::join(holder), 0);
  EXPECT_EQ(r.outcome, Outcome::kPrint);
  EXPECT_GE(waits, 50);
  const Snapshot s = snapshot(c);
  EXPECT_DOUBLE_EQ(s.vkmenge, 3.0);  // the article was posted after its lock came free
  EXPECT_EQ(s.sales.size(), 1u);
  EXPECT_DOUBLE_EQ(s.umsbto, 100.0);  // the customer, locked elsewhere, was skipped
  EXPECT_TRUE(s.kndLbw.empty());
}

// A second open invoice `auftrag` of customer 5 on the articles of makeOrder.
void addOrder(Company& c, int auftrag, const std::vector<Pos>& positions) {
  data::DBAKO ako(c.ctx.env);
  addRecord(ako.table(), {{"AUFTRAG", auftrag}, {"KNDNR", 5}, {"TYP", "R"}, {"NTOBTO", "N"}, {"MWST", 20}});
  data::DBAPO apo(c.ctx.env);
  int sort = 10;
  for (const Pos& p : positions) {
    addRecord(apo.table(), {{"AUFTRAG", auftrag},
                            {"ARTNR", p.artnr},
                            {"MENGE", p.menge},
                            {"VKP", p.vkp},
                            {"RABATT", p.rabatt},
                            {"SORT", sort}});
    sort += 10;
  }
}

// Numbering step on order `auftrag` (its own document or its delivery note) as a print does it:
// the order committed and unlocked after.
NumberingResult finaliseOrder(const Context& ctx, int auftrag, bool final, bool deliveryNote = false) {
  data::DBAKO ako(ctx.env);
  data::DBKND knd(ctx.env);
  if (knd.ok()) knd->selectTag("KNDNR");
  ako->selectTag("AUFTRAG");
  ako->seek(dbf::dbaseStr(static_cast<uint32_t>(auftrag), 8), false);
  NumberingResult r = numberingStep(ctx, ako.table(), knd, final, deliveryNote);
  ako->commit();
  ako->unlock();
  return r;
}

// Another workstation trying to lock order 1: exits 0 when it got the lock. Arguments:
// Company::rivalArgs().
ZENTOR_RIVAL(lockOrderOne) {
  Company::Rival r(args);
  data::DBAKO ako(r.ctx.env);
  ako->goTop();
  return ako->lock() ? 0 : 1;
}

// Whether another process can lock order 1 now.
bool orderLockableElsewhere(Company& c) {
  testkit::Rival rival = testkit::startRival("lockOrderOne", c.rivalArgs());
  return testkit::join(rival) == 0;
}

// Live entries of the posting journal (none once every posting is complete).
uint32_t journalEntries(Company& c) {
  data::DBSTANDARD j(*c.ctx.env.session, c.install.dataDir + "BUCHUNG");
  if (!j.ok()) return 0;
  auto n = j->count();
  return n.ok() ? n.value() : 999;
}

std::vector<double> salesTypnr(Company& c) {
  std::vector<double> out;
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
  ums->eval([&](dbf::Table& u) {
    out.push_back(u.getNumber("TYPNR"));
    return true;
  });
  return out;
}

// A workstation holding a table exclusively until told. Arguments: Company::rivalArgs(), the
// table, the tokens of the pipes held and release.
ZENTOR_RIVAL(holdTableExclusively) {
  Company::Rival r(args);
  const std::string table = args.at(Company::kRivalArgs);
  testkit::Pipe held(args.at(Company::kRivalArgs + 1)), release(args.at(Company::kRivalArgs + 2));
  std::string dir = table == "KND" ? r.ctx.env.customerDir : r.ctx.env.dataDir;
  data::DBSTANDARD t(r.session, dir + table, false);
  if (!t.ok()) return 1;
  held.send('h');
  release.wait();
  return 0;
}

TEST(Finalise, NothingIsDrawnWhileATableThePostingNeedsCannotBeOpened) {
  const char* tables[] = {"UMS2025", "APO", "ART", "KND"};
  for (const char* table : tables) {
    SCOPED_TRACE(table);
    Company c;
    makeOrder(c, "R", "N", {{7, 2, 10.00}});
    { data::DBUMS create(c.ctx.env, true, false, nullptr, 0, "2025"); }
    testkit::Pipe held, release;
    std::vector<std::string> args = c.rivalArgs();
    args.insert(args.end(), {table, held.token(), release.token()});
    testkit::Rival holder = testkit::startRival("holdTableExclusively", args);
    ASSERT_EQ(held.wait(), 'h');
    {
      data::DBAKO ako(c.ctx.env);
      data::DBKND knd(c.ctx.env);
      if (knd.ok()) knd->selectTag("KNDNR");
      ako->goTop();
      const NumberingResult r = numberingStep(c.ctx, ako.table(), knd, true, false);
      EXPECT_EQ(r.outcome, Outcome::kUnavailable);
      EXPECT_FALSE(r.print());
      const std::string name = std::string(table) == "UMS2025" ? "UMS2025" : table;
      EXPECT_NE(r.message.find("Die Tabelle " + name + " kann nicht geöffnet werden"), std::string::npos) << r.message;
      EXPECT_NE(r.message.find("nicht nummeriert und nicht gedruckt"), std::string::npos);
      // The order is free for others at once, though `ako` is still open here.
      EXPECT_TRUE(orderLockableElsewhere(c));
    }
    release.send('r');
    ASSERT_EQ(testkit::join(holder), 0);
    data::DBKRS krs(c.ctx.env);
    krs->goTop();
    EXPECT_EQ(krs->getNumber("RENR"), 0);  // no number drawn
    EXPECT_EQ(snapshot(c).typnr, 0);
    krs.close();
    // Once the table is free the invoice is numbered and posted as usual.
    const NumberingResult again = finalise(c, true);
    EXPECT_EQ(again.number, 1u);
    const Snapshot s = snapshot(c);
    EXPECT_EQ(s.sales.size(), 1u);
    EXPECT_DOUBLE_EQ(s.umsbto, 124.0);
    EXPECT_EQ(journalEntries(c), 0u);
  }
}

// A posting journal whose records cannot be read must not pass for one without entries: a number
// drawn on that belief could be a second one for a document a dead process had begun, and its
// postings could count twice. Nothing is drawn, and the message names the journal.
TEST(Finalise, AnUnreadablePostingJournalNumbersNothing) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}});
  ASSERT_EQ(finalise(c, true).number, 1u);  // leaves the journal file behind, its entries done
  {
    data::DBAKO ako(c.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", 2}, {"KNDNR", 5}, {"TYP", "R"}, {"NTOBTO", "N"}, {"MWST", 20}});
    data::DBAPO apo(c.ctx.env);
    addRecord(apo.table(), {{"AUFTRAG", 2}, {"ARTNR", 7}, {"MENGE", 1.0}, {"VKP", 3.0}, {"SORT", 10}});
  }
  const std::string journal = c.install.dataDir + "BUCHUNG.DBF";
  const std::string bytes = testkit::readFile(journal);
  ASSERT_GT(bytes.size(), 10u);

  testkit::SelectiveFaultFileSystem fs;
  fs.failReadsOf = "BUCHUNG";
  fs.failReadsFrom = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  dbf::Session session(fs);
  testkit::setUpSession(session, c.install.programDir, c.install.dataDir);
  Context ctx = c.ctx;
  ctx.env.session = &session;
  {
    data::DBAKO ako(ctx.env);
    data::DBKND knd(ctx.env);
    ASSERT_TRUE(knd->selectTag("KNDNR").ok());
    ASSERT_TRUE(ako->selectTag("AUFTRAG").ok());
    ASSERT_TRUE(ako->goBottom().ok());
    ASSERT_EQ(ako->getNumber("AUFTRAG"), 2);
    const NumberingResult r = numberingStep(ctx, ako.table(), knd, true, false);
    EXPECT_EQ(r.outcome, Outcome::kUnavailable);
    EXPECT_EQ(r.number, 0u);
    EXPECT_NE(r.message.find("Die Tabelle BUCHUNG kann nicht geöffnet werden"), std::string::npos) << r.message;
    ako->unlock().ignoreError();
  }
  data::DBKRS krs(c.ctx.env);
  ASSERT_TRUE(krs->goTop().ok());
  EXPECT_EQ(krs->getNumber("RENR"), 1);  // only the first invoice's number
}

TEST(Finalise, AStoppedNumberingStepGivesTheOrderLockBack) {
  Company c;
  makeOrder(c, "R", "N", {{7, 2, 10.00}});
  {
    data::DBKRS krs(c.ctx.env);
    krs->goTop();
    krs->lock();
    krs->put("RENR", dbf::Value(25999999));
    krs->commit();
  }
  data::DBAKO ako(c.ctx.env);
  data::DBKND knd(c.ctx.env);
  knd->selectTag("KNDNR");
  ako->goTop();
  EXPECT_EQ(numberingStep(c.ctx, ako.table(), knd, true, false).outcome, Outcome::kExhausted);
  EXPECT_TRUE(orderLockableElsewhere(c));
  // A lock the caller held before the call is the caller's, and stays.
  ASSERT_TRUE(ako->lock());
  EXPECT_EQ(numberingStep(c.ctx, ako.table(), knd, true, false).outcome, Outcome::kExhausted);
  EXPECT_TRUE(ako->isLocked(ako->recno()));
  EXPECT_FALSE(orderLockableElsewhere(c));
}

// A workstation finalising an order that kills itself after its k-th write; exits 0 when it
// printed, 1 when not. Arguments: Company::rivalArgs(), k, the order, optionally "L" for its
// delivery note.
ZENTOR_RIVAL(finaliseUntilKilled) {
#if defined(_WIN32)
  ::_putenv_s("ZENTOR_KILL_AFTER_WRITE", args.at(Company::kRivalArgs).c_str());
#else
  ::setenv("ZENTOR_KILL_AFTER_WRITE", args.at(Company::kRivalArgs).c_str(), 1);
#endif
  Company::Rival r(args);
  const bool deliveryNote = args.size() > Company::kRivalArgs + 2 && args.at(Company::kRivalArgs + 2) == "L";
  return finaliseOrder(r.ctx, std::stoi(args.at(Company::kRivalArgs + 1)), true, deliveryNote).print() ? 0 : 1;
}

testkit::Rival startKilledFinalisation(const Company& c, int k, int auftrag) {
  std::vector<std::string> args = c.rivalArgs();
  args.insert(args.end(), {std::to_string(k), std::to_string(auftrag)});
  return testkit::startRival("finaliseUntilKilled", args);
}

// The process finalising an invoice of two article positions and a text position dies after each
// of its writes in turn; the next prints complete the posting, and everything is there once.
TEST(Finalise, APostingKilledAtAnyWriteIsCompletedOnceByTheNextPrint) {
  bool ranThrough = false;
  for (int k = 1; k <= 40 && !ranThrough; ++k) {
    SCOPED_TRACE("killed after write " + std::to_string(k));
    Company c;
    makeOrder(c, "R", "N", {{7, 2, 10.00}, {0, 0, 0}, {7, 3, 10.00}});
    testkit::Rival child = startKilledFinalisation(c, k, 1);
    const int code = testkit::join(child);
    ranThrough = code == 0;
    ASSERT_TRUE(code == -1 || code == 0) << code;
    if (ranThrough) {
      EXPECT_GE(k, 15);  // every write of the posting had its kill before
    }
    // A reprint completes what a stored number left open; a final print what an unstored one did.
    finaliseOrder(c.ctx, 1, false);
    const NumberingResult r = finaliseOrder(c.ctx, 1, true);
    ASSERT_EQ(r.outcome, Outcome::kPrint);
    EXPECT_TRUE(r.error.ok()) << r.error.toString();
    finaliseOrder(c.ctx, 1, true);
    const Snapshot s = snapshot(c);
    // Wherever it was killed, the order keeps the first number: none is skipped.
    const double number = 1;
    EXPECT_EQ(s.typnr, number);
    EXPECT_EQ(r.number, number);
    EXPECT_EQ(s.typdatum, c.today);
    EXPECT_EQ(s.sales, (std::vector<std::pair<double, double>>{{2, 20.00}, {3, 30.00}}));
    EXPECT_EQ(salesTypnr(c), (std::vector<double>{number, number}));
    EXPECT_DOUBLE_EQ(s.vkmenge, 6.0);
    EXPECT_DOUBLE_EQ(s.vkumsnto, 55.0);
    EXPECT_DOUBLE_EQ(s.umsbto, 160.0);
    EXPECT_EQ(journalEntries(c), 0u);
    data::DBKRS krs(c.ctx.env);
    krs->goTop();
    EXPECT_EQ(krs->getNumber("RENR"), number);
  }
  EXPECT_TRUE(ranThrough) << "the finalisation never ran through";
}

// Killed on New Year's Eve, completed after New Year: the postings go to the document's year, with
// its number and date, and nothing into the new year's table.
TEST(Finalise, ACompletionAfterNewYearPostsIntoTheDocumentsYear) {
  // 1: the number noted, the counter not yet moved; 2: the number only in the journal; 7: the
  // first article's statistics written
  for (int k : {1, 2, 7}) {
    SCOPED_TRACE("killed after write " + std::to_string(k));
    Company c;
    c.today = dbf::Date::fromYmd(2025, 12, 31);
    c.ini->WRITESTRING("SONSTIGES", "Jahresnummern", ".T.");
    makeOrder(c, "R", "N", {{7, 2, 10.00}});
    testkit::Rival child = startKilledFinalisation(c, k, 1);
    ASSERT_EQ(testkit::join(child), -1);
    c.today = dbf::Date::fromYmd(2026, 1, 2);
    const NumberingResult r = finaliseOrder(c.ctx, 1, true);
    EXPECT_EQ(r.number, 25000001u);
    EXPECT_EQ(r.date, dbf::Date::fromYmd(2025, 12, 31));
    const Snapshot s = snapshot(c);
    EXPECT_EQ(s.typnr, 25000001);
    EXPECT_EQ(s.typdatum, dbf::Date::fromYmd(2025, 12, 31));
    EXPECT_EQ(s.sales, (std::vector<std::pair<double, double>>{{2, 20.00}}));
    EXPECT_DOUBLE_EQ(s.vkmenge, 3.0);
    EXPECT_DOUBLE_EQ(s.umsbto, 124.0);
    EXPECT_FALSE(testkit::fileExists(c.install.dataDir + "UMS2026.DBF"));
    EXPECT_EQ(journalEntries(c), 0u);
  }
}

// A process dies while it changes an article's statistics; before its own order is printed again,
// another invoice posts to the same article. Each posting is in the statistics once.
TEST(Finalise, AnotherPostingSettlesWhatADeadOneLeftOnTheArticle) {
  // 1 number noted, 2 counter, 3 posting begun, 4 order, 5 note gone, 6 article entry, 7 article,
  // 8 entry settled
  for (int k : {6, 7, 8}) {
    SCOPED_TRACE("killed after write " + std::to_string(k));
    Company c;
    makeOrder(c, "R", "N", {{7, 2, 10.00}});
    addOrder(c, 2, {{7, 4, 10.00}});
    testkit::Rival child = startKilledFinalisation(c, k, 1);
    ASSERT_EQ(testkit::join(child), -1);
    EXPECT_EQ(finaliseOrder(c.ctx, 2, true).number, 2u);
    EXPECT_EQ(finaliseOrder(c.ctx, 1, false).number, 1u);
    const Snapshot s = snapshot(c);
    EXPECT_DOUBLE_EQ(s.vkmenge, 1.0 + 2 + 4);
    EXPECT_DOUBLE_EQ(s.vkumsnto, 5.0 + 20 + 40);
    EXPECT_DOUBLE_EQ(s.umsbto, 100.0 + 24 + 48);
    EXPECT_EQ(s.sales.size(), 2u);
    EXPECT_EQ(journalEntries(c), 0u);
  }
}

// Killed between noting a number and moving the counter, or between the counter and the order:
// another order numbered meanwhile gets the next number, and the killed order keeps its own on
// its next final print. No number is skipped or given twice, for every kind of document.
TEST(Finalise, ANumberDrawnByAKilledPrintStaysItsOrdersAndIsNotIssuedAgain) {
  struct Case {
    const char* name;
    const char* typ;
    bool deliveryNote;
    const char* counter;
  };
  const Case cases[] = {{"invoice", "R", false, "RENR"},
                        {"credit note", "G", false, "GUNR"},
                        {"quotation", "A", false, "ANNR"},
                        {"delivery note", "R", true, "LSNR"}};
  for (const Case& cs : cases) {
    for (int k : {1, 2}) {
      SCOPED_TRACE(std::string(cs.name) + ", killed after write " + std::to_string(k));
      Company c;
      makeOrder(c, cs.typ, "N", {{7, 2, 10.00}});
      {
        data::DBAKO ako(c.ctx.env);
        addRecord(ako.table(), {{"AUFTRAG", 2}, {"KNDNR", 5}, {"TYP", cs.typ}, {"NTOBTO", "N"}, {"MWST", 20}});
      }
      std::vector<std::string> args = c.rivalArgs();
      args.insert(args.end(), {std::to_string(k), "1", cs.deliveryNote ? "L" : "-"});
      testkit::Rival child = testkit::startRival("finaliseUntilKilled", args);
      ASSERT_EQ(testkit::join(child), -1);
      const NumberingResult other = finaliseOrder(c.ctx, 2, true, cs.deliveryNote);
      ASSERT_EQ(other.outcome, Outcome::kPrint);
      EXPECT_EQ(other.number, 2u) << "the noted number is not issued again";
      const NumberingResult own = finaliseOrder(c.ctx, 1, true, cs.deliveryNote);
      ASSERT_EQ(own.outcome, Outcome::kPrint);
      EXPECT_EQ(own.number, 1u) << "the killed order keeps its number";
      data::DBKRS krs(c.ctx.env);
      krs->goTop();
      EXPECT_EQ(krs->getNumber(cs.counter), 2.0);
      EXPECT_EQ(journalEntries(c), 0u);
    }
  }
}

}  // namespace
}  // namespace zentor::logic
