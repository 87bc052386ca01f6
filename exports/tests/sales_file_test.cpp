/*
 * Checks the sales export. SetUp writes six postings of 2009 into that year's sales table, along
 * with customer and article names. Each test then calls writeSalesFile or salesFileLine and
 * compares the written bytes. The options helper builds a period and an order range, and linesOf
 * splits a file at CR LF. Every run in a test writes to the same salesFilePath, so each case
 * overwrites the file the previous case left.
 */
#include "exports/sales_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/tables.h"
#include "testkit/company/scratch_company.h"
#include "testkit/files.h"

namespace zentor::exports {
namespace {

using dbf::Date;
using dbf::Value;

// One row of the sales table, filled in SetUp by field name. The expected files show MENGE rounded
// to a whole number and UMSNTO with two decimals and a comma, e.g. 150.5 becomes "150,50".
struct Posting {
  Date datum;
  uint32_t auftrag, typnr;
  int artnr, kndnr;
  double menge, umsnto;
  int mwst;
};

// Takes the day first, as the file writes dates: d(5, 3, 2009) appears as 05.03.2009.
Date d(int day, int month, int year) { return Date::fromYmd(year, month, day); }

// Postings of 2009 stored out of date order, so that only the DATUM tag can put them in order.
// Their quantities round both ways, halves away from zero; the amounts reach the field's width.
const std::vector<Posting> kPostings = {
    {d(31, 12, 2009), 200, 571, 7, 3, -0.5, -0.05, 13},
    {d(5, 3, 2009), 1234, 567, 12, 3, 2.0, 150.5, 20},
    {d(14, 3, 2009), 201, 12, 7, 417, -2.5, -45.2, 20},
    {d(1, 1, 2009), 100, 800, 1, 1, 1.5, 9.99, 10},
    {d(30, 6, 2009), 150, 570, 99999, 99999, 99.6, 1234567.89, 20},
    {d(5, 3, 2009), 99, 568, 12, 417, 0.5, 0, 0},
};

class SalesFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.env = company.env();
    data::DBUMS ums(ctx.env, true, false, nullptr, 0, "2009");
    // A failed ASSERT here returns from SetUp only, and gtest then skips the test body because the
    // fixture already has a fatal failure.
    ASSERT_TRUE(ums.ok()) << ums.status().toString();
    // Each posting is appended, filled and committed before the next one, so the table holds the
    // postings in kPostings order, with the 31.12 posting as its first record.
    for (const Posting& p : kPostings) {
      ASSERT_TRUE(ums->append().ok());
      for (const auto& [name, v] : std::vector<std::pair<const char*, Value>>{{"DATUM", p.datum},
                                                                              {"AUFTRAG", p.auftrag},
                                                                              {"TYPNR", p.typnr},
                                                                              {"ARTNR", p.artnr},
                                                                              {"KNDNR", p.kndnr},
                                                                              {"MENGE", p.menge},
                                                                              {"UMSNTO", p.umsnto},
                                                                              {"MWST", p.mwst}}) {
        ASSERT_TRUE(ums->put(name, v).ok()) << name;
      }
      ASSERT_TRUE(ums->commit().ok());
    }
    // Names with umlauts, semicolons and blanks belong to the postings' customers and articles;
    // the file carries numbers only, so none of them may show up in it.
    data::DBKND knd(ctx.env);
    ASSERT_TRUE(knd.ok());
    // 3 and 417 are the KNDNR values used by the postings, so these names belong to customers that
    // really appear in the range.
    for (const auto& [nr, name] : std::vector<std::pair<int, const char*>>{{3, "Müller; Söhne"}, {417, "  Öz Weiß "}}) {
      ASSERT_TRUE(knd->append().ok());
      ASSERT_TRUE(knd->put("KNDNR", nr).ok());
      ASSERT_TRUE(knd->put("ZUNAME", name).ok());
      ASSERT_TRUE(knd->commit().ok());
    }
    data::DBART art(ctx.env);
    ASSERT_TRUE(art.ok());
    // Article 12 is the ARTNR of both postings dated 05.03.
    ASSERT_TRUE(art->append().ok());
    ASSERT_TRUE(art->put("ARTNR", 12).ok());
    ASSERT_TRUE(art->put("TXT", "Schraube; verzinkt | Größe 4").ok());
    ASSERT_TRUE(art->commit().ok());
  }

  // The defaults 0 and 99999999 cover every order number that fits the eight-digit order column,
  // e.g. 00001234.
  SalesFileOptions options(Date from, Date to, uint32_t lo = 0, uint32_t hi = 99999999) {
    SalesFileOptions o;
    o.year = "2009";
    o.from = from;
    o.to = to;
    o.fromOrder = lo;
    o.toOrder = hi;
    return o;
  }

