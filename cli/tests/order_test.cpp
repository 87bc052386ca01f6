// zentorctl order finalise|totals on a demo installation: numbering once, posting once, the
// refusals of a final print, and totals checked against a computation of their own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dbf/session.h"
#include "dbf/table.h"
#include "dbf/value.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

// A position that is posted at the final print: an article's, or a free one with a quantity or a
// price (a text position has neither).
bool isSold(const Row& p) {
  // strtod reads the dumped text, so "0" and "0.00" both count as zero.
  const auto nonZero = [&](const char* field) { return std::strtod(p.at(field).c_str(), nullptr) != 0; };
  // ARTNR "0" marks a free position. Such a position still counts as sold if it has a quantity or
  // a price.
  return p.at("ARTNR") != "0" || nonZero("MENGE") || nonZero("VKP");
}

using testkit::ScratchDir;

// dtos gives YYYYMMDD, which is rearranged to DD.MM.YYYY, the form zentorctl prints.
std::string todayText() {
  const dbf::Date d = dbf::Date::today();
  const std::string s = d.dtos();
  return s.substr(6, 2) + "." + s.substr(4, 2) + "." + s.substr(0, 4);
}

// Sum of the position values in cents, computed on the decimal digits as dumped: quantity in
// tenths x price in cents x (100 - discount) / 1000, rounded half away from zero per position.
int64_t positionsSum(const std::vector<Row>& apo, const std::string& auftrag) {
  int64_t sum = 0;
  for (const auto& p : apo) {
    if (p.at("AUFTRAG") != auftrag) continue;
    // For example, quantity 2.5 (25 tenths) at 12,00 (1200 cents) with 10 % discount: 25 * 1200 *
    // 90 / 1000 = 2700 cents, i.e. 27,00.
    sum += roundedDiv(scaled(p.at("MENGE"), 10) * scaled(p.at("VKP"), 100) * (100 - scaled(p.at("RABATT"), 1)), 1000);
  }
  return sum;
}

// The number a yearly counter of the demo (Jahresnummern=.T.) issues after `last`.
std::string nextYearly(const std::string& last) {
  const uint32_t yy = static_cast<uint32_t>(dbf::Date::today().year() % 100);
  const uint32_t n = static_cast<uint32_t>(std::stoul(last));
  // If `last` belongs to this year, the next number is last + 1. Otherwise numbering restarts at
  // yy * 1000000 + 1.
  return std::to_string(n / 1000000 == yy ? n + 1 : yy * 1000000 + 1);
}

// Amounts in cents.
struct Totals {
  int64_t net, vat, gross;
};

// With mode "N" the sum is net and VAT is added: 10000 at 19 gives 1900 VAT and 11900 gross.
// Otherwise the sum is gross and VAT is taken out: 10000 at 19 gives 8403 net and 1597 VAT.
Totals expectedTotals(int64_t sum, const std::string& mode, int64_t rate) {
  if (mode == "N") {
    const int64_t vat = roundedDiv(sum * rate, 100);
    return {sum, vat, sum + vat};
  }
  const int64_t net = roundedDiv(sum * 100, 100 + rate);
  return {net, sum - net, sum};
}

class OrderCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { detachStandardInput(); }
  void SetUp() override {
    const auto r = installDemo(home_.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The company's data directory; the order, position, counter and sales tables are read from
    // here.
    data_ = home_.file("FIRMA01");
  }
  // `options` carries extra environment variables, as the kill test uses.
  RunResult order(const std::vector<std::string>& args, const RunOptions& options = {}) {
    std::vector<std::string> all = {"--home", home_.path(), "--company", "1", "order"};
    all.insert(all.end(), args.begin(), args.end());
    return runZentorctl(all, options);
  }
  // The first open order of kind `typ`.
  Row openOrder(const std::string& typ) {
    // An order is open while it has neither a document number (TYPNR 0) nor a delivery-note number
    // (LSNR 0).
    for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
      if (o.at("TYP") == typ && o.at("TYPNR") == "0" && o.at("LSNR") == "0") return o;
    // ADD_FAILURE is non-fatal and an empty row is returned; callers assert it is non-empty, or
    // at() throws on it.
    ADD_FAILURE() << "no open order of kind " << typ;
    return {};
  }
  Row ako(const std::string& auftrag) {
    for (const auto& o : dumpRows(data_ + "/AKO.DBF"))
      if (o.at("AUFTRAG") == auftrag) return o;
    return {};
  }
  // Counts the sales records for the order in this year's UMS<year>.DBF, where finalising an
  // invoice writes one per sold position.
  size_t postings(const std::string& auftrag) {
    size_t n = 0;
    for (const auto& u : dumpRows(data_ + "/UMS" + std::to_string(dbf::Date::today().year()) + ".DBF"))
      n += u.at("AUFTRAG") == auftrag;
    return n;
  }
  // The counter's last issued number, read from the single KRS row.
  std::string counter(const std::string& field) { return dumpRows(data_ + "/KRS.DBF").at(0).at(field); }

  ScratchDir home_;
  std::string data_;
};

TEST_F(OrderCommand, FinaliseNumbersAndPostsAnInvoiceOnce) {
  const Row invoice = openOrder("R");
  ASSERT_FALSE(invoice.empty());
  const std::string auftrag = invoice.at("AUFTRAG");
  size_t articlePositions = 0;
  const auto apo = dumpRows(data_ + "/APO.DBF");
  // Only sold positions are posted, so only they are counted.
  for (const auto& p : apo) articlePositions += p.at("AUFTRAG") == auftrag && isSold(p);
  ASSERT_GT(articlePositions, 0u);
  // The expected number is worked out from the counter before finalising.
  const std::string expectedNumber = nextYearly(counter("RENR"));
  // Captures the customer's row before finalising, so the change in turnover can be measured.
  const auto customerBefore = [&] {
    for (const auto& k : dumpRows(home_.file("KND.DBF")))
      if (k.at("KNDNR") == invoice.at("KNDNR")) return k;
    return Row{};
  }();
  ASSERT_EQ(postings(auftrag), 0u);

  auto r = order({"finalise", auftrag});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The output is the new invoice number and today's date, as DD.MM.YYYY.
  EXPECT_EQ(r.out, expectedNumber + " " + todayText() + "\n");
  EXPECT_EQ(r.err, "");
  const Row after = ako(auftrag);
  EXPECT_EQ(after.at("TYPNR"), expectedNumber);
  EXPECT_EQ(after.at("TYPDATUM"), dbf::Date::today().dtos());
  EXPECT_EQ(after.at("LSNR"), "0");
  EXPECT_EQ(postings(auftrag), articlePositions);
  for (const auto& k : dumpRows(home_.file("KND.DBF"))) {
    if (k.at("KNDNR") != invoice.at("KNDNR")) continue;
    // The customer's turnover UMSBTO must grow by exactly the invoice's gross in cents, and LBWDAT
    // must be set to today.
    const Totals t = expectedTotals(positionsSum(apo, auftrag), invoice.at("NTOBTO"), scaled(invoice.at("MWST"), 1));
    EXPECT_EQ(scaled(k.at("UMSBTO"), 100), scaled(customerBefore.at("UMSBTO"), 100) + t.gross);
    EXPECT_EQ(k.at("LBWDAT"), dbf::Date::today().dtos());
  }

  // A second final print prints the stored number and date and neither numbers nor posts again.
  r = order({"finalise", auftrag});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, expectedNumber + " " + todayText() + "\n");
  EXPECT_EQ(postings(auftrag), articlePositions);
  EXPECT_EQ(counter("RENR"), expectedNumber);
}

