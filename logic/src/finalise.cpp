#include "logic/finalise.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "data/catalogue.h"
#include "data/functions.h"
#include "dbf/expr.h"
#include "draw_journal.h"
#include "logic/krs.h"
#include "logic/money.h"
#include "logic/valuation.h"
#include "os/process.h"

// How a posting survives a process that dies half-way
// ----------------------------------------------------
// A posting writes to five files (KRS, AKO, UMSyyyy, ART, KND) that share no transaction, and the
// article and customer statistics are sums: adding a position twice is as wrong as leaving it out.
// So every posting keeps a journal in BUCHUNG.DBF of the data directory, and every step can tell
// from the files whether it has happened:
//
//  - "N" (number): written under the number range's lock before its counter takes the number, with
//    the order, the number, the document date and the counter (NR). It says whose the number is
//    until the order stores it, and goes right after. A process killed after the note finds it at
//    the order's next final print, which stores that number; every other draw of the counter goes
//    on from the highest noted number (GETNEXTNUMMER), so a counter the dead process never stored
//    issues it to nobody else. Quotations and delivery notes are numbered the same way.
//  - "B" (begin): written after the number is drawn, before the order stores it. It holds the
//    number, the document date and the sales year, and says whether the customer step is settled.
//    While an order has a "B" entry its posting is incomplete; the last write of a posting deletes it.
//    (Journals of older versions may hold a "B" entry whose number the order never stored: the
//    next final print takes the number from there.)
//  - The sales records of the order are appended in position order, one per article position, so
//    the count of the order's records with its number says how many positions are done.
//  - "A" (article step of position k): written under the article's lock before its statistics
//    change, with the values before and after. Whoever next holds that article's lock (the same
//    order's next print, or any other posting to that article) settles an entry left by a dead
//    process by comparing: the article still at the old values gets the change, at the new ones it
//    had it. Because every change of the statistics settles first, no other change can come between.
//    The entry goes once the position's sales record is there.
//  - "K" (customer step): the same for the customer's turnover, under the customer's lock.
//
// Orders without a "B" entry are complete, which is also what every order posted before the
// journal existed is. The next print (final or not) of a numbered invoice or credit note with a
// "B" entry completes it under the order's lock.

namespace zentor::logic {
namespace {

using dbf::Value;

constexpr const char* kJournal = "BUCHUNG";

std::string firstChar(const std::string& s) { return s.empty() ? std::string(" ") : s.substr(0, 1); }

bool postsSales(Counter c) { return c == Counter::RENR || c == Counter::GUNR; }

bool same(double a, double b) { return std::fabs(a - b) < 0.005; }

// Test hook for the crash tests: ZENTOR_KILL_AFTER_WRITE=k kills the process right after the k-th
// durable write of the finalisation, as a power cut or a killed task would.
void written() {
  static int count = 0;
  const char* limit = std::getenv("ZENTOR_KILL_AFTER_WRITE");
  if (limit == nullptr || *limit == '\0') return;
  if (++count == std::atoi(limit)) os::killThisProcess();
}

// Keeps the order record locked only while the numbering step goes on to print: every early return
// gives the lock back, unless the caller held it already.
class OrderLock {
 public:
  explicit OrderLock(dbf::Table& t) : t_(t), recno_(t.recno()), heldBefore_(t.isLocked(t.recno())) {}
  ~OrderLock() {
    if (!keep_ && !heldBefore_) t_.unlock(recno_).ignoreError();
  }
  OrderLock(const OrderLock&) = delete;
  OrderLock& operator=(const OrderLock&) = delete;
  bool take() { return t_.lock(); }
  void keep() { keep_ = true; }

 private:
  dbf::Table& t_;
  uint32_t recno_;
  bool heldBefore_;
  bool keep_ = false;
};

// The posting journal (see above).
class Journal {
 public:
  static const std::vector<dbf::FieldDef>& fields() { return data::tableDef(kJournal).fields; }

  // Opens the journal, creating it when `create` and it is missing; without `create` a missing
  // journal leaves the object closed (nothing is pending then).
  Journal(const Context& ctx, bool create) {
    const std::string path = ctx.env.dataDir + kJournal + ".DBF";
    dbf::Session& s = *ctx.env.session;
    if (!s.fs().exists(path)) {
      present_ = false;
      if (!create) return;
      // Two stations may create it at once; the loser opens the winner's file.
      dbf::Table::create(s, path, fields()).ignoreError();
    }
    table_.emplace(s, path);
  }

