#include "logic/krs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "data/functions.h"
#include "data/tables.h"
#include "logic/reindex.h"
#include "support/company.h"
#include "testkit/files.h"
#include "testkit/rival.h"

namespace zentor::logic {
namespace {

using testing::Company;

void setCounter(Company& c, const char* field, uint32_t value) {
  data::DBKRS krs(c.ctx.env);
  ASSERT_TRUE(krs.ok());
  ASSERT_TRUE(krs->goTop().ok());
  ASSERT_TRUE(krs->lock());
  ASSERT_TRUE(krs->put(field, dbf::Value(value)).ok());
  ASSERT_TRUE(krs->commit().ok());
}

uint32_t counter(Company& c, const char* field) {
  data::DBKRS krs(c.ctx.env);
  krs->goTop();
  return static_cast<uint32_t>(krs->getNumber(field));
}

TEST(GetNextNummer, FreshYearlyRange) {
  Company c;
  c.ini->WRITESTRING("SONSTIGES", "Jahresnummern", ".T.");
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 25000001u);
  EXPECT_EQ(counter(c, "RENR"), 25000001u);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 25000002u);
  EXPECT_EQ(counter(c, "AUNR"), 0u);
}

TEST(GetNextNummer, CounterDecidesTheModeAndRewritesTheKey) {
  struct Case {
    const char* field;
    Counter counter;
    uint32_t start;
    const char* key;
    uint32_t expected;
    const char* keyAfter;
  };
  const Case cases[] = {
      {"RENR", Counter::RENR, 24000017, ".F.", 25000001, ".T."},
      {"ANNR", Counter::ANNR, 17, ".T.", 18, ".F."},
      {"AUNR", Counter::AUNR, 25999999, ".T.", 0, ".T."},
      {"LSNR", Counter::LSNR, 999999, ".F.", 1000000, ".F."},
      {"GUNR", Counter::GUNR, 0, ".F.", 1, ".F."},
  };
  for (const auto& k : cases) {
    Company c;
    c.ini->WRITESTRING("SONSTIGES", "Jahresnummern", k.key);
    setCounter(c, k.field, k.start);
    EXPECT_EQ(GETNEXTNUMMER(c.ctx, k.counter), k.expected) << k.field;
    EXPECT_EQ(c.ini->GETSTRING("SONSTIGES", "Jahresnummern"), k.keyAfter) << k.field;
    EXPECT_EQ(counter(c, k.field), k.expected == 0 ? k.start : k.expected) << k.field;
  }
}

TEST(GetNextNummer, SequentialMillionTurnsYearly) {
  Company c;
  setCounter(c, "LSNR", 999999);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::LSNR), 1000000u);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::LSNR), 25000001u);
  EXPECT_EQ(c.ini->GETSTRING("SONSTIGES", "Jahresnummern"), ".T.");
}

TEST(GetNextNummer, ExhaustedUntilTheYearTurns) {
  Company c;
  setCounter(c, "RENR", 25999998);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 25999999u);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 0u);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 0u);
  EXPECT_EQ(counter(c, "RENR"), 25999999u);
  c.today = dbf::Date::fromYmd(2026, 1, 2);
  EXPECT_EQ(GETNEXTNUMMER(c.ctx, Counter::RENR), 26000001u);
}

// A workstation drawing invoice numbers into a file, one a line. Arguments: Company::rivalArgs(),
// the tokens of the pipes ready and go, the file, the number of draws, then the days it passes
// through in turn (as yyyymmdd).
ZENTOR_RIVAL(drawInvoiceNumbers) {
  Company::Rival r(args);
  auto arg = args.begin() + Company::kRivalArgs;
  testkit::Pipe ready(*arg++), go(*arg++);
  FILE* out = std::fopen((*arg++).c_str(), "w");
  const int draws = std::stoi(*arg++);
  std::vector<dbf::Date> days;
  for (; arg != args.end(); ++arg) days.push_back(dbf::Date::parseDtos(*arg));
  int day = 0;
  r.ctx.clock = [&] { return days[static_cast<size_t>(day)]; };
  ready.send('r');
  go.wait();
  for (int i = 0; i < draws; ++i) {
    day = static_cast<int>(static_cast<size_t>(i) * days.size() / static_cast<size_t>(draws));
    std::fprintf(out, "%u\n", GETNEXTNUMMER(r.ctx, Counter::RENR));
  }
  std::fclose(out);
  return 0;
}

