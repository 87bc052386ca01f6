// The accounting transfer of a big first run: N invoices with P positions each for C customers,
// half of whom have no account yet, transferred in one run as the dialog and zentorctl fibu run it.
//
//   fibu_bench [--invoices N] [--positions P] [--customers C] [--finals F] [--no-sync]
//
// With --finals F, F more orders are written without a number and printed finally one after the
// other before the transfer (the numbering step: number drawn and stored, the invoice posted into
// the sales table, the article statistics and the customer), timed per document. They are dated
// today, after the transfer's end date, so the transfer leaves them out.
//
// The tables are written without index first (not measured); the run is timed from the call until
// both files are written and archived. Commits force the data to the disk as in the program unless
// --no-sync is given.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "customer_data.h"
#include "data/catalogue.h"
#include "data/tables.h"
#include "exports/fibu.h"
#include "logic/finalise.h"
#include "os/inifile.h"
#include "share_bench.h"
#include "testkit/company/scratch_company.h"

namespace zentor {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  long invoices = 10000;
  long positions = 5;
  long finals = 0;
  long customers = 2000;
  bool sync = true;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long* target = a == "--invoices"    ? &o.invoices
                   : a == "--positions" ? &o.positions
                   : a == "--customers" ? &o.customers
                   : a == "--finals"    ? &o.finals
                                        : nullptr;
    if (a == "--no-sync") {
      o.sync = false;
    } else if (target && i + 1 < argc && std::atol(argv[i + 1]) > 0) {
      *target = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: fibu_bench [--invoices N] [--positions P] [--customers C] [--finals F] [--no-sync]\n");
      std::exit(2);
    }
  }
  if (o.customers > 99999) o.customers = 99999;
  return o;
}

// Appends the records `fill` writes to a new table of the catalogue, opened exclusively and
// without index; the table class builds the index on its first open.
template <class Fill>
bool writeTable(testkit::ScratchCompany& company, const std::string& dir, const char* name, long count, Fill fill) {
  const std::string path = dir + name + ".DBF";
  if (!dbf::Table::create(company.session, path, data::tableDef(name).fields).ok()) return false;
  auto opened = dbf::Table::open(company.session, path, {.shared = false});
  if (!opened.ok()) return false;
  dbf::Table& t = **opened;
  for (long i = 1; i <= count; ++i) {
    if (!t.append().ok() || !fill(t, static_cast<uint32_t>(i))) return false;
  }
  return t.commit().ok() && t.close().ok();
}

bool writeCompany(testkit::ScratchCompany& company, const Options& o) {
  bench::Rng rng(20261213);
  const auto customers = static_cast<uint32_t>(o.customers);
  const bool ok =
      writeTable(company, company.programDir, "KND", o.customers,
                 [&](dbf::Table& t, uint32_t k) {
                   // Every other customer was transferred before and keeps the account it has.
                   return bench::fillCustomer(t, rng, k).ok() && t.put("ZIEL", "14/2/30").ok() &&
                          t.put("FIBU", dbf::Value(k % 2 == 0 ? 20000 + k / 2 : 0u)).ok();
                 }) &&
      writeTable(company, company.dataDir, "MWS", 1,
                 [](dbf::Table& t, uint32_t) {
                   return t.put("MWST", 20).ok() && t.put("FIBU", 4000).ok() &&
                          t.put("AKTIV", dbf::Value::logical(true)).ok();
                 }) &&
      writeTable(company, company.dataDir, "AKO", o.invoices + o.finals,
                 [&](dbf::Table& t, uint32_t a) {
                   // The orders past the invoices wait for their final print: no number, no date.
                   const bool numbered = a <= static_cast<uint32_t>(o.invoices);
                   return t.put("AUFTRAG", a).ok() && t.put("KNDNR", 1 + rng.below(customers)).ok() &&
                          t.put("TYP", "R").ok() && t.put("TYPNR", numbered ? 25000000 + a : 0u).ok() &&
                          t.put("TYPDATUM",
                                numbered ? dbf::Date::fromYmd(2025, 1 + static_cast<int>(a % 12), 2) : dbf::Date())
                              .ok() &&
                          t.put("NTOBTO", a % 3 == 0 ? "B" : "N").ok() && t.put("MWST", 20).ok();
                 }) &&
      writeTable(company, company.dataDir, "APO", (o.invoices + o.finals) * o.positions,
                 [&](dbf::Table& t, uint32_t p) {
                   const uint32_t order = (p - 1) / static_cast<uint32_t>(o.positions) + 1;
                   return t.put("AUFTRAG", order).ok() && t.put("ARTNR", 1 + rng.below(500)).ok() &&
                          t.put("MENGE", static_cast<double>(1 + rng.below(20))).ok() &&
                          t.put("VKP", static_cast<double>(rng.below(50000)) / 100.0).ok() &&
                          t.put("RABATT", static_cast<double>(rng.below(4) * 5)).ok() &&
                          t.put("SORT", (p - 1) % static_cast<uint32_t>(o.positions) + 1).ok();
                 });
  if (!ok) return false;
  // The indexes, built by the first open of each table class.
  data::DBKND knd(company.env());
  data::DBMWS mws(company.env());
  data::DBAKO ako(company.env());
  data::DBAPO apo(company.env());
  data::DBKRS krs(company.env());
  return knd.ok() && mws.ok() && ako.ok() && apo.ok() && krs.ok();
}

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

}  // namespace
}  // namespace zentor

