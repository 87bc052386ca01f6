/*
 * Tests the customer import, which reads a file of fixed-size records into the KND customer table.
 * Helpers build an import file from a header record and customer records, write it into the
 * program directory as KUNDEN.DAT, run runImport with or without zap, and read the customers back
 * in KNDNR order. The record parsers importTexts, importCustomer and importRecordProblem are
 * checked on their own. The full runs check numbering, the backup copy, the number limit and stop
 * requests. Refusals are proved harmless by comparing the KND table files byte for byte before and
 * after. Each case builds its own Company, so cases share no tables or files.
 */
#include "logic/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "data/tables.h"
#include "logic/krs.h"
#include "support/company.h"
#include "support/import_file.h"
#include "testkit/files.h"

namespace zentor::logic {
namespace {

using testing::addRecord;
using testing::Company;
using testing::importRecord;

// The header is the first record of every import file and counts as record 0, so the first
// customer is record 1 and starts at byte kImportRecordSize, as the refusal message at 423
// expects.
std::string header() { return importRecord({{1, "KUNDENDATEI V2"}}); }

// Fills texts 2, 3, 4, 6 and 7, which the field test maps to VORNAME, ZUNAME, ANREDE, STRASSE and
// ORT. An empty or blank surname makes the import skip the record without using up a number.
std::string person(const std::string& zuname, const std::string& vorname = "Anna") {
  return importRecord({{2, vorname}, {3, zuname}, {4, "Frau"}, {6, "Hauptstr. 1"}, {7, "Graz"}});
}

// One customer as read back: its number and its surname with the field's padding blanks cut off.
struct Customer {
  uint32_t kndnr;
  std::string zuname;
};

// The live customers in number order.
std::vector<Customer> customers(Company& c) {
  // If the table cannot be opened or positioned, the vector comes back empty. Only a failed open
  // is reported as a test failure; a failed tag or goTop just yields fewer rows.
  std::vector<Customer> out;
  data::DBKND knd(c.ctx.env);
  EXPECT_TRUE(knd.ok());
  if (!knd.ok() || !knd->selectTag("KNDNR").ok() || !knd->goTop().ok()) return out;
  for (; !knd->eof(); knd->skip(1)) {
    // Character fields come back padded with blanks to their width, so trailing blanks are
    // stripped before comparing with the expected surname.
    std::string name = knd->getString("ZUNAME");
    while (!name.empty() && name.back() == ' ') name.pop_back();
    out.push_back({static_cast<uint32_t>(knd->getNumber("KNDNR")), name});
  }
  return out;
}

std::vector<uint32_t> numbers(Company& c) {
  std::vector<uint32_t> out;
  for (const Customer& k : customers(c)) out.push_back(k.kndnr);
  return out;
}

// Writes bare records carrying only a number and the surname "Alt", so a test can set up old
// customers with chosen numbers. ASSERT_TRUE leaves the helper early if the table does not open.
void addCustomers(Company& c, const std::vector<uint32_t>& kndnrs) {
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok());
  for (uint32_t n : kndnrs)
    addRecord(knd.table(), {{"KNDNR", dbf::Value(static_cast<int>(n))}, {"ZUNAME", dbf::Value("Alt")}});
}

// The path is always the same, so a later call overwrites the file. RefusalsChangeNothing relies
// on this to replace or remove the file inside its arrange step.
std::string writeImportFile(Company& c, const std::string& bytes) {
  const std::string path = c.install.programDir + "KUNDEN.DAT";
  testkit::writeFile(path, bytes);
  return path;
}

// The customer group is fixed at 3, which the field test reads back as KGRNR. If runImport returns
// a failed status, the failure is recorded and an empty ImportResult is returned, so callers can
// still read its fields.
ImportResult run(Company& c, const std::string& bytes, bool zap, std::vector<ImportedCustomer>* rows = nullptr) {
  ImportOptions o;
  o.file = writeImportFile(c, bytes);
  o.zap = zap;
  o.customerGroup = 3;
  // The callback receives each customer as it is written, in file order, with the number it was
  // given.
  if (rows) o.imported = [rows](const ImportedCustomer& k) { rows->push_back(k); };
  auto r = runImport(c.ctx, o);
  EXPECT_TRUE(r.ok()) << r.status().toString();
  return r.ok() ? r.value() : ImportResult{};
}

// Concatenates every file of the KND table into one string. This is the snapshot used to prove
// that a refusal changed nothing.
std::string kndFiles(Company& c) {
  std::string all;
  for (const std::string& f : tableFiles(c.ctx.env, {"KND"})) all += testkit::readFile(f);
  return all;
}

TEST(ImportTexts, NumbersAndTextsMapAsTheOtherProgramMeantThem) {
  struct Case {
    const char* what;
    std::map<int, std::string> texts;
    std::string plz, land, ziel;
    long long rabatt;
  };
  // A worked case: postcode "01234" becomes plz "1234", and a blank or missing country becomes
  // "A". ZIEL takes texts 12, 15 and 14 as two, one and three digits. So "8 Tage", "3%" and "60
  // netto" give "08/3/060", and missing texts give zeros.
  const Case cases[] = {
      {"leading zero lost", {{11, "01234"}, {9, "D"}}, "1234", "D", "00/0/000", 0},
      {"blanks around the postcode", {{11, "  8010 "}}, "8010", "A", "00/0/000", 0},
      {"postcode with letters is no number", {{11, "D-1234"}}, "0", "A", "00/0/000", 0},
      {"blank country", {{9, "   "}}, "0", "A", "00/0/000", 0},
      {"terms 14, 2 and 30", {{12, "14"}, {15, "2"}, {14, "30"}}, "0", "A", "14/2/030", 0},
      {"terms with text after the digits", {{12, "8 Tage"}, {15, "3%"}, {14, "60 netto"}}, "0", "A", "08/3/060", 0},
      {"discount", {{24, "15"}}, "0", "A", "00/0/000", 15},
      {"discount without digits", {{24, "x5"}}, "0", "A", "00/0/000", 0},
  };
  const dbf::Date today = dbf::Date::fromYmd(2025, 3, 15);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The number 7, group 2 and date are passed in and must come back unchanged whatever the texts
    // hold.
    const ImportedCustomer c = importCustomer(importTexts(importRecord(k.texts)), 7, 2, today);
    EXPECT_EQ(c.plz, k.plz);
    EXPECT_EQ(c.land, k.land);
    EXPECT_EQ(c.ziel, k.ziel);
    EXPECT_EQ(c.rabatt, k.rabatt);
    EXPECT_EQ(c.kndnr, 7u);
    EXPECT_EQ(c.kgrnr, 2);
    EXPECT_EQ(c.anldat, today);
  }
}

