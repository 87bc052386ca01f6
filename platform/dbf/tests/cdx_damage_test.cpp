// Damaged index pages: every walk over them ends with a corruption status naming the file and the
// page, leaked pages are found and given back. Walks run in a process of their own under a
// watchdog, so a walk that would never end fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "cdx.h"
#include "cdx_page.h"
#include "dbf/table.h"
#include "testkit/files.h"
#include "testkit/memfs.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using cdx::detail::getBE32;
using cdx::detail::getLE32;
using cdx::detail::putBE32;
using cdx::detail::putLE32;
using testkit::ScratchDir;

constexpr uint32_t kTagHeader = 1536;  // the first tag's header in a CDX we created
constexpr int kKeyLen = 8;

// The walks over the damaged index: forward and backward, seeks of every number, the check.
struct Walk {
  const char* name;
  std::function<Status(Table&)> run;
};
const std::vector<Walk> kWalks = {
    {"forward",
     [](Table& t) {
       Status st = t.goTop();
       for (int n = 0; st.ok() && !t.eof(); ++n) st = t.skip(1);
       return st;
     }},
    {"backward",
     [](Table& t) {
       Status st = t.goBottom();
       while (st.ok() && !t.bof()) st = t.skip(-1);
       return st;
     }},
    {"seeks",
     [](Table& t) {
       Status first;
       for (int i = 1; i <= 600; ++i) {
         std::string k = std::to_string(i);
         Status st = t.seek(std::string(8 - k.size(), ' ') + k);
         if (!st.ok() && first.ok()) first = st;
       }
       return first;
     }},
    {"check",
     [](Table& t) {
       auto p = t.check();
       return p.empty() ? Status::OK() : Status::Corruption(p.front());
     }},
};

// A walk that would never end is cut short with this exit code after a minute.
constexpr int kHung = 142;

// Runs walk `args[1]` over T in directory `args[0]` in a process of its own, so that a walk that
// crashes or never ends fails the test instead of ending or hanging it, and writes the status it
// ended with to the file `args[2]`. Exits 0 when the walk ended cleanly, 1 on a corruption status.
ZENTOR_RIVAL(walkDamagedIndex) {
  testkit::endAfter(std::chrono::minutes(1), kHung);
  const Walk& w = kWalks.at(std::stoul(args.at(1)));
  Session cs;
  cs.setDefaultDirectory(args.at(0));
  auto t = Table::open(cs, "T", OpenOptions{true, true});
  if (!t.ok()) return 3;
  Status st = (*t)->attachIndex(args.at(0) + "/T.CDX");
  if (st.ok()) st = w.run(**t);
  testkit::writeFile(args.at(2), st.toString());
  return st.ok() ? 0 : st.isCorruption() ? 1 : 2;
}

class DamagedIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.setDefaultDirectory(dir_.path());
    s_.setSyncOnCommit(false);
    ASSERT_TRUE(Table::create(s_, "T", {{"NR", 'N', 8, 0}}).ok());
    auto t = Table::open(s_, "T", OpenOptions{false, false});
    ASSERT_TRUE(t.ok());
    for (int i = 1; i <= 600; ++i) {
      ASSERT_TRUE((*t)->append().ok());
      ASSERT_TRUE((*t)->put("NR", i).ok());
    }
    ASSERT_TRUE((*t)->createTag("NR", "str(NR,8)").ok());
    ASSERT_TRUE((*t)->close().ok());
    bytes_ = testkit::readFileBytes(dir_.file("T.CDX"));
    root_ = getLE32(&bytes_[kTagHeader]);
    ASSERT_EQ(bytes_[root_] & 2, 0) << "the tag needs an interior root for these cases";
    ASSERT_GE(count(root_), 3u);
  }

  uint16_t count(uint32_t page) const { return static_cast<uint16_t>(bytes_[page + 2] | bytes_[page + 3] << 8); }
  uint32_t child(uint32_t page, int i) const { return getBE32(&bytes_[page + 12 + i * (kKeyLen + 8) + kKeyLen + 4]); }
  void save() { testkit::writeFileBytes(dir_.file("T.CDX"), bytes_); }

  // Forward and backward walks, seeks of every number and the check, each in a bounded child.
  // Every one must end, and at least one must meet the damage and say where it is.
  void expectEveryWalkEnds(const std::string& page) {
    int corrupt = 0;
    for (size_t i = 0; i < kWalks.size(); ++i) {
      SCOPED_TRACE(kWalks[i].name);
      const std::string out = dir_.file("walk.txt");
      testkit::writeFile(out, "");
      testkit::Rival walk = testkit::startRival("walkDamagedIndex", {dir_.path(), std::to_string(i), out});
      const int rc = testkit::join(walk);
      const std::string msg = testkit::readFile(out);
      ASSERT_TRUE(rc == 0 || rc == 1) << "the walk did not end cleanly (exit " << rc << "): " << msg;
      if (rc == 1) {
        ++corrupt;
        EXPECT_NE(msg.find("T.CDX"), std::string::npos) << msg;
        EXPECT_NE(msg.find("0x"), std::string::npos) << msg;
      }
    }
    EXPECT_GT(corrupt, 0) << "nobody noticed the damage at page " << page;
  }

  Session s_;
  ScratchDir dir_;
  std::vector<unsigned char> bytes_;
  uint32_t root_ = 0;
};

