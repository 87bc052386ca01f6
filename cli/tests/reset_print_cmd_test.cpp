// zentorctl reset and print-orders on a demo installation: the reset refused without --yes, a run
// that deletes the orders after backing them up (and the restore that brings them back), and
// batch printing of a range into one PDF, numbering at the first final print, then a reprint.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/session.h"
#include "dbf/table.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchDir;

class ResetPrint : public ::testing::Test {
 protected:
  // Runs once per suite, before any fixture is set up.
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    // Every test starts from a freshly installed demo in its own scratch home.
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    data_ = home_.file("FIRMA01");
  }
  RunResult run(std::vector<std::string> args) {
    // The global options must come before the subcommand, so they are prepended rather than
    // appended.
    args.insert(args.begin(), {"--home", home_.path(), "--company", "1"});
    return runZentorctl(args);
  }
  std::string counter(const char* field) { return dumpRows(data_ + "/KRS.DBF").at(0).at(field); }

  ScratchDir home_;
  std::string data_;
};

TEST_F(ResetPrint, ResetRefusedWithoutYesDoneWithItAndRestoredFromItsBackup) {
  // The raw bytes of AKO.DBF are kept, so that the refusal and the restore can both be checked
  // byte for byte.
  const std::string ako = testkit::readFile(data_ + "/AKO.DBF");
  const std::string renr = counter("RENR");
  // A counter of 0 would leave the reset to 0 unobservable.
  ASSERT_NE(renr, "0");

  // The same reset without --yes must leave the data untouched.
  auto refused = run({"reset", "--renr", "0", "--delete-orders"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--yes"), std::string::npos) << refused.err;
  EXPECT_EQ(testkit::readFile(data_ + "/AKO.DBF"), ako);
  EXPECT_EQ(counter("RENR"), renr);

  auto done = run({"reset", "--renr", "0", "--delete-orders", "--delete-sales-files", "--yes"});
  ASSERT_EQ(done.exitCode, 0) << done.err;
  const auto lines = splitLines(done.out);
  ASSERT_FALSE(lines.empty());
  const std::string notice = "Die Daten wurden vorher gesichert in ";
  // The backup path is the rest of the first stdout line, after the fixed German notice.
  ASSERT_EQ(lines[0].rfind(notice, 0), 0u) << done.out;
  const std::string backup = lines[0].substr(notice.size());
  // The progress steps go to stderr, one line each, in this order.
  EXPECT_EQ(splitLines(done.err), (std::vector<std::string>{"Nummernkreise", "Aufträge und Positionen",
                                                            "Jahresumsatzdateien", "fertig ..."}));
  EXPECT_FALSE(fs::exists(data_ + "/AKO.DBF"));
  EXPECT_EQ(counter("RENR"), "0");
  // --delete-sales-files removes every yearly UMS table, whatever the year in its name.
  for (const auto& e : fs::directory_iterator(data_)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name.rfind("UMS", 0), 0u) << name;
  }

  // Restoring the backup the reset announced must bring back both the order file and the counter.
  auto restored = run({"backup", "restore", backup});
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(testkit::readFile(data_ + "/AKO.DBF"), ako);
  EXPECT_EQ(counter("RENR"), renr);
}

TEST_F(ResetPrint, ACounterOutOfRangeIsRefused) {
  // 123456789 has nine digits. The reset is refused before any backup is made, so no Sicherung
  // directory appears in the home.
  auto r = run({"reset", "--aunr", "123456789", "--yes"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(fs::exists(home_.file("Sicherung")));
}

TEST_F(ResetPrint, PrintOrdersNumbersTheOpenOrdersOfTheRangeIntoOnePdf) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer";
#endif
  // The open invoices of the demo: the range from the first to the second of them.
  std::vector<std::string> open;
  // Open invoices have TYPNR 0; their numbers are kept in file order.
  for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
    if (o.at("TYP") == "R" && o.at("TYPNR") == "0") open.push_back(o.at("AUFTRAG"));
  ASSERT_GE(open.size(), 2u);
  // With the counter at 500, the first two invoices printed are expected to get 501 and 502.
  setCounter(data_, "RENR", 500);
  const std::string pdf = home_.file("stapel.pdf");
  auto r = run({"print-orders", "--from", open[0], "--to", open[1], "--final", "--pdf", pdf});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = splitLines(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  int pages = 0;
  std::vector<std::string> invoices;
  // Every line but the last is one document with five tab-separated cells: order, kind, number, a
  // fourth cell, and its page count.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const auto cells = splitTabs(lines[i]);
    ASSERT_EQ(cells.size(), 5u) << lines[i];
    pages += std::stoi(cells[4]);
    // The range may hold orders of other kinds. Their pages count towards the total, but only
    // invoice numbers are collected.
    if (cells[1] == "R") invoices.push_back(cells[2]);
  }
  ASSERT_GE(invoices.size(), 2u);
  EXPECT_EQ(invoices[0], "501");
  EXPECT_EQ(invoices[1], "502");
  // The last line gives the sum of the pages of all documents, and pdfinfo must agree with it.
  EXPECT_EQ(lines.back(), std::to_string(pages) + " pages written to " + pdf);
  EXPECT_EQ(pdfPages(pdf), pages);
  const std::string text = pdfText(pdf);
  EXPECT_NE(text.find("Rechnung Nr. 501"), std::string::npos);
  EXPECT_NE(text.find("Rechnung Nr. 502"), std::string::npos);
  // Two numbers were drawn, so the counter stops at 502.
  EXPECT_EQ(counter("RENR"), "502");

  // The same range again finds them numbered: nothing left to print. The reprint by number does.
  auto again = run({"print-orders", "--from", open[0], "--to", open[1], "--final", "--pdf", pdf + "2"});
  // Finding nothing left to print is not an error: exit 0, and no PDF is written.
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "no document printed; " + pdf + "2 not written\n");
  // --reprint selects by document number (501 to 502), not by order number, and draws no new
  // number.
  auto reprint = run({"print-orders", "--reprint", "--from", "501", "--to", "502", "--pdf", pdf + "3"});
  ASSERT_EQ(reprint.exitCode, 0) << reprint.err;
  const std::string reprinted = pdfText(pdf + "3");
  EXPECT_NE(reprinted.find("Rechnung Nr. 501"), std::string::npos);
  EXPECT_NE(reprinted.find("Rechnung Nr. 502"), std::string::npos);
  EXPECT_EQ(counter("RENR"), "502");
}

// An open invoice without positions is left out of a final run and named, as the order window
// refuses to print it: no number is drawn for it, and the run exits 1.
TEST_F(ResetPrint, PrintOrdersLeavesOutAndNamesOpenOrdersWithoutPositions) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer";
#endif
  // Only the first open invoice in file order is taken.
  std::string order;
  for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
    if (order.empty() && o.at("TYP") == "R" && o.at("TYPNR") == "0") order = o.at("AUFTRAG");
  ASSERT_FALSE(order.empty());
  {
    // Its positions go, as the positions page deletes them: under their locks, index kept.
    dbf::Session session;
    // The Env gets the home and company directories, each with a trailing slash.
    const data::Env env{&session, home_.path() + "/", data_ + "/", home_.path() + "/"};
    data::DBAPO apo(env);
    ASSERT_TRUE(apo.ok()) << apo.status().toString();
    ASSERT_TRUE(apo->selectTag("AUFTRAG").ok());
    // Keys in the AUFTRAG tag are the order number as an eight-wide dbase string, so the text is
    // turned into a number and back.
    const std::string key = dbf::dbaseStr(std::stod(order), 8);
    // Each pass seeks the key again and deletes the record it finds, until no position of the
    // order is left.
    for (;;) {
      ASSERT_TRUE(apo->seek(key, false).ok());
      if (!apo->found() || apo->eof()) break;
      ASSERT_TRUE(apo->lock());
      ASSERT_TRUE(apo->deleteRecord().ok());
      ASSERT_TRUE(apo->commit().ok());
    }
    // The table is closed before the command runs, so print-orders finds no open handle from the
    // test.
    ASSERT_TRUE(apo.close().ok());
  }
  const std::string before = counter("RENR");
  const auto r = run({"print-orders", "--from", order, "--to", order, "--final", "--pdf", home_.file("leer.pdf")});
  // Leaving out an order makes the run fail with 1, not 2.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err, "zentorctl: order " + order + ": no positions, not printed\n");
  EXPECT_EQ(r.out, "no document printed; " + home_.file("leer.pdf") + " not written\n");
  // No number was drawn, so the counter and the order's TYPNR both stay as they were.
  EXPECT_EQ(counter("RENR"), before);
  for (const auto& o : dumpRows(data_ + "/AKO.DBF")) {
    if (o.at("AUFTRAG") == order) {
      EXPECT_EQ(o.at("TYPNR"), "0");
    }
  }
}

