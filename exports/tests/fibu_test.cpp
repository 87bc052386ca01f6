#include "exports/fibu.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "data/functions.h"
#include "data/tables.h"
#include "logic/fibu.h"
#include "support/company.h"
#include "support/fibu_orders.h"
#include "testkit/faultfs.h"
#include "testkit/files.h"
#include "testkit/rival.h"

namespace zentor::exports {
namespace {

using dbf::Date;
using dbf::Value;
using logic::testing::addRecord;
using logic::testing::Company;

struct Customer {
  uint32_t kndnr = 3;
  const char* zuname = "Huber";
  const char* vorname = "Anna";
  const char* ziel = "14/2/30";
  uint32_t fibu = 0;
};

using Order = testing::FibuOrder;

void addCustomer(Company& c, const Customer& k) {
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok());
  addRecord(knd.table(), {{"KNDNR", Value(k.kndnr)},
                          {"TITEL", "Dr."},
                          {"ZUNAME", k.zuname},
                          {"VORNAME", k.vorname},
                          {"STRASSE", "Hauptstraße 5"},
                          {"ORT", "Wien"},
                          {"LAND", "A"},
                          {"PLZ", "1010"},
                          {"ZIEL", k.ziel},
                          {"FIBU", Value(k.fibu)}});
}

void addOrder(Company& c, const Order& o) { testing::addFibuOrder(c, o); }
void addRate(Company& c, int rate, uint32_t fibu) { testing::addFibuRate(c, rate, fibu); }

FibuResult run(Company& c, Date until = Date::fromYmd(2009, 12, 31)) {
  FibuOptions o;
  o.until = until;
  o.companyNumber = 1;
  auto r = runFibu(c.ctx, o);
  EXPECT_TRUE(r.ok()) << r.status().toString();
  return r.ok() ? r.value() : FibuResult{};
}

std::string fileOf(const std::string& path) { return testkit::readFile(path); }

std::vector<std::string> archives(Company& c, const std::string& kind) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(c.install.programDir + "Fibu", ec)) {
    const std::string name = e.path().filename().string();
    if (name.find(kind) != std::string::npos) out.push_back(e.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool transferred(Company& c, uint32_t auftrag) {
  data::DBAKO ako(c.ctx.env);
  ako->selectTag("AUFTRAG").ignoreError();
  char key[16];
  std::snprintf(key, sizeof key, "%8u", auftrag);
  return ako->seek(key, false).ok() && ako->found() && ako->getLogical("FIBU_DONE");
}

uint32_t accountOf(Company& c, uint32_t kndnr) {
  data::DBKND knd(c.ctx.env);
  knd->selectTag("KNDNR").ignoreError();
  char key[8];
  std::snprintf(key, sizeof key, "%5u", kndnr);
  return knd->seek(key, false).ok() && knd->found() ? static_cast<uint32_t>(knd->getNumber("FIBU")) : 0;
}

// One document per case, the whole of both files compared: the lines an accounting program reads.
TEST(Fibu, WritesBothFilesFieldByField) {
  struct Case {
    const char* name;
    Order order;
    Customer customer;
    bool rateRecord;
    uint32_t rateAccount;
    std::string debtor;
    std::string posting;
  };
  // Windows-1252 bytes: the sharp s of the street is one byte.
  const std::string debtor =
      "20000;5;;;;Dr. Huber Anna;Hauptstra\xDF"
      "e 5;Wien;;;;;A;1010;;\r\n";
  const Case cases[] = {
      {"net invoice, terms 14/2/30",
       {},
       {},
       true,
       4000,
       debtor,
       "20000;4000;567;01032009;31032009;EUR;120,00;0,00;0,00;;;;0;AR;567;1;20;2;0;1;30;14;2;AR 567;\r\n"
       "4000;20000;0;01032009;;EUR;0,00;100,00;20,00;;;;0;AR;567;1;20;2;0;1;;;;AR 567;\r\n"},
      {"net credit note",
       {.typ = "G", .typnr = 568},
       {},
       true,
       4000,
       debtor,
       "4000;20000;0;01032009;;EUR;100,00;0,00;-20,00;;;;0;AR;568;1;20;2;0;1;;;;GU 568;\r\n"
       "20000;4000;568;01032009;;EUR;0,00;120,00;0,00;;;;0;AR;568;1;20;2;0;1;;;;GU 568;\r\n"},
      {"gross invoice, one-part terms",
       {.ntobto = "B", .positions = {{2, 60}}},
       {.ziel = "30"},
       true,
       4000,
       debtor,
       "20000;4000;567;01032009;31032009;EUR;120,00;0,00;0,00;;;;0;AR;567;1;20;2;0;1;30;;;AR 567;\r\n"
       "4000;20000;0;01032009;;EUR;0,00;100,00;20,00;;;;0;AR;567;1;20;2;0;1;;;;AR 567;\r\n"},
      {"empty terms: due on the document date",
       {.positions = {{1, 50}, {1, 50}}},
       {.ziel = ""},
       true,
       4000,
       debtor,
       "20000;4000;567;01032009;01032009;EUR;120,00;0,00;0,00;;;;0;AR;567;1;20;2;0;1;;;;AR 567;\r\n"
       "4000;20000;0;01032009;;EUR;0,00;100,00;20,00;;;;0;AR;567;1;20;2;0;1;;;;AR 567;\r\n"},
      {"rate without record books on 9999",
       {.mwst = 10},
       {.ziel = ""},
       false,
       0,
       debtor,
       "20000;9999;567;01032009;01032009;EUR;110,00;0,00;0,00;;;;0;AR;567;1;10;2;0;1;;;;AR 567;\r\n"
       "9999;20000;0;01032009;;EUR;0,00;100,00;10,00;;;;0;AR;567;1;10;2;0;1;;;;AR 567;\r\n"},
      {"rate with account 0 books on 9999",
       {.typ = "G", .typnr = 9},
       {.fibu = 40017},
       true,
       0,
       "40017;6;;;;Dr. Huber Anna;Hauptstra\xDF"
       "e 5;Wien;;;;;A;1010;;\r\n",
       "9999;40017;0;01032009;;EUR;100,00;0,00;-20,00;;;;0;AR;9;1;20;2;0;1;;;;GU 9;\r\n"
       "40017;9999;9;01032009;;EUR;0,00;120,00;0,00;;;;0;AR;9;1;20;2;0;1;;;;GU 9;\r\n"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    addCustomer(c, k.customer);
    addOrder(c, k.order);
    if (k.rateRecord) addRate(c, 20, k.rateAccount);
    const FibuResult r = run(c);
    const FibuFiles f = fibuFiles(c.ctx.env);
    EXPECT_EQ(fileOf(f.debtor), k.debtor);
    EXPECT_EQ(fileOf(f.posting), k.posting);
    EXPECT_TRUE(transferred(c, k.order.auftrag));
    EXPECT_EQ(accountOf(c, 3), k.customer.fibu ? k.customer.fibu : 20000u);
    ASSERT_EQ(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].number.size(), 8u);
    EXPECT_EQ(std::stoul(r.rows[0].number), k.order.typnr);
    EXPECT_EQ(r.rows[0].customer, "Huber Anna Wien");
  }
}

// Which orders a run takes: due finalised invoices and credit notes up to the cut-off date, each
// once; the customer's account is drawn on the first and kept.
TEST(Fibu, SelectsDueDocumentsAndLeavesTheRest) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {.kndnr = 3});
  addCustomer(c, {.kndnr = 4, .zuname = "Berger", .fibu = 20007});
  const Date cut = Date::fromYmd(2009, 3, 31);
  addOrder(c, {.auftrag = 1, .typnr = 11, .date = cut});             // on the cut-off day
  addOrder(c, {.auftrag = 2, .typnr = 12, .date = cut.addDays(1)});  // after it
  addOrder(c, {.auftrag = 3, .typ = "A", .typnr = 13});              // quotation
  addOrder(c, {.auftrag = 4, .typnr = 0, .date = Date()});           // not numbered
  addOrder(c, {.auftrag = 5, .typnr = 15, .done = true});            // transferred
  addOrder(c, {.auftrag = 6, .kndnr = 99, .typnr = 16});             // customer missing
  addOrder(c, {.auftrag = 7, .typnr = 17, .positions = {{1, 0}}});   // gross 0
  addOrder(c, {.auftrag = 8, .kndnr = 4, .typ = "G", .typnr = 18});  // credit note
  addOrder(c, {.auftrag = 9, .typnr = 10});                          // lower number: first
  const FibuResult r = run(c, cut);

  std::vector<std::string> numbers;
  for (const auto& row : r.rows) numbers.push_back(row.number);
  EXPECT_EQ(numbers, (std::vector<std::string>{"      10", "      11", "      18"}));
  // The credit note gives its gross back: the list shows it with its sign.
  EXPECT_EQ(r.rows[2].gross, "   -120,00");
  EXPECT_TRUE(r.rows[2].creditNote);
  EXPECT_FALSE(r.rows[0].creditNote);
  EXPECT_EQ(r.skipped, 2u);  // the missing customer and the gross of 0
  for (uint32_t a : {1u, 5u, 8u, 9u}) EXPECT_TRUE(transferred(c, a)) << a;
  for (uint32_t a : {2u, 3u, 4u, 6u, 7u}) EXPECT_FALSE(transferred(c, a)) << a;
  EXPECT_EQ(accountOf(c, 3), 20000u);  // the lowest account no customer holds
  EXPECT_EQ(accountOf(c, 4), 20007u);

  // The customer is written once per document.
  const std::string debtors = fileOf(fibuFiles(c.ctx.env).debtor);
  EXPECT_EQ(debtors.substr(0, 6), "20000;");
  EXPECT_EQ(std::count(debtors.begin(), debtors.end(), '\n'), 3);

  // The later invoice goes with the next run, alone.
  const FibuResult later = run(c, cut.addDays(1));
  ASSERT_EQ(later.rows.size(), 1u);
  EXPECT_EQ(later.rows[0].number, "      12");
  EXPECT_EQ(later.rows[0].count, 1u);
  EXPECT_TRUE(transferred(c, 2));
}

