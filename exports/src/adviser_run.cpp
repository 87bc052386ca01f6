/*
 * Collects what the DATEV and BMD transfer needs and turns it into their files. prepare() reads
 * the rate settings, the record of customers already sent, the country mappings and the e-invoice
 * addresses. add() turns each booked document into an AdviserBooking and keeps its customer by
 * KNDNR, filled in through customerOf from the maps prepare() built. files() chooses the customers
 * to send into toSend_ and passes bookings and customers to the DATEV or BMD writer. recordSent()
 * reads toSend_, so it only has something to record after files() has run.
 */
#include "adviser_run.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/strings.h"
#include "base/value.h"
#include "data/tables.h"
#include "exports/bmd.h"
#include "exports/datev.h"
#include "logic/einvoice_data.h"

namespace zentor::exports {
namespace {

// The field's text with surrounding blanks trimmed, the form every customer field is stored and
// fingerprinted in.
std::string fieldOf(const dbf::Table& t, const char* name) { return std::string(base::trim(t.getString(name))); }

// "yyyymmddhhmmssfff" of now, local time, as the DATEV header dates its creation.
std::string createdStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Milliseconds past the whole second, e.g. 7 ms becomes "007" below, so the stamp is 14 strftime
  // digits plus 3.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm local = base::localTime(secs);
  char buf[24];
  std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &local);
  char out[32];
  std::snprintf(out, sizeof out, "%s%03d", buf, static_cast<int>(ms));
  return out;
}

}  // namespace

base::Result<std::optional<logic::TaxAdviserProblem>> AdviserRun::prepare(dbf::Date until) {
  auto rates = dueVatRates(ctx_, until);
  if (!rates.ok()) return rates.status();
  // Checked after the rates, so an unreadable order table is reported before a missing settings
  // file.
  if (!ctx_.ini) return base::Status::InvalidArgument("the company has no settings file (FDT.INI)");
  settings_ = logic::readTaxAdviser(*ctx_.ini, rates.value());
  // A settings problem is a value, not an error; the sent record and the tables are then not read
  // at all.
  if (auto problem = logic::checkTaxAdviser(settings_, format_)) return std::optional(*problem);

  auto sent = readSentCustomers(ctx_);
  if (!sent.ok()) return sent.status();
  sent_ = std::move(sent.value());
  auto countries = logic::listMappings(ctx_, logic::CodeMapping::kCountry);
  if (!countries.ok()) return countries.status();
  // Keys are upper-cased here and at lookup in customerOf, so the mapping matches KND.LAND in any
  // case.
  for (const auto& m : countries.value()) countries_[base::upperUtf8(m.key)] = m.code;
  data::DBKNDERE ere(ctx_.env);
  if (!ere.ok()) return ere.status();
  base::Status s = ere->eval([&](dbf::Table& t) {
    const std::string address = fieldOf(t, "EADRESSE");
    // Records without an address are skipped; a later record for the same KNDNR replaces an
    // earlier one.
    if (!address.empty()) emails_[static_cast<uint32_t>(t.getNumber("KNDNR"))] = address;
    return true;
  });
  if (!s.ok()) return s;
  // An empty optional means the settings passed and the run may write.
  return std::optional<logic::TaxAdviserProblem>();
}

AdviserCustomer AdviserRun::customerOf(const dbf::Table& knd) const {
  AdviserCustomer c;
  c.account = static_cast<uint32_t>(knd.getNumber("FIBU"));
  c.kndnr = static_cast<uint32_t>(knd.getNumber("KNDNR"));
  c.anrede = fieldOf(knd, "ANREDE");
  c.titel = fieldOf(knd, "TITEL");
  c.zuname = fieldOf(knd, "ZUNAME");
  c.vorname = fieldOf(knd, "VORNAME");
  c.zusatz = fieldOf(knd, "ZUSATZ");
  c.strasse = fieldOf(knd, "STRASSE");
  c.plz = fieldOf(knd, "PLZ");
  c.ort = fieldOf(knd, "ORT");
  c.firm = isFirm(c.anrede, c.vorname);
  if (auto it = countries_.find(base::upperUtf8(fieldOf(knd, "LAND"))); it != countries_.end()) c.country = it->second;
  c.vatId = fieldOf(knd, "UIDNR");
  if (auto it = emails_.find(c.kndnr); it != emails_.end()) c.email = it->second;
  c.terms = logic::fibuTerms(knd.getString("ZIEL"));
  return c;
}

