// The accounting transfer in the tax adviser's formats: DATEV Buchungsstapel and Debitoren/
// Kreditoren, BMD bookings and accounts. Every booking is recomputed from the order tables, the
// three formats of one company book the same amounts, the BMD files equal the files an adviser was
// shown, and every DATEV file written here goes through the outside DATEV checker (where it runs:
// testkit/datev_checker.h).
#include "exports/tax_adviser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "data/tables.h"
#include "exports/datev.h"
#include "exports/fibu.h"
#include "logic/einvoice_data.h"
#include "logic/tax_adviser.h"
#include "logic/valuation.h"
#include "support/company.h"
#include "support/fibu_orders.h"
#include "testkit/datev_checker.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::exports {
namespace {

using dbf::Date;
using dbf::Value;
using logic::FibuFormat;
using logic::testing::addRecord;
using logic::testing::Company;

// ---- a company with customers of every kind and orders of every kind ---------------------------

struct Customer {
  uint32_t kndnr;
  const char* anrede;
  const char* titel;
  const char* zuname;
  const char* vorname;
  const char* land;
  const char* plz;
  const char* ort;
  const char* uidnr;
  const char* ziel;
  uint32_t fibu = 0;
  const char* email = "";
};

using Order = testing::FibuOrder;

void addCustomer(Company& c, const Customer& k) {
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok());
  addRecord(knd.table(), {{"KNDNR", Value(k.kndnr)},
                          {"ANREDE", k.anrede},
                          {"TITEL", k.titel},
                          {"ZUNAME", k.zuname},
                          {"VORNAME", k.vorname},
                          {"STRASSE", "Hauptstraße 5"},
                          {"LAND", k.land},
                          {"PLZ", k.plz},
                          {"ORT", k.ort},
                          {"UIDNR", k.uidnr},
                          {"ZIEL", k.ziel},
                          {"FIBU", Value(k.fibu)}});
  if (*k.email) {
    ASSERT_TRUE(logic::writeBuyer(c.ctx, {k.kndnr, k.email, "", std::nullopt}).ok());
  }
}

void addOrder(Company& c, const Order& o) { testing::addFibuOrder(c, o); }
void addRate(Company& c, int rate, uint32_t fibu) { testing::addFibuRate(c, rate, fibu); }

void set(Company& c, const std::vector<std::pair<const char*, const char*>>& values) {
  for (const auto& [key, value] : values) ASSERT_TRUE(c.ini->WRITESTRING(logic::kTaxAdviserSection, key, value));
}

void datevSettings(Company& c) {
  set(c, {{"Beraternummer", "29098"},
          {"Mandantennummer", "55003"},
          {"Kontenrahmen", "SKR03"},
          {"Kontenlaenge", "4"},
          {"WJBeginn", "01.01"},
          {"Diktatkuerzel", "HB"},
          {"Erloeskonto20", "8400"},
          {"Erloeskonto10", "8200"},
          {"BU10", "2"}});
}

void bmdSettings(Company& c) {
  set(c, {{"Erloeskonto20", "4000"}, {"Steuercode20", "1"}, {"Erloeskonto10", "4020"}, {"Steuercode10", "1"}});
}

// Three customers (a firm with a VAT id and an e-invoice address, a man with a title in Germany, a
// woman who already has an account) and what is due on 31.03.2025, with one document after the
// cut-off and one transferred before.
void addTheCompany(Company& c) {
  addRate(c, 20, 4000);
  addRate(c, 10, 4020);
  addCustomer(c, {3, "Firma", "", "Müller & Söhne; GmbH", "", "A", "1010", "Wien", "ATU12345678", "14/2/30", 0,
                  "rechnung@mueller.example"});
  addCustomer(c, {4, "Herrn", "Dr.", "Huber", "Hans", "D", "80331", "München", "DE123456789", "30"});
  addCustomer(c, {5, "Frau", "", "Berger", "Eva \"Evi\"", "A", "4020", "Linz", "", "", 20005});
  addOrder(c, {1, 3, "R", 25000001, Date::fromYmd(2025, 3, 1), "N", 20, {{2, 50}}});
  addOrder(c, {2, 4, "R", 25000002, Date::fromYmd(2025, 3, 5), "B", 10, {{1, 110}}});
  addOrder(c, {3, 5, "G", 25000001, Date::fromYmd(2025, 3, 10), "N", 20, {{1, 33.33}}});
  addOrder(c, {4, 3, "R", 25000003, Date::fromYmd(2025, 3, 12), "N", 10, {{3, 19.99}, {-1, 5}}});
  addOrder(c, {5, 4, "R", 25000004, Date::fromYmd(2025, 4, 2), "N", 20, {{1, 10}}});
  addOrder(c, {6, 4, "R", 24000099, Date::fromYmd(2024, 12, 30), "N", 20, {{1, 10}}, true});
}

