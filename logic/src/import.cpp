#include "logic/import.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>

#include "base/codepage.h"
#include "base/format.h"
#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

bool blank(std::string_view s) { return base::trim(s).empty(); }

// Puts a number that may not fit its field (a discount of 150 in a two-digit field): such a value
// is left at 0 rather than ending the import over one odd record.
dbf::Status putNumber(dbf::Table& t, std::string_view field, long long value) {
  dbf::Status s = t.put(field, dbf::Value(static_cast<double>(value)));
  if (s.code() == dbf::Status::Code::kInvalidArgument) return t.put(field, dbf::Value(0));
  return s;
}

dbf::Status writeCustomer(dbf::Table& knd, const ImportedCustomer& c) {
  dbf::Status s = knd.append();
  if (!s.ok()) return s;
  const std::pair<const char*, const std::string*> texts[] = {
      {"TITEL", &c.titel},   {"VORNAME", &c.vorname}, {"ZUNAME", &c.zuname}, {"ANREDE", &c.anrede},
      {"ZUSATZ", &c.zusatz}, {"STRASSE", &c.strasse}, {"ORT", &c.ort},       {"TEL_PRIVAT", &c.telPrivat},
      {"LAND", &c.land},     {"PLZ", &c.plz},         {"ZIEL", &c.ziel}};
  for (const auto& [field, value] : texts)
    if (s = knd.put(field, dbf::Value(*value)); !s.ok()) return s;
  if (s = knd.put("KNDNR", dbf::Value(static_cast<double>(c.kndnr))); !s.ok()) return s;
  if (s = putNumber(knd, "RABATT", c.rabatt); !s.ok()) return s;
  if (s = putNumber(knd, "KGRNR", c.kgrnr); !s.ok()) return s;
  if (s = knd.put("ANLDAT", dbf::Value(c.anldat)); !s.ok()) return s;
  if (s = knd.commit(); !s.ok()) return s;
  return knd.unlock();
}

// Reads the record at `offset`; fewer bytes than a record means the file ends there.
dbf::Status readRecord(dbf::File& f, uint64_t offset, std::string* record) {
  record->assign(kImportRecordSize, '\0');
  size_t got = 0;
  dbf::Status s = f.read(offset, record->data(), kImportRecordSize, &got);
  record->resize(got);
  return s;
}

// The first record of the file that is no customer record, before anything is changed: a file of
// other bytes taken as customers would replace the real ones by garbage. 0 when all are plausible.
dbf::Status firstImplausibleRecord(dbf::File& f, uint32_t* bad, std::string* why) {
  std::string record;
  for (uint64_t offset = kImportRecordSize;; offset += kImportRecordSize) {
    if (dbf::Status s = readRecord(f, offset, &record); !s.ok()) return s;
    if (record.size() < kImportRecordSize) return dbf::Status::OK();  // a short last record ends the run
    if (std::string problem = importRecordProblem(record); !problem.empty()) {
      *bad = static_cast<uint32_t>(offset / kImportRecordSize);
      *why = std::move(problem);
      return dbf::Status::OK();
    }
  }
}

}  // namespace

std::string importRecordProblem(std::string_view record) {
  size_t at = 0;
  for (int i = 1; i <= kImportTextCount; ++i) {
    if (at >= record.size()) return "Text " + std::to_string(i) + " fehlt";
    const size_t length = static_cast<unsigned char>(record[at++]);
    if (at + length > record.size()) return "Text " + std::to_string(i) + " reicht über das Satzende hinaus";
    for (unsigned char c : record.substr(at, length)) {
      if (c < 0x20 || c == 0x7F) return "Text " + std::to_string(i) + " enthält Steuerzeichen";
    }
    at += length;
  }
  return {};
}

std::vector<std::string> importTexts(std::string_view record) {
  std::vector<std::string> texts;
  texts.reserve(kImportTextCount);
  size_t at = 0;
  for (int i = 0; i < kImportTextCount; ++i) {
    if (at >= record.size()) {
      texts.emplace_back();
      continue;
    }
    const size_t length = static_cast<unsigned char>(record[at++]);
    const std::string_view text = record.substr(at, length);  // substr stops at the record's end
    texts.push_back(base::cp850ToUtf8(text));
    at += length;
  }
  return texts;
}

long long importNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Nothing the fields could hold comes near the limit; the cap only keeps a garbage text defined.
    if (value < 1'000'000'000'000LL) value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

