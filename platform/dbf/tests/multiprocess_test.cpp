// Several processes on the same files: locks, exclusive opens, concurrent appends and updates.
// The other processes are rivals started anew (testkit::startRival), so this runs on Windows too.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "base/strings.h"
#include "base/utf16.h"
#include "dbf/collation.h"
#include "dbf/table.h"
#include "testkit/files.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::Pipe;
using testkit::ScratchDir;

// T in `dir` opened shared, with its index when asked and there is one; null when that fails.
std::unique_ptr<Table> openTable(Session& s, const std::string& dir, bool withIndex = true) {
  auto t = Table::open(s, dir + "/T.DBF");
  if (!t.ok()) return nullptr;
  if (withIndex && std::filesystem::exists(dir + "/T.CDX") && !(*t)->attachIndex(dir + "/T.CDX").ok()) return nullptr;
  return std::move(*t);
}

// The rivals' exit statuses, waiting for each.
std::vector<int> joinAll(std::vector<testkit::Rival>& rivals) {
  std::vector<int> codes;
  for (testkit::Rival& r : rivals) codes.push_back(testkit::join(r));
  return codes;
}

// Starts `n` rivals `name`, each with `args` and its number (0 .. n - 1) last.
std::vector<testkit::Rival> startNumbered(int n, const std::string& name, const std::vector<std::string>& args) {
  std::vector<testkit::Rival> rivals;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> own = args;
    own.push_back(std::to_string(i));
    rivals.push_back(testkit::startRival(name, own));
  }
  return rivals;
}

// Lets started rivals begin together: each waits for its byte, sent to all at once.
void release(Pipe& go, size_t rivals) {
  for (size_t i = 0; i < rivals; ++i) go.send('g');
}

// A station trying record locks. Arguments: the directory, "1" to attach the index, the record it
// must be refused, the record it must get (0: none). Exits 1 when it cannot open T, 2 when it got
// the first record, 3 when it was refused the second, else 0.
ZENTOR_RIVAL(lockRefusedAndGranted) {
  Session s;
  auto t = openTable(s, args.at(0), args.at(1) == "1");
  if (!t) return 1;
  if (t->lockRecord(static_cast<uint32_t>(std::stoul(args.at(2))))) return 2;
  const uint32_t granted = static_cast<uint32_t>(std::stoul(args.at(3)));
  if (granted != 0 && !t->lockRecord(granted)) return 3;
  return 0;
}

int lockRefusedAndGranted(const std::string& dir, bool withIndex, uint32_t refused, uint32_t granted) {
  testkit::Rival r = testkit::startRival(
      "lockRefusedAndGranted", {dir, withIndex ? "1" : "0", std::to_string(refused), std::to_string(granted)});
  return testkit::join(r);
}

// A station opening T. Arguments: the file, "1" for a shared open. Exits 0 when it opened it, 1
// when it was locked out, 2 on any other failure.
ZENTOR_RIVAL(openShared) {
  Session s;
  OpenOptions o;
  o.shared = args.at(1) == "1";
  auto t = Table::open(s, args.at(0), o);
  return t.ok() ? 0 : t.status().isLocked() ? 1 : 2;
}

// Appends `k` records numbered child * 10000 + i with a name and every tenth with a memo.
// Arguments: the directory, k, the token of the pipe go, the child's number.
ZENTOR_RIVAL(appendWithMemos) {
  Pipe go(args.at(2));
  const int k = std::stoi(args.at(1)), child = std::stoi(args.at(3));
  go.wait();
  Session s;
  s.setSyncOnCommit(false);
  auto t = openTable(s, args.at(0));
  if (!t) return 1;
  for (int i = 0; i < k; ++i) {
    if (!t->append().ok()) return 2;
    if (!t->put("NR", child * 10000 + i).ok()) return 3;
    if (!t->put("NAME", "Prozess " + std::to_string(child) + " Satz " + std::to_string(i)).ok()) return 4;
    if (i % 10 == 0 && !t->put("NOTIZ", "Notiz " + std::to_string(child * 10000 + i)).ok()) return 5;
    if (!t->commit().ok()) return 6;
  }
  return 0;
}

