/*
 * Loads and stores the e-invoice data: the seller's details in a settings section, each customer's
 * buyer details in two per-customer tables, an order's 0 % tax case, and the country and unit code
 * mapping tables. Reads open their table read-only, look a key up and close again, while
 * BuyerReader keeps its two tables open across calls. Writes follow one sequence: seek the key,
 * lock a found record with retries, re-read it in case another station deleted it, otherwise
 * append a new record, put the fields, commit, unlock and close, returning the first failure.
 * Small tables convert format names and 0 % codes in both directions.
 */
#include "logic/einvoice_data.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/value.h"
#include "logic/einvoice_codes.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

// One table serves both directions: formatName for storing the FORMAT field, formatFromName for
// reading it back.
struct FormatName {
  EInvoiceFormat format;
  std::string_view name;
};
constexpr FormatName kFormatNames[] = {{EInvoiceFormat::kXRechnungCii, "xrechnung-cii"},
                                       {EInvoiceFormat::kXRechnungUbl, "xrechnung-ubl"},
                                       {EInvoiceFormat::kZugferd, "zugferd"},
                                       {EInvoiceFormat::kEbInterface, "ebinterface"}};

// Strips only blanks and tabs, at both ends.
std::string trimmed(std::string_view s) { return std::string(base::trim(s, base::kBlankOrTab)); }

// Removes blanks and tabs anywhere, e.g. "DE 1234 5678" becomes "DE12345678", so grouped IBANs and
// ids reach the checks as one string.
std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// The seller's keys with the member each one fills, in the order of the window's page.
struct SellerKey {
  // Pointers to members let readSeller and writeSeller share one loop over this table; a new
  // seller field needs only a row here.
  const char* key;
  std::string SellerData::*member;
};
constexpr SellerKey kSellerKeys[] = {
    {sellerkey::kStreet, &SellerData::street},
    {sellerkey::kPostcode, &SellerData::postcode},
    {sellerkey::kTown, &SellerData::town},
    {sellerkey::kCountry, &SellerData::country},
    {sellerkey::kVatId, &SellerData::vatId},
    {sellerkey::kTaxNumber, &SellerData::taxNumber},
    {sellerkey::kIban, &SellerData::iban},
    {sellerkey::kBic, &SellerData::bic},
    {sellerkey::kBank, &SellerData::bank},
    {sellerkey::kAccountHolder, &SellerData::accountHolder},
    {sellerkey::kContact, &SellerData::contact},
    {sellerkey::kPhone, &SellerData::phone},
    {sellerkey::kEmail, &SellerData::email},
    {sellerkey::kElectronicAddress, &SellerData::electronicAddress},
    {sellerkey::kExemptionText, &SellerData::exemptionText},
};

// Customer numbers are sought in the 5-wide form dbf::dbaseStr gives them, in both per-customer
// tables.
std::string kndnrKey(uint32_t kndnr) { return dbf::dbaseStr(static_cast<double>(kndnr), 5); }

// The key of a code table as its tag holds it: upper-cased, padded to the field's width.
std::string codeKey(std::string_view code, size_t width) {
  // Upper-cases UTF-8 and pads with blanks to the width; a longer code is left as it is, e.g. "kg"
  // at width 3 becomes "KG ".
  std::string key = base::upperUtf8(base::trim(code));
  if (key.size() < width) key.append(width - key.size(), ' ');
  return key;
}

// Looks `code` up in a mapping table opened read-only: the mapped value, trimmed, or nullopt.
template <class Table>
std::optional<std::string> mapped(const Context& ctx, std::string_view code, const char* keyField,
                                  const char* valueField, bool blankKey = false) {
  // A blank code is not looked up unless blankKey asks for the empty key, which codeKey then turns
  // into a row of blanks.
  if (base::trim(code).empty() && !blankKey) return std::nullopt;
  Table t(ctx.env, true, true);
  if (!t.ok()) return std::nullopt;
  std::optional<std::string> out;
  int width = 0;
  // Width stays 0 when no field is named keyField, and the key is then sought unpadded.
  for (const dbf::FieldDef& f : t->fields())
    if (f.name == keyField) width = f.width;
  if (t->seek(codeKey(code, static_cast<size_t>(width)), false).ok() && t->found()) {
    std::string v = trimmed(t->getString(valueField));
    // An empty mapped value counts as no mapping.
    if (!v.empty()) out = std::move(v);
  }
  t.close().ignoreError();  // only read
  return out;
}