ImportedCustomer importCustomer(const std::vector<std::string>& texts, uint32_t kndnr, int kgrnr,
                                const dbf::Date& today) {
  auto text = [&texts](int n) -> const std::string& {
    static const std::string none;
    return n >= 1 && n <= static_cast<int>(texts.size()) ? texts[n - 1] : none;
  };
  ImportedCustomer c;
  c.kndnr = kndnr;
  c.titel = text(1);
  c.vorname = text(2);
  c.zuname = text(3);
  c.anrede = text(4);
  c.zusatz = text(5);
  c.strasse = text(6);
  c.ort = text(7);
  c.telPrivat = text(8);
  c.land = blank(text(9)) ? "A" : text(9);
  c.plz = std::to_string(importNumber(text(11)));
  c.ziel = base::zeroPadded(importNumber(text(12)), 2) + "/" + base::zeroPadded(importNumber(text(15)), 1) + "/" +
           base::zeroPadded(importNumber(text(14)), 3);
  c.rabatt = importNumber(text(24));
  c.kgrnr = kgrnr;
  c.anldat = today;
  return c;
}

int importCustomerGroup(const Context& ctx) {
  if (!ctx.ini) return 0;
  return static_cast<int>(importNumber(ctx.ini->GETSTRING("SONSTIGES", "Kundengruppe")));
}

namespace {

// Whether the file holds a record with a surname after its header: what makes it a customer file.
// Read before anything is removed, so a wrong file costs no customer.
base::Result<bool> holdsCustomers(dbf::File& f) {
  std::string record;
  for (uint64_t offset = kImportRecordSize;; offset += kImportRecordSize) {
    if (dbf::Status s = readRecord(f, offset, &record); !s.ok()) return s;
    if (record.size() < kImportRecordSize) return false;
    if (!blank(importTexts(record)[2])) return true;
  }
}

}  // namespace