// Changes `rounds` records picked at random: the indexed number and name. Arguments: the
// directory, rounds, the token of the pipe go, the child's number.
ZENTOR_RIVAL(updateRandomRecords) {
  Pipe go(args.at(2));
  const int rounds = std::stoi(args.at(1)), child = std::stoi(args.at(3));
  go.wait();
  Session s;
  s.setSyncOnCommit(false);
  auto t = openTable(s, args.at(0));
  if (!t) return 1;
  uint32_t x = 12345u + static_cast<uint32_t>(child) * 7919u;
  for (int i = 0; i < rounds; ++i) {
    x = x * 1103515245u + 12345u;
    uint32_t r = 1 + (x >> 8) % 100;
    if (!t->go(r).ok()) return 2;
    while (!t->lock()) std::this_thread::yield();  // another process holds it: try again
    if (!t->put("NR", static_cast<int>((x >> 4) % 100000)).ok()) return 3;
    if (!t->put("NAME", "P" + std::to_string(child) + " " + std::to_string(i)).ok()) return 4;
    if (!t->commit().ok()) return 5;
    if (!t->unlock().ok()) return 6;
  }
  return 0;
}

// Appends 150 records with scattered numbers. Arguments: the directory, the token of the pipe go,
// the child's number.
ZENTOR_RIVAL(appendScattered) {
  Pipe go(args.at(1));
  const int child = std::stoi(args.at(2));
  go.wait();
  Session s;
  s.setSyncOnCommit(false);
  auto t = openTable(s, args.at(0));
  if (!t) return 1;
  for (int i = 0; i < 150; ++i) {
    if (!t->append().ok()) return 2;
    t->put("NR", (i * 37 + child * 11) % 997);
    t->put("NAME", "A" + std::to_string(i));
    if (!t->commit().ok()) return 3;
  }
  return 0;
}

// Walks the tag NR 15 times and checks the keys come in order. Arguments: the directory, the token
// of the pipe go.
ZENTOR_RIVAL(walkInKeyOrder) {
  Pipe go(args.at(1));
  go.wait();
  Session s;
  auto t = openTable(s, args.at(0));
  if (!t) return 1;
  if (!t->selectTag("NR").ok()) return 2;
  for (int pass = 0; pass < 15; ++pass) {
    std::string prev;
    Status st = t->goTop();
    while (st.ok() && !t->eof()) {
      // The record's data may already be newer than the index entry that led here (a commit
      // writes the record before its keys), so the order is judged on the keys.
      std::string key(t->currentKey());
      if (key.empty() || collateCompare(prev, key) > 0) return 3;
      prev = key;
      st = t->skip();
    }
    if (!st.ok()) return 4;
  }
  return 0;
}

// Appends `k` records named after the station, half of the stations without the index.
// Arguments: the directory, k, the token of the pipe go, the child's number.
ZENTOR_RIVAL(appendWithOrWithoutIndex) {
  Pipe go(args.at(2));
  const int k = std::stoi(args.at(1)), child = std::stoi(args.at(3));
  go.wait();
  Session s;
  s.setSyncOnCommit(false);
  auto t = openTable(s, args.at(0), child % 2 == 0);
  if (!t) return 1;
  for (int i = 0; i < k; ++i) {
    if (!t->append().ok()) return 2;
    if (!t->put("NR", child * 10000 + i).ok()) return 3;
    if (!t->put("NAME", "Prozess " + std::to_string(child)).ok()) return 4;
    if (!t->commit().ok()) return 5;
  }
  return 0;
}

class MultiProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_.setDefaultDirectory(dir_.path());
    session_.setSyncOnCommit(false);  // the page cache is shared by all processes anyway
    ASSERT_TRUE(Table::create(session_, "T", {{"NR", 'N', 8, 0}, {"NAME", 'C', 30, 0}, {"NOTIZ", 'M', 10, 0}}).ok());
  }
  // Opens T shared with its index (unless told not to).
  std::unique_ptr<Table> openT(Session& s, bool withIndex = true) { return openTable(s, dir_.path(), withIndex); }
  void addTags() {
    OpenOptions o;
    o.shared = false;
    auto t = Table::open(session_, "T", o);
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
    ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
  }
  ScratchDir dir_;
  Session session_;
};

TEST_F(MultiProcessTest, ALockedRecordIsRefusedToAnotherProcess) {
  addTags();
  auto t = openT(session_);
  ASSERT_TRUE(t);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->append().ok());
  ASSERT_TRUE(t->lockRecord(1));
  EXPECT_EQ(lockRefusedAndGranted(dir_.path(), true, 1, 2), 0);
  // Without the index the lock lives elsewhere: a handle that has the index attached must match.
  EXPECT_TRUE(t->lockRecord(2));
}

