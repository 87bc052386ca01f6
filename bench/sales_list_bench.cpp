// sales_list_bench: a condensed and a detailed sales list and the sales file over one year of
// postings, timed from the call to the last page laid out (or the last line written).
//
//   sales_list_bench [--postings N] [--only VUMSAGR|DUMSAGR|EXPORT]
//
// Builds a scratch company (50 article groups, 2,000 articles, 5,000 customers in 20 groups) and
// the sales table of 2025 with N postings (default 1,000,000), appended straight into the table
// without its index, which is then built once. Each measurement runs in a child process of its
// own, so that its peak resident memory (VmHWM) is its own. One line per measurement:
//   "<what>  <postings> postings  <seconds> s (<CPU seconds> s CPU, <of them system> s sys)  <pages> pages  <items>
//   items  <peak MB> MB peak"
// The lists are laid out with the fixed test metrics, the way zentorctl lays them out apart
// from the fonts, and handed to an output that only counts pages.
//
// Exit status 0, 1 when a measurement failed, 2 on bad arguments.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/tables.h"
#include "exports/sales_file.h"
#include "logic/sales_lists.h"
#include "report/rpreport.h"
#include "testkit/company/scratch_company.h"

namespace {

namespace fs = std::filesystem;
using zentor::dbf::Date;
using zentor::dbf::Value;
namespace data = zentor::data;
namespace logic = zentor::logic;
namespace report = zentor::report;

struct Options {
  uint32_t postings = 1000000;
  std::string only;  // one measurement instead of all three (for a profiler)
};

[[noreturn]] void usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "sales_list_bench: %s\n", why);
  std::fprintf(stderr, "usage: sales_list_bench [--postings N] [--only VUMSAGR|DUMSAGR|EXPORT]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--postings" && i + 1 < argc) {
      o.postings = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      if (o.postings == 0) usage("--postings wants a positive number");
    } else if (a == "--only" && i + 1 < argc) {
      o.only = argv[++i];
      if (o.only != "VUMSAGR" && o.only != "DUMSAGR" && o.only != "EXPORT")
        usage("--only wants VUMSAGR, DUMSAGR or EXPORT");
    } else {
      usage(("unknown argument " + a).c_str());
    }
  }
  return o;
}

// CPU seconds of this process so far (user and system): the machine is shared, so the wall
// clock alone says little. The system part is reported on its own as well: page faults of the
// growing document and the engine's reads show up there, not in a profile of the program's code.
struct CpuTime {
  double user = 0, sys = 0;
  double total() const { return user + sys; }
};
CpuTime cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto sec = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return {sec(u.ru_utime), sec(u.ru_stime)};
}

// A memory figure of this process from /proc/self/status in MB: "VmHWM:" the peak resident
// memory, "VmRSS:" the current one.
double statusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key), nullptr) / 1024.0;
  }
  return 0;
}
double peakMb() { return statusMb("VmHWM:"); }

bool ok(const zentor::dbf::Status& s, const char* what) {
  if (s.ok()) return true;
  std::fprintf(stderr, "sales_list_bench: %s: %s\n", what, s.toString().c_str());
  return false;
}

// A small deterministic generator, so every run writes the same table.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(s >> 33);
  }
};

bool fillCompany(const logic::Context& ctx, uint32_t postings) {
  {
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
      if (!add(agr, {{"AGRNR", i}, {"TXT", "Gruppe " + std::to_string(i)}})) return false;
    }
    for (int i = 1; i <= 20; ++i) {
      if (!add(kgr, {{"KGRNR", i}, {"TXT", "Kundengruppe " + std::to_string(i)}})) return false;
    }
    for (int i = 1; i <= 2000; ++i) {
      if (!add(art,
               {{"ARTNR", i}, {"AGRNR", 1 + i % 50}, {"EINHEIT", "Stk"}, {"TXT", "Artikel " + std::to_string(i)}})) {
        return false;
      }
    }
    for (int i = 1; i <= 5000; ++i) {
      if (!add(knd, {{"KNDNR", i}, {"KGRNR", 1 + i % 20}, {"ZUNAME", "Kunde " + std::to_string(i)}})) return false;
    }
  }
  // The postings go in without the index, which is built once afterwards.
  { data::DBUMS ums(ctx.env, true, false, nullptr, 0, "2025"); }
  fs::remove(ctx.env.dataDir + "UMS2025.CDX");
  {
    auto t = zentor::dbf::Table::open(*ctx.env.session, ctx.env.dataDir + "UMS2025.DBF", {false, false});
    if (!ok(t.status(), "open UMS2025")) return false;
    zentor::dbf::Table& u = *t.value();
    const int fDatum = u.fieldIndex("DATUM"), fArt = u.fieldIndex("ARTNR"), fKnd = u.fieldIndex("KNDNR"),
              fMenge = u.fieldIndex("MENGE"), fUms = u.fieldIndex("UMSNTO"), fMwst = u.fieldIndex("MWST"),
              fAuf = u.fieldIndex("AUFTRAG"), fTyp = u.fieldIndex("TYPNR");
    Rng r{42};
    const Date start = Date::fromYmd(2025, 1, 1);
    for (uint32_t i = 0; i < postings; ++i) {
      const uint32_t order = 1 + i / 4;  // four positions an order, orders in date order
      if (!ok(u.append(), "append")) return false;
      u.put(fDatum, Value(start.addDays(static_cast<int>(static_cast<uint64_t>(order) * 365 / (postings / 4 + 1)))))
          .ignoreError();
      u.put(fArt, Value(static_cast<int>(1 + r.next() % 2000))).ignoreError();
      u.put(fKnd, Value(static_cast<int>(1 + order % 5000))).ignoreError();
      u.put(fMenge, Value(static_cast<double>(1 + r.next() % 20))).ignoreError();
      u.put(fUms, Value(static_cast<double>(r.next() % 100000) / 100.0)).ignoreError();
      u.put(fMwst, Value(20)).ignoreError();
      u.put(fAuf, Value(order)).ignoreError();
      u.put(fTyp, Value(order)).ignoreError();
      if (!ok(u.commit(), "commit")) return false;
    }
    if (!ok(u.close(), "close")) return false;
  }
  data::DBUMS ums(ctx.env, true, false, nullptr, 0, "2025");  // builds the index
  return ums.ok() && ums->hasIndex();
}

