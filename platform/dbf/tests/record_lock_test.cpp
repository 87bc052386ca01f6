// Record locks and exclusive opens between processes, on both systems: the rivals here are
// started anew (testkit::startRival), so the Windows build runs this under Wine as well. They
// signal through files rather than pipes, so that a Linux test can also start the Windows build
// of this program under Wine as its rival (wine_mix.cpp).
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace zentor::dbf
