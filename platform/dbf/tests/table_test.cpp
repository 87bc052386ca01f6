// The table object on files of its own making: layout, fields, navigation, locks, memos, tags.
#include "dbf/table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <utility>

#include "base/strings.h"
#include "dbf/codepage.h"
#include "dbf/collation.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/forwardfs.h"
#include "testkit/scratch_dir.h"

namespace zentor::dbf {
namespace {

using testkit::ScratchDir;

const std::vector<FieldDef> kFields = {
    {"NR", 'N', 6, 0},    {"NAME", 'C', 20, 0}, {"BETRAG", 'N', 9, 2},
    {"DATUM", 'D', 8, 0}, {"AKTIV", 'L', 1, 0}, {"NOTIZ", 'M', 10, 0},
};

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { session_.setDefaultDirectory(dir_.path()); }

  std::unique_ptr<Table> make(const std::string& name = "T", const std::vector<FieldDef>& fields = kFields,
                              bool shared = true) {
    Status st = Table::create(session_, name, fields, true);
    EXPECT_TRUE(st.ok()) << st.toString();
    return open(name, shared);
  }
  std::unique_ptr<Table> open(const std::string& name = "T", bool shared = true) {
    OpenOptions o;
    o.shared = shared;
    auto t = Table::open(session_, name, o);
    EXPECT_TRUE(t.ok()) << t.status().toString();
    return t.ok() ? std::move(*t) : nullptr;
  }
  static void add(Table& t, int nr, const std::string& name, double betrag = 0) {
    ASSERT_TRUE(t.append().ok());
    ASSERT_TRUE(t.put("NR", nr).ok());
    ASSERT_TRUE(t.put("NAME", name).ok());
    ASSERT_TRUE(t.put("BETRAG", betrag).ok());
    ASSERT_TRUE(t.commit().ok());
  }
  static std::vector<uint32_t> walk(Table& t) {
    std::vector<uint32_t> out;
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.recno());
    return out;
  }

  ScratchDir dir_;
  Session session_;
};

TEST_F(TableTest, CreatedFilesHaveTheLayoutOtherEnginesExpect) {
  auto t = make();
  ASSERT_TRUE(t);
  t->close();
  auto h = testkit::readFileBytes(dir_.file("T.DBF"));
  const size_t headerLen = 32 + 32 * kFields.size() + 2;
  ASSERT_EQ(h.size(), headerLen + 1);
  EXPECT_EQ(h[0], 0xF5);  // with memo file
  Date today = Date::today();
  EXPECT_EQ(h[1], today.year() - 1900);
  EXPECT_EQ(h[2], today.month());
  EXPECT_EQ(h[3], today.day());
  EXPECT_EQ(h[4] | h[5] << 8 | h[6] << 16 | h[7] << 24, 0);
  EXPECT_EQ(size_t(h[8] | h[9] << 8), headerLen);
  EXPECT_EQ(h[10] | h[11] << 8, 1 + 6 + 20 + 9 + 8 + 1 + 10);
  EXPECT_EQ(h[28], 0);     // no structural index yet
  EXPECT_EQ(h[29], 0x02);  // code page 850
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&h[32]), 3), std::string("NR\0", 3));
  EXPECT_EQ(h[32 + 11], 'N');
  EXPECT_EQ(h[32 + 16], 6);
  EXPECT_EQ(h[64 + 32 * 1 + 11], 'N');
  EXPECT_EQ(h[64 + 32 * 1 + 17], 2);  // BETRAG decimals
  EXPECT_EQ(h[headerLen - 2], 0x0D);
  EXPECT_EQ(h[headerLen - 1], 0x00);
  EXPECT_EQ(h[headerLen], 0x1A);

  auto m = testkit::readFileBytes(dir_.file("T.FPT"));
  ASSERT_EQ(m.size(), 512u);
  EXPECT_EQ((m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]), 8);  // next free block
  EXPECT_EQ((m[4] << 24 | m[5] << 16 | m[6] << 8 | m[7]), 64);

  t = open();
  Status tagged = t->createTag("NR", "str(NR,6)");
  ASSERT_TRUE(tagged.ok()) << tagged.toString();
  t->close();
  h = testkit::readFileBytes(dir_.file("T.DBF"));
  EXPECT_EQ(h[28] & 1, 1);
  EXPECT_EQ(h[0], 0xF5);
  // Replacing the table drops the index that described the old records.
  ASSERT_TRUE(std::filesystem::exists(dir_.file("T.CDX")));
  ASSERT_TRUE(Table::create(session_, "T", kFields, true).ok());
  EXPECT_FALSE(std::filesystem::exists(dir_.file("T.CDX")));

  ASSERT_TRUE(Table::create(session_, "PLAIN", {{"A", 'C', 300, 0}}).ok());
  h = testkit::readFileBytes(dir_.file("PLAIN.DBF"));
  EXPECT_EQ(h[0], 0x03);
  EXPECT_EQ(h[32 + 16] | h[32 + 17] << 8, 300);  // wide text: high byte in the decimals byte
  EXPECT_FALSE(std::filesystem::exists(dir_.file("PLAIN.FPT")));
}

