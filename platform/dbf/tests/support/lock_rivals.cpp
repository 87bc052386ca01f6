#include "support/lock_rivals.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "dbf/table.h"
#include "testkit/rival.h"

namespace zentor::dbf {
namespace {

ZENTOR_RIVAL(probeRecordLock) {
  Session s;
  auto t = Table::open(s, args.at(0));
  if (!t.ok()) return kProbeCannotOpen;
  return (*t)->tryLockRecord(static_cast<uint32_t>(std::stoul(args.at(1)))).isLocked() ? kProbeRefused : kProbeGranted;
}

void holdWhileFlagged(const std::string& flag) {
  // The flag appears whole, by a rename: a flag still open here when the test saw it could not be
  // deleted on Windows, and we would wait for ever.
  { std::ofstream(flag + ".new") << "held\n"; }
  std::filesystem::rename(flag + ".new", flag);
  while (std::filesystem::exists(flag)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

ZENTOR_RIVAL(holdRecordLock) {
  Session s;
  auto t = Table::open(s, args.at(0));
  if (!t.ok() || !(*t)->lockRecord(static_cast<uint32_t>(std::stoul(args.at(1))))) return 3;
  holdWhileFlagged(args.at(2));
  return 0;
}

ZENTOR_RIVAL(holdTableExclusively) {
  Session s;
  auto t = Table::open(s, args.at(0), OpenOptions{false, false});
  if (!t.ok()) return 3;
  holdWhileFlagged(args.at(1));
  return 0;
}

}  // namespace

std::string makeLockTable(const std::string& dir, bool indexed) {
  Session s;
  s.setDefaultDirectory(dir);
  s.setSyncOnCommit(false);
  const std::string path = dir + "/SPERRE.DBF";
  EXPECT_TRUE(Table::create(s, path, {{"NR", 'N', 6, 0}}).ok());
  auto t = Table::open(s, path, OpenOptions{false, false});
  EXPECT_TRUE(t.ok()) << t.status().toString();
  if (!t.ok()) return path;
  for (int i = 1; i <= 10; ++i) {
    EXPECT_TRUE((*t)->append().ok());
    (*t)->put("NR", static_cast<double>(i));
    EXPECT_TRUE((*t)->commit().ok());
  }
  if (indexed) {
    EXPECT_TRUE((*t)->createTag("NR", "str(NR,6)").ok());
  }
  return path;
}

bool waitForFile(const std::string& path) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void removeFile(const std::string& path) {
  // A file another program has open may refuse deletion on Windows for a moment (a virus scanner,
  // say); the rival waiting for it to go would wait for ever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code ec;
  while (!std::filesystem::remove(path, ec) && std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > until) {
      ADD_FAILURE() << "cannot remove " << path << ": " << ec.message();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void expectRecordLocksExcludeEachOther(const std::string& dir, bool indexed, const StartRival& start,
                                       const TheirPath& theirs) {
  const std::string table = makeLockTable(dir, indexed);
  Session s;
  auto t = Table::open(s, table);
  ASSERT_TRUE(t.ok()) << t.status().toString();
  ASSERT_TRUE((*t)->lockRecord(3));

  // Ours keeps the other process out of record 3, and only of record 3.
  testkit::Rival probe3 = start(kProbeRival, {theirs(table), "3"});
  EXPECT_EQ(testkit::join(probe3), kProbeRefused) << "the other process was granted the record we hold";
  testkit::Rival probe4 = start(kProbeRival, {theirs(table), "4"});
  EXPECT_EQ(testkit::join(probe4), kProbeGranted);

  // Theirs keeps us out until they let go.
  const std::string flag = dir + "/held.flag";
  testkit::Rival holder = start(kHoldRival, {theirs(table), "5", theirs(flag)});
  ASSERT_TRUE(waitForFile(flag)) << "the other process did not get its lock";
  EXPECT_TRUE((*t)->tryLockRecord(5).isLocked()) << "we were granted the record the other process holds";
  removeFile(flag);
  EXPECT_EQ(testkit::join(holder), 0);
  EXPECT_TRUE((*t)->tryLockRecord(5).ok());
}

}  // namespace zentor::dbf
