// Crashes, failing writes and damaged files: the engine fails cleanly and leaves sound files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "cdx.h"
#include "dbf/table.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/forwardfs.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::FaultFileSystem;
using testkit::ScratchDir;

const std::vector<FieldDef> kFields = {{"NR", 'N', 8, 0}, {"NAME", 'C', 20, 0}, {"NOTIZ", 'M', 10, 0}};

std::unique_ptr<Table> openWithIndex(Session& s, const std::string& dbf, const std::string& cdx) {
  auto t = Table::open(s, dbf);
  if (!t.ok()) return nullptr;
  if (!cdx.empty() && !(*t)->attachIndex(cdx).ok()) return nullptr;
  return std::move(*t);
}

// Appends to T with its index until killed, one byte on `committed` for every commit that returned.
// Arguments: the directory, the token of the pipe committed.
ZENTOR_RIVAL(appendUntilKilled) {
  testkit::Pipe committed(args.at(1));
  Session cs;
  cs.setSyncOnCommit(false);
  auto t = openWithIndex(cs, args.at(0) + "/T.DBF", args.at(0) + "/T.CDX");
  if (!t) return 1;
  for (int i = 0;; ++i) {
    if (!t->append().ok() || !t->put("NR", i).ok() || !t->put("NAME", "Satz " + std::to_string(i)).ok() ||
        !t->put("NOTIZ", "Notiz " + std::to_string(i)).ok() || !t->commit().ok())
      return 2;
    committed.send(1);
  }
}

TEST(CrashTest, AKilledAppenderLeavesAtMostTheRecordInFlightOutOfStep) {
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ScratchDir dir;
    Session s;
    s.setDefaultDirectory(dir.path());
    ASSERT_TRUE(Table::create(s, "T", kFields).ok());
    {
      auto t = Table::open(s, "T", OpenOptions{false, false});
      ASSERT_TRUE(t.ok());
      ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
      ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
    }
    testkit::Pipe pipe;
    testkit::Rival child = testkit::startRival("appendUntilKilled", {dir.path(), pipe.token()});
    pipe.closeSending();  // so that the count below ends where the killed appender's bytes end
    const int minimum = 25 + run * 17;
    for (int got = 0; got < minimum;) {
      ASSERT_EQ(pipe.wait(), 1);
      ++got;
    }
    ASSERT_EQ(testkit::kill(child), -1);
    // Every byte in the pipe stands for a commit that returned.
    int committed = 0;
    while (pipe.wait() == 1) ++committed;
    committed += minimum;

    auto t = openWithIndex(s, dir.file("T.DBF"), dir.file("T.CDX"));
    ASSERT_TRUE(t);
    std::set<int> nrs;
    s.setDeletedHidden(false);
    ASSERT_TRUE(t->selectTag("").ok());
    for (t->goTop(); !t->eof(); t->skip()) {
      if (t->recno() > uint32_t(committed)) continue;
      nrs.insert(static_cast<int>(t->getNumber("NR")));
      EXPECT_EQ(t->get("NOTIZ").text(), "Notiz " + std::to_string(t->recno() - 1));
    }
    EXPECT_EQ(nrs.size(), size_t(committed));
    EXPECT_LE(t->recCount(), uint32_t(committed + 1));

    auto c = cdx::CdxFile::open(s.fs(), dir.file("T.CDX"), true);
    ASSERT_TRUE(c.ok());
    std::vector<std::string> tree;
    ASSERT_TRUE((*c)->check(&tree).ok());
    EXPECT_EQ(tree, std::vector<std::string>{});

    // The record in flight: its keys, or the header's count that did not yet include it.
    const std::string inFlight = "record " + std::to_string(t->recCount()) + " ";
    const std::string uncounted = "the file holds " + std::to_string(t->recCount());
    for (const std::string& p : t->check()) {
      EXPECT_TRUE(p.find(inFlight) != std::string::npos || p.find(uncounted) != std::string::npos) << p;
    }
    t->close();
    auto x = Table::open(s, "T", OpenOptions{false, false});
    ASSERT_TRUE(x.ok());
    ASSERT_TRUE((*x)->attachIndex(dir.file("T.CDX")).ok());
    ASSERT_TRUE((*x)->reindex().ok());
    EXPECT_EQ((*x)->check(), std::vector<std::string>{});
  }
}