  // Worked example: "a\r\nb" yields only "a" and stops with at = 3 against a size of 4, so text
  // after the last CR LF fails the expectation instead of becoming a line.
  std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
      out.push_back(bytes.substr(at, end - at));
    }
    EXPECT_EQ(at, bytes.size()) << "the last line ends with CR LF, and no line has a bare LF";
    return out;
  }

  testkit::ScratchCompany company;
  logic::Context ctx;
};

// The old file is written first so the run must replace it. The line-by-line comparison comes
// before the byte comparison so that a failure names the line that differs.
TEST_F(SalesFileTest, WholeYearMatchesTheExpectedFileByteForByte) {
  testkit::writeFile(salesFilePath(ctx), "an older export, to be replaced");
  auto r = writeSalesFile(ctx, options(d(1, 1, 2009), d(31, 12, 2009)));
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_EQ(r.value().lines, kPostings.size());
  EXPECT_EQ(r.value().files, std::vector<std::string>{company.programDir + "UMSAETZE.DAT"});
  const std::string written = testkit::readFile(salesFilePath(ctx));
  const std::string expected = testkit::readFile(ZENTOR_SOURCE_DIR "/exports/tests/data/UMSAETZE_2009.DAT");
  EXPECT_EQ(linesOf(written), linesOf(expected));
  EXPECT_EQ(written, expected);
}

// Quantities round halves away from zero: 1.5 gives 2, -0.5 gives -1, 0.5 gives 1, and 99.6 gives
// 100. In the first case the two 05.03 postings come in their append order, 1234 before 99. The
// second case drops 99, 201 and 1234, keeping three of the six.
TEST_F(SalesFileTest, PeriodAndOrderRangeChooseTheLines) {
  const std::string header(kSalesFileHeader);
  const std::string example = "05.03.2009|00001234|00000567|   12|    3|    2|    150,50|20";
  struct Case {
    const char* what;
    SalesFileOptions o;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"a posting on the last day of the period is written, the next day's is not",
       options(d(2, 1, 2009), d(5, 3, 2009)),
       {header, example, "05.03.2009|00000099|00000568|   12|  417|    1|      0,00| 0"}},
      {"orders 100 to 200 leave out 99 and 201 inside the period",
       options(d(1, 1, 2009), d(31, 12, 2009), 100, 200),
       {header, "01.01.2009|00000100|00000800|    1|    1|    2|      9,99|10",
        "30.06.2009|00000150|00000570|99999|99999|  100|1234567,89|20",
        "31.12.2009|00000200|00000571|    7|    3|   -1|     -0,05|13"}},
      {"one order alone", options(d(1, 1, 2009), d(31, 12, 2009), 1234, 1234), {header, example}},
      {"a period without postings gives the header only", options(d(6, 3, 2009), d(13, 3, 2009)), {header}},
      {"a period that ends before it starts gives the header only", options(d(1, 7, 2009), d(30, 6, 2009)), {header}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = writeSalesFile(ctx, c.o);
    ASSERT_TRUE(r.ok()) << r.status().toString();
    EXPECT_EQ(linesOf(testkit::readFile(salesFilePath(ctx))), c.lines);
    // The result counts postings only, so the header line is subtracted.
    EXPECT_EQ(r.value().lines, c.lines.size() - 1);
  }
}

// progress gets the number of postings done and returns whether to go on. It returns false at 2,
// so the run stops there, still reports ok with stopped set, and leaves "old" untouched.
TEST_F(SalesFileTest, StoppingWritesNothingAndKeepsTheOldFile) {
  testkit::writeFile(salesFilePath(ctx), "old");
  SalesFileOptions o = options(d(1, 1, 2009), d(31, 12, 2009));
  size_t calls = 0;
  o.progress = [&](size_t done) {
    calls = done;
    return done < 2;
  };
  auto r = writeSalesFile(ctx, o);
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_TRUE(r.value().stopped);
  EXPECT_EQ(calls, 2u);
  EXPECT_EQ(testkit::readFile(salesFilePath(ctx)), "old");
}

// Date() fills the date column with ten blanks, the width of dd.mm.yyyy. 123456789 needs nine
// digits where the order column has eight, and 100 needs three where the VAT column has two.
TEST(SalesFileLineTest, EmptyDateKeepsTheColumnsAndWideValuesAreNotCut) {
  EXPECT_EQ(salesFileLine(Date(), 1, 0, 0, 0, 0, 0, 0), "          |00000001|00000000|    0|    0|    0|      0,00| 0");
  // Wider than the field: the value is written whole rather than losing digits.
  EXPECT_EQ(salesFileLine(d(1, 2, 2009), 123456789, 1, 123456, 1, 123456.4, -12345678.9, 100),
            "01.02.2009|123456789|00000001|123456|    1|123456|-12345678,90|100");
}

}  // namespace
}  // namespace zentor::exports