// Several workstations drawing at once get distinct numbers, and the counter ends on the highest.
void raceDraws(Company& c, int processes, int draws, const std::vector<dbf::Date>& days) {
  std::vector<testkit::Pipe> ready(processes);
  testkit::Pipe go;
  std::vector<testkit::Rival> rivals;
  for (int p = 0; p < processes; ++p) {
    std::vector<std::string> args = c.rivalArgs();
    args.insert(args.end(), {ready[p].token(), go.token(), c.install.programDir + "draws" + std::to_string(p),
                             std::to_string(draws)});
    for (dbf::Date d : days) args.push_back(d.dtos());
    rivals.push_back(testkit::startRival("drawInvoiceNumbers", args));
  }
  for (auto& r : ready) r.wait();
  for (int p = 0; p < processes; ++p) go.send('g');
  for (testkit::Rival& r : rivals) ASSERT_EQ(testkit::join(r), 0);
}

std::vector<uint32_t> readDraws(Company& c, int processes) {
  std::vector<uint32_t> all;
  for (int p = 0; p < processes; ++p) {
    FILE* in = std::fopen((c.install.programDir + "draws" + std::to_string(p)).c_str(), "r");
    unsigned n;
    while (in && std::fscanf(in, "%u", &n) == 1) all.push_back(n);
    if (in) std::fclose(in);
  }
  return all;
}

// Draws of each process in the race below; a draw costs many times more under Wine, where fewer
// draws still overlap all the time.
#if defined(_WIN32)
constexpr uint32_t kRaceDraws = 500;
#else
constexpr uint32_t kRaceDraws = 2000;
#endif

TEST(GetNextNummer, FourProcessesDrawDistinctNumbers) {
  Company c;
  c.ini->WRITESTRING("SONSTIGES", "Jahresnummern", ".F.");
  raceDraws(c, 4, kRaceDraws, {c.today});
  const auto all = readDraws(c, 4);
  ASSERT_EQ(all.size(), 4 * kRaceDraws);
  const std::set<uint32_t> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), 4 * kRaceDraws);
  EXPECT_EQ(*distinct.begin(), 1u);
  EXPECT_EQ(*distinct.rbegin(), 4 * kRaceDraws);
  EXPECT_EQ(counter(c, "RENR"), 4 * kRaceDraws);
}

TEST(GetNextNummer, RaceAcrossTheYearChangeAndTheExhaustionEdge) {
  Company c;
  c.ini->WRITESTRING("SONSTIGES", "Jahresnummern", ".T.");
  // 4 x 300 draws, each process's first half on 31 Dec 2025 close to the end of the range, its
  // second half in 2026. The processes cross midnight at different moments, as workstations with
  // slightly different clocks do.
  setCounter(c, "RENR", 25999999 - 400);
  raceDraws(c, 4, 300, {dbf::Date::fromYmd(2025, 12, 31), dbf::Date::fromYmd(2026, 1, 1)});
  auto all = readDraws(c, 4);
  ASSERT_EQ(all.size(), 1200u);
  std::erase(all, 0u);
  const std::set<uint32_t> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size()) << "a number was issued twice";
  // Each year's numbers run without gaps from where they stood.
  std::vector<uint32_t> y25, y26;
  for (uint32_t n : distinct) (n / 1000000 == 25 ? y25 : y26).push_back(n);
  ASSERT_FALSE(y26.empty());
  for (size_t i = 0; i < y25.size(); ++i) EXPECT_EQ(y25[i], 25999600u + i);
  for (size_t i = 0; i < y26.size(); ++i) EXPECT_EQ(y26[i], 26000001u + i);
  EXPECT_LE(y25.size(), 400u);
  EXPECT_EQ(counter(c, "RENR"), y26.back());
}