// zentorctl dies (SIGKILL) after the k-th write of a finalisation; the next run completes the
// posting, and the invoice is numbered, posted and in the customer's turnover exactly once.
TEST_F(OrderCommand, AFinaliseKilledHalfWayIsCompletedOnceByTheNextRun) {
  // 2: the number journalled, not yet in the order; 5: the first article's statistics written;
  // 7: its sales record written. Each on another open invoice of the demo.
  for (int k : {2, 5, 7}) {
    // Three kill points are tested, each on a fresh open invoice. The counter has moved on by
    // then, so expectedNumber is recomputed every round.
    SCOPED_TRACE("killed after write " + std::to_string(k));
    const Row invoice = openOrder("R");
    ASSERT_FALSE(invoice.empty());
    const std::string auftrag = invoice.at("AUFTRAG");
    const auto apo = dumpRows(data_ + "/APO.DBF");
    size_t articlePositions = 0;
    for (const auto& p : apo) articlePositions += p.at("AUFTRAG") == auftrag && isSold(p);
    ASSERT_GT(articlePositions, 0u);
    const std::string expectedNumber = nextYearly(counter("RENR"));
    auto umsbto = [&] {
      for (const auto& c : dumpRows(home_.file("KND.DBF")))
        if (c.at("KNDNR") == invoice.at("KNDNR")) return scaled(c.at("UMSBTO"), 100);
      return int64_t{-1};
    };
    const int64_t before = umsbto();
    // ZENTOR_KILL_AFTER_WRITE makes zentorctl die after write k. The test expects exit code -1 for
    // the killed run.
    auto r = order({"finalise", auftrag}, {.environment = {{"ZENTOR_KILL_AFTER_WRITE", std::to_string(k)}}});
    EXPECT_EQ(r.exitCode, -1) << r.err;

    // The next run completes the work and prints the same number the killed run had drawn.
    r = order({"finalise", auftrag});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, expectedNumber + " " + todayText() + "\n");
    // A third run changes nothing; the checks below then see a single number, one posting per sold
    // position and a single rise in turnover.
    r = order({"finalise", auftrag});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ako(auftrag).at("TYPNR"), expectedNumber);
    EXPECT_EQ(counter("RENR"), expectedNumber);
    EXPECT_EQ(postings(auftrag), articlePositions);
    const Totals t = expectedTotals(positionsSum(apo, auftrag), invoice.at("NTOBTO"), scaled(invoice.at("MWST"), 1));
    EXPECT_EQ(umsbto(), before + t.gross);
  }
}

// A quotation is numbered from ANNR and nothing is posted. A delivery note draws from LSNR and
// stores it on the invoice, which keeps TYPNR 0 and stays open.
TEST_F(OrderCommand, QuotationsAndDeliveryNotesAreNumberedButNotPosted) {
  const std::string quotation = openOrder("A").at("AUFTRAG");
  const std::string annr = nextYearly(counter("ANNR"));
  auto r = order({"finalise", quotation});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, annr + " " + todayText() + "\n");
  EXPECT_EQ(postings(quotation), 0u);

  const std::string invoice = openOrder("R").at("AUFTRAG");
  const std::string lsnr = nextYearly(counter("LSNR"));
  r = order({"finalise", invoice, "--delivery-note"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, lsnr + " " + todayText() + "\n");
  EXPECT_EQ(ako(invoice).at("LSNR"), lsnr);
  EXPECT_EQ(ako(invoice).at("TYPNR"), "0");  // the invoice itself is still open
  EXPECT_EQ(postings(invoice), 0u);

  // Only invoices have delivery notes.
  r = order({"finalise", quotation, "--delivery-note"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "zentorctl: order " + quotation + " is no invoice, so it has no delivery note\n");
}

TEST_F(OrderCommand, AnOrderLockedByAnotherWorkstationIsNotFinalised) {
  const std::string auftrag = openOrder("R").at("AUFTRAG");
  const std::string renr = counter("RENR");
  dbf::Session s;
  // AKO.DBF is opened directly in this process, acting as a second workstation.
  auto t = dbf::Table::open(s, data_ + "/AKO.DBF");
  ASSERT_TRUE(t.ok()) << t.status().toString();
  dbf::Table& rival = **t;
  // With its index attached, as every workstation opens it: the lock scheme depends on it.
  ASSERT_TRUE(rival.attachIndex(data_ + "/AKO.CDX").ok());
  // Scans for the record whose numeric AUFTRAG, printed as an integer, equals the order number.
  for (rival.goTop(); !rival.eof(); rival.skip(1))
    if (std::to_string(static_cast<uint32_t>(rival.getNumber("AUFTRAG"))) == auftrag) break;
  ASSERT_FALSE(rival.eof());
  // The record lock is held during the zentorctl run. The run fails with exit 1 and changes
  // neither the order, the counter nor the postings.
  ASSERT_TRUE(rival.lock());

  auto r = order({"finalise", auftrag});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zentorctl: Auftrag kann nicht gesperrt werden\n");
  EXPECT_EQ(ako(auftrag).at("TYPNR"), "0");
  EXPECT_EQ(counter("RENR"), renr);
  EXPECT_EQ(postings(auftrag), 0u);

  rival.unlock();
  // Once the lock is released, the same finalise goes through.
  r = order({"finalise", auftrag});
  EXPECT_EQ(r.exitCode, 0) << r.err;
}

TEST_F(OrderCommand, AnExhaustedRangeNumbersNothing) {
  const std::string auftrag = openOrder("R").at("AUFTRAG");
  const uint32_t yy = static_cast<uint32_t>(dbf::Date::today().year() % 100);
  setCounter(data_, "RENR", yy * 1000000 + 999999);  // the demo counts within the year
  // With the year's range used up, finalise exits 1, prints nothing and leaves the order
  // unnumbered and unposted.
  const auto r = order({"finalise", auftrag});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "zentorctl: Keine Rechnungsnummern mehr verfügbar: der Nummernkreis dieses Jahres ist "
            "erschöpft. Der Beleg wurde nicht gedruckt.\n");
  EXPECT_EQ(ako(auftrag).at("TYPNR"), "0");
  EXPECT_EQ(postings(auftrag), 0u);
}