// Takes the current record's lock, letting window events run between attempts; a colleague
// editing the same customer holds it for seconds at most.
bool lockWithRetries(const Context& ctx, data::DBSTANDARD& t) {
  // At most 100 attempts 20 ms apart, about two seconds plus the time spent in events; a failure
  // that is no lock conflict ends the wait at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (t.lock()) return true;
    if (!t.lockStatus().isLocked()) return false;
    if (ctx.pendingEvents) ctx.pendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

base::Status lockFailure(const data::DBSTANDARD& t, uint32_t kndnr) {
  // A real error of the lock is passed on as it is; only a conflict becomes Locked.
  if (!t.lockStatus().ok() && !t.lockStatus().isLocked()) return t.lockStatus();
  return base::Status::Locked("e-invoice data of customer " + std::to_string(kndnr) + " are locked");
}

}  // namespace

std::string_view formatName(EInvoiceFormat f) {
  for (const FormatName& n : kFormatNames)
    if (n.format == f) return n.name;
  // An empty view for a value missing from the table.
  return {};
}

std::optional<EInvoiceFormat> formatFromName(std::string_view name) {
  // Trimmed and case-insensitive: " ZUGFeRD " gives kZugferd.
  const std::string_view t = base::trim(name, base::kBlankOrTab);
  for (const FormatName& n : kFormatNames)
    if (base::equalsIgnoringCase(t, n.name)) return n.format;
  return std::nullopt;
}

namespace {

struct ZeroRateName {
  ZeroRateCase c;
  std::string_view code;
  std::string_view caption;
};
// kAuto's empty code makes a blank STEUERFALL read back as kAuto, and writing kAuto stores a
// blank.
constexpr ZeroRateName kZeroRateNames[] = {
    {ZeroRateCase::kAuto, "", "(nach Land des Kunden)"},
    {ZeroRateCase::kExempt, "E", "Steuerbefreit (Inland)"},
    {ZeroRateCase::kIntraCommunity, "K", "Innergemeinschaftliche Lieferung"},
    {ZeroRateCase::kExport, "G", "Ausfuhrlieferung (Drittland)"},
    {ZeroRateCase::kReverseCharge, "AE", "Steuerschuldnerschaft des Leistungsempfängers"},
};

}  // namespace

std::string_view zeroRateCode(ZeroRateCase c) {
  for (const ZeroRateName& n : kZeroRateNames)
    if (n.c == c) return n.code;
  return {};
}

std::optional<ZeroRateCase> zeroRateFromCode(std::string_view code) {
  // Trimmed and upper-cased, so " ae " finds kReverseCharge; an unlisted code gives nullopt, which
  // the readers in this file turn into kAuto.
  const std::string t = base::upperAscii(trimmed(code));
  for (const ZeroRateName& n : kZeroRateNames)
    if (n.code == t) return n.c;
  return std::nullopt;
}

std::string_view zeroRateCaption(ZeroRateCase c) {
  for (const ZeroRateName& n : kZeroRateNames)
    if (n.c == c) return n.caption;
  return {};
}

SellerData readSeller(const os::INIFILE& ini) {
  SellerData s;
  for (const SellerKey& k : kSellerKeys) s.*k.member = trimmed(ini.GETSTRING(kSellerSection, k.key));
  // IBAN, BIC and VAT id also lose inner blanks and are upper-cased for the checks; the country is
  // only upper-cased.
  s.iban = base::upperAscii(withoutBlanks(s.iban));
  s.bic = base::upperAscii(withoutBlanks(s.bic));
  s.vatId = base::upperAscii(withoutBlanks(s.vatId));
  s.country = base::upperAscii(s.country);
  return s;
}

// Stores each field trimmed but otherwise as given; readSeller strips and upper-cases the IBAN,
// BIC and VAT id again when loading.
void writeSeller(os::INIFILE& ini, const SellerData& seller) {
  // The program's callers ignore a failed settings write, as with every other key of the file.
  for (const SellerKey& k : kSellerKeys) ini.WRITESTRING(kSellerSection, k.key, trimmed(seller.*k.member));
}

// A one-off BuyerReader; a caller reading many customers can keep one reader to avoid reopening
// both tables each time.
base::Result<BuyerData> readBuyer(const Context& ctx, uint32_t kndnr) { return BuyerReader(ctx).read(kndnr); }

BuyerReader::BuyerReader(const Context& ctx) : ctx_(ctx) {}
BuyerReader::~BuyerReader() = default;