base::Result<ImportResult> runImport(const Context& ctx, const ImportOptions& options) {
  ImportResult result;
  if (!ctx.env.session) return base::Status::InvalidArgument("no company session");
  // A count that could not be read is no "no orders": the orders would keep customer numbers the
  // import hands out again.
  const auto orders = data::GETRECCOUNT(ctx.env, "AKO");
  if (!orders.ok() || orders.value() != 0) {
    result.outcome = orders.ok() ? ImportResult::Outcome::kOrdersExist : ImportResult::Outcome::kOrdersUnreadable;
    return result;
  }
  auto file = ctx.env.session->fs().open(
      options.file, dbf::FileOpenOptions{true, false, false, dbf::FileOpenOptions::Share::kShared});
  // The header is read before the customers are touched: a path that opens but cannot be read (a
  // folder, a bad sector) is as good as one that does not open, and must not cost the customers.
  std::string header;
  if (!file.ok() || !readRecord(*file.value(), 0, &header).ok()) {
    result.outcome = ImportResult::Outcome::kFileNotOpened;
    return result;
  }
  if (dbf::Status s = firstImplausibleRecord(*file.value(), &result.badRecord, &result.badReason); !s.ok()) {
    result.outcome = ImportResult::Outcome::kFileNotOpened;
    return result;
  }
  if (result.badRecord != 0) {
    result.outcome = ImportResult::Outcome::kNotCustomers;
    return result;
  }
  if (header.size() < kImportRecordSize) {
    result.outcome = ImportResult::Outcome::kNoCustomerFile;
    return result;
  }
  if (const auto any = holdsCustomers(*file.value()); !any.ok() || !any.value()) {
    result.outcome = any.ok() ? ImportResult::Outcome::kNoCustomerFile : ImportResult::Outcome::kFileNotOpened;
    return result;
  }
  data::DBKND knd(ctx.env, false);
  if (!knd.ok()) {
    result.outcome = ImportResult::Outcome::kCustomersBusy;
    return result;
  }
  // The e-invoice data hang on the customer numbers; renumbered customers must not inherit the old
  // customers' addresses, references and formats.
  std::optional<data::DBKNDERE> buyers;
  std::optional<data::DBKNDERZ> buyerChoices;
  if (options.zap) {
    buyers.emplace(ctx.env, false);
    if (!buyers->ok()) {
      result.outcome = ImportResult::Outcome::kBuyersBusy;
      return result;
    }
    buyerChoices.emplace(ctx.env, false);
    if (!buyerChoices->ok()) {
      result.outcome = ImportResult::Outcome::kBuyersBusy;
      return result;
    }
  }
  dbf::Table& t = knd.table();
  if (dbf::Status s = t.selectTag("KNDNR"); !s.ok()) return s;
  // The numbers of the customers there, deleted ones too, stay given, whether the table is emptied
  // or continued; without the mark no number can be trusted, and nothing is done.
  auto held = data::highestIncludingDeleted(t, "KNDNR");
  auto mark = held.ok() ? data::raiseNumberMark(ctx.env, "KND", held.value()) : dbf::Result<uint32_t>(held.status());
  if (!mark.ok()) {
    result.outcome = ImportResult::Outcome::kNumbersUnreadable;
    return result;
  }
  if (options.opened) options.opened();

  uint32_t base = 0;
  if (options.zap) {
    // Emptying the customers is the one step of an import that loses anything; KND and KNDERE are
    // ours alone from here on, so the copy is what the tables hold.
    auto backup = backupFiles(*ctx.env.session, ctx.env.programDir, ctx.today(),
                              tableFiles(ctx.env, {"KND", "KNDERE", "KNDERZ"}));
    if (!backup.ok()) {
      result.outcome = ImportResult::Outcome::kBackupFailed;
      result.backupStatus = backup.status();
      return result;
    }
    result.backup = backup.value();
    if (dbf::Status s = (*buyers)->zap(); !s.ok()) return s;
    if (dbf::Status s = (*buyers)->pack(); !s.ok()) return s;
    if (dbf::Status s = buyers->close(); !s.ok()) return s;
    if (dbf::Status s = (*buyerChoices)->zap(); !s.ok()) return s;
    if (dbf::Status s = (*buyerChoices)->pack(); !s.ok()) return s;
    if (dbf::Status s = buyerChoices->close(); !s.ok()) return s;
    // Every customer marked deleted, then packed: the pack switches its new files in so that a
    // kill leaves the old table or the empty one, where a zap killed between the table and its
    // index left keys of customers that no longer exist (and the next import stuck on them).
    if (dbf::Status s = t.selectTag(""); !s.ok()) return s;
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
      dbf::Status s = t.go(r);
      if (s.ok() && !t.deleted()) s = t.deleteRecord();
      if (!s.ok()) return s;
    }
    if (dbf::Status s = t.pack(); !s.ok()) return s;
    if (dbf::Status s = t.selectTag("KNDNR"); !s.ok()) return s;
  } else {
    if (dbf::Status s = t.goBottom(); !s.ok()) return s;
    if (!t.eof()) base = static_cast<uint32_t>(std::max(0.0, t.getNumber("KNDNR")));
  }

  uint64_t fileSize = 0;
  if (dbf::Status s = file.value()->size(&fileSize); !s.ok()) return s;
  std::string record;

  // Nobody else can have KND now: one flush at the end instead of one wait for the disk per customer.
  dbf::BulkRun bulk(*ctx.env.session);
  uint64_t offset = kImportRecordSize;
  const dbf::Date today = ctx.today();
  while (base + result.imported < kImportLimit) {
    if (dbf::Status s = readRecord(*file.value(), offset, &record); !s.ok()) return s;
    if (record.size() < kImportRecordSize) break;
    offset += kImportRecordSize;
    const std::vector<std::string> texts = importTexts(record);
    // A surname of blanks is as good as none: such a customer could never be found by name.
    if (blank(texts[2])) {
      ++result.skipped;
    } else {
      const ImportedCustomer c = importCustomer(texts, base + result.imported + 1, options.customerGroup, today);
      if (dbf::Status s = writeCustomer(t, c); !s.ok()) return s;
      ++result.imported;
      if (result.firstNumber == 0) result.firstNumber = c.kndnr;
      if (options.imported) options.imported(c);
    }
    if (ctx.pendingEvents) ctx.pendingEvents();
    if (options.stopRequested && options.stopRequested()) {
      result.stopped = true;
      break;
    }
  }
  result.limitReached =
      !result.stopped && base + result.imported >= kImportLimit && fileSize >= offset + kImportRecordSize;
  if (dbf::Status s = bulk.finish(); !s.ok()) return s;
  if (dbf::Status s = knd.close(); !s.ok()) return s;
  // Until here KND itself holds the numbers written; a pack raises the mark before removing any.
  if (auto raised = data::raiseNumberMark(ctx.env, "KND", base + result.imported); !raised.ok()) return raised.status();
  return result;
}

std::string importMessage(const ImportResult& result) {
  switch (result.outcome) {
    case ImportResult::Outcome::kOrdersExist:
      return kImportOrdersExist;
    case ImportResult::Outcome::kOrdersUnreadable:
      return kImportOrdersUnreadable;
    case ImportResult::Outcome::kNoCustomerFile:
      return kImportNoCustomerFile;
    case ImportResult::Outcome::kBuyersBusy:
      return kImportBuyersBusy;
    case ImportResult::Outcome::kFileNotOpened:
      return kImportFileNotOpened;
    case ImportResult::Outcome::kCustomersBusy:
      return kImportCustomersBusy;
    case ImportResult::Outcome::kBackupFailed:
      return backupFailure(result.backupStatus);
    case ImportResult::Outcome::kNotCustomers:
      return std::string(kImportNoCustomerFile) + ": Satz " + std::to_string(result.badRecord) + " (ab Byte " +
             std::to_string(static_cast<uint64_t>(result.badRecord) * kImportRecordSize) + ") ist kein Kundensatz, " +
             result.badReason + ". Es wurde nichts importiert.";
    case ImportResult::Outcome::kNumbersUnreadable:
      return kImportNumbersUnreadable;
    case ImportResult::Outcome::kDone:
      break;
  }
  return result.imported == 0 ? kImportNoCustomerFile : "";
}

}  // namespace zentor::logic