// Every write of an operation in turn fails (error, short write, full disk); the operation
// reports the failure and the files stay as sound as they were.
class WriteFaultTest : public ::testing::TestWithParam<FaultFileSystem::Fault> {
 protected:
  struct Snapshot {
    uint32_t count;
    std::vector<std::string> rows;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
  };
  void prepare() {
    session_ = std::make_unique<Session>(fs_);
    session_->setDefaultDirectory(dir_.path());
    ASSERT_TRUE(Table::create(*session_, "T", kFields, true).ok());
    auto t = Table::open(*session_, "T", OpenOptions{false, false});
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE((*t)->append().ok());
      (*t)->put("NR", i);
      (*t)->put("NAME", "Name " + std::to_string(i));
      (*t)->put("NOTIZ", "Notiz " + std::to_string(i));
    }
    ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
    ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
  }
  Snapshot snapshot(Table& t) {
    Snapshot s{t.recCount(), {}};
    session_->setDeletedHidden(false);
    for (uint32_t r = 1; r <= s.count; ++r) {
      t.go(r);
      s.rows.push_back(std::to_string(t.getNumber("NR")) + "|" + t.getString("NAME") + "|" + t.get("NOTIZ").text() +
                       (t.deleted() ? "|*" : ""));
    }
    return s;
  }
  FaultFileSystem fs_;
  ScratchDir dir_;
  std::unique_ptr<Session> session_;
};

std::string faultName(const ::testing::TestParamInfo<FaultFileSystem::Fault>& i) {
  switch (i.param) {
    case FaultFileSystem::Fault::kIoError:
      return "IoError";
    case FaultFileSystem::Fault::kShortWrite:
      return "ShortWrite";
    case FaultFileSystem::Fault::kNoSpace:
      return "NoSpace";
  }
  return "?";
}