const Date kCut = Date::fromYmd(2025, 3, 31);

FibuResult run(Company& c, FibuFormat format, Date until = kCut) {
  FibuOptions o;
  o.until = until;
  o.companyNumber = 1;
  o.format = format;
  auto r = runFibu(c.ctx, o);
  EXPECT_TRUE(r.ok()) << r.status().toString();
  return r.ok() ? r.value() : FibuResult{};
}

// Opens every transferred order again, so the next run of another format takes the same documents.
void reopenAll(Company& c) {
  data::DBAKO ako(c.ctx.env);
  ASSERT_TRUE(ako.ok());
  for (uint32_t rec = 1; rec <= ako->recCount(); ++rec) {
    ASSERT_TRUE(ako->go(rec).ok());
    if (ako->getNumber("AUFTRAG") == 6) continue;
    ASSERT_TRUE(ako.lock());
    ASSERT_TRUE(ako->put("FIBU_DONE", Value::logical(false)).ok());
    ASSERT_TRUE(ako->commit().ok());
    ako->unlock().ignoreError();
  }
}

// The fields of a ";" line; a field in double quotes may hold ";" and doubled quotes.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else if (ch == '"') {
        quoted = false;
      } else {
        out.back() += ch;
      }
    } else if (ch == '"') {
      quoted = true;
    } else if (ch == ';') {
      out.emplace_back();
    } else {
      out.back() += ch;
    }
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& path) {
  auto content = readTextFile(path);
  EXPECT_TRUE(content.ok()) << path;
  return content.ok() ? content.value().lines : std::vector<std::string>{};
}

int64_t cents(const std::string& comma) {
  std::string s = comma;
  for (char& ch : s) {
    if (ch == ',') ch = '.';
  }
  return std::llround(std::atof(s.c_str()) * 100);
}

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// What each document should book, straight from the order tables: document number (with the kind,
// as invoices and credit notes count apart) -> gross in cents, negative for a credit note.
std::map<std::string, int64_t> expectedFromOrders(Company& c, const std::set<uint32_t>& auftraege) {
  std::map<std::string, int64_t> out;
  data::DBAKO ako(c.ctx.env);
  data::DBAPO apo(c.ctx.env);
  for (uint32_t rec = 1; rec <= ako->recCount(); ++rec) {
    EXPECT_TRUE(ako->go(rec).ok());
    const auto auftrag = static_cast<uint32_t>(ako->getNumber("AUFTRAG"));
    if (auftraege.count(auftrag) == 0) continue;
    std::vector<logic::PositionAmounts> positions;
    for (uint32_t p = 1; p <= apo->recCount(); ++p) {
      EXPECT_TRUE(apo->go(p).ok());
      if (static_cast<uint32_t>(apo->getNumber("AUFTRAG")) != auftrag) continue;
      positions.push_back({apo->getNumber("MENGE"), apo->getNumber("VKP"), apo->getNumber("RABATT")});
    }
    const logic::OrderTotals t = logic::orderTotals(positions, ako->getString("NTOBTO"), ako->getNumber("MWST"));
    const bool credit = ako->getString("TYP") == "G";
    const std::string key = (credit ? "G" : "R") + std::to_string(static_cast<uint32_t>(ako->getNumber("TYPNR")));
    out[key] = (credit ? -1 : 1) * std::llround(t.gross * 100);
  }
  return out;
}

