// zentorctl print-order on a demo installation: the PDF's page count against pdfinfo, numbering
// at the first final print only, every document kind, and the failures: no such order, no report
// file, an output that cannot be written, an order locked by another workstation.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/session.h"
#include "dbf/table.h"
#include "dbf/value.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;

// Reorders the eight-character dtos text, read as YYYYMMDD, into the DD.MM.YYYY form that
// print-order shows after the number, so that a draft and a final print can be compared with
// today's date.
std::string todayText() {
  const std::string s = dbf::Date::today().dtos();
  return s.substr(6, 2) + "." + s.substr(4, 2) + "." + s.substr(0, 4);
}

// The number a yearly counter of the demo (Jahresnummern=.T.) issues after `last`.
std::string nextYearly(const std::string& last) {
  // The two-digit year heads a yearly number. With yy = 7, a last number of 7000041 gives 7000042,
  // while 6000099 (an earlier year) starts over at 7000001.
  const uint32_t yy = static_cast<uint32_t>(dbf::Date::today().year() % 100);
  // std::stoul throws on a counter field that is not numeric, which ends the test with an uncaught
  // exception.
  const uint32_t n = static_cast<uint32_t>(std::stoul(last));
  return std::to_string(n / 1000000 == yy ? n + 1 : yy * 1000000 + 1);
}

// The -1 default keeps a failed parse from matching any real page count from pdfPages.
struct Printed {
  std::string number, date;
  int pages = -1;
};

// print-order's two lines: "<number> <date>" and "<n> page(s) written to <pdf>".
Printed parsePrinted(const RunResult& r, const std::string& pdf) {
  Printed p;
  const auto lines = splitLines(r.out);
  // Anything other than exactly two lines is recorded as a failure with both streams, and the
  // empty Printed goes back so the caller's comparisons fail visibly.
  if (lines.size() != 2) {
    ADD_FAILURE() << r.out << r.err;
    return p;
  }
  const size_t sp = lines[0].find(' ');
  p.number = lines[0].substr(0, sp);
  // Without a space the whole first line is taken as the number and the date stays empty.
  p.date = sp == std::string::npos ? "" : lines[0].substr(sp + 1);
  char rest[64] = {};
  // %63s leaves room in the 64-byte buffer for the terminator. Only the count of converted fields
  // is checked here; the full line is compared below.
  if (std::sscanf(lines[1].c_str(), "%d %63s", &p.pages, rest) != 2) ADD_FAILURE() << lines[1];
  // Rebuilding the line from the parsed count also checks the singular: 1 gives "1 page", 3 gives
  // "3 pages".
  EXPECT_EQ(lines[1], std::to_string(p.pages) + (p.pages == 1 ? " page" : " pages") + " written to " + pdf);
  return p;
}

