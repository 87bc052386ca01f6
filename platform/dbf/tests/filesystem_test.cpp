// The system's file system (POSIX or Windows): byte-range locks per handle, share locks, errors
// that name the file.
#include "dbf/filesystem.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

FileSystem& fs() { return FileSystem::defaultFileSystem(); }

std::unique_ptr<File> openFile(const std::string& path, FileOpenOptions o = {}) {
  o.create = true;
  auto f = fs().open(path, o);
  EXPECT_TRUE(f.ok()) << f.status().toString();
  return f.ok() ? std::move(*f) : nullptr;
}

// What the system says about a missing file, after the path.
#if defined(_WIN32)
constexpr const char* kMissingReason = "(Windows error 2)";
#else
constexpr const char* kMissingReason = "No such file";
#endif

constexpr uint64_t kRivalByte = 0x7FFFFFFE - 6;

// Another process on the file: it must find kRivalByte locked ('0' on the pipe), then waits for
// it. Exits 0 when the wait was granted. Arguments: the file, the pipe.
ZENTOR_RIVAL(waitForTheLockedByte) {
  testkit::Pipe ready(args.at(1));
  auto f = fs().open(args.at(0), {});
  if (!f.ok()) {
    ready.send('x');
    return 1;
  }
  const bool refused = (*f)->lock(kRivalByte, 1, LockType::kExclusive, false).isLocked();
  ready.send(refused ? '0' : '2');
  if (!refused) return 2;
  return (*f)->lock(kRivalByte, 1, LockType::kExclusive, true).ok() ? 0 : 4;
}

// Another process writing into the head of a file: writes `text` at offset 4 and exits.
// Arguments: the file, the text.
ZENTOR_RIVAL(writeIntoTheHead) {
  auto f = fs().open(args.at(0), {});
  if (!f.ok()) return 1;
  return (*f)->write(4, args.at(1).data(), args.at(1).size()).ok() ? 0 : 2;
}

TEST(SystemFileSystem, ReadsWritesAndReportsShortReadsOnlyAtTheEnd) {
  ScratchDir dir;
  auto f = openFile(dir.file("a"));
  ASSERT_TRUE(f->write(0, "hello world", 11).ok());
  char buf[32];
  size_t got = 0;
  ASSERT_TRUE(f->read(6, buf, 20, &got).ok());
  EXPECT_EQ(std::string(buf, got), "world");
  ASSERT_TRUE(f->write(20, "x", 1).ok());  // a hole reads as zeros
  uint64_t size = 0;
  ASSERT_TRUE(f->size(&size).ok());
  EXPECT_EQ(size, 21u);
  ASSERT_TRUE(f->truncate(5).ok());
  ASSERT_TRUE(f->size(&size).ok());
  EXPECT_EQ(size, 5u);
  EXPECT_TRUE(f->sync().ok());
}

TEST(SystemFileSystem, ByteRangeLocksBelongToTheHandle) {
  ScratchDir dir;
  auto a = openFile(dir.file("t"));
  auto b = openFile(dir.file("t"));
  auto c = openFile(dir.file("t"));
  ASSERT_TRUE(a->lock(0x7FFFFFFE - 5, 1, LockType::kExclusive, false).ok());
  EXPECT_TRUE(b->lock(0x7FFFFFFE - 5, 1, LockType::kExclusive, false).isLocked());
  EXPECT_TRUE(b->lock(kRivalByte, 1, LockType::kExclusive, false).ok());
  // Shared locks coexist; an exclusive one is refused beside them.
  ASSERT_TRUE(a->lock(100, 1, LockType::kShared, false).ok());
  ASSERT_TRUE(b->lock(100, 1, LockType::kShared, false).ok());
  EXPECT_TRUE(c->lock(100, 1, LockType::kExclusive, false).isLocked());
  // Closing one handle leaves the other handles' locks alone (classic POSIX locks would not).
  c.reset();
  EXPECT_TRUE(openFile(dir.file("t"))->lock(0x7FFFFFFE - 5, 1, LockType::kExclusive, false).isLocked());
  ASSERT_TRUE(a->unlock(0x7FFFFFFE - 5, 1).ok());
  EXPECT_TRUE(b->lock(0x7FFFFFFE - 5, 1, LockType::kExclusive, false).ok());
  // The lock excludes another process, and a waiting lock is granted when the holder lets go.
  testkit::Pipe ready;
  testkit::Rival rival = testkit::startRival("waitForTheLockedByte", {dir.file("t"), ready.token()});
  const char said = ready.wait();
  EXPECT_EQ(said, '0') << "the other process was not refused the byte";
  ASSERT_TRUE(b->unlock(kRivalByte, 1).ok());
  EXPECT_EQ(testkit::join(rival), 0);
}

