// Dunning: the settings, the interest to the cent, the levels an item reaches over time with their
// fees, the blocks, and the recording of a run: repeated, raced by a second run and killed at
// every file-system call.
#include "logic/dunning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "base/format.h"
#include "data/tables.h"
#include "dbf/session.h"
#include "os/inifile.h"
#include "support/company.h"
#include "testkit/files.h"
#include "testkit/killfs.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;

// Builds a date from day and month in that order, with the year defaulting to 2025, so the tables
// below can give only day and month.
dbf::Date d(int day, int month, int year = 2025) { return dbf::Date::fromYmd(year, month, day); }

// The item is dated 30 days before its due date, and its open amount is gross minus paid. Gross
// equal to paid leaves nothing open, and a negative gross leaves a negative open amount, as the
// credit note below uses.
OpenItem invoice(const std::string& doc, int64_t customer, dbf::Date due, int64_t grossCents, int64_t paidCents = 0) {
  OpenItem i;
  i.document = doc;
  i.customer = customer;
  i.customerName = "Kunde " + std::to_string(customer);
  i.date = due.addDays(-30);
  i.due = due;
  i.grossCents = grossCents;
  i.paidCents = paidCents;
  i.openCents = grossCents - paidCents;
  return i;
}

// Each row gives the open cents, the days overdue, the rate in hundredths of a percent and the
// expected cents. For the second row, 100000 × 30 × 1027 / (365 × 10000) = 844.1, so 844 cents.
TEST(DunningInterest, ToTheCent) {
  struct Case {
    int64_t open;
    int days;
    int rate;
    int64_t cents;
  };
  // In the last row the product of open cents, days and rate is close to 1e15. That is far beyond
  // the 32-bit range, so the expected value only comes out if that product stays exact.
  const Case cases[] = {
      {100000, 365, 1000, 10000},        // a year at 10 %: a tenth
      {100000, 30, 1027, 844},           // 1.000 EUR, 30 days, 1,27 + 9: 8,4411 -> 8,44
      {119000, 45, 627, 920},            // 1.190 EUR, 45 days, 1,27 + 5: 9,1988 -> 9,20
      {1, 1, 1000, 0},                   // a cent for a day: nothing
      {36500, 1, 500, 5},                // 365 EUR, 1 day at 5 %: exactly 0,05
      {7300, 5, 500, 5},                 // 73 EUR x 5 days x 5 % / 365 = 0,05 exactly
      {21900, 3, 1000, 18},              // 219 EUR x 3 x 10 % / 365 = 0,18
      {2190, 5, 1000, 3},                // 0,03 exactly
      {1095, 5, 1000, 2},                // 0,015: half a cent rounds up
      {100000, 0, 1000, 0},              // not overdue
      {100000, 30, -88, 0},              // a negative rate gives no interest
      {-5000, 30, 1000, 0},              // nothing open
      {99999999, 999, 9999, 273671258},  // large: no overflow
  };
  for (const Case& c : cases) {
    // Labels a failing row with its inputs, since all rows share one expectation.
    SCOPED_TRACE(std::to_string(c.open) + " cents, " + std::to_string(c.days) + " days, " + std::to_string(c.rate));
    EXPECT_EQ(dunningInterestCents(c.open, c.days, c.rate), c.cents);
  }
}

