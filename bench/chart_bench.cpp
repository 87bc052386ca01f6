// chart_bench: the sales overview of a year drawn from scratch: the figures summed from the
// sales tables (the year and the year before, for the comparison) and the four chart pages
// painted offscreen, as the window "Umsatzübersicht" and zentorctl chart do.
//
//   chart_bench [--postings N] [--rounds R]
//
// Builds a scratch company (50 article groups, 2,000 articles, 5,000 customers in 20 groups) and
// the sales tables of 2024 and 2025 with N postings each (default 1,000,000), appended straight
// into the tables without their index, which is then built once; the build is not measured. Then
// R rounds (default 3), each one line:
//   "round <r>  <postings> postings  sums <s> s  pages <s> s  total <s> s (<CPU> s CPU)"
// The sums read both years; the pages are the four charts with their figures at 150 dpi.
//
// Exit status 0, 1 when a run failed, 2 on bad arguments.

#include <sys/resource.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/tables.h"
#include "logic/sales_charts.h"
#include "report/qt/qtrender.h"
#include "testkit/company/scratch_company.h"

namespace {

namespace fs = std::filesystem;
using zentor::dbf::Date;
using zentor::dbf::Value;
namespace data = zentor::data;
namespace logic = zentor::logic;

struct Options {
  uint32_t postings = 1000000;
  int rounds = 3;
};

[[noreturn]] void usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "chart_bench: %s\n", why);
  std::fprintf(stderr, "usage: chart_bench [--postings N] [--rounds R]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--postings" && i + 1 < argc) {
      o.postings = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      if (o.postings == 0) usage("--postings wants a positive number");
    } else if (a == "--rounds" && i + 1 < argc) {
      o.rounds = std::atoi(argv[++i]);
      if (o.rounds <= 0) usage("--rounds wants a positive number");
    } else if (a != "-platform") {
      usage(("unknown argument " + a).c_str());
    }
  }
  return o;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool ok(const zentor::dbf::Status& s, const char* what) {
  if (s.ok()) return true;
  std::fprintf(stderr, "chart_bench: %s: %s\n", what, s.toString().c_str());
  return false;
}

struct Rng {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
};

bool fillMasterData(const logic::Context& ctx) {
  data::DBAGR agr(ctx.env);
  data::DBKGR kgr(ctx.env);
  data::DBART art(ctx.env);
  data::DBKND knd(ctx.env);
  if (!agr.ok() || !kgr.ok() || !art.ok() || !knd.ok()) return false;
  const auto add = [](data::DBSTANDARD& t, const std::vector<std::pair<const char*, Value>>& f) {
    if (!ok(t->append(), "append")) return false;
    for (const auto& [name, v] : f) {
      if (!ok(t->put(name, v), name)) return false;
    }
    return ok(t->commit(), "commit");
  };
  for (int i = 1; i <= 50; ++i) {
    if (!add(agr, {{"AGRNR", i}, {"TXT", "Warengruppe " + std::to_string(i)}})) return false;
  }
  for (int i = 1; i <= 20; ++i) {
    if (!add(kgr, {{"KGRNR", i}, {"TXT", "Kundengruppe " + std::to_string(i)}})) return false;
  }
  for (int i = 1; i <= 2000; ++i) {
    if (!add(art, {{"ARTNR", i}, {"AGRNR", 1 + i % 50}, {"TXT", "Artikel " + std::to_string(i)}})) return false;
  }
  for (int i = 1; i <= 5000; ++i) {
    if (!add(knd, {{"KNDNR", i}, {"KGRNR", 1 + i % 20}, {"ZUNAME", "Kunde " + std::to_string(i)}})) return false;
  }
  return true;
}

