// zentorctl krs next on prepared companies, alone and with rival processes drawing at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "dbf/value.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/rival.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

using testkit::readFile;
using testkit::ScratchDir;

// Fixture: each test gets its own scratch program directory, set up by `init` as a company named
// "Nummern". Every call passes --home, so only that directory is used. After `init` there is still
// no KRS.DBF; BadArgumentsAreRefused relies on that.
class KrsNext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = runZentorctl({"--home", home_.path(), "init", "--name", "Nummern"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // Extra arguments in `more` go after the counter name, so they reach `krs next` as its options.
  RunResult next(const std::string& counter, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--home", home_.path(), "krs", "next", counter};
    args.insert(args.end(), more.begin(), more.end());
    return runZentorctl(args);
  }
  ScratchDir home_;
};

// Counter names are accepted in any letter case ("renr", "Gunr"). Each counter advances on its
// own: the five first draws each give 1, then RENR goes on to 2 and 3 while AUNR only reaches 2
// with its own second draw.
TEST_F(KrsNext, EachCounterCountsOnByItself) {
  // Fresh data without [SONSTIGES] Jahresnummern: sequential numbers; the name in any case.
  for (const char* counter : {"AUNR", "renr", "Gunr", "ANNR", "lsnr"}) {
    auto r = next(counter);
    ASSERT_EQ(r.exitCode, 0) << counter << ": " << r.err;
    EXPECT_EQ(r.out, "1\n") << counter;
  }
  auto r = next("RENR");
  EXPECT_EQ(r.out, "2\n");
  r = next("RENR");
  EXPECT_EQ(r.out, "3\n");
  EXPECT_EQ(next("AUNR").out, "2\n");
  // KRS.DBF has exactly one row with one column per counter, and each column stores the last
  // number issued.
  const auto krs = dumpRows(home_.file("KRS.DBF"));
  ASSERT_EQ(krs.size(), 1u);
  EXPECT_EQ(krs[0].at("RENR"), "3");
  EXPECT_EQ(krs[0].at("AUNR"), "2");
  EXPECT_EQ(krs[0].at("LSNR"), "1");
}

TEST_F(KrsNext, YearlyNumbersFollowTheSettingAndRunOutAtTheEndOfTheYear) {
  std::string ini = readFile(home_.file("FDT.INI"));
  { std::ofstream(home_.file("FDT.INI"), std::ios::binary) << ini << "[SONSTIGES]\r\nJahresnummern=.T.\r\n"; }
  // A yearly number is yy * 1000000 plus a running number. For example, yy = 7 gives 7000001 as
  // the first number and 7999999 as the last.
  const uint32_t yy = static_cast<uint32_t>(dbf::Date::today().year() % 100);
  auto r = next("RENR");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(yy * 1000000 + 1) + "\n");

  // Setting the counter to the year's last number leaves nothing to draw. The draw then exits 1,
  // prints 0 and leaves the stored counter as it was.
  setCounter(home_.path(), "RENR", yy * 1000000 + 999999);
  r = next("RENR");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "0\n");
  EXPECT_EQ(r.err, "zentorctl: Keine Nummern mehr verfügbar\n");
  EXPECT_EQ(dumpRows(home_.file("KRS.DBF")).at(0).at("RENR"), std::to_string(yy * 1000000 + 999999));
  EXPECT_EQ(next("RENR").exitCode, 1);  // and stays used up for the rest of the year
}

