// order_window_bench: what a user waits for in the order window of a company with many orders.
//
//   order_window_bench [--orders N] [--opens K] [--words W] [--switches S]
//
// Writes N orders (default 100,000; every twentieth one still open, the rest invoiced) with five
// positions each on average (500,000 by default), one order with 50 positions, and 10,000
// customers into a scratch company, builds the indexes as the program does for tables that arrive
// without them, then times
//   - opening the order window until its list has painted the first screen (K times);
//   - each keystroke of the order-number search (all orders shown, sorted by number) and of the
//     surname search (sorted by surname), until the event loop has painted what changed;
//   - switching to the positions page of the order with 50 positions until that page has painted
//     (S times, each followed by the way back).
// Prints p50, p99 and the maximum of each in milliseconds. Runs on any Qt platform; use
// QT_QPA_PLATFORM=offscreen without a display. Exit status 0, 1 when a step failed or a window
// reported a message, 2 on bad arguments.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.h"
#include "base/strings.h"
#include "customer_data.h"
#include "data/catalogue.h"
#include "data/tables.h"
#include "logic/context.h"
#include "os/inifile.h"
#include "share_bench.h"
#include "testkit/company/scratch_company.h"
#include "toolkit/program_style.h"
#include "ui/orders/dtaako.h"
#include "window_bench.h"

namespace {

using namespace zentor;
using bench::Clock;
using bench::millisSince;
using bench::paintPending;
using bench::report;
using bench::typeChar;

struct Options {
  long orders = 100000;
  long opens = 20;
  long words = 300;
  long switches = 30;
};

// A table of the catalogue written in one go without index; its table class builds the index.
class BulkTable {
 public:
  BulkTable(testkit::ScratchCompany& company, const std::string& dir, const char* name) {
    const std::string path = dir + name + ".DBF";
    if (!dbf::Table::create(company.session, path, data::tableDef(name).fields).ok()) return;
    auto opened = dbf::Table::open(company.session, path, {.shared = false});
    if (opened.ok()) table_ = std::move(*opened);
  }
  dbf::Table* operator->() { return table_.get(); }
  bool ok() const { return table_ != nullptr; }
  bool finish() { return table_ && table_->commit().ok() && table_->close().ok(); }