TEST_F(DamagedIndexTest, AnInteriorKeyRaisedAboveItsNeighboursEndsTheWalks) {
  // The first interior key now sorts after every key: seeks for the second leaf's keys lead
  // into the first leaf and step right onto a smaller key.
  std::memset(&bytes_[root_ + 12], '9', kKeyLen);
  save();
  expectEveryWalkEnds("root");
}

TEST_F(DamagedIndexTest, ALeafWhoseLeftPointerIsItselfEndsTheWalks) {
  uint32_t leaf = child(root_, 1);
  putLE32(&bytes_[leaf + 4], leaf);
  save();
  expectEveryWalkEnds("second leaf");
}

TEST_F(DamagedIndexTest, ALeftPointerLeadingForwardEndsTheBackwardWalk) {
  uint32_t first = child(root_, 0), last = child(root_, count(root_) - 1);
  putLE32(&bytes_[first + 4], last);
  save();
  expectEveryWalkEnds("first leaf");
}

TEST_F(DamagedIndexTest, AChildPointerBackToTheRootEndsTheDescent) {
  putBE32(&bytes_[root_ + 12 + kKeyLen + 4], root_);
  save();
  expectEveryWalkEnds("root");
}

// A page dropped from the free list belongs to nothing: the check names it, and both reclaiming
// and a reindex of the table put it back on the free list, where the next page is taken from.
TEST(LeakedPageTest, APageDroppedFromTheFreeListIsReportedAndReturned) {
  testkit::MemFileSystem fs;
  const std::string path = "/d/T.CDX";
  uint32_t leaked = 0;
  {
    auto c = cdx::CdxFile::create(fs, path);
    ASSERT_TRUE(c.ok());
    std::vector<cdx::Entry> entries;
    for (uint32_t r = 1; r <= 600; ++r) entries.push_back({std::to_string(100000 + r), r});
    ASSERT_TRUE((*c)->addTag("NR", "str(NR,6)", 6, entries).ok());
    ASSERT_TRUE((*c)->rebuildTag(0, {}).ok());  // the old tree's pages go to the free list
  }
  std::vector<uint8_t> bytes = fs.contents(path);
  leaked = getLE32(&bytes[4]);
  ASSERT_NE(leaked, 0u);
  putLE32(&bytes[4], getLE32(&bytes[leaked]));  // the head of the free list is forgotten
  fs.setContents(path, bytes);

  auto c = cdx::CdxFile::open(fs, path, false);
  ASSERT_TRUE(c.ok());
  std::vector<std::string> problems;
  ASSERT_TRUE((*c)->check(&problems).ok());
  char at[16];
  std::snprintf(at, sizeof at, "0x%X", leaked);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find(std::string("page ") + at + " belongs to no tag"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(path), std::string::npos) << problems[0];

  auto returned = (*c)->reclaimLeaked();
  ASSERT_TRUE(returned.ok()) << returned.status().toString();
  EXPECT_EQ(*returned, 1u);
  problems.clear();
  ASSERT_TRUE((*c)->check(&problems).ok());
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(getLE32(&fs.contents(path)[4]), leaked);
  // A damaged tree gives nothing away: its pages cannot be told from leaked ones.
  std::vector<uint8_t> broken = fs.contents(path);
  uint32_t root = getLE32(&broken[kTagHeader]);
  putLE32(&broken[kTagHeader], root + 0x10000);
  fs.setContents(path, broken);
  auto d = cdx::CdxFile::open(fs, path, false);
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE((*d)->reclaimLeaked().ok());
  EXPECT_EQ(fs.contents(path).size(), broken.size());
}

TEST_F(DamagedIndexTest, ReindexReturnsLeakedPages) {
  bytes_.resize(bytes_.size() + 3 * 512, 0);  // three pages beyond every tree
  save();
  auto t = Table::open(s_, "T", OpenOptions{false, false});
  ASSERT_TRUE(t.ok());
  ASSERT_TRUE((*t)->attachIndex(dir_.file("T.CDX")).ok());
  auto before = (*t)->check();
  ASSERT_EQ(before.size(), 3u);
  for (const auto& p : before) EXPECT_NE(p.find("belongs to no tag and to no free list"), std::string::npos) << p;
  auto returned = (*t)->repairIndex();
  ASSERT_TRUE(returned.ok()) << returned.status().toString();
  EXPECT_GE(*returned, 3u);
  EXPECT_EQ((*t)->check(), std::vector<std::string>{});
  // Given back means used again: new pages come from the free list before the file grows.
  const uint64_t size = testkit::readFileBytes(dir_.file("T.CDX")).size();
  for (int i = 0; i < 120; ++i) {
    ASSERT_TRUE((*t)->append().ok());
    ASSERT_TRUE((*t)->put("NR", 1000 + i).ok());
    ASSERT_TRUE((*t)->commit().ok());
  }
  EXPECT_EQ(testkit::readFileBytes(dir_.file("T.CDX")).size(), size);
}

}  // namespace
}  // namespace zentor::dbf
