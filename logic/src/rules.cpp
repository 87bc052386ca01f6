/*
 * Answers the checks made before a master record is saved or deleted: whether its number or code
 * already stands in another record of its table, and whether another table still refers to it.
 * Most checks open a table object, return its open or index status if either failed, select a tag
 * and seek the exact key, so each answer is a Result holding either the boolean or the failing
 * status. Alongside these it builds an invoice address with its country name, the offer text from
 * the INI file, the VAT rates, the report table files and one year's order numbers.
 */
#include "logic/rules.h"

#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/texts.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

// Exact search in `tag` for `key`; true when found in a record other than `recno`.
base::Result<bool> existsElsewhere(data::DBSTANDARD& t, const char* tag, const std::string& key, int64_t recno) {
  // Table and index status are checked first; a failed tag selection skips the seek, and its
  // status is returned instead of an answer.
  if (!t.ok()) return t.status();
  if (!t.indexStatus().ok()) return t.indexStatus();
  base::Status s = t->selectTag(tag);
  if (s.ok()) s = t->seek(key, false);
  if (!s.ok()) return s;
  // Skipping record `recno` lets an edited record keep its own key: saving record 7 unchanged
  // finds record 7 and answers false.
  return t->found() && static_cast<int64_t>(t->recno()) != recno;
}

base::Result<bool> referenced(data::DBSTANDARD& t, const char* tag, const std::string& key) {
  // With -1 as the record to skip, a hit in any record counts as a reference.
  return existsElsewhere(t, tag, key, -1);
}

// Strings at or above `width` come back unchanged, not cut: "DE" with width 3 becomes "DE ".
std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

}  // namespace

std::string tableUnreadableText(const std::string& table) {
  return "Die Tabelle " + table +
         " kann nicht gelesen werden (sie wird vielleicht an einem anderen Arbeitsplatz exklusiv benutzt oder neu "
         "indiziert).";
}

base::Result<bool> CHKEXISTAGRNR(const Context& ctx, int agrnr, int64_t recno) {
  data::DBAGR t(ctx.env);
  // Numeric keys go through dbaseStr with a fixed width, two characters here and eight for order
  // numbers.
  return existsElsewhere(t, "AGRNR", dbf::dbaseStr(agrnr, 2), recno);
}

base::Result<bool> CHKEXISTKGRNR(const Context& ctx, int kgrnr, int64_t recno) {
  data::DBKGR t(ctx.env);
  return existsElsewhere(t, "KGRNR", dbf::dbaseStr(kgrnr, 2), recno);
}

base::Result<bool> CHKEXISTMWST(const Context& ctx, int mwst, int64_t recno) {
  data::DBMWS t(ctx.env);
  return existsElsewhere(t, "MWST", dbf::dbaseStr(mwst, 2), recno);
}

base::Result<bool> CHKEXISTTXTNR(const Context& ctx, const std::string& txtnr, int64_t recno) {
  data::DBTXT t(ctx.env);
  // The key is the whole field, so a shorter code must not find a longer one by its prefix.
  return existsElsewhere(t, "TXTNR", padRight(txtnr, 5), recno);
}

base::Result<bool> CHKEXISTLAND(const Context& ctx, const std::string& land, int64_t recno) {
  data::DBLND t(ctx.env);
  return existsElsewhere(t, "LAND", padRight(land, 3), recno);
}

base::Result<bool> CHKDELETEAGRNR(const Context& ctx, int agrnr) {
  data::DBART t(ctx.env);
  return referenced(t, "AGRNR", dbf::dbaseStr(agrnr, 2));
}

base::Result<bool> CHKDELETEKGRNR(const Context& ctx, int kgrnr) {
  data::DBKND t(ctx.env);
  return referenced(t, "KGRNR", dbf::dbaseStr(kgrnr, 2));
}

base::Result<bool> CHKDELETEMWST(const Context& ctx, int mwst) {
  data::DBART t(ctx.env);
  if (!t.ok()) return t.status();
  // No tag is used here: count reads every article and compares its MWST field with the rate.
  auto n = t->count([mwst](const dbf::Table& a) { return a.getNumber("MWST") == mwst; });
  if (!n.ok()) return n.status();
  return n.value() > 0;
}

base::Result<bool> CHKDELETEAUFTRAG(const Context& ctx, uint32_t auftrag) {
  data::DBAPO t(ctx.env);
  return referenced(t, "AUFTRAG", dbf::dbaseStr(auftrag, 8));
}

base::Result<bool> CHKDELETEKNDNR(const Context& ctx, uint32_t kndnr) {
  data::DBAKO t(ctx.env);
  if (!t.ok()) return t.status();
  // No tag holds the customer number: one walk in record order, ended by the first order found.
  if (dbf::Status s = t->selectTag(""); !s.ok()) return s;
  bool found = false;
  const dbf::Status s = t->eval([&](dbf::Table& r) {
    // Returning false ends the walk, so `found` is true afterwards only when the walk stopped on a
    // matching order.
    found = r.getNumber("KNDNR") == kndnr;
    return !found;
  });
  if (!s.ok()) return s;
  return found;
}

