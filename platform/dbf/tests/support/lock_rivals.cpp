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
  { std::ofstream(flag) << "held\n"; }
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
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace zentor::dbf
