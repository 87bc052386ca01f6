// zentorctl demo: a sound, plausible and repeatable installation, and the refusal to write into a
// directory that holds anything.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dbf/value.h"
#include "exports/bank_statement.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::readFile;
using testkit::ScratchDir;

// Shares one demo installation across every TEST_F here: the suite runs zentorctl demo once into a
// scratch directory, and each test then only reads that directory and the captured standard
// output. A test that changed the installation would therefore change what the tests after it see.
class DemoCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    detachStandardInput();
    home_ = new ScratchDir;
    // The day is taken just before the demo run so that TheSameDemoComesOutEveryTime can tell
    // whether its own later run fell on a different day.
    day_ = dbf::Date::today().julian();
    const auto r = runZentorctl({"demo", home_->path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    out_ = r.out;
  }
  static void TearDownTestSuite() {
    // The ScratchDir is created in SetUpTestSuite and freed only here, so it lives exactly as long
    // as the suite.
    delete home_;
    home_ = nullptr;
  }
  static std::string file(const std::string& name) { return home_->file(name); }
  // The sales table is named after the current four-digit year, so a year Y gives "UMS", then Y,
  // then ".DBF"; the name changes with the calendar and is never fixed.
  static std::string salesTable() { return "UMS" + std::to_string(dbf::Date::today().year()) + ".DBF"; }

  static ScratchDir* home_;
  // Standard output of the suite's demo run, which the install, help-page and bank-statement tests
  // parse.
  static std::string out_;
  static int32_t day_;  // when the suite's demo was made
};

ScratchDir* DemoCommand::home_ = nullptr;
std::string DemoCommand::out_;
int32_t DemoCommand::day_ = 0;

// Counts the rows whose field equals value exactly; each comparison adds 0 or 1 to n.
size_t countWhere(const std::vector<Row>& rows, const std::string& field, const std::string& value) {
  size_t n = 0;
  for (const auto& r : rows) n += r.at(field) == value;
  return n;
}

TEST_F(DemoCommand, InstallsTwoCompaniesWhoseTablesAreSound) {
  // rfind with start position 0 can only match at the very beginning, so this is a starts-with
  // test: the summary must be the first line of the output.
  EXPECT_EQ(out_.rfind("demo installation in " + home_->path() + "/ with 2 companies\n", 0), 0u) << out_;
  EXPECT_NE(out_.find("company 01 Tischlerei Berger GmbH in "), std::string::npos);
  EXPECT_NE(out_.find("company 02 Elektro Wimmer KG in "), std::string::npos);
  EXPECT_EQ(runZentorctl({"--home", home_->path(), "company", "list"}).out,
            "01 Tischlerei Berger GmbH\n02 Elektro Wimmer KG\n");
  // The empty name addresses the program directory itself; every company folder must also pass dbf
  // check with exit code 0.
  for (const std::string dir : {"", "FIRMA01", "FIRMA02"}) {
    const auto r = runZentorctl({"dbf", "check", file(dir)});
    EXPECT_EQ(r.exitCode, 0) << dir << ":\n" << r.out << r.err;
  }
  // The customer tables are shared in the program directory; no company has its own.
  for (const char* t : {"KND", "KGR", "LND"}) {
    EXPECT_TRUE(fs::exists(file(std::string(t) + ".DBF")));
    EXPECT_FALSE(fs::exists(file(std::string("FIRMA01/") + t + ".DBF")));
  }
  // The order table belongs to the company folders only; the program directory must not get one.
  EXPECT_FALSE(fs::exists(file("AKO.DBF")));
}

// "Doku anzeigen" opens help/index.html of the program directory: the demo has every help page,
// as the program's installation has them.
TEST_F(DemoCommand, InstallsTheHelpPages) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine zentorctl.exe cannot tell where it was built";
#endif
  size_t pages = 0;
  // Pages are counted from the source tree's docs/help, so the expected number follows the shipped
  // help rather than a fixed constant; each page must be installed byte for byte.
  for (const auto& e : fs::directory_iterator(fs::path(ZENTOR_SOURCE_DIR) / "docs" / "help")) {
    SCOPED_TRACE(e.path().filename().string());
    ++pages;
    const std::string installed = file("help/" + e.path().filename().string());
    ASSERT_TRUE(fs::exists(installed));
    EXPECT_EQ(readFile(installed), readFile(e.path().string()));
  }
  // At least two pages are required, so an empty source folder cannot pass vacuously with zero
  // checks.
  EXPECT_GT(pages, 1u);
  EXPECT_NE(out_.find(std::to_string(pages) + " help pages in " + home_->path() + "/help\n"), std::string::npos)
      << out_;
}