// Takes the e-invoice data of customer `kndnr` away (the buyers' table lives in the customer
// directory, which the demo may share between its companies).
void dropBuyer(const std::string& home, const std::string& kndnr) {
  // Deletions across every KNDERE.DBF are counted; at least one must match, or the test would show
  // nothing.
  int dropped = 0;
  // The whole home is walked, since the buyers' table may sit in a customer directory outside the
  // company directory.
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    if (e.path().filename() != "KNDERE.DBF") continue;
    dbf::Session session;
    auto t = dbf::Table::open(session, e.path().string());
    // A failed ASSERT here returns from dropBuyer only; the calling test goes on.
    ASSERT_TRUE(t.ok()) << t.status().toString();
    ASSERT_TRUE((*t)->goTop().ok());
    while (!(*t)->eof()) {
      // KNDNR is read as a number and compared as whole-number text with the trimmed customer
      // number.
      if (std::to_string(static_cast<long>((*t)->getNumber("KNDNR"))) == kndnr) {
        ASSERT_TRUE((*t)->lock());
        ASSERT_TRUE((*t)->deleteRecord().ok());
        ASSERT_TRUE((*t)->commit().ok());
        ++dropped;
      }
      ASSERT_TRUE((*t)->skip().ok());
    }
    (*t)->close();
  }
  ASSERT_GT(dropped, 0);
}