// Reads a fresh, empty INI file to get the defaults, then reads it again after overriding keys.
// Each bad value is then tried in a directory of its own, so that only one key is wrong at a time.
TEST(DunningSettingsFile, DefaultsValuesAndRefusals) {
  testkit::ScratchDir dir;
  // The scratch directory starts empty, so the first read finds no key in MAHNWESEN and must fall
  // back to the defaults.
  os::INIFILE ini(dir.file("FDT.INI"));
  {
    auto s = readDunningSettings(ini);
    ASSERT_TRUE(s.ok()) << s.status().toString();
    EXPECT_EQ(s.value().levels[0].title, "Zahlungserinnerung");
    EXPECT_EQ(s.value().levels[1].title, "1. Mahnung");
    EXPECT_EQ(s.value().levels[2].title, "2. Mahnung");
    EXPECT_EQ(s.value().levels[1].feeCents, 500);
    // Points above the base rate, in hundredths: 900 stands for 9,00 points.
    EXPECT_EQ(s.value().pointsHundredths, 900);
    EXPECT_EQ(s.value().interestFromLevel, 2);
  }
  // The digit in each key name counts levels from 1, so Titel1 sets levels[0], Tage2 sets
  // levels[1] and Gebuehr3 sets levels[2].
  ini.WRITESTRING("MAHNWESEN", "Titel1", "Freundliche Erinnerung");
  ini.WRITESTRING("MAHNWESEN", "Tage2", "21");
  ini.WRITESTRING("MAHNWESEN", "Gebuehr3", "12,50");
  // The separator stored in Text1 is expected back as a CR LF line break in the level text.
  ini.WRITESTRING("MAHNWESEN", "Text1", "Zeile 1\xC3\xBFZeile 2");
  ini.WRITESTRING("MAHNWESEN", "Zinspunkte", "5");
  ini.WRITESTRING("MAHNWESEN", "Basiszins", "-0,88");
  ini.WRITESTRING("MAHNWESEN", "ZinsenAbStufe", "1");
  {
    auto s = readDunningSettings(ini);
    ASSERT_TRUE(s.ok()) << s.status().toString();
    EXPECT_EQ(s.value().levels[0].title, "Freundliche Erinnerung");
    EXPECT_EQ(s.value().levels[1].days, 21);
    EXPECT_EQ(s.value().levels[2].feeCents, 1250);
    EXPECT_EQ(s.value().levels[0].text, "Zeile 1\r\nZeile 2");
    // The rate is the points plus the base rate: "5" gives 500 and "-0,88" gives -88, so 500 - 88
    // = 412.
    EXPECT_EQ(s.value().rateHundredths(), 412);
    EXPECT_EQ(s.value().interestFromLevel, 1);
    // dunningSettingTexts gives back, keyed by INI key, the texts the values came from: the fee of
    // 1250 cents as "12,50" and the negative base rate as "-0,88".
    EXPECT_EQ(dunningSettingTexts(s.value()).at("Gebuehr3"), "12,50");
    EXPECT_EQ(dunningSettingTexts(s.value()).at("Basiszins"), "-0,88");
  }
  struct Bad {
    const char* key;
    const char* value;
    const char* message;
  };
  // Days must be whole numbers that are not negative. A fee has a decimal comma and at most two
  // places, so both "5,005" and "5.00" are refused. The points may not be negative, and 7 is
  // refused as the level interest starts from. Each message names the level with the digit from
  // its key.
  const Bad bad[] = {
      {"Tage1", "zwei", "Die Anzahl Tage der Stufe 1 ist ungültig: \"zwei\" (Firmendaten, Seite Mahnwesen)."},
      {"Tage3", "-3", "Die Anzahl Tage der Stufe 3 ist ungültig: \"-3\" (Firmendaten, Seite Mahnwesen)."},
      {"Gebuehr2", "5,005", "Die Mahngebühr der Stufe 2 ist ungültig: \"5,005\" (Firmendaten, Seite Mahnwesen)."},
      {"Gebuehr1", "5.00", "Die Mahngebühr der Stufe 1 ist ungültig: \"5.00\" (Firmendaten, Seite Mahnwesen)."},
      {"Zinspunkte", "-1", "Der Zinssatz über dem Basiszins ist ungültig: \"-1\" (Firmendaten, Seite Mahnwesen)."},
      {"ZinsenAbStufe", "7",
       "Die Stufe, ab der Zinsen berechnet werden, ist ungültig: \"7\" (Firmendaten, Seite Mahnwesen)."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.key);
    // A new directory for each case, so no bad key from an earlier case is still in the file when
    // this one is read.
    testkit::ScratchDir other;
    os::INIFILE i(other.file("FDT.INI"));
    i.WRITESTRING("MAHNWESEN", b.key, b.value);
    auto s = readDunningSettings(i);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.status().message(), b.message);
  }
}