std::map<std::string, int64_t> bookedInStandard(Company& c) {
  std::map<std::string, int64_t> out;
  for (const std::string& line : linesOf(fibuFiles(c.ctx.env).posting)) {
    const auto f = fieldsOf(line);
    if (std::atoi(f[0].c_str()) < 20000) continue;  // the revenue lines
    const bool credit = f[23].rfind("GU ", 0) == 0;
    out[(credit ? "G" : "R") + f[2]] = credit ? -cents(f[7]) : cents(f[6]);
  }
  return out;
}

std::map<std::string, int64_t> bookedInDatev(const std::vector<std::string>& files) {
  std::map<std::string, int64_t> out;
  for (const std::string& file : files) {
    if (nameOf(file).rfind("EXTF_Buchungsstapel_", 0) != 0) continue;
    const auto lines = linesOf(file);
    for (size_t i = 2; i < lines.size(); ++i) {
      const auto f = fieldsOf(lines[i]);
      EXPECT_EQ(f.size(), 125u) << lines[i];
      // Our invoices debit and our credit notes credit the customer; amounts are positive.
      const bool credit = f[1] == "H";
      out[(credit ? "G" : "R") + f[10]] = credit ? -cents(f[0]) : cents(f[0]);
    }
  }
  return out;
}

std::map<std::string, int64_t> bookedInBmd(const std::vector<std::string>& files) {
  std::map<std::string, int64_t> out;
  for (const std::string& file : files) {
    if (nameOf(file).rfind("BMD_Buchungen_", 0) != 0) continue;
    const auto lines = linesOf(file);
    for (size_t i = 1; i < lines.size(); ++i) {
      const auto f = fieldsOf(lines[i]);
      EXPECT_EQ(f.size(), 14u) << lines[i];
      const bool credit = f[6] == "2";
      out[(credit ? "G" : "R") + f[3]] = credit ? -cents(f[9]) : cents(f[9]);
    }
  }
  return out;
}

// ---- DATEV ------------------------------------------------------------------------------------