TEST_F(MultiProcessTest, ExclusiveAndSharedOpensExcludeAcrossProcesses) {
  auto shared = openT(session_);
  ASSERT_TRUE(shared);
  auto tryOpen = [&](bool sharedOpen) {
    testkit::Rival r = testkit::startRival("openShared", {dir_.file("T.DBF"), sharedOpen ? "1" : "0"});
    return testkit::join(r);
  };
  EXPECT_EQ(tryOpen(false), 1);
  EXPECT_EQ(tryOpen(true), 0);
  shared->close();
  OpenOptions o;
  o.shared = false;
  auto excl = Table::open(session_, "T", o);
  ASSERT_TRUE(excl.ok());
  EXPECT_EQ(tryOpen(true), 1);
  EXPECT_EQ(tryOpen(false), 1);
}

TEST_F(MultiProcessTest, ConcurrentAppendsLoseNothing) {
  addTags();
  const int n = 4, k = 120;
  Pipe go;
  auto rivals = startNumbered(n, "appendWithMemos", {dir_.path(), std::to_string(k), go.token()});
  release(go, rivals.size());
  EXPECT_EQ(joinAll(rivals), std::vector<int>(n, 0));

  auto t = openT(session_);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->recCount(), uint32_t(n * k));
  auto h = testkit::readFileBytes(dir_.file("T.DBF"));
  EXPECT_EQ(uint32_t(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24), uint32_t(n * k));
  std::set<int> seen;
  ASSERT_TRUE(t->selectTag("").ok());
  for (t->goTop(); !t->eof(); t->skip()) {
    int nr = static_cast<int>(t->getNumber("NR"));
    EXPECT_TRUE(seen.insert(nr).second) << nr;
    if (nr % 10000 % 10 == 0) {
      EXPECT_EQ(t->get("NOTIZ").text(), "Notiz " + std::to_string(nr));
    }
  }
  EXPECT_EQ(seen.size(), size_t(n * k));
  EXPECT_EQ(t->check(), std::vector<std::string>{});
}

TEST_F(MultiProcessTest, ConcurrentUpdatesOfIndexedFieldsKeepEveryTagConsistent) {
  addTags();
  {
    auto t = openT(session_);
    ASSERT_TRUE(t);
    for (int i = 1; i <= 100; ++i) {
      ASSERT_TRUE(t->append().ok());
      t->put("NR", i);
      t->put("NAME", "Start " + std::to_string(i));
    }
    ASSERT_TRUE(t->commit().ok());
  }
  const int n = 3, rounds = 150;
  Pipe go;
  auto rivals = startNumbered(n, "updateRandomRecords", {dir_.path(), std::to_string(rounds), go.token()});
  release(go, rivals.size());
  EXPECT_EQ(joinAll(rivals), std::vector<int>(n, 0));
  auto t = openT(session_);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->recCount(), 100u);
  EXPECT_EQ(t->check(), std::vector<std::string>{});
}

TEST_F(MultiProcessTest, AReaderWalkingATagWhileOthersAppendSeesKeysInOrder) {
  addTags();
  Pipe go;
  auto appenders = startNumbered(2, "appendScattered", {dir_.path(), go.token()});
  std::vector<testkit::Rival> reader{testkit::startRival("walkInKeyOrder", {dir_.path(), go.token()})};
  release(go, appenders.size() + reader.size());
  EXPECT_EQ(joinAll(appenders), (std::vector<int>{0, 0}));
  EXPECT_EQ(joinAll(reader), std::vector<int>{0});
  auto t = openT(session_);
  EXPECT_EQ(t->recCount(), 300u);
  EXPECT_EQ(t->check(), std::vector<std::string>{});
}