TEST(Fibu, SecondRunWritesEmptyFilesAndArchivesThem) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {});
  addOrder(c, {});
  const FibuResult first = run(c);
  ASSERT_EQ(first.archives.size(), 2u);
  const FibuFiles f = fibuFiles(c.ctx.env);
  EXPECT_EQ(fileOf(first.archives[0]), fileOf(f.debtor));
  EXPECT_EQ(fileOf(first.archives[1]), fileOf(f.posting));
  EXPECT_EQ(std::filesystem::path(first.archives[0]).filename().string().substr(0, 9), "01Debitor");
  EXPECT_EQ(std::filesystem::path(first.archives[1]).filename().string().substr(0, 8), "01Eurobu");
  EXPECT_EQ(std::filesystem::path(first.archives[1]).filename().string().size(),
            std::string("01Eurobu20091231143005.txt").size());

  const FibuResult second = run(c);
  EXPECT_TRUE(second.rows.empty());
  EXPECT_EQ(fileOf(f.debtor), "");
  EXPECT_EQ(fileOf(f.posting), "");
  ASSERT_EQ(second.archives.size(), 2u);
  EXPECT_NE(second.archives, first.archives);  // the first archive is kept
  EXPECT_EQ(fileOf(second.archives[1]), "");
  EXPECT_EQ(archives(c, "Eurobu").size(), 2u);
  EXPECT_NE(fileOf(first.archives[1]), "");
}