class PrintOrder : public ::testing::Test {
 protected:
  // This runs once for the whole suite, before the first SetUp.
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
#ifndef ZENTOR_WITH_REPORTS
    // A skip in SetUp also skips the test body, so no test here runs without the renderer.
    GTEST_SKIP() << "built without the report renderer";
#endif
    // Each test gets a fresh demo in its own scratch home, so numbers drawn by one test never
    // reach another.
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(fs::exists(home_.file("AUFTRAG.RPT"))) << "the demo did not install the report files";
    // data_ is the company directory that holds AKO, KRS and the yearly UMS tables.
    data_ = home_.file("FIRMA01");
  }
  RunResult print(const std::string& auftrag, std::vector<std::string> flags, const std::string& pdf) {
    std::vector<std::string> all = {"--home", home_.path(), "--company", "1", "print-order", auftrag, "--pdf", pdf};
    // Extra flags go after --pdf, so each call differs only in them.
    all.insert(all.end(), flags.begin(), flags.end());
    return runZentorctl(all);
  }
  // The first order of kind `typ` without any number.
  Row openOrder(const std::string& typ) {
    // An order is open when it has neither a document number (TYPNR) nor a delivery-note number
    // (LSNR). The first such row in file order is taken.
    for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
      if (o.at("TYP") == typ && o.at("TYPNR") == "0" && o.at("LSNR") == "0") return o;
    ADD_FAILURE() << "no open order of kind " << typ;
    // The fallback row carries an AUFTRAG so that callers' .at("AUFTRAG") still finds a key after
    // the recorded failure.
    return {{"AUFTRAG", "0"}};
  }
  Row ako(const std::string& auftrag) {
    for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
      if (o.at("AUFTRAG") == auftrag) return o;
    return {};
  }
  size_t postings(const std::string& auftrag) {
    // Postings go to the table of the current year, e.g. UMS plus the four-digit year plus .DBF.
    const std::string ums = data_ + "/UMS" + std::to_string(dbf::Date::today().year()) + ".DBF";
    size_t n = 0;
    // A missing yearly table counts as zero postings, which is what a draft-only run leaves
    // behind.
    if (!fs::exists(ums)) return 0;
    for (const auto& u : dumpRows(ums)) n += u.at("AUFTRAG") == auftrag;
    return n;
  }
  // All counters live in the first row of KRS.DBF.
  std::string counter(const std::string& field) { return dumpRows(data_ + "/KRS.DBF").at(0).at(field); }
  std::string pdf(const std::string& name) const { return home_.file(name + ".pdf"); }

  ScratchDir home_;
  std::string data_;
};