TEST(Datev, WritesTheBatchAndTheCustomersTheCheckerAccepts) {
  Company c;
  addTheCompany(c);
  datevSettings(c);
  const FibuResult r = run(c, FibuFormat::kDatev);
  ASSERT_EQ(r.outcome, FibuResult::Outcome::kDone);
  ASSERT_EQ(r.rows.size(), 4u);
  std::vector<std::string> names;
  for (const auto& f : r.files) names.push_back(nameOf(f));
  EXPECT_EQ(names, (std::vector<std::string>{"EXTF_Buchungsstapel_20250301_20250312.csv",
                                             "EXTF_Debitoren_Kreditoren_20250315.csv"}));
  EXPECT_FALSE(std::filesystem::exists(fibuFiles(c.ctx.env).posting));  // not the standard files
  ASSERT_EQ(r.archives.size(), 2u);
  EXPECT_EQ(nameOf(r.archives[0]).rfind("01EXTF_Buchungsstapel_20250301_20250312_2", 0), 0u) << r.archives[0];
  EXPECT_EQ(testkit::readFile(r.archives[0]), testkit::readFile(r.files[0]));

  const auto batch = linesOf(r.files[0]);
  ASSERT_EQ(batch.size(), 6u);
  const auto h = fieldsOf(batch[0]);
  ASSERT_EQ(h.size(), 31u);
  EXPECT_EQ(std::vector<std::string>(h.begin(), h.begin() + 5),
            (std::vector<std::string>{"EXTF", "700", "21", "Buchungsstapel", "13"}));
  EXPECT_EQ(h[5].size(), 17u);
  EXPECT_EQ(std::vector<std::string>(h.begin() + 10, h.begin() + 16),
            (std::vector<std::string>{"29098", "55003", "20250101", "4", "20250301", "20250312"}));
  EXPECT_EQ(h[17], "HB");
  EXPECT_EQ(h[18], "1");
  EXPECT_EQ(h[21], "EUR");
  EXPECT_EQ(h[26], "03");
  EXPECT_EQ(fieldsOf(batch[1]).size(), 125u);

  // Document by document: amount, side, accounts, key, date, number, text, due date.
  struct Row {
    const char* amount;
    const char* side;
    const char* account;
    const char* revenue;
    const char* key;
    const char* date;
    const char* number;
    const char* text;
    const char* due;
  };
  const Row rows[] = {
      {"120,00", "S", "20000", "8400", "", "0103", "25000001", "Müller & Söhne; GmbH", "31032025"},
      {"40,00", "H", "20005", "8400", "", "1003", "25000001", "Berger Eva \"Evi\"", ""},
      {"110,00", "S", "20001", "8200", "2", "0503", "25000002", "Dr. Huber Hans", "04042025"},
      {"60,47", "S", "20000", "8200", "2", "1203", "25000003", "Müller & Söhne; GmbH", "11042025"},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].number);
    const auto f = fieldsOf(batch[i + 2]);
    ASSERT_EQ(f.size(), 125u);
    EXPECT_EQ(f[0], rows[i].amount);
    EXPECT_EQ(f[1], rows[i].side);
    EXPECT_EQ(f[6], rows[i].account);
    EXPECT_EQ(f[7], rows[i].revenue);
    EXPECT_EQ(f[8], rows[i].key);
    EXPECT_EQ(f[9], rows[i].date);
    EXPECT_EQ(f[10], rows[i].number);
    EXPECT_EQ(f[13], rows[i].text);
    EXPECT_EQ(f[116], rows[i].due);
  }
  // Quoted as DATEV writes text: the inner quotes doubled, in Windows-1252.
  EXPECT_NE(testkit::readFile(r.files[0]).find(";\"Berger Eva \"\"Evi\"\"\";"), std::string::npos);
  EXPECT_NE(testkit::readFile(r.files[0]).find("\"M\xFCller & S\xF6hne; GmbH\""), std::string::npos);

  // Every booking is the document's own amount.
  EXPECT_EQ(bookedInDatev(r.files), expectedFromOrders(c, {1, 2, 3, 4}));

  // The customers: the two that got accounts and the one the adviser has never had.
  const auto persons = linesOf(r.files[1]);
  ASSERT_EQ(persons.size(), 5u);
  // In account order: the two accounts the run gave (the lowest free ones) before Berger's 20005.
  const auto p0 = fieldsOf(persons[4]);
  ASSERT_EQ(p0.size(), 254u);
  EXPECT_EQ(p0[0], "20005");
  EXPECT_EQ(p0[3], "Berger");
  EXPECT_EQ(p0[4], "Eva \"Evi\"");
  EXPECT_EQ(p0[6], "1");
  const auto firm = fieldsOf(persons[2]);
  EXPECT_EQ(firm[0], "20000");
  EXPECT_EQ(firm[1], "Müller & Söhne; GmbH");
  EXPECT_EQ(firm[6], "2");
  EXPECT_EQ(firm[7], "Müller & Söhne;");
  EXPECT_EQ(firm[8], "AT");
  EXPECT_EQ(firm[9], "U12345678");
  EXPECT_EQ(firm[15], "Hauptstraße 5");
  EXPECT_EQ(firm[17], "1010");
  EXPECT_EQ(firm[18], "Wien");
  EXPECT_EQ(firm[19], "AT");
  EXPECT_EQ(firm[32], "rechnung@mueller.example");
  EXPECT_EQ(firm[98], "3");
  EXPECT_EQ(firm[109], "30");
  EXPECT_EQ(firm[110], "2,00");
  const auto huber = fieldsOf(persons[3]);
  EXPECT_EQ(huber[3], "Huber");
  EXPECT_EQ(huber[4], "Hans");
  EXPECT_EQ(huber[11], "Dr.");
  EXPECT_EQ(huber[19], "DE");
  EXPECT_EQ(huber[110], "");

  EXPECT_DATEV_CHECKER_PASSES(r.files);
}