void AdviserRun::add(const logic::FibuDocument& doc, const dbf::Table& knd, bool newAccount) {
  AdviserBooking b;
  b.doc = doc;
  // The rate is truncated to int as books() does, so a document books() accepted finds the
  // accounts prepare() checked.
  const logic::RateAccounts& r = settings_.rates[static_cast<int>(doc.vatRate)];
  // The configured account text as a number, e.g. "4020" gives 4020; text without leading digits
  // gives 0.
  b.doc.revenueAccount = static_cast<uint32_t>(std::strtoul(r.revenueAccount.c_str(), nullptr, 10));
  b.taxKey = r.taxKey;
  b.taxCode = r.taxCode;
  AdviserCustomer c = customerOf(knd);
  // The document's customer account replaces KND.FIBU from the record.
  c.account = doc.customerAccount;
  // Title, surname and first name with empty parts leaving no stray blanks: "Dr.", "Huber", "Anna"
  // give "Dr. Huber Anna", no title gives "Huber Anna".
  const std::string titled(base::trim(c.titel + " " + c.zuname));
  b.customerName = std::string(base::trim(titled + " " + c.vorname));
  bookings_.push_back(std::move(b));
  if (newAccount) newAccounts_.insert(c.kndnr);
  // One entry per customer; a later booking of the same KNDNR replaces the earlier data.
  booked_[c.kndnr] = std::move(c);
}

base::Result<std::vector<OutputFile>> AdviserRun::files() {
  const char letter = formatLetter(format_);
  // Changed means no fingerprint for this format and account yet, or one that differs from the
  // current data.
  const auto changed = [&](const AdviserCustomer& c) {
    auto it = sent_.fingerprints.find({letter, c.account});
    return it == sent_.fingerprints.end() || it->second != fingerprintOf(c);
  };
  // Cleared so a second call does not send customers twice.
  toSend_.clear();
  for (const auto& [kndnr, c] : booked_) {
    if (newAccounts_.count(kndnr) > 0 || changed(c)) toSend_.push_back(c);
  }
  // Customers without a booking now are sent again only when the adviser has had them before
  // and their data changed since.
  {
    data::DBKND knd(ctx_.env);
    if (!knd.ok()) return knd.status();
    base::Status s = knd->eval([&](dbf::Table& t) {
      const auto account = static_cast<uint32_t>(t.getNumber("FIBU"));
      const auto kndnr = static_cast<uint32_t>(t.getNumber("KNDNR"));
      // Skips customers without an account, those handled through bookings above, and those never
      // sent in this format.
      if (account == 0 || booked_.count(kndnr) > 0 || sent_.fingerprints.count({letter, account}) == 0) return true;
      AdviserCustomer c = customerOf(t);
      if (changed(c)) toSend_.push_back(std::move(c));
      return true;
    });
    if (!s.ok()) return s;
  }

  const dbf::Date today = ctx_.today();
  if (format_ == logic::FibuFormat::kDatev) {
    DatevOptions o;
    o.header = logic::datevHeaderValues(settings_);
    o.initials = settings_.initials;
    o.created = createdStamp();
    o.runDate = today;
    return datevFiles(o, bookings_, toSend_);
  }
  BmdOptions o;
  // Any setting other than "+" gives negative VAT amounts.
  o.vatNegative = settings_.bmdVatSign != "+";
  o.runDate = today;
  return bmdFiles(o, bookings_, toSend_);
}

base::Status AdviserRun::recordSent() {
  // With nothing sent the record file is left untouched.
  if (toSend_.empty()) return base::Status::OK();
  const char letter = formatLetter(format_);
  // The fingerprint of the data just sent, so the next run sends them again only when their data
  // differ.
  for (const AdviserCustomer& c : toSend_) sent_.fingerprints[{letter, c.account}] = fingerprintOf(c);
  return writeSentCustomers(ctx_, sent_);
}

}  // namespace zentor::exports
