// zentorctl bank import: the statement of the demo installation proposed, a damaged file refused
// before anything is booked. Which demo invoices the statement pays is checked against the demo's
// own tables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exports/bank_statement.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

class BankCommand : public ::testing::Test {
 protected:
  // The demo installation is built once for the whole suite in a scratch directory held by a
  // static pointer and deleted in TearDownTestSuite; its standard output is kept because the first
  // test reads the invoice numbers the demo names there.
  static void SetUpTestSuite() {
    detachStandardInput();
    home_ = new testkit::ScratchDir;
    const auto r = runZentorctl({"demo", home_->path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    demoOut_ = r.out;
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  static testkit::ScratchDir* home_;
  static std::string demoOut_;
};

testkit::ScratchDir* BankCommand::home_ = nullptr;
std::string BankCommand::demoOut_;

TEST_F(BankCommand, TheDemoStatementPaysThreeNumberedInvoicesOneLessCashDiscount) {
  const std::string path = home_->file("Kontoauszug-Demo.xml");
  auto s = exports::parseBankStatement(testkit::readFile(path), "Kontoauszug-Demo.xml");
  ASSERT_TRUE(s.ok()) << s.status().message();
  ASSERT_EQ(s.value().entries.size(), 5u);
  EXPECT_EQ(s.value().entries[0].accountIban, "AT611904300234573201");

  // The invoices named in the demo's output are numbered invoices of the first company.
  const size_t at = demoOut_.find("pays invoices ");
  ASSERT_NE(at, std::string::npos) << demoOut_;
  const std::string line = demoOut_.substr(at, demoOut_.find('\n', at) - at);
  EXPECT_NE(line.find(" (less cash discount)"), std::string::npos) << line;
  std::vector<std::string> numbers;
  // Collects each maximal run of digits: a digit starts a number only when the character before it
  // is not a digit, so "12, 305" gives "12" and "305".
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] < '0' || line[i] > '9' || (i > 0 && line[i - 1] >= '0' && line[i - 1] <= '9')) continue;
    size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    numbers.push_back(line.substr(i, j - i));
  }
  // Exactly three numbers, matched in order against the statement's first three entries, each a
  // credit naming its number in the remittance text or the end-to-end reference.
  ASSERT_EQ(numbers.size(), 3u) << line;
  for (size_t i = 0; i < 3; ++i) {
    const logic::BankEntry& e = s.value().entries[i];
    EXPECT_GT(e.amountCents, 0);
    EXPECT_NE((e.remittance + " " + e.endToEndRef).find(numbers[i]), std::string::npos) << e.remittance;
  }
  // The two entries after the three payments: 4500 cents in, 128000 cents out.
  EXPECT_EQ(s.value().entries[3].amountCents, 4500);     // a credit that fits no invoice
  EXPECT_EQ(s.value().entries[4].amountCents, -128000);  // the rent
}

TEST_F(BankCommand, ProposesWithoutBookingAndRefusesADamagedFile) {
  // Without --yes the import only prints its proposals as tab-separated rows and says that --yes
  // books them.
  auto r =
      runZentorctl({"--home", home_->path(), "--company", "1", "bank", "import", home_->file("Kontoauszug-Demo.xml")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // rfind with position 0 tests that the output starts with the read line and the table's header.
  EXPECT_EQ(r.out.rfind("read: Kontoauszug-Demo.xml (CAMT.053 001.08)\n"
                        "Buchung\tBetrag\tVorschlag\tBeleg\tAuftraggeber\tVerwendungszweck\tKandidaten\n",
                        0),
            0u)
      << r.out;
  EXPECT_NE(r.out.find("\t-1.280,00\tLastschrift\t\tHausverwaltung Gruber\tMiete Werkstatt\t\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--yes books them\n"), std::string::npos) << r.out;

  // A statement with a :61: line but no closing balance, which the message below reports as :62F:
  // missing.
  const std::string bad = home_->file("kaputt.sta");
  testkit::writeFile(bad,
                     ":20:X\r\n:25:DE89370400440532013000\r\n:60F:C260101EUR0,00\r\n"
                     ":61:260102C10,00NTRFNONREF\r\n");
  // Even with --yes the damaged file exits with 2, one German line on the error stream and nothing
  // on standard output, before any booking.
  r = runZentorctl({"--home", home_->path(), "--company", "1", "bank", "import", bad, "--yes"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "zentorctl: Die Datei \"kaputt.sta\" ist kein lesbarer Kontoauszug (Auszug 1: Schlusssaldo (:62F:) "
            "fehlt, die Datei ist unvollständig). Es wurde nichts gebucht.\n");
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace zentor::cli::test
