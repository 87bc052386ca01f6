// Every administration command of zentorctl run once for each table of the company while another
// workstation holds that table exclusively (as a reindex or a pack does): each run must either
// refuse with nothing of the company changed, or finish with exactly what the same run gives on
// its own. A table that cannot be read is never taken for an empty one.
//
// Linux only: the other workstation is this test process holding the table file with the engine's
// exclusive open (an flock), and under Wine the 200 program starts would take minutes; the rule is
// the same code on both systems, which the tests of logic and exports show under Wine.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbf/session.h"
#include "dbf/table.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {
namespace {

namespace fs = std::filesystem;

const std::string kYear = std::to_string(dbf::Date::today().year());

// The tables of the demo company: the customer tables in the program directory, the others in
// FIRMA01.
const std::vector<std::string>& companyTables() {
  static const std::vector<std::string> tables = {
      "KND.DBF",         "KGR.DBF",         "LND.DBF",         "KNDERE.DBF",           "LNDISO.DBF",
      "FIRMA01/AGR.DBF", "FIRMA01/AKO.DBF", "FIRMA01/APO.DBF", "FIRMA01/ART.DBF",      "FIRMA01/BUCHUNG.DBF",
      "FIRMA01/KRS.DBF", "FIRMA01/MWS.DBF", "FIRMA01/TXT.DBF", "FIRMA01/EINHCODE.DBF", "FIRMA01/UMS" + kYear + ".DBF"};
  return tables;
}

// What a run leaves: every file of the installation by its path (archive names without their time
// stamp), the backup copies left out (they copy, they change nothing), and what it wrote outside.
using Files = std::map<std::string, std::string>;

std::string withoutDigits(std::string s) {
  for (char& c : s)
    if (c >= '0' && c <= '9') c = '#';
  return s;
}

Files filesOf(const std::string& home) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(home)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), home).generic_string();
    if (rel.rfind("Sicherung/", 0) == 0) continue;
    if (rel.size() > 4 && rel.compare(rel.size() - 4, 4, ".LCK") == 0) continue;  // the transfer's run lock
    if (rel.rfind("Fibu/", 0) == 0) rel = withoutDigits(rel);
    files[rel] = testkit::readFile(e.path().string());
  }
  return files;
}

// A PDF by its text (its bytes carry the time it was made); other files by their bytes.
Files outputsOf(const std::string& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string path = e.path().string();
    if (e.path().extension() == ".pdf") {
      const RunResult text = [&] {
        RunResult r;
        std::string cmd = "pdftotext -layout '" + path + "' - 2>/dev/null";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        r.exitCode = p ? pclose(p) : -1;
        return r;
      }();
      files[e.path().filename().string()] = text.out;
    } else {
      files[e.path().filename().string()] = testkit::readFile(path);
    }
  }
  return files;
}

// One command: its arguments (OUT stands for the directory of its output files), what must run
// unhindered before it (the deletion wants transferred documents), and, for the slow ones (a reset
// takes its backup, the labels lay out 150 customers), the tables held: those they read and a few
// they do not, to keep the test at a minute or so. Empty: every table.
struct Command {
  std::string name;
  std::vector<std::string> args;
  std::vector<std::vector<std::string>> before;
  std::vector<std::string> tables;
};

std::string importFile() {
  // A header and two customers of another program's KUNDEN.DAT: length-prefixed texts, 222 bytes.
  auto record = [](std::initializer_list<std::string> texts) {
    std::string r;
    for (const std::string& t : texts) r += static_cast<char>(t.size()) + t;
    r.resize(222, '\0');
    return r;
  };
  return std::string(222, '\0') + record({"", "Anna", "Huber", "Frau", "", "Weg 1", "Graz"}) +
         record({"", "Bert", "Maier"});
}

const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"fibu", {"fibu", "--yes"}, {}},
      {"export_umsaetze", {"export", "umsaetze", "--year", kYear, "--yes"}, {}},
      {"export_mailing", {"export", "mailing", "--yes"}, {}},
      {"order_finalise", {"order", "finalise", "ORDER", "--yes"}, {}},
      {"import_zap", {"import", "OUT/KUNDEN.DAT", "--zap", "--yes"}, {}},
      {"delete_orders", {"delete-orders", "--until", "31.12.2099", "--yes"}, {{"fibu", "--yes"}}},
      {"reset",
       {"reset", "--articles", "--customers", "--fibu", "--yes"},
       {},
       {"KND.DBF", "LND.DBF", "FIRMA01/ART.DBF", "FIRMA01/AKO.DBF", "FIRMA01/APO.DBF", "FIRMA01/KRS.DBF",
        "FIRMA01/UMS" + kYear + ".DBF"}},
      {"print_orders_final",
       {"print-orders", "--from", "1", "--to", "99999999", "--final", "--pdf", "OUT/out.pdf"},
       {}},
      {"list_customers", {"list", "KNDSTTXT", "--pdf", "OUT/out.pdf"}, {}},
      {"list_articles", {"list", "ARTUMGRP", "--pdf", "OUT/out.pdf"}, {}},
      {"list_sales", {"list", "VUMSART", "--year", kYear, "--pdf", "OUT/out.pdf"}, {}},
      {"labels",
       {"list", "ETIKETTE", "--pdf", "OUT/out.pdf"},
       {},
       {"KND.DBF", "KGR.DBF", "LND.DBF", "KNDERE.DBF", "FIRMA01/ART.DBF", "FIRMA01/AKO.DBF"}},
      {"einvoice", {"einvoice", "INVOICE", "--out", "OUT/out.xml"}, {}},
      {"reindex", {"reindex"}, {}},
  };
  return all;
}