  bool ok() const { return table_ && table_->ok(); }
  // Whether a journal that could not be opened is missing (nothing pending) or there but unusable.
  bool present() const { return present_; }
  dbf::Status status() const {
    return table_ ? table_->status() : dbf::Status::NotFound(std::string(kJournal) + ".DBF missing");
  }
  dbf::Table& t() { return table_->table(); }

  // Goes to the live entry of that kind and order (and position for "A", counter code for "N");
  // false when there is none.
  bool find(char satz, uint32_t auftrag, uint32_t pos = 0) {
    return findIf([&](const dbf::Table& r) {
      return r.getString("SATZ") == std::string(1, satz) && static_cast<uint32_t>(r.getNumber("AUFTRAG")) == auftrag &&
             (satz != 'A' || static_cast<uint32_t>(r.getNumber("POS")) == pos) &&
             (satz != 'N' || static_cast<uint32_t>(r.getNumber("NR")) == pos);
    });
  }

  // The highest number of the live "N" entries of counter code `code`.
  uint32_t highestNoted(uint32_t code) {
    uint32_t highest = 0;
    read_ = t().eval([&](dbf::Table& r) {
      if (r.getString("SATZ") == "N" && static_cast<uint32_t>(r.getNumber("NR")) == code)
        highest = std::max(highest, static_cast<uint32_t>(r.getNumber("TYPNR")));
      return true;
    });
    return highest;
  }

  bool findIf(const dbf::RecordPredicate& pred) {
    uint32_t hit = 0;
    read_ = t().eval([&](dbf::Table& r) {
      if (!pred(r)) return true;
      hit = r.recno();
      return false;
    });
    return read_.ok() && hit != 0 && t().go(hit).ok();
  }

  // Whether the last look-up read the whole journal. One that could not must stop the posting:
  // taken for "no entry" it would post a second time.
  const dbf::Status& readStatus() const { return read_; }

  // The record numbers of the live, unsettled entries of that kind for article or customer `nr`.
  std::vector<uint32_t> unsettled(char satz, uint32_t nr) {
    std::vector<uint32_t> out;
    read_ = t().eval([&](dbf::Table& r) {
      if (r.getString("SATZ") == std::string(1, satz) && static_cast<uint32_t>(r.getNumber("NR")) == nr &&
          !r.getLogical("ERLEDIGT")) {
        out.push_back(r.recno());
      }
      return true;
    });
    return out;
  }

  dbf::Status add(const std::vector<std::pair<const char*, Value>>& values) {
    if (!table_->APPENDRECYCLE()) return dbf::Status::IoError(std::string("cannot append to ") + kJournal + ".DBF");
    for (const auto& f : fields()) {
      if (auto s = t().put(f.name, f.type == 'L'   ? Value::logical(false)
                                   : f.type == 'C' ? Value(std::string())
                                   : f.type == 'D' ? Value(dbf::Date())
                                                   : Value(0));
          !s.ok()) {
        return s;
      }
    }
    for (const auto& [name, v] : values) {
      if (auto s = t().put(name, v); !s.ok()) return s;
    }
    dbf::Status s = t().commit();
    t().unlock().ignoreError();
    if (s.ok()) written();
    return s;
  }

  // Marks the current entry settled.
  dbf::Status settle() {
    dbf::Status s;
    if (!data::WAIT4LOCK(t(), {}, {}, &s)) return s.ok() ? dbf::Status::NotFound("journal entry gone") : s;
    s = t().put("ERLEDIGT", Value::logical(true));
    if (s.ok()) s = t().commit();
    t().unlock().ignoreError();
    if (s.ok()) written();
    return s;
  }

  // Deletes the current entry.
  dbf::Status remove() {
    dbf::Status s;
    if (!data::WAIT4LOCK(t(), {}, {}, &s)) return s.ok() ? dbf::Status::NotFound("journal entry gone") : s;
    s = t().deleteRecord();
    if (s.ok()) s = t().commit();
    t().unlock().ignoreError();
    if (s.ok()) written();
    return s;
  }