TEST_P(WriteFaultTest, UpdateAndAppendFailWholeOrNotAtAll) {
  const FaultFileSystem::Fault kind = GetParam();
  const bool sticky = kind == FaultFileSystem::Fault::kNoSpace;
  for (int op = 0; op < 2; ++op) {
    for (int n = 1; n <= 14; ++n) {
      SCOPED_TRACE("operation " + std::to_string(op) + ", failing write " + std::to_string(n));
      prepare();
      auto t = openWithIndex(*session_, dir_.file("T.DBF"), dir_.file("T.CDX"));
      ASSERT_TRUE(t);
      Snapshot before = snapshot(*t);
      fs_.armWrite(n, kind, sticky);
      Status st;
      if (op == 0) {
        st = t->go(2);
        if (st.ok() && !t->lock()) st = Status::Locked("lock");
        if (st.ok()) st = t->put("NAME", "Geändert");
        if (st.ok()) st = t->put("NOTIZ", "Neue Notiz");
        if (st.ok()) st = t->commit();
      } else {
        st = t->append();
        if (st.ok()) st = t->put("NR", 4);
        if (st.ok()) st = t->put("NAME", "Neu");
        if (st.ok()) st = t->commit();
      }
      fs_.disarm();
      // What is on disk now, through a second handle: a failed commit keeps its changes in the
      // first handle's buffer (to be tried again), but none of them half on disk.
      auto u = openWithIndex(*session_, dir_.file("T.DBF"), dir_.file("T.CDX"));
      ASSERT_TRUE(u);
      Snapshot after = snapshot(*u);
      if (!st.ok()) {
        if (kind == FaultFileSystem::Fault::kNoSpace) {
          EXPECT_TRUE(st.isNoSpace()) << st.toString();
        }
        if (op == 0) {
          EXPECT_EQ(after.rows, before.rows);
        } else {
          // The append itself either happened (a blank record) or not at all.
          EXPECT_TRUE(after.count == before.count || after.count == before.count + 1);
        }
      }
      EXPECT_EQ(u->check(), std::vector<std::string>{}) << st.toString();
      u->close();
      t->close();
      EXPECT_EQ(checkTableFile(*session_, "T"), std::vector<std::string>{});
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, WriteFaultTest,
                         ::testing::Values(FaultFileSystem::Fault::kIoError, FaultFileSystem::Fault::kShortWrite,
                                           FaultFileSystem::Fault::kNoSpace),
                         faultName);

// As a station that opens the table after a commit was refused: neither the refused record nor
// its keys are there, the files are sound and take the next append. Arguments: the directory,
// "append" or "update". Exits 0, or the number of the first check that failed.
ZENTOR_RIVAL(checkRefusedCommit) {
  const bool append = args.at(1) == "append";
  Session other;
  other.setDefaultDirectory(args.at(0));
  auto u = openWithIndex(other, args.at(0) + "/T.DBF", args.at(0) + "/T.CDX");
  if (!u) return 10;
  other.setDeletedHidden(false);
  for (uint32_t r = 1; r <= u->recCount(); ++r) {
    if (!u->go(r).ok()) return 11;
    if (u->getString("NAME").substr(0, 9) == "Abgelehnt") return 12;
    if (!u->deleted() && u->getNumber("NR") > 40) return 13;
  }
  if (!u->selectTag("NAME").ok() || !u->seek("ABGELEHNT", false).ok() || u->found()) return 14;
  if (!u->selectTag("NR").ok() || !u->seek(append ? "      41" : "      99", false).ok() || u->found()) return 15;
  if (!append && (!u->seek("      20", false).ok() || !u->found() || u->getString("NAME").substr(0, 8) != "Kunde 20"))
    return 16;
  if (!u->check().empty()) return 17;
  if (!u->append().ok() || !u->put("NR", 50).ok() || !u->put("NAME", "Danach").ok() || !u->commit().ok()) return 18;
  if (!u->seek("      50", false).ok() || !u->found()) return 19;
  if (!u->check().empty()) return 20;
  return u->close().ok() ? 0 : 21;
}

// A commit that fails after its index journal was written is reported as refused, so the next
// station that opens the table must not finish it: neither the record nor its keys appear. Every
// write of the commit fails in turn: once (the way back lands at once), on a full disk, or with
// the index or the table file refusing every write from then on (the way back stays in the
// journal, and the next writer takes it).
TEST(CommitFault, ARefusedCommitNeverAppearsLater) {
  struct Case {
    const char* name;
    FaultFileSystem::Fault kind;
    bool sticky;
    const char* failingFile;  // set: only this file fails, for good
  };
  const Case cases[] = {{"io error once", FaultFileSystem::Fault::kIoError, false, nullptr},
                        {"short write once", FaultFileSystem::Fault::kShortWrite, false, nullptr},
                        {"disk full", FaultFileSystem::Fault::kNoSpace, true, nullptr},
                        {"index file fails", FaultFileSystem::Fault::kNoSpace, true, "T.CDX"},
                        {"table file fails", FaultFileSystem::Fault::kNoSpace, true, "T.DBF"}};
  const std::vector<FieldDef> fields = {{"NR", 'N', 8, 0}, {"NAME", 'C', 20, 0}};
  for (const Case& c : cases) {
    for (const bool append : {true, false}) {
      int commitWrites = 0;  // counted by a first round without a fault
      for (int n = 0; n == 0 || n <= commitWrites; ++n) {
        SCOPED_TRACE(std::string(c.name) + (append ? ", append" : ", update") + ", failing write " + std::to_string(n));
        FaultFileSystem ffs;
        testkit::SelectiveFaultFileSystem sfs;
        sfs.writesBeforeFailure = 1 << 30;
        if (c.failingFile) sfs.failWritesTo = c.failingFile;
        FileSystem& fs = c.failingFile ? static_cast<FileSystem&>(sfs) : ffs;
        auto writes = [&] { return c.failingFile ? sfs.writesSeen : ffs.writes(); };
        ScratchDir dir;
        Session s(fs);
        s.setDefaultDirectory(dir.path());
        ASSERT_TRUE(Table::create(s, "T", fields, true).ok());
        {
          auto t = Table::open(s, "T", OpenOptions{false, false});
          ASSERT_TRUE(t.ok());
          for (int i = 1; i <= 40; ++i) {
            ASSERT_TRUE((*t)->append().ok());
            ASSERT_TRUE((*t)->put("NR", i).ok());
            ASSERT_TRUE((*t)->put("NAME", "Kunde " + std::to_string(i)).ok());
          }
          ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
          ASSERT_TRUE((*t)->createTag("NAME", "upper(NAME)").ok());
          ASSERT_TRUE((*t)->close().ok());
        }
        auto t = openWithIndex(s, dir.file("T.DBF"), dir.file("T.CDX"));
        ASSERT_TRUE(t);
        if (append) {
          ASSERT_TRUE(t->append().ok());
        } else {
          ASSERT_TRUE(t->go(20).ok());
          ASSERT_TRUE(t->lock());
        }
        ASSERT_TRUE(t->put("NR", append ? 41 : 99).ok());
        ASSERT_TRUE(t->put("NAME", "Abgelehnt").ok());
        const int before = writes();
        if (n > 0 && c.failingFile) sfs.writesBeforeFailure = before + n - 1;
        if (n > 0 && !c.failingFile) ffs.armWrite(n, c.kind, c.sticky);
        Status st = t->commit();
        ffs.disarm();
        sfs.writesBeforeFailure = 1 << 30;
        if (n == 0) {
          ASSERT_TRUE(st.ok()) << st.toString();
          commitWrites = writes() - before;
          ASSERT_GE(commitWrites, 1);
          continue;
        }
        if (st.ok()) continue;  // a failure the commit could repair is no refusal

        // Another station opens the table for writing, which finishes what a journal asks: a
        // process of its own where the way back was left in the journal.
        if (c.failingFile) {
          testkit::Rival station =
              testkit::startRival("checkRefusedCommit", {dir.path(), append ? "append" : "update"});
          EXPECT_EQ(testkit::join(station), 0) << st.toString();
        } else {
          EXPECT_EQ(checkRefusedCommit({dir.path(), append ? "append" : "update"}), 0) << st.toString();
        }
      }
    }
  }
}

TEST(FaultTest, RefusedLocksFailAppendAndLock) {
  ScratchDir dir;
  FaultFileSystem fs;
  Session s(fs);
  s.setDefaultDirectory(dir.path());
  ASSERT_TRUE(Table::create(s, "T", kFields).ok());
  auto t = Table::open(s, "T");
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->append().ok());
  (*t)->unlock();
  fs.refuseLocks(true);
  EXPECT_TRUE((*t)->append().isLocked());
  EXPECT_FALSE((*t)->lock());
  EXPECT_EQ((*t)->recCount(), 1u);
  fs.refuseLocks(false);
  EXPECT_TRUE((*t)->lock());
}

TEST(FaultTest, TryLockTellsARefusedLockFromAFailedFlush) {
  ScratchDir dir;
  FaultFileSystem fs;
  Session s(fs);
  s.setDefaultDirectory(dir.path());
  ASSERT_TRUE(Table::create(s, "T", kFields).ok());
  auto t = Table::open(s, "T");
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE((*t)->append().ok());
    ASSERT_TRUE((*t)->commit().ok());
  }
  (*t)->unlock();
  ASSERT_TRUE((*t)->goTop().ok());

  fs.refuseLocks(true);
  Status st = (*t)->tryLock();
  EXPECT_TRUE(st.isLocked()) << st.toString();
  fs.refuseLocks(false);

  // A changed buffer that cannot be written before the next lock is a full disk, not a busy record.
  ASSERT_TRUE((*t)->tryLock().ok());
  ASSERT_TRUE((*t)->put("NAME", "geaendert").ok());
  fs.armWrite(1, FaultFileSystem::Fault::kNoSpace, true);
  st = (*t)->tryLockRecord(2);
  EXPECT_FALSE(st.ok());
  EXPECT_FALSE(st.isLocked()) << st.toString();
  EXPECT_TRUE(st.isNoSpace()) << st.toString();
  fs.disarm();
  // The logical form stays false for both.
  ASSERT_TRUE((*t)->goTop().ok());
  ASSERT_TRUE((*t)->tryLock().ok());
  ASSERT_TRUE((*t)->put("NAME", "nochmal").ok());
  fs.armWrite(1, FaultFileSystem::Fault::kNoSpace, true);
  EXPECT_FALSE((*t)->lockRecord(2));
  fs.disarm();

  ASSERT_TRUE((*t)->goTop().ok());
  EXPECT_TRUE((*t)->tryLock().ok());
  EXPECT_TRUE((*t)->goBottom().ok() && (*t)->skip(1).ok());
  EXPECT_TRUE((*t)->tryLock().isNotFound());  // end of file: no record to lock
}