// The levels one item goes through as time passes, each run recording what it proposed: due on
// 1 March, 1.000 EUR open, days 14 / 10 / 7, fees 0 / 5 / 10, rate 1,27 + 9 = 10,27 % from level 2.
TEST(DunningProposal, LevelsOverTimeWithFeesAndInterest) {
  // Only the waits and the base rate change. The default points of 900 plus 127 give the 10,27 %
  // that the interest rows use.
  DunningSettings s = defaultDunningSettings();
  s.levels[0].days = 14;
  s.levels[1].days = 10;
  s.levels[2].days = 7;
  s.baseRateHundredths = 127;
  const std::vector<OpenItem> items = {invoice("250001", 5, d(1, 3), 100000)};
  struct Step {
    dbf::Date date;
    int level;  // 0: no letter that day
    int64_t fee, interest, earlierFees, total;
  };
  // Waits count from the due date for level 1 and from the last letter for the later levels: 1
  // March + 14 is 15 March, + 10 is 25 March, + 7 is 1 April. Interest counts days since the due
  // date. On 1 April that is 100000 × 31 × 1027 / 3650000 = 872.25, so 872, and the total is
  // 100000 + 1000 + 872 + 500 = 102372.
  const Step steps[] = {
      {d(1, 3), 0, 0, 0, 0, 0},              // due today: not overdue
      {d(14, 3), 0, 0, 0, 0, 0},             // 13 days
      {d(15, 3), 1, 0, 0, 0, 100000},        // 14 days: the reminder, no fee, no interest
      {d(24, 3), 0, 0, 0, 0, 0},             // 9 days after it
      {d(25, 3), 2, 500, 675, 0, 101175},    // 24 days x 10,27 %: 6,7529 -> 6,75
      {d(31, 3), 0, 0, 0, 0, 0},             // 6 days after it
      {d(1, 4), 3, 1000, 872, 500, 102372},  // 31 days: 8,7225 -> 8,72 plus the earlier fee
      {d(1, 6), 0, 0, 0, 0, 0},              // the last level stands
  };
  // Stands in for the recorded marks. After each letter the test writes back what the next
  // proposal reads: the level, the date, the fees summed up and the latest interest.
  std::map<std::string, DunningMark> marks;
  for (const Step& st : steps) {
    SCOPED_TRACE(base::formatDate(st.date));
    const auto letters = proposeDunning(items, marks, {}, s, st.date);
    if (st.level == 0) {
      EXPECT_TRUE(letters.empty());
      continue;
    }
    ASSERT_EQ(letters.size(), 1u);
    const DunningLetter& l = letters[0];
    EXPECT_EQ(l.level, st.level);
    EXPECT_EQ(l.feeCents, st.fee);
    EXPECT_EQ(l.interestCents, st.interest);
    EXPECT_EQ(l.earlierFeesCents, st.earlierFees);
    EXPECT_EQ(l.totalCents(), st.total);
    DunningMark& m = marks["250001"];
    m.level = st.level;
    m.date = st.date;
    // Fees add up across letters, which is where the earlier fee of 500 on the level-3 letter
    // comes from.
    m.feeCents += st.fee;
    // Interest is replaced rather than added, because each letter computes it afresh from the due
    // date.
    m.interestCents = st.interest;
  }
}