 private:
  std::optional<data::DBSTANDARD> table_;
  bool present_ = true;
  dbf::Status read_;
};

// Everything a posting writes to, opened and checked before a number is drawn.
struct PostingTables {
  PostingTables(const Context& ctx, int year)
      : apo(ctx.env), art(ctx.env), ums(ctx.env, true, false, nullptr, 0, std::to_string(year)), journal(ctx, true) {}

  // The first table that cannot serve a posting, with why; empty name when all can.
  std::pair<std::string, dbf::Status> problem(data::DBKND& knd, int year) {
    auto indexed = [](data::DBSTANDARD& t, const char* tag) -> dbf::Status {
      if (!t.ok()) return t.status();
      if (!t.indexStatus().ok()) return t.indexStatus();
      return t->selectTag(tag);
    };
    if (auto s = indexed(apo, "AUFTRAG"); !s.ok()) return {"APO", s};
    if (auto s = indexed(ums, "AUFTRAG"); !s.ok()) return {"UMS" + std::to_string(year), s};
    if (auto s = indexed(art, "ARTNR"); !s.ok()) return {"ART", s};
    if (auto s = indexed(knd, "KNDNR"); !s.ok()) return {"KND", s};
    if (!journal.ok()) return {kJournal, journal.status()};
    return {};
  }