TEST(ImportTexts, EveryTextComesFromItsPlaceAndLeavesTheDosCodePage) {
  std::map<int, std::string> texts;
  // Each text gets a distinct value, so a text read from the wrong position shows up at that
  // index.
  for (int i = 1; i <= kImportTextCount; ++i) texts[i] = "t" + std::to_string(i);
  texts[3] = "Müßig-Öztürk";
  const std::vector<std::string> got = importTexts(importRecord(texts));
  ASSERT_EQ(got.size(), static_cast<size_t>(kImportTextCount));
  for (int i = 1; i <= kImportTextCount; ++i) EXPECT_EQ(got[i - 1], texts[i]) << i;
  // The raw byte of "ü" in code page 850.
  EXPECT_EQ(importTexts(std::string("\0\0\x01\x81", 4))[2], "ü");

  // A length running past the record's end gives what is there and nothing after it.
  std::string damaged = importRecord({{1, "a"}, {2, "b"}});
  // Each text is a length byte followed by its bytes. Text 1 "a" takes bytes 0 and 1, so byte 2 is
  // the length of text 2. With 250 it runs past the end, text 2 gets the kImportRecordSize - 3
  // bytes from offset 3, and every later text is empty.
  damaged[2] = static_cast<char>(250);  // the length of text 2
  const std::vector<std::string> cut = importTexts(damaged);
  EXPECT_EQ(cut[0], "a");
  EXPECT_EQ(cut[1].size(), kImportRecordSize - 3);
  for (int i = 3; i <= kImportTextCount; ++i) EXPECT_EQ(cut[i - 1], "") << i;
}