TEST_F(DemoCommand, SharedMasterDataArePlausible) {
  const auto knd = dumpRows(file("KND.DBF"));
  EXPECT_EQ(knd.size(), 150u);
  std::set<std::string> salutations, numbers;
  size_t withAccount = 0, firmsWithVatId = 0;
  for (const auto& k : knd) {
    salutations.insert(k.at("ANREDE"));
    numbers.insert(k.at("KNDNR"));
    EXPECT_FALSE(k.at("ZUNAME").empty());
    EXPECT_FALSE(k.at("ORT").empty());
    const int fibu = std::stoi(k.at("FIBU"));
    // A FIBU of 0 means the customer has no account; any other value must lie between 20000 and
    // 29999.
    EXPECT_TRUE(fibu == 0 || (fibu >= 20000 && fibu <= 29999)) << fibu;
    withAccount += fibu != 0;
    firmsWithVatId += k.at("ANREDE") == "Firma" && k.at("UIDNR").rfind("ATU", 0) == 0;
    // Payment terms must have three parts separated by exactly two slashes, in the same shape as
    // the Ziel=14/2/30 default in FDT.INI.
    EXPECT_EQ(std::count(k.at("ZIEL").begin(), k.at("ZIEL").end(), '/'), 2) << k.at("ZIEL");
  }
  // Exactly these three salutations occur; a missing one or any extra one fails the test.
  EXPECT_EQ(salutations, (std::set<std::string>{"Herrn", "Frau", "Firma"}));
  EXPECT_EQ(numbers.size(), 150u);
  EXPECT_GT(withAccount, 10u);
  EXPECT_GT(firmsWithVatId, 10u);
  EXPECT_EQ(dumpRows(file("KGR.DBF")).size(), 5u);

  const auto lnd = dumpRows(file("LND.DBF"));
  std::map<std::string, std::string> countries;
  // If a LAND code appeared twice, the later row would win; at() throws for a missing code, which
  // also fails the test.
  for (const auto& l : lnd) countries[l.at("LAND")] = l.at("TXT");
  EXPECT_EQ(countries.at("A"), "ÖSTERREICH");
  EXPECT_EQ(countries.at("D"), "DEUTSCHLAND");
  EXPECT_EQ(countries.at("CH"), "SCHWEIZ");
  EXPECT_EQ(countries.at("I"), "ITALIEN");
  // Stored in the OEM code page: Ö is 0x99 in code page 850.
  EXPECT_NE(readFile(file("LND.DBF")).find("\x99STERREICH"), std::string::npos);
}

