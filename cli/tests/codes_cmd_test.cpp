// zentorctl codes lndiso|einhcode: the e-invoice's code mappings listed, set and deleted on a
// fresh company, with the German messages of the rules and status 1 for what they refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

// Each test gets its own scratch home on which `init --name Codes` has already run, so both code
// tables start with the entries init writes. The first test relies on one of them, the unit Stk
// mapped to H87.
class CodesCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    // A failed init stops the test here, because every later step needs the registry that init
    // writes into the home.
    const auto r = runZentorctl({"--home", home_.path(), "init", "--name", "Codes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  RunResult run(std::vector<std::string> args) {
    // The fixed prefix means that callers pass only the table, the action and its operands, for
    // example {"lndiso", "set", "RSM", "SM"}.
    args.insert(args.begin(), {"--home", home_.path(), "codes"});
    return runZentorctl(args);
  }
  // This matches whole output lines only, so "RSM\tS" is not found in a list that holds "RSM\tSN";
  // that exactness is what the final check of the refusal test depends on.
  bool listed(const std::string& table, const std::string& line) {
    const auto lines = splitLines(run({table, "list"}).out);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  testkit::ScratchDir home_;
};

TEST_F(CodesCommand, ListsSetsAndDeletesEntries) {
  auto r = run({"einhcode"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Stk\tH87\n"), std::string::npos) << "born with the common units; list is the default";

  // Both key and code are given in lower case and come back in capitals. The first set on a key
  // reports "added" and the second reports "changed", replacing the code rather than adding a
  // second row.
  r = run({"lndiso", "set", "rsm", "sm"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "added RSM\tSM\n");
  r = run({"lndiso", "set", "RSM", "SN"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "changed RSM\tSN\n");
  EXPECT_TRUE(listed("lndiso", "RSM\tSN"));
  EXPECT_FALSE(listed("lndiso", "RSM\tSM"));

  // A unit key keeps its case ("Fas") while its code is uppercased; the delete with "FAS" still
  // finds it, so the key lookup ignores case.
  r = run({"einhcode", "set", "Fas", "xba"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(listed("einhcode", "Fas\tXBA"));
  r = run({"einhcode", "delete", "FAS"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(listed("einhcode", "Fas\tXBA"));

  // The positions without a unit, as the e-invoice's check asks for them.
  r = run({"einhcode", "set", "", "C62"});
  // An empty key is accepted for units, which is why the echoed line begins directly with the tab.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "added \tC62\n");
  EXPECT_TRUE(listed("einhcode", "\tC62"));
  r = run({"einhcode", "delete", ""});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(listed("einhcode", "\tC62"));
}

// Rule refusals give status 1 and the exact German text; malformed usage gives status 2 with a
// "zentorctl:" prefix. In both cases stdout stays empty.
TEST_F(CodesCommand, RefusedInputGivesTheGermanMessageAndStatusOne) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"lndiso", "set", "RSM", "S"}, 1, "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen\n"},
      {{"lndiso", "set", "RSM", "S1"}, 1, "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen\n"},
      {{"lndiso", "set", " ", "SM"}, 1, "Das Länderkürzel darf nicht leer sein\n"},
      {{"lndiso", "set", "RSMX", "SM"}, 1, "Das Länderkürzel darf höchstens 3 Zeichen lang sein\n"},
      {{"einhcode", "set", "Fass", "XBA"}, 1, "Die Einheit darf höchstens 3 Zeichen lang sein\n"},
      {{"einhcode", "set", "Fas", "XBAX"},
       1,
       "Der Einheitencode muss aus 1 bis 3 Großbuchstaben oder Ziffern bestehen (UN/ECE-Empfehlung 20)\n"},
      {{"einhcode", "delete", "Xy"}, 1, "Einheit \"Xy\" ist nicht vorhanden\n"},
      {{"einhcode", "set", "Fas", "ABC"},
       1,
       "Der Einheitencode \"ABC\" steht nicht in der Liste der UN/ECE-Empfehlung 20\n"},
      {{"lndiso", "set", "RSM", "XX"}, 1, "Der ISO-Ländercode \"XX\" ist nicht vergeben (ISO 3166-1)\n"},
      {{"lndiso", "delete", "RSM"}, 1, "Länderkürzel \"RSM\" ist nicht vorhanden\n"},
      {{"lndiso", "add", "RSM", "SM"}, 2, "zentorctl: codes lndiso: list, set or delete, not 'add'\n"},
      {{"lndiso", "set", "RSM"}, 2, "zentorctl: codes lndiso set needs KEY and CODE\n"},
      {{"einhcode", "list", "Stk"}, 2, "zentorctl: codes einhcode list takes no arguments\n"},
  };
  for (const Case& c : cases) {
    std::string what;
    // The trace label is the arguments joined by spaces, so a failure names the invocation that
    // caused it.
    for (const std::string& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    const auto r = run(c.args);
    EXPECT_EQ(r.exitCode, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // This runs after all refusals: none of the rejected sets left an RSM row with the code S.
  EXPECT_FALSE(listed("lndiso", "RSM\tS")) << "nothing refused was stored";
}

}  // namespace
}  // namespace zentor::cli::test