// Dumped values may carry leading or trailing spaces; trimming lets them be matched with the tab
// cells of print-orders.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

TEST_F(ResetPrint, PrintOrdersWritesTheEInvoicesOfTheInvoicesAndCreditNotesItNumbered) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer";
#endif
  // Every open order of the demo, printed final: invoices, credit notes and quotations draw their
  // numbers; only the invoices and credit notes get an e-invoice, except those of the customer whose
  // e-invoice data are gone.
  std::map<std::string, std::string> customerOf;
  // This is the customer of the last open invoice in file order; this customer loses the e-invoice
  // data.
  std::string lastInvoiceCustomer;
  std::set<std::string> openKinds;
  for (const auto& o : dumpRows(data_ + "/AKO.DBF")) {
    if (o.at("TYPNR") != "0") continue;
    customerOf[trimmed(o.at("AUFTRAG"))] = trimmed(o.at("KNDNR"));
    openKinds.insert(o.at("TYP"));
    if (o.at("TYP") == "R") lastInvoiceCustomer = trimmed(o.at("KNDNR"));
  }
  // The demo must have open orders of all three kinds, R, G and A.
  ASSERT_EQ(openKinds.count("R") + openKinds.count("G") + openKinds.count("A"), 3u);
  dropBuyer(home_.path(), lastInvoiceCustomer);
  const std::string dir = home_.file("erechnungen");
  // The range 1 to 99999999 takes in every order of the demo.
  auto r = run({"print-orders", "--from", "1", "--to", "99999999", "--final", "--pdf", home_.file("alle.pdf"),
                "--einvoice", "xrechnung-cii", "--einvoice-dir", dir});
  // Exit 1 comes from the invoice whose e-invoice could not be written.
  EXPECT_EQ(r.exitCode, 1) << r.err;

  std::set<std::string> expected;
  std::vector<std::string> problems;
  size_t written = 0, left = 0;
  for (const std::string& line : splitLines(r.out)) {
    const auto cells = splitTabs(line);
    // Only invoice (R) and credit-note (G) lines get e-invoices; quotations and the summary lines
    // are skipped.
    if (cells.size() != 5 || (cells[1] != "R" && cells[1] != "G")) continue;
    // A final run must have given each of these documents a number.
    ASSERT_NE(cells[2], "0") << line;
    // For the dropped customer the exact German problem line is expected in stdout, and no file.
    if (customerOf.at(cells[0]) == lastInvoiceCustomer) {
      problems.push_back("Auftrag " + cells[0] + ": Leitweg-ID fehlt beim Kunden " + lastInvoiceCustomer +
                         " (Kunden / Verwalten, E-Rechnung: Leitweg-ID/Referenz)");
      ++left;
    } else {
      // Files are named by kind and document number, e.g. Rechnung_501.xml or Gutschrift_12.xml.
      expected.insert((cells[1] == "G" ? "Gutschrift_" : "Rechnung_") + cells[2] + ".xml");
      ++written;
    }
  }
  ASSERT_GE(expected.size(), 3u);
  ASSERT_FALSE(problems.empty());
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(dir)) files.insert(e.path().filename().string());
  // The directory must hold exactly the expected files: none missing and none for the dropped
  // customer.
  EXPECT_EQ(files, expected);
  for (const std::string& p : problems) EXPECT_NE(r.out.find(p + "\n"), std::string::npos) << p << "\n" << r.out;
  EXPECT_NE(r.out.find(std::to_string(written) + " e-invoices written into " + dir + ", " + std::to_string(left) +
                       " not written\n"),
            std::string::npos)
      << r.out;

  // One of them through the official rules, where the validator is installed.
  const char* env = std::getenv("ZENTOR_EINVOICE_VALIDATOR");
  // A non-empty ZENTOR_EINVOICE_VALIDATOR wins; otherwise a path next to the source tree is tried.
  const std::string validator =
      env && *env ? env : std::string(ZENTOR_SOURCE_DIR) + "/../shared/validators/einvoice/validate";
  if (!fs::exists(validator)) GTEST_SKIP() << "e-invoice validator not found at " << validator;
  // The set is sorted, so the alphabetically first file is validated.
  const std::string one = (fs::path(dir) / *files.begin()).string();
  // The paths are wrapped in single quotes for the shell, and the validator's output is thrown
  // away; only exit status 0 counts.
  EXPECT_EQ(std::system(("'" + validator + "' '" + one + "' >/dev/null 2>&1").c_str()), 0) << one;
}