// A single proposal over items that each test one exclusion. Only customer 5 gets letters, one for
// each level that is due.
TEST(DunningProposal, WhatIsLeftOutAndHowLettersAreCut) {
  DunningSettings s = defaultDunningSettings();
  const dbf::Date today = d(1, 6);
  OpenItem credit = invoice("G1", 5, d(1, 3), -5000);
  credit.creditNote = true;
  OpenItem paid = invoice("250009", 5, d(1, 3), 10000, 10000);
  const std::vector<OpenItem> items = {
      invoice("250003", 5, d(10, 3), 20000, 5000),  // part paid: 150,00 open
      invoice("250001", 5, d(1, 3), 10000),
      invoice("250002", 6, d(1, 3), 10000),   // customer 6 blocked
      invoice("250004", 7, d(1, 3), 10000),   // item blocked
      invoice("250005", 7, d(30, 5), 10000),  // overdue two days only
      invoice("250006", 5, d(1, 3), 10000),   // already at level 1 since 25 May: next on 8 June
      invoice("250007", 5, d(1, 3), 10000),   // at level 1 since 1 April: level 2 now
      invoice("250008", 5, d(1, 1), 10000),   // at level 3: nothing more
      credit,
      paid,
  };
  DunningBlocks blocks;
  blocks.customers.insert(6);
  blocks.documents.insert("250004");
  std::map<std::string, DunningMark> marks;
  marks["250006"] = {1, d(25, 5), 0, 0, false};
  marks["250007"] = {1, d(1, 4), 0, 0, false};
  marks["250008"] = {3, d(1, 4), 1500, 1000, false};
  const auto letters = proposeDunning(items, marks, blocks, s, today);
  // Left out are: the item of blocked customer 6, the blocked document 250004, 250005 at only two
  // days overdue, 250006 still waiting, 250008 already at level 3, the credit note and the fully
  // paid item.
  ASSERT_EQ(letters.size(), 2u);
  EXPECT_EQ(letters[0].customer, 5);
  EXPECT_EQ(letters[0].level, 1);
  ASSERT_EQ(letters[0].lines.size(), 2u);
  // Lines are ordered by due date: 250001, due 1 March, comes before 250003, due 10 March.
  EXPECT_EQ(letters[0].lines[0].item.document, "250001");  // by due date
  EXPECT_EQ(letters[0].lines[1].item.document, "250003");
  // The letter sums the open amounts: 10000 + (20000 - 5000) = 25000.
  EXPECT_EQ(letters[0].openCents, 25000);
  // Level 1 carries no interest, since the defaults start interest at level 2.
  EXPECT_EQ(letters[0].interestCents, 0);
  EXPECT_EQ(letters[1].customer, 5);
  EXPECT_EQ(letters[1].level, 2);
  ASSERT_EQ(letters[1].lines.size(), 1u);
  EXPECT_EQ(letters[1].lines[0].item.document, "250007");
  // From the due date of 1 March to 1 June: 31 + 30 + 31 = 92 days.
  EXPECT_EQ(letters[1].lines[0].daysOverdue, 92);
  // With default settings the rate is 900 hundredths, so 10000 × 92 × 900 / 3650000 = 226.8, which
  // gives 227 cents.
  EXPECT_EQ(letters[1].interestCents, dunningInterestCents(10000, 92, 900));
  EXPECT_EQ(letters[1].feeCents, 500);
}

// Proposals read their marks and blocks back from the company's tables, so each call sees what the
// last recordDunning or setDunningBlock wrote. Customer 5 has two items and customer 8 has one,
// which makes two letters.
class DunningTables : public ::testing::Test {
 protected:
  std::vector<OpenItem> items() const {
    return {invoice("250001", 5, d(1, 3), 100000), invoice("250002", 5, d(5, 3), 50000),
            invoice("250003", 8, d(1, 3), 30000)};
  }
  std::vector<DunningLetter> propose(dbf::Date date) {
    // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT. A
    // failure is still reported.
    auto marks = readDunningMarks(c.ctx);
    EXPECT_TRUE(marks.ok()) << marks.status().toString();
    auto blocks = readDunningBlocks(c.ctx);
    EXPECT_TRUE(blocks.ok()) << blocks.status().toString();
    return proposeDunning(items(), marks.value(), blocks.value(), defaultDunningSettings(), date);
  }
  Company c;
};

TEST_F(DunningTables, RecordedLevelsAreReadBackAndNeverDoubled) {
  const auto first = propose(d(1, 4));
  ASSERT_EQ(first.size(), 2u);
  // The result gives the run number, which starts at 1 for an empty company, and the count of
  // letters and of items written.
  auto r = recordDunning(c.ctx, first, d(1, 4));
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_EQ(r.value().run, 1);
  EXPECT_EQ(r.value().letters, 2u);
  EXPECT_EQ(r.value().items, 3u);
  // Once the marks are recorded, the same day finds no item that is due for the next level.
  EXPECT_TRUE(propose(d(1, 4)).empty()) << "the same day again proposes nothing";

  // The same letters recorded a second time (a second station that proposed before the first ran).
  auto again = recordDunning(c.ctx, first, d(1, 4));
  // A second recording of letters that are already recorded writes no item and lists every
  // document it skipped, in order.
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().items, 0u);
  EXPECT_EQ(again.value().skipped, (std::vector<std::string>{"250001", "250002", "250003"}));

  // Interest below runs from 1 March to 20 April: 31 + 19 = 50 days.
  const auto second = propose(d(20, 4));
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].level, 2);
  ASSERT_TRUE(recordDunning(c.ctx, second, d(20, 4)).ok());
  auto marks = readDunningMarks(c.ctx);
  ASSERT_TRUE(marks.ok());
  const DunningMark& m = marks.value().at("250001");
  EXPECT_EQ(m.level, 2);
  EXPECT_EQ(m.date, d(20, 4));
  // A letter's fee is stored on its first item only. Customer 5's letter puts 500 on 250001 and 0
  // on 250002, while 250003 carries the fee of its own letter.
  EXPECT_EQ(m.feeCents, 500) << "the fee of the letter, on its first item";
  EXPECT_EQ(m.interestCents, dunningInterestCents(100000, 50, 900));
  EXPECT_EQ(marks.value().at("250002").feeCents, 0);
  EXPECT_EQ(marks.value().at("250003").feeCents, 500);
}