// The next article (`articles`) or customer number; 0 when none can be drawn.
uint32_t next(Company& c, bool articles) {
  auto n = articles ? GETNEXTARTNR(c.ctx) : GETNEXTKNDNR(c.ctx);
  EXPECT_TRUE(n.ok()) << n.status().toString();
  return n.ok() ? n.value() : 0;
}

TEST(NextNumbers, HighestPlusOneAndAccountBlocks) {
  Company c;
  EXPECT_EQ(next(c, true), 1u);
  EXPECT_EQ(next(c, false), 1u);
  EXPECT_EQ(GETNEXTFIBU(c.ctx).value(), 20000u);
  {
    data::DBKND knd(c.ctx.env);
    testing::addRecord(knd.table(), {{"KNDNR", 41}, {"FIBU", 29999}});
    testing::addRecord(knd.table(), {{"KNDNR", 7}, {"FIBU", 0}});
    data::DBART art(c.ctx.env);
    testing::addRecord(art.table(), {{"ARTNR", 99}});
  }
  EXPECT_EQ(next(c, true), 100u);
  EXPECT_EQ(next(c, false), 42u);
  // The lowest free account, not the one after the highest.
  EXPECT_EQ(GETNEXTFIBU(c.ctx).value(), 20000u);
}

// Accounts: the lowest one of the four blocks that no customer holds, a deleted customer's
// included; never one already given, also once the highest account is 89999; none when all are.
TEST(NextNumbers, AccountIsTheLowestFreeOneAndNeverOneAlreadyGiven) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, bool>> given;  // account, customer deleted
    uint32_t expected;
  };
  const Case cases[] = {
      {"gap in the first block", {{20000, false}, {20001, false}, {20003, false}}, 20002},
      {"the highest account is 89999", {{89999, false}, {20000, false}}, 20001},
      {"a deleted customer's account is kept", {{20000, false}, {20001, true}}, 20002},
      {"first block full", {{29999, false}}, 20000},
      {"accounts outside the blocks do not count", {{12345, false}, {35000, false}}, 20000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    {
      data::DBKND knd(c.ctx.env);
      uint32_t nr = 0;
      for (const auto& [account, deleted] : k.given) {
        testing::addRecord(knd.table(), {{"KNDNR", ++nr}, {"FIBU", account}});
        if (deleted) {
          ASSERT_TRUE(knd->lock());
          ASSERT_TRUE(knd->deleteRecord().ok());
          ASSERT_TRUE(knd->commit().ok());
        }
      }
    }
    const auto next = GETNEXTFIBU(c.ctx);
    ASSERT_TRUE(next.ok()) << next.status().toString();
    EXPECT_EQ(next.value(), k.expected);
  }

  // Every account of the four blocks given: none is handed out twice.
  Company c;
  {
    // Written without index (40,000 customers), which the next opening builds in one go.
    const std::string path = c.ctx.env.customerDir + "KND.DBF";
    ASSERT_TRUE(dbf::Table::create(*c.ctx.env.session, path, data::tableDef("KND").fields).ok());
    auto knd = dbf::Table::open(*c.ctx.env.session, path, dbf::OpenOptions{false, false});
    ASSERT_TRUE(knd.ok());
    dbf::BulkRun bulk(*c.ctx.env.session);
    uint32_t nr = 0;
    for (uint32_t a = 20000; a != 0; a = fibuAccountAfter(a)) {
      ASSERT_TRUE(knd.value()->append().ok());
      ASSERT_TRUE(knd.value()->put("KNDNR", dbf::Value(++nr)).ok());
      ASSERT_TRUE(knd.value()->put("FIBU", dbf::Value(a)).ok());
    }
    ASSERT_TRUE(bulk.finish().ok());
    ASSERT_TRUE(knd.value()->close().ok());
  }
  EXPECT_EQ(GETNEXTFIBU(c.ctx).value(), 0u);
  // The transfer's drawing hands out nothing then.
  bool stored = false;
  const auto drawn = storeWithNextNumber(
      c.ctx, [&] { return GETNEXTFIBU(c.ctx); }, [&](uint32_t) { return stored = true; });
  ASSERT_TRUE(drawn.ok());
  EXPECT_EQ(drawn.value(), 0u);
  EXPECT_FALSE(stored);
}

