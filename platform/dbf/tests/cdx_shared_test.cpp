// Several processes and several handles on one CDX file on the real file system: concurrent
// writers, a writer killed at a random instant, readers walking while a writer changes the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "cdx.h"
#include "cdx_page.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf::cdx {
namespace {

std::string numKey(uint32_t n, int width) {
  std::string s = std::to_string(n);
  return std::string(width > static_cast<int>(s.size()) ? width - s.size() : 0, ' ') + s;
}

// The i-th key a writer inserts: scattered over the tag so pages split everywhere.
std::string keyOf(uint32_t writer, uint32_t i) { return numKey((i * 7919u + writer * 104729u) % 1000003u, 8); }

FileSystem& fs() { return FileSystem::defaultFileSystem(); }

// Inserts writer's entries [from, to) into both tags, one record change per call; `ack` hears of
// each.
bool insertRange(CdxFile& c, uint32_t writer, uint32_t from, uint32_t to, testkit::Pipe* ack = nullptr) {
  for (uint32_t i = from; i < to; ++i) {
    uint32_t rec = writer * 100000 + i;
    std::string k = keyOf(writer, i);
    if (!c.apply({{0, std::nullopt, k, rec}, {1, std::nullopt, k, rec}}).ok()) return false;
    if (ack) ack->send('x');
  }
  return true;
}

// A writer inserting `count` entries once told to go. Arguments: the CDX file, the writer, the
// count, the token of the pipe go.
ZENTOR_RIVAL(insertWhenTold) {
  testkit::Pipe go(args.at(3));
  if (go.wait() != 'g') return 3;
  auto c = CdxFile::open(fs(), args.at(0), false);
  if (!c.ok()) return 2;
  return insertRange(**c, static_cast<uint32_t>(std::stoul(args.at(1))), 0,
                     static_cast<uint32_t>(std::stoul(args.at(2))))
             ? 0
             : 1;
}

// Creates the index anew `rounds` times, each time with one tag holding the round's number, once
// told to go. Arguments: the CDX file, rounds, the token of the pipe go.
ZENTOR_RIVAL(recreateWhenTold) {
  testkit::Pipe go(args.at(2));
  if (go.wait() != 'g') return 3;
  const uint32_t rounds = static_cast<uint32_t>(std::stoul(args.at(1)));
  for (uint32_t r = 1; r <= rounds; ++r) {
    auto c = CdxFile::create(fs(), args.at(0));
    if (!c.ok()) return 1;
    if (!(*c)->addTag("ROUND", "x", 8, {{numKey(r, 8), r}}).ok()) return 2;
  }
  return 0;
}

// A writer inserting until it is killed, acknowledging each insert. Arguments: the CDX file, the
// writer, the token of the pipe ack.
ZENTOR_RIVAL(insertUntilKilled) {
  testkit::Pipe ack(args.at(2));
  auto c = CdxFile::open(fs(), args.at(0), false);
  if (!c.ok()) return 2;
  insertRange(**c, static_cast<uint32_t>(std::stoul(args.at(1))), 0, 100000, &ack);
  return 1;
}

// A writer that inserts 1500 entries and removes every second one again, so that a reader meets
// freed and merged pages. Arguments: the CDX file, the token of the pipe go (told once it begins).
ZENTOR_RIVAL(insertThenRemoveHalf) {
  testkit::Pipe go(args.at(1));
  auto c = CdxFile::open(fs(), args.at(0), false);
  if (!c.ok()) return 2;
  go.send('g');
  bool ok = insertRange(**c, 3, 0, 1500);
  for (uint32_t i = 0; ok && i < 1500; i += 2) ok = (*c)->apply({{0, keyOf(3, i), std::nullopt, 300000 + i}}).ok();
  return ok ? 0 : 1;
}

// Side by side keys of two writers, so that both change the same leaves: the writer's i-th.
std::string neighbourKey(uint32_t writer, uint32_t i) { return numKey(600000 + 2 * i + writer, 8); }

// Changes the leaves the parent changes, one change per request: 'i' inserts its next entry into
// both tags, 'r' removes the last one it inserted; answers 'd'. Anything else ends it. Arguments:
// the CDX file, the tokens of the pipes toRival and toParent.
ZENTOR_RIVAL(changeNeighboursOnRequest) {
  testkit::Pipe toRival(args.at(1)), toParent(args.at(2));
  auto c = CdxFile::open(fs(), args.at(0), false);
  if (!c.ok()) return 2;
  std::vector<uint32_t> mine;
  uint32_t next = 0;
  for (char ch = toRival.wait(); ch == 'i' || ch == 'r'; ch = toRival.wait()) {
    if (ch == 'i') {
      const std::string k = neighbourKey(1, next);
      if (!(*c)->apply({{0, std::nullopt, k, 200000 + next}, {1, std::nullopt, k, 200000 + next}}).ok()) return 1;
      mine.push_back(next++);
    } else if (!mine.empty()) {
      const uint32_t i = mine.back();
      mine.pop_back();
      const std::string k = neighbourKey(1, i);
      if (!(*c)->apply({{0, k, std::nullopt, 200000 + i}, {1, k, std::nullopt, 200000 + i}}).ok()) return 1;
    }
    toParent.send('d');
  }
  return 0;
}

class SharedCdx : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.file("T.CDX");
    auto c = CdxFile::create(fs(), path_);
    ASSERT_TRUE(c.ok()) << c.status().toString();
    std::vector<Entry> base;
    for (uint32_t i = 1; i <= 500; ++i) base.push_back({keyOf(99, i), i});
    ASSERT_TRUE((*c)->addTag("A", "a", 8, base).ok());
    ASSERT_TRUE((*c)->addTag("B", "b", 8, base).ok());
  }
  std::unique_ptr<CdxFile> open(bool ro = false) {
    auto c = CdxFile::open(fs(), path_, ro);
    EXPECT_TRUE(c.ok()) << c.status().toString();
    return c.ok() ? std::move(*c) : nullptr;
  }

  std::vector<Entry> scanAll(CdxFile& c, int tag) {
    std::vector<Entry> out;
    Status st = c.scan(tag, [&](const Entry& e) {
      out.push_back(e);
      return true;
    });
    EXPECT_TRUE(st.ok()) << st.toString();
    return out;
  }

  void expectSound(CdxFile& c) {
    std::vector<std::string> probs;
    ASSERT_TRUE(c.check(&probs).ok());
    EXPECT_TRUE(probs.empty()) << probs.size() << " problems, first: " << probs.front();
  }

  testkit::ScratchDir dir_;
  std::string path_;
};