// ---- damaged files ----

class DamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.setDefaultDirectory(dir_.path());
    ASSERT_TRUE(Table::create(s_, "T", kFields).ok());
    auto t = Table::open(s_, "T");
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE((*t)->append().ok());
      (*t)->put("NR", i);
      (*t)->put("NOTIZ", "Notiz " + std::to_string(i));
    }
    ASSERT_TRUE((*t)->commit().ok());
    good_ = testkit::readFileBytes(dir_.file("T.DBF"));
    memo_ = testkit::readFileBytes(dir_.file("T.FPT"));
  }
  ScratchDir dir_;
  Session s_;
  std::vector<unsigned char> good_, memo_;
};

TEST_F(DamagedFileTest, BrokenHeadersAreRefusedWithAReason) {
  const size_t headerLen = 32 + 32 * kFields.size() + 2;
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    Status::Code code;
  } cases[] = {
      {"truncated", [](auto& b) { b.resize(20); }, Status::Code::kCorruption},
      {"header longer than file",
       [](auto& b) {
         b[8] = 0xFF;
         b[9] = 0xFF;
       },
       Status::Code::kCorruption},
      {"header too short",
       [](auto& b) {
         b[8] = 40;
         b[9] = 0;
       },
       Status::Code::kCorruption},
      {"record length lies", [](auto& b) { b[10] += 1; }, Status::Code::kCorruption},
      {"record length zero",
       [](auto& b) {
         b[10] = 0;
         b[11] = 0;
       },
       Status::Code::kCorruption},
      {"unknown field type", [](auto& b) { b[32 + 11] = 'X'; }, Status::Code::kNotSupported},
      {"no terminator", [=](auto& b) { b[headerLen - 2] = 'A'; }, Status::Code::kCorruption},
      {"zero width", [](auto& b) { b[64 + 16] = 0; }, Status::Code::kCorruption},
      {"date of width 7",
       [](auto& b) {
         b[32 + 16] = 9;
         b[64 + 11] = 'D';
       },
       Status::Code::kCorruption},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bytes = good_;
    c.damage(bytes);
    testkit::writeFileBytes(dir_.file("T.DBF"), bytes);
    auto t = Table::open(s_, "T");
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.status().code(), c.code) << t.status().toString();
    EXPECT_NE(t.status().message().find("T.DBF"), std::string::npos);
    EXPECT_EQ(checkTableFile(s_, "T").size(), 1u);
  }
}