TEST_F(DemoCommand, EachCompanyHasItsMasterDataAndSettings) {
  for (const std::string dir : {"FIRMA01", "FIRMA02"}) {
    SCOPED_TRACE(dir);
    const auto mws = dumpRows(file(dir + "/MWS.DBF"));
    ASSERT_EQ(mws.size(), 4u);
    std::map<std::string, Row> rates;
    // The rows are keyed by rate text, so the four expected rates must each appear for the at()
    // calls below to succeed.
    for (const auto& m : mws) rates[m.at("MWST")] = m;
    for (const auto& [rate, account] :
         std::map<std::string, std::string>{{"20", "4000"}, {"13", "4010"}, {"10", "4020"}, {"0", "4030"}}) {
      EXPECT_EQ(rates.at(rate).at("FIBU"), account);
      EXPECT_EQ(rates.at(rate).at("AKTIV"), "T");
      // Only the 20 percent rate is the default; every other rate must be "F".
      EXPECT_EQ(rates.at(rate).at("DEFAULT"), rate == "20" ? "T" : "F");
    }
    EXPECT_EQ(dumpRows(file(dir + "/AGR.DBF")).size(), 8u);
    const auto art = dumpRows(file(dir + "/ART.DBF"));
    EXPECT_GE(art.size(), 100u);
    std::set<std::string> units, agr;
    size_t withExtra = 0;
    for (const auto& a : art) {
      units.insert(a.at("EINHEIT"));
      agr.insert(a.at("AGRNR"));
      withExtra += !a.at("ZUSATZ").empty();
      EXPECT_GT(std::stod(a.at("VKP")), 0.0) << a.at("TXT");
      // Every sale price is positive, and no purchase price lies above its sale price.
      EXPECT_LE(std::stod(a.at("EKP")), std::stod(a.at("VKP"))) << a.at("TXT");
    }
    EXPECT_EQ(agr.size(), 8u);
    EXPECT_GT(withExtra, 5u);
    EXPECT_TRUE(units.count("Stk") && units.count("m") && units.count("Std") && units.count("Pkg") &&
                units.count("kg"));
    std::set<std::string> keys;
    for (const auto& t : dumpRows(file(dir + "/TXT.DBF"))) keys.insert(t.at("TXTNR"));
    EXPECT_TRUE(keys.count("GRUSS") && keys.count("LIEF") && keys.count("ZAHL"));

    const std::string ini = readFile(file(dir + "/FDT.INI"));
    // FDT.INI must start with this header and use CRLF line endings, which the key searches below
    // also assume.
    EXPECT_EQ(ini.rfind("[ZENTOR]\r\nVersion=1.5\r\n", 0), 0u);
    for (const char* key : {"Werbetext1=", "Werbetext2=", "Adresse=", "Bank1=", "Bank2=", "Gericht=", "Angebotstext=",
                            "Grussformel=", "Unterschrift="}) {
      EXPECT_NE(ini.find(std::string("\r\n") + key), std::string::npos) << key;
    }
    EXPECT_NE(ini.find("IBAN AT"), std::string::npos);
    // The whole SONSTIGES block is matched as one string, so the keys must appear in this order
    // with nothing between them.
    EXPECT_NE(ini.find("[SONSTIGES]\r\nZiel=14/2/30\r\nEinheit=Stk\r\nKundengruppe=1\r\nJahresnummern=.T.\r\n"
                       "BtoNto=N\r\n"),
              std::string::npos);
    // The seller's e-invoice data, complete (the e-invoice tests write every document of the demo).
    EXPECT_NE(ini.find("[E-RECHNUNG]\r\nStrasse="), std::string::npos);
    for (const char* key : {"PLZ=", "Ort=", "Land=AT", "UStIdNr=ATU", "IBAN=AT", "BIC=", "Kontoinhaber=",
                            "Ansprechpartner=", "Telefon=", "EMail=", "ElektronischeAdresse=", "Befreiungsgrund="})
      EXPECT_NE(ini.find(std::string("\r\n") + key), std::string::npos) << key;
  }
}

TEST_F(DemoCommand, EveryCustomerHasEInvoiceDataAndOneALeitwegId) {
  const auto knd = dumpRows(file("KND.DBF"));
  const auto buyers = dumpRows(file("KNDERE.DBF"));
  // KNDERE is checked row by row in parallel with KND, so both the count and the order of the
  // customers must agree.
  ASSERT_EQ(buyers.size(), knd.size());
  size_t leitweg = 0;
  for (size_t i = 0; i < buyers.size(); ++i) {
    EXPECT_EQ(buyers[i].at("KNDNR"), knd[i].at("KNDNR"));
    EXPECT_NE(buyers[i].at("EADRESSE").find('@'), std::string::npos);
    EXPECT_FALSE(buyers[i].at("REFERENZ").empty());
    // This is a starts-with test. Exactly one customer may carry this prefix, and that customer
    // must be German and use xrechnung-ubl.
    if (buyers[i].at("REFERENZ").find("04011000-") == 0) {
      ++leitweg;
      EXPECT_EQ(knd[i].at("LAND"), "D");
      EXPECT_EQ(buyers[i].at("FORMAT"), "xrechnung-ubl");
    }
  }
  EXPECT_EQ(leitweg, 1u);
}