TEST_F(DunningTables, BlocksKeepItemsAndCustomersOut) {
  ASSERT_TRUE(setDunningBlock(c.ctx, 5, "250002", true).ok());
  // An empty document number blocks the whole customer.
  ASSERT_TRUE(setDunningBlock(c.ctx, 8, "", true).ok());
  ASSERT_TRUE(setDunningBlock(c.ctx, 8, "", true).ok());  // twice is once
  auto letters = propose(d(1, 4));
  ASSERT_EQ(letters.size(), 1u);
  ASSERT_EQ(letters[0].lines.size(), 1u);
  EXPECT_EQ(letters[0].lines[0].item.document, "250001");
  auto marks = readDunningMarks(c.ctx);
  ASSERT_TRUE(marks.ok());
  // A blocked item still shows in the marks, flagged as blocked, even though no letter includes
  // it.
  EXPECT_TRUE(marks.value().at("250002").blocked);
  auto blocks = readDunningBlocks(c.ctx);
  ASSERT_TRUE(blocks.ok());
  EXPECT_TRUE(customerDunningBlocked(blocks.value(), 8));

  ASSERT_TRUE(setDunningBlock(c.ctx, 8, "", false).ok());
  // Customer 0 together with a document number lifts that item's block.
  ASSERT_TRUE(setDunningBlock(c.ctx, 0, "250002", false).ok());  // freed by its number alone
  // With both blocks lifted, both customers get a letter again.
  EXPECT_EQ(propose(d(1, 4)).size(), 2u);
}

TEST_F(DunningTables, RecordsOfAnUnfinishedRunDoNotCount) {
  // What a run killed before its last write leaves: records of run 1 while MAHNNR still says 0.
  {
    data::DBMAHNPOS pos(c.ctx.env);
    // Written directly, as if run 1 had been killed before it raised the run counter.
    addRecord(pos.table(), {{"LAUF", 1}, {"BELEG", "250001"}, {"KNDNR", 5}, {"STUFE", 1}, {"DATUM", d(1, 4)}});
  }
  auto marks = readDunningMarks(c.ctx);
  ASSERT_TRUE(marks.ok());
  // A record whose run is one past the recorded count is ignored, so nothing counts yet.
  EXPECT_TRUE(marks.value().empty());
  const auto letters = propose(d(1, 4));
  ASSERT_EQ(letters.size(), 2u);
  auto r = recordDunning(c.ctx, letters, d(1, 4));
  ASSERT_TRUE(r.ok()) << r.status().toString();
  // The new run records all three items, and the leftover of run 1 does not stay as a fourth
  // record.
  EXPECT_EQ(r.value().items, 3u);
  data::DBMAHNPOS pos(c.ctx.env, true, true);
  EXPECT_EQ(pos->count().value(), 3u) << "the leftover is gone, each item once";
}

TEST_F(DunningTables, ALostRunCountIsRefusedNotGuessed) {
  {
    data::DBMAHNPOS pos(c.ctx.env);
    // Run 7 with no runs counted is more than one unfinished run can leave behind.
    addRecord(pos.table(), {{"LAUF", 7}, {"BELEG", "250001"}, {"KNDNR", 5}, {"STUFE", 2}, {"DATUM", d(1, 4)}});
  }
  auto marks = readDunningMarks(c.ctx);
  // Reading refuses, and the message names MAHNPOS so the user can tell which table is at fault.
  ASSERT_FALSE(marks.ok());
  EXPECT_NE(marks.status().message().find("MAHNPOS"), std::string::npos);
  // Recording refuses too and writes nothing, which the single record left below confirms.
  auto r = recordDunning(c.ctx, proposeDunning(items(), {}, {}, defaultDunningSettings(), d(1, 4)), d(1, 4));
  EXPECT_FALSE(r.ok());
  data::DBMAHNPOS pos(c.ctx.env, true, true);
  EXPECT_EQ(pos->count().value(), 1u) << "nothing written";
}