int main(int argc, char** argv) {
  using namespace zentor;
  const Options o = parse(argc, argv);
  testkit::ScratchCompany company;
  os::INIFILE ini(company.dataDir + "FDT.INI");
  logic::Context ctx;
  ctx.env = company.env();
  ctx.ini = &ini;

  auto t0 = Clock::now();
  if (!writeCompany(company, o)) {
    std::fprintf(stderr, "fibu_bench: the company could not be written\n");
    return 1;
  }
  std::printf("fibu_bench: %ld invoices with %ld positions for %ld customers written in %.1f s\n", o.invoices,
              o.positions, o.customers, secondsSince(t0));

  if (!bench::moveToShare(company)) return 1;
  os::INIFILE shareIni(company.dataDir + "FDT.INI");
  ctx.env = company.env();
  ctx.ini = &shareIni;
  company.session.setSyncOnCommit(o.sync);
  if (o.finals > 0) {
    data::DBAKO ako(ctx.env);
    data::DBKND knd(ctx.env);
    if (!ako.ok() || !knd.ok() || !knd->selectTag("KNDNR").ok()) return 1;
    const bench::ShareCalls before = bench::shareCalls();
    t0 = Clock::now();
    for (long a = o.invoices + 1; a <= o.invoices + o.finals; ++a) {
      if (!ako->seek(dbf::dbaseStr(static_cast<double>(a), 8), false).ok() || !ako->found()) return 1;
      const logic::NumberingResult r = logic::numberingStep(ctx, ako.table(), knd, true, false);
      if (!r.print() || r.number == 0 || !ako->commit().ok() || !ako->unlock().ok()) {
        std::fprintf(stderr, "fibu_bench: the final print of order %ld failed: %s %s\n", a, r.message.c_str(),
                     r.error.toString().c_str());
        return 1;
      }
    }
    const double wall = secondsSince(t0);
    std::printf("final print: %ld invoices numbered and posted in %.2f s (%.1f ms each)\n", o.finals, wall,
                wall * 1000 / static_cast<double>(o.finals));
    bench::reportCalls("final print on the share", before, o.finals, "invoice");
  }
  const bench::ShareCalls calls = bench::shareCalls();
  exports::FibuOptions options;
  options.until = dbf::Date::fromYmd(2025, 12, 31);
  options.companyNumber = 1;
  t0 = Clock::now();
  const std::clock_t cpu0 = std::clock();
  auto r = exports::runFibu(ctx, options);
  const double wall = secondsSince(t0);
  const double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
  if (!r.ok()) {
    std::fprintf(stderr, "fibu_bench: %s\n", r.status().toString().c_str());
    return 1;
  }
  std::printf("transfer: %zu documents in %.2f s (processor %.2f s)%s\n", r.value().rows.size(), wall, cpu,
              o.sync ? "" : ", commits not synced");
  bench::reportCalls("transfer on the share", calls, static_cast<long>(r.value().rows.size()), "document");
  return r.value().rows.size() == static_cast<size_t>(o.invoices) ? 0 : 1;
}