TEST(Import, WithZapTheOldCustomersGoAfterACopyAndNumberingStartsAtOne) {
  Company c;
  addCustomers(c, {5, 7, 40});
  const std::string before = kndFiles(c);
  std::vector<ImportedCustomer> rows;
  const ImportResult r =
      run(c, header() + person("Huber") + person("") + person("Maier") + person("Öller"), true, &rows);
  EXPECT_EQ(importMessage(r), "");
  EXPECT_EQ(r.imported, 3u);
  EXPECT_EQ(r.skipped, 1u);
  EXPECT_EQ(numbers(c), (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(customers(c)[2].zuname, "Öller");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].kndnr, 2u);
  EXPECT_EQ(rows[1].zuname, "Maier");
  // The emptied customers are in the copy, as they were.
  ASSERT_TRUE(r.backup.has_value());
  std::string copied;
  const std::vector<std::string> kndPaths = tableFiles(c.ctx.env, {"KND"});
  // Only backup files whose original is a KND table file are collected, so the copy can be
  // compared with the snapshot taken before the import.
  for (const BackupFile& f : r.backup->files) {
    if (std::find(kndPaths.begin(), kndPaths.end(), f.original) != kndPaths.end())
      copied += testkit::readFile(r.backup->dir + f.copy);
  }
  EXPECT_EQ(copied, before);
  {
    data::DBKND knd(c.ctx.env);
    // recCount counts every record in the file, so 3 shows that the old records were removed for
    // good and not just marked deleted.
    EXPECT_EQ(knd->recCount(), 3u);  // zapped and packed: nothing of the old records is left
  }
}

TEST(Import, WithoutZapNumberingGoesOnAfterTheHighestNumberAndNothingIsCopied) {
  Company c;
  addCustomers(c, {12, 5});
  // Without zap, numbering continues after the highest existing number, 12, so Huber gets 13 and
  // Maier 14. The blank-surname record again takes no number.
  const ImportResult r = run(c, header() + person("") + person("Huber") + person("Maier"), false);
  EXPECT_EQ(r.imported, 2u);
  EXPECT_EQ(r.firstNumber, 13u);
  EXPECT_EQ(numbers(c), (std::vector<uint32_t>{5, 12, 13, 14}));
  EXPECT_FALSE(r.backup.has_value());
  EXPECT_FALSE(testkit::fileExists(c.install.programDir + kBackupFolder));
}

// The import keeps its numbering, but the numbers of the customers it empties away, and its own,
// stay given: the next customer created by hand gets a number above all of them.
TEST(Import, NumbersGivenBeforeAndByTheImportAreNotGivenAgain) {
  struct Case {
    bool zap;
    std::vector<uint32_t> numbers;
    uint32_t nextNew;
  };
  // With zap, old 5 and 40 are removed and the import gives 1 and 2, yet the next hand-made
  // customer gets 41, above the removed 40. Without zap, the import gives 41 and 42 and the next
  // number is 43.
  for (const Case& k : {Case{true, {1, 2}, 41}, Case{false, {5, 40, 41, 42}, 43}}) {
    SCOPED_TRACE(k.zap ? "zap" : "continue");
    Company c;
    addCustomers(c, {5, 40});
    const ImportResult r = run(c, header() + person("Huber") + person("Maier"), k.zap);
    EXPECT_EQ(r.imported, 2u);
    EXPECT_EQ(numbers(c), k.numbers);
    auto n = GETNEXTKNDNR(c.ctx);
    ASSERT_TRUE(n.ok()) << n.status().toString();
    EXPECT_EQ(n.value(), k.nextNew);
  }
}

TEST(Import, AnUnreadableNumberMarkRefusesBeforeAnythingChanges) {
  Company c;
  addCustomers(c, {5});
  // All tables are closed first, so the session holds no handle on KNDNRMAX.DBF before it is
  // overwritten with bytes that are not a dBase table.
  c.ctx.env.session->closeAll();
  testkit::writeFile(c.ctx.env.customerDir + "KNDNRMAX.DBF", "kein dBase");
  const std::string before = kndFiles(c);
  const ImportResult r = run(c, header() + person("Huber"), true);
  EXPECT_EQ(r.outcome, ImportResult::Outcome::kNumbersUnreadable);
  EXPECT_EQ(importMessage(r), kImportNumbersUnreadable);
  // The unreadable number mark is noticed before anything is touched: the KND files are unchanged
  // and no customer is removed, even though zap was asked for.
  EXPECT_EQ(kndFiles(c), before);
}