// A table that cannot be read gives no number: another station could hold that number already.
TEST(NextNumbers, NoNumberFromATableHeldElsewhere) {
  Company c;
  { data::DBKND create(c.ctx.env); }
  { data::DBART create(c.ctx.env); }
  { data::DBKRS create(c.ctx.env); }
  for (const char* table : {"KND", "ART", "KRS"}) {
    SCOPED_TRACE(table);
    const std::string dir = std::string(table) == "KND" ? c.ctx.env.customerDir : c.ctx.env.dataDir;
    auto held = dbf::Table::open(*c.ctx.env.session, dir + table + ".DBF", dbf::OpenOptions{false, false});
    ASSERT_TRUE(held.ok());
    if (std::string(table) != "KRS") {
      EXPECT_FALSE((std::string(table) == "KND" ? GETNEXTKNDNR(c.ctx) : GETNEXTARTNR(c.ctx)).ok());
      if (std::string(table) == "KND") {
        EXPECT_FALSE(GETNEXTFIBU(c.ctx).ok());
      }
    } else {
      bool stored = false;
      const auto drawn = storeWithNextNumber(
          c.ctx, [&] { return GETNEXTKNDNR(c.ctx); }, [&](uint32_t) { return stored = true; });
      EXPECT_FALSE(drawn.ok());
      EXPECT_FALSE(stored);
    }
  }
}

// Deleting the article or customer with the highest number, here or at another workstation,
// gives its number to nobody: its orders, positions and postings still carry it. A number drawn is
// spent even when no record was stored with it.
TEST(NextNumbers, TheNumberOfADeletedHighestRecordIsNotGivenAgain) {
  struct Case {
    const char* table;
    bool elsewhere;
  };
  for (const Case k : {Case{"ART", false}, Case{"ART", true}, Case{"KND", false}, Case{"KND", true}}) {
    SCOPED_TRACE(std::string(k.table) + (k.elsewhere ? " deleted elsewhere" : " deleted here"));
    Company c;
    const bool articles = std::string(k.table) == "ART";
    std::unique_ptr<data::DBSTANDARD> t;
    if (articles) {
      t = std::make_unique<data::DBART>(c.ctx.env);
    } else {
      t = std::make_unique<data::DBKND>(c.ctx.env);
    }
    const char* field = articles ? "ARTNR" : "KNDNR";
    for (int nr : {3, 12, 7}) testing::addRecord(t->table(), {{field, nr}});
    if (k.elsewhere) {
      ASSERT_EQ(testing::changeElsewhere(t->table().path(), 2, {}, true), 0);
    } else {
      ASSERT_TRUE(t->table().go(2).ok());
      ASSERT_TRUE(t->lock());
      ASSERT_TRUE(t->table().deleteRecord().ok());
      ASSERT_TRUE(t->table().commit().ok());
    }
    EXPECT_EQ(next(c, articles), 13u);
    EXPECT_EQ(next(c, articles), 14u);  // 13 went to a record that was never stored: a gap
    // Recycled for the next new one, the record takes 15: the highest never goes down.
    ASSERT_TRUE(t->APPENDRECYCLE());
    EXPECT_EQ(t->table().recno(), 2u);
    ASSERT_TRUE(t->table().put(field, 15).ok());
    ASSERT_TRUE(t->table().commit().ok());
    t->table().unlock().ignoreError();
    EXPECT_EQ(next(c, articles), 16u);
  }
}

