/*
 * Tests for DOAUFTRAGPRINT, which on a final print numbers and posts an order, then hands its
 * values to a report and sends it to preview or printer. makeOrder writes the letterhead settings
 * plus one customer, article and order with positions, and print calls DOAUFTRAGPRINT on that
 * order. WatchedReport records each report call and variable and can run code at Init, when
 * akoState and salesRecords read the tables back through separate handles. The checked sequence is
 * numbering and posting committed before Init, then Init, IsValid, one SetVariableValue per
 * variable, output and Close. A locked order or an exhausted counter stops the print before the
 * report is touched.
 */
#include "logic/print.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/tables.h"
#include "logic/rules.h"
#include "os/inifile.h"
#include "report/recording.h"
#include "support/company.h"
#include "testkit/files.h"
#include "testkit/rival.h"

namespace zentor::logic {
namespace {

using dbf::Value;
using dbf::ValueType;
using testing::addRecord;
using testing::Company;
using Outcome = PrintResult::Outcome;

// A recording report that lets a test look at the tables at the moment the report opens.
class WatchedReport : public report::RecordingRpReport {
 public:
  using RecordingRpReport::RecordingRpReport;
  // Runs before the base Init, so a test sees the tables as they are when the report opens them.
  std::function<void()> onInit;
  dbf::Status outputStatus;  // what PrintPreview and Print answer
  dbf::Status PrintPreview(const std::string& a, const std::string& b, const std::string& c,
                           const std::string& d) override {
    // The base still records the call and its four arguments; only the returned status comes from
    // outputStatus, which is how a failed output is simulated.
    RecordingRpReport::PrintPreview(a, b, c, d);
    return outputStatus;
  }
  bool Init(void* owner, const std::string& reportPath, const std::string& directory,
            const std::vector<report::TableEntry>& tables) override {
    if (onInit) onInit();
    return RecordingRpReport::Init(owner, reportPath, directory, tables);
  }
  // Returns the first variable set under that name, or an empty Value when it was never set; has()
  // tells those two cases apart.
  Value value(const std::string& name) const {
    for (const auto& [n, v] : variables()) {
      if (n == name) return v;
    }
    return Value();
  }
  bool has(const std::string& name) const {
    for (const auto& [n, v] : variables()) {
      if (n == name) return true;
    }
    return false;
  }
};

// Positions default to order 1 without discount; setting auftrag puts a position on another order.
struct Pos {
  double menge, vkp;
  int rabatt = 0;
  uint32_t auftrag = 1;
};

// Customer 5 with terms and VAT id, article 7, order 1 of kind `typ` with the positions.
void makeOrder(Company& c, const char* typ, const std::vector<Pos>& positions, bool withCustomer = true) {
  // Letterhead texts under BELEG that the print hands on as the cWerbetext, cAdresse, cBank,
  // cGericht and quotation values.
  c.ini->WRITESTRING("BELEG", "Werbetext1", "Tischlerei Gruber");
  c.ini->WRITESTRING("BELEG", "Werbetext2", "Möbel nach Maß");
  c.ini->WRITESTRING("BELEG", "Adresse", "Tischlerei Gruber · Hauptplatz 4 · 4020 Linz");
  c.ini->WRITESTRING("BELEG", "Bank1", "Raiffeisenbank Linz");
  c.ini->WRITESTRING("BELEG", "Bank2", "IBAN AT12 3456");
  c.ini->WRITESTRING("BELEG", "Gericht", "Landesgericht Linz");
  c.ini->WRITESTRING("BELEG", "Angebotstext", "Gültig vier Wochen.");
  c.ini->WRITESTRING("BELEG", "Grussformel", "Mit freundlichen Grüßen");
  c.ini->WRITESTRING("BELEG", "Unterschrift", "Franz Gruber");
  data::DBKND knd(c.ctx.env);
  // Without the customer the order still names customer 5, which then cannot be found.
  if (withCustomer) {
    // ZIEL 14/2/30 comes out in cZiel as 14 days with 2 % discount, or 30 days net.
    addRecord(knd.table(), {{"KNDNR", 5},
                            {"ZUNAME", "Huber"},
                            {"ORT", "Wels"},
                            {"LAND", "A"},
                            {"UIDNR", "ATU12345678"},
                            {"ZIEL", "14/2/30"}});
  }
  data::DBART art(c.ctx.env);
  addRecord(art.table(), {{"ARTNR", 7}, {"TXT", "Schraube"}});
  data::DBAKO ako(c.ctx.env);
  addRecord(ako.table(), {{"AUFTRAG", 1},
                          {"KNDNR", 5},
                          {"TYP", typ},
                          {"NTOBTO", "N"},
                          {"MWST", 20},
                          {"LSADR1", "Halle 2"},
                          {"BEDURCH", "Herr Maier"},
                          {"VERSAND", "KW 12"},
                          {"BEDATUM", dbf::Date::fromYmd(2025, 3, 10)}});
  data::DBAPO apo(c.ctx.env);
  // SORT numbers the positions 1, 2, ... in the order given, whichever order they belong to.
  int sort = 1;
  for (const Pos& p : positions) {
    addRecord(apo.table(), {{"AUFTRAG", p.auftrag},
                            {"ARTNR", 7},
                            {"MENGE", p.menge},
                            {"VKP", p.vkp},
                            {"RABATT", p.rabatt},
                            {"SORT", sort++}});
  }
}

struct Options {
  bool final = false;
  bool complete = true;
  std::string printer;
  bool deliveryNote = false;
};

PrintResult print(Company& c, report::RpReport& r, const Options& o = {}) {
  data::DBAKO ako(c.ctx.env);
  ako->goTop();
  // Mandant 3 and firm 7 show up as nMandant, nFirma and the logo Firma07.jpg; the AKO handle sits
  // on the only order and closes when print returns.
  return DOAUFTRAGPRINT(r, c.ctx, {3, 7}, nullptr, ako.table(), o.final, o.complete, o.printer, o.deliveryNote);
}

struct AkoState {
  double typnr, lsnr;
  dbf::Date typdatum, lsdatum;
};
// Reads through a fresh handle, so it shows what has reached the table, not what a handle inside
// the print holds.
AkoState akoState(Company& c) {
  data::DBAKO ako(c.ctx.env);
  ako->goTop();
  return {ako->getNumber("TYPNR"), ako->getNumber("LSNR"), ako->getDate("TYPDATUM"), ako->getDate("LSDATUM")};
}

size_t salesRecords(Company& c) {
  data::DBUMS ums(c.ctx.env, true, false, nullptr, 0, "2025");
  size_t n = 0;
  // The callback counts each record and returns true to keep the scan going.
  ums->eval([&](dbf::Table&) { return ++n, true; });
  return n;
}

TEST(Print, NonFinalPrintOfAnOpenInvoiceHandsEveryValueInOrder) {
  Company c;
  makeOrder(c, "R", {{2, 10.00}, {1, 5.55}});
  WatchedReport r;
  const PrintResult res = print(c, r);
  EXPECT_EQ(res.outcome, Outcome::kOutput);
  EXPECT_TRUE(res.message.empty());

  EXPECT_EQ(r.callNames().front(), "Init");
  ASSERT_GE(r.calls().size(), 3u);
  // Init gets the report file from the program directory and the data directory, and its table
  // list must match GETDBFARR entry by entry.
  EXPECT_EQ(r.calls()[0].args[0], c.install.programDir + "AUFTRAG.RPT");
  EXPECT_EQ(r.calls()[0].args[1], c.install.dataDir);
  const std::vector<ReportTable> dbfs = GETDBFARR(c.ctx);
  ASSERT_EQ(r.tables().size(), dbfs.size());
  for (size_t i = 0; i < dbfs.size(); ++i) {
    EXPECT_EQ(r.tables()[i].alias, dbfs[i].alias);
    EXPECT_EQ(r.tables()[i].tablePath, dbfs[i].file);
    EXPECT_EQ(r.tables()[i].indexPath, dbfs[i].index);
  }

  const std::string knd = [&] {
    data::DBKND k(c.ctx.env);
    k->goTop();
    return GETREADR(c.ctx, k.table()).value();
  }();
  // The variables in the exact order they are set; character fields keep the padding of their
  // stored width, the delivery address lines come joined by CRLF with the empty ones kept, and
  // nMwstBetrag 5.11 is 20 % of 25.55 with nBrutto 30.66 their sum.
  const std::vector<std::pair<std::string, Value>> expected = {
      {"nMandant", Value(3)},
      {"nFirma", Value(7)},
      {"cLogo", Value(c.install.programDir + "Firma07.jpg")},
      {"lKomplett", Value::logical(true)},
      {"lRabatt", Value::logical(false)},
      {"nAuftrag", Value(1)},
      {"nNrKreis", Value(0)},
      {"dDatum", Value(c.today)},
      {"cWerbetext1", Value("Tischlerei Gruber")},
      {"cWerbetext2", Value("Möbel nach Maß")},
      {"cAdresse", Value("Tischlerei Gruber · Hauptplatz 4 · 4020 Linz")},
      {"cBank1", Value("Raiffeisenbank Linz")},
      {"cBank2", Value("IBAN AT12 3456")},
      {"cGericht", Value("Landesgericht Linz")},
      {"cZiel", Value("Zahlbar innerhalb von 14 Tagen mit 2% Skonto oder 30 Tage netto")},
      {"cKndAdresse", Value(knd)},
      {"cKndLand", Value("A  ")},          // as stored, C(3)
      {"cKndUid", Value("ATU12345678 ")},  // as stored, C(12)
      {"cAkoArt", Value("R")},
      {"dAkoBedatum", Value(dbf::Date::fromYmd(2025, 3, 10))},
      {"cAkoBedurch", Value("Herr Maier" + std::string(15, ' '))},
      {"cAkoVersand", Value("KW 12" + std::string(20, ' '))},
      {"nAkoMwst", Value(20)},
      {"cAkoLsadr", Value("Halle 2\r\n\r\n\r\n")},
      {"cAkoNtoBto", Value("N")},
      // Ours, after the listed ones: 20.00 + 5.55 net at 20 %.
      {"nSumme", Value(25.55)},
      {"nNetto", Value(25.55)},
      {"nMwstBetrag", Value(5.11)},
      {"nBrutto", Value(30.66)},
  };
  EXPECT_EQ(r.variables(), expected);
  EXPECT_NE(knd.find("Huber"), std::string::npos);

  std::vector<std::string> names = {"Init", "IsValid"};
  names.insert(names.end(), expected.size(), "SetVariableValue");
  names.insert(names.end(), {"PrintPreview", "Close"});
  // Exactly one SetVariableValue per expected variable between IsValid and the output, with no
  // other calls.
  EXPECT_EQ(r.callNames(), names);
  EXPECT_EQ(r.calls()[names.size() - 2].args,
            (std::vector<std::string>{"AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung..."}));

  const AkoState s = akoState(c);
  // A non-final print draws no number, sets no TYPDATUM and posts nothing.
  EXPECT_EQ(s.typnr, 0);
  EXPECT_TRUE(s.typdatum.empty());
  EXPECT_EQ(salesRecords(c), 0u);
}

TEST(Print, ValueKindsFollowTheirNames) {
  // Whatever the values, a name's first letter tells its kind, which report files rely on.
  Company c;
  makeOrder(c, "A", {{1, 1.00}});
  WatchedReport r;
  print(c, r);
  ASSERT_FALSE(r.variables().empty());
  for (const auto& [name, v] : r.variables()) {
    SCOPED_TRACE(name);
    // n is numeric, c character, d date, and any other first letter, as in lKomplett, is taken as
    // logical.
    const ValueType want = name[0] == 'n'   ? ValueType::kNumeric
                           : name[0] == 'c' ? ValueType::kCharacter
                           : name[0] == 'd' ? ValueType::kDate
                                            : ValueType::kLogical;
    EXPECT_EQ(v.type(), want);
  }
}

TEST(Print, FirstFinalPrintStoresTheNumberBeforeTheReportOpens) {
  Company c;
  makeOrder(c, "R", {{2, 10.00}});
  WatchedReport r;
  AkoState atInit{};
  size_t salesAtInit = 0;
  r.onInit = [&] {
    atInit = akoState(c);  // read through another handle: on disk already
    salesAtInit = salesRecords(c);
  };
  // At Init the number 1 and today's date are already in AKO and one sales record is posted, so
  // the report reads the committed state.
  const PrintResult res = print(c, r, {.final = true});
  EXPECT_EQ(res.outcome, Outcome::kOutput);
  EXPECT_EQ(res.numbering.number, 1u);
  EXPECT_EQ(atInit.typnr, 1);
  EXPECT_EQ(atInit.typdatum, c.today);
  EXPECT_EQ(salesAtInit, 1u);
  EXPECT_EQ(r.value("nNrKreis"), Value(1));
  EXPECT_EQ(r.value("dDatum"), Value(c.today));

  // A reprint another day, not final: the stored number and date, nothing posted again.
  c.today = dbf::Date::fromYmd(2025, 4, 2);
  WatchedReport again;
  print(c, again);
  EXPECT_EQ(again.value("nNrKreis"), Value(1));
  EXPECT_EQ(again.value("dDatum"), Value(dbf::Date::fromYmd(2025, 3, 15)));
  EXPECT_EQ(salesRecords(c), 1u);
}

TEST(Print, MissingReportFileStillNumbersAndPostsWithoutMessage) {
  // The real engine on a program directory without AUFTRAG.RPT, and a recording report that
  // answers invalid: the same outcome.
  for (bool realEngine : {true, false}) {
    SCOPED_TRACE(realEngine ? "real engine" : "recording report");
    Company c;
    makeOrder(c, "R", {{2, 10.00}});
    report::PageListOutput out;
    report::RecordingRpReport recording(false);
    report::RpReport real(out);
    report::RpReport& r = realEngine ? real : static_cast<report::RpReport&>(recording);
    const PrintResult res = print(c, r, {.final = true});
    EXPECT_EQ(res.outcome, Outcome::kNoReport);
    EXPECT_TRUE(res.message.empty());
    // Numbering and posting come before the report is checked, so they stay although nothing is
    // output and no message is given.
    EXPECT_EQ(akoState(c).typnr, 1);
    EXPECT_EQ(salesRecords(c), 1u);
    EXPECT_TRUE(out.deliveries.empty());
    if (!realEngine) {
      // After an invalid answer only Close follows: no variables and no output.
      EXPECT_EQ(recording.callNames(), (std::vector<std::string>{"Init", "IsValid", "Close"}));
    }
  }
}

TEST(Print, DeliveryNote) {
  Company c;
  makeOrder(c, "R", {{2, 10.00}});
  {
    WatchedReport r;  // not final, before it was numbered
    print(c, r, {.deliveryNote = true});
    // A delivery note shows as kind L whatever the order's own TYP.
    EXPECT_EQ(r.value("cAkoArt"), Value("L"));
    EXPECT_EQ(r.value("nNrKreis"), Value(0));
    EXPECT_EQ(r.value("dDatum"), Value(c.today));
    EXPECT_EQ(akoState(c).lsnr, 0);
  }
  {
    WatchedReport r;  // final: LSNR drawn, nothing posted, the invoice stays open
    const PrintResult res = print(c, r, {.final = true, .deliveryNote = true});
    // A final delivery note draws from the LSNR counter and stores LSNR and LSDATUM, leaving TYPNR
    // at 0 and posting nothing.
    EXPECT_EQ(res.numbering.counter, Counter::LSNR);
    EXPECT_EQ(r.value("nNrKreis"), Value(1));
    const AkoState s = akoState(c);
    EXPECT_EQ(s.lsnr, 1);
    EXPECT_EQ(s.lsdatum, c.today);
    EXPECT_EQ(s.typnr, 0);
    EXPECT_EQ(salesRecords(c), 0u);
  }
  c.today = dbf::Date::fromYmd(2025, 3, 20);
  {
    WatchedReport r;  // later, not final: the stored number and date
    print(c, r, {.deliveryNote = true});
    EXPECT_EQ(r.value("nNrKreis"), Value(1));
    // The stored 15.3. although today is now 20.3.
    EXPECT_EQ(r.value("dDatum"), Value(dbf::Date::fromYmd(2025, 3, 15)));
    EXPECT_EQ(r.value("cAkoArt"), Value("L"));
  }
}

TEST(Print, QuotationTextOnlyForQuotations) {
  for (const char* typ : {"A", "R", "G"}) {
    SCOPED_TRACE(typ);
    Company c;
    makeOrder(c, typ, {{1, 1.00}});
    WatchedReport r;
    print(c, r);
    EXPECT_EQ(r.value("cAkoArt"), Value(typ));
    if (std::string(typ) == "A") {
      // The quotation text, a blank line, the greeting and the signature, joined by CRLF.
      EXPECT_EQ(r.value("cAngebotstext"), Value("Gültig vier Wochen.\r\n\r\nMit freundlichen Grüßen\r\nFranz Gruber"));
    } else {
      // For other kinds the variable is not set at all, not merely empty.
      EXPECT_FALSE(r.has("cAngebotstext"));
    }
  }
}

TEST(Print, DiscountFlagLooksAtThisOrdersPositionsOnly) {
  struct Case {
    const char* name;
    std::vector<Pos> positions;
    bool lRabatt;
  };
  const Case cases[] = {
      {"no discount", {{1, 10.00}, {2, 3.00}}, false},
      {"one position with 5 %", {{1, 10.00}, {2, 3.00, 5}}, true},
      {"a discount on another order", {{1, 10.00}, {1, 3.00, 10, 2}}, false},
      {"no positions", {}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    makeOrder(c, "R", k.positions);
    WatchedReport r;
    print(c, r);
    EXPECT_EQ(r.value("lRabatt"), Value::logical(k.lRabatt));
  }
}

TEST(Print, CustomerMissingGivesEmptyCustomerValues) {
  Company c;
  makeOrder(c, "R", {{1, 1.00}}, /*withCustomer=*/false);
  WatchedReport r;
  const PrintResult res = print(c, r, {.final = true});
  EXPECT_EQ(res.outcome, Outcome::kOutput);
  for (const char* name : {"cZiel", "cKndAdresse", "cKndLand", "cKndUid"}) {
    // Missing customer values are empty strings, without the padding that stored values carry.
    EXPECT_EQ(r.value(name), Value("")) << name;
  }
  EXPECT_EQ(r.value("nNrKreis"), Value(1));
}

TEST(Print, PrinterOrPreview) {
  struct Case {
    const char* name;
    std::string printer;
    std::string marker;  // where a NOPRINT file lies: "program", "data" or ""
    bool preview;
  };
  // Preview is used when no printer is named or a NOPRINT file lies in either directory; otherwise
  // the printer is set by name and Print runs.
  const Case cases[] = {
      {"no printer name", "", "", true},
      {"a printer", "Buero", "", false},
      {"NOPRINT in the program directory", "Buero", "program", true},
      {"NOPRINT in the data directory", "Buero", "data", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    makeOrder(c, "R", {{1, 1.00}});
    if (k.marker == "program") testkit::writeFile(c.install.programDir + "NOPRINT", "");
    if (k.marker == "data") testkit::writeFile(c.install.dataDir + "NOPRINT", "");
    WatchedReport r;
    print(c, r, {.printer = k.printer});
    const std::vector<std::string> names = r.callNames();
    // Compares only the last calls: two for preview, four for a printer.
    const std::vector<std::string> tail(names.end() - (k.preview ? 2 : 4), names.end());
    if (k.preview) {
      EXPECT_EQ(tail, (std::vector<std::string>{"PrintPreview", "Close"}));
      EXPECT_EQ(r.calls()[r.calls().size() - 2].args[3], "Bericht in Bearbeitung...");
    } else {
      EXPECT_EQ(tail, (std::vector<std::string>{"PrinterDevice", "SetPrinterByName", "Print", "Close"}));
      EXPECT_EQ(r.calls()[r.calls().size() - 3].args, std::vector<std::string>{"Buero"});
      // Print gets its status text with a space before the dots and preview without; each is
      // pinned as it stands.
      EXPECT_EQ(r.calls()[r.calls().size() - 2].args,
                (std::vector<std::string>{"AUFTRAG", "AUFTRAG.PRN", "Ausdruck Auftrag", "Bericht in Bearbeitung ..."}));
    }
  }
}

TEST(Print, StoppedNumberingPrintsNothing) {
  {
    SCOPED_TRACE("order locked elsewhere");
    Company c;
    makeOrder(c, "R", {{1, 1.00}});
    data::DBAKO rival(c.ctx.env);
    rival->goTop();
    // A handle in this process holds the order's lock, so numbering reports kLocked.
    ASSERT_TRUE(rival->lock());
    WatchedReport r;
    const PrintResult res = print(c, r, {.final = true});
    EXPECT_EQ(res.outcome, Outcome::kStopped);
    EXPECT_EQ(res.numbering.outcome, NumberingResult::Outcome::kLocked);
    EXPECT_TRUE(res.message.empty());
    // Stopped numbering leaves the report untouched; not even Init is called.
    EXPECT_TRUE(r.calls().empty());
    rival->unlock();
    EXPECT_EQ(akoState(c).typnr, 0);
  }
  {
    SCOPED_TRACE("range exhausted");
    Company c;
    makeOrder(c, "R", {{1, 1.00}});
    {
      data::DBKRS krs(c.ctx.env);
      krs->goTop();
      krs->lock();
      // Puts RENR at a value after which this test expects no further number can be drawn.
      krs->put("RENR", Value(25999999));
      krs->commit();
    }
    WatchedReport r;
    const PrintResult res = print(c, r, {.final = true});
    EXPECT_EQ(res.outcome, Outcome::kStopped);
    // The message is the exhausted text for RENR, and neither a number nor a posting is written.
    EXPECT_EQ(res.message, exhaustedMessage(Counter::RENR));
    EXPECT_TRUE(r.calls().empty());
    EXPECT_EQ(akoState(c).typnr, 0);
    EXPECT_EQ(salesRecords(c), 0u);
  }
}

TEST(Print, FailedOutputIsReportedAndTheNumberStays) {
  Company c;
  makeOrder(c, "R", {{1, 1.00}});
  WatchedReport r;
  // Preview answers with an I/O error.
  r.outputStatus = dbf::Status::IoError("Drucker nicht bereit");
  const PrintResult res = print(c, r, {.final = true});
  EXPECT_EQ(res.outcome, Outcome::kOutputFailed);
  // The message holds a fixed sentence followed by the cause from the failing call.
  EXPECT_NE(res.message.find("Der Beleg konnte nicht ausgegeben werden."), std::string::npos);
  EXPECT_NE(res.message.find("Drucker nicht bereit"), std::string::npos);
  // Close still runs after a failed output, and the drawn number is kept rather than taken back.
  EXPECT_EQ(r.callNames().back(), "Close");
  EXPECT_EQ(akoState(c).typnr, 1);
}

TEST(Print, CallersOrderLockIsReleased) {
  Company c;
  makeOrder(c, "R", {{1, 1.00}});
  data::DBAKO ako(c.ctx.env);
  ako->goTop();
  ASSERT_TRUE(ako->lock());  // as the order window holds it
  WatchedReport r;
  // Final, not complete, no printer; afterwards another handle can lock the order, so the call
  // releases the lock its caller held.
  DOAUFTRAGPRINT(r, c.ctx, {3, 7}, nullptr, ako.table(), true, false, "");
  data::DBAKO other(c.ctx.env);
  other->goTop();
  EXPECT_TRUE(other->lock());
}

// Another workstation trying to lock the first customer: exits 0 when it got the lock.
// Arguments: Company::rivalArgs().
ZENTOR_RIVAL(lockFirstCustomer) {
  // Runs as a separate process, so its lock attempt meets this process's locks as another station
  // would; join returns its exit code.
  Company::Rival rival(args);
  data::DBKND knd(rival.ctx.env);
  knd->goTop();
  return knd->lock() ? 0 : 1;
}

// The posting locks the customer; the lock lasts while the report is out and ends with the
// print. A rival process and a second handle in this process both try it.
TEST(Print, CustomerLockOfThePostingEndsWithThePrint) {
  Company c;
  makeOrder(c, "R", {{2, 10.00}});
  auto rivalCanLock = [&] {
    // Starts the rival and waits for it; true when it got the lock.
    testkit::Rival rival = testkit::startRival("lockFirstCustomer", c.rivalArgs());
    return testkit::join(rival) == 0;
  };
  auto handleCanLock = [&] {
    data::DBKND knd(c.ctx.env);
    knd->goTop();
    const bool ok = knd->lock();
    // Unlocks right away so this check does not itself keep the customer locked.
    knd->unlock();
    return ok;
  };
  WatchedReport r;
  // Both start true, so a print that never reaches Init fails the two EXPECT_FALSE checks.
  bool rivalDuring = true, handleDuring = true;
  r.onInit = [&] {
    rivalDuring = rivalCanLock();
    handleDuring = handleCanLock();
  };
  print(c, r, {.final = true});
  EXPECT_FALSE(rivalDuring);
  EXPECT_FALSE(handleDuring);
  // After the print both succeed, so the posting's customer lock ended with it.
  EXPECT_TRUE(rivalCanLock());
  EXPECT_TRUE(handleCanLock());
}

}  // namespace
}  // namespace zentor::logic