TEST_F(TableTest, CreateRefusesBadDefinitionsAndExistingFiles) {
  struct Case {
    std::vector<FieldDef> fields;
  } cases[] = {
      {{}},
      {{{"", 'C', 5, 0}}},
      {{{"ELEVENCHARSX", 'C', 5, 0}}},
      {{{"1ABC", 'C', 5, 0}}},
      {{{"A", 'X', 5, 0}}},
      {{{"A", 'C', 0, 0}}},
      {{{"A", 'N', 21, 0}}},
      {{{"A", 'N', 5, 4}}},
      {{{"A", 'C', 5, 0}, {"a", 'N', 5, 0}}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Table::create(session_, "BAD", c.fields).code(), Status::Code::kInvalidArgument);
  ASSERT_TRUE(Table::create(session_, "T", kFields).ok());
  EXPECT_FALSE(Table::create(session_, "T", kFields).ok());
  EXPECT_TRUE(Table::create(session_, "T", kFields, true).ok());
  // A table open elsewhere is never truncated under its user.
  auto t = open();
  add(*t, 1, "x");
  EXPECT_TRUE(Table::create(session_, "T", kFields, true).isLocked());
  EXPECT_EQ(t->recCount(), 1u);
}

TEST_F(TableTest, FieldsStoreAsTheFormatSays) {
  auto t = make();
  ASSERT_TRUE(t->append().ok());
  struct Case {
    const char* field;
    Value in;
    std::string stored;  // code page 850 bytes
    Value out;
  } cases[] = {
      {"NR", Value(42), "    42", Value(42.0)},
      {"NR", Value(-7), "    -7", Value(-7.0)},
      {"NR", Value(), "      ", Value(0.0)},
      {"BETRAG", Value(1.005), "     1.01", Value(1.01)},
      {"BETRAG", Value(-2.5), "    -2.50", Value(-2.5)},
      {"BETRAG", Value(999999.99), "999999.99", Value(999999.99)},
      {"NAME", Value("Müller & Söhne"), std::string("M\x81ller & S\x94hne      "), Value("Müller & Söhne      ")},
      {"NAME", Value("abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrst", Value("abcdefghijklmnopqrst")},
      {"DATUM", Value(Date::fromYmd(2025, 3, 3)), "20250303", Value(Date::fromYmd(2025, 3, 3))},
      {"DATUM", Value(Date()), "        ", Value(Date())},
      {"AKTIV", Value::logical(true), "T", Value::logical(true)},
      {"AKTIV", Value::logical(false), "F", Value::logical(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ASSERT_TRUE(t->put(c.field, c.in).ok());
    EXPECT_EQ(std::string(t->rawField(t->fieldIndex(c.field))), c.stored);
    EXPECT_EQ(t->get(c.field), c.out);
    ASSERT_TRUE(t->commit().ok());
    ASSERT_TRUE(t->skip(0).ok());  // from disk again
    EXPECT_EQ(std::string(t->rawField(t->fieldIndex(c.field))), c.stored);
  }
  EXPECT_EQ(t->put("BETRAG", 1234567.0).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(t->put("NR", Value("text")).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(t->put("NOSUCH", 1).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(t->getString("NAME").size(), 20u);
  EXPECT_EQ(t->fieldIndex("betrag"), 2);
}

// Numbers as other programs leave them in a numeric field: signs, blanks on either side, a
// point without digits on one side, more digits than a double holds exactly, an exponent, and
// text that only begins as a number. Each reads as the longest number it begins with.
TEST_F(TableTest, NumericFieldsReadWhatOtherProgramsWrote) {
  const struct Case {
    const char* raw;
    double value;
  } cases[] = {
      {"42", 42.0},
      {"   -7", -7.0},
      {"  +3.25", 3.25},
      {"0.1", 0.1},
      {"1.005   ", 1.005},
      {"-0.50", -0.5},
      {"  -0.00", -0.0},
      {".5", 0.5},
      {"-.25", -0.25},
      {"5.", 5.0},
      {"999999999999.999", 999999999999.999},
      {"123456789012345", 123456789012345.0},
      {"1234567890123456789", 1234567890123456789.0},
      {"0.0000000000000001", 0.0000000000000001},
      {"1e3", 1000.0},
      {"12abc", 12.0},
      {"1.2.3", 1.2},
      {"-", 0.0},
      {".", 0.0},
      {"abc", 0.0},
      {"", 0.0},
  };
  const std::vector<FieldDef> fields = {{"NR", 'N', 4, 0}, {"WERT", 'N', 20, 3}};
  {
    auto t = make("NUM", fields);
    for (size_t i = 0; i < std::size(cases); ++i) {
      ASSERT_TRUE(t->append().ok());
      ASSERT_TRUE(t->put("NR", static_cast<int>(i)).ok());
      ASSERT_TRUE(t->commit().ok());
    }
    ASSERT_TRUE(t->close().ok());
  }
  // The texts go into the file as they are, behind the table's back.
  const std::string path = dir_.file("NUM.DBF");
  std::string bytes = testkit::readFile(path);
  const size_t headerLen = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const size_t recordLen = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string raw = cases[i].raw;
    raw.resize(20, ' ');
    bytes.replace(headerLen + i * recordLen + 1 + 4, 20, raw);
  }
  testkit::writeFile(path, bytes);
  auto t = open("NUM");
  ASSERT_TRUE(t);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].raw);
    ASSERT_TRUE(t->go(static_cast<uint32_t>(i + 1)).ok());
    const Value v = t->get("WERT");
    ASSERT_TRUE(v.isNumeric());
    EXPECT_EQ(v.number(), cases[i].value);
    EXPECT_EQ(std::signbit(v.number()), std::signbit(cases[i].value));
  }
}

TEST_F(TableTest, NavigationFollowsDbaseRules) {
  auto t = make();
  for (int i = 1; i <= 5; ++i) add(*t, i, "N" + std::to_string(i));
  ASSERT_TRUE(t->go(2).ok());
  ASSERT_TRUE(t->lock());
  ASSERT_TRUE(t->deleteRecord().ok());
  ASSERT_TRUE(t->go(5).ok());
  ASSERT_TRUE(t->lock());
  ASSERT_TRUE(t->deleteRecord().ok());
  t->unlock();

  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3, 4}));
  session_.setDeletedHidden(false);
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
  session_.setDeletedHidden(true);

  // End of file: record number count+1, blank fields; skipping on stays there.
  ASSERT_TRUE(t->goBottom().ok());
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->skip().ok());
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->recno(), 6u);
  EXPECT_EQ(t->getNumber("NR"), 0);
  EXPECT_EQ(t->getString("NAME"), std::string(20, ' '));
  ASSERT_TRUE(t->skip().ok());
  EXPECT_TRUE(t->eof());
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_EQ(t->recno(), 4u);

  // Beginning of file: stays on the first visible record with bof set.
  ASSERT_TRUE(t->goTop().ok());
  ASSERT_TRUE(t->skip(-1).ok());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);
  ASSERT_TRUE(t->skip(2).ok());
  EXPECT_FALSE(t->bof());
  EXPECT_EQ(t->recno(), 4u);
  ASSERT_TRUE(t->skip(-5).ok());
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->recno(), 1u);

  // go reaches any record; out of range is end of file.
  ASSERT_TRUE(t->go(2).ok());
  EXPECT_TRUE(t->deleted());
  ASSERT_TRUE(t->go(99).ok());
  EXPECT_TRUE(t->eof());

  // Filter as a predicate and as an expression.
  t->setFilter([](const Table& x) { return x.getNumber("NR") > 2; }, "NR > 2");
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{3, 4}));
  ASSERT_TRUE(t->setFilter("NR < 4").ok());
  EXPECT_EQ(walk(*t), (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(*t->count(), 2u);
  EXPECT_FALSE(t->setFilter("NR +").ok());
  t->clearFilter();

  // Empty table: top is end and beginning at once.
  auto e = make("EMPTY");
  EXPECT_TRUE(e->eof());
  EXPECT_TRUE(e->bof());
  EXPECT_EQ(e->recno(), 1u);
}

TEST_F(TableTest, EveryMoveSeesWhatAnotherHandleWrote) {
  auto a = make();
  auto b = open();
  add(*a, 1, "alt");
  ASSERT_TRUE(b->goTop().ok());
  EXPECT_EQ(b->getString("NAME").substr(0, 3), "alt");
  ASSERT_TRUE(a->lock());
  ASSERT_TRUE(a->put("NAME", "neu").ok());
  ASSERT_TRUE(a->commit().ok());
  ASSERT_TRUE(b->skip(0).ok());
  EXPECT_EQ(b->getString("NAME").substr(0, 3), "neu");
  add(*a, 2, "zwei");
  EXPECT_EQ(b->recCount(), 2u);
  ASSERT_TRUE(b->skip().ok());
  EXPECT_EQ(b->recno(), 2u);
}

TEST_F(TableTest, LocksBelongToTheTableObject) {
  auto a = make();
  for (int i = 1; i <= 3; ++i) add(*a, i, "x");
  auto b = open();
  ASSERT_TRUE(a->lockRecord(1));
  EXPECT_FALSE(b->lockRecord(1));
  EXPECT_TRUE(b->lockRecord(2));
  // A new lock releases the object's other locks.
  ASSERT_TRUE(a->lockRecord(3));
  EXPECT_EQ(a->lockedRecords(), std::vector<uint32_t>{3});
  EXPECT_TRUE(b->lockRecord(1));
  EXPECT_FALSE(b->isLocked(2));
  // Closing one object keeps the other's locks.
  auto c = open();
  c->close();
  EXPECT_FALSE(a->lockRecord(1));
  // Append leaves the new record locked and nothing else.
  ASSERT_TRUE(a->append().ok());
  EXPECT_EQ(a->lockedRecords(), std::vector<uint32_t>{4});
  EXPECT_FALSE(b->lockRecord(4));
  // Changing an unlocked record of a shared table is refused.
  ASSERT_TRUE(b->go(3).ok());
  EXPECT_TRUE(b->put("NAME", "y").isLocked());
  EXPECT_TRUE(b->deleteRecord().isLocked());
  a->close();
  ASSERT_TRUE(b->go(4).ok());
  EXPECT_TRUE(b->lock());
  // lock() re-reads the record: a change made before the lock is seen.
  auto d = open();
  ASSERT_TRUE(d->go(4).ok());
  ASSERT_TRUE(b->put("NAME", "von b").ok());
  ASSERT_TRUE(b->unlock().ok());
  ASSERT_TRUE(d->lock());
  EXPECT_EQ(d->getString("NAME").substr(0, 5), "von b");
}

// An appended record stays marked deleted until its first write, so other stations never see it
// blank and a killed appender leaves no live blank record. Locking it again after the append (the
// old "append blank, then lock" habit) must not count as that write.
TEST_F(TableTest, AnAppendedRecordShowsOnlyWithItsFieldsEvenWhenLockedAgain) {
  auto a = make();
  add(*a, 1, "eins");
  auto b = open();
  ASSERT_TRUE(a->append().ok());
  const uint32_t n = a->recno();
  ASSERT_TRUE(a->lock());
  EXPECT_EQ(a->lockedRecords(), std::vector<uint32_t>{n});
  EXPECT_FALSE(a->deleted());
  ASSERT_TRUE(b->go(n).ok());
  EXPECT_TRUE(b->deleted()) << "the blank record went live before its fields";
  ASSERT_TRUE(a->put("NR", 2).ok());
  ASSERT_TRUE(a->lockRecord(n));
  ASSERT_TRUE(b->go(n).ok());
  EXPECT_TRUE(b->deleted()) << "a half-filled record went live";
  ASSERT_TRUE(a->put("NAME", "zwei").ok());
  ASSERT_TRUE(a->commit().ok());
  ASSERT_TRUE(b->go(n).ok());
  EXPECT_FALSE(b->deleted());
  EXPECT_EQ(b->get("NR").number(), 2);
  EXPECT_EQ(b->getString("NAME").substr(0, 4), "zwei");
}

// Runs `beforeLock` once, just before the next attempt at a one-byte exclusive lock that does not
// wait (a record lock), when armed; passes everything else on.
class LockHookFileSystem final : public testkit::ForwardingFileSystem {
 public:
  std::function<void()> beforeLock;

 protected:
  std::unique_ptr<File> wrap(std::unique_ptr<File> f) override {
    struct Hooked final : testkit::ForwardingFile {
      Hooked(LockHookFileSystem& fs, std::unique_ptr<File> f) : ForwardingFile(std::move(f)), fs(fs) {}
      Status lock(uint64_t off, uint64_t len, LockType type, bool wait) override {
        if (len == 1 && type == LockType::kExclusive && !wait && fs.beforeLock) std::exchange(fs.beforeLock, {})();
        return ForwardingFile::lock(off, len, type, wait);
      }
      LockHookFileSystem& fs;
    };
    return std::make_unique<Hooked>(*this, std::move(f));
  }
};

// A station opening the table looks for a blank record an appender was killed before writing.
// The appender may write it and let go of its lock just between that station's look and its
// lock: the record is then a finished one, and must stay.
TEST_F(TableTest, AnOpenNeverCutsARecordItsAppenderFinishesMeanwhile) {
  auto a = make();
  add(*a, 1, "eins");
  ASSERT_TRUE(a->append().ok());
  const uint32_t n = a->recno();
  ASSERT_TRUE(a->put("NR", 2).ok() && a->put("NAME", "zwei").ok());
  LockHookFileSystem fs;
  fs.beforeLock = [&] {
    EXPECT_TRUE(a->commit().ok());
    EXPECT_TRUE(a->unlock().ok());
  };
  Session other(fs);
  other.setDefaultDirectory(dir_.path());
  auto b = Table::open(other, "T");
  ASSERT_TRUE(b.ok()) << b.status().toString();
  EXPECT_FALSE(fs.beforeLock) << "the open tried no record lock";
  EXPECT_EQ((*b)->recCount(), n);
  ASSERT_TRUE((*b)->go(n).ok());
  EXPECT_FALSE((*b)->deleted());
  EXPECT_EQ((*b)->getString("NAME").substr(0, 4), "zwei");
}

// A station reads records out of a mapping of the file. The last record may be cut off under it
// (a dead appender's, by a station opening the table): going there must find no record, not the
// zeros the mapping shows in its place.
TEST_F(TableTest, ARecordCutOffUnderAReaderIsGoneForIt) {
  auto a = make();
  for (int i = 1; i <= 3; ++i) add(*a, i, "r" + std::to_string(i));
  auto b = open();
  EXPECT_EQ(walk(*b), (std::vector<uint32_t>{1, 2, 3}));
  a->close();
  auto raw = session_.fs().open(dir_.file("T.DBF"), {});
  ASSERT_TRUE(raw.ok());
  uint64_t size = 0;
  ASSERT_TRUE((*raw)->size(&size).ok());
  const uint64_t recordLen = 1 + 6 + 20 + 9 + 8 + 1 + 10;
  ASSERT_TRUE((*raw)->truncate(size - 1 - recordLen).ok());
  ASSERT_TRUE(b->go(3).ok());
  EXPECT_TRUE(b->eof());
  ASSERT_TRUE(b->go(2).ok());
  EXPECT_EQ(b->getString("NAME").substr(0, 2), "r2");
}

// A table opened alone counts its appends without asking the file for its size each time; the
// count must stay right across a pack and an append the disk refused.
TEST_F(TableTest, AppendsToATableOpenedAloneKeepTheirNumbersThroughPackAndFailures) {
  testkit::FaultFileSystem fs;
  Session alone(fs);
  alone.setDefaultDirectory(dir_.path());
  ASSERT_TRUE(Table::create(alone, "T", kFields, true).ok());
  auto opened = Table::open(alone, "T", OpenOptions{false, false});
  ASSERT_TRUE(opened.ok());
  Table& t = **opened;
  for (int i = 1; i <= 3; ++i) add(t, i, "n" + std::to_string(i));
  ASSERT_TRUE(t.go(2).ok());
  ASSERT_TRUE(t.deleteRecord().ok());
  ASSERT_TRUE(t.pack().ok());
  add(t, 4, "n4");
  EXPECT_EQ(t.recno(), 3u);
  for (int kind : {0, 1, 2}) {
    fs.armWrite(1, static_cast<testkit::FaultFileSystem::Fault>(kind));
    EXPECT_FALSE(t.append().ok());
    fs.disarm();
  }
  add(t, 5, "n5");
  EXPECT_EQ(t.recno(), 4u);
  t.close();
  auto b = open();
  ASSERT_TRUE(b);
  std::vector<int> seen;
  for (b->goTop(); !b->eof(); b->skip()) seen.push_back(static_cast<int>(b->getNumber("NR")));
  EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(b->recCount(), 4u);
}

TEST_F(TableTest, ExclusiveAndSharedOpensExcludeEachOther) {
  make()->close();
  auto s = open("T", true);
  auto x = Table::open(session_, "T", OpenOptions{false, false});
  EXPECT_TRUE(x.status().isLocked());
  s->close();
  auto x2 = open("T", false);
  ASSERT_TRUE(x2);
  EXPECT_TRUE(Table::open(session_, "T").status().isLocked());
  EXPECT_TRUE(Table::open(session_, "NOSUCH").status().isNotFound());
}

TEST_F(TableTest, ReadOnlyTablesRefuseEveryChange) {
  auto w = make();
  add(*w, 1, "eins");
  w->close();
  auto t = Table::open(session_, "T", OpenOptions{true, true});
  ASSERT_TRUE(t.ok());
  EXPECT_TRUE((*t)->readOnly());
  EXPECT_EQ((*t)->append().code(), Status::Code::kReadOnly);
  EXPECT_EQ((*t)->put("NR", 2).code(), Status::Code::kReadOnly);
  EXPECT_EQ((*t)->deleteRecord().code(), Status::Code::kReadOnly);
  EXPECT_EQ((*t)->createTag("NR", "str(NR,6)").code(), Status::Code::kReadOnly);
  EXPECT_FALSE((*t)->lock());
  EXPECT_EQ((*t)->getNumber("NR"), 1);
}

TEST_F(TableTest, HeaderCountFollowsTheFile) {
  auto t = make();
  for (int i = 1; i <= 3; ++i) add(*t, i, "x");
  auto h = testkit::readFileBytes(dir_.file("T.DBF"));
  EXPECT_EQ(h[4], 3);
  // Another engine left the header behind: commit sets it from the file size.
  h[4] = 1;
  testkit::writeFileBytes(dir_.file("T.DBF"), h);
  EXPECT_EQ(t->recCount(), 3u);
  ASSERT_TRUE(t->go(1).ok());
  ASSERT_TRUE(t->lock());
  ASSERT_TRUE(t->commit().ok());
  EXPECT_EQ(testkit::readFileBytes(dir_.file("T.DBF"))[4], 3);
  EXPECT_EQ(t->lastUpdate(), Date::today());
}

TEST_F(TableTest, MemosAreWrittenAtTheEndAndNeverReused) {
  auto t = make();
  ASSERT_TRUE(t->append().ok());
  ASSERT_TRUE(t->put("NOTIZ", "Erste Fassung mit Ümläuten").ok());
  EXPECT_EQ(t->get("NOTIZ").text(), "Erste Fassung mit Ümläuten");  // before the write, too
  ASSERT_TRUE(t->commit().ok());
  EXPECT_EQ(std::string(t->rawField(5)), "         8");
  std::string longText(1000, 'x');
  ASSERT_TRUE(t->put("NOTIZ", longText).ok());
  ASSERT_TRUE(t->commit().ok());
  EXPECT_EQ(std::string(t->rawField(5)), "         9");
  ASSERT_TRUE(t->put("NOTIZ", "kurz").ok());
  ASSERT_TRUE(t->commit().ok());
  EXPECT_EQ(std::string(t->rawField(5)), "        25");  // 9 + ceil(1008/64)
  ASSERT_TRUE(t->skip(0).ok());
  EXPECT_EQ(t->get("NOTIZ").text(), "kurz");
  ASSERT_TRUE(t->put("NOTIZ", "").ok());
  ASSERT_TRUE(t->commit().ok());
  EXPECT_EQ(std::string(t->rawField(5)), std::string(10, ' '));
  EXPECT_EQ(t->get("NOTIZ").text(), "");
  auto m = testkit::readFileBytes(dir_.file("T.FPT"));
  EXPECT_EQ(m.size(), 26u * 64);
  EXPECT_EQ((m[0] << 24 | m[1] << 16 | m[2] << 8 | m[3]), 26);
  // The text is stored in code page 850.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&m[8 * 64 + 8]), 26), std::string("Erste Fassung mit \x9Aml\x84uten"));
  EXPECT_TRUE(t->check().empty());
}

TEST_F(TableTest, ObserversHearMovesAndOneRefreshAfterNestedSuspends) {
  struct Recorder : TableObserver {
    std::vector<std::string> events;
    void tableMoved(Table&) override { events.push_back("moved"); }
    void recordChanged(Table&) override { events.push_back("changed"); }
    void tableRefreshed(Table&) override { events.push_back("refreshed"); }
    void tableClosing(Table&) override { events.push_back("closing"); }
  } r;
  auto t = make();
  add(*t, 1, "a");
  t->addObserver(&r);
  t->goTop();
  t->suspendNotify();
  t->suspendNotify();
  t->skip();
  t->resumeNotify();
  t->goTop();
  t->resumeNotify();
  t->lock();
  t->put("NR", 2);
  t->close();
  EXPECT_EQ(r.events, (std::vector<std::string>{"moved", "refreshed", "changed", "changed", "closing"}));
}

// Counts the syncs asked of each file (by file name), passing everything to the real file system.
class SyncCountingFs : public FileSystem {
 public:
  Result<std::unique_ptr<File>> open(const std::string& path, const FileOpenOptions& opts) override {
    auto f = base_.open(path, opts);
    if (!f.ok()) return f.status();
    return std::unique_ptr<File>(new Counting(std::move(*f), &syncs[path.substr(path.find_last_of('/') + 1)]));
  }
  bool exists(const std::string& path) override { return base_.exists(path); }
  Status remove(const std::string& path) override { return base_.remove(path); }
  Status rename(const std::string& from, const std::string& to) override { return base_.rename(from, to); }
  Result<std::vector<std::string>> list(const std::string& dir) override { return base_.list(dir); }
  Status makeDirectory(const std::string& path) override { return base_.makeDirectory(path); }

  std::map<std::string, int> syncs;

 private:
  class Counting : public File {
   public:
    Counting(std::unique_ptr<File> f, int* n) : File(f->path()), f_(std::move(f)), n_(n) {}
    Status read(uint64_t off, void* buf, size_t n, size_t* got) override { return f_->read(off, buf, n, got); }
    Status write(uint64_t off, const void* buf, size_t n) override { return f_->write(off, buf, n); }
    Status size(uint64_t* out) override { return f_->size(out); }
    Status truncate(uint64_t size) override { return f_->truncate(size); }
    Status sync() override {
      ++*n_;
      return f_->sync();
    }
    Status lock(uint64_t off, uint64_t len, LockType type, bool wait) override {
      return f_->lock(off, len, type, wait);
    }
    Status unlock(uint64_t off, uint64_t len) override { return f_->unlock(off, len); }

   private:
    std::unique_ptr<File> f_;
    int* n_;
  };
  FileSystem& base_ = FileSystem::defaultFileSystem();
};

// Durability per commit for the program's single changes; one sync per table for a bulk run,
// whenever its tables close and however runs nest, and none where the session wants none.
TEST_F(TableTest, ABulkRunSyncsEachTableOnceInsteadOfEveryCommit) {
  struct Case {
    const char* what;
    bool syncOnCommit;
    std::function<void(Session&, Table& a, Table& b)> run;
    std::map<std::string, int> syncs;  // of A.DBF, A.FPT, B.DBF
  };
  auto commits = [](Table& t, int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(t.append().ok());
      ASSERT_TRUE(t.put("NR", i).ok());
      ASSERT_TRUE(t.put("NOTIZ", "Notiz " + std::to_string(i)).ok());
      ASSERT_TRUE(t.commit().ok());
    }
  };
  const std::vector<Case> cases = {
      {"no run: every commit",
       true,
       [&](Session&, Table& a, Table&) { commits(a, 3); },
       {{"A.DBF", 3}, {"A.FPT", 3}, {"B.DBF", 0}}},
      {"a run: once at its end",
       true,
       [&](Session& s, Table& a, Table& b) {
         BulkRun run(s);
         commits(a, 3);
         commits(b, 2);
         EXPECT_TRUE(run.finish().ok());
       },
       {{"A.DBF", 1}, {"A.FPT", 1}, {"B.DBF", 1}}},
      {"a table closed in the run: at its close",
       true,
       [&](Session& s, Table& a, Table& b) {
         BulkRun run(s);
         commits(a, 3);
         commits(b, 2);
         EXPECT_TRUE(b.close().ok());
         EXPECT_TRUE(run.finish().ok());
       },
       {{"A.DBF", 1}, {"A.FPT", 1}, {"B.DBF", 1}}},
      {"nested runs: at the outer end",
       true,
       [&](Session& s, Table& a, Table&) {
         BulkRun outer(s);
         {
           BulkRun inner(s);
           commits(a, 2);
         }
         EXPECT_TRUE(s.inBulk());
         commits(a, 1);
       },
       {{"A.DBF", 1}, {"A.FPT", 1}, {"B.DBF", 0}}},
      {"syncOnCommit off: never",
       false,
       [&](Session& s, Table& a, Table&) {
         BulkRun run(s);
         commits(a, 3);
       },
       {{"A.DBF", 0}, {"A.FPT", 0}, {"B.DBF", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SyncCountingFs fs;
    {
      Session s(fs);
      s.setDefaultDirectory(dir_.path());
      s.setSyncOnCommit(c.syncOnCommit);
      ASSERT_TRUE(Table::create(s, "A", {{"NR", 'N', 4, 0}, {"NOTIZ", 'M', 10, 0}}, true).ok());
      ASSERT_TRUE(Table::create(s, "B", {{"NR", 'N', 4, 0}, {"NOTIZ", 'M', 10, 0}}, true).ok());
      auto a = Table::open(s, "A");
      auto b = Table::open(s, "B");
      ASSERT_TRUE(a.ok() && b.ok());
      for (auto& [name, n] : fs.syncs) n = 0;  // open handles count into these
      c.run(s, **a, **b);
      EXPECT_FALSE(s.inBulk());
      EXPECT_EQ(fs.syncs["A.DBF"], c.syncs.at("A.DBF"));
      EXPECT_EQ(fs.syncs["A.FPT"], c.syncs.at("A.FPT"));
      EXPECT_EQ(fs.syncs["B.DBF"], c.syncs.at("B.DBF"));
    }
    std::filesystem::remove(dir_.file("A.DBF"));
    std::filesystem::remove(dir_.file("A.FPT"));
    std::filesystem::remove(dir_.file("B.DBF"));
    std::filesystem::remove(dir_.file("B.FPT"));
  }
}

TEST_F(TableTest, SessionFindsFilesInAnyCaseAlongTheSearchPath) {
  ScratchDir other;
  ASSERT_TRUE(Table::create(session_, other.file("kunden.dbf"), {{"A", 'C', 1, 0}}).ok());
  ASSERT_TRUE(Table::create(session_, "ZWEI", {{"A", 'C', 1, 0}}).ok());
  session_.setSearchPath({other.path() + "/"});
  // The file in the expected directory, under a name that opens it: its own spelling where names
  // are case-sensitive, any spelling where they are not (Windows).
  const auto names = [](const std::string& found, const std::string& file) {
    return base::upperAscii(found) == base::upperAscii(file) && FileSystem::defaultFileSystem().open(found, {}).ok();
  };
  EXPECT_PRED2(names, session_.findFile("KUNDEN.DBF"), other.file("kunden.dbf"));
  EXPECT_PRED2(names, session_.findFile("zwei.dbf"), dir_.file("ZWEI.DBF"));
  EXPECT_PRED2(names, session_.findFile(other.file("KUNDEN.DBF")), other.file("kunden.dbf"));
  EXPECT_EQ(session_.findFile("nichts.dbf"), "");
  EXPECT_EQ(session_.pathForNewFile("NEU.DBF"), dir_.file("NEU.DBF"));
  auto t = Table::open(session_, "Kunden");
  ASSERT_TRUE(t.ok()) << t.status().toString();
  EXPECT_EQ((*t)->alias(), "KUNDEN");
  EXPECT_EQ(session_.openTables().size(), 1u);
  session_.closeAll();
  EXPECT_FALSE((*t)->isOpen());
}

// ---- tags ----

class TagTest : public TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    t_ = make();
    // Names chosen to exercise the German order: umlauts beside their base letters.
    const char* names[] = {"Zander", "Öhler", "Ober", "Adler", "Ärger", "Bauer", "adam", "Müller", "Mueller", "Ulm"};
    int nr = 1;
    for (const char* n : names) {
      add(*t_, nr, n, nr * 1.5);
      ++nr;
    }
    ASSERT_TRUE(t_->createTag("NR", "str(NR,6)").ok());
    ASSERT_TRUE(t_->createTag("NAME", "upper(NAME)").ok());
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (t_->goTop(); !t_->eof(); t_->skip()) {
      std::string s = t_->getString("NAME");
      out.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
    }
    return out;
  }
  std::unique_ptr<Table> t_;
};

TEST_F(TagTest, TagOrderSeekScopeAndRelation) {
  EXPECT_EQ(t_->currentTag(), "NAME");  // the tag just created controls
  EXPECT_EQ(names(), (std::vector<std::string>{"adam", "Adler", "Ärger", "Bauer", "Mueller", "Müller", "Ober", "Öhler",
                                               "Ulm", "Zander"}));
  ASSERT_TRUE(t_->selectTag("nr").ok());
  EXPECT_EQ(walk(*t_), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  ASSERT_TRUE(t_->selectTag("NAME").ok());

  // Exact and soft seeks.
  struct Case {
    const char* key;
    bool soft;
    bool found;
    uint32_t recno;  // 11 = end of file
  } cases[] = {
      {"MÜ", false, true, 8},   {"MUELLER", true, true, 9}, {"MUF", false, false, 11}, {"MUF", true, false, 8},
      {"ZZZ", true, false, 11}, {"", false, true, 7},       {"A", true, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(t_->seek(c.key, c.soft).ok());
    EXPECT_EQ(t_->found(), c.found);
    EXPECT_EQ(t_->recno(), c.recno);
    EXPECT_EQ(t_->eof(), c.recno == 11);
  }

  // Scope: only names from M to O.
  ASSERT_TRUE(t_->setScope("M", "O").ok());
  EXPECT_EQ(names(), (std::vector<std::string>{"Mueller", "Müller", "Ober"}));
  ASSERT_TRUE(t_->goBottom().ok());
  EXPECT_EQ(t_->recno(), 3u);
  ASSERT_TRUE(t_->seek("A", true).ok());
  EXPECT_FALSE(t_->found());
  EXPECT_EQ(t_->recno(), 9u);
  ASSERT_TRUE(t_->seek("Z", true).ok());
  EXPECT_TRUE(t_->eof());
  t_->clearScope();

  // Relation: the child follows the parent's key.
  ASSERT_TRUE(Table::create(session_, "POS", {{"NR", 'N', 6, 0}, {"TXT", 'C', 10, 0}}).ok());
  auto pos = open("POS");
  for (auto [nr, txt] : std::vector<std::pair<int, const char*>>{{3, "a"}, {1, "b"}, {3, "c"}, {2, "d"}}) {
    ASSERT_TRUE(pos->append().ok());
    pos->put("NR", nr);
    pos->put("TXT", txt);
  }
  ASSERT_TRUE(pos->commit().ok());
  ASSERT_TRUE(pos->createTag("NR", "str(NR,6)").ok());
  ASSERT_TRUE(t_->selectTag("NR").ok());
  ASSERT_TRUE(t_->setRelation(*pos, "str(NR,6)").ok());
  std::map<uint32_t, std::vector<uint32_t>> children;
  for (t_->goTop(); !t_->eof(); t_->skip()) children[t_->recno()] = walk(*pos);
  EXPECT_EQ(children[1], std::vector<uint32_t>{2});
  EXPECT_EQ(children[3], (std::vector<uint32_t>{1, 3}));
  EXPECT_EQ(children[4], std::vector<uint32_t>{});
  EXPECT_TRUE(pos->eof());  // the parent is at end of file
  t_->clearRelations();
  EXPECT_EQ(walk(*pos).size(), 4u);
}

TEST_F(TagTest, KeyChangesDeletesAndAppendsKeepTagsInStep) {
  ASSERT_TRUE(t_->go(1).ok());
  ASSERT_TRUE(t_->lock());
  ASSERT_TRUE(t_->put("NAME", "Aaron").ok());
  ASSERT_TRUE(t_->commit().ok());
  // The record moved in the order; skipping continues from its new place.
  ASSERT_TRUE(t_->skip().ok());
  EXPECT_EQ(t_->recno(), 7u);  // adam
  ASSERT_TRUE(t_->go(4).ok());
  ASSERT_TRUE(t_->lock());
  ASSERT_TRUE(t_->deleteRecord().ok());
  ASSERT_TRUE(t_->seek("ADLER", false).ok());
  EXPECT_FALSE(t_->found());  // deleted records are invisible to seeks
  session_.setDeletedHidden(false);
  ASSERT_TRUE(t_->seek("ADLER", false).ok());
  EXPECT_TRUE(t_->found());
  session_.setDeletedHidden(true);
  ASSERT_TRUE(t_->append().ok());
  EXPECT_TRUE(t_->check().empty());  // the blank record has its keys at once
  ASSERT_TRUE(t_->put("NAME", "Neu").ok());
  ASSERT_TRUE(t_->put("NR", 99).ok());
  // A move writes the changed buffer.
  ASSERT_TRUE(t_->goTop().ok());
  ASSERT_TRUE(t_->seek("NEU", false).ok());
  EXPECT_EQ(t_->recno(), 11u);
  EXPECT_EQ(t_->check(), std::vector<std::string>{});
  EXPECT_FALSE(t_->selectTag("NOSUCH").ok());
}

TEST_F(TagTest, ThousandsOfRecordsBuildDeepTreesThatStaySound) {
  auto big = make("BIG");
  ASSERT_TRUE(big->createTag("NR", "str(NR,6)").ok());
  ASSERT_TRUE(big->createTag("NAME", "upper(NAME)+str(BETRAG,9,2)").ok());
  const int n = 4000;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(big->append().ok());
    int nr = (i * 7919) % n;
    big->put("NR", nr);
    big->put("NAME", "Kunde " + std::to_string(nr % 613));
    big->put("BETRAG", nr / 4.0);
  }
  ASSERT_TRUE(big->commit().ok());
  // Change a third of the keys, delete a tenth.
  for (uint32_t r = 1; r <= n; r += 3) {
    ASSERT_TRUE(big->go(r).ok());
    ASSERT_TRUE(big->lock());
    big->put("NAME", "Geändert " + std::to_string(r));
    if (r % 10 == 1) big->deleteRecord();
  }
  ASSERT_TRUE(big->unlock().ok());
  EXPECT_EQ(big->check(), std::vector<std::string>{});
  ASSERT_TRUE(big->selectTag("NR").ok());
  std::vector<double> nrs;
  session_.setDeletedHidden(false);
  for (big->goTop(); !big->eof(); big->skip()) nrs.push_back(big->getNumber("NR"));
  ASSERT_EQ(nrs.size(), size_t(n));
  EXPECT_TRUE(std::is_sorted(nrs.begin(), nrs.end()));
  ASSERT_TRUE(big->selectTag("NAME").ok());
  std::string prev;
  size_t count = 0;
  for (big->goTop(); !big->eof(); big->skip(), ++count) {
    std::string k = upperCp850(fromUtf8(big->getString("NAME"), CodePage::kCp850));
    EXPECT_LE(collateCompare(prev, k), 0);
    prev = k;
  }
  EXPECT_EQ(count, size_t(n));
  big->close();
  EXPECT_EQ(checkTableFile(session_, "BIG"), std::vector<std::string>{});
}

TEST_F(TagTest, PackZapAppendFromAndCopyTo) {
  // Memos on some records, then delete every other record and pack.
  for (uint32_t r = 1; r <= 10; ++r) {
    ASSERT_TRUE(t_->go(r).ok());
    ASSERT_TRUE(t_->lock());
    t_->put("NOTIZ", "Notiz " + std::to_string(r) + std::string(r * 20, '.'));
    if (r % 2 == 0) t_->deleteRecord();
  }
  t_->unlock();
  ASSERT_TRUE(t_->copyTo(dir_.file("KOPIE")).ok());              // deleted hidden: five records
  EXPECT_EQ(t_->pack().code(), Status::Code::kInvalidArgument);  // needs exclusive use
  t_->close();
  auto x = open("T", false);
  ASSERT_TRUE(x->attachIndex(dir_.file("T.CDX")).ok());
  uint64_t before = testkit::readFileBytes(dir_.file("T.FPT")).size();
  ASSERT_TRUE(x->pack().ok());
  EXPECT_EQ(x->recCount(), 5u);
  EXPECT_LT(testkit::readFileBytes(dir_.file("T.FPT")).size(), before);
  session_.setDeletedHidden(false);
  for (uint32_t r = 1; r <= 5; ++r) {
    ASSERT_TRUE(x->go(r).ok());
    EXPECT_FALSE(x->deleted());
    int orig = 2 * static_cast<int>(r) - 1;
    EXPECT_EQ(x->get("NOTIZ").text(), "Notiz " + std::to_string(orig) + std::string(orig * 20, '.'));
  }
  EXPECT_EQ(x->check(), std::vector<std::string>{});

  auto copy = open("KOPIE");
  EXPECT_EQ(copy->recCount(), 5u);
  ASSERT_TRUE(copy->goTop().ok());
  EXPECT_EQ(copy->get("NOTIZ").text().substr(0, 8), "Notiz 7.");  // in NAME order: "adam" first
  copy->close();

  // Append from a table of another structure: fields by name, text cut, numbers re-formatted.
  ASSERT_TRUE(
      Table::create(session_, "SRC", {{"NAME", 'C', 30, 0}, {"BETRAG", 'N', 12, 4}, {"FREMD", 'C', 3, 0}}).ok());
  auto src = open("SRC");
  ASSERT_TRUE(src->append().ok());
  src->put("NAME", "Ein sehr langer Name über dreißig Zeichen");
  src->put("BETRAG", 12.3456);
  ASSERT_TRUE(src->append().ok());
  src->put("NAME", "Gelöscht");
  src->deleteRecord();
  src->close();
  session_.setDeletedHidden(true);
  {
    auto s = x->appendFrom("SRC");
    ASSERT_TRUE(s.ok()) << s.toString();
  }
  EXPECT_EQ(x->recCount(), 6u);
  ASSERT_TRUE(x->go(6).ok());
  EXPECT_EQ(x->getString("NAME"), "Ein sehr langer Name");
  EXPECT_EQ(std::string(x->rawField(2)), "    12.35");
  EXPECT_EQ(x->check(), std::vector<std::string>{});

  ASSERT_TRUE(x->zap().ok());
  EXPECT_EQ(x->recCount(), 0u);
  EXPECT_TRUE(x->eof());
  EXPECT_EQ(testkit::readFileBytes(dir_.file("T.FPT")).size(), 512u);
  EXPECT_EQ(x->check(), std::vector<std::string>{});
}

// Keys of the common expression shapes are taken from the record's bytes without evaluating the
// expression; they must be exactly what the expression gives, for every byte a character field
// can hold and for numbers stored in any way another program may have written them.
TEST_F(TableTest, KeysTakenFromTheRecordEqualTheExpressionsValue) {
  auto t = make("K", {{"NR", 'N', 6, 0}, {"NAME", 'C', 8, 0}});
  ASSERT_TRUE(t);
  std::vector<std::string> texts;  // every code-page-850 byte, eight to a record
  for (int b = 0; b < 256; b += 8) {
    std::string raw;
    for (int i = b; i < b + 8; ++i) raw += static_cast<char>(i);
    texts.push_back(raw);
  }
  const std::vector<std::string> numbers = {"     7", "    -7", "000007", "7     ", "      ", "    -0", "     0",
                                            "  1.50", "-00001", "   1 2", "999999", "-99999", "    00", "  - 5 "};
  const size_t n = std::max(texts.size(), numbers.size());
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(t->append().ok());
    ASSERT_TRUE(t->commit().ok());
  }
  ASSERT_TRUE(t->close().ok());
  {
    auto bytes = testkit::readFileBytes(dir_.file("K.DBF"));
    const size_t header = bytes[8] | bytes[9] << 8, length = bytes[10] | bytes[11] << 8;
    for (size_t i = 0; i < n; ++i) {
      unsigned char* rec = bytes.data() + header + i * length;
      std::memcpy(rec + 1, numbers[i % numbers.size()].data(), 6);
      std::memcpy(rec + 7, texts[i % texts.size()].data(), 8);
    }
    testkit::writeFileBytes(dir_.file("K.DBF"), bytes);
  }
  t = open("K", false);
  ASSERT_TRUE(t);
  const std::vector<std::string> expressions = {"str(NR,6)", "STR( nr , 6, 0 )", "upper(NAME)", "NAME", "str(NR,7)"};
  for (const std::string& e : expressions) {
    SCOPED_TRACE(e);
    const std::string tag = "T" + std::to_string(&e - expressions.data());
    ASSERT_TRUE(t->createTag(tag, e).ok());
    auto compiled = Expression::compile(e, t->resolver());
    ASSERT_TRUE(compiled.ok());
    auto expected = [&] {
      Value v = compiled->evaluate();
      return v.isCharacter() ? fromUtf8(v.text(), CodePage::kCp850) : std::string();
    };
    // Built with the tag, then kept by the change of a record.
    for (int pass = 0; pass < 2; ++pass) {
      size_t seen = 0;
      for (t->goTop(); !t->eof(); t->skip(), ++seen) {
        std::string want = expected();
        want.resize(t->currentKey().size(), ' ');
        EXPECT_EQ(t->currentKey(), want) << "record " << t->recno();
      }
      EXPECT_EQ(seen, n);
      ASSERT_TRUE(t->go(3).ok());
      ASSERT_TRUE(t->put("NR", -4).ok());
      ASSERT_TRUE(t->put("NAME", "äöü ßé").ok());
      ASSERT_TRUE(t->commit().ok());
    }
  }
  EXPECT_EQ(t->check(), std::vector<std::string>{});
}

TEST_F(TagTest, CreateTagReportsProgressAndRefusesBadKeys) {
  std::vector<uint32_t> seen;
  ASSERT_TRUE(t_->createTag("DAT", "dtos(DATUM)", [&](uint32_t r, uint32_t n) {
                  EXPECT_EQ(n, 10u);
                  seen.push_back(r);
                }).ok());
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(t_->createTag("X", "NR +").ok());
  EXPECT_FALSE(t_->createTag("", "NAME").ok());
  EXPECT_EQ(t_->tags().size(), 3u);
  std::vector<uint32_t> again;
  ASSERT_TRUE(t_->reindex([&](uint32_t r, uint32_t) { again.push_back(r); }).ok());
  EXPECT_EQ(again.size(), 30u);
  EXPECT_TRUE(t_->check().empty());
}

}  // namespace
}  // namespace zentor::dbf