// The table W of the walk below as both sides of it see it: rows drawn from one seed.
struct WalkRow {
  int nr = 0;
  std::string info;
  bool deleted = false;
};
struct WalkModel {
  std::vector<WalkRow> rows;  // record n at n - 1
  std::mt19937 rng{20261213};
  int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
  using Apply = std::function<bool(char op, uint32_t rec, int nr, const std::string& info)>;
  bool append(const Apply& apply) {
    int nr = pick(400);
    std::string info = "i" + std::to_string(rng() % 100000);
    rows.push_back(WalkRow{nr, info, false});
    return apply ? apply('a', uint32_t(rows.size()), nr, info) : true;
  }
  // Draws the next change and makes it in the model; `apply` makes it in the table too (rival).
  bool change(const std::function<bool(char op, uint32_t rec, int nr, const std::string& info)>& apply) {
    char op = "aaukdri"[pick(7)];
    uint32_t rec = rows.empty() || op == 'a' ? uint32_t(rows.size() + 1) : uint32_t(1 + pick(int(rows.size())));
    int nr = pick(400);
    std::string info = "i" + std::to_string(rng() % 100000);
    if (op == 'a') rows.push_back(WalkRow{nr, info, false});
    WalkRow& r = rows[rec - 1];
    if (op == 'k') r.nr = nr;
    if (op == 'd') r.deleted = true;
    if (op == 'r') r.deleted = false;
    if (op == 'i') r.info = info;
    return apply ? apply(op, rec, nr, info) : true;
  }
  // The visible entry next to (key, rec) in tag order, in direction dir.
  std::optional<uint32_t> neighbour(const std::string& key, uint32_t rec, int dir) const {
    std::optional<std::pair<std::string, uint32_t>> best;
    for (uint32_t n = 1; n <= rows.size(); ++n) {
      if (rows[n - 1].deleted) continue;
      auto e = std::make_pair(dbaseStr(rows[n - 1].nr, 8), n);
      auto from = std::make_pair(key, rec);
      if (dir > 0 ? !(from < e) : !(e < from)) continue;
      if (!best || (dir > 0 ? e < *best : *best < e)) best = e;
    }
    return best ? std::optional<uint32_t>(best->second) : std::nullopt;
  }
};

// W in `dir` opened shared with its index; null when that fails.
std::unique_ptr<Table> openW(Session& s, const std::string& dir) {
  auto t = Table::open(s, dir + "/W.DBF");
  if (!t.ok() || !(*t)->attachIndex(dir + "/W.CDX").ok()) return nullptr;
  return std::move(*t);
}

// The changing station of the walk below: appends the initial records, says 'r', then makes the
// next change on each 'c' (none on 'n') and answers 'd', until anything else comes. Arguments:
// the directory, the number of initial records, the tokens of the pipes toRival and toReader.
ZENTOR_RIVAL(changeOnRequest) {
  Pipe toRival(args.at(2)), toReader(args.at(3));
  Session s;
  s.setSyncOnCommit(false);
  auto t = openW(s, args.at(0));
  if (!t) return 1;
  WalkModel m;
  auto apply = [&](char op, uint32_t rec, int nr, const std::string& info) {
    if (op == 'a') {
      if (!t->append().ok()) return false;
    } else if (!t->go(rec).ok() || !t->lock()) {
      return false;
    }
    bool ok = true;
    if (op == 'a' || op == 'k') ok = t->put("NR", nr).ok() && t->put("NAME", "Name " + std::to_string(nr)).ok();
    if (op == 'a' || op == 'i') ok = ok && t->put("INFO", info).ok();
    if (op == 'd') ok = t->deleteRecord().ok();
    if (op == 'r') ok = t->recall().ok();
    return ok && t->commit().ok() && t->unlock().ok();
  };
  const int initial = std::stoi(args.at(1));
  for (int i = 0; i < initial; ++i)
    if (!m.append(apply)) return 2;
  toReader.send('r');
  for (char c = toRival.wait(); c == 'c' || c == 'n'; c = toRival.wait()) {
    if (c == 'c' && !m.change(apply)) return 3;
    toReader.send('d');
  }
  return 0;
}

