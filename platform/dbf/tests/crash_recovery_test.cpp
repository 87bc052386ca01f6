// A writer killed (SIGKILL, TerminateProcess) at any moment of appends and updates: the next open that can write
// finishes its index journal before anyone reads, a read-only check says the journal is pending
// until then, and every record agrees with its keys with no blank record left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "cdx.h"
#include "cdx_page.h"
#include "dbf/table.h"
#include "testkit/files.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

// The magic at the head of the journal: ZCJ1 to ZCJ4 are changes waiting to be finished.
bool journalWaiting(const std::string& path) {
  auto b = testkit::readFileBytes(path);
  if (b.size() < 4) return false;
  uint32_t m = cdx::detail::getLE32(b.data());
  return m >= 0x314A435Au && m <= 0x344A435Au && (m & 0xFFFFFFu) == 0x4A435Au;
}

bool mentions(const std::vector<std::string>& lines, const std::string& what) {
  for (const auto& l : lines)
    if (l.find(what) != std::string::npos) return true;
  return false;
}

// Appends and indexed updates for ever, as a station does; the parent kills it. Arguments: the
// directory, a seed, and the pipe on which it says when it is writing ('w') or that it cannot ('x').
ZENTOR_RIVAL(writeForever) {
  const std::string& dir = args.at(0);
  testkit::Pipe ready(args.at(2));
  Session s;
  s.setDefaultDirectory(dir);
  s.setSyncOnCommit(false);
  auto t = Table::open(s, "T", OpenOptions{true, false});
  if (!t.ok() || !(*t)->attachIndex(dir + "/T.CDX").ok()) {
    ready.send('x');
    return 2;
  }
  ready.send('w');
  std::mt19937 rng(static_cast<unsigned>(std::stoul(args.at(1))));
  for (int i = 0;; ++i) {
    Table& x = **t;
    if (rng() % 2 == 0 || x.recCount() < 5) {
      if (!x.append().ok()) return 3;
    } else {
      x.go(1 + rng() % x.recCount());
      if (!x.lock()) continue;
    }
    x.put("NR", static_cast<double>(rng() % 100000));
    x.put("NAME", "Name " + std::to_string(rng() % 1000));
    x.put("NOTIZ", "Notiz " + std::to_string(i));
    if (!x.commit().ok()) return 4;
    x.unlock();
  }
}

TEST(CrashRecoveryTest, KilledWritersLeaveRecordsAndKeysInStepAndNoBlankRecord) {
  ScratchDir dir;
  Session s;
  s.setDefaultDirectory(dir.path());
  s.setSyncOnCommit(false);
  ASSERT_TRUE(Table::create(s, "T", {{"NR", 'N', 8, 0}, {"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}}).ok());
  {
    auto t = Table::open(s, "T", OpenOptions{false, false});
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
    ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
  }
  const std::string cdxPath = dir.file("T.CDX"), journal = dir.file("T.CDJ");
  std::mt19937 rng(9);
  int kills = 0, pending = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (kills < 12 || (std::chrono::steady_clock::now() < until && kills < 200)) {
    SCOPED_TRACE("kill " + std::to_string(kills));
    testkit::Pipe ready;
    testkit::Rival writer = testkit::startRival("writeForever", {dir.path(), std::to_string(kills), ready.token()});
    // Starting a process takes longer than the moments chosen here, so they count from the
    // writer's first write.
    const char said = ready.wait();
    ASSERT_EQ(said, 'w') << "the writer could not open the table";
    std::this_thread::sleep_for(std::chrono::microseconds(5000 + rng() % 25000));
    const int status = testkit::kill(writer);
    ASSERT_EQ(status, -1) << "the writer stopped by itself: " << status;
    ++kills;

    // Read-only, nothing is finished, and a pending journal is a finding.
    if (journalWaiting(journal)) {
      ++pending;
      auto ro = checkTableFile(s, dir.file("T.DBF"));
      EXPECT_TRUE(mentions(ro, "journal pending")) << "a read-only check missed the pending journal";
      ASSERT_TRUE(journalWaiting(journal)) << "a read-only check wrote to the index";
    }

    // A plain open for writing, without index and without a lock, finishes it.
    {
      auto t = Table::open(s, "T", OpenOptions{true, false});
      ASSERT_TRUE(t.ok()) << t.status().toString();
    }
    EXPECT_FALSE(journalWaiting(journal));
    auto raw = cdx::CdxFile::open(s.fs(), cdxPath, true);
    ASSERT_TRUE(raw.ok());
    auto still = (*raw)->journalPending();
    ASSERT_TRUE(still.ok());
    EXPECT_FALSE(*still);

    // Every record agrees with its keys, the header with the file, and no live record is blank.
    auto problems = checkTableFile(s, dir.file("T.DBF"));
    EXPECT_EQ(problems, std::vector<std::string>{});
    auto t = Table::open(s, "T", OpenOptions{true, true});
    ASSERT_TRUE(t.ok());
    s.setDeletedHidden(false);
    for (uint32_t r = 1; r <= (*t)->recCount(); ++r) {
      ASSERT_TRUE((*t)->go(r).ok());
      if ((*t)->deleted()) continue;
      EXPECT_NE((*t)->getString("NAME").find("Name "), std::string::npos) << "record " << r << " is blank";
    }
    s.setDeletedHidden(true);
    if (HasFailure()) break;
  }
  RecordProperty("kills", kills);
  RecordProperty("pending", pending);
  std::printf("%d kills, %d with a pending journal\n", kills, pending);
}

}  // namespace
}  // namespace zentor::dbf