TEST_F(SharedCdx, ConcurrentWriterProcessesLoseNothing) {
  constexpr int kWriters = 3;
  constexpr uint32_t kEach = 600;
  testkit::Pipe go;
  std::vector<testkit::Rival> writers;
  for (int w = 1; w <= kWriters; ++w)
    writers.push_back(
        testkit::startRival("insertWhenTold", {path_, std::to_string(w), std::to_string(kEach), go.token()}));
  for (int w = 1; w <= kWriters; ++w) go.send('g');  // all writers start together
  for (testkit::Rival& r : writers) EXPECT_EQ(testkit::join(r), 0);
  auto c = open();
  expectSound(*c);
  for (int tag = 0; tag < 2; ++tag) {
    auto all = scanAll(*c, tag);
    EXPECT_EQ(all.size(), 500 + kWriters * kEach);
    std::set<uint32_t> recs;
    for (const auto& e : all) recs.insert(e.recno);
    for (int w = 1; w <= kWriters; ++w)
      for (uint32_t i = 0; i < kEach; ++i) EXPECT_TRUE(recs.count(w * 100000 + i)) << w << "/" << i;
  }
}

// Writers killed at random instants; fewer under Wine, where each costs a slow process start.
#if defined(_WIN32)
constexpr int kKilledWriters = 8;
#else
constexpr int kKilledWriters = 20;
#endif