// The freshness promise, checked move by move: another process appends, changes keys, deletes
// and recalls records and changes unindexed fields, each committed before the reader's next move,
// which must land exactly where the table now says (and read the record as it now is). Both
// sides draw the same changes from one seed, so the reader keeps a model of the table. Rounds
// without a change let the reader step on what it has cached; the rows span many index pages, so
// steps cross from leaf to leaf.
TEST_F(MultiProcessTest, EveryMoveOfAWalkSeesWhatAnotherProcessCommittedBeforeIt) {
  {
    ASSERT_TRUE(Table::create(session_, "W", {{"NR", 'N', 8, 0}, {"NAME", 'C', 40, 0}, {"INFO", 'C', 10, 0}}).ok());
    auto t = Table::open(session_, dir_.file("W.DBF"), {.shared = false, .readOnly = false});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
    ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
  }
  const int initial = 300, rounds = 600;
  Pipe toRival, toReader;
  testkit::Rival rival =
      testkit::startRival("changeOnRequest", {dir_.path(), std::to_string(initial), toRival.token(), toReader.token()});
  // However the reader's checks end, the rival is told to stop and waited for: it holds both ends
  // of its pipe and would wait for ever.
  struct Stop {
    Pipe& to;
    testkit::Rival& rival;
    bool done = false;
    ~Stop() {
      if (!done) finish();
    }
    int finish() {
      to.send('q');
      done = true;
      return testkit::join(rival);
    }
  } stop{toRival, rival};
  WalkModel m;
  for (int i = 0; i < initial; ++i) m.append(nullptr);
  ASSERT_EQ(toReader.wait(), 'r');
  auto t = openW(session_, dir_.path());
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->selectTag("NR").ok());
  ASSERT_TRUE(t->goTop().ok());
  std::mt19937 moves(7);
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    const bool change = moves() % 3 != 0;
    toRival.send(change ? 'c' : 'n');
    ASSERT_EQ(toReader.wait(), 'd') << "the rival stopped in round " << round;
    if (change) m.change(nullptr);
    std::optional<uint32_t> want;
    if (t->eof()) {
      ASSERT_TRUE(t->goTop().ok());
      want = m.neighbour("", 0, +1);
    } else {
      const std::string key(t->currentKey());
      const uint32_t from = t->recno();
      int dir = moves() % 4 == 0 ? -1 : +1;
      if (dir < 0 && !m.neighbour(key, from, -1)) dir = +1;
      ASSERT_TRUE(t->skip(dir).ok());
      want = m.neighbour(key, from, dir);
    }
    SCOPED_TRACE("round " + std::to_string(round));
    if (!want) {
      EXPECT_TRUE(t->eof());
      continue;
    }
    ASSERT_FALSE(t->eof());
    ASSERT_EQ(t->recno(), *want);
    const WalkRow& r = m.rows[*want - 1];
    EXPECT_EQ(t->getNumber("NR"), r.nr);
    EXPECT_EQ(base::trimRight(t->getString("INFO"), " "), r.info);
    EXPECT_FALSE(t->deleted());
  }
  EXPECT_EQ(stop.finish(), 0);
  EXPECT_EQ(t->check(), std::vector<std::string>{});
}

// A lock asks the file for its size only for a record beyond the count the handle last saw: a
// record another station appended since must be lockable, one past the end still refused, and
// after a zap the records that are gone must not pass for existing.
TEST_F(MultiProcessTest, ALockKnowsRecordsOthersAppendedAndRefusesOnesPastTheEnd) {
  auto a = openT(session_, false);
  auto b = openT(session_, false);
  ASSERT_TRUE(a && b);
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(a->append().ok());
  ASSERT_TRUE(a->unlock().ok());
  EXPECT_TRUE(b->lockRecord(2));  // b learns the count of 2
  ASSERT_TRUE(b->unlock().ok());
  ASSERT_TRUE(a->append().ok());  // record 3, behind b's back
  ASSERT_TRUE(a->unlock().ok());
  EXPECT_TRUE(b->lockRecord(3));
  EXPECT_EQ(b->tryLockRecord(4).code(), Status::Code::kNotFound);
  ASSERT_TRUE(b->unlock().ok());
  a.reset();
  b.reset();

  OpenOptions ex;
  ex.shared = false;
  auto z = Table::open(session_, "T", ex);
  ASSERT_TRUE(z.ok());
  EXPECT_TRUE((*z)->lockRecord(3));
  ASSERT_TRUE((*z)->zap().ok());
  EXPECT_EQ((*z)->tryLockRecord(3).code(), Status::Code::kNotFound);
}

TEST_F(MultiProcessTest, TwoObjectsInOneProcessBehaveLikeTwoStations) {
  addTags();
  auto a = openT(session_);
  auto b = openT(session_);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->append().ok());
  EXPECT_FALSE(b->lockRecord(1));  // append left it locked in a
  ASSERT_TRUE(b->append().ok());
  EXPECT_EQ(b->recno(), 2u);
  EXPECT_FALSE(a->lockRecord(2));
  auto c = openT(session_);
  ASSERT_TRUE(c->lockRecord(3) == false);  // no such record
  c->close();                              // closing a third handle drops none of the others' locks
  EXPECT_FALSE(a->lockRecord(2));          // still b's; a's attempt released a's own lock on record 1
  EXPECT_TRUE(b->isLocked(2));
  EXPECT_TRUE(b->lockRecord(1));
}

// Renames record `recno` of T to `name`. Arguments: the directory, the record, the name.
ZENTOR_RIVAL(renameRecord) {
  Session s;
  s.setSyncOnCommit(false);
  auto t = openTable(s, args.at(0));
  if (!t) return 1;
  if (!t->go(static_cast<uint32_t>(std::stoul(args.at(1)))).ok() || !t->lock()) return 2;
  if (!t->put("NAME", args.at(2)).ok() || !t->commit().ok()) return 3;
  return 0;
}

