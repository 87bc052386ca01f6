#include "logic/krs.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "draw_journal.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

constexpr const char* kSection = "SONSTIGES";
constexpr const char* kYearlyKey = "Jahresnummern";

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
  return GETNEXTNUMMER(ctx, counter, error, {});
}

namespace {

// KRS opened and its record locked, or why not.
dbf::Status lockedNumberRanges(const Context& ctx, std::optional<data::DBKRS>& opened) {
  // A station creating the number ranges holds the table exclusively for a moment: wait for it
  // like for the record lock.
  for (;;) {
    opened.emplace(ctx.env);
    if (opened->ok() || !opened->status().isLocked()) break;
    opened.reset();
    if (ctx.pendingEvents) ctx.pendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  data::DBKRS& krs = *opened;
  if (!krs.ok() || !krs->goTop().ok() || krs->eof())
    return krs.ok() ? dbf::Status::NotFound("KRS.DBF has no record") : krs.status();
  // No number without the lock: a full disk is reported, never waited for.
  if (dbf::Status s; !data::WAIT4LOCK(krs, ctx.pendingEvents, {}, &s))
    return s.ok() ? dbf::Status::NotFound("KRS.DBF has no record") : s;
  return dbf::Status::OK();
}

}  // namespace

namespace detail {

base::Status completeNotedNumber(const Context& ctx, Counter counter, uint32_t number) {
  std::optional<data::DBKRS> opened;
  if (dbf::Status s = lockedNumberRanges(ctx, opened); !s.ok()) return s;
  data::DBKRS& krs = *opened;
  const char* field = counterField(counter);
  if (static_cast<uint32_t>(krs->getNumber(field)) >= number) return krs.close();
  dbf::Status s = krs->put(field, dbf::Value(number));
  if (s.ok()) s = krs->commit();
  const dbf::Status closed = krs.close();
  return s.ok() ? closed : s;
}

}  // namespace detail

uint32_t GETNEXTNUMMER(const Context& ctx, Counter counter, dbf::Status* error,
                       const std::function<dbf::Status(uint32_t)>& note) {
  const int yy = ctx.today().year() % 100;
  std::optional<data::DBKRS> opened;
  if (dbf::Status s = lockedNumberRanges(ctx, opened); !s.ok()) {
    if (error) *error = s;
    return 0;
  }
  data::DBKRS& krs = *opened;
  const bool flag = ctx.ini && ctx.ini->GETLOGIC(kSection, kYearlyKey);
  const char* field = counterField(counter);
  const auto stored = static_cast<uint32_t>(krs->getNumber(field));
  uint32_t current = stored;
  if (counter != Counter::AUNR) {
    // Order numbers are internal and never noted; document numbers are (see the numbering step).
    const base::Result<uint32_t> noted = detail::highestNotedNumber(ctx, counter);
    if (!noted.ok()) {
      if (error) *error = noted.status();
      return 0;
    }
    current = std::max(current, noted.value());
  }
  const NumberDraw d = nextNumber(current, flag, yy);
  if (current != 0 && d.yearly != flag && ctx.ini) {
    ctx.ini->WRITESTRING(kSection, kYearlyKey, d.yearly ? ".T." : ".F.");
  }
  if (d.storeCounter && note) {
    // Noted before the counter moves: a process killed in between leaves a note the next draw
    // goes on from, where a counter moved first would leave a number nobody has.
    if (dbf::Status s = note(d.number); !s.ok()) {
      if (error) *error = s;
      return 0;
    }
  }
  const uint32_t next = d.storeCounter ? d.number : current;
  if (next != stored) {
    dbf::Status s = krs->put(field, dbf::Value(next));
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
