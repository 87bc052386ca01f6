// Record locks and exclusive opens between processes, on both systems: the rivals here are
// started anew (testkit::startRival), so the Windows build runs this under Wine as well. They
// signal through files rather than pipes, so that a Linux test can also start the Windows build
// of this program under Wine as its rival (wine_mix.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "dbf/table.h"
#include "support/lock_rivals.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

TEST(RecordLocksBetweenProcesses, ExcludeEachOtherOnPlainAndIndexedTables) {
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed ? "with a structural index (FoxPro lock bytes)" : "without an index");
    ScratchDir dir;
    expectRecordLocksExcludeEachOther(dir.path(), indexed, testkit::startRival,
                                      [](const std::string& path) { return path; });
  }
}

TEST(RecordLocksBetweenProcesses, AnExclusiveOpenWaitsForEveryOtherProcess) {
  ScratchDir dir;
  const std::string table = makeLockTable(dir.path(), false);
  const std::string flag = dir.file("held.flag");
  testkit::Rival holder = testkit::startRival(kHoldRival, {table, "1", flag});
  ASSERT_TRUE(waitForFile(flag));
  Session s;
  EXPECT_TRUE(Table::open(s, table, OpenOptions{false, false}).status().isLocked());
  removeFile(flag);
  EXPECT_EQ(testkit::join(holder), 0);
  auto mine = Table::open(s, table, OpenOptions{false, false});
  ASSERT_TRUE(mine.ok()) << mine.status().toString();
  // And while we hold it exclusively, the other process cannot open it at all.
  testkit::Rival probe = testkit::startRival(kProbeRival, {table, "1"});
  EXPECT_EQ(testkit::join(probe), kProbeCannotOpen);
  mine->reset();

  // The same the other way round.
  testkit::Rival exclusive = testkit::startRival(kHoldExclusiveRival, {table, flag});
  ASSERT_TRUE(waitForFile(flag));
  EXPECT_TRUE(Table::open(s, table).status().isLocked());
  removeFile(flag);
  EXPECT_EQ(testkit::join(exclusive), 0);
}

// Appends `count` records numbered id * 1000 + 1 ... into the indexed table once the start flag
// exists, as a station entering orders. Arguments: the table, the id, the count, the start flag.
ZENTOR_RIVAL(appendNumbered) {
  const int id = std::stoi(args.at(1)), count = std::stoi(args.at(2));
  Session s;
  s.setSyncOnCommit(false);
  auto t = Table::open(s, args.at(0));
  if (!t.ok()) return 2;
  const std::string cdx = args.at(0).substr(0, args.at(0).size() - 4) + ".CDX";
  if (!(*t)->attachIndex(cdx).ok()) return 3;
  if (!waitForFile(args.at(3))) return 4;
  for (int i = 1; i <= count; ++i) {
    if (!(*t)->append().ok()) return 5;
    (*t)->put("NR", static_cast<double>(id * 1000 + i));
    if (!(*t)->commit().ok()) return 6;
    (*t)->unlock().ignoreError();
  }
  return 0;
}

// Appends at the same moment from several processes: none is lost or written twice, and the
// index holds every record once (the header lock and the index lock between processes).
TEST(RecordLocksBetweenProcesses, AppendsOfSeveralProcessesAllArriveOnce) {
  ScratchDir dir;
  const std::string table = makeLockTable(dir.path(), true);
  const std::string go = dir.file("go.flag");
  constexpr int kProcesses = 3, kEach = 25;
  std::vector<testkit::Rival> stations;
  for (int id = 1; id <= kProcesses; ++id)
    stations.push_back(testkit::startRival("appendNumbered", {table, std::to_string(id), std::to_string(kEach), go}));
  { std::ofstream(go) << "go\n"; }
  for (testkit::Rival& r : stations) EXPECT_EQ(testkit::join(r), 0);

  Session s;
  auto t = Table::open(s, table);
  ASSERT_TRUE(t.ok()) << t.status().toString();
  ASSERT_TRUE((*t)->attachIndex(dir.file("SPERRE.CDX")).ok());
  EXPECT_EQ((*t)->recCount(), 10u + kProcesses * kEach);
  std::set<int> numbers;
  for (uint32_t r = 1; r <= (*t)->recCount(); ++r) {
    ASSERT_TRUE((*t)->go(r).ok());
    numbers.insert(static_cast<int>((*t)->get("NR").number()));
  }
  EXPECT_EQ(numbers.size(), 10u + kProcesses * kEach) << "a record was lost or written twice";
  EXPECT_EQ((*t)->check(), std::vector<std::string>{});
}

}  // namespace
}  // namespace zentor::dbf