// A batch never spans two calendar years nor two fiscal years; longer general-ledger accounts make
// the customer accounts longer too.
TEST(Datev, SplitsTheRunByCalendarAndFiscalYear) {
  struct Case {
    const char* what;
    const char* fiscalStart;
    const char* length;
    std::vector<Date> dates;
    std::vector<std::string> batches;  // name, fiscal-year start
    const char* account;
  };
  const Case cases[] = {
      {"calendar year",
       "01.01",
       "4",
       {Date::fromYmd(2024, 12, 30), Date::fromYmd(2025, 1, 2), Date::fromYmd(2024, 12, 31)},
       {"EXTF_Buchungsstapel_20241230_20241231.csv 20240101", "EXTF_Buchungsstapel_20250102_20250102.csv 20250101"},
       "20000"},
      {"fiscal year from July",
       "01.07",
       "6",
       {Date::fromYmd(2025, 6, 30), Date::fromYmd(2025, 7, 1), Date::fromYmd(2025, 2, 1)},
       {"EXTF_Buchungsstapel_20250201_20250630.csv 20240701", "EXTF_Buchungsstapel_20250701_20250701.csv 20250701"},
       "2000000"},
  };
  testkit::ScratchDir kept;  // every case's files, for the checker at the end
  std::vector<std::string> written;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    addRate(c, 20, 4000);
    addCustomer(c, {3, "Herrn", "", "Huber", "Hans", "D", "80331", "München", "", "14/2/30"});
    uint32_t n = 1;
    for (Date d : k.dates) addOrder(c, {n, 3, "R", n, d, "N", 20, {{1, 100}}}), ++n;
    datevSettings(c);
    set(c, {{"WJBeginn", k.fiscalStart}, {"Kontenlaenge", k.length}});
    const FibuResult r = run(c, FibuFormat::kDatev, Date::fromYmd(2025, 12, 31));
    ASSERT_EQ(r.files.size(), k.batches.size() + 1);
    for (size_t i = 0; i < k.batches.size(); ++i) {
      const auto lines = linesOf(r.files[i]);
      EXPECT_EQ(nameOf(r.files[i]) + " " + fieldsOf(lines[0])[12], k.batches[i]);
      EXPECT_EQ(fieldsOf(lines[2])[6], k.account);
    }
    EXPECT_EQ(fieldsOf(linesOf(r.files.back())[2])[0], k.account);
    for (const std::string& f : r.files) {
      written.push_back(kept.file(std::to_string(written.size()) + nameOf(f)));
      testkit::writeFile(written.back(), testkit::readFile(f));
    }
  }
  EXPECT_DATEV_CHECKER_PASSES(written);
}

// The adviser gets a customer's data with its first booking and again only when it changed, even
// without a booking then.
TEST(Datev, SendsCustomersOnceAndAgainWhenChanged) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {3, "Herrn", "", "Huber", "Hans", "D", "80331", "München", "", "14/2/30"});
  addCustomer(c, {4, "Frau", "", "Berger", "Eva", "A", "4020", "Linz", "", "", 20004});
  datevSettings(c);
  addOrder(c, {1, 3, "R", 1, Date::fromYmd(2025, 3, 1), "N", 20, {{1, 100}}});
  addOrder(c, {2, 4, "R", 2, Date::fromYmd(2025, 3, 1), "N", 20, {{1, 100}}});
  FibuResult r = run(c, FibuFormat::kDatev);
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(linesOf(r.files[1]).size(), 4u);
  std::vector<std::string> written = r.archives;  // the copies stay when the next run replaces the files

  // Another invoice of the same customer: the adviser has its data.
  addOrder(c, {3, 3, "R", 3, Date::fromYmd(2025, 3, 2), "N", 20, {{1, 100}}});
  r = run(c, FibuFormat::kDatev);
  written.insert(written.end(), r.archives.begin(), r.archives.end());
  ASSERT_EQ(r.files.size(), 1u);
  EXPECT_EQ(nameOf(r.files[0]), "EXTF_Buchungsstapel_20250302_20250302.csv");
  // The last run's master-data file is gone from the data directory (the archive keeps it).
  EXPECT_EQ(fibuFormatFiles(c.ctx.env, FibuFormat::kDatev), r.files);

  // Berger moves: her data go again, with no booking of hers in the run.
  {
    data::DBKND knd(c.ctx.env);
    ASSERT_TRUE(knd->go(2).ok());
    ASSERT_TRUE(knd.lock());
    ASSERT_TRUE(knd->put("STRASSE", Value("Neue Gasse 1")).ok() && knd->commit().ok());
  }
  addOrder(c, {4, 3, "R", 4, Date::fromYmd(2025, 3, 3), "N", 20, {{1, 100}}});
  r = run(c, FibuFormat::kDatev);
  ASSERT_EQ(r.files.size(), 2u);
  const auto persons = linesOf(r.files[1]);
  ASSERT_EQ(persons.size(), 3u);
  EXPECT_EQ(fieldsOf(persons[2])[0], "20004");
  EXPECT_EQ(fieldsOf(persons[2])[15], "Neue Gasse 1");
  written.insert(written.end(), r.archives.begin(), r.archives.end());
  EXPECT_DATEV_CHECKER_PASSES(written);
}

