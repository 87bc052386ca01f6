// A pack killed at any moment leaves the records, memos and tags either exactly as before or
// exactly packed: killed at every single file-system call of a pack in turn, and at random moments.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "dbf/table.h"
#include "testkit/killfs.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

// How packInChild reports a pack that was killed, as a shell reports SIGKILL.
constexpr int kKilled = 128 + 9;

using testkit::KillingFileSystem;

struct Row {
  bool deleted;
  std::string nr, name, notiz;
  friend bool operator==(const Row&, const Row&) = default;
};

std::string memoText(int i) {
  std::string s = "Notiz " + std::to_string(i) + ": ";
  for (int k = 0; k < (i * 37) % 300; ++k) s += static_cast<char>('a' + (i + k) % 26);
  return s;
}

// Records, their memos (some rewritten, so the memo file holds dead blocks) and two tags; every
// fourth record deleted.
void buildTable(const std::string& dir, int records) {
  Session s;
  s.setDefaultDirectory(dir);
  s.setSyncOnCommit(false);
  ASSERT_TRUE(Table::create(s, "T", {{"NR", 'N', 8, 0}, {"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}}).ok());
  auto t = Table::open(s, "T", OpenOptions{false, false});
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
  ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
  for (int i = 1; i <= records; ++i) {
    ASSERT_TRUE((*t)->append().ok());
    (*t)->put("NR", (i * 7919) % 10007);
    (*t)->put("NAME", "Name " + std::to_string(i % 13));
    if (i % 3 != 0) (*t)->put("NOTIZ", "alt");
    ASSERT_TRUE((*t)->commit().ok());
    if (i % 3 != 0) (*t)->put("NOTIZ", memoText(i));
    if (i % 4 == 1) {
      ASSERT_TRUE((*t)->deleteRecord().ok());
    }
    ASSERT_TRUE((*t)->commit().ok());
  }
}

// Every record in natural order, and what the check finds (the index attached).
std::vector<Row> snapshot(const std::string& dir, std::vector<std::string>* problems) {
  Session s;
  s.setDeletedHidden(false);
  auto t = Table::open(s, dir + "/T.DBF");
  EXPECT_TRUE(t.ok()) << t.status().toString();
  if (!t.ok()) return {};
  EXPECT_TRUE((*t)->attachIndex(dir + "/T.CDX").ok());
  EXPECT_TRUE((*t)->selectTag("").ok());
  std::vector<Row> rows;
  for ((*t)->goTop(); !(*t)->eof(); (*t)->skip())
    rows.push_back(Row{(*t)->deleted(), (*t)->getString("NR"), (*t)->getString("NAME"), (*t)->get("NOTIZ").text()});
  *problems = (*t)->check();
  return rows;
}

void copyTable(const std::string& from, const std::string& to) {
  for (const char* f : {"T.DBF", "T.FPT", "T.CDX"})
    std::filesystem::copy_file(from + "/" + f, to + "/" + f, std::filesystem::copy_options::overwrite_existing);
}

bool leftovers(const std::string& dir) {
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename().string().find("~PK") != std::string::npos) return true;
  return false;
}

// Packs T exclusively, killed at file-system call `args[1]` (0: never). Arguments: the directory,
// that number, and "zap" to zap it instead.
ZENTOR_RIVAL(packTable) {
  const std::string dir = args.at(0);
  const int killAt = std::stoi(args.at(1));
  KillingFileSystem kfs(killAt);
  Session s(killAt > 0 ? static_cast<FileSystem&>(kfs) : FileSystem::defaultFileSystem());
  auto t = Table::open(s, dir + "/T.DBF", OpenOptions{false, false});
  if (!t.ok()) return 2;
  if (!(*t)->attachIndex(dir + "/T.CDX").ok()) return 3;
  const bool zap = args.size() > 2 && args[2] == "zap";
  return (zap ? (*t)->zap() : (*t)->pack()).ok() ? 0 : 4;
}

// Packs T in a process of its own, killed at call `killAt` or after `killAfter`; returns how it
// ended (its exit code, or kKilled).
int packInChild(const std::string& dir, int killAt, std::chrono::microseconds killAfter = {}, bool zap = false) {
  std::vector<std::string> args = {dir, std::to_string(killAt)};
  if (zap) args.push_back("zap");
  testkit::Rival packer = testkit::startRival("packTable", args);
  int end;
  if (killAfter.count() > 0) {
    std::this_thread::sleep_for(killAfter);
    end = testkit::kill(packer);
  } else {
    end = testkit::join(packer);
  }
  return end == -1 ? kKilled : end;
}

class PackCrashTest : public ::testing::Test {
 protected:
  void prepare(int records) {
    buildTable(original_.path(), records);
    std::vector<std::string> problems;
    before_ = snapshot(original_.path(), &problems);
    ASSERT_EQ(problems, std::vector<std::string>{});
    for (const Row& r : before_)
      if (!r.deleted) packed_.push_back(r);
    ASSERT_LT(packed_.size(), before_.size());
  }
  // After a kill: a fresh opener sees one complete set, and the index fits it.
  void expectOneCompleteSet(const std::string& dir, int* oldSeen, int* newSeen) {
    std::vector<std::string> problems;
    std::vector<Row> rows = snapshot(dir, &problems);
    EXPECT_EQ(problems, std::vector<std::string>{});
    if (rows == before_) {
      ++*oldSeen;
    } else if (rows == packed_) {
      ++*newSeen;
    } else {
      ADD_FAILURE() << "neither the old nor the packed records: " << rows.size() << " rows";
    }
    // The opener finished or discarded the switch.
    EXPECT_FALSE(std::filesystem::exists(dir + "/T~PK.SWP"));
  }
  // A table created anew over one whose pack was killed in the switch never gets that pack's
  // files (tried on a copy of the directory, which keeps the original for the check above).
  void expectCreatedAnewForgetsThePack(const std::string& killed) {
    ScratchDir dir;
    for (const auto& e : std::filesystem::directory_iterator(killed))
      std::filesystem::copy_file(e.path(), dir.path() + "/" + e.path().filename().string());
    Session s;
    s.setDefaultDirectory(dir.path());
    ASSERT_TRUE(Table::create(s, "T", {{"NR", 'N', 8, 0}}, true).ok());
    auto t = Table::open(s, "T");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ((*t)->recCount(), 0u);
    EXPECT_EQ((*t)->fields().size(), 1u);
    EXPECT_FALSE(leftovers(dir.path()));
  }
  ScratchDir original_;
  std::vector<Row> before_, packed_;
};

TEST_F(PackCrashTest, KilledAtEveryFileSystemCallLeavesTheOldOrThePackedTable) {
  prepare(40);
  int oldSeen = 0, newSeen = 0, n = 1;
  bool recreated = false;
  for (;; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    ScratchDir dir;
    copyTable(original_.path(), dir.path());
    int end = packInChild(dir.path(), n);
    if (end == 0) break;  // the pack made fewer calls than that: it ran to its end
    ASSERT_EQ(end, kKilled);
    if (!recreated && std::filesystem::exists(dir.file("T~PK.SWP"))) {
      recreated = true;
      expectCreatedAnewForgetsThePack(dir.path());
    }
    expectOneCompleteSet(dir.path(), &oldSeen, &newSeen);
    if (HasFailure() || n > 5000) break;
  }
  // Both sides of the switch were hit.
  EXPECT_GT(oldSeen, 10);
  EXPECT_GT(newSeen, 0);
  EXPECT_TRUE(recreated);
  std::cout << n << " calls, killed " << oldSeen << " times before the switch, " << newSeen << " after\n";
  ScratchDir dir;
  copyTable(original_.path(), dir.path());
  ASSERT_EQ(packInChild(dir.path(), 0), 0);
  std::vector<std::string> problems;
  EXPECT_EQ(snapshot(dir.path(), &problems), packed_);
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_FALSE(leftovers(dir.path()));
}

// A zap is the same switch with no record kept: killed anywhere, the table is whole or empty,
// never a header, memo file and index that disagree.
TEST_F(PackCrashTest, ZapKilledAtEveryFileSystemCallLeavesTheOldOrTheEmptyTable) {
  prepare(12);
  packed_.clear();  // what a finished zap leaves
  int oldSeen = 0, newSeen = 0, n = 1;
  for (;; ++n) {
    SCOPED_TRACE("killed at call " + std::to_string(n));
    ScratchDir dir;
    copyTable(original_.path(), dir.path());
    int end = packInChild(dir.path(), n, {}, true);
    if (end == 0) break;
    ASSERT_EQ(end, kKilled);
    expectOneCompleteSet(dir.path(), &oldSeen, &newSeen);
    if (HasFailure() || n > 500) break;
  }
  EXPECT_GT(oldSeen, 3);
  EXPECT_GT(newSeen, 0);
  std::cout << n << " calls, killed " << oldSeen << " times before the switch, " << newSeen << " after\n";
  ScratchDir dir;
  copyTable(original_.path(), dir.path());
  ASSERT_EQ(packInChild(dir.path(), 0, {}, true), 0);
  std::vector<std::string> problems;
  EXPECT_EQ(snapshot(dir.path(), &problems), std::vector<Row>{});
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_FALSE(leftovers(dir.path()));
}

// Kills at random moments; fewer under Wine, where each costs a slow process start and every call
// of a pack has its kill in the test above anyway.
#if defined(_WIN32)
constexpr int kRandomKills = 6;
#else
constexpr int kRandomKills = 12;
#endif

TEST_F(PackCrashTest, KilledAtRandomMomentsLeavesTheOldOrThePackedTable) {
  prepare(600);
  ScratchDir timing;
  copyTable(original_.path(), timing.path());
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(packInChild(timing.path(), 0), 0);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(20261212);
  int oldSeen = 0, newSeen = 0;
  for (int run = 0; run < kRandomKills; ++run) {
    auto delay = std::chrono::microseconds(1 + rng() % (took.count() * 3 / 2 + 1));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    ScratchDir dir;
    copyTable(original_.path(), dir.path());
    int end = packInChild(dir.path(), 0, delay);
    ASSERT_TRUE(end == 0 || end == kKilled) << end;
    expectOneCompleteSet(dir.path(), &oldSeen, &newSeen);
  }
  EXPECT_EQ(oldSeen + newSeen, kRandomKills);
}

// T in `dir`, opened as soon as no station holds it exclusively; null on any other failure.
std::unique_ptr<Table> openRetrying(Session& s, const std::string& dir, bool shared) {
  for (;;) {
    auto t = Table::open(s, dir + "/T.DBF", OpenOptions{shared, false});
    if (t.ok()) return std::move(*t);
    if (!t.status().isLocked()) return nullptr;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The station that packs T in `args[0]` 15 times, each after one append and one deletion.
ZENTOR_RIVAL(packRepeatedly) {
  testkit::endAfter(std::chrono::minutes(5), 10);  // a station that hangs fails instead
  const std::string cdxPath = args.at(0) + "/T.CDX";
  Session s;
  s.setSyncOnCommit(false);
  for (int round = 0; round < 15; ++round) {
    auto t = openRetrying(s, args.at(0), false);
    if (!t || !t->attachIndex(cdxPath).ok()) return 2;
    int nr = 31 + round;
    if (!t->append().ok() || !t->put("NR", nr).ok() ||
        !t->put("NOTIZ", "Notiz " + std::to_string(nr) + std::string(static_cast<size_t>(nr) * 7, '.')).ok() ||
        !t->commit().ok())
      return 3;
    if (!t->go(1 + static_cast<uint32_t>(round) % 10).ok() || !t->deleteRecord().ok()) return 4;
    if (!t->pack().ok()) return 5;
    t->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

// A station that reads all of T in `args[0]`, again and again, while the other packs. A read costs
// many times more under Wine, where fewer still span the packer's rounds.
#if defined(_WIN32)
constexpr int kReads = 100;
#else
constexpr int kReads = 400;
#endif
ZENTOR_RIVAL(readRepeatedly) {
  testkit::endAfter(std::chrono::minutes(5), 10);  // a station that hangs fails instead
  const std::string cdxPath = args.at(0) + "/T.CDX";
  Session s;
  s.setSyncOnCommit(false);
  for (int reads = 0; reads < kReads; ++reads) {
    auto t = openRetrying(s, args.at(0), true);
    if (!t || !t->attachIndex(cdxPath).ok()) return 6;
    if (t->recCount() != 30) return 7;  // every round adds one record and removes one
    for (t->goTop(); !t->eof(); t->skip()) {
      int nr = static_cast<int>(t->getNumber("NR"));
      auto notiz = t->getChecked("NOTIZ");
      if (!notiz.ok() || notiz->text() != "Notiz " + std::to_string(nr) + std::string(static_cast<size_t>(nr) * 7, '.'))
        return 8;
    }
    if (!t->check().empty()) return 9;
    t->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// Stations opening the table while packs switch files under them: each open sees one whole set,
// never a table renamed away beside the new memo file.
TEST(PackWhileOthersOpen, EveryOpenSeesOneCompleteSet) {
  ScratchDir dir;
  {
    Session s;
    s.setDefaultDirectory(dir.path());
    s.setSyncOnCommit(false);
    ASSERT_TRUE(Table::create(s, "T", {{"NR", 'N', 8, 0}, {"NOTIZ", 'M', 10, 0}}).ok());
    auto t = Table::open(s, "T", OpenOptions{false, false});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
    for (int i = 1; i <= 30; ++i) {
      ASSERT_TRUE((*t)->append().ok());
      (*t)->put("NR", i);
      (*t)->put("NOTIZ", "Notiz " + std::to_string(i) + std::string(static_cast<size_t>(i) * 7, '.'));
      ASSERT_TRUE((*t)->commit().ok());
    }
  }
  std::vector<testkit::Rival> stations;
  for (const char* station : {"packRepeatedly", "readRepeatedly", "readRepeatedly"})
    stations.push_back(testkit::startRival(station, {dir.path()}));
  for (testkit::Rival& r : stations) EXPECT_EQ(testkit::join(r), 0);
  EXPECT_FALSE(leftovers(dir.path()));
}

}  // namespace
}  // namespace zentor::dbf