TEST(Import, TheRecordIsWrittenFieldByField) {
  Company c;
  // The 40-character surname comes back as 25 characters, cut to the width of ZUNAME.
  const std::string longName(40, 'L');
  run(c,
      header() +
          importRecord({{1, "Dr."},
                        {2, "Jörg"},
                        {3, longName},
                        {4, "Herrn"},
                        {5, "c/o Büro"},
                        {6, "Gasse 3"},
                        {7, "Wien"},
                        {8, "0664 123"},
                        {9, ""},
                        {10, "unused"},
                        {11, "01010"},
                        {12, "30"},
                        {14, "60"},
                        {15, "3"},
                        {24, "150"}}) +
          importRecord({{3, "Zweite"}, {24, "12"}}),
      true);
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok() && knd->selectTag("KNDNR").ok() && knd->goTop().ok());
  // The empty country text 9 becomes "A", "01010" loses its leading zero, and texts 12, 15 and 14
  // ("30", "3", "60") give "30/3/060".
  const std::map<std::string, std::string> expected = {
      {"TITEL", "Dr."},    {"VORNAME", "Jörg"},        {"ZUNAME", std::string(25, 'L')},
      {"ANREDE", "Herrn"}, {"ZUSATZ", "c/o Büro"},     {"STRASSE", "Gasse 3"},
      {"ORT", "Wien"},     {"TEL_PRIVAT", "0664 123"}, {"LAND", "A"},
      {"PLZ", "1010"},     {"ZIEL", "30/3/060"}};
  for (const auto& [field, value] : expected) {
    std::string got = knd->getString(field);
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, value) << field;
  }
  EXPECT_EQ(knd->getNumber("KNDNR"), 1);
  EXPECT_EQ(knd->getNumber("KGRNR"), 3);
  EXPECT_EQ(knd->getNumber("RABATT"), 0);  // 150 does not fit the two digits
  EXPECT_EQ(knd->getDate("ANLDAT"), c.today);
  // The second record carries only a surname and a discount, so it checks that a discount of two
  // digits is kept.
  ASSERT_TRUE(knd->skip(1).ok());
  EXPECT_EQ(knd->getNumber("RABATT"), 12);
  // check() returns the problems it finds in the table; an empty list means the written records
  // passed it.
  EXPECT_EQ(knd->check(), std::vector<std::string>{});
}

TEST(Import, ShortAndDamagedFiles) {
  // full.substr(0, 221) gives a record shorter than a full one. Such a record is not imported, and
  // after only the header it leaves no customer, so the file is refused.
  const std::string full = person("Huber");
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t imported;
    std::string message;
  };
  const Case cases[] = {
      {"empty file", "", 0, kImportNoCustomerFile},
      {"shorter than the header", header().substr(0, 100), 0, kImportNoCustomerFile},
      {"only the header", header(), 0, kImportNoCustomerFile},
      {"header and a short record", header() + full.substr(0, 221), 0, kImportNoCustomerFile},
      {"a short last record ends silently", header() + full + full + full.substr(0, 50), 2, ""},
      {"records without surname only", header() + person("") + person("   "), 0, kImportNoCustomerFile},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    addCustomers(c, {1});
    const ImportResult r = run(c, k.bytes, true);
    // A file that holds no customer is refused before the old customers are removed.
    EXPECT_EQ(r.outcome, k.imported == 0 ? ImportResult::Outcome::kNoCustomerFile : ImportResult::Outcome::kDone);
    EXPECT_EQ(r.imported, k.imported);
    EXPECT_EQ(importMessage(r), k.message);
    // A refused file leaves old customer 1 in place. An accepted run zaps it and numbers the
    // imported customers from 1.
    std::vector<uint32_t> expected = {1};  // refused: the old customer stays
    if (k.imported > 0) {
      expected.clear();
      for (uint32_t i = 1; i <= k.imported; ++i) expected.push_back(i);
    }
    EXPECT_EQ(numbers(c), expected);
    EXPECT_EQ(r.backup.has_value(), k.imported > 0);
  }
}