  data::DBAPO apo;
  data::DBART art;
  data::DBUMS ums;
  Journal journal;
};

// What one document posts; the same for the first posting and for its completion.
struct Document {
  uint32_t number = 0, auftrag = 0, kndnr = 0;
  std::string typ, mode;
  double mwst = 0;
  dbf::Date date;  // the document date: the sales records' date, its year the sales table's
};

// The number of sales records already written for the document.
uint32_t postedCount(dbf::Table& ums, const Document& d) {
  uint32_t n = 0;
  if (!ums.seek(dbf::dbaseStr(d.auftrag, 8), false).ok()) return 0;
  while (!ums.eof() && static_cast<uint32_t>(ums.getNumber("AUFTRAG")) == d.auftrag) {
    if (static_cast<uint32_t>(ums.getNumber("TYPNR")) == d.number) ++n;
    if (!ums.skip(1).ok()) break;
  }
  return n;
}

// Settles the entries a dead process left on the record `rec` (locked by the caller): the values
// still at the old ones get the change, then the entry is marked settled.
dbf::Status settleDead(Journal& j, char satz, uint32_t nr, dbf::Table& rec, const char* f1, const char* f2,
                       const dbf::Date& today) {
  const std::vector<uint32_t> entries = j.unsettled(satz, nr);
  if (!j.readStatus().ok()) return j.readStatus();
  for (uint32_t e : entries) {
    if (!j.t().go(e).ok()) continue;
    const double alt1 = j.t().getNumber("ALT1"), alt2 = j.t().getNumber("ALT2");
    const double neu1 = j.t().getNumber("NEU1"), neu2 = j.t().getNumber("NEU2");
    if (same(rec.getNumber(f1), alt1) && (f2 == nullptr || same(rec.getNumber(f2), alt2))) {
      dbf::Status s = rec.put(f1, Value(neu1));
      if (s.ok() && f2) s = rec.put(f2, Value(neu2));
      if (s.ok()) s = rec.put("LBWDAT", Value(today));
      if (s.ok()) s = rec.commit();
      if (!s.ok()) return s;
      written();
    }
    if (auto s = j.settle(); !s.ok()) return s;
  }
  return dbf::Status::OK();
}

// Posts, or completes the posting of, one document (its "B" entry exists).
dbf::Status post(const Context& ctx, PostingTables& pt, data::DBKND& knd, const Document& d) {
  const dbf::Date today = ctx.today();
  const double sign = firstChar(d.typ) == "R" ? 1.0 : -1.0;
  Journal& j = pt.journal;
  dbf::Table& apo = pt.apo.table();
  dbf::Table& ums = pt.ums.table();
  dbf::Table& art = pt.art.table();

  const uint32_t done = postedCount(ums, d);
  uint32_t k = 0;
  int64_t sumCents = 0;
  dbf::Status s = apo.seek(dbf::dbaseStr(d.auftrag, 8), false);
  if (!s.ok()) return s;
  while (!apo.eof() && static_cast<uint32_t>(apo.getNumber("AUFTRAG")) == d.auftrag) {
    const double menge = apo.getNumber("MENGE"), vkp = apo.getNumber("VKP"), rabatt = apo.getNumber("RABATT");
    double q = menge, p = vkp;
    if (p < 0) {
      q = -q;
      p = -p;
    }
    const double qs = q * sign, nets = GETUMSNTO(d.mode, d.mwst, q, p, rabatt) * sign;
    sumCents += apoWertCents(menge, vkp, rabatt);
    const auto artnr = static_cast<uint32_t>(apo.getNumber("ARTNR"));
    // Article positions and free positions (no article, but a quantity or a price) are sold and
    // go into the sales table; only articles have statistics. A text position has no value.
    const bool sold = artnr != 0 || menge != 0 || vkp != 0;
    if (sold && ++k > done) {
      bool entry = artnr != 0 && j.find('A', d.auftrag, k);
      if (!j.readStatus().ok()) return j.readStatus();
      if (artnr != 0 && art.seek(dbf::dbaseStr(artnr, 5), false).ok() && art.found()) {
        if (!data::WAIT4LOCK(art, ctx.pendingEvents, {}, &s)) return s;
        // Settling brings in this position too when a dead process of ours had begun it.
        if (s = settleDead(j, 'A', artnr, art, "VKMENGE", "VKUMSNTO", today); !s.ok()) return s;
        if (!entry) {
          const double alt1 = art.getNumber("VKMENGE"), alt2 = art.getNumber("VKUMSNTO");
          const double neu1 = round2(alt1 + qs), neu2 = round2(alt2 + nets);
          s = j.add({{"SATZ", Value(std::string("A"))},
                     {"AUFTRAG", Value(d.auftrag)},
                     {"TYPNR", Value(d.number)},
                     {"POS", Value(k)},
                     {"NR", Value(artnr)},
                     {"ALT1", Value(alt1)},
                     {"ALT2", Value(alt2)},
                     {"NEU1", Value(neu1)},
                     {"NEU2", Value(neu2)}});
          if (s.ok()) s = art.put("VKMENGE", Value(neu1));
          if (s.ok()) s = art.put("VKUMSNTO", Value(neu2));
          if (s.ok()) s = art.put("LBWDAT", Value(today));
          if (s.ok()) s = art.commit();
          if (!s.ok()) return s;
          written();
          entry = j.find('A', d.auftrag, k);
          if (!j.readStatus().ok()) return j.readStatus();
          if (entry && !(s = j.settle()).ok()) return s;
        }
        art.unlock().ignoreError();
      }
      s = ums.append();
      if (s.ok()) s = ums.put("DATUM", Value(d.date));
      if (s.ok()) s = ums.put("ARTNR", Value(artnr));
      if (s.ok()) s = ums.put("KNDNR", Value(d.kndnr));
      if (s.ok()) s = ums.put("MENGE", Value(qs));
      if (s.ok()) s = ums.put("UMSNTO", Value(nets));
      if (s.ok()) s = ums.put("MWST", Value(d.mwst));
      if (s.ok()) s = ums.put("AUFTRAG", Value(d.auftrag));
      if (s.ok()) s = ums.put("TYPNR", Value(d.number));
      if (s.ok()) s = ums.commit();
      if (!s.ok()) return s;
      ums.unlock().ignoreError();
      written();
    }
    // The position's sales record is there: its entry has done its work.
    if (artnr != 0 && j.find('A', d.auftrag, k) && !(s = j.remove()).ok()) return s;
    if (!j.readStatus().ok()) return j.readStatus();
    if (s = apo.skip(1); !s.ok()) return s;
  }

  // The customer, once: the "B" entry says whether this step is settled.
  if (!j.find('B', d.auftrag))
    return j.readStatus().ok() ? dbf::Status::NotFound("posting journal entry vanished") : j.readStatus();
  if (!j.t().getLogical("ERLEDIGT")) {
    const bool found = knd.ok() && knd->seek(dbf::dbaseStr(d.kndnr, 5), false).ok() && knd->found();
    if (found && knd.lock()) {
      if (s = settleDead(j, 'K', d.kndnr, knd.table(), "UMSBTO", nullptr, today); !s.ok()) return s;
      const bool customerEntry = j.find('K', d.auftrag);
      if (!j.readStatus().ok()) return j.readStatus();
      if (!customerEntry) {
        const double alt = knd->getNumber("UMSBTO");
        // A credit note gives back what its invoice added: the customer's sales fall by its gross.
        const double neu = round2(alt + sign * customerGross(sumCents, d.mode, d.mwst));
        s = j.add({{"SATZ", Value(std::string("K"))},
                   {"AUFTRAG", Value(d.auftrag)},
                   {"TYPNR", Value(d.number)},
                   {"NR", Value(d.kndnr)},
                   {"ALT1", Value(alt)},
                   {"NEU1", Value(neu)}});
        if (s.ok()) s = knd->put("LBWDAT", Value(today));
        if (s.ok()) s = knd->put("UMSBTO", Value(neu));
        if (s.ok()) s = knd->commit();
        if (!s.ok()) return s;
        written();
        if (j.find('K', d.auftrag) && !(s = j.settle()).ok()) return s;
      }
      // The customer record stays locked until the print function closes the customer table.
    } else if (found && !knd.lockStatus().isLocked()) {
      return knd.lockStatus();  // a disk failure is no colleague's lock: the next print tries again
    }
    // A customer locked elsewhere (or missing) is skipped for good, as at any posting.
    if (!j.find('B', d.auftrag))
      return j.readStatus().ok() ? dbf::Status::NotFound("posting journal entry vanished") : j.readStatus();
    if (s = j.settle(); !s.ok()) return s;
  }
  if (j.find('K', d.auftrag) && !(s = j.remove()).ok()) return s;
  if (j.find('B', d.auftrag) && !(s = j.remove()).ok()) return s;
  return j.readStatus();
}

Document documentOf(dbf::Table& ako, uint32_t number, const dbf::Date& date) {
  Document d;
  d.number = number;
  d.date = date;
  d.auftrag = static_cast<uint32_t>(ako.getNumber("AUFTRAG"));
  d.kndnr = static_cast<uint32_t>(ako.getNumber("KNDNR"));
  d.typ = ako.getString("TYP");
  d.mode = ako.getString("NTOBTO");
  d.mwst = ako.getNumber("MWST");
  return d;
}

// A numbered invoice or credit note whose posting a dead process left incomplete is completed
// under the order's lock; without the lock (another station has the order) the next print will.
void completePending(const Context& ctx, dbf::Table& ako, data::DBKND& knd, NumberingResult& r) {
  const auto auftrag = static_cast<uint32_t>(ako.getNumber("AUFTRAG"));
  {
    Journal probe(ctx, false);
    if (!probe.ok() || !probe.find('B', auftrag)) return;
  }
  if (!ako.lock()) return;  // the caller commits and unlocks the order before the report opens
  const dbf::Date date = ako.getDate("TYPDATUM");
  PostingTables pt(ctx, date.year());
  if (auto [table, s] = pt.problem(knd, date.year()); !table.empty()) {
    r.error = s;
    return;
  }
  if (!pt.journal.find('B', auftrag)) return;
  if (auto s = post(ctx, pt, knd, documentOf(ako, r.number, date)); !s.ok()) r.error = s;
}

}  // namespace

namespace detail {

uint32_t drawCode(Counter c) { return static_cast<uint32_t>(c) + 1; }

base::Result<uint32_t> highestNotedNumber(const Context& ctx, Counter counter) {
  Journal j(ctx, false);
  if (!j.ok()) return j.present() ? base::Result<uint32_t>(j.status()) : base::Result<uint32_t>(uint32_t{0});
  const uint32_t highest = j.highestNoted(drawCode(counter));
  if (!j.readStatus().ok()) return j.readStatus();
  return highest;
}

base::Status forgetOrderEntries(const Context& ctx) {
  Journal j(ctx, false);
  if (!j.ok()) return j.present() ? j.status() : base::Status::OK();
  for (;;) {
    const bool found =
        j.findIf([](const dbf::Table& r) { return r.getString("SATZ") == "N" || r.getString("SATZ") == "B"; });
    if (!j.readStatus().ok()) return j.readStatus();
    if (!found) return base::Status::OK();
    if (base::Status s = j.remove(); !s.ok()) return s;
  }
}

}  // namespace detail

std::string unavailableMessage(const std::string& table) {
  return "Die Tabelle " + table +
         " kann nicht geöffnet werden (sie wird vielleicht an einem anderen Arbeitsplatz exklusiv "
         "benutzt oder neu indiziert). Der Beleg wurde nicht nummeriert und nicht gedruckt.";
}

Counter documentCounter(const std::string& typ) {
  const std::string t = firstChar(typ);
  if (t == "A") return Counter::ANNR;
  if (t == "G") return Counter::GUNR;
  return Counter::RENR;
}

std::string exhaustedMessage(Counter c) {
  const char* what = "Belegnummern";
  switch (c) {
    case Counter::RENR:
      what = "Rechnungsnummern";
      break;
    case Counter::GUNR:
      what = "Gutschriftsnummern";
      break;
    case Counter::ANNR:
      what = "Angebotsnummern";
      break;
    case Counter::LSNR:
      what = "Lieferscheinnummern";
      break;
    case Counter::AUNR:
      what = "Auftragsnummern";
      break;
  }
  return std::string("Keine ") + what +
         " mehr verfügbar: der Nummernkreis dieses Jahres ist erschöpft. "
         "Der Beleg wurde nicht gedruckt.";
}

NumberingResult numberingStep(const Context& ctx, dbf::Table& ako, data::DBKND& knd, bool final, bool deliveryNote) {
  NumberingResult r;
  const std::string typ = ako.getString("TYP");
  r.counter = deliveryNote ? Counter::LSNR : documentCounter(typ);
  const char* numberField = deliveryNote ? "LSNR" : "TYPNR";
  const char* dateField = deliveryNote ? "LSDATUM" : "TYPDATUM";
  const bool posting = !deliveryNote && postsSales(r.counter);

  auto stored = [&] { return static_cast<uint32_t>(ako.getNumber(numberField)); };
  if (stored() != 0) {
    r.number = stored();
    r.date = ako.getDate(dateField);
    if (posting) completePending(ctx, ako, knd, r);
    // A note a process killed right after storing the number left behind: the counter took the
    // number before the order did, so the note holds nothing back any more.
    Journal probe(ctx, false);
    if (probe.ok() && probe.find('N', static_cast<uint32_t>(ako.getNumber("AUFTRAG")), detail::drawCode(r.counter)))
      probe.remove().ignoreError();
    return r;
  }
  r.date = ctx.today();
  if (!final) return r;

  OrderLock lock(ako);
  if (!lock.take()) {
    r.outcome = NumberingResult::Outcome::kLocked;
    return r;
  }
  // The lock re-read the record: a workstation that numbered it between our look and our lock
  // has printed and posted it already.
  if (stored() != 0) {
    r.outcome = NumberingResult::Outcome::kTaken;
    return r;
  }

  // Everything the posting needs is opened before a number is drawn: a number drawn for a document
  // that then cannot be posted would stand without postings.
  const auto auftrag = static_cast<uint32_t>(ako.getNumber("AUFTRAG"));
  const uint32_t code = detail::drawCode(r.counter);
  uint32_t number = 0;
  bool pendingBegin = false;
  {
    // A process that died after noting the number but before the order stored it left it in the
    // journal: it is this order's, and is used instead of a new one, with its date and so the
    // sales table of its year.
    Journal probe(ctx, false);
    const bool noted = probe.ok() && probe.find('N', auftrag, code);
    if ((!probe.ok() && probe.present()) || !probe.readStatus().ok()) {
      // Without knowing whether a number is pending, drawing one could hand out a second.
      r.outcome = NumberingResult::Outcome::kUnavailable;
      r.error = probe.readStatus();
      r.message = unavailableMessage(kJournal);
      return r;
    }
    if (noted) {
      number = static_cast<uint32_t>(probe.t().getNumber("TYPNR"));
      r.date = probe.t().getDate("DATUM");
    }
    if (posting) {
      pendingBegin = probe.ok() && probe.find('B', auftrag);
      if (!probe.readStatus().ok()) {
        r.outcome = NumberingResult::Outcome::kUnavailable;
        r.error = probe.readStatus();
        r.message = unavailableMessage(kJournal);
        return r;
      }
      if (pendingBegin && number == 0 && probe.t().getNumber("TYPNR") != 0) {
        number = static_cast<uint32_t>(probe.t().getNumber("TYPNR"));
        r.date = probe.t().getDate("DATUM");
      }
    }
  }
  std::optional<PostingTables> pt;
  std::optional<Journal> own;
  if (posting) {
    pt.emplace(ctx, r.date.year());
    if (auto [table, s] = pt->problem(knd, r.date.year()); !table.empty()) {
      r.outcome = NumberingResult::Outcome::kUnavailable;
      r.error = s;
      r.message = unavailableMessage(table);
      return r;
    }
  } else {
    own.emplace(ctx, true);
    if (!own->ok()) {
      r.outcome = NumberingResult::Outcome::kUnavailable;
      r.error = own->status();
      r.message = unavailableMessage(kJournal);
      return r;
    }
  }
  Journal& journal = posting ? pt->journal : *own;
  if (number != 0) {
    // The counter may never have taken the noted number; it does before the order stores it.
    if (auto s = detail::completeNotedNumber(ctx, r.counter, number); !s.ok()) {
      r.outcome = NumberingResult::Outcome::kFailed;
      r.error = s;
      return r;
    }
  }

  if (number == 0) {
    number = GETNEXTNUMMER(ctx, r.counter, &r.error, [&](uint32_t n) {
      return journal.add({{"SATZ", Value(std::string("N"))},
                          {"AUFTRAG", Value(auftrag)},
                          {"TYPNR", Value(n)},
                          {"NR", Value(code)},
                          {"DATUM", Value(r.date)}});
    });
    if (number == 0) {
      r.outcome = r.error.ok() ? NumberingResult::Outcome::kExhausted : NumberingResult::Outcome::kFailed;
      return r;
    }
    written();
  }
  Document doc;
  if (posting) {
    doc = documentOf(ako, number, r.date);
    if (!pendingBegin) {
      if (auto s = journal.add({{"SATZ", Value(std::string("B"))},
                                {"AUFTRAG", Value(doc.auftrag)},
                                {"TYPNR", Value(number)},
                                {"NR", Value(doc.kndnr)},
                                {"DATUM", Value(r.date)}});
          !s.ok()) {
        r.outcome = NumberingResult::Outcome::kFailed;
        r.error = s;
        return r;
      }
    }
  }
  dbf::Status s = ako.put(numberField, Value(number));
  if (s.ok()) s = ako.put(dateField, Value(r.date));
  // Written at once: an order whose number is only in memory would be posted again after a crash.
  if (s.ok()) s = ako.commit();
  if (!s.ok()) {
    r.outcome = NumberingResult::Outcome::kFailed;
    r.error = s;
    return r;
  }
  written();
  // The order holds its number now; the note has done its work. One left behind by a failure here
  // names a number that is issued anyway and is cleared by the next print.
  if (journal.find('N', auftrag, code)) journal.remove().ignoreError();
  lock.keep();
  r.number = number;
  if (posting) {
    s = post(ctx, *pt, knd, doc);
    // The document is numbered; a posting that broke off is completed by the next print.
    if (!s.ok()) r.error = s;
  }
  return r;
}

dbf::Status DOAUFTRAGSAVE(const Context& ctx, dbf::Table& ako, data::DBKND& knd, uint32_t number, uint32_t kndnr,
                          uint32_t auftrag, const std::string& typ) {
  const dbf::Date today = ctx.today();
  PostingTables pt(ctx, today.year());
  if (auto [table, s] = pt.problem(knd, today.year()); !table.empty()) return s;
  Document d = documentOf(ako, number, today);
  d.kndnr = kndnr;
  d.auftrag = auftrag;
  d.typ = typ;
  const bool begun = pt.journal.find('B', auftrag);
  if (!pt.journal.readStatus().ok()) return pt.journal.readStatus();
  if (!begun) {
    if (auto s = pt.journal.add({{"SATZ", Value(std::string("B"))},
                                 {"AUFTRAG", Value(auftrag)},
                                 {"TYPNR", Value(number)},
                                 {"NR", Value(kndnr)},
                                 {"DATUM", Value(today)}});
        !s.ok()) {
      return s;
    }
  }
  return post(ctx, pt, knd, d);
}

std::pair<std::string, base::Status> unavailableForNumbering(const Context& ctx, int year) {
  {
    data::DBKRS krs(ctx.env);
    if (!krs.ok()) return {"KRS", krs.status()};
  }
  data::DBKND knd(ctx.env);
  PostingTables tables(ctx, year);
  return tables.problem(knd, year);
}

}  // namespace zentor::logic
