// dbf_bench: timings of the table engine on a customer table of realistic size and shape.
//
//   dbf_bench [--records N] [--dir DIR] [--sync] [--json] [--cpu]
//
// Builds a table with the fields of the customer table KND (default 100,000 records, German
// names, streets and postcodes from a fixed seed, so every run writes the same data), opens it
// shared as a workstation does, and times the operations the program leans on. One line per
// operation: "<operation>  <n> ops  <seconds> s  <ops/s> ops/s". Commits do not force the data to
// disk unless --sync is given, since fdatasync would measure the disk rather than the engine.
// With --json the same figures come as one JSON document instead, for scripts
// (scripts/bench-compare.sh reads the lines). --cpu adds the process's CPU seconds of each
// operation at the end of its line ("<cpu> cpu-s"), a figure a loaded machine moves less than the
// wall time.
//
// Without --dir the files go to a fresh temporary directory that is removed afterwards; with
// --dir they stay there for a look (the directory must not hold a KND table already). Exit status
// 0, 1 when an operation failed or gave a wrong result, 2 on bad arguments.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "customer_data.h"
#include "dbf/collation.h"
#include "dbf/expr.h"
#include "dbf/session.h"
#include "dbf/table.h"

namespace {

namespace fs = std::filesystem;
using zentor::bench::fillCustomer;
using zentor::bench::kKndFields;
using zentor::bench::kKndTags;
using zentor::bench::kndnrOf;
using zentor::bench::Rng;
using zentor::bench::surname;
using zentor::dbf::Date;
using zentor::dbf::FieldDef;
using zentor::dbf::Session;
using zentor::dbf::Status;
using zentor::dbf::Table;
using zentor::dbf::Value;

struct Options {
  uint32_t records = 100000;
  std::string dir;
  bool sync = false;
  bool json = false;
  bool cpu = false;
};

[[noreturn]] void usage(const char* why) {
  if (why != nullptr) std::fprintf(stderr, "dbf_bench: %s\n", why);
  std::fprintf(stderr, "usage: dbf_bench [--records N] [--dir DIR] [--sync] [--json] [--cpu]\n");
  std::exit(2);
}

Options parseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--sync") {
      o.sync = true;
    } else if (a == "--json") {
      o.json = true;
    } else if (a == "--cpu") {
      o.cpu = true;
    } else if (a == "--records" || a == "--dir") {
      if (i + 1 >= argc) usage("option needs a value");
      std::string v = argv[++i];
      if (a == "--dir") {
        o.dir = v;
        continue;
      }
      char* end = nullptr;
      unsigned long n = std::strtoul(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 10 || n > 1000000) usage("--records wants a number from 10 to 1000000");
      o.records = static_cast<uint32_t>(n);
    } else if (a == "--help" || a == "-h") {
      usage(nullptr);
    } else {
      usage(("unknown argument " + std::string(a)).c_str());
    }
  }
  return o;
}

// Where the files are, for the message when a run stops half-way and leaves them behind.
std::string gDir;

[[noreturn]] void stop() {
  std::fprintf(stderr, "dbf_bench: stopped; the files are left in %s\n", gDir.c_str());
  std::exit(1);
}

// The figures in the form --json asks for, gathered as the lines are measured.
std::string gJson;

// A JSON string literal; the names are plain ASCII, but a directory may hold anything.
std::string jsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

class Bench {
 public:
  explicit Bench(bool json, bool cpu = false) : json_(json), cpu_(cpu) {}

  // Times `body`, which performs `n` operations, and prints the line (or keeps it for --json).
  template <class F>
  void run(const std::string& name, uint64_t n, F&& body) {
    const double cpuStart = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    body();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = cpuSeconds() - cpuStart;
    const double rate = s > 0 ? static_cast<double>(n) / s : 0.0;
    if (json_) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "\"ops\": %llu, \"seconds\": %.6f, \"ops_per_s\": %.0f}",
                    static_cast<unsigned long long>(n), s, rate);
      gJson += std::string(gJson.empty() ? "" : ",\n") + "    {\"name\": " + jsonText(name) + ", " + buf;
      return;
    }
    std::printf("%-34s %8llu ops  %9.3f s  %10.0f ops/s", name.c_str(), static_cast<unsigned long long>(n), s, rate);
    if (cpu_) std::printf("  %.4f cpu-s", cpu);
    std::printf("\n");
    std::fflush(stdout);
  }

  void require(const Status& st, const std::string& what) {
    if (st.ok()) return;
    std::fprintf(stderr, "dbf_bench: %s: %s\n", what.c_str(), st.toString().c_str());
    stop();
  }
  void require(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "dbf_bench: %s\n", what.c_str());
    stop();
  }

 private:
  static double cpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;  // the process's CPU time
  }
  bool json_;
  bool cpu_;
};