// Orders are marked only once both files and their archive copies are written: a run that cannot
// write them leaves every document for the next run.
TEST(Fibu, MarksNothingWhenTheFilesCannotBeWritten) {
  struct Case {
    const char* name;
    std::string (*blocked)(Company&);  // a directory or file in the way, where the run must write
  };
  const Case cases[] = {
      {"posting file", [](Company& c) { return fibuFiles(c.ctx.env).posting; }},
      {"archive folder", [](Company& c) { return c.install.programDir + "Fibu"; }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    addRate(c, 20, 4000);
    addCustomer(c, {});
    addOrder(c, {});
    const std::string blocked = k.blocked(c);
    if (blocked.ends_with("Fibu")) {
      testkit::writeFile(blocked, "a file where the folder belongs");
    } else {
      std::filesystem::create_directory(blocked);
    }
    FibuOptions o;
    o.until = Date::fromYmd(2009, 12, 31);
    o.companyNumber = 1;
    EXPECT_FALSE(runFibu(c.ctx, o).ok());
    EXPECT_FALSE(transferred(c, 1234));
  }
}

// A table the postings rest on that another station holds exclusively stops the run before it
// writes or marks anything: with the VAT rates unread every line would book on 9999.
TEST(Fibu, ATableHeldElsewhereStopsTheRunBeforeAnythingIsWritten) {
  for (const char* table : {"MWS", "AKO", "APO", "KND"}) {
    SCOPED_TRACE(table);
    Company c;
    addRate(c, 20, 4000);
    addCustomer(c, {});
    addOrder(c, {});
    const std::string dir = std::string(table) == "KND" ? c.ctx.env.customerDir : c.ctx.env.dataDir;
    auto held = dbf::Table::open(*c.ctx.env.session, dir + table + ".DBF", dbf::OpenOptions{false, false});
    ASSERT_TRUE(held.ok()) << held.status().toString();
    FibuOptions o;
    o.until = Date::fromYmd(2009, 12, 31);
    o.companyNumber = 1;
    const auto r = runFibu(c.ctx, o);
    EXPECT_FALSE(r.ok());
    held.value()->close().ignoreError();  // only held
    EXPECT_FALSE(transferred(c, 1234));
    EXPECT_FALSE(fibuFilesExist(c.ctx.env));
  }
}

// A station taking an order between its reading and its marking: the document is in the files,
// and the run says it is not marked instead of waiting for as long as the station keeps it.
TEST(Fibu, ReportsADocumentItCouldNotMark) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {});
  addOrder(c, {});
  addOrder(c, {.auftrag = 1235, .typnr = 568});
  Company::Rival other(c);
  std::optional<data::DBAKO> held;
  FibuOptions o;
  o.until = Date::fromYmd(2009, 12, 31);
  o.companyNumber = 1;
  o.markWait = std::chrono::milliseconds(50);
  o.progress = [&](size_t done, size_t total) {
    if (done != total || held) return;
    held.emplace(other.ctx.env);
    (*held)->selectTag("AUFTRAG").ignoreError();
    ASSERT_TRUE((*held)->seek("    1235", false).ok() && (*held)->found());
    ASSERT_TRUE(held->lock());
  };
  auto r = runFibu(c.ctx, o);
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_EQ(r.value().rows.size(), 2u);
  EXPECT_EQ(r.value().unmarked, (std::vector<uint32_t>{568}));
  EXPECT_TRUE(transferred(c, 1234));
  EXPECT_FALSE(transferred(c, 1235));
  EXPECT_NE(fileOf(fibuFiles(c.ctx.env).posting).find("AR 568;"), std::string::npos);
}