TEST_F(PrintOrder, AFinalPrintNumbersOnceAndASecondKeepsTheNumber) {
  // The draft, the final print and the reprint all work on this one order.
  const std::string auftrag = openOrder("R").at("AUFTRAG");

  // A draft: no number, today's date, nothing stored.
  auto r = print(auftrag, {}, pdf("entwurf"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Printed p = parsePrinted(r, pdf("entwurf"));
  EXPECT_EQ(p.number, "0");
  EXPECT_EQ(p.date, todayText());
  EXPECT_GE(p.pages, 1);
  EXPECT_EQ(pdfPages(pdf("entwurf")), p.pages);
  EXPECT_EQ(ako(auftrag).at("TYPNR"), "0");

  // The expected number is taken before the final print draws it.
  const std::string renr = nextYearly(counter("RENR"));
  r = print(auftrag, {"--final", "--complete"}, pdf("rechnung"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  p = parsePrinted(r, pdf("rechnung"));
  EXPECT_EQ(p.number, renr);
  EXPECT_EQ(p.date, todayText());
  EXPECT_EQ(pdfPages(pdf("rechnung")), p.pages);
  EXPECT_EQ(ako(auftrag).at("TYPNR"), renr);
  // Postings are counted after the first final print so the reprint can be checked against the
  // same figure.
  const size_t posted = postings(auftrag);
  EXPECT_GT(posted, 0u);

  r = print(auftrag, {"--final"}, pdf("nochmals"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  p = parsePrinted(r, pdf("nochmals"));
  EXPECT_EQ(p.number, renr);
  EXPECT_EQ(pdfPages(pdf("nochmals")), p.pages);
  // A reprint must neither advance the counter nor post again.
  EXPECT_EQ(counter("RENR"), renr);
  EXPECT_EQ(postings(auftrag), posted);
}

TEST_F(PrintOrder, EveryKindOfDocumentBecomesAPdf) {
  struct Case {
    std::string typ;
    std::vector<std::string> flags;
    // Each counterField names a different range, which also gives each case its own PDF name.
    std::string counterField;  // the range the final print draws from
  };
  const std::vector<Case> cases = {
      {"G", {"--final"}, "GUNR"},
      {"A", {"--final"}, "ANNR"},
      {"R", {"--final", "--delivery-note"}, "LSNR"},
  };
  for (const auto& c : cases) {
    const std::string auftrag = openOrder(c.typ).at("AUFTRAG");
    // Computed before printing, because the print advances the counter.
    const std::string expected = nextYearly(counter(c.counterField));
    const std::string out = pdf(c.counterField);
    const auto r = print(auftrag, c.flags, out);
    ASSERT_EQ(r.exitCode, 0) << c.typ << ": " << r.err;
    const Printed p = parsePrinted(r, out);
    EXPECT_EQ(p.number, expected) << c.typ;
    EXPECT_EQ(pdfPages(out), p.pages) << c.typ;
  }
  // Only invoices have delivery notes.
  const std::string quotation = openOrder("A").at("AUFTRAG");
  const auto r = print(quotation, {"--delivery-note"}, pdf("ls"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: order " + quotation + " is no invoice, so it has no delivery note\n");
  EXPECT_FALSE(fs::exists(pdf("ls")));
}

TEST_F(PrintOrder, FailuresAreReported) {
  const std::string auftrag = openOrder("R").at("AUFTRAG");

  // 99999999 is expected not to be a demo order.
  auto r = print("99999999", {}, pdf("x"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: order 99999999 does not exist\n");
  // Called without --pdf, so print() cannot be used here.
  r = runZentorctl({"--home", home_.path(), "--company", "1", "print-order", auftrag});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: print-order needs --pdf OUT.pdf\n");

  // The output cannot be written: the program's message, and the number stays issued.
  const std::string renr = nextYearly(counter("RENR"));
  // The directory fehlt is never created, so the PDF cannot be written, even though the number has
  // been drawn before output.
  r = print(auftrag, {"--final"}, home_.file("fehlt/beleg.pdf"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("zentorctl: Der Beleg konnte nicht ausgegeben werden.\n", 0), 0u) << r.err;
  EXPECT_EQ(ako(auftrag).at("TYPNR"), renr);

  // Without a usable AUFTRAG.RPT nothing is printed, but a final print has numbered the document.
  // (A missing one in the program directory is no longer enough: the shipped one serves then.)
  testkit::writeFile(home_.file("AUFTRAG.RPT"), "kein Bericht");
  // openOrder now returns a different invoice, because the first one got a TYPNR above.
  const std::string other = openOrder("R").at("AUFTRAG");
  // The previous failure used renr, so the next number follows it.
  const std::string next = nextYearly(renr);
  r = print(other, {"--final"}, pdf("ohne"));
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err.rfind("zentorctl: report cannot be loaded: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("(the document has its number " + next + ")"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(pdf("ohne")));
  EXPECT_EQ(ako(other).at("TYPNR"), next);
}

TEST_F(PrintOrder, AnOrderLockedByAnotherWorkstationIsNotPrinted) {
  const std::string auftrag = openOrder("R").at("AUFTRAG");
  const std::string renr = counter("RENR");
  dbf::Session s;
  auto t = dbf::Table::open(s, data_ + "/AKO.DBF");
  ASSERT_TRUE(t.ok()) << t.status().toString();
  dbf::Table& rival = **t;
  // Opening through the CDX as well makes this lock match the one a running workstation would
  // hold.
  ASSERT_TRUE(rival.attachIndex(data_ + "/AKO.CDX").ok());  // as every workstation opens it
  for (rival.goTop(); !rival.eof(); rival.skip(1))
    if (std::to_string(static_cast<uint32_t>(rival.getNumber("AUFTRAG"))) == auftrag) break;
  ASSERT_FALSE(rival.eof());
  // Holding this record lock makes print-order fail to lock the order.
  ASSERT_TRUE(rival.lock());

  auto r = print(auftrag, {"--final"}, pdf("gesperrt"));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zentorctl: Auftrag kann nicht gesperrt werden\n");
  EXPECT_FALSE(fs::exists(pdf("gesperrt")));
  // The refused print must not have drawn a number.
  EXPECT_EQ(counter("RENR"), renr);

  // Once the lock is released the same final print succeeds, which shows the lock alone caused the
  // refusal.
  rival.unlock();
  r = print(auftrag, {"--final"}, pdf("frei"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(pdfPages(pdf("frei")), parsePrinted(r, pdf("frei")).pages);
}

}  // namespace
}  // namespace zentor::cli::test