// A directory of its own under the temporary directory: named by the clock, and
// claimed by create_directory, which fails for a name that is taken. Portable, so the benchmark
// also measures the Windows build.
std::string makeTempDir() {
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path p = fs::temp_directory_path() / ("zentor-bench-" + std::to_string(stamp + attempt));
    std::error_code ec;
    if (fs::create_directory(p, ec)) return p.generic_string();
  }
  std::fprintf(stderr, "dbf_bench: cannot create a directory in %s\n", fs::temp_directory_path().string().c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = parseOptions(argc, argv);
  const bool ownDir = opt.dir.empty();
  const std::string dir = ownDir ? makeTempDir() : opt.dir;
  const std::string path = (fs::path(dir) / "KND.DBF").string();
  gDir = dir;
  if (!ownDir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const char* name : {"KND.DBF", "KND.CDX", "knd.dbf", "knd.cdx"}) {
      if (fs::exists(fs::path(dir) / name)) {
        std::fprintf(stderr, "dbf_bench: %s holds a table KND already; give an empty directory\n", dir.c_str());
        return 2;
      }
    }
  }

  const uint32_t n = opt.records;
  const uint32_t later = n / 10 > 0 ? n / 10 : 1;  // appends with tags and updates
  if (!opt.json)
    std::printf("dbf_bench: %u records shaped like KND in %s, opened shared; commit sync %s\n", n, dir.c_str(),
                opt.sync ? "on (fdatasync per commit)" : "off (no fdatasync; --sync turns it on)");
  std::fflush(stdout);  // a script counting file-system calls per line must see it before the first phase

  Session s;
  s.setSyncOnCommit(opt.sync);
  int result = 0;
  {
    Rng rng(20251211);
    if (Status st = Table::create(s, path, kKndFields); !st.ok()) {
      std::fprintf(stderr, "dbf_bench: %s\n", st.toString().c_str());
      stop();
    }
    auto opened = Table::open(s, path, {.shared = true, .readOnly = false});
    if (!opened.ok()) {
      std::fprintf(stderr, "dbf_bench: %s\n", opened.status().toString().c_str());
      stop();
    }
    Table& t = **opened;
    Bench b(opt.json, opt.cpu);

    b.run("shared append", n, [&] {
      for (uint32_t i = 1; i <= n; ++i) {
        b.require(t.append(), "append");
        b.require(fillCustomer(t, rng, kndnrOf(i)), "put");
        b.require(t.commit(), "commit");
      }
      b.require(t.unlock(), "unlock");
    });

    for (const auto& tag : kKndTags) {
      b.run(std::string("create tag ") + tag.name, n,
            [&] { b.require(t.createTag(tag.name, tag.expression), std::string("create tag ") + tag.name); });
    }

    b.require(t.selectTag("KNDNR"), "select KNDNR");
    b.run("exact seek KNDNR", n, [&] {
      uint32_t missed = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = kndnrOf(1 + rng.below(n));
        b.require(t.seek(zentor::dbf::dbaseStr(k, 5), false), "seek");
        if (!t.found() || t.getNumber("KNDNR") != k) ++missed;
      }
      b.require(missed == 0, std::to_string(missed) + " exact seeks on KNDNR missed an existing number");
    });

    b.require(t.selectTag("ZUNAME"), "select ZUNAME");
    b.run("soft seek ZUNAME", n, [&] {
      for (uint32_t i = 0; i < n; ++i) {
        std::string key = zentor::dbf::upperUtf8(zentor::bench::plainSurname(rng));
        key.resize(1 + rng.below(static_cast<uint32_t>(key.size())));        // a prefix, as typed in a search box
        if (static_cast<unsigned char>(key.back()) >= 0x80) key.pop_back();  // not half a character
        b.require(t.seek(key, true), "soft seek");
      }
    });

    for (const auto& tag : kKndTags) {
      b.require(t.selectTag(tag.name), "select tag");
      b.run(std::string("walk tag ") + tag.name, n, [&] {
        uint32_t seen = 0;
        Status st = t.goTop();
        for (; st.ok() && !t.eof(); st = t.skip(1)) ++seen;
        b.require(st, "skip");
        b.require(seen == n, "walk saw " + std::to_string(seen) + " records instead of " + std::to_string(n));
      });
    }

    b.run("record lock/unlock", n, [&] {
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = 1 + rng.below(n);
        b.require(t.lockRecord(r), "lock of record " + std::to_string(r) + " refused");
        b.require(t.unlock(r), "unlock");
      }
    });

    b.require(t.selectTag("KNDNR"), "select KNDNR");
    b.run("shared append, 5 tags", later, [&] {
      for (uint32_t i = 1; i <= later; ++i) {
        b.require(t.append(), "append");
        b.require(fillCustomer(t, rng, kndnrOf(n + i)), "put");
        b.require(t.commit(), "commit");
      }
      b.require(t.unlock(), "unlock");
    });

    const uint32_t total = n + later;
    b.run("update ZUNAME, 5 tags", later, [&] {
      for (uint32_t i = 0; i < later; ++i) {
        b.require(t.go(1 + rng.below(total)), "go");
        b.require(t.lock(), "lock refused");
        b.require(t.put("ZUNAME", surname(rng)), "put");
        b.require(t.commit(), "commit");
        b.require(t.unlock(), "unlock");
      }
    });

    b.run("check table and tags", total, [&] {
      std::vector<std::string> problems = t.check();
      for (const auto& p : problems) std::fprintf(stderr, "dbf_bench: check: %s\n", p.c_str());
      if (!problems.empty()) result = 1;
    });
    b.require(t.close(), "close");
  }

  // Pack after every tenth record was deleted: the table, and every tag rebuilt, written anew.
  {
    Bench b(opt.json, opt.cpu);
    auto opened = Table::open(s, path, {.shared = false, .readOnly = false});
    b.require(opened.ok() ? Status::OK() : opened.status(), "exclusive open");
    Table& t = **opened;
    b.require(t.attachIndex(fs::path(path).replace_extension(".CDX").string()), "attach index");
    const uint32_t total = t.recCount();
    uint32_t deleted = 0;
    for (uint32_t r = 10; r <= total; r += 10, ++deleted) {
      b.require(t.go(r), "go");
      b.require(t.deleteRecord(), "delete");
    }
    b.run("pack, 5 tags", total, [&] { b.require(t.pack(), "pack"); });
    b.require(t.recCount() == total - deleted, "pack left " + std::to_string(t.recCount()) + " records");
    b.require(t.close(), "close");
  }

  // Appends to a table of our own, opened exclusively, as an import or a conversion writes: no
  // locks and no other station to tell. The other engine's benchmark builds its table that way.
  {
    Bench b(opt.json, opt.cpu);
    Rng rng(20251212);
    const std::string own = (fs::path(dir) / "KNDX.DBF").string();
    b.require(Table::create(s, own, kKndFields), "create KNDX");
    auto opened = Table::open(s, own, {.shared = false, .readOnly = false});
    b.require(opened.ok() ? Status::OK() : opened.status(), "exclusive open");
    Table& t = **opened;
    b.run("exclusive append", n, [&] {
      for (uint32_t i = 1; i <= n; ++i) {
        b.require(t.append(), "append");
        b.require(fillCustomer(t, rng, kndnrOf(i)), "put");
        b.require(t.commit(), "commit");
      }
    });
    b.require(t.close(), "close");
  }

  if (opt.json)
    std::printf("{\n  \"records\": %u,\n  \"sync\": %s,\n  \"unit\": \"ops/s\",\n  \"lines\": [\n%s\n  ]\n}\n", n,
                opt.sync ? "true" : "false", gJson.c_str());
  if (result != 0) stop();
  if (ownDir) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return result;
}