TEST_F(SharedCdx, WriterKilledAtAnyInstantLeavesASoundTree) {
  std::mt19937 rng(20261211);
  for (int run = 0; run < kKilledWriters; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    testkit::Pipe ack;
    const uint32_t writer = 10 + run;
    testkit::Rival rival = testkit::startRival("insertUntilKilled", {path_, std::to_string(writer), ack.token()});
    ack.closeSending();  // a writer that stops early ends the waiting below
    // Let it get going, then kill it in the middle of whatever it is writing.
    size_t want = 5 + rng() % 60, got = 0;
    while (got < want) {
      ASSERT_EQ(ack.wait(), 'x');
      ++got;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));  // vary the instant, not a synchronisation
    testkit::kill(rival);
    auto c = open();
    expectSound(*c);
    // Every acknowledged insert is there; the writer's inserts form an unbroken run.
    for (int tag = 0; tag < 2; ++tag) {
      std::set<uint32_t> recs;
      for (const auto& e : scanAll(*c, tag))
        if (e.recno / 100000 == writer) recs.insert(e.recno % 100000);
      ASSERT_GE(recs.size(), got);
      EXPECT_EQ(*recs.rbegin() + 1, recs.size()) << "tag " << tag;
    }
    if (HasFailure()) return;
  }
}

TEST_F(SharedCdx, ReaderWalkingWhileAnotherProcessWritesSeesOrderedKeys) {
  testkit::Pipe go;
  testkit::Rival writer = testkit::startRival("insertThenRemoveHalf", {path_, go.token()});
  ASSERT_EQ(go.wait(), 'g');
  auto c = open(true);
  int walks = 0;
  bool childDone = false;
  while (!childDone || walks < 2) {
    // Walk by value, one call per step, so the writer changes the tree between any two steps.
    auto e = c->first(0);
    ASSERT_TRUE(e.ok()) << e.status().toString();
    std::optional<Entry> prev;
    size_t steps = 0;
    while (e.ok() && e->has_value()) {
      if (prev) {
        ASSERT_LT(detail::compareEntry(prev->key, prev->recno, (*e)->key, (*e)->recno), 0) << "step " << steps;
      }
      prev = **e;
      ++steps;
      e = c->next(0, *prev);
      ASSERT_TRUE(e.ok()) << e.status().toString();
    }
    ASSERT_GE(steps, 500u);
    std::vector<Entry> all = scanAll(*c, 0);
    for (size_t i = 1; i < all.size(); ++i)
      ASSERT_LT(detail::compareEntry(all[i - 1].key, all[i - 1].recno, all[i].key, all[i].recno), 0);
    ++walks;
    if (!childDone && !testkit::running(writer)) childDone = true;
  }
  EXPECT_EQ(testkit::join(writer), 0);
  expectSound(*c);
  EXPECT_EQ(scanAll(*c, 0).size(), 500u + 750u);
}