struct Outcome {
  int exitCode = -1;
  std::string err;
  Files before, after, outputs;
};

class BusyTables : public ::testing::TestWithParam<Command> {
 protected:
  static void SetUpTestSuite() {
    detachStandardInput();
    base_ = new testkit::ScratchDir;
    const RunResult r = installDemo(base_->path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The demo's first open invoice and first numbered invoice.
    for (const Row& row : dumpRows(base_->file("FIRMA01/AKO.DBF"))) {
      if (row.at("TYP") != "R") continue;
      if (row.at("TYPNR") == "0" && order_.empty()) order_ = row.at("AUFTRAG");
      if (row.at("TYPNR") != "0" && invoice_.empty()) invoice_ = row.at("AUFTRAG");
    }
    ASSERT_FALSE(order_.empty());
    ASSERT_FALSE(invoice_.empty());
  }
  static void TearDownTestSuite() {
    delete base_;
    base_ = nullptr;
  }

  // A fresh copy of the demo, the command's preparations run, then the command with `held` (a path
  // below the installation, or none) open exclusively in this process meanwhile.
  Outcome run(const Command& c, const std::string& held) {
    testkit::ScratchDir home, out;
    fs::copy(base_->path(), home.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    testkit::writeFile(out.file("KUNDEN.DAT"), importFile());
    const auto expand = [&](std::vector<std::string> args) {
      for (std::string& a : args) {
        if (a == "ORDER") a = order_;
        if (a == "INVOICE") a = invoice_;
        if (a.rfind("OUT/", 0) == 0) a = out.file(a.substr(4));
      }
      args.insert(args.begin(), {"--home", home.path(), "--company", "1"});
      return args;
    };
    for (const auto& step : c.before) {
      const RunResult r = runZentorctl(expand(step));
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    Outcome o;
    o.before = filesOf(home.path());
    dbf::Session session;
    std::unique_ptr<dbf::Table> holder;
    if (!held.empty()) {
      auto t = dbf::Table::open(session, home.file(held), dbf::OpenOptions{false, false});
      EXPECT_TRUE(t.ok()) << held << ": " << t.status().toString();
      if (t.ok()) holder = std::move(t.value());
    }
    const RunResult r = runZentorctl(expand(c.args));
    if (holder) holder->close().ignoreError();  // only held
    o.exitCode = r.exitCode;
    o.err = r.err;
    o.after = filesOf(home.path());
    o.outputs = outputsOf(out.path());
    o.outputs.erase("KUNDEN.DAT");
    return o;
  }

  // The files that differ between two states, for the failure message.
  static std::string differences(const Files& a, const Files& b) {
    std::string names;
    for (const auto& [name, bytes] : a)
      if (!b.count(name) || b.at(name) != bytes) names += " " + name;
    for (const auto& [name, bytes] : b)
      if (!a.count(name)) names += " " + name;
    return names;
  }

  static testkit::ScratchDir* base_;
  static std::string order_, invoice_;
};

testkit::ScratchDir* BusyTables::base_ = nullptr;
std::string BusyTables::order_;
std::string BusyTables::invoice_;

TEST_P(BusyTables, RefusesWithNothingChangedOrFinishesAsUnhindered) {
  const Command& c = GetParam();
  const Outcome alone = run(c, "");
  ASSERT_NE(alone.exitCode, -1) << alone.err;
  for (const std::string& table : c.tables.empty() ? companyTables() : c.tables) {
    SCOPED_TRACE(table + " held elsewhere");
    const Outcome busy = run(c, table);
    const bool refused = busy.exitCode != 0 && busy.after == busy.before && busy.outputs.empty();
    const bool asAlone = busy.exitCode == alone.exitCode && busy.after == alone.after && busy.outputs == alone.outputs;
    if (refused || asAlone) continue;
    ADD_FAILURE() << c.name << " exit " << busy.exitCode << " (alone " << alone.exitCode << ")\n"
                  << busy.err << "changed:" << differences(busy.before, busy.after)
                  << "\nagainst the unhindered run:" << differences(alone.after, busy.after)
                  << "\noutputs against the unhindered run:" << differences(alone.outputs, busy.outputs);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, BusyTables, ::testing::ValuesIn(commands()),
                         [](const ::testing::TestParamInfo<Command>& info) { return info.param.name; });

}  // namespace
}  // namespace zentor::cli::test