// A run that counted as done but could not finish (here: the posting file's rename fails after the
// journal was committed; a kill there leaves the same) is finished by the next run, which reports
// it and makes no run of its own; the documents are in the files once and marked.
TEST(Fibu, ARunThatCountedAsDoneIsCompletedByTheNextAndReported) {
  testkit::SelectiveFaultFileSystem faulty;
  faulty.failRenamesOf = "Eurobu.txt.~fb";
  Company c(faulty);
  addRate(c, 20, 4000);
  addCustomer(c, {});
  addOrder(c, {});
  addOrder(c, {.auftrag = 1235, .typnr = 568});
  FibuOptions o;
  o.until = Date::fromYmd(2009, 12, 31);
  o.companyNumber = 1;
  ASSERT_FALSE(runFibu(c.ctx, o).ok());
  EXPECT_FALSE(transferred(c, 1234));
  EXPECT_TRUE(testkit::fileExists(c.install.dataDir + "FIBU.JNL"));

  Company::Rival next(c);  // the next run, on a sound disk
  auto r = runFibu(next.ctx, o);
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_EQ(r.value().outcome, FibuResult::Outcome::kCompleted);
  ASSERT_EQ(r.value().rows.size(), 2u);
  EXPECT_EQ(r.value().rows[1].number, "     568");
  EXPECT_EQ(r.value().archives.size(), 2u);
  EXPECT_TRUE(transferred(c, 1234));
  EXPECT_TRUE(transferred(c, 1235));
  EXPECT_FALSE(testkit::fileExists(c.install.dataDir + "FIBU.JNL"));
  EXPECT_FALSE(testkit::fileExists(fibuFiles(c.ctx.env).posting + ".~fb"));
  const std::string posting = fileOf(fibuFiles(c.ctx.env).posting);
  EXPECT_NE(posting.find("AR 568;"), std::string::npos);
  ASSERT_EQ(archives(c, "Eurobu").size(), 1u);
  EXPECT_EQ(fileOf(archives(c, "Eurobu")[0]), posting);
  EXPECT_EQ(fileOf(archives(c, "Debitor")[0]), fileOf(fibuFiles(c.ctx.env).debtor));

  // The run after it is an ordinary one with nothing left to hand over.
  auto again = runFibu(next.ctx, o);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().outcome, FibuResult::Outcome::kDone);
  EXPECT_TRUE(again.value().rows.empty());
}