// A file whose records are not the other program's customer records (random bytes, a text running
// past its record, control characters) is refused before the customers are touched, naming the
// first such record; nothing is copied, emptied or imported.
TEST(Import, RecordsThatAreNoCustomerRecordsAreRefusedBeforeAnythingChanges) {
  std::string random;
  // A fixed-seed linear congruential generator keeps its top byte each step, so the "random" file
  // holds the same 50 KB on every run.
  uint32_t x = 12345;
  for (int i = 0; i < 50 * 1024; ++i) {
    x = x * 1103515245u + 12345u;
    random += static_cast<char>(x >> 24);
  }
  // The \x01 in the surname is a control character. The record counts as record 3 because the
  // header is 0, Huber 1 and Maier 2.
  std::string control = person("Mai\x01er");
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t record;
    std::string why;
  };
  const Case cases[] = {
      {"50 KB of random bytes", random, 0, ""},  // whichever record and text come first
      {"a surname running past the record",
       header() + person("Huber") +
           [] {
             std::string r = importRecord({{1, "Dr."}, {3, "Huber"}});
             // Text 1 "Dr." takes bytes 0 to 3 and the empty text 2 its length byte at 4, so byte
             // 5 is the length of text 3. With 250 it runs past the record.
             r[5] = static_cast<char>(250);  // the length of text 3, after text 1 and the empty text 2
             return r;
           }(),
       2, "Text 3 reicht über das Satzende hinaus"},
      {"a first text running past the record", header() + std::string(kImportRecordSize, '\xff'), 1,
       "Text 1 reicht über das Satzende hinaus"},
      {"a control character in a name", header() + person("Huber") + person("Maier") + control, 3,
       "Text 3 enthält Steuerzeichen"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    addCustomers(c, {4, 8});
    const std::string before = kndFiles(c);
    const ImportResult r = run(c, k.bytes, true);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::kNotCustomers);
    EXPECT_NE(r.badRecord, 0u);
    // For the random bytes, record 0 in the case means the test does not fix which record is
    // named, only that one is.
    if (k.record != 0) {
      EXPECT_EQ(r.badRecord, k.record);
      EXPECT_EQ(importMessage(r), std::string(kImportNoCustomerFile) + ": Satz " + std::to_string(k.record) +
                                      " (ab Byte " + std::to_string(k.record * kImportRecordSize) +
                                      ") ist kein Kundensatz, " + k.why + ". Es wurde nichts importiert.");
    }
    EXPECT_EQ(r.imported, 0u);
    EXPECT_FALSE(r.backup.has_value());
    EXPECT_EQ(kndFiles(c), before);
  }
  // Umlauts of the DOS code page and trailing bytes after the 24th text are no reason to refuse.
  EXPECT_EQ(importRecordProblem(person("Müller", "Jürgen")), "");
  EXPECT_EQ(importRecordProblem(importRecord({{24, "5"}})), "");
}

TEST(Import, NumbersStopAtTheLimitWithoutZap) {
  Company c;
  // Starting above 99990, the numbers 99991 to 99999 are free, so only 9 of the 20 records are
  // imported before limitReached is set.
  addCustomers(c, {99990});
  std::string bytes = header();
  for (int i = 0; i < 20; ++i) bytes += person("K" + std::to_string(i));
  const ImportResult r = run(c, bytes, false);
  EXPECT_EQ(r.imported, 9u);
  EXPECT_TRUE(r.limitReached);
  const std::vector<uint32_t> got = numbers(c);
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got.back(), kImportLimit);
}

