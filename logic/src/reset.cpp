#include "logic/reset.h"

#include <chrono>
#include <memory>

#include "data/functions.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "draw_journal.h"
#include "logic/fibu_run.h"

namespace zentor::logic {
namespace {

constexpr int64_t kHighestCounter = 99999999;

// The tables a run has taken to itself; everything is released when this goes.
struct Held {
  std::unique_ptr<data::DBART> art;
  std::unique_ptr<data::DBKND> knd;
  std::unique_ptr<data::DBAKO> ako;
  std::unique_ptr<data::DBAPO> apo;
  // The posting journal, when the company has one: its entries name orders that the orders step
  // deletes (and whose numbers it hands out again), so it goes with them.
  std::unique_ptr<dbf::Table> journal;
  bool journalBusy = false;
  struct Sales {
    std::string year;
    std::unique_ptr<dbf::Table> table;
  };
  std::vector<Sales> sales;

  bool articles = false, customers = false, fibu = false, orders = false;

  void releaseAll() {
    for (auto* t : std::initializer_list<data::DBSTANDARD*>{art.get(), knd.get(), ako.get(), apo.get()})
      if (t) t->close().ignoreError();  // nothing was written through them yet, or it was committed
    for (Sales& s : sales)
      if (s.table) s.table->close().ignoreError();  // only held, never written
    if (journal) journal->close().ignoreError();    // only held
  }
};

template <class T>
std::unique_ptr<T> exclusive(const data::Env& env) {
  auto t = std::make_unique<T>(env, false);
  if (!t->ok()) return nullptr;
  return t;
}

// Every option's tables, taken exclusively before anything changes; an option whose tables are
// open elsewhere stays unchosen here.
Held takeTables(const Context& ctx, const ResetOptions& o) {
  const data::Env& env = ctx.env;
  Held h;
  if (o.articles) {
    h.art = exclusive<data::DBART>(env);
    h.articles = h.art != nullptr;
  }
  if (o.customers || o.fibu) h.knd = exclusive<data::DBKND>(env);
  if (o.fibu || o.orders) h.ako = exclusive<data::DBAKO>(env);
  if (o.orders) h.apo = exclusive<data::DBAPO>(env);
  if (o.orders) {
    const std::string path = data::findFileIn(env.session->fs(), env.dataDir, "BUCHUNG.DBF");
    if (!path.empty()) {
      auto t = dbf::Table::open(*env.session, path, dbf::OpenOptions{false, false});
      if (t.ok())
        h.journal = std::move(t.value());
      else
        h.journalBusy = true;
    }
  }
  h.customers = o.customers && h.knd;
  h.fibu = o.fibu && h.knd && h.ako;
  h.orders = o.orders && h.ako && h.apo && !h.journalBusy;
  if (o.salesFiles) {
    dbf::FileSystem& fs = env.session->fs();
    for (const std::string& year : data::GETUMSARR(env)) {
      const std::string path = data::findFileIn(fs, env.dataDir, "UMS" + year + ".DBF");
      if (path.empty()) continue;
      auto t = dbf::Table::open(*env.session, path, dbf::OpenOptions{false, false});
      if (t.ok()) h.sales.push_back({year, std::move(t.value())});
    }
  }
  return h;
}

std::vector<std::string> filesToChange(const Context& ctx, const Held& h) {
  std::vector<std::string> tables = {"KRS"};
  if (h.articles) tables.push_back("ART");
  if (h.customers || h.fibu) tables.push_back("KND");
  if (h.fibu || h.orders) tables.push_back("AKO");
  if (h.orders) tables.push_back("APO");
  if (h.orders && h.journal) tables.push_back("BUCHUNG");
  if (h.orders) {
    for (const char* t : {"AKOREF", "AKOSTEU", "AKOMAIL", "OPZAHL", "OPVERR", "MAHNPOS", "MAHNNR", "MAHNSPER"})
      tables.push_back(t);
  }
  for (const Held::Sales& s : h.sales) tables.push_back("UMS" + s.year);
  return tableFiles(ctx.env, tables);
}

// Calls `change` on every record of `t` in natural order (a changed key must not move the walk)
// and commits each record.
dbf::Status forEachRecord(dbf::Table& t, const std::function<dbf::Status(dbf::Table&)>& change) {
  dbf::Status s = t.selectTag("");
  if (s.ok()) s = t.goTop();
  while (s.ok() && !t.eof()) {
    s = change(t);
    if (s.ok()) s = t.commit();
    if (s.ok()) s = t.skip(1);
  }
  return s;
}

dbf::Status writeCounters(const Context& ctx, const ResetOptions& o) {
  data::DBKRS krs(ctx.env);
  if (!krs.ok()) return krs.status();
  dbf::Status s = krs->goTop();
  if (!s.ok()) return s;
  if (!data::WAIT4LOCK(krs, ctx.pendingEvents, {}, &s)) return s.ok() ? dbf::Status::IoError("KRS: no record") : s;
  for (size_t i = 0; s.ok() && i < kResetCounters.size(); ++i)
    s = krs->put(counterField(kResetCounters[i]), dbf::Value(static_cast<double>(o.counters[i])));
  if (s.ok()) s = krs->commit();
  krs->unlock().ignoreError();  // closing releases it as well
  dbf::Status closed = krs.close();
  return s.ok() ? closed : s;
}

// Removes the files of `stem` with the given extensions from `dir`, found in any letter case. The
// index journal (.CDJ) goes with its index: left behind, it would describe a file that is gone.
void eraseFiles(dbf::FileSystem& fs, const std::string& dir, const std::string& stem,
                std::initializer_list<const char*> extensions) {
  for (const char* ext : extensions) {
    const std::string path = data::findFileIn(fs, dir, stem + ext);
    // A file that will not go is found again by the check that follows.
    if (!path.empty()) fs.remove(path).ignoreError();
  }
}

}  // namespace

std::string resetStepText(ResetStep step) {
  switch (step) {
    case ResetStep::kCounters:
      return "Nummernkreise";
    case ResetStep::kArticles:
      return "Artikelumsätze";
    case ResetStep::kCustomers:
      return "Kundenumsätze";
    case ResetStep::kFibu:
      return "Fibuüberleitung";
    case ResetStep::kOrders:
      return "Aufträge und Positionen";
    case ResetStep::kSalesFiles:
      return "Jahresumsatzdateien";
  }
  return {};
}

std::string resetFailureText(ResetStep step) {
  switch (step) {
    case ResetStep::kArticles:
      return "Artikelumsätze können nicht rückgesetzt werden";
    case ResetStep::kCustomers:
      return "Kundenumsätze können nicht rückgesetzt werden";
    case ResetStep::kFibu:
      return "Fibuüberleitung kann nicht rückgesetzt werden";
    case ResetStep::kOrders:
      return "Aufträge und Positionen können nicht gelöscht werden";
    case ResetStep::kSalesFiles:
      return "Es konnten nicht alle Jahresumsatzdateien gelöscht werden";
    case ResetStep::kCounters:
      break;
  }
  return {};
}

base::Result<ResetResult> runReset(const Context& ctx, const ResetOptions& o) {
  const data::Env& env = ctx.env;
  if (!env.session) return base::Status::InvalidArgument("reset: no table session");
  ResetResult result;
  for (int64_t n : o.counters) {
    if (n < 0 || n > kHighestCounter) {
      result.outcome = ResetResult::Outcome::kBadCounters;
      return result;
    }
  }
  dbf::FileSystem& fs = env.session->fs();

  // A transfer killed after it counted as done would set its marks again the next time a transfer
  // starts, after the reset had taken them back: it is finished first (or, not yet done, undone).
  if (o.fibu || o.orders) {
    if (auto recovered = recoverFibuRun(ctx, std::chrono::seconds(10)); !recovered.ok()) return recovered.status();
  }

  Held held = takeTables(ctx, o);
  {
    // All chosen options or none: the run stops here, before the counters, when one cannot run.
    std::vector<ResetStep> busy;
    if (o.articles && !held.articles) busy.push_back(ResetStep::kArticles);
    if (o.customers && !held.customers) busy.push_back(ResetStep::kCustomers);
    if (o.fibu && !held.fibu) busy.push_back(ResetStep::kFibu);
    if (o.orders && !held.orders) busy.push_back(ResetStep::kOrders);
    if (o.salesFiles && held.sales.size() != data::GETUMSARR(env).size()) busy.push_back(ResetStep::kSalesFiles);
    if (!busy.empty()) {
      held.releaseAll();
      for (ResetStep step : busy) {
        result.failed.push_back(step);
        if (o.stepFailed) o.stepFailed(step);
      }
      result.outcome = ResetResult::Outcome::kTablesBusy;
      return result;
    }
  }
  // A company that has never drawn a number and was not chosen for anything else has no file to lose.
  if (const std::vector<std::string> files = filesToChange(ctx, held); !files.empty()) {
    auto backup = backupFiles(*env.session, env.programDir, ctx.today(), files);
    if (!backup.ok()) {
      held.releaseAll();
      result.outcome = ResetResult::Outcome::kBackupFailed;
      result.status = backup.status();
      return result;
    }
    result.backup = backup.value();
  }

  const auto started = [&](ResetStep step) {
    if (o.stepStarted) o.stepStarted(step);
    if (ctx.pendingEvents) ctx.pendingEvents();
  };
  const auto failed = [&](ResetStep step, const dbf::Status& why = dbf::Status()) {
    result.failed.push_back(step);
    if (!why.ok() && result.status.ok()) result.status = why;
    if (o.stepFailed) o.stepFailed(step);
  };

  started(ResetStep::kCounters);
  if (dbf::Status s = writeCounters(ctx, o); !s.ok()) {
    held.releaseAll();
    return s;  // the first change of the run: nothing else has been touched
  }

  if (o.articles) {
    started(ResetStep::kArticles);
    if (!held.articles) {
      failed(ResetStep::kArticles);
    } else {
      dbf::Status s = forEachRecord(held.art->table(), [](dbf::Table& t) {
        dbf::Status r = t.put("LBWDAT", dbf::Value(dbf::Date()));
        if (r.ok()) r = t.put("VKMENGE", dbf::Value(0.0));
        if (r.ok()) r = t.put("VKUMSNTO", dbf::Value(0.0));
        return r;
      });
      if (dbf::Status c = held.art->close(); s.ok()) s = c;
      if (!s.ok()) failed(ResetStep::kArticles, s);
    }
  }

  if (o.customers) {
    started(ResetStep::kCustomers);
    if (!held.customers) {
      failed(ResetStep::kCustomers);
    } else {
      dbf::Status s = forEachRecord(held.knd->table(), [](dbf::Table& t) {
        dbf::Status r = t.put("LBWDAT", dbf::Value(dbf::Date()));
        if (r.ok()) r = t.put("UMSBTO", dbf::Value(0.0));
        return r;
      });
      // The accounting step goes on with the same handle: closing it would let another station in.
      if (!held.fibu) {
        if (dbf::Status c = held.knd->close(); s.ok()) s = c;
      }
      if (!s.ok()) failed(ResetStep::kCustomers, s);
    }
  }

  if (o.fibu) {
    started(ResetStep::kFibu);
    if (!held.fibu) {
      failed(ResetStep::kFibu);
    } else {
      dbf::Status s = forEachRecord(held.knd->table(), [](dbf::Table& t) {
        return t.getNumber("FIBU") != 0 ? t.put("FIBU", dbf::Value(0.0)) : dbf::Status();
      });
      if (dbf::Status c = held.knd->close(); s.ok()) s = c;
      if (s.ok()) {
        s = forEachRecord(held.ako->table(), [](dbf::Table& t) {
          return t.getLogical("FIBU_DONE") ? t.put("FIBU_DONE", dbf::Value::logical(false)) : dbf::Status();
        });
      }
      if (!held.orders) {
        if (dbf::Status c = held.ako->close(); s.ok()) s = c;
      }
      if (!s.ok()) failed(ResetStep::kFibu, s);
    }
  }
  if (held.knd) held.knd->close().ignoreError();  // a customer step that failed on its way

  if (o.orders) {
    started(ResetStep::kOrders);
    if (held.orders) {
      // Released only now, right before the files go, so that nobody opened them meanwhile.
      held.ako->close().ignoreError();  // the accounting step committed its changes
      held.apo->close().ignoreError();  // only held
      // The table goes last: killed before it, the next opening rebuilds the index of the old
      // table and the rerun erases it, where an index left without its table would be attached
      // to the empty table created in its place.
      eraseFiles(fs, env.dataDir, "AKO", {".CDX", ".CDJ", ".DBF"});
      eraseFiles(fs, env.dataDir, "APO", {".CDX", ".CDJ", ".DBF"});
      if (held.journal) {
        held.journal->close().ignoreError();  // only held
        held.journal.reset();
        eraseFiles(fs, env.dataDir, "BUCHUNG", {".DBF"});
      }
      // The credit notes' invoice references go with the orders: order numbers start again and
      // would otherwise find another order's reference.
      eraseFiles(fs, env.dataDir, "AKOREF", {".CDX", ".CDJ", ".DBF"});
      eraseFiles(fs, env.dataDir, "AKOSTEU", {".CDX", ".CDJ", ".DBF"});
      // So do the payments and set-offs of the open items, which name orders and documents by
      // number; they come back empty at once, as the open items refuse to work without them.
      eraseFiles(fs, env.dataDir, "OPZAHL", {"~IX.BLD", ".CDX", ".CDJ", ".DBF"});
      eraseFiles(fs, env.dataDir, "OPVERR", {"~IX.BLD", ".CDX", ".CDJ", ".DBF"});
      // So do the dunning levels and blocks, kept by document number. The levels go before the
      // number of the last run: a kill between leaves a count that only skips run numbers.
      eraseFiles(fs, env.dataDir, "MAHNPOS", {"~IX.BLD", ".CDX", ".CDJ", ".DBF"});
      eraseFiles(fs, env.dataDir, "MAHNNR", {".DBF"});
      eraseFiles(fs, env.dataDir, "MAHNSPER", {"~IX.BLD", ".CDX", ".CDJ", ".DBF"});
      // They come back empty when the company is next prepared (at its next opening): made here,
      // a kill during an index build would leave a half-built table for the rerun to stumble on.
      // Until then the open items name the missing table rather than take every invoice for unpaid.
      // So does the log of what was sent: it names orders by their numbers too.
      eraseFiles(fs, env.dataDir, "AKOMAIL", {".CDX", ".CDJ", ".DBF"});
    }
    if (!held.orders || !data::findFileIn(fs, env.dataDir, "AKO.DBF").empty() ||
        !data::findFileIn(fs, env.dataDir, "APO.DBF").empty() ||
        !data::findFileIn(fs, env.dataDir, "BUCHUNG.DBF").empty()) {
      failed(ResetStep::kOrders);
    } else if (dbf::Status s = detail::forgetOrderEntries(ctx); !s.ok()) {
      // Only after the orders are gone: a posting begun for an order that still exists must be
      // completed by its next print.
      failed(ResetStep::kOrders, s);
    }
  }
  held.releaseAll();  // an order table taken for a step that then could not run

  if (o.salesFiles) {
    started(ResetStep::kSalesFiles);
    for (Held::Sales& s : held.sales) eraseFiles(fs, env.dataDir, "UMS" + s.year, {".CDX", ".CDJ", ".DBF"});
    if (!data::GETUMSARR(env).empty()) failed(ResetStep::kSalesFiles);
  }
  return result;
}

}  // namespace zentor::logic