base::Result<BuyerData> BuyerReader::read(uint32_t kndnr) {
  // Both tables open on the first read and stay open for the reader's lifetime; a failed open
  // leaves the member empty, so the next read tries again.
  if (!buyers_) {
    auto t = std::make_unique<data::DBKNDERE>(ctx_.env, true, true);
    if (!t->ok()) return t->status();
    buyers_ = std::move(t);
  }
  if (!choices_) {
    auto z = std::make_unique<data::DBKNDERZ>(ctx_.env, true, true);
    if (!z->ok()) return z->status();
    choices_ = std::move(z);
  }
  BuyerData b;
  b.kndnr = kndnr;
  dbf::Table& t = buyers_->table();
  // A customer without a record keeps BuyerData's defaults for these fields; an unknown FORMAT
  // gives no preferred format.
  if (t.seek(kndnrKey(kndnr), false).ok() && t.found()) {
    b.electronicAddress = trimmed(t.getString("EADRESSE"));
    b.buyerReference = trimmed(t.getString("REFERENZ"));
    b.preferred = formatFromName(t.getString("FORMAT"));
  }
  dbf::Table& z = choices_->table();
  if (z.seek(kndnrKey(kndnr), false).ok() && z.found()) {
    // An unknown or blank STEUERFALL falls back to kAuto.
    b.zeroRate = zeroRateFromCode(z.getString("STEUERFALL")).value_or(ZeroRateCase::kAuto);
    b.billerId = trimmed(z.getString("LIEFNR"));
  }
  return b;
}

namespace {

// Adds or replaces the record of `kndnr` in a per-customer table, `fill` putting its fields.
template <class Table>
base::Status writeCustomerRecord(const Context& ctx, uint32_t kndnr, const char* file,
                                 const std::function<base::Status(dbf::Table&)>& fill) {
  Table t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->seek(kndnrKey(kndnr), false);
  if (!s.ok()) return s;
  bool have = t->found();
  if (have) {
    // Only a record that already exists is locked before it is changed; a failed lock returns at
    // once.
    if (!lockWithRetries(ctx, t)) return lockFailure(t, kndnr);
    // Another station may have removed it between the seek and the lock.
    if (s = t->skip(0); !s.ok()) return s;
    // A record found deleted after the lock is given up and a new one appended instead of reviving
    // it.
    have = !t->deleted();
    if (!have) t->unlock().ignoreError();  // a new record is taken instead
  }
  if (!have) {
    // A new record gets its key field first; fill then puts the rest the same way for new and
    // existing records.
    if (!t.APPENDRECYCLE()) return base::Status::IoError(std::string("cannot append to ") + file);
    s = t->put("KNDNR", dbf::Value(kndnr));
  }
  // Each step runs only while the previous one succeeded, so s carries the first failure.
  if (s.ok()) s = fill(t.table());
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // the record is written or the error is on its way
  const base::Status closed = t.close();
  // The first failure wins; a close error is reported only when everything before it succeeded.
  return s.ok() ? closed : s;
}

// Removes the records of `kndnr` from a per-customer table.
template <class Table>
base::Status deleteCustomerRecords(const Context& ctx, uint32_t kndnr) {
  Table t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->seek(kndnrKey(kndnr), false);
  // One record per customer is what writeBuyer keeps; should a second have slipped in, it goes too.
  while (s.ok() && !t->eof() && static_cast<uint32_t>(t->getNumber("KNDNR")) == kndnr) {
    // Deleted records are stepped over; each live one is locked, deleted and committed on its own.
    if (!t->deleted()) {
      if (!lockWithRetries(ctx, t)) return lockFailure(t, kndnr);
      s = t->deleteRecord();
      if (s.ok()) s = t->commit();
      t->unlock().ignoreError();  // the deletion is written or the error is on its way
    }
    // After a failure no step is taken, which ends the loop with s carrying the error.
    if (s.ok()) s = t->skip(1);
  }
  const base::Status closed = t.close();
  return s.ok() ? closed : s;
}

}  // namespace