// A pack removes the deleted records and with them their numbers: the reindex and the opening
// that rebuilds a missing index both pack ART and KND. The mark keeps the highest, also when no
// number was drawn since the deletion.
TEST(NextNumbers, ADeletedHighestNumberStaysGivenAfterThePack) {
  struct Case {
    bool articles;
    bool reindex;  // else: the index file goes missing and the next opening rebuilds it
  };
  for (const Case k : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(k.articles ? "ART" : "KND") + (k.reindex ? " reindex" : " index rebuilt at opening"));
    Company c;
    const char* field = k.articles ? "ARTNR" : "KNDNR";
    std::string path;
    {
      std::unique_ptr<data::DBSTANDARD> t;
      if (k.articles) {
        t = std::make_unique<data::DBART>(c.ctx.env);
      } else {
        t = std::make_unique<data::DBKND>(c.ctx.env);
      }
      path = t->table().path();
      for (int nr : {3, 12, 7}) testing::addRecord(t->table(), {{field, nr}});
      ASSERT_TRUE(t->table().go(2).ok());
      ASSERT_TRUE(t->lock());
      ASSERT_TRUE(t->table().deleteRecord().ok());
      ASSERT_TRUE(t->table().commit().ok());
    }
    c.ctx.env.session->closeAll();
    if (k.reindex) {
      ReindexMeter meter;
      auto r = runReindex(c.ctx, meter);
      ASSERT_TRUE(r.ok()) << r.status().toString();
      ASSERT_TRUE(r.value().notIndexed.empty());
    } else {
      ASSERT_TRUE(c.ctx.env.session->fs().remove(path.substr(0, path.size() - 4) + ".CDX").ok());
      if (k.articles) {
        data::DBART reopened(c.ctx.env);
      } else {
        data::DBKND reopened(c.ctx.env);
      }
    }
    ASSERT_EQ(data::GETRECCOUNT(c.ctx.env, path.substr(0, path.size() - 4)).value(), 2u);  // the deleted record is gone
    EXPECT_EQ(next(c, k.articles), 13u);
  }
}

// A mark, or a table, that cannot be read gives no number: a guess could be one already given.
TEST(NextNumbers, AnUnreadableMarkOrTableGivesNoNumber) {
  struct Case {
    bool articles;
    const char* damaged;  // file name in the table's directory
    const char* named;    // the table the refusal names
  };
  for (const Case k : {Case{true, "ARTNRMAX.DBF", "ARTNRMAX"}, Case{false, "KNDNRMAX.DBF", "KNDNRMAX"},
                       Case{true, "ART.DBF", "ART"}, Case{false, "KND.DBF", "KND"}}) {
    SCOPED_TRACE(k.damaged);
    Company c;
    ASSERT_EQ(next(c, k.articles), 1u);
    c.ctx.env.session->closeAll();
    const std::string dir = k.articles ? c.ctx.env.dataDir : c.ctx.env.customerDir;
    testkit::writeFile(dir + k.damaged, "kein dBase");
    auto r = k.articles ? GETNEXTARTNR(c.ctx) : GETNEXTKNDNR(c.ctx);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(nextNumberRefusal(r.status(), k.articles),
              std::string("Es kann keine neue ") + (k.articles ? "Artikelnummer" : "Kundennummer") +
                  " vergeben werden: Die Tabelle " + k.named + " kann nicht gelesen werden.");
  }
}

