// customer_window_bench: what a user waits for in the customer window on a large customer table.
//
//   customer_window_bench [--records N] [--opens K] [--words W]
//
// Writes N customers (default 100,000, shaped like KND, fixed seed) into a scratch company, builds
// their index as the program does when the index file is missing, then times
//   - opening the customer window until its list has painted the first screen (K times), and
//   - each keystroke of the incremental surname search until the list has moved and painted
//     (W surnames typed letter by letter, in mixed case, each search text then cleared).
// Prints p50, p99 and the maximum of each in milliseconds. Runs on any Qt platform; use
// QT_QPA_PLATFORM=offscreen without a display. Exit status 0, 1 when a search did not land on a
// matching customer or a window reported a message, 2 on bad arguments.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "ui/masterdata/dta_knd.h"
#include "window_bench.h"

namespace {

using namespace zentor;
using bench::Clock;
using bench::millisSince;
using bench::paintPending;
using bench::report;
using bench::typeChar;

struct Options {
  long records = 100000;
  long opens = 30;
  long words = 400;
};

// The table file without index, filled in one go; the table class then builds the index, as the
// program does for a table that arrives without one.
bool writeCustomers(testkit::ScratchCompany& company, long records) {
  const std::string path = company.programDir + "KND.DBF";
  if (!dbf::Table::create(company.session, path, bench::kKndFields).ok()) return false;
  auto opened = dbf::Table::open(company.session, path, {.shared = false});
  if (!opened.ok()) return false;
  dbf::Table& t = **opened;
  bench::Rng rng(20261213);
  for (uint32_t i = 1; i <= static_cast<uint32_t>(records); ++i) {
    if (!t.append().ok() || !bench::fillCustomer(t, rng, bench::kndnrOf(i)).ok()) return false;
  }
  return t.commit().ok() && t.close().ok();
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bench::parsePositiveOptions(argc, argv, "customer_window_bench", "[--records N] [--opens K] [--words W]",
                              {{"--records", &o.records}, {"--opens", &o.opens}, {"--words", &o.words}});
  QApplication app(argc, argv);
  toolkit::installProgramStyle();

  testkit::ScratchCompany company;
  os::INIFILE ini(company.dataDir + "FDT.INI");
  logic::Context ctx;
  ctx.env = company.env();
  ctx.ini = &ini;
  {
    data::DBKGR kgr(ctx.env);
    for (int g = 1; g <= 20; ++g) {
      if (!kgr->append().ok() || !kgr->put("KGRNR", g).ok() || !kgr->put("TXT", "Gruppe " + std::to_string(g)).ok()) {
        return 1;
      }
    }
    if (!kgr->commit().ok()) return 1;
  }

  auto t0 = Clock::now();
  if (!writeCustomers(company, o.records)) {
    std::fprintf(stderr, "customer_window_bench: the customers could not be written\n");
    return 1;
  }
  std::printf("customer_window_bench: %ld customers written in %.1f s", o.records, millisSince(t0) / 1000);
  t0 = Clock::now();
  { data::DBKND index(ctx.env); }
  std::printf(", index built in %.1f s\n", millisSince(t0) / 1000);
  if (!bench::moveToShare(company)) return 1;
  os::INIFILE shareIni(company.dataDir + "FDT.INI");
  ctx.env = company.env();
  ctx.ini = &shareIni;

  base::RecordingMessageService messages;
  bench::Samples opens;
  bench::ShareCalls calls = bench::shareCalls();
  for (int i = 0; i < o.opens; ++i) {
    const bench::Stopwatch watch;
    auto w = std::make_unique<ui::masterdata::DTAKND>(ctx, messages, nullptr);
    w->show();
    w->POSTINIT();
    paintPending();
    opens.add(watch);
    if (w->list()->dataModel()->recordsRead() == 0) {
      std::fprintf(stderr, "customer_window_bench: the list did not paint its first screen\n");
      return 1;
    }
    w->close();
  }
  bench::report("open until first screen", opens);
  bench::reportCalls("open until first screen on the share", calls, o.opens, "open");

  auto w = std::make_unique<ui::masterdata::DTAKND>(ctx, messages, nullptr);
  w->show();
  w->POSTINIT();
  paintPending();
  auto* search = w->findChild<QLineEdit*>(QStringLiteral("SLESUCHE"));
  if (search == nullptr) return 1;
  bench::Rng rng(7);
  bench::Samples keys;
  int misses = 0;
  calls = bench::shareCalls();
  for (int i = 0; i < o.words; ++i) {
    // Mixed case as people type, cased the way the index cases (which keeps "ß" one letter).
    std::string text = QString::fromUtf8(bench::plainSurname(rng)).left(6).toStdString();
    if (i % 2 == 1) text = base::lowerUtf8(text);
    if (i % 5 == 4) text = base::upperUtf8(text);
    const QString word = QString::fromStdString(text);
    for (QChar c : word) {
      const bench::Stopwatch watch;
      typeChar(search, c);
      paintPending();
      keys.add(watch);
    }
    // Every typed surname exists, so the search must stand on a customer whose name begins so.
    const std::string found = base::upperUtf8(std::string(base::trimRight(w->table()->getString("ZUNAME"))));
    if (found.rfind(base::upperUtf8(word.toStdString()), 0) != 0) {
      std::fprintf(stderr, "customer_window_bench: \"%s\" stood on \"%s\"\n", word.toStdString().c_str(),
                   found.c_str());
      ++misses;
    }
    const bench::Stopwatch watch;
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Backspace);
    paintPending();
    keys.add(watch);
  }
  bench::report("search keystroke", keys);
  bench::reportCalls("search keystroke on the share", calls, static_cast<long>(keys.wall.size()), "keystroke");
  w->close();
  if (misses > 0 || !messages.messages.empty()) {
    std::fprintf(stderr, "customer_window_bench: %d searches missed, %zu messages (first: %s)\n", misses,
                 messages.messages.size(), messages.messages.empty() ? "" : messages.messages[0].text.c_str());
    return 1;
  }
  return 0;
}
