// The shared small functions: lock waiting, record counts, the sales years and the text helpers.
#include "data/functions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/tables.h"
#include "testkit/company/scratch_company.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/rival.h"

namespace zentor::data {
namespace {

using testkit::Pipe;
using testkit::ScratchCompany;
using testkit::SelectiveFaultFileSystem;

// TOKEN counts fields from 1; a field number of 0, a negative one or one beyond the last gives
// empty text, as does an empty field between delimiters, e.g. "a,b,,d" gives "" for field 3 and
// "d" for field 4. Fields are not trimmed ("a b").
TEST(Token, Fields) {
  struct Case {
    const char* text;
    int n;
    char delimiter;
    const char* expected;
  };
  const Case cases[] = {
      {"a,b,,d", 1, ',', "a"},  {"a,b,,d", 2, ',', "b"}, {"a,b,,d", 3, ',', ""}, {"a,b,,d", 4, ',', "d"},
      {"a,b,,d", 5, ',', ""},   {"x", 1, ',', "x"},      {"x", 2, ',', ""},      {"a/b", 2, '/', "b"},
      {"a/b", 2, ',', ""},      {"", 1, ',', ""},        {",", 2, ',', ""},      {"a,", 2, ',', ""},
      {"a b,c", 1, ',', "a b"}, {"a,b", 0, ',', ""},     {"a,b", -1, ',', ""},   {"Grün;Weiß", 2, ';', "Weiß"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TOKEN(c.text, c.n, c.delimiter), c.expected) << '"' << c.text << "\" field " << c.n;
  EXPECT_EQ(TOKEN("a,b", 2), "b") << "comma by default";
}

// Empty pieces inside the text are kept but a final empty or blank piece is dropped: "a;;b;" gives
// a, "", b and "a;  " gives only a. Blank text gives no elements, leading blanks of a piece stay
// (" b"), and an empty delimiter returns the whole text as one element.
TEST(String2Array, Fields) {
  struct Case {
    const char* text;
    const char* delimiter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a;;b;", ";", {"a", "", "b"}},
      {"", ";", {}},
      {"a", ";", {"a"}},
      {";", ";", {""}},
      {"a;  ", ";", {"a"}},
      {"a; b", ";", {"a", " b"}},
      {" a ;b", ";", {" a ", "b"}},
      {"a,b;c", ",", {"a", "b;c"}},
      {"1<>2<>", "<>", {"1", "2"}},
      {"a;b", "", {"a;b"}},
      {"   ", ";", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(STRING2ARRAY(c.text, c.delimiter), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(STRING2ARRAY("x;y"), (std::vector<std::string>{"x", "y"})) << "semicolon by default";
}

// Only ".T." in either letter case counts as true; any blank before or after it, or any other
// text, gives false.
TEST(ChkLogic, OnlyExactlyTrue) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{".T.", true}, {".t.", true}, {" .T.", false}, {".T. ", false}, {".F.", false},
                        {"T", false},  {"", false},   {".Y.", false},  {"..T", false},  {".TT.", false}};
  for (const Case& c : cases) EXPECT_EQ(CHKLOGIC(c.text), c.expected) << '"' << c.text << '"';
}

TEST(MyTransform, EmptyValuesGiveEmptyTextOthersArePictureFormattedAndTrimmed) {
  struct Case {
    const char* what;
    dbf::Value value;
    const char* picture;
    const char* expected;
  };
  const Case cases[] = {
      {"zero", dbf::Value(0), "999", ""},
      {"zero, any picture", dbf::Value(0.0), "9,999.99", ""},
      {"zero, no picture", dbf::Value(0), "", ""},
      {"empty text", dbf::Value(""), "!!!", ""},
      {"blank text", dbf::Value("   "), "XXX", ""},
      {"empty date", dbf::Value(dbf::Date()), "", ""},
      {"false", dbf::Value::logical(false), "", ""},
      {"nil", dbf::Value(), "999", ""},
      {"number right-aligned, trimmed", dbf::Value(42), "99999", "42"},
      {"German separators", dbf::Value(1234.5), "9,999.99", "1.234,50"},
      {"negative", dbf::Value(-5), "9999", "-5"},
      {"does not fit", dbf::Value(12345), "999", "***"},
      {"text upper-cased", dbf::Value("abc"), "!!!", "ABC"},
      {"text padded, then trimmed", dbf::Value(" ab"), "XXXXXX", "ab"},
      {"date", dbf::Value(dbf::Date::fromYmd(2025, 3, 3)), "", "03.03.2025"},
  };
  for (const Case& c : cases) EXPECT_EQ(MYTRANSFORM(c.value, c.picture), c.expected) << c.what;
}

// Any path gets the AGR field layout, so the same layout stands in for other table names below;
// the first `deleted` records are marked deleted, so a count shows whether deleted records are
// included.
void makeTable(ScratchCompany& in, const std::string& path, int records, int deleted) {
  ASSERT_TRUE(dbf::Table::create(in.session, path, tableDef("AGR").fields).ok());
  auto t = dbf::Table::open(in.session, path);
  ASSERT_TRUE(t.ok());
  for (int i = 1; i <= records; ++i) {
    ASSERT_TRUE(t.value()->append().ok());
    ASSERT_TRUE(t.value()->put("AGRNR", i).ok());
    if (i <= deleted) {
      ASSERT_TRUE(t.value()->deleteRecord().ok());
    }
    ASSERT_TRUE(t.value()->commit().ok());
  }
}

TEST(GetRecCount, CountsDeletedRecordsAndResolvesNames) {
  ScratchCompany in;
  makeTable(in, in.dataDir + "AGR.DBF", 10, 3);
  makeTable(in, in.programDir + "KGR.DBF", 2, 0);
  makeTable(in, in.programDir + "MWS.DBF", 4, 0);
  makeTable(in, in.dataDir + "MWS.DBF", 5, 0);
  makeTable(in, in.dataDir + "ums2024.dbf", 6, 1);
  struct Case {
    std::string name;
    uint32_t expected;
  };
  // MWS exists with 4 records in the program directory and 5 in the data directory, so 4 proves
  // the program directory is searched first; a table with no file anywhere counts 0 with an ok
  // status.
  const Case cases[] = {
      {"AGR", 10},                 // deleted records count
      {in.programDir + "KGR", 2},  // customer tables by full path
      {in.dataDir + "KGR", 0},     // not there
      {"MWS", 4},                  // the program directory wins
      {"UMS2024", 6},              // any letter case
      {"LND", 0},                  // no file at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = GETRECCOUNT(in.env(), c.name);
    ASSERT_TRUE(n.ok()) << n.status().toString();
    EXPECT_EQ(n.value(), c.expected);
  }

  // A table another station holds exclusively is no empty table: the count says it could not look.
  auto held = dbf::Table::open(in.session, in.dataDir + "AGR.DBF", dbf::OpenOptions{false, false});
  ASSERT_TRUE(held.ok());
  // held must still be open at this call; the failure is a lock status, not a count of zero.
  const auto n = GETRECCOUNT(in.env(), "AGR");
  ASSERT_FALSE(n.ok());
  EXPECT_TRUE(n.status().isLocked()) << n.status().toString();
}

// Only names of the form UMS plus four digits with the DBF extension, in either case, and only in
// the data directory count; index files, five digits, a bare UMS.DBF, a prefixed name and the
// program directory's file are all ignored. The order is not fixed, hence the sort.
TEST(GetUmsArr, YearsOfTheSalesTablesOfTheDataDirectory) {
  ScratchCompany in;
  for (const char* f :
       {"UMS2024.DBF", "ums2025.dbf", "UMS2023.CDX", "UMS20261.DBF", "UMS.DBF", "ART.DBF", "XUMS2020.DBF"})
    testkit::writeFile(in.dataDir + f, "");
  testkit::writeFile(in.programDir + "UMS2019.DBF", "");
  auto years = GETUMSARR(in.env());
  std::sort(years.begin(), years.end());
  EXPECT_EQ(years, (std::vector<std::string>{"2024", "2025"}));

  // A data directory without any sales table gives an empty list.
  ScratchCompany empty;
  EXPECT_TRUE(GETUMSARR(empty.env()).empty());
}

// A rival workstation holds article record 1 locked until it is told to let go. Arguments: the
// program and data directories, then the tokens of the pipes locked, release, released and quit.
ZENTOR_RIVAL(holdArticleOne) {
  // The child and the test signal by single characters: L once record 1 is locked, R to release, U
  // once unlocked, and any character on quit to end.
  Pipe locked(args.at(2)), release(args.at(3)), released(args.at(4)), quit(args.at(5));
  dbf::Session s;
  testkit::setUpSession(s, args.at(0), args.at(1));
  DBART art(Env{&s, args.at(0), args.at(1), args.at(0)});
  // goTop positions on record 1, the only article oneArticle writes; exit code 1 tells the parent
  // the lock was never taken.
  if (!art.ok() || !art->goTop().ok() || !art->lock()) return 1;
  locked.send('L');
  // Any character other than R ends the child at once with the lock still held.
  if (release.wait() == 'R') {
    if (!art->unlock().ok()) return 3;
    released.send('U');
    quit.wait();
  }
  return 0;
}

// The constructor starts holdArticleOne and blocks until it reports its lock; release() takes the
// lock back in mid-test, and finish() ends the child and returns its exit code.
class LockHolder {
 public:
  explicit LockHolder(ScratchCompany& in) {
    rival_ = testkit::startRival("holdArticleOne", {in.programDir, in.dataDir, locked_.token(), release_.token(),
                                                    released_.token(), exit_.token()});
    ok_ = locked_.wait() == 'L';
  }
  bool holding() const { return ok_; }
  // Tells the rival to unlock and waits until it has.
  void release() {
    release_.send('R');
    released_.wait();
    unlocked_ = true;
  }
  int finish() {
    (unlocked_ ? exit_ : release_).send('X');
    return testkit::join(rival_);
  }

 private:
  Pipe locked_, release_, released_, exit_;
  testkit::Rival rival_;
  bool ok_ = false;
  bool unlocked_ = false;
};

// Record 1 must exist for the rival and the test to compete for its lock.
void oneArticle(ScratchCompany& in) {
  DBART art(in.env());
  ASSERT_TRUE(art->append().ok());
  ASSERT_TRUE(art->put("ARTNR", 1).ok());
  ASSERT_TRUE(art->commit().ok());
}

TEST(Wait4Lock, WaitsUntilTheOtherWorkstationReleases) {
  ScratchCompany in;
  oneArticle(in);
  LockHolder rival(in);
  ASSERT_TRUE(rival.holding());

  DBART art(in.env());
  ASSERT_TRUE(art->goTop().ok());
  ASSERT_FALSE(art->lock()) << "held elsewhere";
  int events = 0;
  // The wait lets window events run; the third of them is the other user finishing.
  bool got = WAIT4LOCK(art, [&] {
    // Releasing only on the third event forces the wait to go round at least three times before
    // its lock succeeds.
    if (++events == 3) rival.release();
  });
  EXPECT_TRUE(got);
  EXPECT_GE(events, 3);
  EXPECT_TRUE(art->isLocked(1));
  EXPECT_EQ(rival.finish(), 0);
}

TEST(Wait4Lock, GivesUpWhenTheCallerCancels) {
  ScratchCompany in;
  oneArticle(in);
  LockHolder rival(in);
  ASSERT_TRUE(rival.holding());

  DBART art(in.env());
  ASSERT_TRUE(art->goTop().ok());
  int asked = 0, events = 0;
  // The cancel check is asked before each attempt and the event runs between attempts, so five
  // checks give four events, and the fifth check returning true ends the wait with false.
  EXPECT_FALSE(WAIT4LOCK(
      art, [&] { ++events; }, [&] { return ++asked == 5; }));
  EXPECT_EQ(asked, 5);
  EXPECT_EQ(events, 4) << "events run between the attempts";
  EXPECT_FALSE(art->isLocked(1));
  EXPECT_EQ(rival.finish(), 0);
}

TEST(Wait4Lock, FreeRecordAndNoRecord) {
  ScratchCompany in;
  oneArticle(in);
  DBART art(in.env());
  ASSERT_TRUE(art->goTop().ok());
  bool called = false;
  EXPECT_TRUE(WAIT4LOCK(art, [&] { called = true; }));
  // The event callback never runs when the first attempt succeeds.
  EXPECT_FALSE(called) << "a free record is locked at the first attempt";
  EXPECT_TRUE(art->isLocked(1));

  ASSERT_TRUE(art->goBottom().ok());
  ASSERT_TRUE(art->skip(1).ok());
  ASSERT_TRUE(art->eof());
  // skip(1) past the last record leaves eof set, where no record exists to lock; a closed object
  // also gives false.
  EXPECT_FALSE(WAIT4LOCK(art)) << "at end of file there is nothing to wait for";

  DBART closed(in.env());
  closed.close();
  EXPECT_FALSE(WAIT4LOCK(closed));
}

TEST(Wait4Lock, AFullDiskIsAnErrorNotALockToWaitFor) {
  SelectiveFaultFileSystem fs;
  ScratchCompany in(fs);
  oneArticle(in);
  // With a limit of 1 << 30 no write reaches the failure point until the limit is lowered below.
  fs.failWritesTo = "ART.DBF";  // a file opened from now on fails once the disk fills
  fs.writesBeforeFailure = 1 << 30;
  DBART art(in.env());
  ASSERT_TRUE(art->goTop().ok());
  ASSERT_TRUE(art.lock());
  EXPECT_TRUE(art.lockStatus().ok());
  // The changed record is written before the record is locked again, and the disk is full.
  ASSERT_TRUE(art->put("TXT", "Schraube").ok());
  // Lowering the limit to the writes already seen makes the next write fail; art.lock() writes the
  // pending TXT change first, so it fails with no space rather than with a lock held elsewhere.
  fs.writesBeforeFailure = fs.writesSeen;
  EXPECT_FALSE(art.lock());
  EXPECT_FALSE(art.lockStatus().isLocked()) << art.lockStatus().toString();
  EXPECT_TRUE(art.lockStatus().isNoSpace()) << art.lockStatus().toString();

  // A new pending change makes WAIT4LOCK's first attempt hit the full disk again.
  ASSERT_TRUE(art->put("TXT", "Mutter").ok());
  int asked = 0;
  dbf::Status error;
  // No event callback is passed; an error other than a held lock ends the wait before any cancel
  // check, and the status comes back through the fourth argument.
  EXPECT_FALSE(WAIT4LOCK(
      art, {}, [&] { return ++asked == 50; }, &error));
  EXPECT_EQ(asked, 0) << "no waiting for a lock nobody holds";
  EXPECT_TRUE(error.isNoSpace()) << error.toString();
  // The limit is raised again before art goes out of scope.
  fs.writesBeforeFailure = 1 << 30;
}

TEST(Wait4Lock, ALockHeldElsewhereIsReportedAsSuch) {
  ScratchCompany in;
  oneArticle(in);
  LockHolder rival(in);
  ASSERT_TRUE(rival.holding());
  DBART art(in.env());
  ASSERT_TRUE(art->goTop().ok());
  // Here lockStatus reports isLocked, which the full-disk test above shows it does not do for a
  // write failure.
  EXPECT_FALSE(art.lock());
  EXPECT_TRUE(art.lockStatus().isLocked()) << art.lockStatus().toString();
  EXPECT_EQ(rival.finish(), 0);
}

}  // namespace
}  // namespace zentor::data