// A workstation drawing article numbers once told to go, writing each to a file of its own.
// Arguments: Company::rivalArgs(), the token of the pipe go, how many, the file.
ZENTOR_RIVAL(drawArticleNumbers) {
  Company::Rival r(args);
  testkit::Pipe go(args.at(Company::kRivalArgs));
  const int count = std::stoi(args.at(Company::kRivalArgs + 1));
  std::ofstream out(args.at(Company::kRivalArgs + 2));
  go.wait();
  for (int i = 0; i < count; ++i) {
    auto n = GETNEXTARTNR(r.ctx);
    if (!n.ok()) return 1;
    out << n.value() << '\n';
  }
  return out.good() ? 0 : 2;
}

// The mark alone keeps two stations apart: neither writes an article, yet no number comes twice.
TEST(NextNumbers, TwoProcessesDrawingAtOnceGetDistinctNumbers) {
  Company c;
  ASSERT_EQ(next(c, true), 1u);
  constexpr int kEach = 100;
  testkit::Pipe go;
  std::vector<testkit::Rival> rivals;
  std::vector<std::string> files;
  for (int p = 0; p < 2; ++p) {
    files.push_back(c.ctx.env.dataDir + "drawn" + std::to_string(p) + ".txt");
    std::vector<std::string> args = c.rivalArgs();
    args.insert(args.end(), {go.token(), std::to_string(kEach), files.back()});
    rivals.push_back(testkit::startRival("drawArticleNumbers", args));
  }
  go.send('g');
  go.send('g');
  for (testkit::Rival& r : rivals) ASSERT_EQ(testkit::join(r), 0);
  std::set<uint32_t> numbers;
  for (const std::string& f : files) {
    std::ifstream in(f);
    for (uint32_t n; in >> n;) numbers.insert(n);
  }
  EXPECT_EQ(numbers.size(), 2u * kEach);
  EXPECT_EQ(*numbers.begin(), 2u);
  EXPECT_EQ(*numbers.rbegin(), 1u + 2 * kEach);
  EXPECT_EQ(next(c, true), 2u + 2 * kEach);
}

// A workstation creating customers under the next free number once told to go. Arguments:
// Company::rivalArgs(), the token of the pipe go and how many customers.
ZENTOR_RIVAL(createCustomers) {
  Company::Rival r(args);
  testkit::Pipe go(args.at(Company::kRivalArgs));
  const int count = std::stoi(args.at(Company::kRivalArgs + 1));
  go.wait();
  for (int i = 0; i < count; ++i) {
    data::DBKND knd(r.ctx.env);
    const auto n = storeWithNextNumber(
        r.ctx, [&] { return GETNEXTKNDNR(r.ctx); },
        [&](uint32_t nr) {
          return knd.APPENDRECYCLE() && knd->put("KNDNR", dbf::Value(nr)).ok() && knd->commit().ok();
        });
    if (!n.ok() || n.value() == 0) return 1;
  }
  return 0;
}

TEST(NextNumbers, TwoProcessesCreatingCustomersNeverStoreTheSameNumber) {
  Company c;
  { data::DBKND create(c.ctx.env); }
  constexpr int kEach = 150;
  testkit::Pipe go;
  std::vector<testkit::Rival> rivals;
  for (int p = 0; p < 2; ++p) {
    std::vector<std::string> args = c.rivalArgs();
    args.insert(args.end(), {go.token(), std::to_string(kEach)});
    rivals.push_back(testkit::startRival("createCustomers", args));
  }
  go.send('g');
  go.send('g');
  for (testkit::Rival& r : rivals) ASSERT_EQ(testkit::join(r), 0);
  data::DBKND knd(c.ctx.env);
  std::set<double> numbers;
  knd->eval([&](dbf::Table& t) {
    numbers.insert(t.getNumber("KNDNR"));
    return true;
  });
  EXPECT_EQ(numbers.size(), 2u * kEach);
  EXPECT_EQ(*numbers.rbegin(), 2.0 * kEach);
}

}  // namespace
}  // namespace zentor::logic