// ---- killed runs ----

constexpr int kKilled = -1;
// Fewer under Wine, where every process start is slow.
#if defined(_WIN32)
constexpr int kSampled = 4;
#else
// Aims at about this many kill points. The step is calls / kSampled, and the first and last call
// are always added.
constexpr int kSampled = 16;
#endif

// A run recording the proposal of 1 April in a process of its own, killed at file-system call
// `killAt` (0: never; then the number of calls goes into `countFile`). Arguments: the company's
// rivalArgs, killAt, countFile.
ZENTOR_RIVAL(killedDunningRun) {
  // The arguments are the company's kRivalArgs entries, then the kill point, then the path of the
  // count file.
  const std::vector<std::string> companyArgs(args.begin(), args.begin() + Company::kRivalArgs);
  // Every file access of the session goes through kfs, which ends the process at the given call
  // number.
  testkit::KillingFileSystem kfs(std::stoi(args.at(Company::kRivalArgs)));
  dbf::Session s(kfs);
  testkit::setUpSession(s, companyArgs.at(0), companyArgs.at(1));
  Context ctx;
  ctx.env = data::Env{&s, companyArgs.at(0), companyArgs.at(1), companyArgs.at(2)};
  const std::vector<OpenItem> items = {invoice("250001", 5, d(1, 3), 100000), invoice("250002", 5, d(5, 3), 50000),
                                       invoice("250003", 8, d(1, 3), 30000)};
  auto marks = readDunningMarks(ctx);
  auto blocks = readDunningBlocks(ctx);
  // Exit codes 3 (read failed) and 4 (record failed) stay apart from 0 and from the code of a
  // killed process.
  if (!marks.ok() || !blocks.ok()) return 3;
  const auto letters = proposeDunning(items, marks.value(), blocks.value(), defaultDunningSettings(), d(1, 4));
  auto r = recordDunning(ctx, letters, d(1, 4));
  // Written only when the process gets this far. With a kill point of 0 the parent learns how many
  // calls a full run makes.
  std::ofstream(args.at(Company::kRivalArgs + 1)) << kfs.calls();
  return r.ok() ? 0 : 4;
}

// Level, date and fee of every item, and the records of MAHNPOS that count.
std::string picture(const Context& ctx) {
  // Lines come in the map's order of document numbers, so two states can be compared as strings.
  // An unreadable state gives a text that can never equal a good one.
  auto marks = readDunningMarks(ctx);
  if (!marks.ok()) return "unreadable: " + marks.status().toString();
  std::string out;
  for (const auto& [doc, m] : marks.value()) {
    out += doc + " " + std::to_string(m.level) + " " + m.date.dtos() + " " + std::to_string(m.feeCents) + " " +
           std::to_string(m.interestCents) + "\n";
  }
  return out;
}

