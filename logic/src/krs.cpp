#include "logic/krs.h"

#include <chrono>
#include <optional>
#include <thread>

#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

constexpr const char* kSection = "SONSTIGES";
constexpr const char* kYearlyKey = "Jahresnummern";

// The highest value of a numeric key field through its tag (the last record in tag order).
base::Result<uint32_t> highestInTag(data::DBSTANDARD& t, const char* tag, const char* field) {
  if (!t.ok()) return t.status();
  if (!t.indexStatus().ok()) return t.indexStatus();
  base::Status s = t->selectTag(tag);
  if (s.ok()) s = t->goBottom();
  if (!s.ok()) return s;
  if (t->eof()) return 0u;
  const double v = t->getNumber(field);
  return v > 0 ? static_cast<uint32_t>(v) : 0u;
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

base::Result<uint32_t> GETNEXTARTNR(const Context& ctx) {
  data::DBART art(ctx.env);
  const auto highest = highestInTag(art, "ARTNR", "ARTNR");
  if (!highest.ok()) return highest.status();
  return highest.value() + 1;
}

base::Result<uint32_t> GETNEXTKNDNR(const Context& ctx) {
  data::DBKND knd(ctx.env);
  const auto highest = highestInTag(knd, "KNDNR", "KNDNR");
  if (!highest.ok()) return highest.status();
  return highest.value() + 1;
}

base::Result<uint32_t> GETNEXTFIBU(const Context& ctx) {
  data::DBKND knd(ctx.env);
  if (!knd.ok()) return knd.status();
  if (!knd.indexStatus().ok()) return knd.indexStatus();
  // A deleted customer's account stays the accounting's: it is skipped like a live one.
  dbf::Session& session = knd->session();
  const bool wasHidden = session.deletedHidden();
  session.setDeletedHidden(false);
  uint32_t candidate = 20000;
  base::Status s = knd->selectTag("FIBU");
  if (s.ok()) s = knd->seek(dbf::dbaseStr(candidate, 5), true);
  // The tag runs in account order: the first account above the candidate leaves a gap there.
  while (s.ok() && candidate != 0 && !knd->eof()) {
    const double v = knd->getNumber("FIBU");
    if (v > candidate) break;
    if (v == candidate) candidate = fibuAccountAfter(candidate);
    s = knd->skip(1);
  }
  session.setDeletedHidden(wasHidden);
  if (!s.ok()) return s;
  return candidate;
}

base::Result<uint32_t> storeWithNextNumber(const Context& ctx, const std::function<base::Result<uint32_t>()>& derive,
                                           const std::function<bool(uint32_t)>& store) {
  data::DBKRS krs(ctx.env);
  if (!krs.ok()) return krs.status();
  base::Status s = krs->goTop();
  if (s.ok() && krs->eof()) s = base::Status::NotFound("KRS.DBF has no record");
  if (s.ok() && !data::WAIT4LOCK(krs, ctx.pendingEvents, {}, &s) && s.ok()) {
    s = base::Status::NotFound("KRS.DBF has no record");
  }
  if (!s.ok()) return s;  // no guard, no number: two stations could store the same one
  const auto n = derive();
  const bool stored = n.ok() && n.value() != 0 && store(n.value());
  krs.close().ignoreError();  // releases the guard; what `store` wrote it committed itself
  if (!n.ok()) return n.status();
  return stored ? n.value() : 0u;
}

}  // namespace zentor::logic