// A list's walk may take records from one read of those that follow in the file. It must still see
// every row once, and whatever reads a record to act on it (a lock, the handle's own write, the end
// of the list's run) must see the file as it is, not as it was read ahead.
TEST_F(MultiProcessTest, ReadingAheadGivesWayToLocksWritesAndItsEnd) {
  addTags();
  {
    auto w = openT(session_);
    ASSERT_TRUE(w);
    for (int i = 1; i <= 60; ++i) {
      ASSERT_TRUE(w->append().ok());
      ASSERT_TRUE(w->put("NR", i).ok());
      ASSERT_TRUE(w->put("NAME", "Name " + std::to_string(i)).ok());
      ASSERT_TRUE(w->commit().ok());
    }
  }
  auto a = openT(session_);
  ASSERT_TRUE(a);
  const auto walk = [&](const std::string& tag) {
    std::vector<std::string> rows;
    EXPECT_TRUE(a->selectTag(tag).ok());
    for (Status st = a->goTop(); st.ok() && !a->eof(); st = a->skip(1))
      rows.push_back(std::to_string(a->recno()) + " " + a->getString("NAME"));
    return rows;
  };
  const auto natural = walk(""), byName = walk("NAME");
  ASSERT_EQ(natural.size(), 60u);
  a->setReadAhead(16 * 54);  // a few records: several reads ahead in one walk
  EXPECT_EQ(walk(""), natural);
  EXPECT_EQ(walk("NAME"), byName);

  auto rename = [&](int recno, const std::string& name) {
    testkit::Rival r = testkit::startRival("renameRecord", {dir_.path(), std::to_string(recno), name});
    return testkit::join(r);
  };
  // Another station renames a record the walk has read ahead; a lock reads it afresh.
  ASSERT_TRUE(a->selectTag("").ok());
  ASSERT_TRUE(a->go(20).ok());
  ASSERT_TRUE(a->skip(1).ok());  // reads ahead from 21 on
  ASSERT_EQ(rename(22, "Anderswo 22"), 0);
  ASSERT_TRUE(a->skip(1).ok());
  ASSERT_EQ(a->recno(), 22u);
  ASSERT_TRUE(a->lock());
  EXPECT_EQ(a->getString("NAME").substr(0, 11), "Anderswo 22");

  // The handle's own write: a read of the record afterwards shows what it wrote, not the bytes the
  // lock's read had left read ahead.
  ASSERT_TRUE(a->put("NAME", "Eigener 22").ok());
  ASSERT_TRUE(a->commit().ok());
  ASSERT_TRUE(a->unlock().ok());
  ASSERT_TRUE(a->go(22).ok());
  EXPECT_EQ(a->getString("NAME").substr(0, 10), "Eigener 22");

  // Off again, every move reads its record: a change made after the last read ahead is there.
  ASSERT_TRUE(a->skip(1).ok());  // reads ahead from 23 on
  ASSERT_EQ(rename(24, "Anderswo 24"), 0);
  a->setReadAhead(0);
  ASSERT_TRUE(a->skip(1).ok());
  ASSERT_EQ(a->recno(), 24u);
  EXPECT_EQ(a->getString("NAME").substr(0, 11), "Anderswo 24");
}

// Every program opens a table first and attaches its index a moment later; the lock bytes must not
// depend on that moment, or an appender that has not attached the index yet takes the record
// number of one that has.
TEST_F(MultiProcessTest, AppendersWithAndWithoutTheIndexNeverShareARecordNumber) {
  addTags();
  const int n = 6, k = 300;
  Pipe go;
  auto rivals = startNumbered(n, "appendWithOrWithoutIndex", {dir_.path(), std::to_string(k), go.token()});
  release(go, rivals.size());
  EXPECT_EQ(joinAll(rivals), std::vector<int>(n, 0));

  auto t = openT(session_, false);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->recCount(), uint32_t(n * k));
  std::set<int> seen;
  for (t->goTop(); !t->eof(); t->skip()) {
    int nr = static_cast<int>(t->getNumber("NR"));
    EXPECT_TRUE(seen.insert(nr).second) << "record " << t->recno() << " holds " << nr << " twice";
    EXPECT_EQ(t->getString("NAME").substr(0, 9), "Prozess " + std::to_string(nr / 10000)) << t->recno();
  }
  EXPECT_EQ(seen.size(), size_t(n * k));
}

