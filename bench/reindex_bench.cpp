// reindex_bench: the reindex of a company of realistic size, as the "Reindex" menu item runs it.
//
//   reindex_bench [--customers N] [--orders N] [--positions N] [--deleted PERCENT] [--runs K]
//
// Writes a scratch company (default 100,000 customers, 100,000 orders and 500,000 positions, a
// tenth of the positions with an additional text, a few percent of every table deleted so that the
// packs and the compaction of the positions have work), then times the whole reindex K times
// (default 1): deleting the index files, packing, compacting the positions, building every tag and
// the one sync at the end. One line per run: "reindex  <entries> entries  <seconds> s". The goal for
// the default company is under 10 s. Exit status 0, 1 when a run failed, 2 on bad arguments.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "customer_data.h"
#include "data/tables.h"
#include "dbf/table.h"
#include "logic/context.h"
#include "logic/reindex.h"
#include "testkit/company/scratch_company.h"

namespace {

using zentor::bench::fillCustomer;
using zentor::bench::kndnrOf;
using zentor::bench::Rng;
using zentor::dbf::Date;
using zentor::dbf::Table;
using zentor::dbf::Value;

struct Options {
  uint32_t customers = 100000;
  uint32_t orders = 100000;
  uint32_t positions = 500000;
  uint32_t deletedPercent = 2;
  int runs = 1;
};

[[noreturn]] void usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "reindex_bench: %s\n", why);
  std::fprintf(stderr,
               "usage: reindex_bench [--customers N] [--orders N] [--positions N] [--deleted PERCENT] [--runs K]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") usage(nullptr);
    if (i + 1 >= argc) usage(("unknown argument or missing value: " + std::string(a)).c_str());
    char* end = nullptr;
    const std::string v = argv[++i];
    const unsigned long n = std::strtoul(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || n > 5000000) usage(("bad number " + v).c_str());
    if (a == "--customers")
      o.customers = static_cast<uint32_t>(n);
    else if (a == "--orders")
      o.orders = static_cast<uint32_t>(n);
    else if (a == "--positions")
      o.positions = static_cast<uint32_t>(n);
    else if (a == "--deleted" && n <= 100)
      o.deletedPercent = static_cast<uint32_t>(n);
    else if (a == "--runs" && n >= 1 && n <= 20)
      o.runs = static_cast<int>(n);
    else
      usage(("unknown argument " + std::string(a)).c_str());
  }
  return o;
}

void require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "reindex_bench: %s\n", what.c_str());
  std::exit(1);
}

// Opens the table the class has just created, exclusively, for writing it fast.
std::unique_ptr<Table> exclusive(zentor::dbf::Session& s, const std::string& path) {
  auto t = Table::open(s, path, zentor::dbf::OpenOptions{false, false});
  require(t.ok(), path + ": " + (t.ok() ? std::string() : t.status().toString()));
  return std::move(t).value();
}

// Appends `n` records filled by `fill`, deleting every record whose number `deleted` picks.
template <class Fill>
void write(Table& t, uint32_t n, uint32_t deletedPercent, Rng& rng, Fill fill) {
  for (uint32_t i = 1; i <= n; ++i) {
    require(t.append().ok(), t.path() + ": append");
    fill(t, i);
    if (rng.below(100) < deletedPercent) require(t.deleteRecord().ok(), t.path() + ": delete");
    require(t.commit().ok(), t.path() + ": commit");
  }
  require(t.close().ok(), t.path() + ": close");
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parseOptions(argc, argv);
  zentor::testkit::ScratchCompany company;
  zentor::logic::Context ctx;
  ctx.env = company.env();
  ctx.clock = [] { return Date::fromYmd(2025, 6, 30); };
  zentor::dbf::Session& s = company.session;

  const auto fillStart = std::chrono::steady_clock::now();
  // The generator's records are written without forcing each to the disk; the reindex is what is
  // measured, and it runs with the program's settings restored below.
  s.setSyncOnCommit(false);
  // The classes create the files with the catalogue's fields.
  zentor::data::DBKND(ctx.env).close().ignoreError();
  zentor::data::DBAKO(ctx.env).close().ignoreError();
  zentor::data::DBAPO(ctx.env).close().ignoreError();
  Rng rng(20251213);
  {
    auto knd = exclusive(s, company.programDir + "KND.DBF");
    write(*knd, opt.customers, opt.deletedPercent, rng,
          [&](Table& t, uint32_t i) { require(fillCustomer(t, rng, kndnrOf(i)).ok(), "customer"); });
  }
  {
    auto ako = exclusive(s, company.dataDir + "AKO.DBF");
    write(*ako, opt.orders, opt.deletedPercent, rng, [&](Table& t, uint32_t i) {
      require(t.put("AUFTRAG", Value(static_cast<double>(i))).ok(), "order");
      require(t.put("KNDNR", Value(static_cast<double>(rng.below(99999) + 1))).ok(), "order");
      require(t.put("ZUNAME", Value(zentor::bench::surname(rng))).ok(), "order");
      require(t.put("TYP", Value(std::string(1, "RGA"[rng.below(3)]))).ok(), "order");
      require(t.put("TYPNR", Value(static_cast<double>(rng.below(2) ? 25000000 + i : 0))).ok(), "order");
    });
  }
  {
    auto apo = exclusive(s, company.dataDir + "APO.DBF");
    const uint32_t perOrder = opt.orders == 0 ? 1 : (opt.positions + opt.orders - 1) / opt.orders;
    write(*apo, opt.positions, opt.deletedPercent, rng, [&](Table& t, uint32_t i) {
      require(t.put("AUFTRAG", Value(static_cast<double>((i - 1) / perOrder + 1))).ok(), "position");
      require(t.put("SORT", Value(static_cast<double>((i - 1) % perOrder + 1))).ok(), "position");
      require(t.put("ARTNR", Value(static_cast<double>(rng.below(9999) + 1))).ok(), "position");
      require(t.put("MENGE", Value(static_cast<double>(rng.below(50) + 1))).ok(), "position");
      require(t.put("TXT", Value(std::string("Position ") + std::to_string(i))).ok(), "position");
      if (rng.below(10) == 0)
        require(t.put("ZUSATZ", Value(std::string("Montage vor Ort, Anfahrt inklusive"))).ok(), "position");
    });
  }
  s.setSyncOnCommit(true);
  std::printf("company: %u customers, %u orders, %u positions, %u %% deleted; written in %.1f s\n", opt.customers,
              opt.orders, opt.positions, opt.deletedPercent, seconds(fillStart));
  std::fflush(stdout);

  for (int run = 1; run <= opt.runs; ++run) {
    zentor::logic::ReindexMeter meter;
    const auto start = std::chrono::steady_clock::now();
    auto result = zentor::logic::runReindex(ctx, meter);
    const double took = seconds(start);
    require(result.ok(), result.ok() ? std::string() : result.status().toString());
    require(result.value().notIndexed.empty(), "a table stayed without index");
    std::printf("reindex  %u entries  %.3f s\n", result.value().total, took);
    std::fflush(stdout);
  }
  return 0;
}