TEST(Import, AtMost99999CustomersFromOneFile) {
#if defined(_WIN32)
  // A hundred thousand committed customers take minutes under Wine's file locks; the logic is the
  // same on both systems and the Linux build runs this case.
  GTEST_SKIP() << "the volume case runs in the Linux build";
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer through __SANITIZE_ADDRESS__ and Clang through __has_feature. The
// check is nested so __has_feature is only evaluated where it is defined.
#define ZENTOR_IMPORT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZENTOR_IMPORT_UNDER_ASAN 1
#endif
#endif
#ifdef ZENTOR_IMPORT_UNDER_ASAN
  // The same record written a hundred thousand times over is a minute and a half under the
  // sanitizers and shows them nothing the small cases do not; the release build runs it.
  GTEST_SKIP() << "the volume case runs in the release build";
#endif
  Company c;
  std::string bytes = header();
  // Room for the header, kImportLimit + 1 records and one more, so appending never reallocates the
  // several-megabyte buffer.
  bytes.reserve((kImportLimit + 3) * kImportRecordSize);
  const std::string one = person("Huber");
  for (uint32_t i = 0; i < kImportLimit + 1; ++i) bytes += one;
  const ImportResult r = run(c, bytes, true);
  // One record more than the limit is written, and zap numbering from 1 ends exactly at
  // kImportLimit with the extra record refused.
  EXPECT_EQ(r.imported, kImportLimit);
  EXPECT_TRUE(r.limitReached);
  data::DBKND knd(c.ctx.env);
  ASSERT_TRUE(knd.ok() && knd->selectTag("KNDNR").ok() && knd->goBottom().ok());
  EXPECT_EQ(knd->recCount(), kImportLimit);
  EXPECT_EQ(knd->getNumber("KNDNR"), kImportLimit);
}

TEST(Import, StopsAfterTheRecordWhereTheStopWasAsked) {
  Company c;
  ImportOptions o;
  o.file = writeImportFile(c, header() + person("A") + person("B") + person("C") + person("D"));
  int written = 0;
  o.imported = [&](const ImportedCustomer&) { ++written; };
  // written reaches 2 inside the imported callback of the second record, and only numbers 1 and 2
  // end up in the table. So the stop request is asked after a record is written and ends the run
  // before the next one.
  o.stopRequested = [&] { return written == 2; };
  auto r = runImport(c.ctx, o);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r.value().stopped);
  EXPECT_EQ(numbers(c), (std::vector<uint32_t>{1, 2}));
}

// Every refusal leaves the customers byte for byte as they were.
TEST(Import, RefusalsChangeNothing) {
  // Tables held exclusively by another station for the length of one case.
  std::vector<std::unique_ptr<dbf::Table>> held;
  // The opened table is kept in held until held.clear() at the end of the loop body, so the block
  // lasts for exactly one case.
  const auto hold = [&held](Company& c, const std::string& path) {
    auto t = dbf::Table::open(*c.ctx.env.session, path, dbf::OpenOptions{false, false});
    ASSERT_TRUE(t.ok()) << t.status().toString();
    held.push_back(std::move(t.value()));
  };
  struct Case {
    const char* what;
    std::function<void(Company&)> arrange;
    ImportResult::Outcome outcome;
    std::string message;
  };
  const Case cases[] = {
      {"an order exists",
       [](Company& c) {
         data::DBAKO ako(c.ctx.env);
         addRecord(ako.table(), {{"AUFTRAG", dbf::Value(1)}});
       },
       ImportResult::Outcome::kOrdersExist, kImportOrdersExist},
      {"a deleted order is still in the file",
       [](Company& c) {
         data::DBAKO ako(c.ctx.env);
         addRecord(ako.table(), {{"AUFTRAG", dbf::Value(1)}});
         // The order is deleted but the file is not packed, so the record remains and still counts
         // as an existing order.
         ASSERT_TRUE(ako->goTop().ok() && ako->lock() && ako->deleteRecord().ok() && ako->commit().ok());
       },
       ImportResult::Outcome::kOrdersExist, kImportOrdersExist},
      // A count that could not be read is no "no orders".
      {"the orders are held exclusively elsewhere",
       [&](Company& c) {
         { data::DBAKO ako(c.ctx.env); }
         // The empty scope above opens the table once through DBAKO so AKO.DBF exists, and closes
         // it before hold takes it.
         hold(c, c.ctx.env.dataDir + "AKO.DBF");
       },
       ImportResult::Outcome::kOrdersUnreadable, kImportOrdersUnreadable},
      {"the customers' e-invoice data are held exclusively elsewhere",
       [&](Company& c) {
         { data::DBKNDERE kndere(c.ctx.env); }
         hold(c, c.ctx.env.customerDir + "KNDERE.DBF");
       },
       ImportResult::Outcome::kBuyersBusy, kImportBuyersBusy},
      // The header and the records are looked at before any customer goes.
      {"the file holds no customer", [](Company& c) { writeImportFile(c, header() + person("") + person("  ")); },
       ImportResult::Outcome::kNoCustomerFile, kImportNoCustomerFile},
      {"the backup cannot be written",
       [](Company& c) { testkit::writeFile(c.install.programDir + kBackupFolder, "x"); },
       ImportResult::Outcome::kBackupFailed, ""},
      {"the import file is missing", [](Company& c) { std::remove((c.install.programDir + "KUNDEN.DAT").c_str()); },
       ImportResult::Outcome::kFileNotOpened, kImportFileNotOpened},
      {"the import file is a folder",
       [](Company& c) {
         std::remove((c.install.programDir + "KUNDEN.DAT").c_str());
         // A folder where the import file should be must be refused like a missing file.
         ASSERT_TRUE(c.install.session.fs().makeDirectory(c.install.programDir + "KUNDEN.DAT").ok());
       },
       ImportResult::Outcome::kFileNotOpened, kImportFileNotOpened},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Company c;
    addCustomers(c, {4, 8});
    const std::string before = kndFiles(c);
    ImportOptions o;
    // The file is written before arrange runs, so a case can overwrite or remove it.
    o.file = writeImportFile(c, header() + person("Huber"));
    k.arrange(c);
    auto r = runImport(c.ctx, o);
    // A refusal is a successful status whose outcome names the reason. Only errors outside these
    // cases would make the status fail.
    ASSERT_TRUE(r.ok()) << r.status().toString();
    EXPECT_EQ(r.value().outcome, k.outcome);
    if (!k.message.empty()) {
      EXPECT_EQ(importMessage(r.value()), k.message);
    }
    EXPECT_EQ(r.value().imported, 0u);
    EXPECT_EQ(kndFiles(c), before);
    held.clear();
  }
}