base::Status writeBuyer(const Context& ctx, const BuyerData& buyer) {
  // Two records, each whole or not at all; a save broken off between them is repeated whole.
  base::Status s = writeCustomerRecord<data::DBKNDERE>(ctx, buyer.kndnr, "KNDERE.DBF", [&](dbf::Table& t) {
    // Absent values are written as empty strings; no preferred format is stored as an empty
    // FORMAT, which formatFromName reads back as nullopt.
    base::Status put = t.put("EADRESSE", dbf::Value(trimmed(buyer.electronicAddress)));
    if (put.ok()) put = t.put("REFERENZ", dbf::Value(trimmed(buyer.buyerReference)));
    if (put.ok())
      put =
          t.put("FORMAT", dbf::Value(std::string(buyer.preferred ? formatName(*buyer.preferred) : std::string_view())));
    return put;
  });
  // KNDERZ is written only after KNDERE succeeded; a failure in the second leaves the first
  // already updated.
  if (!s.ok()) return s;
  return writeCustomerRecord<data::DBKNDERZ>(ctx, buyer.kndnr, "KNDERZ.DBF", [&](dbf::Table& t) {
    base::Status put = t.put("STEUERFALL", dbf::Value(std::string(zeroRateCode(buyer.zeroRate))));
    if (put.ok()) put = t.put("LIEFNR", dbf::Value(trimmed(buyer.billerId)));
    return put;
  });
}

base::Status deleteBuyer(const Context& ctx, uint32_t kndnr) {
  // Same order as writeBuyer; a failure on KNDERE leaves KNDERZ untouched.
  if (base::Status s = deleteCustomerRecords<data::DBKNDERE>(ctx, kndnr); !s.ok()) return s;
  return deleteCustomerRecords<data::DBKNDERZ>(ctx, kndnr);
}

base::Result<ZeroRateCase> readOrderZeroRate(const Context& ctx, uint32_t auftrag) {
  // Opened read-only for one lookup; the overload below takes an already open table so that a loop
  // over many orders can reuse it.
  data::DBAKOSTEU t(ctx.env, true, true);
  if (!t.ok()) return t.status();
  auto c = readOrderZeroRate(t.table(), auftrag);
  t.close().ignoreError();  // only read
  return c;
}

base::Result<ZeroRateCase> readOrderZeroRate(dbf::Table& akosteu, uint32_t auftrag) {
  ZeroRateCase c = ZeroRateCase::kAuto;
  // Orders are keyed by the number in dbaseStr's 8-wide form; a missing record means kAuto.
  if (base::Status s = akosteu.seek(dbf::dbaseStr(auftrag, 8), false); !s.ok()) return s;
  if (akosteu.found()) c = zeroRateFromCode(akosteu.getString("STEUERFALL")).value_or(ZeroRateCase::kAuto);
  return c;
}

base::Status writeOrderZeroRate(const Context& ctx, uint32_t auftrag, ZeroRateCase c) {
  data::DBAKOSTEU t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->seek(dbf::dbaseStr(auftrag, 8), false);
  if (!s.ok()) return s;
  bool have = t->found();
  // kAuto is kept as the absence of a record, so with none present the table is only closed.
  if (!have && c == ZeroRateCase::kAuto) return t.close();  // nothing stored, nothing to store
  if (have) {
    if (!lockWithRetries(ctx, t))
      return base::Status::Locked("0 % case of order " + std::to_string(auftrag) + " is locked");
    if (s = t->skip(0); !s.ok()) return s;
    have = !t->deleted();
  }
  // Setting kAuto deletes the record rather than storing a blank code; a record that vanished
  // before the lock needs nothing done.
  if (c == ZeroRateCase::kAuto) {
    if (have) s = t->deleteRecord();
  } else {
    if (!have) {
      if (!t.APPENDRECYCLE()) return base::Status::IoError("cannot append to AKOSTEU.DBF");
      s = t->put("AUFTRAG", dbf::Value(auftrag));
    }
    if (s.ok()) s = t->put("STEUERFALL", dbf::Value(std::string(zeroRateCode(c))));
  }
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // the record is written or the error is on its way
  const base::Status closed = t.close();
  return s.ok() ? closed : s;
}

// Maps the program's own country key to its ISO code; a blank key or a missing or empty mapping
// gives nullopt.
std::optional<std::string> isoCountry(const Context& ctx, std::string_view land) {
  return mapped<data::DBLNDISO>(ctx, land, "LAND", "ISO");
}

std::optional<std::string> unitCode(const Context& ctx, std::string_view einheit) {
  // A position without a unit takes the code the user gave the empty unit.
  return mapped<data::DBEINHCODE>(ctx, einheit, "EINHEIT", "CODE", true);
}

}  // namespace zentor::logic