namespace {

AddressFields addressOf(const dbf::Table& knd) {
  AddressFields f;
  f.anrede = knd.getString("ANREDE");
  f.titel = knd.getString("TITEL");
  f.vorname = knd.getString("VORNAME");
  f.zuname = knd.getString("ZUNAME");
  f.zusatz = knd.getString("ZUSATZ");
  f.strasse = knd.getString("STRASSE");
  f.plz = knd.getString("PLZ");
  f.ort = knd.getString("ORT");
  return f;
}

// The caller must have the LAND tag selected on `lnd`. An unknown code is not an error: it yields
// an empty name, and a found name comes back trimmed.
base::Result<std::string> countryName(dbf::Table& lnd, const std::string& code) {
  if (base::Status s = lnd.seek(padRight(code, 3), false); !s.ok()) return s;
  if (!lnd.found()) return std::string();
  const std::string name = lnd.getString("TXT");
  return std::string(base::trim(name));
}

base::Result<std::string> addressWith(const dbf::Table& knd, const base::Result<std::string>& country) {
  if (!country.ok()) return country.status();
  return invoiceAddress(addressOf(knd), country.value());
}

}  // namespace

base::Result<std::string> GETREADR(const Context& ctx, const dbf::Table& knd) {
  // Opens the country table on each call; the overload below reuses a table the caller keeps open
  // with its LAND tag selected.
  return addressWith(knd, GETLAND(ctx, knd.getString("LAND")));
}

base::Result<std::string> GETREADR(const dbf::Table& knd, dbf::Table& lnd) {
  return addressWith(knd, countryName(lnd, knd.getString("LAND")));
}

base::Result<std::string> GETLAND(const Context& ctx, const std::string& code) {
  data::DBLND t(ctx.env);
  if (!t.ok()) return t.status();
  if (!t.indexStatus().ok()) return t.indexStatus();
  if (base::Status s = t->selectTag("LAND"); !s.ok()) return s;
  return countryName(t.table(), code);
}

std::string GETANGEBOTSTEXT(const Context& ctx) {
  // Without an INI file the text keeps its shape, with a blank where each of the three entries
  // would stand; otherwise offer text, empty line, greeting and signature are joined by CRLF.
  if (!ctx.ini) return " \r\n\r\n \r\n ";
  const auto get = [&](const char* key) { return ctx.ini->GETSTRING("BELEG", key); };
  return get("Angebotstext") + "\r\n\r\n" + get("Grussformel") + "\r\n" + get("Unterschrift");
}

base::Result<std::vector<double>> GETMWSARR(const Context& ctx) {
  data::DBMWS t(ctx.env);
  if (!t.ok()) return t.status();
  std::vector<VatRateRecord> records;
  // Collects the VAT records in the table's order and leaves their ordering to orderVatRates.
  if (base::Status s = t->eval([&](dbf::Table& m) {
        records.push_back({m.getNumber("MWST"), m.getLogical("DEFAULT"), m.getLogical("AKTIV")});
        return true;
      });
      !s.ok()) {
    return s;
  }
  return orderVatRates(records);
}

std::vector<ReportTable> GETDBFARR(const Context& ctx) {
  std::vector<ReportTable> out;
  // Customer tables lie in the customer directory, the others in the data directory; each entry
  // pairs a name with its DBF and CDX paths.
  for (const char* name : {"KND", "KGR", "LND"}) {
    out.push_back({name, ctx.env.customerDir + name + ".DBF", ctx.env.customerDir + name + ".CDX"});
  }
  for (const char* name : {"ART", "AGR", "MWS", "TXT", "AKO", "APO"}) {
    out.push_back({name, ctx.env.dataDir + name + ".DBF", ctx.env.dataDir + name + ".CDX"});
  }
  return out;
}

base::Result<std::vector<uint32_t>> GETUMSAUFTRAEGE(const Context& ctx, const std::string& year) {
  std::vector<uint32_t> out;
  data::DBUMS t(ctx.env, true, false, nullptr, 0, year);
  if (!t.ok()) return t.status();
  if (!t.indexStatus().ok()) return t.indexStatus();
  if (base::Status s = t->selectTag("AUFTRAG"); !s.ok()) return s;
  if (base::Status s = t->eval([&](dbf::Table& u) {
        const auto n = static_cast<uint32_t>(u.getNumber("AUFTRAG"));
        // The AUFTRAG order puts equal numbers next to each other, so comparing with the last
        // entry keeps each order number once.
        if (out.empty() || out.back() != n) out.push_back(n);
        if (ctx.pendingEvents) ctx.pendingEvents();
        return true;
      });
      !s.ok()) {
    return s;
  }
  return out;
}

}  // namespace zentor::logic