// A missing or wrong setting is named before anything is written: no file, no mark, no account.
TEST(Datev, NamesAMissingSettingBeforeWritingAnything) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> change;
    FibuFormat format;
    const char* message;
  };
  const Case cases[] = {
      {"no consultant",
       {{"Beraternummer", ""}},
       FibuFormat::kDatev,
       "Für den DATEV-Export fehlt die Beraternummer (Firmendaten, Seite Steuerberater)"},
      {"no account for a rate that is due",
       {{"Erloeskonto10", ""}},
       FibuFormat::kDatev,
       "Für den DATEV-Export fehlt das Erlöskonto für 10 % MwSt (Firmendaten, Seite Steuerberater)"},
      {"a key on an automatic account",
       {{"Erloeskonto20", "8400"}, {"BU20", "3"}},
       FibuFormat::kDatev,
       "Für den DATEV-Export ist der BU-Schlüssel für 20 % MwSt ungültig: höchstens vier Ziffern, und keiner auf "
       "einem Automatikkonto des Kontenrahmens (Firmendaten, Seite Steuerberater)"},
      {"BMD without accounts",
       {{"Erloeskonto20", ""}},
       FibuFormat::kBmd,
       "Für den BMD-Export fehlt das Erlöskonto für 20 % MwSt (Firmendaten, Seite Steuerberater)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    addTheCompany(c);
    datevSettings(c);
    bmdSettings(c);
    set(c, k.change);
    const FibuResult r = run(c, k.format);
    EXPECT_EQ(r.outcome, FibuResult::Outcome::kSettings);
    ASSERT_TRUE(r.settingsProblem.has_value());
    EXPECT_EQ(logic::taxAdviserRunMessage(*r.settingsProblem, k.format), k.message);
    EXPECT_TRUE(r.files.empty());
    EXPECT_TRUE(fibuFormatFiles(c.ctx.env, k.format).empty());
    EXPECT_FALSE(std::filesystem::exists(c.install.programDir + "Fibu"));
    data::DBKND knd(c.ctx.env);
    ASSERT_TRUE(knd->go(1).ok());
    EXPECT_EQ(knd->getNumber("FIBU"), 0);  // no account handed out
    data::DBAKO ako(c.ctx.env);
    ASSERT_TRUE(ako->go(1).ok());
    EXPECT_FALSE(ako->getLogical("FIBU_DONE"));
  }
}

// A document numbered at another station while the run goes on, at a rate whose accounts the run
// did not check, waits for the next run, which names the missing account.
TEST(Datev, LeavesADocumentOfAnUncheckedRateForTheNextRun) {
  Company c;
  addRate(c, 20, 4000);
  addCustomer(c, {3, "Herrn", "", "Huber", "Hans", "D", "80331", "München", "", "14/2/30"});
  addOrder(c, {1, 3, "R", 1, Date::fromYmd(2025, 3, 1), "N", 20, {{1, 100}}});
  datevSettings(c);
  set(c, {{"Erloeskonto10", ""}});
  FibuOptions o;
  o.until = kCut;
  o.companyNumber = 1;
  o.format = FibuFormat::kDatev;
  bool added = false;
  o.progress = [&](size_t, size_t) {
    if (added) return;
    added = true;
    addOrder(c, {2, 3, "R", 2, Date::fromYmd(2025, 3, 2), "N", 10, {{1, 100}}});
  };
  auto r = runFibu(c.ctx, o);
  ASSERT_TRUE(r.ok()) << r.status().toString();
  ASSERT_EQ(r.value().rows.size(), 1u);
  EXPECT_EQ(r.value().skipped, 1u);
  EXPECT_EQ(bookedInDatev(r.value().files), expectedFromOrders(c, {1}));

  const FibuResult next = run(c, FibuFormat::kDatev);
  EXPECT_EQ(next.outcome, FibuResult::Outcome::kSettings);
  ASSERT_TRUE(next.settingsProblem.has_value());
  EXPECT_EQ(logic::taxAdviserRunMessage(*next.settingsProblem, FibuFormat::kDatev),
            "Für den DATEV-Export fehlt das Erlöskonto für 10 % MwSt (Firmendaten, Seite Steuerberater)");
  EXPECT_DATEV_CHECKER_PASSES(r.value().files);
}