TEST(DunningKilled, ARerunAfterAKillAtAnyCallFinishesOnce) {
  testkit::ScratchDir scratch;
  const std::string countFile = scratch.file("calls");
  // Starts the run in its own process with the given kill point, waits for it and returns its exit
  // code. kKilled stands for a killed process.
  auto start = [&](Company& c, int killAt) {
    std::vector<std::string> args = c.rivalArgs();
    args.push_back(std::to_string(killAt));
    args.push_back(countFile);
    testkit::Rival r = testkit::startRival("killedDunningRun", args);
    return testkit::join(r);
  };
  // Opening and closing each table creates it, so the run and its kill points include no table
  // creation.
  auto prepared = [](Company& c) {
    // The tables exist before the run, as company preparation makes them.
    data::DBMAHNPOS(c.ctx.env).close().ignoreError();
    data::DBMAHNNR(c.ctx.env).close().ignoreError();
    data::DBMAHNSPER(c.ctx.env).close().ignoreError();
  };
  std::string expected;
  int calls = 0;
  {
    Company c;
    prepared(c);
    // A run that is never killed sets the call count and the state that every killed run must
    // reach after its rerun.
    ASSERT_EQ(start(c, 0), 0);
    calls = std::stoi(testkit::readFile(countFile));
    expected = picture(c.ctx);
    ASSERT_NE(expected.find("250003 1"), std::string::npos) << expected;
  }
  // Sampled in the suite (every call with ZENTOR_KILL_POINTS=all, as scripts/kill-points.sh runs it).
  std::vector<int> points;
  const char* all = std::getenv("ZENTOR_KILL_POINTS");
  // For example, with 100 calls the step is 100 / 16 = 6, giving the points 1, 6, 12, …, 96 and
  // 100.
  for (int n = 1; n <= calls; ++n) {
    if ((all && std::string(all) == "all") || n == 1 || n == calls || n % std::max(1, calls / kSampled) == 0)
      points.push_back(n);
  }
  for (int n : points) {
    SCOPED_TRACE("killed at call " + std::to_string(n) + " of " + std::to_string(calls));
    Company c;
    prepared(c);
    ASSERT_EQ(start(c, n), kKilled);
    const std::string before = picture(c.ctx);
    // A killed run leaves either nothing that counts or the whole result, never part of it.
    EXPECT_TRUE(before.empty() || before == expected) << "half a run counts: " << before;
    ASSERT_EQ(start(c, 0), 0) << "the rerun";
    EXPECT_EQ(picture(c.ctx), expected);
    data::DBMAHNPOS pos(c.ctx.env, true, true);
    // The rerun must neither leave a record of the killed run behind nor write any item twice.
    EXPECT_EQ(pos->count().value(), 3u) << "each item recorded once";
    // Stops at the first kill point that fails, so that one fault does not repeat for every later
    // point.
    if (HasFailure()) break;
  }
}

// Two workstations recording the same proposal at once: each item is reminded once.
ZENTOR_RIVAL(racingDunningRun) {
  // Opens the company from the first kRivalArgs arguments and the pipe from the token that follows
  // them.
  Company::Rival station(std::vector<std::string>(args.begin(), args.begin() + Company::kRivalArgs));
  testkit::Pipe go(args.at(Company::kRivalArgs));
  const std::vector<OpenItem> items = {invoice("250001", 5, d(1, 3), 100000), invoice("250002", 5, d(5, 3), 50000),
                                       invoice("250003", 8, d(1, 3), 30000)};
  auto marks = readDunningMarks(station.ctx);
  if (!marks.ok()) return 3;
  const auto letters = proposeDunning(items, marks.value(), {}, defaultDunningSettings(), d(1, 4));
  // Each station proposes from the empty marks before waiting, so both hold the same letters when
  // they record together on the signal.
  go.wait();
  auto r = recordDunning(station.ctx, letters, d(1, 4));
  return r.ok() ? 0 : 4;
}

TEST(DunningRace, TwoStationsRemindEachItemOnce) {
  Company c;
  data::DBMAHNPOS(c.ctx.env).close().ignoreError();
  data::DBMAHNNR(c.ctx.env).close().ignoreError();
  data::DBMAHNSPER(c.ctx.env).close().ignoreError();
  testkit::Pipe go;
  std::vector<std::string> args = c.rivalArgs();
  args.push_back(go.token());
  testkit::Rival a = testkit::startRival("racingDunningRun", args);
  testkit::Rival b = testkit::startRival("racingDunningRun", args);
  // One signal for each rival, so both pass their wait.
  go.send('g');
  go.send('g');
  EXPECT_EQ(testkit::join(a), 0);
  EXPECT_EQ(testkit::join(b), 0);
  data::DBMAHNPOS pos(c.ctx.env, true, true);
  // Two runs of the same three items still leave three records, one per item.
  EXPECT_EQ(pos->count().value(), 3u);
  auto marks = readDunningMarks(c.ctx);
  ASSERT_TRUE(marks.ok());
  EXPECT_EQ(marks.value().at("250001").feeCents + marks.value().at("250003").feeCents, 0)
      << "level 1 has no fee by default";
}

}  // namespace
}  // namespace zentor::logic