TEST(SystemFileSystem, ShareLocksOfOpenExcludeLikeExclusiveUse) {
  ScratchDir dir;
  FileOpenOptions shared, exclusive;
  shared.share = FileOpenOptions::Share::kShared;
  exclusive.share = FileOpenOptions::Share::kExclusive;
  auto s1 = openFile(dir.file("t"), shared);
  auto s2 = openFile(dir.file("t"), shared);
  auto x = fs().open(dir.file("t"), exclusive);
  EXPECT_TRUE(x.status().isLocked());
  EXPECT_NE(x.status().message().find(dir.file("t")), std::string::npos);
  s1.reset();
  s2.reset();
  auto x2 = openFile(dir.file("t"), exclusive);
  ASSERT_TRUE(x2);
  EXPECT_TRUE(fs().open(dir.file("t"), shared).status().isLocked());
}

TEST(SystemFileSystem, ErrorsNameThePathAndTheReason) {
  ScratchDir dir;
  auto missing = fs().open(dir.file("nope"), {});
  ASSERT_TRUE(missing.status().isNotFound());
  EXPECT_NE(missing.status().message().find(dir.file("nope")), std::string::npos);
  EXPECT_NE(missing.status().message().find(kMissingReason), std::string::npos) << missing.status().message();
  EXPECT_TRUE(fs().remove(dir.file("nope")).isNotFound());
  EXPECT_TRUE(fs().rename(dir.file("nope"), dir.file("b")).isNotFound());
  FileOpenOptions ro;
  ro.readOnly = true;
  openFile(dir.file("r"));
  auto r = fs().open(dir.file("r"), ro);
  ASSERT_TRUE(r.ok());
  Status st = (*r)->write(0, "x", 1);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find(dir.file("r")), std::string::npos);
}

TEST(SystemFileSystem, DirectoriesListRenameAndRemove) {
  ScratchDir dir;
  ASSERT_TRUE(fs().makeDirectory(dir.file("sub")).ok());
  EXPECT_TRUE(fs().makeDirectory(dir.file("sub")).ok());
  openFile(dir.file("sub/A.DBF"));
  openFile(dir.file("sub/b.cdx"));
  ASSERT_TRUE(fs().rename(dir.file("sub/b.cdx"), dir.file("sub/B.CDX")).ok());
  auto names = fs().list(dir.file("sub"));
  ASSERT_TRUE(names.ok());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"A.DBF", "B.CDX"}));
  EXPECT_TRUE(fs().exists(dir.file("sub/A.DBF")));
  ASSERT_TRUE(fs().remove(dir.file("sub/A.DBF")).ok());
  EXPECT_FALSE(fs().exists(dir.file("sub/A.DBF")));
  EXPECT_TRUE(fs().list(dir.file("none")).status().isNotFound());
}