TEST_F(DemoCommand, OrdersAreNumberedFromTheRangesAndPricedAsTheOrderWindowPricesThem) {
  // Order numbers are the two-digit year times 1000000 plus a running count from 1. For example,
  // yy 5 gives 5000001, 5000002 and so on, in table order.
  const uint32_t yy = static_cast<uint32_t>(dbf::Date::today().year() % 100);
  for (const std::string dir : {"FIRMA01", "FIRMA02"}) {
    SCOPED_TRACE(dir);
    const auto ako = dumpRows(file(dir + "/AKO.DBF"));
    const auto apo = dumpRows(file(dir + "/APO.DBF"));
    const auto ums = dumpRows(file(dir + "/" + salesTable()));
    std::map<std::string, Row> articles;
    for (const auto& a : dumpRows(file(dir + "/ART.DBF"))) articles[a.at("ARTNR")] = a;
    // At least 24 orders per company, so the type and status mixes checked below are meaningful.
    ASSERT_GE(ako.size(), 24u);

    // Yearly order numbers from AUNR, one after the other; KRS holds the last.
    for (size_t i = 0; i < ako.size(); ++i) EXPECT_EQ(ako[i].at("AUFTRAG"), std::to_string(yy * 1000000 + i + 1));
    EXPECT_EQ(dumpRows(file(dir + "/KRS.DBF")).at(0).at("AUNR"), ako.back().at("AUFTRAG"));

    EXPECT_GT(countWhere(ako, "TYP", "R"), 0u);
    EXPECT_GT(countWhere(ako, "TYP", "G"), 0u);
    EXPECT_GT(countWhere(ako, "TYP", "A"), 0u);
    EXPECT_GT(countWhere(ako, "NTOBTO", "B"), 0u);
    const size_t open = countWhere(ako, "TYPNR", "0");
    // open*4 >= size*3 means at least three quarters are open. For example, 24 orders need 18 or
    // more with TYPNR 0, and the next line demands at least one numbered order.
    EXPECT_GE(open * 4, ako.size() * 3);  // most orders stay open
    EXPECT_LT(open, ako.size());
    // At least one order carries a delivery address line.
    EXPECT_LT(countWhere(ako, "LSADR1", ""), ako.size());

    std::set<std::string> posted;
    for (const auto& u : ums) posted.insert(u.at("AUFTRAG"));
    for (const auto& o : ako) {
      const std::string auftrag = o.at("AUFTRAG");
      EXPECT_FALSE(o.at("BEDATUM").empty());
      EXPECT_FALSE(o.at("BEDURCH").empty());
      EXPECT_FALSE(o.at("VERSAND").empty());
      // Invoices and credit notes that carry a number are posted, nothing else is.
      const bool numbered = o.at("TYPNR") != "0";
      // An order appears in the sales table exactly when it has a number and is not of type A.
      // Because posted is a set, count only tells whether the order is present or not.
      EXPECT_EQ(posted.count(auftrag) == 1, numbered && o.at("TYP") != "A") << auftrag;

      // Positions must be numbered 10, 20, 30 and so on, in the order they appear in APO for that
      // order.
      int expectedSort = 10;
      for (const auto& p : apo) {
        if (p.at("AUFTRAG") != auftrag) continue;
        EXPECT_EQ(p.at("SORT"), std::to_string(expectedSort));
        expectedSort += 10;
        if (p.at("ARTNR") == "0") continue;  // text and free positions
        const Row& a = articles.at(p.at("ARTNR"));
        EXPECT_EQ(p.at("TXT"), a.at("TXT"));
        EXPECT_EQ(p.at("EINHEIT"), a.at("EINHEIT"));
        const int64_t net = scaled(a.at("VKP"), 100);
        const int64_t rate = scaled(o.at("MWST"), 1);
        // The company's article prices are net; gross orders get round(p x (100 + m) / 100).
        const int64_t price = o.at("NTOBTO") == "N" ? net : roundedDiv(net * (100 + rate), 100);
        EXPECT_EQ(scaled(p.at("VKP"), 100), price) << auftrag << " " << a.at("TXT");
        // An order-wide discount other than "0" replaces the article's own discount on every
        // position.
        const std::string discount = o.at("RABATT") != "0" ? o.at("RABATT") : a.at("RABATT");
        EXPECT_EQ(p.at("RABATT"), discount);
      }
      // If expectedSort is still 10, no APO row matched the order.
      EXPECT_GT(expectedSort, 10) << "order " << auftrag << " has no positions";
    }
  }
}

