// zentorctl mahnlauf on a demo installation: the proposal alone changes nothing; with --pdf and
// --yes the letters are written and their levels recorded, once; wrong arguments are refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;

class Mahnlauf : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  RunResult run(std::vector<std::string> flags) {
    std::vector<std::string> all = {"--home", home_.path(), "--company", "1", "mahnlauf"};
    all.insert(all.end(), flags.begin(), flags.end());
    return runZentorctl(all);
  }
  size_t recorded() { return dumpRows(home_.file("FIRMA01") + "/MAHNPOS.DBF").size(); }
  ScratchDir home_;
};

TEST_F(Mahnlauf, ProposesThenWritesAndRecordsOnce) {
  // Far enough ahead for every numbered invoice of the demo to be due for its first level.
  auto r = run({"--date", "31.12.2099"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = splitLines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "nothing recorded (--yes records the levels)");
  EXPECT_NE(r.out.find("Zahlungserinnerung (level 1)"), std::string::npos) << r.out;
  EXPECT_EQ(recorded(), 0u);

#ifdef ZENTOR_WITH_REPORTS
  const std::string pdf = home_.file("mahnungen.pdf");
  r = run({"--date", "31.12.2099", "--pdf", pdf, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("run 1: "), std::string::npos) << r.out;
  EXPECT_GE(pdfPages(pdf), 1);
  const size_t items = recorded();
  EXPECT_GT(items, 0u);
  r = run({"--date", "31.12.2099", "--pdf", pdf, "--yes"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(splitLines(r.out).back(), "0 letters on 31.12.2099");
  EXPECT_EQ(recorded(), items);
#endif
}

TEST_F(Mahnlauf, RefusesWrongArguments) {
  struct Case {
    std::vector<std::string> flags;
    std::string err;
  };
  const Case cases[] = {
      {{"--date", "32.01.2025"}, "zentorctl: --date needs a date DD.MM.YYYY, not '32.01.2025'\n"},
      {{"--yes"}, "zentorctl: mahnlauf --yes needs --pdf OUT.pdf for the letters\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const auto r = run(c.flags);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(recorded(), 0u);
}

}  // namespace
}  // namespace zentor::cli::test