// A journal that is not what a run wrote is refused: guessing at it could hand documents over twice.
TEST(Fibu, ADamagedRunJournalStopsTheTransferAndChangesNothing) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {});
  addOrder(c, {});
  testkit::writeFile(c.install.dataDir + "FIBU.JNL", "ZENTOR FIBULAUF 1\nSTATE\tCOMMITTED\nMARK\t1234\t567\n");
  FibuOptions o;
  o.until = Date::fromYmd(2009, 12, 31);
  o.companyNumber = 1;
  auto r = runFibu(c.ctx, o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status().message(), c.install.dataDir + "FIBU.JNL: transfer journal damaged");
  EXPECT_FALSE(transferred(c, 1234));
  EXPECT_FALSE(fibuFilesExist(c.ctx.env));
}

TEST(Fibu, ListsTheCustomerLinesOfAnExistingPostingFile) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {});
  addOrder(c, {});
  addOrder(c, {.auftrag = 1235, .typ = "G", .typnr = 3});
  EXPECT_FALSE(readPostingFile(c.ctx).ok());
  run(c);
  // A customer line for an account nobody has shows the account.
  testkit::writeFile(fibuFiles(c.ctx.env).posting,
                     testkit::readFile(fibuFiles(c.ctx.env).posting) +
                         "29999;4000;8;01032009;;EUR;0,00;-5,00;0,00;;;;0;AR;8;1;20;2;0;1;;;;GU 8;\r\n");
  const auto rows = readPostingFile(c.ctx);
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value().size(), 3u);
  // Credit notes (posting text "GU ...") are marked and show their amount with its sign, once.
  const FibuRow expected[] = {{1, "3", "Huber Anna Wien", "-120,00", true},
                              {2, "567", "Huber Anna Wien", "120,00", false},
                              {3, "8", "29999", "-5,00", true}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows.value()[i].count, expected[i].count);
    EXPECT_EQ(rows.value()[i].number, expected[i].number);
    EXPECT_EQ(rows.value()[i].customer, expected[i].customer);
    EXPECT_EQ(rows.value()[i].gross, expected[i].gross);
    EXPECT_EQ(rows.value()[i].creditNote, expected[i].creditNote);
  }
}

