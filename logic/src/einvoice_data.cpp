#include "logic/einvoice_data.h"

#include <chrono>
#include <thread>

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/value.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

struct FormatName {
  EInvoiceFormat format;
  std::string_view name;
};
constexpr FormatName kFormatNames[] = {{EInvoiceFormat::kXRechnungCii, "xrechnung-cii"},
                                       {EInvoiceFormat::kXRechnungUbl, "xrechnung-ubl"},
                                       {EInvoiceFormat::kZugferd, "zugferd"},
                                       {EInvoiceFormat::kEbInterface, "ebinterface"}};

std::string trimmed(std::string_view s) { return std::string(base::trim(s, base::kBlankOrTab)); }

std::string withoutBlanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

// The seller's keys with the member each one fills, in the order of the window's page.
struct SellerKey {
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

std::string kndnrKey(uint32_t kndnr) { return dbf::dbaseStr(static_cast<double>(kndnr), 5); }

// The key of a code table as its tag holds it: upper-cased, padded to the field's width.
std::string codeKey(std::string_view code, size_t width) {
  std::string key = base::upperUtf8(base::trim(code));
  if (key.size() < width) key.append(width - key.size(), ' ');
  return key;
}

// Looks `code` up in a mapping table opened read-only: the mapped value, trimmed, or nullopt.
template <class Table>
std::optional<std::string> mapped(const Context& ctx, std::string_view code, const char* keyField,
                                  const char* valueField) {
  if (base::trim(code).empty()) return std::nullopt;
  Table t(ctx.env, true, true);
  if (!t.ok()) return std::nullopt;
  std::optional<std::string> out;
  int width = 0;
  for (const dbf::FieldDef& f : t->fields())
    if (f.name == keyField) width = f.width;
  if (t->seek(codeKey(code, static_cast<size_t>(width)), false).ok() && t->found()) {
    std::string v = trimmed(t->getString(valueField));
    if (!v.empty()) out = std::move(v);
  }
  t.close().ignoreError();  // only read
  return out;
}

// Takes the current record's lock, letting window events run between attempts; a colleague
// editing the same customer holds it for seconds at most.
bool lockWithRetries(const Context& ctx, data::DBSTANDARD& t) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (t.lock()) return true;
    if (!t.lockStatus().isLocked()) return false;
    if (ctx.pendingEvents) ctx.pendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

base::Status lockFailure(const data::DBSTANDARD& t, uint32_t kndnr) {
  if (!t.lockStatus().ok() && !t.lockStatus().isLocked()) return t.lockStatus();
  return base::Status::Locked("e-invoice data of customer " + std::to_string(kndnr) + " are locked");
}

}  // namespace

std::string_view formatName(EInvoiceFormat f) {
  for (const FormatName& n : kFormatNames)
    if (n.format == f) return n.name;
  return {};
}

std::optional<EInvoiceFormat> formatFromName(std::string_view name) {
  const std::string_view t = base::trim(name, base::kBlankOrTab);
  for (const FormatName& n : kFormatNames)
    if (base::equalsIgnoringCase(t, n.name)) return n.format;
  return std::nullopt;
}

SellerData readSeller(const os::INIFILE& ini) {
  SellerData s;
  for (const SellerKey& k : kSellerKeys) s.*k.member = trimmed(ini.GETSTRING(kSellerSection, k.key));
  s.iban = base::upperAscii(withoutBlanks(s.iban));
  s.bic = base::upperAscii(withoutBlanks(s.bic));
  s.country = base::upperAscii(s.country);
  return s;
}

void writeSeller(os::INIFILE& ini, const SellerData& seller) {
  // The program's callers ignore a failed settings write, as with every other key of the file.
  for (const SellerKey& k : kSellerKeys) ini.WRITESTRING(kSellerSection, k.key, trimmed(seller.*k.member));
}

base::Result<BuyerData> readBuyer(const Context& ctx, uint32_t kndnr) {
  data::DBKNDERE t(ctx.env, true, true);
  if (!t.ok()) return t.status();
  BuyerData b;
  b.kndnr = kndnr;
  if (t->seek(kndnrKey(kndnr), false).ok() && t->found()) {
    b.electronicAddress = trimmed(t->getString("EADRESSE"));
    b.buyerReference = trimmed(t->getString("REFERENZ"));
    b.preferred = formatFromName(t->getString("FORMAT"));
  }
  t.close().ignoreError();  // only read
  return b;
}

base::Status writeBuyer(const Context& ctx, const BuyerData& buyer) {
  data::DBKNDERE t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->seek(kndnrKey(buyer.kndnr), false);
  if (!s.ok()) return s;
  bool have = t->found();
  if (have) {
    if (!lockWithRetries(ctx, t)) return lockFailure(t, buyer.kndnr);
    // Another station may have removed it between the seek and the lock.
    if (s = t->skip(0); !s.ok()) return s;
    have = !t->deleted();
    if (!have) t->unlock().ignoreError();  // a new record is taken instead
  }
  if (!have) {
    if (!t.APPENDRECYCLE()) return base::Status::IoError("cannot append to KNDERE.DBF");
    s = t->put("KNDNR", dbf::Value(buyer.kndnr));
  }
  if (s.ok()) s = t->put("EADRESSE", dbf::Value(trimmed(buyer.electronicAddress)));
  if (s.ok()) s = t->put("REFERENZ", dbf::Value(trimmed(buyer.buyerReference)));
  if (s.ok())
    s = t->put("FORMAT", dbf::Value(std::string(buyer.preferred ? formatName(*buyer.preferred) : std::string_view())));
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // the record is written or the error is on its way
  const base::Status closed = t.close();
  return s.ok() ? closed : s;
}

base::Status deleteBuyer(const Context& ctx, uint32_t kndnr) {
  data::DBKNDERE t(ctx.env);
  if (!t.ok()) return t.status();
  base::Status s = t->seek(kndnrKey(kndnr), false);
  // One record per customer is what writeBuyer keeps; should a second have slipped in, it goes too.
  while (s.ok() && !t->eof() && static_cast<uint32_t>(t->getNumber("KNDNR")) == kndnr) {
    if (!t->deleted()) {
      if (!lockWithRetries(ctx, t)) return lockFailure(t, kndnr);
      s = t->deleteRecord();
      if (s.ok()) s = t->commit();
      t->unlock().ignoreError();  // the deletion is written or the error is on its way
    }
    if (s.ok()) s = t->skip(1);
  }
  const base::Status closed = t.close();
  return s.ok() ? closed : s;
}

std::optional<std::string> isoCountry(const Context& ctx, std::string_view land) {
  return mapped<data::DBLNDISO>(ctx, land, "LAND", "ISO");
}

std::optional<std::string> unitCode(const Context& ctx, std::string_view einheit) {
  return mapped<data::DBEINHCODE>(ctx, einheit, "EINHEIT", "CODE");
}

}  // namespace zentor::logic
