#include "logic/open_items.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "base/format.h"
#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/filesystem.h"
#include "logic/dunning.h"
#include "logic/money.h"
#include "logic/valuation.h"
#include "os/inifile.h"
#include "os/process.h"

// How a booking survives a process that dies half-way
// ---------------------------------------------------
// A payment that settles an invoice within its discount period is two records: the money and the
// cash discount. Both carry the booking's number (ZAHLNR) and the count of its records (TEILE),
// and a booking counts only when all its records are there. A process killed between the two
// leaves one record of two, which every reader passes over (the old state), and the next booking
// under the lock removes. Deleting a booking removes its first record first, which makes the rest
// count for nothing at once. Every write happens under the booking lock (a byte lock of
// OPZAHL.LCK), so the one holding it knows that an incomplete booking is a dead one, and the check
// of a bank reference and the booking it guards cannot be split by another station.

namespace zentor::logic {

struct OpenItemReader::Tables {
  std::unique_ptr<data::DBAKO> orders;
  std::unique_ptr<data::DBAKOREF> references;
  std::unique_ptr<data::DBOPVERR> setOffs;
  std::unique_ptr<data::DBAPO> positions;
  std::unique_ptr<data::DBKND> customers;
  std::unique_ptr<data::DBOPZAHL> payments;
};

namespace {

using Kept = OpenItemReader::Tables;

// A table for one read, read-only: a reader's, kept open (opened again when it is not open), or
// one of its own, closed after the read.
template <class T>
class TableFor {
 public:
  TableFor(const Context& ctx, std::unique_ptr<T>* kept) {
    if (kept) {
      if (!*kept || !(*kept)->ok()) *kept = std::make_unique<T>(ctx.env, true, true);
      t_ = kept->get();
    } else {
      own_ = std::make_unique<T>(ctx.env, true, true);
      t_ = own_.get();
    }
  }
  ~TableFor() {
    if (own_) own_->close().ignoreError();  // only read
  }
  TableFor(const TableFor&) = delete;
  TableFor& operator=(const TableFor&) = delete;
  T& operator*() { return *t_; }