TEST_F(DemoCommand, TheSameDemoComesOutEveryTime) {
  // A second demo goes into a fresh directory and is compared file by file with the suite's demo.
  ScratchDir second;
  const auto r = runZentorctl({"demo", second.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The demo's dates are counted back from today; a run on each side of midnight differs in them.
  if (dbf::Date::today().julian() != day_) GTEST_SKIP() << "the date changed between the two runs";
  for (const std::string dir : {"", "FIRMA01", "FIRMA02"}) {
    // Equal sizes plus every name of a found in b means both folders hold the same set of files.
    const auto a = dumpAll(file(dir)), b = dumpAll(second.file(dir));
    EXPECT_EQ(a.size(), b.size()) << dir;
    for (const auto& [name, text] : a) {
      ASSERT_TRUE(b.count(name)) << dir << "/" << name;
      EXPECT_EQ(text, b.at(name)) << dir << "/" << name;
    }
    EXPECT_EQ(readFile(file(dir + "/FDT.INI")), readFile(second.file(dir + "/FDT.INI")));
  }
}

// The bank statement of the demo: which invoices it pays, and zentorctl bank import over it.
TEST_F(DemoCommand, TheDemoStatementPaysThreeNumberedInvoicesOneLessCashDiscount) {
  const std::string path = file("Kontoauszug-Demo.xml");
  auto s = exports::parseBankStatement(testkit::readFile(path), "Kontoauszug-Demo.xml");
  ASSERT_TRUE(s.ok()) << s.status().message();
  // The demo statement holds exactly five entries. The first three are the invoice payments
  // matched below, then a credit, then the rent.
  ASSERT_EQ(s.value().entries.size(), 5u);
  EXPECT_EQ(s.value().entries[0].accountIban, "AT611904300234573201");

  // The invoices named in the demo's output are numbered invoices of the first company.
  const size_t at = out_.find("pays invoices ");
  ASSERT_NE(at, std::string::npos) << out_;
  // Takes the text from "pays invoices " up to the end of that line of the demo output.
  const std::string line = out_.substr(at, out_.find('\n', at) - at);
  EXPECT_NE(line.find(" (less cash discount)"), std::string::npos) << line;
  std::vector<std::string> numbers;
  for (size_t i = 0; i < line.size(); ++i) {
    // A number starts only at a digit whose previous character is not a digit, and runs to the
    // last digit that follows. For example, "pays invoices 12, 34 and 56" yields 12, 34 and 56, so
    // the line may hold no other digits.
    if (line[i] < '0' || line[i] > '9' || (i > 0 && line[i - 1] >= '0' && line[i - 1] <= '9')) continue;
    size_t j = i;
    while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
    numbers.push_back(line.substr(i, j - i));
  }
  ASSERT_EQ(numbers.size(), 3u) << line;
  for (size_t i = 0; i < 3; ++i) {
    const logic::BankEntry& e = s.value().entries[i];
    EXPECT_GT(e.amountCents, 0);
    // The i-th number named in the output must appear in entry i's remittance text or end-to-end
    // reference, so the entries and the line share one order.
    EXPECT_NE((e.remittance + " " + e.endToEndRef).find(numbers[i]), std::string::npos) << e.remittance;
  }
  EXPECT_EQ(s.value().entries[3].amountCents, 4500);     // a credit that fits no invoice
  EXPECT_EQ(s.value().entries[4].amountCents, -128000);  // the rent
}

TEST_F(DemoCommand, ProposesWithoutBookingAndRefusesADamagedFile) {
  // Without --yes the import only proposes: it prints a header and one tab-separated row per
  // entry, and books nothing.
  auto r = runZentorctl({"--home", home_->path(), "--company", "1", "bank", "import", file("Kontoauszug-Demo.xml")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("read: Kontoauszug-Demo.xml (CAMT.053 001.08)\n"
                        "Buchung\tBetrag\tVorschlag\tBeleg\tAuftraggeber\tVerwendungszweck\tKandidaten\n",
                        0),
            0u)
      << r.out;
  // The rent is proposed as a direct debit, with empty Beleg and Kandidaten columns.
  EXPECT_NE(r.out.find("\t-1.280,00\tLastschrift\t\tHausverwaltung Gruber\tMiete Werkstatt\t\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("--yes books them\n"), std::string::npos) << r.out;

  ScratchDir elsewhere;
  // The damaged file sits outside the home, so the refusal depends only on its content: it has no
  // closing balance.
  const std::string bad = elsewhere.file("kaputt.sta");
  testkit::writeFile(bad,
                     ":20:X\r\n:25:DE89370400440532013000\r\n:60F:C260101EUR0,00\r\n"
                     ":61:260102C10,00NTRFNONREF\r\n");
  r = runZentorctl({"--home", home_->path(), "--company", "1", "bank", "import", bad, "--yes"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "zentorctl: Die Datei \"kaputt.sta\" ist kein lesbarer Kontoauszug (Auszug 1: Schlusssaldo (:62F:) "
            "fehlt, die Datei ist unvollständig). Es wurde nichts gebucht.\n");
  // Even with --yes, a file that cannot be read leaves standard output empty.
  EXPECT_EQ(r.out, "");
}

// Two workstations book the demo statement at the same moment: each of its certain entries becomes
// one payment, whichever process gets there first; the other reports it as booked before.
TEST(DemoBankStatement, TwoWorkstationsBookingTheSameStatementBookEachEntryOnce) {
  detachStandardInput();
  ScratchDir home;
  ASSERT_EQ(runZentorctl({"demo", home.path()}).exitCode, 0);
  const std::vector<std::string> args = {
      "--home", home.path(), "--company", "1", "bank", "import", home.file("Kontoauszug-Demo.xml"), "--yes"};
  // Both lambdas capture args by reference, which is fine because both futures are joined on the
  // next line before args goes out of scope.
  auto first = std::async(std::launch::async, [&] { return runZentorctl(args); });
  auto second = std::async(std::launch::async, [&] { return runZentorctl(args); });
  const std::string out = first.get().out + second.get().out;
  auto count = [&out](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  // The "\n" prefix counts only whole lines. Three bookings plus three "already booked" reports
  // means each of the three certain entries was booked by exactly one of the two processes.
  EXPECT_EQ(count("\nbooked: "), 3u) << out;
  EXPECT_EQ(count("\nalready booked before: "), 3u) << out;
  // Read once more: nothing new.
  const auto again = runZentorctl(args);
  // A third import finds all three entries booked and books none.
  EXPECT_NE(again.out.find("0 Zahlungen gebucht, 3 bereits früher gebucht."), std::string::npos) << again.out;
}

TEST(DemoRefusal, OnlyANewOrEmptyDirectoryIsUsed) {
  ScratchDir dir;
  { std::ofstream(dir.file("notiz.txt")) << "bleibt"; }
  auto r = runZentorctl({"demo", dir.path()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: " + dir.path() + " is not empty; the demo needs a new or empty directory\n");
  // The refused run left the directory exactly as it was, with just the one note file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  r = runZentorctl({"demo", dir.file("notiz.txt")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: " + dir.file("notiz.txt") + " exists and is no directory\n");

  // Both missing levels are created; FIRMEN.TXT marks a finished installation.
  r = runZentorctl({"demo", dir.file("neu/tiefer")});  // a new directory may be nested
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir.file("neu/tiefer/FIRMEN.TXT")));

  r = runZentorctl({"demo"});
  // Without a target directory the command fails with exit code 2.
  EXPECT_EQ(r.exitCode, 2);
}

// The data folder an installed program makes holds no report files: printing takes those shipped
// with zentorctl (for this build's tool the build's reports/), and an adapted copy in the folder
// wins over them.
TEST(DemoWithoutReports, LeavesThemOutAndListsPrintWithTheShippedOnes) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer; the option itself is no matter of the platform";
#else
  ScratchDir dir;
  auto r = runZentorctl({"demo", dir.path(), "--no-reports"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("report files"), std::string::npos) << r.out;
  // Only the top level is searched, and the comparison is case-sensitive, so just files ending in
  // ".RPT" count.
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".RPT") << e.path();

  const std::vector<std::string> list = {"--home", dir.path(), "--company", "1", "list", "ARTSTGRP", "--pdf"};
  // Copies the base arguments and appends the PDF path, so each call writes to its own file.
  auto withPdf = [&](const std::string& pdf) {
    std::vector<std::string> args = list;
    args.push_back(pdf);
    return runZentorctl(args);
  };
  r = withPdf(dir.file("shipped.pdf"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_GT(fs::file_size(dir.file("shipped.pdf")), 0u);

  // A broken copy in the folder is taken instead of the shipped report, and says so.
  { std::ofstream(dir.file("ARTSTGRP.RPT")) << "kein Bericht"; }
  // The folder's copy takes precedence over the shipped report, so its invalid content makes the
  // command fail before any PDF is written.
  r = withPdf(dir.file("adapted.pdf"));
  EXPECT_NE(r.exitCode, 0) << r.out;
  EXPECT_FALSE(fs::exists(dir.file("adapted.pdf")));
#endif
}

}  // namespace
}  // namespace zentor::cli::test
