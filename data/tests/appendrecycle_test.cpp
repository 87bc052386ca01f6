// Record recycling: which record APPENDRECYCLE takes, what it leaves behind, and that rival
// workstations never get the same record.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "data/tables.h"
#include "testkit/company/scratch_company.h"
#include "testkit/killfs.h"
#include "testkit/rival.h"

namespace zentor::data {
namespace {

using testkit::Pipe;
using testkit::ScratchCompany;

// Articles 1..n (ARTNR = record number, TXT "Artikel <n>"), the listed ones deleted.
void fillArticles(const Env& env, int n, const std::set<int>& deleted) {
  DBART art(env);
  ASSERT_TRUE(art.ok()) << art.status().toString();
  for (int nr = 1; nr <= n; ++nr) {
    ASSERT_TRUE(art->append().ok());
    ASSERT_TRUE(art->put("ARTNR", nr).ok());
    ASSERT_TRUE(art->put("TXT", "Artikel " + std::to_string(nr)).ok());
    ASSERT_TRUE(art->put("VKMENGE", 1.5 * nr).ok());
    ASSERT_TRUE(art->put("VKUMSNTO", 10.0 * nr).ok());
    if (deleted.count(nr)) {
      ASSERT_TRUE(art->deleteRecord().ok());
    }
    ASSERT_TRUE(art->commit().ok());
  }
}

bool deletedOnDisk(ScratchCompany& in, uint32_t recno) {
  auto t = dbf::Table::open(in.session, in.dataDir + "ART.DBF", dbf::OpenOptions{true, true});
  return t.ok() && t.value()->go(recno).ok() && t.value()->deleted();
}

TEST(AppendRecycle, AppendsAtTheEndWhenNothingIsDeleted) {
  ScratchCompany in;
  fillArticles(in.env(), 4, {});
  DBART art(in.env());
  ASSERT_TRUE(art.APPENDRECYCLE());
  EXPECT_EQ(art->recno(), 5u);
  EXPECT_EQ(art->recCount(), 5u);
  EXPECT_TRUE(art->isLocked(5));
  EXPECT_EQ(art->getNumber("ARTNR"), 0.0);
}

TEST(AppendRecycle, TakesTheLowestDeletedRecordWithItsOldContents) {
  for (bool hidden : {true, false}) {
    SCOPED_TRACE(hidden ? "deleted hidden" : "deleted visible");
    ScratchCompany in;
    fillArticles(in.env(), 6, {5, 3});
    in.session.setDeletedHidden(hidden);
    DBART art(in.env());
    ASSERT_TRUE(art.APPENDRECYCLE());
    EXPECT_EQ(art->recno(), 3u);
    EXPECT_EQ(art->recCount(), 6u) << "nothing appended";
    EXPECT_FALSE(art->deleted());
    EXPECT_TRUE(art->isLocked(3));
    EXPECT_EQ(art->lockedRecords(), std::vector<uint32_t>{3});
    // The fields the caller does not set keep the deleted article's statistics.
    EXPECT_EQ(art->getNumber("ARTNR"), 3.0);
    EXPECT_EQ(art->getNumber("VKMENGE"), 4.5);
    EXPECT_EQ(art->getNumber("VKUMSNTO"), 30.0);
    EXPECT_EQ(in.session.deletedHidden(), hidden) << "setting restored";
    EXPECT_TRUE(deletedOnDisk(in, 3)) << "recalled on disk only with the caller's values";
    ASSERT_TRUE(art->put("TXT", "Neu").ok());
    ASSERT_TRUE(art->commit().ok());
    EXPECT_FALSE(deletedOnDisk(in, 3)) << "the commit writes the undelete with the values";
    EXPECT_TRUE(deletedOnDisk(in, 5));

    ASSERT_TRUE(art.APPENDRECYCLE());
    EXPECT_EQ(art->recno(), 5u) << "then the next deleted one";
    EXPECT_EQ(art->lockedRecords(), std::vector<uint32_t>{5});
    ASSERT_TRUE(art.APPENDRECYCLE());
    EXPECT_EQ(art->recno(), 7u) << "then the end";
  }
}

TEST(AppendRecycle, NotifiesAttachedWindowsOnceAfterwards) {
  struct Counter : dbf::TableObserver {
    int moved = 0, changed = 0, refreshed = 0;
    void tableMoved(dbf::Table&) override { ++moved; }
    void recordChanged(dbf::Table&) override { ++changed; }
    void tableRefreshed(dbf::Table&) override { ++refreshed; }
  } counter;
  ScratchCompany in;
  fillArticles(in.env(), 3, {2});
  DBART art(in.env());
  art->addObserver(&counter);
  ASSERT_TRUE(art.APPENDRECYCLE());
  art->removeObserver(&counter);
  EXPECT_EQ(counter.moved, 0);
  EXPECT_EQ(counter.changed, 0);
  EXPECT_EQ(counter.refreshed, 1);
}

// Another workstation holding article record 2 until told. Arguments: the program and data
// directories, the tokens of the pipes locked and done.
ZENTOR_RIVAL(holdArticleTwo) {
  Pipe locked(args.at(2)), done(args.at(3));
  dbf::Session s;
  testkit::setUpSession(s, args.at(0), args.at(1));
  DBART art(Env{&s, args.at(0), args.at(1), args.at(0)});
  if (!art.ok() || !art->go(2).ok() || !art->lock()) return 1;
  locked.send('L');
  done.wait();
  return 0;
}

// A workstation recycling articles once it is told to go. Arguments: the program and data
// directories, the token of the pipe go, its id and how many records it writes.
ZENTOR_RIVAL(recycleArticles) {
  Pipe go(args.at(2));
  const int id = std::stoi(args.at(3)), count = std::stoi(args.at(4));
  dbf::Session s;
  testkit::setUpSession(s, args.at(0), args.at(1));
  DBART art(Env{&s, args.at(0), args.at(1), args.at(0)});
  if (!art.ok()) return 1;
  if (go.wait() != 'G') return 2;
  for (int i = 0; i < count; ++i) {
    if (!art.APPENDRECYCLE()) return 3;
    if (!art->put("TXT", "Rivale " + std::to_string(id) + " Nr. " + std::to_string(i)).ok()) return 4;
    if (!art->put("ARTNR", 1000 * id + i).ok()) return 4;
    if (!art->commit().ok() || !art->unlock().ok()) return 5;
  }
  return 0;
}

TEST(AppendRecycle, LowestDeletedRecordLockedElsewhereMeansAppend) {
  for (bool rivalProcess : {false, true}) {
    SCOPED_TRACE(rivalProcess ? "rival workstation" : "second object in this program");
    ScratchCompany in;
    fillArticles(in.env(), 5, {2, 4});
    Pipe locked, done;
    testkit::Rival child;
    std::unique_ptr<DBART> sameProcessRival;
    if (rivalProcess) {
      child = testkit::startRival("holdArticleTwo", {in.programDir, in.dataDir, locked.token(), done.token()});
      ASSERT_EQ(locked.wait(), 'L');
    } else {
      sameProcessRival = std::make_unique<DBART>(in.env());
      ASSERT_TRUE((*sameProcessRival)->go(2).ok());
      ASSERT_TRUE((*sameProcessRival)->lock());
    }

    DBART art(in.env());
    ASSERT_TRUE(art.APPENDRECYCLE());
    EXPECT_EQ(art->recno(), 6u) << "appended although record 4 is free";
    EXPECT_TRUE(deletedOnDisk(in, 2));
    EXPECT_TRUE(deletedOnDisk(in, 4));

    if (rivalProcess) {
      done.send('D');
      EXPECT_EQ(testkit::join(child), 0);
    }
  }
}

// A workstation that takes deleted article 2 for a new one and dies before, or just after, its
// commit. Arguments: the program and data directories, "before" or "after".
ZENTOR_RIVAL(recycleAndDie) {
  dbf::Session s;
  testkit::setUpSession(s, args.at(0), args.at(1));
  DBART art(Env{&s, args.at(0), args.at(1), args.at(0)});
  if (!art.ok() || !art.APPENDRECYCLE() || art->recno() != 2) return 1;
  if (!art->put("ARTNR", 77).ok() || !art->put("TXT", "Neuer Artikel").ok()) return 2;
  if (args.at(2) == "after" && !art->commit().ok()) return 3;
  testkit::killThisProcess();
}

// A process killed while it fills a recycled record leaves the deleted record as it was (nothing of
// the old record comes back to life); killed after its commit, the new record is there whole.
TEST(AppendRecycle, AKilledRecyclerLeavesTheOldRecordDeletedOrTheNewOneWhole) {
  for (const char* when : {"before", "after"}) {
    SCOPED_TRACE(std::string("killed ") + when + " the commit");
    ScratchCompany in;
    fillArticles(in.env(), 3, {2});
    testkit::Rival child = testkit::startRival("recycleAndDie", {in.programDir, in.dataDir, when});
    ASSERT_EQ(testkit::join(child), -1);
    auto t = dbf::Table::open(in.session, in.dataDir + "ART.DBF", dbf::OpenOptions{true, true});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE(t.value()->go(2).ok());
    const bool before = std::string(when) == "before";
    EXPECT_EQ(t.value()->deleted(), before);
    EXPECT_EQ(t.value()->getNumber("ARTNR"), before ? 2.0 : 77.0);
    EXPECT_EQ(t.value()->getString("TXT").substr(0, 13), before ? "Artikel 2    " : "Neuer Artikel");
    EXPECT_EQ(t.value()->recCount(), 3u);
    t.value()->close();
    EXPECT_EQ(dbf::checkTableFile(in.session, in.dataDir + "ART.DBF"), std::vector<std::string>{});
  }
}

// Two workstations recycle at the same time; every record each of them writes must survive,
// which it would not if both had taken the same record.
TEST(AppendRecycle, RivalsNeverTakeTheSameRecord) {
  constexpr int kRecords = 40, kPerRival = 15, kRivals = 2;
  ScratchCompany in;
  std::set<int> deleted;
  for (int r = 1; r <= kRecords; r += 2) deleted.insert(r);
  fillArticles(in.env(), kRecords, deleted);

  Pipe go;
  std::vector<testkit::Rival> rivals;
  for (int id = 1; id <= kRivals; ++id)
    rivals.push_back(testkit::startRival(
        "recycleArticles", {in.programDir, in.dataDir, go.token(), std::to_string(id), std::to_string(kPerRival)}));
  for (int i = 0; i < kRivals; ++i) go.send('G');
  for (testkit::Rival& r : rivals) EXPECT_EQ(testkit::join(r), 0);

  auto t = dbf::Table::open(in.session, in.dataDir + "ART.DBF");
  ASSERT_TRUE(t.ok());
  std::map<int, int> seen;  // ARTNR of every live record -> how often
  for (uint32_t r = 1; r <= t.value()->recCount(); ++r) {
    ASSERT_TRUE(t.value()->go(r).ok());
    if (!t.value()->deleted()) ++seen[static_cast<int>(t.value()->getNumber("ARTNR"))];
  }
  for (int r = 2; r <= kRecords; r += 2) EXPECT_EQ(seen[r], 1) << "live article " << r << " untouched";
  for (int id = 1; id <= kRivals; ++id)
    for (int i = 0; i < kPerRival; ++i) EXPECT_EQ(seen[1000 * id + i], 1) << "rival " << id << " record " << i;
  EXPECT_EQ(seen.size(), static_cast<size_t>(kRecords / 2 + kRivals * kPerRival));
  t.value()->close();
  EXPECT_EQ(dbf::checkTableFile(in.session, in.dataDir + "ART.DBF"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zentor::data