// A writer keeps the leaves it wrote and patches them for its next change. Another process
// changing the same leaves in between (inserting beside its entries, removing them again, splitting
// the pages) must make it work on the pages as they are now: after every change both tags hold
// exactly what the two writers put there, nothing the other one removed and nothing lost.
TEST_F(SharedCdx, LeavesKeptForPatchingFollowAnotherProcessChangingThem) {
  testkit::Pipe toRival, toParent;
  testkit::Rival rival = testkit::startRival("changeNeighboursOnRequest", {path_, toRival.token(), toParent.token()});
  struct Stop {
    testkit::Pipe& pipe;
    testkit::Rival& rival;
    ~Stop() {
      pipe.send('q');
      testkit::join(rival);
    }
  } stop{toRival, rival};
  auto c = open();
  struct Less {
    bool operator()(const Entry& a, const Entry& b) const {
      return detail::compareEntry(a.key, a.recno, b.key, b.recno) < 0;
    }
  };
  std::vector<Entry> start = scanAll(*c, 0);
  std::set<Entry, Less> model(start.begin(), start.end());
  std::mt19937 rng(20261213);
  std::vector<uint32_t> mine, theirs;
  uint32_t nextMine = 0, nextTheirs = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (mine.empty() || rng() % 4 != 0) {
      const std::string k = neighbourKey(0, nextMine);
      ASSERT_TRUE(c->apply({{0, std::nullopt, k, 100000 + nextMine}, {1, std::nullopt, k, 100000 + nextMine}}).ok());
      model.insert({k, 100000 + nextMine});
      mine.push_back(nextMine++);
    } else {
      const uint32_t i = mine[rng() % mine.size()];
      mine.erase(std::find(mine.begin(), mine.end(), i));
      const std::string k = neighbourKey(0, i);
      ASSERT_TRUE(c->apply({{0, k, std::nullopt, 100000 + i}, {1, k, std::nullopt, 100000 + i}}).ok());
      model.erase({k, 100000 + i});
    }
    const bool remove = !theirs.empty() && rng() % 3 == 0;
    toRival.send(remove ? 'r' : 'i');
    ASSERT_EQ(toParent.wait(), 'd');
    if (remove) {
      model.erase({neighbourKey(1, theirs.back()), 200000 + theirs.back()});
      theirs.pop_back();
    } else {
      model.insert({neighbourKey(1, nextTheirs), 200000 + nextTheirs});
      theirs.push_back(nextTheirs++);
    }
    if (round % 10 == 9) {
      for (int tag = 0; tag < 2; ++tag) {
        ASSERT_EQ(scanAll(*c, tag), std::vector<Entry>(model.begin(), model.end())) << "tag " << tag;
      }
    }
  }
  expectSound(*c);
}

TEST_F(SharedCdx, TwoHandlesInOneProcessSeeEachOthersChanges) {
  auto a = open(), b = open();
  for (uint32_t i = 0; i < 300; ++i) {
    CdxFile& w = i % 2 ? *a : *b;
    CdxFile& r = i % 2 ? *b : *a;
    ASSERT_TRUE(insertRange(w, 5, i, i + 1));
    auto found = r.lowerBound(0, keyOf(5, i), 500000 + i);
    ASSERT_TRUE(found.ok() && found->has_value());
    ASSERT_EQ((*found)->recno, 500000 + i);
  }
  expectSound(*a);
  EXPECT_EQ(scanAll(*b, 1).size(), 800u);
}

// A reader on a local disk looks at the index's change counter through a view of the file's first
// page. Another process creating the index anew under it must neither pull that page away (the
// reader would die of a bus error) nor leave the reader answering from the old tree afterwards.
TEST_F(SharedCdx, AReaderSurvivesAndFollowsAnotherProcessCreatingTheIndexAnew) {
  auto r = open();
  ASSERT_TRUE(r);
  testkit::Pipe go;
  testkit::Rival rival = testkit::startRival("recreateWhenTold", {path_, "150", go.token()});
  go.send('g');
  size_t reads = 0;
  while (testkit::running(rival) || reads == 0) {
    auto e = r->first(0);
    // Between a new file and its tag there is no tag 0; otherwise the tag holds entries.
    if (e.ok()) {
      ASSERT_TRUE(e->has_value());
    } else {
      ASSERT_EQ(e.status().code(), Status::Code::kInvalidArgument) << e.status().toString();
    }
    ++reads;
  }
  ASSERT_EQ(testkit::join(rival), 0);
  auto last = r->first(0);
  ASSERT_TRUE(last.ok() && last->has_value()) << last.status().toString();
  EXPECT_EQ((*last)->recno, 150u);
  expectSound(*r);
}

}  // namespace
}  // namespace zentor::dbf::cdx
