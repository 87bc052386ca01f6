#include "logic/krs.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "data/functions.h"
#include "data/tables.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

constexpr const char* kSection = "SONSTIGES";
constexpr const char* kYearlyKey = "Jahresnummern";

// The highest value of a numeric key field through its tag (the last record in tag order).
uint32_t highestInTag(data::DBSTANDARD& t, const char* tag, const char* field) {
  if (!t.ok() || !t->selectTag(tag).ok() || !t->goBottom().ok() || t->eof()) return 0;
  const double v = t->getNumber(field);
  return v > 0 ? static_cast<uint32_t>(v) : 0;
}

// The next article or customer number: above every number the table holds, deleted records
// included (their orders, postings and sales still carry them), and above the mark, which keeps
// the highest once a pack has removed them. The mark is raised, under the lock of its record,
// before the number is handed out: a station killed before it writes its record leaves a gap,
// never a number given twice.
template <class Master>
base::Result<uint32_t> drawNumber(const Context& ctx, const char* table, const char* field) {
  auto named = [table](const dbf::Status& s) { return data::aboutTable(table, s); };
  // Opened before the mark is locked: an opening that rebuilds the index raises the mark itself.
  Master master(ctx.env);
  if (!master.ok()) return named(master.status());
  return data::updateNumberMark(
      ctx.env, table,
      [&](uint32_t mark) -> base::Result<uint32_t> {
        auto highest = data::highestIncludingDeleted(master.table(), field);
        if (!highest.ok()) return named(highest.status());
        return std::max(highest.value(), mark) + 1;
      },
      ctx.pendingEvents);
}

}  // namespace

uint32_t GETNEXTNUMMER(const Context& ctx, Counter counter, dbf::Status* error) {
  const int yy = ctx.today().year() % 100;
  // A station creating the number ranges holds the table exclusively for a moment: wait for it
  // like for the record lock.
  std::optional<data::DBKRS> opened;
  for (;;) {
    opened.emplace(ctx.env);
    if (opened->ok() || !opened->status().isLocked()) break;
    opened.reset();
    if (ctx.pendingEvents) ctx.pendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  data::DBKRS& krs = *opened;
  if (!krs.ok() || !krs->goTop().ok() || krs->eof()) {
    if (error) *error = krs.ok() ? dbf::Status::NotFound("KRS.DBF has no record") : krs.status();
    return 0;
  }
  if (dbf::Status s; !data::WAIT4LOCK(krs, ctx.pendingEvents, {}, &s)) {
    // No number without the lock: a full disk is reported, never waited for.
    if (error) *error = s.ok() ? dbf::Status::NotFound("KRS.DBF has no record") : s;
    return 0;
  }
  const bool flag = ctx.ini && ctx.ini->GETLOGIC(kSection, kYearlyKey);
  const char* field = counterField(counter);
  const auto current = static_cast<uint32_t>(krs->getNumber(field));
  const NumberDraw d = nextNumber(current, flag, yy);
  if (current != 0 && d.yearly != flag && ctx.ini) {
    ctx.ini->WRITESTRING(kSection, kYearlyKey, d.yearly ? ".T." : ".F.");
  }
  if (d.storeCounter) {
    dbf::Status s = krs->put(field, dbf::Value(d.number));
    if (s.ok()) s = krs->commit();
    if (!s.ok()) {
      // A number that could not be stored must not be handed out: another workstation would
      // draw it again.
      if (error) *error = s;
      return 0;
    }
  }
  krs.close().ignoreError();  // the counter is committed; closing only lets go of the table
  return d.number;
}

base::Result<uint32_t> GETNEXTARTNR(const Context& ctx) { return drawNumber<data::DBART>(ctx, "ART", "ARTNR"); }

base::Result<uint32_t> GETNEXTKNDNR(const Context& ctx) { return drawNumber<data::DBKND>(ctx, "KND", "KNDNR"); }

std::string nextNumberRefusal(const base::Status& s, bool article) {
  const std::string& m = s.message();
  const size_t colon = m.find(':');
  const std::string table = colon == std::string::npos ? (article ? "ARTNRMAX" : "KNDNRMAX") : m.substr(0, colon);
  return std::string("Es kann keine neue ") + (article ? "Artikelnummer" : "Kundennummer") +
         " vergeben werden: Die Tabelle " + table + " kann nicht gelesen werden.";
}

uint32_t GETNEXTFIBU(const Context& ctx) {
  data::DBKND knd(ctx.env);
  return fibuAfter(highestInTag(knd, "FIBU", "FIBU"));
}

uint32_t storeWithNextNumber(const Context& ctx, const std::function<uint32_t()>& derive,
                             const std::function<bool(uint32_t)>& store) {
  data::DBKRS krs(ctx.env);
  const bool guarded = krs.ok() && krs->goTop().ok() && !krs->eof();
  if (guarded) data::WAIT4LOCK(krs, ctx.pendingEvents);
  const uint32_t n = derive();
  const bool stored = store(n);
  krs.close().ignoreError();  // releases the guard; what `store` wrote it committed itself
  return stored ? n : 0;
}

}  // namespace zentor::logic
