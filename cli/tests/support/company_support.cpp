/*
 * Reads company tables for the tests by running zentorctl's dump command inside this process and
 * mapping its tab-separated columns to the catalogue's field names. It builds each test's demo
 * installation from a single cached run of the demo command, writes a counter of the KRS table
 * through the table library under its record lock, and formats or scales amounts the way the
 * expectations compare them.
 */
#include "support/company_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "command.h"
#include "data/catalogue.h"
#include "dbf/session.h"
#include "dbf/table.h"
#include "support/cli_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"

namespace zentor::cli::test {

namespace fs = std::filesystem;

namespace {

// zentorctl's command table run in this process: the same code as the program without the start of
// one, which costs most of a second under Wine and is all a read of a table needs.
RunResult runInProcess(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  RunResult r;
  // runCommandLine writes into the two string streams, so the output is caught without starting a
  // process.
  r.exitCode = runCommandLine(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

}  // namespace

std::vector<Row> dumpRows(const std::string& path) {
  std::vector<Row> rows;
  // The file's stem names the catalogue table: ".../UMS2025.DBF" looks up "UMS2025".
  const data::TableDef* def = data::findTableDef(fs::path(path).stem().string());
  if (def == nullptr) {
    ADD_FAILURE() << "no catalogue table for " << path;
    return rows;
  }
  const RunResult r = runInProcess({"dbf", "dump", path});
  if (r.exitCode != 0) {
    ADD_FAILURE() << "dbf dump " << path << ": " << r.err;
    return rows;
  }
  for (const auto& line : splitLines(r.out)) {
    const auto cols = splitTabs(line);
    // Each dump line holds two columns ahead of the fields, so a table of 5 fields needs 7
    // columns, and field i is read from column i + 2.
    if (cols.size() != def->fields.size() + 2) {
      ADD_FAILURE() << path << ": " << cols.size() << " columns in " << line;
      continue;
    }
    Row row;
    for (size_t i = 0; i < def->fields.size(); ++i) row[def->fields[i].name] = cols[i + 2];
    rows.push_back(std::move(row));
  }
  return rows;
}

std::map<std::string, std::string> dumpAll(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    // The comparison is case-sensitive: only files ending in upper-case ".DBF" are dumped.
    if (e.path().extension() != ".DBF") continue;
    const RunResult r = runInProcess({"dbf", "dump", e.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    out[e.path().filename().string()] = r.out;
  }
  return out;
}

RunResult installDemo(const std::string& home) {
  static std::optional<testkit::ScratchDir> made;  // the first demo, kept until the program ends
  static RunResult first;
  // first starts with exit code -1, so the demo runs on the first call and again after any failed
  // one; once it has succeeded, later calls only copy.
  if (first.exitCode != 0) {
    if (!made) made.emplace();
    std::error_code ec;
    fs::remove_all(made->file("demo"), ec);  // what a failed run left
    first = runZentorctl({"demo", made->file("demo")});
    if (first.exitCode != 0) return first;
  }
  // Every call copies the kept demo into its own home, so tests never share one installation; made
  // lives until the program ends.
  const std::error_code ec = testkit::copyTree(made->file("demo"), home);
  if (ec) ADD_FAILURE() << "cannot copy the demo installation into " << home << ": " << ec.message();
  return first;
}

void setCounter(const std::string& dataDir, const std::string& field, uint32_t value) {
  dbf::Session s;
  auto t = dbf::Table::open(s, dataDir + "/KRS.DBF");
  ASSERT_TRUE(t.ok()) << t.status().toString();
  ASSERT_TRUE((*t)->goTop().ok());
  // The lock is taken before put, and commit writes the changed record to the file.
  ASSERT_TRUE((*t)->lock());
  ASSERT_TRUE((*t)->put(field, dbf::Value(value)).ok());
  ASSERT_TRUE((*t)->commit().ok());
  (*t)->close();
}

std::string germanMoney(int64_t cents) {
  const bool negative = cents < 0;
  const int64_t a = negative ? -cents : cents;
  std::string whole = std::to_string(a / 100);
  // Dots go in every three digits from the right: "1234567" becomes "1234.567" at i = 4, then
  // "1.234.567" at i = 1.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), ".");
  const int64_t c = a % 100;
  // Cents below ten get a leading zero: -5 gives "-0,05".
  return (negative ? "-" : "") + whole + "," + (c < 10 ? "0" : "") + std::to_string(c);
}

int64_t roundedDiv(int64_t numerator, int64_t denominator) {
  const int64_t half = denominator / 2;
  // Adding half the denominator rounds halves away from zero: 5 / 2 gives (5 + 1) / 2 = 3, and -5
  // / 2 gives -3.
  return numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
}

int64_t scaled(const std::string& number, int scale) {
  if (number.empty()) return 0;  // a numeric field never written shows as blanks
  // llround absorbs the binary error of the product: "12.5" with scale 10 gives 125.
  return static_cast<int64_t>(std::llround(std::stod(number) * scale));
}

}  // namespace zentor::cli::test