// Renumbered customers must not inherit the e-invoice data (address, reference, format) of the
// customers who had their numbers before.
TEST(Import, WithZapTheCustomersEInvoiceDataGoToo) {
  Company c;
  addCustomers(c, {1, 2});
  {
    data::DBKNDERE kndere(c.ctx.env);
    // The e-invoice address belongs to old customer 1. After zap, the new customer 1 must not find
    // it, so KNDERE must be empty.
    addRecord(kndere.table(), {{"KNDNR", dbf::Value(1)}, {"EADRESSE", dbf::Value("alt@kunde.at")}});
  }
  const ImportResult r = run(c, header() + person("Huber"), true);
  EXPECT_EQ(r.imported, 1u);
  data::DBKNDERE kndere(c.ctx.env);
  ASSERT_TRUE(kndere.ok());
  EXPECT_EQ(kndere->recCount(), 0u);
  // The old data are in the copy.
  ASSERT_TRUE(r.backup.has_value());
  bool copied = false;
  // Only the presence of KNDERE.DBF among the backed-up originals is checked, not its contents.
  for (const BackupFile& f : r.backup->files) copied = copied || f.original == c.ctx.env.customerDir + "KNDERE.DBF";
  EXPECT_TRUE(copied);
}

TEST(Import, RefusedWhileAnotherStationHasTheCustomers) {
  Company c;
  addCustomers(c, {4});
  const std::string before = kndFiles(c);
  // A second station on the same company keeps DBKND open. The import then refuses with
  // kCustomersBusy before it makes a backup folder.
  Company::Rival other(c);
  data::DBKND held(other.ctx.env);
  ASSERT_TRUE(held.ok());
  ImportOptions o;
  o.file = writeImportFile(c, header() + person("Huber"));
  auto r = runImport(c.ctx, o);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().outcome, ImportResult::Outcome::kCustomersBusy);
  EXPECT_EQ(importMessage(r.value()), kImportCustomersBusy);
  EXPECT_EQ(kndFiles(c), before);
  EXPECT_FALSE(testkit::fileExists(c.install.programDir + kBackupFolder));
}

TEST(Import, CustomerGroupComesFromTheSettings) {
  Company c;
  // Without the setting the group is 0. After SONSTIGES/Kundengruppe is written as "4", it is read
  // back as the number 4.
  EXPECT_EQ(importCustomerGroup(c.ctx), 0);
  c.ini->WRITESTRING("SONSTIGES", "Kundengruppe", "4");
  EXPECT_EQ(importCustomerGroup(c.ctx), 4);
}

}  // namespace
}  // namespace zentor::logic
