// A pack killed at any moment leaves the records, memos and tags either exactly as before or
// exactly packed: killed at every single file-system call of a pack in turn, and at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>

#include "dbf/table.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

// Passes everything to the real file system and kills the process at the n-th call that changes
// something (opening included); a write it kills lands half.
class KillingFileSystem final : public FileSystem {
 public:
  explicit KillingFileSystem(int killAt) : killAt_(killAt) {}

  void step(const void* half = nullptr, File* f = nullptr, uint64_t off = 0, size_t n = 0) {
    if (++calls_ != killAt_) return;
    if (half && f && n > 1) f->write(off, half, n / 2);
    ::kill(::getpid(), SIGKILL);
  }

  class KFile final : public File {
   public:
    KFile(KillingFileSystem& fs, std::unique_ptr<File> f) : File(f->path()), fs_(fs), f_(std::move(f)) {}
    Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return f_->read(off, buf, n, got); }
    Status write(uint64_t off, const void* buf, size_t n) override {
      fs_.step(buf, f_.get(), off, n);
      return f_->write(off, buf, n);
    }
    Status size(uint64_t* out) override { return f_->size(out); }
    Status truncate(uint64_t size) override {
      fs_.step();
      return f_->truncate(size);
    }
    Status sync() override {
      fs_.step();
      return f_->sync();
    }
    Status lock(uint64_t off, uint64_t len, LockType type, bool wait) override {
      return f_->lock(off, len, type, wait);
    }
    Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }

   private:
    KillingFileSystem& fs_;
    std::unique_ptr<File> f_;
  };

  Result<std::unique_ptr<File>> open(const std::string& path, const FileOpenOptions& opts) override {
    step();
    auto f = base_.open(path, opts);
    if (!f.ok()) return f.status();
    return std::unique_ptr<File>(new KFile(*this, std::move(*f)));
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  Status remove(const std::string& path) override {
    step();
    return base_.remove(path);
  }
  Status rename(const std::string& from, const std::string& to) override {
    step();
    return base_.rename(from, to);
  }
  Result<std::vector<std::string>> list(const std::string& dir) override { return base_.list(dir); }
  Status makeDirectory(const std::string& path) override { return base_.makeDirectory(path); }
  Status syncDirectory(const std::string& dir) override {
    step();
    return base_.syncDirectory(dir);
  }

 private:
  FileSystem& base_ = FileSystem::defaultFileSystem();
  int killAt_;
  int calls_ = 0;
};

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

// Packs T in a child process; returns how the child ended (exit code, or 128 + signal).
int packInChild(const std::string& dir, int killAt, std::chrono::microseconds killAfter = {}) {
  pid_t p = ::fork();
  if (p == 0) {
    KillingFileSystem kfs(killAt);
    Session s(killAt > 0 ? static_cast<FileSystem&>(kfs) : FileSystem::defaultFileSystem());
    auto t = Table::open(s, dir + "/T.DBF", OpenOptions{false, false});
    if (!t.ok()) ::_exit(2);
    if (!(*t)->attachIndex(dir + "/T.CDX").ok()) ::_exit(3);
    ::_exit((*t)->pack().ok() ? 0 : 4);
  }
  if (killAfter.count() > 0) {
    std::this_thread::sleep_for(killAfter);
    ::kill(p, SIGKILL);
  }
  int status = 0;
  ::waitpid(p, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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
    ASSERT_EQ(end, 128 + SIGKILL);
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

TEST_F(PackCrashTest, KilledAtRandomMomentsLeavesTheOldOrThePackedTable) {
  prepare(600);
  ScratchDir timing;
  copyTable(original_.path(), timing.path());
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(packInChild(timing.path(), 0), 0);
  auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  std::mt19937 rng(20261212);
  int oldSeen = 0, newSeen = 0;
  for (int run = 0; run < 12; ++run) {
    auto delay = std::chrono::microseconds(1 + rng() % (took.count() * 3 / 2 + 1));
    SCOPED_TRACE("killed after " + std::to_string(delay.count()) + " us");
    ScratchDir dir;
    copyTable(original_.path(), dir.path());
    int end = packInChild(dir.path(), 0, delay);
    ASSERT_TRUE(end == 0 || end == 128 + SIGKILL) << end;
    expectOneCompleteSet(dir.path(), &oldSeen, &newSeen);
  }
  EXPECT_EQ(oldSeen + newSeen, 12);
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
  const std::string dbf = dir.file("T.DBF"), cdxPath = dir.file("T.CDX");
  auto openRetrying = [&](Session& s, bool shared) -> std::unique_ptr<Table> {
    for (;;) {
      auto t = Table::open(s, dbf, OpenOptions{shared, false});
      if (t.ok()) return std::move(*t);
      if (!t.status().isLocked()) return nullptr;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  std::vector<pid_t> pids;
  for (int child = 0; child < 3; ++child) {
    pid_t p = ::fork();
    if (p == 0) {
      ::alarm(60);
      Session s;
      s.setSyncOnCommit(false);
      if (child == 0) {  // packs 15 times, each after one append and one deletion
        for (int round = 0; round < 15; ++round) {
          auto t = openRetrying(s, false);
          if (!t || !t->attachIndex(cdxPath).ok()) ::_exit(2);
          int nr = 31 + round;
          if (!t->append().ok() || !t->put("NR", nr).ok() ||
              !t->put("NOTIZ", "Notiz " + std::to_string(nr) + std::string(static_cast<size_t>(nr) * 7, '.')).ok() ||
              !t->commit().ok())
            ::_exit(3);
          if (!t->go(1 + static_cast<uint32_t>(round) % 10).ok() || !t->deleteRecord().ok()) ::_exit(4);
          if (!t->pack().ok()) ::_exit(5);
          t->close();
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ::_exit(0);
      }
      // The others read everything, again and again, until the packer is done.
      for (int reads = 0; reads < 400; ++reads) {
        auto t = openRetrying(s, true);
        if (!t || !t->attachIndex(cdxPath).ok()) ::_exit(6);
        if (t->recCount() != 30) ::_exit(7);  // every round adds one record and removes one
        for (t->goTop(); !t->eof(); t->skip()) {
          int nr = static_cast<int>(t->getNumber("NR"));
          auto notiz = t->getChecked("NOTIZ");
          if (!notiz.ok() ||
              notiz->text() != "Notiz " + std::to_string(nr) + std::string(static_cast<size_t>(nr) * 7, '.'))
            ::_exit(8);
        }
        if (!t->check().empty()) ::_exit(9);
        t->close();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ::_exit(0);
    }
    pids.push_back(p);
  }
  for (pid_t p : pids) {
    int status = 0;
    ::waitpid(p, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended with " << status;
  }
  EXPECT_FALSE(leftovers(dir.path()));
}

}  // namespace
}  // namespace zentor::dbf