TEST_F(DamagedFileTest, BadMemoReferencesGiveCorruptionNotCrashes) {
  auto memoAt = [&](uint32_t recno) { return 32 + 32 * kFields.size() + 2 + (recno - 1) * 39 + 1 + 8 + 20; };
  // Record 1: a length far beyond the file; record 2: a block past the end; record 3: inside the header.
  auto memo = memo_;
  memo[8 * 64 + 4] = 0x7F;
  testkit::writeFileBytes(dir_.file("T.FPT"), memo);
  auto bytes = good_;
  std::memcpy(&bytes[memoAt(2)], "    999999", 10);
  std::memcpy(&bytes[memoAt(3)], "         1", 10);
  testkit::writeFileBytes(dir_.file("T.DBF"), bytes);
  auto t = Table::open(s_, "T");
  ASSERT_TRUE(t.ok()) << t.status().toString();
  for (uint32_t r = 1; r <= 3; ++r) {
    ASSERT_TRUE((*t)->go(r).ok());
    EXPECT_EQ((*t)->get("NOTIZ").text(), "");
    EXPECT_EQ((*t)->getNumber("NR"), double(r));
  }
  auto problems = (*t)->check();
  ASSERT_EQ(problems.size(), 3u);
  for (uint32_t r = 1; r <= 3; ++r) EXPECT_NE(problems[r - 1].find("record " + std::to_string(r)), std::string::npos);
  // Overlapping memos are found too.
  bytes = good_;
  std::memcpy(&bytes[memoAt(2)], "         8", 10);
  testkit::writeFileBytes(dir_.file("T.DBF"), bytes);
  testkit::writeFileBytes(dir_.file("T.FPT"), memo_);
  problems = checkTableFile(s_, "T");
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("overlaps"), std::string::npos);
}