TEST_F(ResetPrint, PrintOrdersRefusesMismatchedOptions) {
  // Rows are padded to eight entries with nullptr. They cover: --reprint with --final, --complete,
  // a non-numeric --from, no --pdf, the einvoice formats pdf and zugferd, and --einvoice-dir
  // without --einvoice.
  const char* const bad[][8] = {
      {"print-orders", "--from", "1", "--to", "2", "--reprint", "--final", "--pdf"},
      {"print-orders", "--from", "1", "--to", "2", "--complete", "--pdf", "x.pdf"},
      {"print-orders", "--from", "x", "--to", "2", "--pdf", "x.pdf", nullptr},
      {"print-orders", "--from", "1", "--to", "2", nullptr, nullptr, nullptr},
      {"print-orders", "--from", "1", "--to", "2", "--einvoice", "pdf", "--pdf"},
      {"print-orders", "--from", "1", "--to", "2", "--einvoice", "zugferd", "--pdf"},
      {"print-orders", "--from", "1", "--to", "2", "--einvoice-dir", "x", "--pdf"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> a;
    for (const char* s : args)
      if (s) a.push_back(s);
    // A trailing --pdf gets a path inside the scratch home, so any file written stays there.
    if (a.back() == "--pdf") a.push_back(home_.file("x.pdf"));
    std::string line;
    for (const std::string& s : a) line += s + ' ';
    // The trace shows which command line failed.
    SCOPED_TRACE(line);
    EXPECT_EQ(run(a).exitCode, 2);
  }
}

}  // namespace
}  // namespace zentor::cli::test