TEST_F(OrderCommand, TotalsAgreeWithTheSumOfThePositions) {
  const auto apo = dumpRows(data_ + "/APO.DBF");
  const auto orders = dumpRows(data_ + "/AKO.DBF");
  ASSERT_FALSE(orders.empty());
  // Every order of the demo is checked. The demo must include at least one net ("N") and one gross
  // order, so both branches of expectedTotals get exercised.
  bool sawNet = false, sawGross = false;
  for (const auto& o : orders) {
    const std::string auftrag = o.at("AUFTRAG");
    const Totals t = expectedTotals(positionsSum(apo, auftrag), o.at("NTOBTO"), scaled(o.at("MWST"), 1));
    (o.at("NTOBTO") == "N" ? sawNet : sawGross) = true;
    const auto r = order({"totals", auftrag});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Netto " + germanMoney(t.net) + "\nMwSt " + germanMoney(t.vat) + "\nBrutto " +
                         germanMoney(t.gross) + "\n")
        << "order " << auftrag << " " << o.at("NTOBTO") << " " << o.at("MWST");
  }
  EXPECT_TRUE(sawNet && sawGross);
}

TEST_F(OrderCommand, BadArgumentsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // "abc", nine digits and 0 fail the format check. 99999999 has a valid format but no such order
  // exists.
  const std::vector<Case> cases = {
      {{"totals", "abc"}, "zentorctl: ORDER must be an order number of 1 to 8 digits\n"},
      {{"totals", "123456789"}, "zentorctl: ORDER must be an order number of 1 to 8 digits\n"},
      {{"finalise", "0"}, "zentorctl: ORDER must be an order number of 1 to 8 digits\n"},
      {{"totals", "99999999"}, "zentorctl: order 99999999 does not exist\n"},
      {{"finalise", "99999999"}, "zentorctl: order 99999999 does not exist\n"},
      {{"finalise"}, "zentorctl: missing argument; usage: zentorctl order finalise ORDER [--delivery-note] [--yes]\n"},
  };
  for (const auto& c : cases) {
    const auto r = order(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_EQ(r.err, c.err);
  }
  // Without --company the command is refused, because this installation's FIRMEN.TXT lists two
  // companies.
  const auto r = runZentorctl({"--home", home_.path(), "order", "totals", "1"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err,
            "zentorctl: FIRMEN.TXT serves several companies; choose one with --company N (01 Tischlerei "
            "Berger GmbH, 02 Elektro Wimmer KG)\n");
}

}  // namespace
}  // namespace zentor::cli::test