// A workstation drawing numbers: once the test says go, `zentorctl krs next LSNR` `draws` times on
// the company in `home`; the numbers (or "fail"), one a line, go into the file `out`.
ZENTOR_RIVAL(drawDeliveryNoteNumbers) {
  // The arguments come in the order startRival passes them in
  // RivalProcessesNeverDrawTheSameNumber: home, draw count, output file, pipe token.
  const std::string& home = args.at(0);
  const int draws = std::stoi(args.at(1));
  const std::string& out = args.at(2);
  testkit::Pipe go(args.at(3));
  // Each rival blocks here until the test sends on the pipe, so all rivals start drawing together
  // rather than one after another as their processes come up.
  go.wait();
  std::string numbers;
  for (int d = 0; d < draws; ++d) {
    const RunResult r = runZentorctl({"--home", home, "krs", "next", "LSNR"});
    // A failed draw becomes a "fail" line, so the test reports it instead of silently missing a
    // number.
    numbers += r.exitCode == 0 ? r.out : "fail\n";
  }
  // The file is written only after the last draw, so it is complete once the test has joined the
  // process.
  std::ofstream(out, std::ios::binary) << numbers;
  return 0;
}

// Draws of each rival below; fewer under Wine, where each is a slow process start.
#if defined(_WIN32)
constexpr int kDraws = 4;
#else
constexpr int kDraws = 6;
#endif

// Three rivals each draw kDraws LSNR numbers on the same KRS row. Every number must be unique, and
// together they must be exactly 1 to kRivals * kDraws (1 to 18 with 6 draws).
TEST_F(KrsNext, RivalProcessesNeverDrawTheSameNumber) {
  constexpr int kRivals = 3;
  testkit::Pipe go;
  std::vector<testkit::Rival> rivals;
  for (int i = 0; i < kRivals; ++i)
    rivals.push_back(testkit::startRival(
        "drawDeliveryNoteNumbers",
        {home_.path(), std::to_string(kDraws), home_.file("rival" + std::to_string(i) + ".txt"), go.token()}));
  // One byte per rival; each rival's wait consumes one.
  for (int i = 0; i < kRivals; ++i) go.send('g');  // all started: they draw at once
  std::string all;
  for (int i = 0; i < kRivals; ++i) {
    // Joining first guarantees the rival has finished writing its file before the file is read.
    EXPECT_EQ(testkit::join(rivals[static_cast<size_t>(i)]), 0);
    all += readFile(home_.file("rival" + std::to_string(i) + ".txt"));
  }
  std::set<std::string> drawn;
  for (const auto& line : splitLines(all)) {
    EXPECT_NE(line, "fail");
    EXPECT_TRUE(drawn.insert(line).second) << "drawn twice: " << line;
  }
  // With 18 distinct numbers whose smallest is 1 and largest is 18, the two checks below leave no
  // room for a gap.
  ASSERT_EQ(drawn.size(), static_cast<size_t>(kRivals * kDraws));
  std::set<int> numbers;
  for (const auto& s : drawn) numbers.insert(std::stoi(s));
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), kRivals * kDraws);  // no gaps either
}

// Each call is refused with exit 2 and an empty stdout: an unknown counter, a missing counter, no
// --home, a company the registry lacks, and an option of another command.
TEST_F(KrsNext, BadArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--home", home_.path(), "krs", "next", "KDNR"},
       "zentorctl: unknown counter 'KDNR' (AUNR, RENR, GUNR, ANNR or LSNR)\n"},
      {{"--home", home_.path(), "krs", "next"},
       "zentorctl: missing argument; usage: zentorctl krs next COUNTER [--yes]\n"},
      {{"krs", "next", "AUNR"}, "zentorctl: krs next needs --home DIR (the program directory)\n"},
      {{"--home", home_.path(), "--company", "2", "krs", "next", "AUNR"},
       "zentorctl: FIRMEN.TXT is a single-company registry for 01 Nummern; leave out --company or give 1\n"},
      {{"--home", home_.path(), "krs", "next", "AUNR", "--delivery-note"},
       "zentorctl: option --delivery-note does not apply to 'krs next'\n"},
  };
  for (const auto& c : cases) {
    const auto r = runZentorctl(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(home_.file("KRS.DBF")));  // nothing was drawn
}

}  // namespace
}  // namespace zentor::cli::test