 private:
  std::unique_ptr<T> own_;
  T* t_ = nullptr;
};

constexpr const char* kPayments = "OPZAHL";
constexpr const char* kSetOffs = "OPVERR";
constexpr const char* kIniSection = "OFFENEPOSTEN";
constexpr const char* kIniWriteOff = "Ausbuchungsgrenze";
constexpr int64_t kDefaultWriteOffCents = 5;
constexpr int64_t kMaxAmountCents = 99999999999;  // BETRAG N 12,2
constexpr size_t kBankRefWidth = 120;
constexpr auto kBookingLockWait = std::chrono::seconds(10);

// Test hook for the crash tests: ZENTOR_KILL_AFTER_PAYMENT_WRITE=k kills the process right after
// the k-th record a booking writes, as a power cut would.
void written() {
  static int count = 0;
  const char* limit = std::getenv("ZENTOR_KILL_AFTER_PAYMENT_WRITE");
  if (limit == nullptr || *limit == '\0') return;
  if (++count == std::atoi(limit)) os::killThisProcess();
}

std::string orderKey(uint32_t auftrag) { return dbf::dbaseStr(auftrag, 8); }

std::string trimmed(const std::string& s) { return std::string(base::trim(s, base::kBlank)); }

std::string euro(int64_t cents) { return base::formatNumber(fromCents(cents), 2, true); }

// Who booked: the workstation's user as the system names it.
std::string stationUser() {
  for (const char* var : {"USERNAME", "USER", "LOGNAME"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return std::string(v).substr(0, 20);
  }
  return {};
}

std::string timeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char buf[16];
  std::strftime(buf, sizeof buf, "%H:%M:%S", &local);
  return buf;
}

char kindCode(PaymentKind k) {
  switch (k) {
    case PaymentKind::Bank:
      return 'B';
    case PaymentKind::Kasse:
      return 'K';
    case PaymentKind::Skonto:
      return 'S';
    case PaymentKind::Ausbuchung:
      return 'A';
  }
  return 'B';
}

std::optional<PaymentKind> kindOfCode(const std::string& code) {
  if (code == "B") return PaymentKind::Bank;
  if (code == "K") return PaymentKind::Kasse;
  if (code == "S") return PaymentKind::Skonto;
  if (code == "A") return PaymentKind::Ausbuchung;
  return std::nullopt;
}

// A bank reference longer than its field keeps its start and a digest of the whole, so that two
// long references differing only at their end stay two.
std::string storedBankRef(const std::string& ref) {
  if (ref.size() <= kBankRefWidth) return ref;
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const char ch : ref) {
    const auto c = static_cast<unsigned char>(ch);
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  char digest[20];
  std::snprintf(digest, sizeof digest, "#%016llx", static_cast<unsigned long long>(h));
  return ref.substr(0, kBankRefWidth - 17) + digest;
}

base::Status userError(std::string text) { return base::Status::InvalidArgument(std::move(text)); }

// Our own tables are made with the company; one that is missing is a company that cannot say
// what was paid, never one where nothing was.
base::Status requireTable(const Context& ctx, const char* table) {
  if (data::findFileIn(ctx.env.session->fs(), ctx.env.dataDir, std::string(table) + ".DBF").empty()) {
    return base::Status::NotFound(std::string(table) + ": table missing in " + ctx.env.dataDir);
  }
  return base::Status::OK();
}

std::optional<std::pair<bool, uint32_t>> parseDocument(std::string_view text) {
  std::string t(base::trim(text, base::kBlank));
  bool credit = false;
  if (!t.empty() && (t[0] == 'G' || t[0] == 'g')) {
    credit = true;
    t.erase(0, 1);
  }
  if (t.empty() || t.size() > 8 || t.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const auto n = static_cast<uint32_t>(std::stoul(t));
  if (n == 0) return std::nullopt;
  return std::make_pair(credit, n);
}

struct Order {
  uint32_t auftrag = 0;
  uint32_t kndnr = 0;
  uint32_t typnr = 0;
  bool credit = false;
  dbf::Date date;
  std::string ntobto;
  double mwst = 0;
  std::string zuname;  // AKO.ZUNAME, for a customer that is gone
  int64_t sumCents = 0;
};

struct Customer {
  std::string name;
  std::string ziel;
};

struct Group {
  int teile = 0;
  std::vector<uint32_t> recnos;
  std::vector<Payment> payments;
};

// Everything the items are worked out from.
struct World {
  std::map<uint32_t, Order> orders;  // numbered invoices and credit notes by AUFTRAG
  std::map<uint32_t, Customer> customers;
  std::map<int64_t, Group> groups;      // the bookings by ZAHLNR, complete or not
  std::map<uint32_t, uint32_t> refs;    // credit note's AUFTRAG -> invoice number (AKOREF)
  std::map<uint32_t, uint32_t> byHand;  // the same chosen by hand (OPVERR); 0: none
  struct Mark {
    int level = 0;
    bool blocked = false;
  };
  std::map<std::string, Mark> marks;   // the dunning marks by document
  std::set<int64_t> blockedCustomers;  // customers kept out of dunning as a whole

  bool complete(const Group& g) const { return g.teile > 0 && g.recnos.size() == static_cast<size_t>(g.teile); }
};

// The order at the table's record when it is an item (numbered, no quotation, not deleted).
std::optional<Order> orderAt(const dbf::Table& t) {
  if (t.deleted()) return std::nullopt;
  const auto typnr = static_cast<uint32_t>(t.getNumber("TYPNR"));
  const std::string typ = t.getString("TYP");
  if (typnr == 0 || typ.starts_with('A')) return std::nullopt;
  Order o;
  o.auftrag = static_cast<uint32_t>(t.getNumber("AUFTRAG"));
  o.kndnr = static_cast<uint32_t>(t.getNumber("KNDNR"));
  o.typnr = typnr;
  o.credit = typ.starts_with('G');
  o.date = t.getDate("TYPDATUM");
  o.ntobto = t.getString("NTOBTO");
  o.mwst = t.getNumber("MWST");
  o.zuname = trimmed(t.getString("ZUNAME"));
  return o;
}

base::Status readOrders(const Context& ctx, World& w) {
  data::DBAKO ako(ctx.env, true, true);
  if (!ako.ok()) return data::aboutTable("AKO", ako.status());
  ako->setReadAhead(64 * 1024);
  base::Status s = ako->selectTag("");
  if (s.ok()) {
    s = ako->eval([&](dbf::Table& t) {
      if (auto o = orderAt(t)) w.orders[o->auftrag] = *o;
      return true;
    });
  }
  ako.close().ignoreError();  // only read
  return s.ok() ? s : data::aboutTable("AKO", s);
}

uint32_t targetOf(const World& w, uint32_t creditAuftrag);

// What the items of one order or one document are worked out from: the order or the document,
// the invoices it is or is set against, and every credit note set against those. `w` holds the
// links already.
struct Seed {
  uint32_t auftrag = 0;                               // an order, or
  std::optional<std::pair<bool, uint32_t>> document;  // a document: credit note?, number
};

// The orders a seeded world needs, each sought in an index instead of the whole order table read
// (a window asks for the item of its current order at every move). *sought false, nothing read,
// when the table has no usable index: the caller then reads all.
base::Status readOrdersAround(const Context& ctx, World& w, const Seed& seed, bool* sought, Kept* kept) {
  *sought = false;
  TableFor<data::DBAKO> use(ctx, kept ? &kept->orders : nullptr);
  data::DBAKO& ako = *use;
  if (!ako.ok()) return data::aboutTable("AKO", ako.status());
  if (!ako.indexStatus().ok()) return base::Status::OK();
  std::set<uint32_t> invoices;
  auto note = [&](const Order& o) {
    w.orders[o.auftrag] = o;
    if (!o.credit) {
      invoices.insert(o.typnr);
    } else if (const uint32_t renr = targetOf(w, o.auftrag); renr != 0) {
      invoices.insert(renr);
    }
  };
  // Every order with the document number `typnr`, of the kind `credit` names (any with nullopt).
  auto byNumber = [&](uint32_t typnr, std::optional<bool> credit, const std::function<void(const Order&)>& take) {
    base::Status s = ako->selectTag("TYPNR");
    if (s.ok()) s = ako->seek(dbf::dbaseStr(typnr, 8), false);
    const bool any = s.ok() && ako->found();
    while (s.ok() && any && !ako->eof() && static_cast<uint32_t>(ako->getNumber("TYPNR")) == typnr) {
      if (auto o = orderAt(ako.table()); o && (!credit || o->credit == *credit)) take(*o);
      s = ako->skip(1);
    }
    return s;
  };
  auto byOrder = [&](uint32_t auftrag) -> base::Result<std::optional<Order>> {
    base::Status s = ako->selectTag("AUFTRAG");
    if (s.ok()) s = ako->seek(dbf::dbaseStr(auftrag, 8), false);
    if (!s.ok()) return s;
    if (!ako->found()) return std::optional<Order>();
    return orderAt(ako.table());
  };
  base::Status s;
  if (seed.document) {
    s = byNumber(seed.document->second, seed.document->first, note);
  } else {
    auto o = byOrder(seed.auftrag);
    if (!o.ok()) s = o.status();
    if (s.ok() && o.value()) note(*o.value());
  }
  for (auto it = invoices.begin(); s.ok() && it != invoices.end(); ++it)
    s = byNumber(*it, false, [&](const Order& o) { w.orders[o.auftrag] = o; });
  // The credit notes set against those invoices, by hand or by their reference.
  std::set<uint32_t> credits;
  for (const auto& [auftrag, renr] : w.byHand) credits.insert(auftrag);
  for (const auto& [auftrag, renr] : w.refs) credits.insert(auftrag);
  for (auto it = credits.begin(); s.ok() && it != credits.end(); ++it) {
    if (!invoices.contains(targetOf(w, *it)) || w.orders.contains(*it)) continue;
    auto o = byOrder(*it);
    if (!o.ok()) s = o.status();
    if (s.ok() && o.value() && o.value()->credit) w.orders[*it] = *o.value();
  }
  if (!s.ok()) return data::aboutTable("AKO", s);
  *sought = true;
  return base::Status::OK();
}

// The position values of the orders of the world: the whole table in one pass, or, for a few
// orders, each order's positions sought in its index.
base::Status sumPositions(const Context& ctx, World& w, bool few, Kept* kept = nullptr) {
  // A kept table never reads ahead: what it buffered would be stale at the next move.
  TableFor<data::DBAPO> use(ctx, kept && few ? &kept->positions : nullptr);
  data::DBAPO& apo = *use;
  if (!apo.ok()) return data::aboutTable("APO", apo.status());
  base::Status s;
  auto add = [&](dbf::Table& t, Order& o) {
    o.sumCents += apoWertCents(t.getNumber("MENGE"), t.getNumber("VKP"), t.getNumber("RABATT"));
  };
  if (few) {
    if (!apo.indexStatus().ok()) s = apo.indexStatus();
    if (s.ok()) s = apo->selectTag("AUFTRAG");
    for (auto it = w.orders.begin(); s.ok() && it != w.orders.end(); ++it) {
      s = apo->seek(orderKey(it->first), true);
      while (s.ok() && !apo->eof() && static_cast<uint32_t>(apo->getNumber("AUFTRAG")) == it->first) {
        if (!apo->deleted()) add(apo.table(), it->second);
        s = apo->skip(1);
      }
    }
  } else {
    apo->setReadAhead(64 * 1024);
    s = apo->selectTag("");
    if (s.ok()) {
      s = apo->eval([&](dbf::Table& t) {
        if (t.deleted()) return true;
        auto it = w.orders.find(static_cast<uint32_t>(t.getNumber("AUFTRAG")));
        if (it != w.orders.end()) add(t, it->second);
        return true;
      });
    }
  }
  return s.ok() ? s : data::aboutTable("APO", s);
}

// The names and terms of the customers of the world's orders: the whole table in one pass, or,
// for a few, each sought in its index.
base::Status readCustomers(const Context& ctx, World& w, bool few, Kept* kept = nullptr) {
  TableFor<data::DBKND> use(ctx, kept && few ? &kept->customers : nullptr);
  data::DBKND& knd = *use;
  if (!knd.ok()) return data::aboutTable("KND", knd.status());
  std::set<uint32_t> wanted;
  for (const auto& [auftrag, o] : w.orders) wanted.insert(o.kndnr);
  auto take = [&](const dbf::Table& t) {
    std::string name = trimmed(t.getString("VORNAME"));
    const std::string zuname = trimmed(t.getString("ZUNAME"));
    name = name.empty() ? zuname : name + " " + zuname;
    w.customers[static_cast<uint32_t>(t.getNumber("KNDNR"))] = {name, trimmed(t.getString("ZIEL"))};
  };
  base::Status s;
  if (few) {
    if (!knd.indexStatus().ok()) s = knd.indexStatus();
    if (s.ok()) s = knd->selectTag("KNDNR");
    for (auto it = wanted.begin(); s.ok() && it != wanted.end(); ++it) {
      s = knd->seek(dbf::dbaseStr(*it, 5), false);
      if (s.ok() && knd->found() && !knd->deleted()) take(knd.table());
    }
  } else {
    knd->setReadAhead(64 * 1024);
    s = knd->selectTag("");
    if (s.ok()) {
      s = knd->eval([&](dbf::Table& t) {
        if (!t.deleted() && wanted.contains(static_cast<uint32_t>(t.getNumber("KNDNR")))) take(t);
        return true;
      });
    }
  }
  return s.ok() ? s : data::aboutTable("KND", s);
}

// The payments; `t` open on OPZAHL.
base::Status readPaymentsFrom(dbf::Table& t, World& w) {
  w.groups.clear();
  return t.eval([&](dbf::Table& r) {
    if (r.deleted()) return true;
    Payment p;
    p.id = static_cast<int64_t>(r.getNumber("ZAHLNR"));
    Group& g = w.groups[p.id];
    g.recnos.push_back(r.recno());
    const int teile = static_cast<int>(r.getNumber("TEILE"));
    // Records of one booking that disagree on their count are no booking either.
    g.teile = g.recnos.size() == 1 ? teile : (g.teile == teile ? teile : -1);
    const std::optional<PaymentKind> kind = kindOfCode(trimmed(r.getString("ART")));
    if (!kind || p.id == 0) g.teile = -1;
    p.kind = kind.value_or(PaymentKind::Bank);
    p.order = static_cast<int64_t>(r.getNumber("AUFTRAG"));
    p.document = trimmed(r.getString("BELEG"));
    p.date = r.getDate("DATUM");
    p.amountCents = toCents(r.getNumber("BETRAG"));
    p.note = trimmed(r.getString("NOTIZ"));
    p.bankRef = trimmed(r.getString("BANKREF"));
    p.enteredBy = trimmed(r.getString("WER"));
    p.enteredOn = r.getDate("ERFDATUM");
    p.enteredAt = trimmed(r.getString("ERFZEIT"));
    g.payments.push_back(std::move(p));
    return true;
  });
}

base::Status readPayments(const Context& ctx, World& w, Kept* kept = nullptr) {
  if (base::Status s = requireTable(ctx, kPayments); !s.ok()) return s;
  TableFor<data::DBOPZAHL> use(ctx, kept ? &kept->payments : nullptr);
  data::DBOPZAHL& t = *use;
  if (!t.ok()) return data::aboutTable(kPayments, t.status());
  if (!kept) t->setReadAhead(64 * 1024);  // a kept table's buffer would be stale at the next read
  if (base::Status s = t->selectTag(""); !s.ok()) return data::aboutTable(kPayments, s);
  const base::Status s = readPaymentsFrom(t.table(), w);
  return s.ok() ? s : data::aboutTable(kPayments, s);
}

base::Status readLinks(const Context& ctx, World& w, Kept* kept = nullptr) {
  auto take = [&](dbf::Table& t, bool byHand) {
    return t.eval([&](dbf::Table& r) {
      if (r.deleted()) return true;
      const auto auftrag = static_cast<uint32_t>(r.getNumber("AUFTRAG"));
      const auto renr = static_cast<uint32_t>(r.getNumber("RENR"));
      if (byHand) {
        w.byHand[auftrag] = renr;
      } else if (renr != 0) {
        w.refs[auftrag] = renr;
      }
      return true;
    });
  };
  {
    // The invoice references come into being with their first use, as everywhere else.
    TableFor<data::DBAKOREF> use(ctx, kept ? &kept->references : nullptr);
    data::DBAKOREF& t = *use;
    if (!t.ok()) return data::aboutTable("AKOREF", t.status());
    if (const base::Status s = take(t.table(), false); !s.ok()) return data::aboutTable("AKOREF", s);
  }
  if (base::Status s = requireTable(ctx, kSetOffs); !s.ok()) return s;
  TableFor<data::DBOPVERR> use(ctx, kept ? &kept->setOffs : nullptr);
  data::DBOPVERR& t = *use;
  if (!t.ok()) return data::aboutTable(kSetOffs, t.status());
  if (const base::Status s = take(t.table(), true); !s.ok()) return data::aboutTable(kSetOffs, s);
  return base::Status::OK();
}

// The invoice a credit note is set against: chosen by hand, else its invoice reference; 0: none.
uint32_t targetOf(const World& w, uint32_t creditAuftrag) {
  if (auto hand = w.byHand.find(creditAuftrag); hand != w.byHand.end()) return hand->second;
  if (auto ref = w.refs.find(creditAuftrag); ref != w.refs.end()) return ref->second;
  return 0;
}

// Reads what the items are worked out from. With `wanted`, only the items it names and those
// their amounts depend on (a credit note's invoice, the credit notes set against an invoice).
base::Result<World> readWorld(const Context& ctx, bool withPayments = true,
                              const std::function<bool(const Order&)>& wanted = {},
                              const std::optional<Seed>& seed = std::nullopt, Kept* kept = nullptr) {
  if (!ctx.env.session) return base::Status::InvalidArgument("no table session");
  World w;
  if (base::Status s = readLinks(ctx, w, kept); !s.ok()) return s;
  bool sought = false;
  if (seed && wanted) {
    if (base::Status s = readOrdersAround(ctx, w, *seed, &sought, kept); !s.ok()) return s;
  }
  if (!sought) {
    if (base::Status s = readOrders(ctx, w); !s.ok()) return s;
  }
  if (wanted) {
    std::set<uint32_t> keep, invoices;
    for (const auto& [auftrag, o] : w.orders) {
      if (!wanted(o)) continue;
      keep.insert(auftrag);
      if (!o.credit) invoices.insert(o.typnr);
      if (o.credit) {
        if (const uint32_t renr = targetOf(w, auftrag); renr != 0) invoices.insert(renr);
      }
    }
    for (const auto& [auftrag, o] : w.orders) {
      if (!o.credit && invoices.contains(o.typnr)) keep.insert(auftrag);
      if (o.credit && invoices.contains(targetOf(w, auftrag))) keep.insert(auftrag);
    }
    std::erase_if(w.orders, [&](const auto& entry) { return !keep.contains(entry.first); });
  }
  if (base::Status s = sumPositions(ctx, w, static_cast<bool>(wanted), kept); !s.ok()) return s;
  if (base::Status s = readCustomers(ctx, w, static_cast<bool>(wanted), kept); !s.ok()) return s;
  if (withPayments) {
    if (base::Status s = readPayments(ctx, w, kept); !s.ok()) return s;
  }
  // The dunning levels and blocks. Unreadable, they fail the open items like any other table: an
  // item shown as never reminded could be reminded again at the first level.
  auto marks = readDunningMarks(ctx);
  if (!marks.ok()) return marks.status();
  for (const auto& [document, mark] : marks.value()) w.marks[document] = {mark.level, mark.blocked};
  auto blocks = readDunningBlocks(ctx);
  if (!blocks.ok()) return blocks.status();
  w.blockedCustomers = blocks.value().customers;
  return w;
}

void decideState(OpenItem& it, dbf::Date asOf) {
  it.openCents = it.grossCents - it.paidCents;
  const bool settled = it.openCents == 0 || (it.grossCents >= 0 ? it.openCents < 0 : it.openCents > 0);
  const bool overdue = !settled && !it.creditNote && !it.due.empty() && asOf > it.due;
  it.daysOverdue = overdue ? asOf.julian() - it.due.julian() : 0;
  if (settled) {
    it.state = OpenItemState::Bezahlt;
  } else if (!it.creditNote && it.dunningLevel > 0) {
    it.state = OpenItemState::Gemahnt;
  } else if (overdue) {
    it.state = OpenItemState::Ueberfaellig;
  } else if (it.paidCents != 0) {
    it.state = OpenItemState::Teilbezahlt;
  } else {
    it.state = OpenItemState::Offen;
  }
}

// Every item of the world as of `asOf`, by AUFTRAG.
std::map<uint32_t, OpenItem> workOut(const World& w, dbf::Date asOf) {
  std::map<uint32_t, OpenItem> items;
  for (const auto& [auftrag, o] : w.orders) {
    if (o.date.empty() || o.date > asOf) continue;
    OpenItem it;
    it.document = documentText(o.credit, o.typnr);
    it.order = o.auftrag;
    it.creditNote = o.credit;
    it.number = o.typnr;
    it.customer = o.kndnr;
    it.date = o.date;
    const auto c = w.customers.find(o.kndnr);
    it.customerName = c != w.customers.end() ? c->second.name : o.zuname;
    const int64_t gross = toCents(orderTotalsFromSum(o.sumCents, o.ntobto, o.mwst).gross);
    it.grossCents = o.credit ? -gross : gross;
    it.due = o.date;
    // A credit note carries no terms: what the company owes on it is due at once.
    if (!o.credit && c != w.customers.end()) {
      const PaymentTerms terms = paymentTerms(c->second.ziel);
      it.due = o.date.addDays(terms.netDays);
      if (terms.discountPercentTimes100 > 0) {
        it.discountPercentTimes100 = terms.discountPercentTimes100;
        it.discountUntil = o.date.addDays(terms.discountDays);
      }
    }
    items[auftrag] = it;
  }
  for (const auto& [id, g] : w.groups) {
    if (!w.complete(g)) continue;
    for (const Payment& p : g.payments) {
      // Order and document both: a payment never moves to another document that came to carry
      // its order number.
      auto it = items.find(static_cast<uint32_t>(p.order));
      if (it != items.end() && it->second.document == p.document && !p.date.empty() && p.date <= asOf)
        it->second.paidCents += p.amountCents;
    }
  }
  // Credit notes pay off their invoices in the order of their numbers.
  std::vector<OpenItem*> credits;
  for (auto& [auftrag, it] : items)
    if (it.creditNote) credits.push_back(&it);
  std::sort(credits.begin(), credits.end(), [](const OpenItem* a, const OpenItem* b) { return a->number < b->number; });
  for (OpenItem* credit : credits) {
    const auto auftrag = static_cast<uint32_t>(credit->order);
    const uint32_t renr = targetOf(w, auftrag);
    if (renr == 0) continue;
    OpenItem* invoice = nullptr;
    for (auto& [a, it] : items) {
      if (!it.creditNote && it.number == renr && it.customer == credit->customer) {
        invoice = &it;
        break;
      }
    }
    if (invoice == nullptr) continue;
    credit->setAgainst = invoice->document;
    const int64_t creditLeft = -(credit->grossCents - credit->paidCents);
    const int64_t invoiceOpen = invoice->grossCents - invoice->paidCents;
    const int64_t applied = std::min(creditLeft, invoiceOpen);
    if (applied <= 0) continue;
    invoice->paidCents += applied;
    invoice->creditCents += applied;
    credit->paidCents -= applied;
    credit->creditCents -= applied;
  }
  for (auto& [auftrag, it] : items) {
    if (auto mark = w.marks.find(it.document); mark != w.marks.end()) {
      it.dunningLevel = mark->second.level;
      it.dunningBlocked = mark->second.blocked;
    }
    if (w.blockedCustomers.contains(it.customer)) it.dunningBlocked = true;
    decideState(it, asOf);  // "gemahnt" comes from dunningLevel > 0 alone
  }
  return items;
}

// Whether an order is the invoice or credit note `document` names.
std::function<bool(const Order&)> documentIs(std::string_view document) {
  const auto parsed = parseDocument(document);
  return [parsed](const Order& o) { return parsed && o.credit == parsed->first && o.typnr == parsed->second; };
}

bool itemOrder(const OpenItem& a, const OpenItem& b) {
  if (a.customer != b.customer) return a.customer < b.customer;
  if (a.date != b.date) return a.date < b.date;
  if (a.creditNote != b.creditNote) return !a.creditNote;
  return a.number < b.number;
}

const OpenItem* itemOfDocument(const std::map<uint32_t, OpenItem>& items, std::string_view document) {
  const auto parsed = parseDocument(document);
  if (!parsed) return nullptr;
  for (const auto& [auftrag, it] : items)
    if (it.creditNote == parsed->first && it.number == parsed->second) return &it;
  return nullptr;
}

// The byte lock every booking and deletion is written under (see the top of this file).
class BookingLock {
 public:
  explicit BookingLock(const Context& ctx) {
    dbf::FileOpenOptions options;
    options.create = true;
    auto file = ctx.env.session->fs().open(ctx.env.dataDir + "OPZAHL.LCK", options);
    if (!file.ok()) {
      error_ = file.status();
      return;
    }
    file_ = std::move(file.value());
    const auto until = std::chrono::steady_clock::now() + kBookingLockWait;
    for (;;) {
      const base::Status s = file_->lock(0, 1, dbf::LockType::kExclusive, false);
      if (s.ok()) return;
      if (!s.isLocked()) {
        error_ = s;
        return;
      }
      if (std::chrono::steady_clock::now() >= until) {
        error_ = base::Status::Locked(
            "Die Zahlungen werden gerade an einem anderen Arbeitsplatz gebucht. Bitte versuchen Sie es gleich noch "
            "einmal.");
        return;
      }
      if (ctx.pendingEvents) ctx.pendingEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~BookingLock() {
    if (file_ && error_.ok()) file_->unlock(0, 1).ignoreError();  // closing releases it as well
  }
  BookingLock(const BookingLock&) = delete;
  BookingLock& operator=(const BookingLock&) = delete;
  const base::Status& error() const { return error_; }

 private:
  std::unique_ptr<dbf::File> file_;
  base::Status error_;
};

// Removes what dead bookings left (incomplete groups); only under the booking lock.
base::Status removeIncomplete(dbf::Table& t, World& w) {
  for (auto it = w.groups.begin(); it != w.groups.end();) {
    if (w.complete(it->second)) {
      ++it;
      continue;
    }
    for (uint32_t recno : it->second.recnos) {
      if (base::Status s = t.go(recno); !s.ok()) return s;
      if (base::Status s = t.tryLock(); !s.ok()) return s;
      base::Status s = t.deleteRecord();
      if (s.ok()) s = t.commit();
      t.unlock().ignoreError();  // deleted, or the error is on its way
      if (!s.ok()) return s;
    }
    it = w.groups.erase(it);
  }
  return base::Status::OK();
}

base::Status appendPayment(data::DBOPZAHL& t, const Payment& p, int teile) {
  if (!t.APPENDRECYCLE()) return base::Status::IoError(std::string("cannot append to ") + kPayments + ".DBF");
  const std::vector<std::pair<const char*, dbf::Value>> values = {
      {"ZAHLNR", dbf::Value(p.id)},
      {"TEILE", dbf::Value(teile)},
      {"AUFTRAG", dbf::Value(p.order)},
      {"BELEG", dbf::Value(p.document)},
      {"DATUM", dbf::Value(p.date)},
      {"BETRAG", dbf::Value(fromCents(p.amountCents))},
      {"ART", dbf::Value(std::string(1, kindCode(p.kind)))},
      {"NOTIZ", dbf::Value(p.note)},
      {"BANKREF", dbf::Value(p.bankRef)},
      {"WER", dbf::Value(p.enteredBy)},
      {"ERFDATUM", dbf::Value(p.enteredOn)},
      {"ERFZEIT", dbf::Value(p.enteredAt)},
  };
  base::Status s;
  for (const auto& [name, v] : values) {
    s = t->put(name, v);
    if (!s.ok()) break;
  }
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // written, or the error is on its way
  if (s.ok()) written();
  return s;
}

}  // namespace

std::string documentText(bool creditNote, uint32_t number) { return (creditNote ? "G" : "") + std::to_string(number); }

PaymentTerms paymentTerms(std::string_view ziel) {
  std::vector<std::string> parts(3);
  size_t part = 0;
  for (char ch : ziel) {
    if (ch == '/') {
      if (++part >= parts.size()) break;
    } else {
      parts[part] += ch;
    }
  }
  auto whole = [](const std::string& s) {
    const std::string t(base::trim(s, base::kBlank));
    if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(t);
  };
  PaymentTerms terms;
  const int first = whole(parts[0]);
  const int net = whole(parts[2]);
  terms.netDays = net != 0 ? net : first;
  const std::optional<double> percent = base::parseNumber(base::trim(parts[1], base::kBlank));
  if (percent && *percent > 0 && *percent < 100) {
    terms.discountPercentTimes100 = static_cast<int>(toScaled(*percent, 2));
    terms.discountDays = first;
  }
  return terms;
}

base::Result<std::vector<OpenItem>> listOpenItems(const Context& ctx, const OpenItemFilter& filter) {
  std::function<bool(const Order&)> wanted;
  if (filter.customer) wanted = [kndnr = *filter.customer](const Order& o) { return o.kndnr == kndnr; };
  auto world = readWorld(ctx, true, wanted);  // with the dunning marks
  if (!world.ok()) return world.status();
  const dbf::Date asOf = filter.asOf.empty() ? ctx.today() : filter.asOf;
  std::vector<OpenItem> out;
  for (auto& [auftrag, it] : workOut(world.value(), asOf)) {
    if (filter.customer && it.customer != *filter.customer) continue;
    if (!filter.includeSettled && it.openCents == 0) continue;
    if (filter.overdueOnly && it.daysOverdue <= 0) continue;
    out.push_back(std::move(it));
  }
  std::sort(out.begin(), out.end(), itemOrder);
  return out;
}

base::Result<OpenItem> findOpenItem(const Context& ctx, std::string_view document) {
  auto world = readWorld(ctx, true, documentIs(document), Seed{0, parseDocument(document)});
  if (!world.ok()) return world.status();
  const auto items = workOut(world.value(), ctx.today());
  const OpenItem* it = itemOfDocument(items, document);
  if (it == nullptr)
    return base::Status::NotFound("Es gibt keine Rechnung oder Gutschrift " + std::string(document) + ".");
  return *it;
}

base::Result<std::optional<OpenItem>> openItemOfOrder(const Context& ctx, uint32_t auftrag) {
  return OpenItemReader(ctx).itemOfOrder(auftrag);
}

OpenItemReader::OpenItemReader(const Context& ctx) : ctx_(ctx), tables_(std::make_unique<Tables>()) {}
OpenItemReader::~OpenItemReader() = default;

base::Result<std::optional<OpenItem>> OpenItemReader::itemOfOrder(uint32_t auftrag) {
  const Context& ctx = ctx_;
  auto world = readWorld(
      ctx, true, [auftrag](const Order& o) { return o.auftrag == auftrag; }, Seed{auftrag, {}}, tables_.get());
  if (!world.ok()) return world.status();
  const auto items = workOut(world.value(), ctx.today());
  const auto it = items.find(auftrag);
  if (it == items.end()) return std::optional<OpenItem>();
  return std::optional<OpenItem>(it->second);
}

base::Result<PaymentOutcome> bookPayment(const Context& ctx, const PaymentInput& in) {
  const auto parsed = parseDocument(in.document);
  if (!parsed) return userError("Bitte eine Rechnungs- oder Gutschriftsnummer angeben.");
  if (in.date.empty()) return userError("Bitte ein Zahlungsdatum eingeben.");
  if (in.date > ctx.today()) return userError("Das Zahlungsdatum liegt in der Zukunft.");
  if (in.amountCents > kMaxAmountCents) return userError("Der Betrag ist zu groß.");
  if (in.kind != PaymentKind::Ausbuchung && in.amountCents <= 0)
    return userError("Bitte einen Betrag größer als 0 eingeben.");
  if (in.amountCents < 0) return userError("Bitte einen Betrag größer als 0 eingeben.");

  // The orders are read before the lock, so the lock is held only for the payments.
  auto read = readWorld(ctx, false, documentIs(in.document), Seed{0, parsed});
  if (!read.ok()) return read.status();
  World& w = read.value();
  if (base::Status s = requireTable(ctx, kPayments); !s.ok()) return s;

  BookingLock lock(ctx);
  if (!lock.error().ok()) return lock.error();
  data::DBOPZAHL t(ctx.env);
  if (!t.ok()) return data::aboutTable(kPayments, t.status());
  if (base::Status s = t->selectTag(""); !s.ok()) return data::aboutTable(kPayments, s);
  if (base::Status s = readPaymentsFrom(t.table(), w); !s.ok()) return data::aboutTable(kPayments, s);
  if (base::Status s = removeIncomplete(t.table(), w); !s.ok()) return data::aboutTable(kPayments, s);

  const dbf::Date today = ctx.today();
  auto items = workOut(w, today);
  const OpenItem* found = itemOfDocument(items, in.document);
  if (found == nullptr) return userError("Es gibt keine Rechnung oder Gutschrift " + trimmed(in.document) + ".");
  const OpenItem item = *found;
  PaymentOutcome outcome;

  const std::string bankRef = storedBankRef(trimmed(in.bankRef));
  if (!bankRef.empty()) {
    for (const auto& [id, g] : w.groups) {
      for (const Payment& p : g.payments) {
        if (p.bankRef == bankRef) {
          outcome.alreadyBooked = true;
          outcome.item = item;
          return outcome;
        }
      }
    }
  }

  const int64_t sign = item.creditNote ? -1 : 1;
  const int64_t open = item.openCents * sign;  // in the item's direction
  int64_t amount = in.amountCents;
  int64_t discount = 0;
  if (in.kind == PaymentKind::Ausbuchung) {
    const int64_t limit = writeOffLimitCents(ctx);
    if (item.openCents == 0) return userError("Bei Beleg " + item.document + " ist nichts mehr offen.");
    if (std::llabs(item.openCents) > limit) {
      return userError("Der offene Rest von " + euro(std::llabs(item.openCents)) +
                       " EUR ist größer als die Ausbuchungsgrenze von " + euro(limit) +
                       " EUR (Firmendaten). Bitte buchen Sie ihn als Zahlung.");
    }
    if (amount != 0 && amount != open)
      return userError("Ausgebucht werden kann nur der offene Rest von " + euro(open) + " EUR.");
    amount = open;  // an overpayment's remainder is written off with its own sign
  } else if ((in.kind == PaymentKind::Bank || in.kind == PaymentKind::Kasse) && !item.creditNote &&
             item.discountPercentTimes100 > 0 && !item.discountUntil.empty() && in.date <= item.discountUntil &&
             open > 0 && amount < open) {
    const int64_t base = item.grossCents - item.creditCents;
    const auto allowed =
        static_cast<int64_t>(roundDiv(static_cast<Int128>(base) * item.discountPercentTimes100, 10000));
    if (amount >= open - allowed) discount = open - amount;
  }

  int64_t highest = 0;
  for (const auto& [id, g] : w.groups) highest = std::max(highest, id);
  Payment p;
  p.id = highest + 1;
  p.order = item.order;
  p.document = item.document;
  p.date = in.date;
  p.amountCents = amount * sign;
  p.kind = in.kind;
  p.note = in.note;
  p.bankRef = bankRef;
  p.enteredBy = stationUser();
  p.enteredOn = today;
  p.enteredAt = timeNow();
  const int teile = discount != 0 ? 2 : 1;
  if (base::Status s = appendPayment(t, p, teile); !s.ok()) return data::aboutTable(kPayments, s);
  Group& g = w.groups[p.id];
  g.teile = teile;
  g.recnos.push_back(t->recno());
  g.payments.push_back(p);
  if (discount != 0) {
    Payment d = p;
    d.amountCents = discount * sign;
    d.kind = PaymentKind::Skonto;
    d.note = "Skonto " +
             base::formatNumber(item.discountPercentTimes100 / 100.0, item.discountPercentTimes100 % 100 ? 2 : 0) +
             " %";
    d.bankRef.clear();
    if (base::Status s = appendPayment(t, d, teile); !s.ok()) return data::aboutTable(kPayments, s);
    g.recnos.push_back(t->recno());
    g.payments.push_back(d);
  }
  if (base::Status s = t.close(); !s.ok()) return data::aboutTable(kPayments, s);
  items = workOut(w, today);
  outcome.item = items.at(static_cast<uint32_t>(item.order));
  outcome.amountCents = amount;
  outcome.discountCents = discount;
  return outcome;
}

base::Result<std::vector<Payment>> listPayments(const Context& ctx, std::string_view document) {
  const auto parsed = parseDocument(document);
  World w;
  if (base::Status s = readPayments(ctx, w); !s.ok()) return s;
  std::vector<Payment> out;
  if (!parsed) return out;
  const std::string doc = documentText(parsed->first, parsed->second);
  for (const auto& [id, g] : w.groups) {
    if (!w.complete(g)) continue;
    for (const Payment& p : g.payments)
      if (p.document == doc) out.push_back(p);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Payment& a, const Payment& b) { return a.date != b.date ? a.date < b.date : a.id < b.id; });
  return out;
}

base::Result<std::map<std::string, std::string>> documentsOfBankRefs(const Context& ctx,
                                                                     const std::vector<std::string>& bankRefs) {
  World w;
  if (base::Status s = readPayments(ctx, w); !s.ok()) return s;
  std::map<std::string, std::string> byStored;
  for (const auto& [id, g] : w.groups) {
    if (!w.complete(g)) continue;
    for (const Payment& p : g.payments)
      if (!p.bankRef.empty()) byStored.emplace(p.bankRef, p.document);
  }
  std::map<std::string, std::string> out;
  for (const std::string& ref : bankRefs) {
    const std::string stored = storedBankRef(trimmed(ref));
    if (stored.empty()) continue;
    if (auto it = byStored.find(stored); it != byStored.end()) out.emplace(ref, it->second);
  }
  return out;
}

base::Status deletePayment(const Context& ctx, int64_t id) {
  if (base::Status s = requireTable(ctx, kPayments); !s.ok()) return s;
  BookingLock lock(ctx);
  if (!lock.error().ok()) return lock.error();
  data::DBOPZAHL t(ctx.env);
  if (!t.ok()) return data::aboutTable(kPayments, t.status());
  if (base::Status s = t->selectTag(""); !s.ok()) return data::aboutTable(kPayments, s);
  World w;
  if (base::Status s = readPaymentsFrom(t.table(), w); !s.ok()) return data::aboutTable(kPayments, s);
  const auto g = w.groups.find(id);
  if (g == w.groups.end() || !w.complete(g->second)) return base::Status::NotFound("Diese Zahlung gibt es nicht mehr.");
  // Its first record goes first: from then on the rest counts for nothing.
  g->second.teile = -1;
  if (base::Status s = removeIncomplete(t.table(), w); !s.ok()) return data::aboutTable(kPayments, s);
  const base::Status s = t.close();
  return s.ok() ? s : data::aboutTable(kPayments, s);
}

int64_t writeOffLimitCents(const Context& ctx) {
  if (ctx.ini == nullptr) return kDefaultWriteOffCents;
  const std::string text = ctx.ini->GETSTRING(kIniSection, kIniWriteOff);
  if (trimmed(text).empty()) return kDefaultWriteOffCents;
  const std::optional<double> v = base::parseNumber(text);
  if (!v || *v < 0) return kDefaultWriteOffCents;
  return toCents(*v);
}

bool setWriteOffLimitCents(const Context& ctx, int64_t cents) {
  if (ctx.ini == nullptr || cents < 0) return false;
  return ctx.ini->WRITESTRING(kIniSection, kIniWriteOff, base::formatNumber(fromCents(cents), 2));
}

base::Status setCreditNoteAgainst(const Context& ctx, std::string_view creditDocument,
                                  const std::optional<std::string>& invoiceDocument) {
  const auto byCredit = documentIs(creditDocument);
  const auto byInvoice = documentIs(invoiceDocument.value_or(std::string()));
  auto read = readWorld(ctx, false, [&](const Order& o) { return byCredit(o) || byInvoice(o); });
  if (!read.ok()) return read.status();
  const World& w = read.value();
  const auto credit = parseDocument(creditDocument);
  const Order* c = nullptr;
  for (const auto& [a, o] : w.orders)
    if (credit && credit->first && o.credit && o.typnr == credit->second) c = &o;
  if (c == nullptr) return userError("Es gibt keine Gutschrift " + trimmed(std::string(creditDocument)) + ".");
  uint32_t renr = 0;
  if (invoiceDocument && !trimmed(*invoiceDocument).empty()) {
    const auto inv = parseDocument(*invoiceDocument);
    const Order* r = nullptr;
    for (const auto& [a, o] : w.orders)
      if (inv && !inv->first && !o.credit && o.typnr == inv->second) r = &o;
    if (r == nullptr) return userError("Es gibt keine Rechnung " + trimmed(*invoiceDocument) + ".");
    if (r->kndnr != c->kndnr)
      return userError("Rechnung " + trimmed(*invoiceDocument) + " gehört zu einem anderen Kunden als die Gutschrift.");
    renr = r->typnr;
  }
  if (base::Status s = requireTable(ctx, kSetOffs); !s.ok()) return s;
  data::DBOPVERR t(ctx.env);
  if (!t.ok()) return data::aboutTable(kSetOffs, t.status());
  base::Status s = t->seek(orderKey(c->auftrag), false);
  if (!s.ok()) return data::aboutTable(kSetOffs, s);
  bool have = t->found();
  if (!have && !invoiceDocument) return t.close();
  if (have) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    dbf::Status why;
    if (!data::WAIT4LOCK(
            t, ctx.pendingEvents, [until] { return std::chrono::steady_clock::now() > until; }, &why)) {
      return !why.ok() ? data::aboutTable(kSetOffs, why)
                       : base::Status::Locked("Die Gutschrift wird gerade an einem anderen Arbeitsplatz verrechnet.");
    }
    if (s = t->skip(0); !s.ok()) return data::aboutTable(kSetOffs, s);
    have = !t->deleted();
  }
  if (!invoiceDocument) {
    if (have) s = t->deleteRecord();
  } else {
    if (!have) {
      if (!t.APPENDRECYCLE()) return base::Status::IoError(std::string("cannot append to ") + kSetOffs + ".DBF");
    }
    // One write: the record is recalled with its values or stays as it was.
    s = t->put("AUFTRAG", dbf::Value(c->auftrag));
    if (s.ok()) s = t->put("RENR", dbf::Value(renr));
    if (s.ok()) s = t->put("WER", dbf::Value(stationUser()));
    if (s.ok()) s = t->put("DATUM", dbf::Value(ctx.today()));
  }
  if (s.ok()) s = t->commit();
  t->unlock().ignoreError();  // written, or the error is on its way
  const base::Status closed = t.close();
  if (!s.ok()) return data::aboutTable(kSetOffs, s);
  return closed.ok() ? closed : data::aboutTable(kSetOffs, closed);
}

std::string stateText(const OpenItem& item) {
  switch (item.state) {
    case OpenItemState::Offen:
      return "offen";
    case OpenItemState::Teilbezahlt:
      return "teilbezahlt";
    case OpenItemState::Bezahlt:
      return "bezahlt";
    case OpenItemState::Ueberfaellig:
      return "überfällig";
    case OpenItemState::Gemahnt:
      return "gemahnt (Stufe " + std::to_string(item.dunningLevel) + ")";
  }
  return {};
}

std::string customerOpenItemsText(int64_t customer, const std::vector<OpenItem>& items) {
  if (items.empty()) return "Kunde " + std::to_string(customer) + " hat keine offenen Posten.";
  std::string text = "Offene Posten von Kunde " + std::to_string(customer) + ":\n";
  int64_t open = 0;
  for (const OpenItem& it : items) {
    text += (it.creditNote ? "Gutschrift " : "Rechnung ") + it.document + " vom " + base::formatDate(it.date);
    if (!it.creditNote) text += ", fällig " + base::formatDate(it.due);
    text += ": offen " + euro(it.openCents) + " EUR (" + stateText(it) + ")\n";
    open += it.openCents;
  }
  return text + "Summe offen: " + euro(open) + " EUR";
}

const char* paymentKindText(PaymentKind kind) {
  switch (kind) {
    case PaymentKind::Bank:
      return "Bank";
    case PaymentKind::Kasse:
      return "Kasse";
    case PaymentKind::Skonto:
      return "Skonto";
    case PaymentKind::Ausbuchung:
      return "Ausbuchung";
  }
  return "";
}

std::optional<PaymentKind> paymentKindOf(std::string_view text) {
  for (PaymentKind k : {PaymentKind::Bank, PaymentKind::Kasse, PaymentKind::Skonto, PaymentKind::Ausbuchung}) {
    if (base::equalsIgnoringCase(base::trim(text, base::kBlank), paymentKindText(k))) return k;
  }
  return std::nullopt;
}

base::Status createOpenItemTables(const data::Env& env) {
  if (!env.session) return base::Status::InvalidArgument("no table session");
  // The open items rest on the dunning tables as well: their levels and blocks are the items' state.
  for (const char* name : {kPayments, kSetOffs, "MAHNPOS", "MAHNNR", "MAHNSPER"}) {
    if (!data::findFileIn(env.session->fs(), env.dataDir, std::string(name) + ".DBF").empty()) continue;
    std::unique_ptr<data::CatalogueTable> t;
    const std::string n = name;
    if (n == kPayments) {
      t = std::make_unique<data::DBOPZAHL>(env);
    } else if (n == kSetOffs) {
      t = std::make_unique<data::DBOPVERR>(env);
    } else if (n == "MAHNPOS") {
      t = std::make_unique<data::DBMAHNPOS>(env);
    } else if (n == "MAHNNR") {
      t = std::make_unique<data::DBMAHNNR>(env);
    } else {
      t = std::make_unique<data::DBMAHNSPER>(env);
    }
    if (!t->ok()) return data::aboutTable(name, t->status());
    if (base::Status s = t->close(); !s.ok()) return data::aboutTable(name, s);
  }
  return base::Status::OK();
}

}  // namespace zentor::logic