// Counts the pages it is handed and lets them go.
class CountingOutput : public report::Output {
 public:
  const zentor::report::TextMetrics& metrics() const override { return metrics_; }
  zentor::dbf::Status preview(void*, const report::Document& doc, const report::OutputTexts&) override {
    pages = doc.pages.size();
    for (const auto& p : doc.pages) items += p.items.size();
    return zentor::dbf::Status::OK();
  }
  bool hasPrinter(const std::string&) const override { return true; }
  zentor::dbf::Status print(void*, const report::Document& doc, const std::string&,
                            const report::OutputTexts& t) override {
    return preview(nullptr, doc, t);
  }
  size_t pages = 0, items = 0;

 private:
  zentor::report::FixedTextMetrics metrics_;
};

int measureList(const logic::Context& ctx, const char* mode, uint32_t postings) {
  const CpuTime cpu0 = cpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  const logic::SalesMode& m = *logic::findSalesMode(mode);
  const auto tables = logic::salesReportTables(ctx, "2025");
  const logic::SalesListRequest req{
      &m, "2025", Date::fromYmd(2025, 1, 1), Date::fromYmd(2025, 12, 31), {"01", 1}, {"50", 50}, "Bench GmbH"};
  CountingOutput out;
  report::RpReport rpt(out);
  const auto r = logic::printSalesList(rpt, ctx, nullptr, req, tables);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (r.outcome != logic::SalesListResult::Outcome::kOutput) {
    std::fprintf(stderr, "sales_list_bench: %s: %s\n", mode, r.status.toString().c_str());
    return 1;
  }
  const CpuTime cpu = cpuSeconds();
  std::printf("%-8s %8u postings  %7.2f s (%5.2f s CPU, %4.2f s sys)  %6zu pages  %9zu items  %7.1f MB peak\n", mode,
              postings, s, cpu.total() - cpu0.total(), cpu.sys - cpu0.sys, out.pages, out.items, peakMb());
  return 0;
}

int measureExport(const logic::Context& ctx, uint32_t postings) {
  const CpuTime cpu0 = cpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  zentor::exports::SalesFileOptions o;
  o.year = "2025";
  o.from = Date::fromYmd(2025, 1, 1);
  o.to = Date::fromYmd(2025, 12, 31);
  o.fromOrder = 0;
  o.toOrder = 99999999;
  auto r = zentor::exports::writeSalesFile(ctx, o);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!r.ok()) {
    std::fprintf(stderr, "sales_list_bench: export: %s\n", r.status().toString().c_str());
    return 1;
  }
  const CpuTime cpu = cpuSeconds();
  std::printf("%-8s %8u postings  %7.2f s (%5.2f s CPU, %4.2f s sys)  %9zu lines                    %7.1f MB peak\n",
              "EXPORT", postings, s, cpu.total() - cpu0.total(), cpu.sys - cpu0.sys, r.value().lines, peakMb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parseOptions(argc, argv);
  zentor::testkit::ScratchCompany company;
  logic::Context ctx;
  ctx.env = company.env();
  const auto t0 = std::chrono::steady_clock::now();
  // The tables are written by a child too, so that what writing them keeps resident (engine
  // buffers, the allocator's free lists) is not inherited by the measurements.
  const pid_t writer = fork();
  if (writer == 0) _exit(fillCompany(ctx, o.postings) ? 0 : 1);
  int written = 0;
  waitpid(writer, &written, 0);
  if (!WIFEXITED(written) || WEXITSTATUS(written) != 0) return 1;
  // A child starts with what the parent holds resident; its peak includes this much.
  std::printf("setup    %8u postings  %7.2f s (not measured)  %7.1f MB resident before the measurements\n", o.postings,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), statusMb("VmRSS:"));
  for (const char* f : {"VUMSAGR.RPT", "DUMSAGR.RPT"}) {
    fs::copy_file(std::string(ZENTOR_BINARY_DIR "/reports/") + f, company.programDir + f,
                  fs::copy_options::overwrite_existing);
  }
  std::fflush(stdout);
  int failed = 0;
  static const char* const kWhat[] = {"VUMSAGR", "DUMSAGR", "EXPORT"};
  for (int what = 0; what < 3; ++what) {
    if (!o.only.empty() && o.only != kWhat[what]) continue;
    const pid_t pid = fork();
    if (pid == 0) {
      const int rc = what < 2 ? measureList(ctx, kWhat[what], o.postings) : measureExport(ctx, o.postings);
      std::fflush(stdout);
      _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  return failed;
}