 private:
  std::unique_ptr<dbf::Table> table_;
};

constexpr uint32_t kCustomers = 10000;
// The order with 50 positions.
uint32_t bigOrder(const Options& o) { return std::min<uint32_t>(4711, o.orders / 2 + 1); }

bool writeCompany(testkit::ScratchCompany& company, const Options& o) {
  bench::Rng rng(20261213);
  std::vector<std::string> surnames(kCustomers + 1);
  {
    BulkTable knd(company, company.programDir, "KND");
    if (!knd.ok()) return false;
    for (uint32_t k = 1; k <= kCustomers; ++k) {
      if (!knd->append().ok() || !bench::fillCustomer(*knd.operator->(), rng, k).ok()) return false;
      surnames[k] = std::string(base::trimRight(knd->getString("ZUNAME")));
    }
    if (!knd.finish()) return false;
  }
  BulkTable ako(company, company.dataDir, "AKO");
  BulkTable apo(company, company.dataDir, "APO");
  if (!ako.ok() || !apo.ok()) return false;
  const char* const kTexts[] = {"Montage nach Aufwand",   "Dreischichtplatte Fichte 19 mm",
                                "Kantholz Fichte 8/8",    "Hartwachsöl farblos 0,75 l",
                                "Anfahrt und Zustellung", "Arbeitsplatte Eiche massiv"};
  uint32_t invoiceNo = 0;
  for (uint32_t a = 1; a <= o.orders; ++a) {
    const uint32_t kndnr = 1 + rng.below(kCustomers);
    const bool open = a % 20 == 0;
    struct Put {
      const char* field;
      dbf::Value value;
    };
    const Put header[] = {
        {"AUFTRAG", a},
        {"KNDNR", kndnr},
        {"LSADR1", surnames[kndnr]},
        {"TYP", "R"},
        {"BEDATUM", dbf::Date::fromYmd(2020 + static_cast<int>(a * 6 / o.orders), 1 + static_cast<int>(a % 12), 1)},
        {"ZUNAME", surnames[kndnr].substr(0, 20)},
        {"MWST", 20},
        {"NTOBTO", "N"},
        {"TYPNR", open ? 0u : ++invoiceNo},
        {"TYPDATUM", open ? dbf::Date() : dbf::Date::fromYmd(2025, 1 + static_cast<int>(a % 12), 2)},
    };
    if (!ako->append().ok()) return false;
    for (const Put& p : header) {
      if (!ako->put(p.field, p.value).ok()) return false;
    }
    const uint32_t positions = a == bigOrder(o) ? 50 : 1 + rng.below(9);
    for (uint32_t p = 1; p <= positions; ++p) {
      const Put line[] = {
          {"AUFTRAG", a},     {"ARTNR", 1 + rng.below(500)}, {"MENGE", static_cast<double>(1 + rng.below(20))},
          {"EINHEIT", "Stk"}, {"TXT", rng.pick(kTexts)},     {"VKP", static_cast<double>(rng.below(50000)) / 100.0},
          {"SORT", p * 10},
      };
      if (!apo->append().ok()) return false;
      for (const Put& l : line) {
        if (!apo->put(l.field, l.value).ok()) return false;
      }
    }
  }
  return ako.finish() && apo.finish();
}

// Types `text` into the search field, a keystroke at a time, asks `landed` whether the search
// found what it should, then rubs the text out in one.
bool typeAndClear(QLineEdit* search, const QString& text, bench::Samples& keys, const std::function<bool()>& landed) {
  for (QChar c : text) {
    const bench::Stopwatch watch;
    typeChar(search, c);
    paintPending();
    keys.add(watch);
  }
  const bool found = landed();
  const bench::Stopwatch watch;
  search->selectAll();
  QTest::keyClick(search, Qt::Key_Backspace);
  paintPending();
  keys.add(watch);
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bench::parsePositiveOptions(
      argc, argv, "order_window_bench", "[--orders N] [--opens K] [--words W] [--switches S]",
      {{"--orders", &o.orders}, {"--opens", &o.opens}, {"--words", &o.words}, {"--switches", &o.switches}});
  QApplication app(argc, argv);
  toolkit::installProgramStyle();

  testkit::ScratchCompany company;
  os::INIFILE ini(company.dataDir + "FDT.INI");
  ini.WRITESTRING("SONSTIGES", "BtoNto", "N");
  logic::Context ctx;
  ctx.env = company.env();
  ctx.ini = &ini;

  auto t0 = Clock::now();
  if (!writeCompany(company, o)) {
    std::fprintf(stderr, "order_window_bench: the orders could not be written\n");
    return 1;
  }
  std::printf("order_window_bench: %ld orders written in %.1f s", o.orders, millisSince(t0) / 1000);
  t0 = Clock::now();
  {
    data::DBKND knd(ctx.env);
    data::DBAKO ako(ctx.env);
    data::DBAPO apo(ctx.env);
    if (!knd.ok() || !ako.ok() || !apo.ok()) return 1;
    std::printf(", indexes built in %.1f s (%u positions)\n", millisSince(t0) / 1000, apo->recCount());
  }
  if (!bench::moveToShare(company)) return 1;
  os::INIFILE shareIni(company.dataDir + "FDT.INI");
  ctx.env = company.env();
  ctx.ini = &shareIni;

  base::RecordingMessageService messages;
  bench::Samples opens;
  bench::ShareCalls calls = bench::shareCalls();
  for (int i = 0; i < o.opens; ++i) {
    const bench::Stopwatch watch;
    auto w = std::make_unique<ui::orders::DTAAKO>(ctx, messages, nullptr);
    w->show();
    w->POSTINIT();
    // The list shows only open orders; rows it finds to be invoiced leave it after they were
    // painted, so the first screen stands when its row count stays put.
    int rows = -1;
    for (int turn = 0; turn < 200 && rows != w->OTPTABAKO->list()->model()->rowCount(); ++turn) {
      rows = w->OTPTABAKO->list()->model()->rowCount();
      paintPending();
    }
    opens.add(watch);
    if (w->OTPTABAKO->list()->dataModel()->recordsRead() == 0) {
      std::fprintf(stderr, "order_window_bench: the order list did not paint its first screen\n");
      return 1;
    }
    w->close();
  }
  bench::report("open until first screen", opens);
  bench::reportCalls("open until first screen on the share", calls, o.opens, "open");

  auto w = std::make_unique<ui::orders::DTAAKO>(ctx, messages, nullptr);
  w->show();
  w->POSTINIT();
  paintPending();
  ui::orders::TABAKO& header = *w->OTPTABAKO;
  QLineEdit* search = header.SLESUCHE;
  bench::Rng rng(7);

  // Order numbers over all orders, in the number order.
  header.CHKALLE->click();
  header.sortBy("AUFTRAG");
  paintPending();
  bench::Samples numberKeys;
  int misses = 0;
  calls = bench::shareCalls();
  for (int i = 0; i < o.words; ++i) {
    const uint32_t wanted = 1 + rng.below(o.orders);
    if (!typeAndClear(search, QString::number(wanted), numberKeys,
                      [&] { return header.table()->getNumber("AUFTRAG") == wanted; })) {
      ++misses;
    }
  }
  bench::report("order-number keystroke", numberKeys);
  bench::reportCalls("order-number keystroke on the share", calls, static_cast<long>(numberKeys.wall.size()),
                     "keystroke");

  header.sortBy("ZUNAME");
  paintPending();
  bench::Samples nameKeys;
  calls = bench::shareCalls();
  for (int i = 0; i < o.words; ++i) {
    std::string text = QString::fromUtf8(bench::plainSurname(rng)).left(6).toStdString();
    if (i % 2 == 1) text = base::lowerUtf8(text);
    const std::string wanted = base::upperUtf8(text);
    if (!typeAndClear(search, QString::fromStdString(text), nameKeys,
                      [&] { return base::upperUtf8(header.table()->getString("ZUNAME")).rfind(wanted, 0) == 0; })) {
      ++misses;
    }
  }
  bench::report("surname keystroke", nameKeys);
  bench::reportCalls("surname keystroke on the share", calls, static_cast<long>(nameKeys.wall.size()), "keystroke");

  // The order with 50 positions, chosen through the number search.
  header.sortBy("AUFTRAG");
  search->setText(QString::number(bigOrder(o)));
  paintPending();
  if (header.table()->getNumber("AUFTRAG") != bigOrder(o)) {
    std::fprintf(stderr, "order_window_bench: order %u not found (on %g, all %d, tag %s, filter %s)\n", bigOrder(o),
                 header.table()->getNumber("AUFTRAG"), header.CHKALLE->isChecked(),
                 header.table()->currentTag().c_str(), header.table()->filterText().c_str());
    return 1;
  }
  bench::Samples switches;
  calls = bench::shareCalls();
  for (int i = 0; i < o.switches; ++i) {
    const bench::Stopwatch watch;
    w->tabs->setCurrentIndex(1);
    paintPending();
    switches.add(watch);
    if (w->tabs->currentIndex() != 1 || w->OTPTABAPO->list()->model()->rowCount() != 50) {
      std::fprintf(stderr, "order_window_bench: the positions page did not show the order's 50 positions\n");
      return 1;
    }
    w->tabs->setCurrentIndex(0);
    paintPending();
  }
  bench::report("positions page of 50", switches);
  bench::reportCalls("positions page of 50 on the share (there and back)", calls, o.switches, "switch");
  w->close();
  if (misses > 0 || !messages.messages.empty()) {
    std::fprintf(stderr, "order_window_bench: %d searches missed, %zu messages (first: %s)\n", misses,
                 messages.messages.size(), messages.messages.empty() ? "" : messages.messages[0].text.c_str());
    return 1;
  }
  return 0;
}