TEST_F(MultiProcessTest, ARecordLockExcludesWhetherOrNotEitherHandleHasTheIndex) {
  addTags();
  {
    auto t = openT(session_);
    ASSERT_TRUE(t);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->unlock().ok());
  }
  struct Case {
    bool holderIndex, rivalIndex;
  };
  for (Case c : {Case{false, true}, Case{true, false}, Case{false, false}, Case{true, true}}) {
    SCOPED_TRACE(std::string("holder ") + (c.holderIndex ? "with" : "without") + " index, rival " +
                 (c.rivalIndex ? "with" : "without"));
    auto holder = openT(session_, c.holderIndex);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->lockRecord(2));
    EXPECT_EQ(lockRefusedAndGranted(dir_.path(), c.rivalIndex, 2, 3), 0);
  }
}

// Another engine on the same files looks at the exact bytes, so the probes below know nothing of
// this engine: they take or test one byte with the system's own lock calls.
#if defined(_WIN32)
// A handle of its own: Windows' byte locks belong to the handle, so it meets the engine's locks in
// this process as another program's handle would.
class ForeignHandle {
 public:
  explicit ForeignHandle(const std::string& file)
      : h_(::CreateFileW(base::toUtf16(file).c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~ForeignHandle() {
    if (ok()) ::CloseHandle(h_);
  }
  ForeignHandle(const ForeignHandle&) = delete;
  ForeignHandle& operator=(const ForeignHandle&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  bool tryLock(uint64_t off, uint64_t len) {
    OVERLAPPED o = at(off);
    return ::LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, static_cast<DWORD>(len), 0, &o);
  }
  void unlock(uint64_t off, uint64_t len) {
    OVERLAPPED o = at(off);
    ::UnlockFileEx(h_, 0, static_cast<DWORD>(len), 0, &o);
  }

 private:
  static OVERLAPPED at(uint64_t off) {
    OVERLAPPED o{};
    o.Offset = static_cast<DWORD>(off & 0xFFFFFFFFu);
    o.OffsetHigh = static_cast<DWORD>(off >> 32);
    return o;
  }
  HANDLE h_;
};

// Whether bytes of `file` are locked by a handle other than the probe's; 9: the file did not open.
int lockedElsewhere(const std::string& file, uint64_t off, uint64_t len = 1) {
  ForeignHandle h(file);
  if (!h.ok()) return 9;
  if (!h.tryLock(off, len)) return 1;
  h.unlock(off, len);
  return 0;
}

// Holds one byte of `file` as another program would, until it goes.
class HeldByte {
 public:
  HeldByte(const std::string& file, uint64_t off) : h_(file), off_(off), held_(h_.ok() && h_.tryLock(off, 1)) {}
  ~HeldByte() { release(); }
  bool held() const { return held_; }
  void release() {
    if (held_) h_.unlock(off_, 1);
    held_ = false;
  }

 private:
  ForeignHandle h_;
  uint64_t off_;
  bool held_;
};
#else
// A process of its own asks fcntl who holds the bytes (a lock of this process would not count).
int lockedElsewhere(const std::string& file, uint64_t off, uint64_t len = 1) {
  return testkit::joinAll(testkit::spawn(1, [&](int) {
    int fd = ::open(file.c_str(), O_RDWR);
    if (fd < 0) return 9;
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off);
    fl.l_len = static_cast<off_t>(len);
    if (::fcntl(fd, F_GETLK, &fl) != 0) return 8;
    return fl.l_type == F_UNLCK ? 0 : 1;
  }))[0];
}

// Holds one byte of `file` with a lock of its open file description, until it goes.
class HeldByte {
 public:
  HeldByte(const std::string& file, uint64_t off) : fd_(::open(file.c_str(), O_RDWR)), off_(off) {
    held_ = fd_ >= 0 && set(F_WRLCK);
  }
  ~HeldByte() {
    release();
    if (fd_ >= 0) ::close(fd_);
  }
  HeldByte(const HeldByte&) = delete;
  HeldByte& operator=(const HeldByte&) = delete;
  bool held() const { return held_; }
  void release() {
    if (held_) set(F_UNLCK);
    held_ = false;
  }