// The view of a file's head is read without a system call in place of the file, so it must show
// what another handle or process wrote the moment the write is done. Where the file system cannot
// promise that there is no view, and the caller reads the file.
TEST(SystemFileSystem, AViewOfTheHeadShowsOtherWritersAtOnce) {
  ScratchDir dir;
  auto a = openFile(dir.file("h"));
  ASSERT_TRUE(a->write(0, std::string(600, '.').data(), 600).ok());
  auto reader = openFile(dir.file("h"));
  EXPECT_EQ(reader->viewHead(601), nullptr) << "a view longer than the file";
  const volatile uint8_t* view = reader->viewHead(512);
  if (!view) GTEST_SKIP() << "no view of files on this file system";
  EXPECT_EQ(reader->viewHead(512), view);
  auto text = [&](size_t off, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>(view[off + i]);
    return s;
  };
  EXPECT_EQ(text(4, 8), "........");
  ASSERT_TRUE(a->write(4, "ABCD", 4).ok());
  EXPECT_EQ(text(4, 8), "ABCD....");
  testkit::Rival rival = testkit::startRival("writeIntoTheHead", {dir.file("h"), "rival!"});
  ASSERT_EQ(testkit::join(rival), 0);
  EXPECT_EQ(text(4, 8), "rival!..");
  // Cut and grown again above the view: still the file's bytes.
  ASSERT_TRUE(a->truncate(520).ok());
  ASSERT_TRUE(a->write(0, "zz", 2).ok());
  EXPECT_EQ(text(0, 6), "zz..ri");
}

// Another program may rebuild a file we hold a view of and cut it to nothing first: the look at
// the view then fails like a short read, and the process lives on.
TEST(SystemFileSystem, AViewOfAFileCutBelowItFailsInsteadOfEndingTheProcess) {
  ScratchDir dir;
  auto a = openFile(dir.file("h"));
  ASSERT_TRUE(a->write(0, std::string(600, 'x').data(), 600).ok());
  auto reader = openFile(dir.file("h"));
  if (!reader->viewHead(512)) GTEST_SKIP() << "no view of files on this file system";
  char b[8] = {};
  ASSERT_TRUE(reader->readView(4, b, sizeof b));
  EXPECT_EQ(std::string(b, sizeof b), "xxxxxxxx");
  EXPECT_FALSE(reader->readView(508, b, sizeof b)) << "beyond the view";
  ASSERT_TRUE(a->truncate(0).ok());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(reader->readView(4, b, sizeof b)) << "round " << i;
  ASSERT_TRUE(a->write(0, std::string(600, 'y').data(), 600).ok());
  ASSERT_TRUE(reader->readView(4, b, sizeof b)) << "the file has its bytes again";
  EXPECT_EQ(std::string(b, sizeof b), "yyyyyyyy");
}

// Records are copied out of a mapping of the whole file in place of a read: it must follow the
// file as others grow it, cut it and write into it, and say so where it has no bytes to give.
TEST(SystemFileSystem, TheMappedFileFollowsGrowthCutsAndOtherWriters) {
  ScratchDir dir;
  auto a = openFile(dir.file("m"));
  ASSERT_TRUE(a->write(0, std::string(100, 'a').data(), 100).ok());
  auto reader = openFile(dir.file("m"));
  char b[8] = {};
  if (!reader->readMapped(0, b, sizeof b)) GTEST_SKIP() << "no mapping of files on this file system";
  EXPECT_EQ(std::string(b, sizeof b), "aaaaaaaa");
  EXPECT_FALSE(reader->readMapped(96, b, sizeof b)) << "past the end";
  // Grown far past what was mapped, by another handle and by another process.
  const std::string big(3 << 20, 'g');
  ASSERT_TRUE(a->write(100, big.data(), big.size()).ok());
  ASSERT_TRUE(reader->readMapped(100 + big.size() - 8, b, sizeof b));
  EXPECT_EQ(std::string(b, sizeof b), "gggggggg");
  testkit::Rival rival = testkit::startRival("writeIntoTheHead", {dir.file("m"), "rival!"});
  ASSERT_EQ(testkit::join(rival), 0);
  ASSERT_TRUE(reader->readMapped(4, b, sizeof b));
  EXPECT_EQ(std::string(b, sizeof b), "rival!aa");
  // Cut by another handle: pages wholly gone fail, the bytes still in the file stay readable.
  ASSERT_TRUE(a->truncate(50).ok());
  EXPECT_FALSE(reader->readMapped(1 << 20, b, sizeof b));
  EXPECT_FALSE(reader->readMapped(100 + big.size() - 8, b, sizeof b));
  ASSERT_TRUE(reader->readMapped(40, b, sizeof b));
  EXPECT_EQ(std::string(b, sizeof b), "aaaaaaaa");
}

}  // namespace
}  // namespace zentor::dbf