bool fillYear(const logic::Context& ctx, int year, uint32_t postings, uint64_t seed) {
  const std::string y = std::to_string(year);
  { data::DBUMS ums(ctx.env, true, false, nullptr, 0, y); }
  fs::remove(ctx.env.dataDir + "UMS" + y + ".CDX");
  auto t = zentor::dbf::Table::open(*ctx.env.session, ctx.env.dataDir + "UMS" + y + ".DBF", {false, false});
  if (!ok(t.status(), "open UMS")) return false;
  zentor::dbf::Table& u = *t.value();
  const int fDatum = u.fieldIndex("DATUM"), fArt = u.fieldIndex("ARTNR"), fKnd = u.fieldIndex("KNDNR"),
            fMenge = u.fieldIndex("MENGE"), fUms = u.fieldIndex("UMSNTO"), fMwst = u.fieldIndex("MWST"),
            fAuf = u.fieldIndex("AUFTRAG"), fTyp = u.fieldIndex("TYPNR");
  Rng r{seed};
  const Date start = Date::fromYmd(year, 1, 1);
  for (uint32_t i = 0; i < postings; ++i) {
    const uint32_t order = 1 + i / 4;
    if (!ok(u.append(), "append")) return false;
    u.put(fDatum, Value(start.addDays(static_cast<int>(static_cast<uint64_t>(order) * 365 / (postings / 4 + 1)))))
        .ignoreError();
    u.put(fArt, Value(static_cast<int>(1 + r.next() % 2000))).ignoreError();
    u.put(fKnd, Value(static_cast<int>(1 + order % 5000))).ignoreError();
    u.put(fMenge, Value(static_cast<double>(1 + r.next() % 20))).ignoreError();
    // One posting in twenty is a credit note.
    const double sign = r.next() % 20 == 0 ? -1.0 : 1.0;
    u.put(fUms, Value(sign * static_cast<double>(r.next() % 100000) / 100.0)).ignoreError();
    u.put(fMwst, Value(r.next() % 4 == 0 ? 10 : 20)).ignoreError();
    u.put(fAuf, Value(order)).ignoreError();
    u.put(fTyp, Value(order)).ignoreError();
    if (!ok(u.commit(), "commit")) return false;
  }
  if (!ok(u.close(), "close")) return false;
  data::DBUMS ums(ctx.env, true, false, nullptr, 0, y);  // builds the index
  return ums.ok();
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zentor::testkit::ScratchCompany company;
  logic::Context ctx;
  ctx.env = company.env();
  const auto t0 = std::chrono::steady_clock::now();
  if (!fillMasterData(ctx) || !fillYear(ctx, 2024, o.postings, 7) || !fillYear(ctx, 2025, o.postings, 42)) return 1;
  std::printf("setup    %8u postings a year  %7.2f s (not measured)\n", o.postings,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  std::fflush(stdout);

  int failed = 0;
  for (int round = 1; round <= o.rounds; ++round) {
    const double cpu0 = cpuSeconds();
    const auto a = std::chrono::steady_clock::now();
    auto overview = logic::computeSalesOverview(
        ctx, {"2025", Date::fromYmd(2025, 1, 1), Date::fromYmd(2025, 12, 31), logic::SalesAmount::kNet});
    if (!overview.ok()) {
      std::fprintf(stderr, "chart_bench: %s\n", overview.status().toString().c_str());
      return 1;
    }
    const auto b = std::chrono::steady_clock::now();
    const auto doc = logic::salesChartDocument(
        overview.value(), {std::begin(logic::kSalesChartKinds), std::end(logic::kSalesChartKinds)}, "Bench GmbH");
    constexpr int kDpi = 150;
    QImage img(static_cast<int>(doc.width / 25.4 * kDpi), static_cast<int>(doc.height / 25.4 * kDpi),
               QImage::Format_RGB32);
    for (const auto& page : doc.pages) {
      img.fill(Qt::white);
      QPainter p(&img);
      zentor::report::qt::paintPage(p, page, kDpi, kDpi);
    }
    const auto c = std::chrono::steady_clock::now();
    const double sums = std::chrono::duration<double>(b - a).count();
    const double pages = std::chrono::duration<double>(c - b).count();
    std::printf("round %d  %8llu postings  sums %5.3f s  pages %5.3f s  total %5.3f s (%5.3f s CPU)\n", round,
                static_cast<unsigned long long>(overview.value().postings), sums, pages, sums + pages,
                cpuSeconds() - cpu0);
    std::fflush(stdout);
    if (overview.value().postings != o.postings) failed = 1;
  }
  return failed;
}