// A workstation running the transfer twice once told to start. Arguments: Company::rivalArgs(),
// the token of the pipe start.
ZENTOR_RIVAL(transferTwice) {
  Company::Rival r(args);
  testkit::Pipe start(args.at(Company::kRivalArgs));
  start.wait();
  for (int i = 0; i < 2; ++i) {
    FibuOptions o;
    o.until = Date::fromYmd(2009, 12, 31);
    o.companyNumber = 1;
    // Stretched, so that the two runs overlap however the workstations are scheduled.
    o.progress = [](size_t, size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    if (!runFibu(r.ctx, o).ok()) return 1;
  }
  return 0;
}

// Two workstations starting the transfer together: every document reaches the accounting once and
// no account is given to two customers.
TEST(Fibu, TwoProcessesTransferEachDocumentOnce) {
  Company c;
  addRate(c, 20, 4000);
  constexpr uint32_t kCustomers = 60;
  for (uint32_t k = 1; k <= kCustomers; ++k) {
    addCustomer(c, {.kndnr = k});
    addOrder(c, {.auftrag = k, .kndnr = k, .typnr = 100 + k});
    addOrder(c, {.auftrag = 1000 + k, .kndnr = k, .typ = "G", .typnr = 500 + k});
  }
  testkit::Pipe start;
  std::vector<std::string> args = c.rivalArgs();
  args.push_back(start.token());
  std::vector<testkit::Rival> rivals;
  for (int i = 0; i < 2; ++i) rivals.push_back(testkit::startRival("transferTwice", args));
  start.send('g');
  start.send('g');
  for (testkit::Rival& r : rivals) ASSERT_EQ(testkit::join(r), 0);

  std::map<std::string, int> documents;                       // field 24 of every posting line
  std::map<std::string, std::set<std::string>> accountNames;  // debtor account -> names
  for (const auto& path : archives(c, "Eurobu")) {
    const auto content = readTextFile(path);
    for (const auto& line : content.value().lines) {
      const auto f = data::STRING2ARRAY(line, ";");
      ++documents[f.at(23)];
    }
  }
  for (const auto& path : archives(c, "Debitor")) {
    const auto content = readTextFile(path);
    for (const auto& line : content.value().lines) {
      const auto f = data::STRING2ARRAY(line, ";");
      accountNames[f.at(0)].insert(f.at(5));
    }
  }
  EXPECT_EQ(documents.size(), 2 * kCustomers);
  for (const auto& [doc, lines] : documents) EXPECT_EQ(lines, 2) << doc;
  EXPECT_EQ(accountNames.size(), kCustomers);
  for (const auto& [account, who] : accountNames) EXPECT_EQ(who.size(), 1u) << account;
  std::set<uint32_t> accounts;
  for (uint32_t k = 1; k <= kCustomers; ++k) {
    EXPECT_TRUE(transferred(c, k) && transferred(c, 1000 + k)) << k;
    accounts.insert(accountOf(c, k));
  }
  EXPECT_EQ(accounts.size(), kCustomers);
}

TEST(FibuTerms, ReadsThePartsAsWholeNumbers) {
  struct Case {
    const char* ziel;
    int net, days, percent;
  };
  const Case cases[] = {{"14/2/30", 30, 14, 2}, {"30", 30, 0, 0}, {"", 0, 0, 0},
                        {"10/0/30", 30, 0, 0},  {"8/3", 8, 8, 3}, {" 7/2,5/ 21", 21, 7, 2}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.ziel);
    const logic::FibuTerms t = logic::fibuTerms(k.ziel);
    EXPECT_EQ(t.netDays, k.net);
    EXPECT_EQ(t.discountDays, k.days);
    EXPECT_EQ(t.discountPercent, k.percent);
  }
}

}  // namespace
}  // namespace zentor::exports
