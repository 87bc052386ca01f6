// zentorctl op on the demo installation: the open items with their sums, the overdue ones, a
// payment within the discount period, and the arguments it refuses.

#include <gtest/gtest.h>

#include <string>

#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

using testkit::ScratchDir;

// The demo is installed into its own scratch directory when the object is constructed. EXPECT_EQ
// is used because gtest's fatal assertions cannot be used in a constructor.
struct Demo {
  ScratchDir home;
  Demo() {
    detachStandardInput();
    EXPECT_EQ(installDemo(home.path()).exitCode, 0);
  }
  RunResult op(std::vector<std::string> more) {
    std::vector<std::string> args = {"--home", home.path(), "--company", "1", "op"};
    args.insert(args.end(), more.begin(), more.end());
    return runZentorctl(args);
  }
};

// The rows of `op list` (without heading and sum), split at the tabs.
std::vector<std::vector<std::string>> rows(const std::string& out) {
  std::vector<std::vector<std::string>> r;
  const std::vector<std::string> lines = splitLines(out);
  // The first line (heading) and the last line (the sum) are skipped. With fewer than two lines
  // the result is empty.
  for (size_t i = 1; i + 1 < lines.size(); ++i) r.push_back(splitTabs(lines[i]));
  return r;
}

// Looks up a row by its gross amount in column 5, as printed in German format (e.g. "1.020,00").
// Only rows with all 11 columns count. Returns nullptr if no row matches.
const std::vector<std::string>* rowWithGross(const std::vector<std::vector<std::string>>& r, const std::string& gross) {
  for (const auto& row : r)
    if (row.size() == 11 && row[5] == gross) return &row;
  return nullptr;
}

TEST(OpCommand, ListsTheDemoItemsAndBooksAPaymentWithCashDiscount) {
  Demo demo;
  RunResult r = demo.op({"list"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = splitLines(r.out);
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines.front(), "Beleg\tKunde\tName\tDatum\tFällig\tBrutto\tBezahlt\tOffen\tTage\tStufe\tStatus");
  EXPECT_EQ(lines.back().rfind("Summe (", 0), 0u) << lines.back();
  const auto all = rows(r.out);
  for (const char* gross : {"1.020,00", "288,00", "1.500,00", "2.616,00"}) {
    EXPECT_NE(rowWithGross(all, gross), nullptr) << gross << "\n" << r.out;
  }

  r = demo.op({"list", "--overdue"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto overdue = rows(r.out);
  // Exactly two items are overdue. Column 8 holds their days overdue (15 and 30) and column 10
  // their status.
  ASSERT_EQ(overdue.size(), 2u) << r.out;
  ASSERT_NE(rowWithGross(overdue, "1.500,00"), nullptr) << r.out;
  ASSERT_NE(rowWithGross(overdue, "2.616,00"), nullptr) << r.out;
  EXPECT_EQ(rowWithGross(overdue, "1.500,00")->at(8), "15");
  EXPECT_EQ(rowWithGross(overdue, "2.616,00")->at(8), "30");
  EXPECT_EQ(rowWithGross(overdue, "2.616,00")->at(10), "überfällig");

  // The newest one is within its discount period: 2 % off settles it.
  ASSERT_NE(rowWithGross(all, "1.020,00"), nullptr);
  const std::string document = rowWithGross(all, "1.020,00")->at(0);
  // 2 % of 1.020,00 is 20,40, and 1.020,00 - 20,40 = 999,60. Paying that amount books the rest as
  // Skonto and leaves 0,00 open.
  r = demo.op({"pay", document, "999,60"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Bank 999,60 EUR auf " + document + " gebucht, Skonto 20,40 EUR; offen 0,00 EUR, bezahlt\n");
  r = demo.op({"list"});
  // A settled item drops out of the default list. With --all and its customer (column 1) it shows
  // again, with the full gross in column 6 (paid).
  EXPECT_EQ(rowWithGross(rows(r.out), "1.020,00"), nullptr) << r.out;
  r = demo.op({"list", "--all", "--customer", rowWithGross(all, "1.020,00")->at(1)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto settled = rows(r.out);
  const auto* paid = rowWithGross(settled, "1.020,00");
  ASSERT_NE(paid, nullptr) << r.out;
  EXPECT_EQ(paid->at(6), "1.020,00");
  EXPECT_EQ(paid->at(10), "bezahlt");
}

// Each refusal exits 2 with its message. Amounts need a decimal comma, so "12.5" is refused, and
// 31.02 is not a valid date.
TEST(OpCommand, RefusesWhatItCannotBook) {
  Demo demo;
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{"pay", "99999999", "1,00"}, "zentorctl: Es gibt keine Rechnung oder Gutschrift 99999999.\n"},
      {{"pay", "1", "12.5"}, "zentorctl: AMOUNT needs a German amount such as 117,60, not '12.5'\n"},
      {{"pay", "1", "1,00", "--kind", "Scheck"},
       "zentorctl: --kind needs Bank, Kasse, Skonto or Ausbuchung, not 'Scheck'\n"},
      {{"pay", "1", "1,00", "--date", "31.02.2025"}, "zentorctl: --date needs a date DD.MM.YYYY, not '31.02.2025'\n"},
      {{"list", "--customer", "abc"}, "zentorctl: --customer needs a customer number, not 'abc'\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.args[0] + " " + k.args[1]);
    const RunResult r = demo.op(k.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, k.err);
  }
}

}  // namespace
}  // namespace zentor::cli::test