 private:
  bool set(short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(off_);
    fl.l_len = 1;
    return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  int fd_;
  uint64_t off_;
  bool held_ = false;
};
#endif

// A station appending one record to a table, no index attached whatever the table has. Arguments:
// the file, the token of the pipe it says 'r' on once the table is open, the token of the pipe
// that says go. Exits 0 when the record is in, 1 when the table did not open, 2 when the append
// failed.
ZENTOR_RIVAL(appendOneRecord) {
  testkit::endAfter(std::chrono::seconds(20), 3);  // waiting for ever fails instead of hanging
  Pipe ready(args.at(1)), go(args.at(2));
  Session s;
  auto t = Table::open(s, args.at(0));
  ready.send(t.ok() ? 'r' : 'x');
  if (!t.ok()) return 1;
  go.wait();
  return (*t)->append().ok() && (*t)->commit().ok() ? 0 : 2;
}

TEST_F(MultiProcessTest, TheLockBytesAreTheOnesOtherEnginesLookAt) {
  addTags();
  ASSERT_TRUE(Table::create(session_, "P", {{"NR", 'N', 8, 0}}).ok());
  {
    auto t = openT(session_);
    auto p = Table::open(session_, dir_.file("P.DBF"));
    ASSERT_TRUE(t && p.ok());
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(t->append().ok() && (*p)->append().ok());
    ASSERT_TRUE(t->commit().ok() && (*p)->commit().ok());
  }
  const uint32_t plainHeaderLen = 32 + 32 + 2, plainRecLen = 9;
  struct Case {
    const char* table;
    bool attach;
    uint64_t recordByte, otherByte;
  };
  const Case cases[] = {
      {"T.DBF", false, 0x7FFFFFFEu - 3, 0x40000000u + 0},  // flagged table, index not attached yet
      {"T.DBF", true, 0x7FFFFFFEu - 3, 0x40000000u + 0},
      {"P.DBF", false, 0x40000000u + plainHeaderLen + 2 * plainRecLen, 0x7FFFFFFEu - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.attach ? " with index" : " without index"));
    const std::string file = dir_.file(c.table);
    auto t = Table::open(session_, file);
    ASSERT_TRUE(t.ok());
    if (c.attach) {
      ASSERT_TRUE((*t)->attachIndex(dir_.file("T.CDX")).ok());
    }
    EXPECT_EQ(lockedElsewhere(file, c.recordByte), 0);
    ASSERT_TRUE((*t)->lockRecord(3));
    EXPECT_EQ(lockedElsewhere(file, c.recordByte), 1);
    EXPECT_EQ(lockedElsewhere(file, c.recordByte - 1), 0);
    EXPECT_EQ(lockedElsewhere(file, c.recordByte + 1), 0);
    if (c.otherByte != 0x40000000u) {
      EXPECT_EQ(lockedElsewhere(file, c.otherByte), 0);
    }
    ASSERT_TRUE((*t)->unlock().ok());
    EXPECT_EQ(lockedElsewhere(file, c.recordByte), 0);
  }

  // The append waits for the header byte of the file's scheme, whoever holds it.
  struct HeaderCase {
    const char* table;
    uint64_t headerByte;
  };
  for (HeaderCase c : {HeaderCase{"T.DBF", 0x7FFFFFFEu}, HeaderCase{"P.DBF", 0x40000000u}}) {
    SCOPED_TRACE(c.table);
    const std::string file = dir_.file(c.table);
    Pipe ready, go;
    testkit::Rival appender = testkit::startRival("appendOneRecord", {file, ready.token(), go.token()});
    ASSERT_EQ(ready.wait(), 'r');
    HeldByte header(file, c.headerByte);
    ASSERT_TRUE(header.held());
    go.send('g');
    // The appender must still be waiting while the byte is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(testkit::running(appender)) << "the append did not wait for the header lock";
    header.release();
    EXPECT_EQ(testkit::join(appender), 0);
  }
}

TEST_F(MultiProcessTest, AHandleThatWritesTheIndexSetsAClearedFlagAgain) {
  addTags();
  auto clearFlag = [&] {
    auto b = testkit::readFileBytes(dir_.file("T.DBF"));
    b[28] = 0;
    testkit::writeFileBytes(dir_.file("T.DBF"), b);
  };
  clearFlag();
  auto t = openT(session_);  // attaching for writing sets it
  ASSERT_TRUE(t);
  EXPECT_EQ(testkit::readFileBytes(dir_.file("T.DBF"))[28] & 1, 1);
  clearFlag();  // another program clears it while we work
  ASSERT_TRUE(t->append().ok());
  ASSERT_TRUE(t->put("NR", 7).ok());
  ASSERT_TRUE(t->commit().ok());
  EXPECT_EQ(testkit::readFileBytes(dir_.file("T.DBF"))[28] & 1, 1);
  // A station opening now takes the same bytes as the one still holding record 1.
  EXPECT_EQ(lockRefusedAndGranted(dir_.path(), false, 1, 0), 0);
}

}  // namespace
}  // namespace zentor::dbf