// A memo field holds blanks or a block number; anything else is a damaged record whose memo
// would read as empty, and the check says so. Blanks, NULs and a zero are "no memo".
TEST_F(DamagedFileTest, MemoPointersThatAreNoBlockNumberAreReported) {
  auto memoAt = [&](uint32_t recno) { return 32 + 32 * kFields.size() + 2 + (recno - 1) * 39 + 1 + 8 + 20; };
  struct Case {
    const char* field;  // 10 bytes
    bool reported;
  };
  const Case cases[] = {
      {"       abc", true},
      {"        -5", true},
      {"       1.5", true},
      {"    12 x  ", true},
      {"          ", false},
      {"         0", false},
      {"\0\0\0\0\0\0\0\0\0\0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field, 10));
    auto bytes = good_;
    std::memcpy(&bytes[memoAt(2)], c.field, 10);
    testkit::writeFileBytes(dir_.file("T.DBF"), bytes);
    testkit::writeFileBytes(dir_.file("T.FPT"), memo_);
    auto problems = checkTableFile(s_, "T");
    if (!c.reported) {
      EXPECT_EQ(problems, std::vector<std::string>{});
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("record 2 field NOTIZ"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("is no block number"), std::string::npos) << problems[0];
    auto t = Table::open(s_, "T");
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->go(2).ok());
    EXPECT_EQ((*t)->getChecked("NOTIZ").status().code(), Status::Code::kCorruption);
  }
}

TEST_F(DamagedFileTest, HeaderCountAndPartialRecordsAreReported) {
  auto bytes = good_;
  bytes[4] = 7;
  bytes.push_back(' ');
  bytes.push_back(' ');
  testkit::writeFileBytes(dir_.file("T.DBF"), bytes);
  auto problems = checkTableFile(s_, "T");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("header says 7 records, the file holds 3"), std::string::npos);
  EXPECT_NE(problems[1].find("partial record"), std::string::npos);
}

// A read that meets a contradiction says so: get() gives an empty memo, as before, but
// getChecked() and headerStatus() name the damage, and so does appendFrom.
TEST_F(DamagedFileTest, ReadsThatMeetAContradictionReportCorruption) {
  const size_t headerLen = 32 + 32 * kFields.size() + 2, recLen = 1 + 8 + 20 + 10;
  auto memoLength = [](uint32_t len) {
    return [len](std::vector<unsigned char>& m) {  // length field of the second memo (block 9)
      for (int i = 0; i < 4; ++i)
        m[9 * 64 + 4 + static_cast<size_t>(i)] = static_cast<unsigned char>(len >> (24 - 8 * i));
    };
  };
  struct MemoCase {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
  } memoCases[] = {
      {"length 0xFFFFFFFF", memoLength(0xFFFFFFFFu)},
      {"length beyond the file", memoLength(4000)},
      {"memo file cut inside the memo", [](auto& m) { m.resize(9 * 64 + 4); }},
  };
  for (const MemoCase& c : memoCases) {
    SCOPED_TRACE(c.what);
    auto memo = memo_;
    c.damage(memo);
    testkit::writeFileBytes(dir_.file("T.DBF"), good_);
    testkit::writeFileBytes(dir_.file("T.FPT"), memo);
    auto t = Table::open(s_, "T");
    ASSERT_TRUE(t.ok());
    ASSERT_TRUE((*t)->go(2).ok());
    EXPECT_EQ((*t)->get("NOTIZ").text(), "");
    auto v = (*t)->getChecked("NOTIZ");
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.status().code(), Status::Code::kCorruption);
    EXPECT_NE(v.status().message().find("T.FPT"), std::string::npos) << v.status().message();
    EXPECT_NE(v.status().message().find("record 2"), std::string::npos) << v.status().message();
    ASSERT_TRUE((*t)->go(1).ok());
    ASSERT_TRUE((*t)->getChecked("NOTIZ").ok());
    EXPECT_EQ((*t)->getChecked("NOTIZ")->text(), "Notiz 1");
    EXPECT_TRUE((*t)->headerStatus().ok());
    // Copying the table does not quietly drop the memo.
    ASSERT_TRUE(Table::create(s_, "U", kFields, true).ok());
    auto u = Table::open(s_, "U");
    ASSERT_TRUE(u.ok());
    EXPECT_EQ((*u)->appendFrom(dir_.file("T.DBF")).code(), Status::Code::kCorruption);
  }

  struct HeaderCase {
    const char* what;
    std::function<void(std::vector<unsigned char>&)> damage;
    bool contradiction;
  } headerCases[] = {
      {"sound", [](auto&) {}, false},
      {"count one behind (a killed appender)", [](auto& b) { b[4] = 2; }, false},
      {"count two behind", [](auto& b) { b[4] = 1; }, true},
      {"count ahead", [](auto& b) { b[4] = 9; }, true},
      {"count far off", [](auto& b) { b[7] = 0x40; }, true},
      {"last record cut", [=](auto& b) { b.resize(headerLen + 2 * recLen + 17); }, true},
      {"last record cut after its flag", [=](auto& b) { b.resize(headerLen + 2 * recLen + 1); }, true},
      {"end-of-file marker after the last record",
       [=](auto& b) {
         b.resize(headerLen + 3 * recLen);
         b.push_back(0x1A);
       },
       false},
  };
  for (const HeaderCase& c : headerCases) {
    SCOPED_TRACE(c.what);
    auto bytes = good_;
    c.damage(bytes);
    testkit::writeFileBytes(dir_.file("T.DBF"), bytes);
    testkit::writeFileBytes(dir_.file("T.FPT"), memo_);
    auto t = Table::open(s_, "T");
    ASSERT_TRUE(t.ok());
    Status st = (*t)->headerStatus();
    EXPECT_EQ(st.code(), c.contradiction ? Status::Code::kCorruption : Status::Code::kOk) << st.toString();
    if (c.contradiction) {
      EXPECT_NE(st.message().find("T.DBF"), std::string::npos) << st.message();
      EXPECT_FALSE(checkTableFile(s_, "T").empty());
    }
  }
}

}  // namespace
}  // namespace zentor::dbf