namespace zentor::logic {
namespace {

// The two mapping tables differ only in their names, their codes' rule and their words.
struct MappingTable {
  // Names of the key and code columns; the remaining members are the German words used in
  // messages.
  const char* keyField;
  const char* codeField;
  const char* keyNoun;  // with its article, as a sentence starts with it
  const char* keyName;  // without
  const char* codeRule;
};

// Any value other than kCountry gets the unit table.
const MappingTable& tableOf(CodeMapping m) {
  static const MappingTable country{"LAND", "ISO", "Das Länderkürzel", "Länderkürzel",
                                    "Der ISO-Ländercode muss aus genau zwei Buchstaben A-Z bestehen"};
  static const MappingTable unit{
      "EINHEIT", "CODE", "Die Einheit", "Einheit",
      "Der Einheitencode muss aus 1 bis 3 Großbuchstaben oder Ziffern bestehen (UN/ECE-Empfehlung 20)"};
  return m == CodeMapping::kCountry ? country : unit;
}

constexpr size_t kKeyWidth = 3;  // LAND C(3), EINHEIT C(3)

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "m²" is three bytes but two
// characters.
size_t characters(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

bool codeFits(CodeMapping m, std::string_view code) {
  const bool country = m == CodeMapping::kCountry;
  // Country codes need exactly two letters, unit codes one to three letters or digits; only upper
  // case passes, which normalizedMapping supplies.
  if (country ? code.size() != 2 : code.empty() || code.size() > 3) return false;
  for (char c : code) {
    const bool letter = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !(digit && !country)) return false;
  }
  return true;
}

// Opens the table of `m` shared, for reading and writing, or read-only.
std::unique_ptr<data::CatalogueTable> openMapping(const Context& ctx, CodeMapping m, bool readOnly = false) {
  if (m == CodeMapping::kCountry) return std::make_unique<data::DBLNDISO>(ctx.env, true, readOnly);
  return std::make_unique<data::DBEINHCODE>(ctx.env, true, readOnly);
}

base::Status mappingLocked(const data::DBSTANDARD& t, CodeMapping m, std::string_view key) {
  if (!t.lockStatus().ok() && !t.lockStatus().isLocked()) return t.lockStatus();
  return base::Status::Locked(std::string(tableOf(m).keyField) + " \"" + std::string(key) +
                              "\" is being edited at another workstation");
}

}  // namespace

MappingEntry normalizedMapping(CodeMapping m, std::string_view key, std::string_view code) {
  MappingEntry e;
  e.key = trimmed(key);
  // Country keys are upper-cased and unit keys keep their case; since codeKey upper-cases the
  // sought key, lookups find unit keys regardless of case.
  if (m == CodeMapping::kCountry) e.key = base::upperUtf8(e.key);
  e.code = base::upperUtf8(trimmed(code));
  return e;
}

std::optional<MappingProblem> checkMapping(CodeMapping m, const MappingEntry& e) {
  // Checks run from form to meaning and return the first problem, marked kKey or kCode so the
  // caller knows which field is at fault.
  const MappingTable& t = tableOf(m);
  // Positions may leave the unit empty; the empty unit gets a code like any other.
  if (e.key.empty() && m == CodeMapping::kCountry)
    return MappingProblem{MappingProblem::kKey, std::string(t.keyNoun) + " darf nicht leer sein"};
  // Measured in characters, so a three-letter key with an umlaut still passes.
  if (characters(e.key) > kKeyWidth)
    return MappingProblem{MappingProblem::kKey, std::string(t.keyNoun) + " darf höchstens " +
                                                    std::to_string(kKeyWidth) + " Zeichen lang sein"};
  if (!codeFits(m, e.code)) return MappingProblem{MappingProblem::kCode, t.codeRule};
  // The form alone lets codes through that the rules refuse ("XX", "ABC").
  if (m == CodeMapping::kCountry && !knownCountryCode(e.code))
    return MappingProblem{MappingProblem::kCode,
                          "Der ISO-Ländercode \"" + e.code + "\" ist nicht vergeben (ISO 3166-1)"};
  if (m == CodeMapping::kUnit && !knownUnitCode(e.code))
    return MappingProblem{MappingProblem::kCode,
                          "Der Einheitencode \"" + e.code + "\" steht nicht in der Liste der UN/ECE-Empfehlung 20"};
  return std::nullopt;
}

std::optional<MappingProblem> checkMappingForSave(const Context& ctx, CodeMapping m, const MappingEntry& e,
                                                  int64_t recno) {
  if (auto p = checkMapping(m, e)) return p;
  auto t = openMapping(ctx, m, true);
  bool elsewhere = false;
  if (t->ok()) {
    // A key found at a record number other than recno is a duplicate; finding the record being
    // edited is fine. When the table cannot be opened, no duplicate is reported.
    if ((*t)->seek(codeKey(e.key, kKeyWidth), false).ok() && (*t)->found())
      elsewhere = static_cast<int64_t>((*t)->recno()) != recno;
    t->close().ignoreError();  // only read
  }
  if (elsewhere) return MappingProblem{MappingProblem::kKey, std::string(tableOf(m).keyName) + " bereits vorhanden"};
  return std::nullopt;
}

base::Result<std::vector<MappingEntry>> listMappings(const Context& ctx, CodeMapping m) {
  auto t = openMapping(ctx, m, true);
  if (!t->ok()) return t->status();
  const MappingTable& names = tableOf(m);
  std::vector<MappingEntry> out;
  // Rows come in the order goTop and skip give, keys and codes trimmed; a step error ends the walk
  // and is returned after closing, dropping the rows read.
  base::Status s = (*t)->goTop();
  while (s.ok() && !(*t)->eof()) {
    out.push_back({trimmed((*t)->getString(names.keyField)), trimmed((*t)->getString(names.codeField))});
    s = (*t)->skip(1);
  }
  t->close().ignoreError();  // only read
  if (!s.ok()) return s;
  return out;
}

base::Result<bool> setMapping(const Context& ctx, CodeMapping m, std::string_view key, std::string_view code) {
  const MappingEntry e = normalizedMapping(m, key, code);
  if (auto p = checkMapping(m, e)) return base::Status::InvalidArgument(p->message);
  const MappingTable& names = tableOf(m);
  auto owned = openMapping(ctx, m);
  data::CatalogueTable& t = *owned;
  if (!t.ok()) return t.status();
  base::Status s = t->seek(codeKey(e.key, kKeyWidth), false);
  if (!s.ok()) return s;
  bool have = t->found();
  // An existing entry keeps its stored key spelling; only its code is replaced.
  if (have) {
    if (!lockWithRetries(ctx, t)) return mappingLocked(t, m, e.key);
    // Another station may have removed it between the seek and the lock.
    if (s = t->skip(0); !s.ok()) return s;
    have = !t->deleted();
    if (!have) t->unlock().ignoreError();  // a new record is taken instead
  }
  if (!have) {
    if (!t.APPENDRECYCLE())
      return base::Status::IoError(std::string("cannot append to the table of ") + names.keyField);
    s = t->put(names.keyField, dbf::Value(e.key));
  }
  if (s.ok()) s = t->put(names.codeField, dbf::Value(e.code));
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // the record is written or the error is on its way
  const base::Status closed = t.close();
  if (!s.ok()) return s;
  if (!closed.ok()) return closed;
  // True when a new entry was appended, false when an existing one was changed.
  return !have;
}

base::Result<bool> deleteMapping(const Context& ctx, CodeMapping m, std::string_view key) {
  const MappingEntry e = normalizedMapping(m, key, "");
  // Keys that checkMapping would refuse cannot have been stored, so they give false without
  // opening the table.
  if ((e.key.empty() && m == CodeMapping::kCountry) || characters(e.key) > kKeyWidth) return false;
  auto owned = openMapping(ctx, m);
  data::CatalogueTable& t = *owned;
  if (!t.ok()) return t.status();
  base::Status s = t->seek(codeKey(e.key, kKeyWidth), false);
  bool removed = false;
  if (s.ok() && t->found()) {
    if (!lockWithRetries(ctx, t)) return mappingLocked(t, m, e.key);
    s = t->skip(0);
    if (s.ok() && !t->deleted()) {
      s = t->deleteRecord();
      if (s.ok()) s = t->commit();
      // True only when a live record was deleted and committed; one already deleted gives false.
      removed = s.ok();
    }
    t->unlock().ignoreError();  // the deletion is written or the error is on its way
  }
  const base::Status closed = t.close();
  if (!s.ok()) return s;
  if (!closed.ok()) return closed;
  return removed;
}

std::string mappingMissingMessage(CodeMapping m, std::string_view key) {
  // The key is trimmed but keeps its case in the message.
  return std::string(tableOf(m).keyName) + " \"" + trimmed(key) + "\" ist nicht vorhanden";
}

}  // namespace zentor::logic
