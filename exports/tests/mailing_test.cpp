// MAILING.DAT: the bytes of the file for a customer range, written by the substitute report
// object through the same calls the customer dialog makes.
#include "exports/mailing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "data/tables.h"
#include "support/company.h"
#include "testkit/files.h"

namespace zentor::exports {
namespace {

using dbf::Value;
using logic::ListChoice;
using logic::ListEntry;
using logic::ListMode;
using logic::ListOption;
using logic::ListSubject;
using logic::testing::addRecord;
using logic::testing::Company;

constexpr const char* kCrLf = "\r\n";

std::string pad(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

struct Customer {
  int nr, group;
  std::string anrede, titel, vorname, zuname, zusatz, land, plz, ort, telBuero, telPrivat, fax;
};

class Mailing : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      data::DBLND lnd(c.ctx.env);
      addRecord(lnd.table(), {{"LAND", "A"}, {"TXT", "ÖSTERREICH"}});
      addRecord(lnd.table(), {{"LAND", "D"}, {"TXT", "DEUTSCHLAND"}});
    }
    // Blanks around the values are the fields' own; the file trims them.
    add({1, 3, "Herr", "Dr.", "Hans Peter", "Maier", "Abt. Einkauf; 2. Stock", "A", "4020", "Linz", "0732 1234", "",
         "0732 1235"});
    add({2, 5, "Frau", "", "Anna", "Müller", "", "D", "80331", "München", " +49 89 123456", "", ""});
    // A country code the country table does not know: an empty country name.
    add({3, 12, "Firma", "", "", "Müllerbauer GmbH", "", "XY", "8001", "Zürich", "", "", ""});
    add({4, 5, "Herr", "", "Franz", "Huber", "", "A", "5020", "Salzburg", "", "0662 77", ""});
  }
  void add(const Customer& k) {
    data::DBKND t(c.ctx.env);
    addRecord(t.table(), {{"KNDNR", k.nr},
                          {"KGRNR", k.group},
                          {"ANREDE", k.anrede},
                          {"TITEL", k.titel},
                          {"VORNAME", k.vorname},
                          {"ZUNAME", k.zuname},
                          {"ZUSATZ", k.zusatz},
                          {"LAND", k.land},
                          {"PLZ", k.plz},
                          {"ORT", k.ort},
                          {"TEL_BUERO", k.telBuero},
                          {"TEL_PRIVAT", k.telPrivat},
                          {"FAX", k.fax}});
  }
  // The dialog's PSHOK in mode MAILING for a choice.
  std::string run(ListOption option, ListEntry from, ListEntry to) {
    MailingReport mailing(c.ctx);
    const logic::ReportCall call = logic::listReportCall(
        c.ctx, ListChoice{ListSubject::kCustomers, ListMode::kMailing, option, from, to}, "Firma");
    EXPECT_EQ(logic::runListReport(mailing, nullptr, call, c.ctx), logic::ListOutcome::kShown)
        << mailing.lastStatus().toString();
    EXPECT_EQ(mailing.written().path, c.ctx.env.programDir + "MAILING.DAT");
    return testkit::readFile(c.ctx.env.programDir + "MAILING.DAT");
  }
  static ListEntry name(const std::string& n) { return {pad(n, 25), Value(pad(n, 25))}; }

  Company c;
};

TEST_F(Mailing, ByNameMatchesTheExpectedFileAndTakesTheEndAsPrefix) {
  // Müllerbauer begins with the to-name Müller, so it is in; Huber sorts before Maier.
  const std::string bytes = run(ListOption::kName, name("Maier"), name("Müller"));
  EXPECT_EQ(bytes, testkit::readFile(ZENTOR_SOURCE_DIR "/exports/tests/data/mailing_maier_mueller.dat"));
}

TEST_F(Mailing, RangesOfTheOtherOptions) {
  const std::string header = std::string(kMailingHeader) + kCrLf;
  struct Case {
    const char* what;
    ListOption option;
    ListEntry from, to;
    std::vector<std::string> zunamen;  // the fourth field of each line
  };
  const std::vector<Case> cases = {
      // Groups 1 to 5 with customers in groups 3, 5 and 12: group 12 stays out.
      {"groups 1-5", ListOption::kGroup, {"01", Value(1)}, {"05", Value(5)}, {"Maier", "Müller", "Huber"}},
      {"postcodes 4020-5020",
       ListOption::kPostcode,
       {"4020 ", Value("4020 ")},
       {"5020 ", Value("5020 ")},
       {"Maier", "Huber"}},
      {"no customer in range", ListOption::kPostcode, {"6000 ", Value("6000 ")}, {"7000 ", Value("7000 ")}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string bytes = run(k.option, k.from, k.to);
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    auto content = decodeTextFile(bytes, "MAILING.DAT");
    ASSERT_TRUE(content.ok());
    std::vector<std::string> zunamen;
    for (size_t i = 1; i < content->lines.size(); ++i) {
      const std::string& line = content->lines[i];
      size_t f = 0;
      for (int field = 0; field < 3; ++field) f = line.find('|', f) + 1;
      zunamen.push_back(line.substr(f, line.find('|', f) - f));
    }
    EXPECT_EQ(zunamen, k.zunamen);
  }
}

// A name with an apostrophe is a range bound like any other, and keeps its apostrophe in the
// file; a "|" inside a field is dropped, so every later column stays where the header says.
TEST_F(Mailing, ApostrophesStayAndBarsInFieldsGo) {
  add({5, 5, "Herr", "", "Sean", "O'Brien", "Werk 1|2", "IE", "D02", "Dublin|Nord", "", "", ""});
  add({6, 5, "Frau", "", "Mary", "O'Neil", "", "IE", "D04", "Dublin", "", "", ""});
  const std::string header = std::string(kMailingHeader) + kCrLf;
  const std::string bytes = run(ListOption::kName, name("O'Brien"), name("O'Brien"));
  EXPECT_EQ(bytes, header + "Herr||Sean|O'Brien|Werk 12|IE||D02|DublinNord|||" + kCrLf);
  // From O'Brien to O'Neil: both, in name order.
  auto content = decodeTextFile(run(ListOption::kName, name("O'Brien"), name("O'Neil")), "MAILING.DAT");
  ASSERT_TRUE(content.ok());
  ASSERT_EQ(content->lines.size(), 3u);
  EXPECT_EQ(content->lines[1].substr(0, 17), "Herr||Sean|O'Brie");
  EXPECT_EQ(content->lines[2].substr(0, 17), "Frau||Mary|O'Neil");
  for (const std::string& line : content->lines) EXPECT_EQ(std::count(line.begin(), line.end(), '|'), 11) << line;
}

TEST_F(Mailing, TheFileIsOverwrittenWithoutAsking) {
  testkit::writeFile(c.ctx.env.programDir + "MAILING.DAT", "alt\r\nalt\r\nalt\r\n");
  const std::string bytes = run(ListOption::kPostcode, {"6000 ", Value("6000 ")}, {"7000 ", Value("7000 ")});
  EXPECT_EQ(bytes, std::string(kMailingHeader) + kCrLf);
}

}  // namespace
}  // namespace zentor::exports