// ---- BMD --------------------------------------------------------------------------------------

// The files as the Austrian adviser was shown them, byte for byte (tests/data).
TEST(Bmd, WritesTheFilesTheAdviserWasShown) {
  Company c;
  addTheCompany(c);
  bmdSettings(c);
  const FibuResult r = run(c, FibuFormat::kBmd);
  ASSERT_EQ(r.files.size(), 2u);
  EXPECT_EQ(nameOf(r.files[0]), "BMD_Buchungen_20250301_20250312.csv");
  EXPECT_EQ(nameOf(r.files[1]), "BMD_Personenkonten_20250315.csv");
  const std::string data = std::string(ZENTOR_SOURCE_DIR) + "/exports/tests/data/";
  EXPECT_EQ(testkit::readFile(r.files[0]), testkit::readFile(data + "BMD_Buchungen_expected.csv"));
  EXPECT_EQ(testkit::readFile(r.files[1]), testkit::readFile(data + "BMD_Personenkonten_expected.csv"));
  EXPECT_EQ(bookedInBmd(r.files), expectedFromOrders(c, {1, 2, 3, 4}));
  EXPECT_EQ(fieldsOf(linesOf(r.files[0])[1])[10], "-20,00");

  // The VAT sign is a setting: "+" writes the output VAT as it is.
  reopenAll(c);
  set(c, {{"BmdSteuer", "+"}});
  const FibuResult plus = run(c, FibuFormat::kBmd);
  ASSERT_FALSE(plus.files.empty());
  const auto lines = linesOf(plus.files[0]);
  EXPECT_EQ(fieldsOf(lines[1])[10], "20,00");
}

// ---- all three ----------------------------------------------------------------------------------

// One company, the same documents through each format: every document books the same amount to
// the cent, and that amount is the one the order tables give.
TEST(FibuFormats, BookTheSameAmountsPerDocument) {
  Company c;
  addTheCompany(c);
  datevSettings(c);
  bmdSettings(c);
  const auto expected = expectedFromOrders(c, {1, 2, 3, 4});
  ASSERT_EQ(expected.size(), 4u);

  const FibuResult standard = run(c, FibuFormat::kStandard);
  ASSERT_EQ(standard.rows.size(), 4u);
  EXPECT_EQ(bookedInStandard(c), expected);
  reopenAll(c);
  const FibuResult datev = run(c, FibuFormat::kDatev);
  ASSERT_EQ(datev.rows.size(), 4u);
  EXPECT_EQ(bookedInDatev(datev.files), expected);
  reopenAll(c);
  const FibuResult bmd = run(c, FibuFormat::kBmd);
  ASSERT_EQ(bmd.rows.size(), 4u);
  EXPECT_EQ(bookedInBmd(bmd.files), expected);
  // The standard files stay as the standard run left them.
  EXPECT_EQ(bookedInStandard(c), expected);
  EXPECT_DATEV_CHECKER_PASSES(datev.files);
}

TEST(TaxAdviserValues, CustomerKindsAndAmounts) {
  EXPECT_TRUE(isFirm("Firma", "Hans"));
  EXPECT_TRUE(isFirm("", ""));
  EXPECT_FALSE(isFirm("", "Hans"));
  EXPECT_FALSE(isFirm("Herrn", ""));
  EXPECT_FALSE(isFirm("Frau", ""));
  EXPECT_EQ(commaAmount(0), "0,00");
  EXPECT_EQ(commaAmount(-2000), "-20,00");
  EXPECT_EQ(commaAmount(123456), "1234,56");
  EXPECT_EQ(datevPersonAccount(20000, 4), 20000u);
  EXPECT_EQ(datevPersonAccount(89999, 8), 899990000u);
}

}  // namespace
}  // namespace zentor::exports