namespace zentor::dbf {
namespace {

// Records which files are forced to the disk, in order.
class SyncRecordingFileSystem final : public testkit::ForwardingFileSystem {
 public:
  std::vector<std::string> synced;

 protected:
  std::unique_ptr<File> wrap(std::unique_ptr<File> f) override {
    struct Recording final : testkit::ForwardingFile {
      Recording(SyncRecordingFileSystem& fs, std::unique_ptr<File> f) : ForwardingFile(std::move(f)), fs(fs) {}
      Status sync() override {
        const std::string& p = path();
        fs.synced.push_back(p.substr(p.find_last_of('/') + 1));
        return ForwardingFile::sync();
      }
      SyncRecordingFileSystem& fs;
    };
    return std::make_unique<Recording>(*this, std::move(f));
  }
};

// A run that commits without syncing (an import, a conversion) ends with everything on the disk:
// the table, its memos, and its index with the journal's completion of the last change, so that
// what survives a crash after the run is what every engine reads.
TEST(BulkRunEnd, ForcesTableMemoIndexAndTheCompletedJournal) {
  ScratchDir dir;
  SyncRecordingFileSystem fs;
  Session s(fs);
  ASSERT_TRUE(Table::create(s, dir.file("T.DBF"), kFields).ok());
  auto t = openWithIndex(s, dir.file("T.DBF"), "");
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->createTag("NR", "str(NR,8)").ok());
  fs.synced.clear();
  {
    BulkRun bulk(s);
    for (int i = 1; i <= 5; ++i) {
      ASSERT_TRUE(t->append().ok());
      ASSERT_TRUE(t->put("NR", i).ok() && t->put("NOTIZ", "Notiz").ok());
      ASSERT_TRUE(t->commit().ok());
    }
    EXPECT_EQ(fs.synced, std::vector<std::string>{}) << "nothing is forced inside the run";
    ASSERT_TRUE(bulk.finish().ok());
  }
  EXPECT_EQ(fs.synced, (std::vector<std::string>{"T.DBF", "T.FPT", "T.CDX", "T.CDJ"}));
}

}  // namespace
}  // namespace zentor::dbf
