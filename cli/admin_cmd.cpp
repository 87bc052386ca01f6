// zentorctl reindex, bestand and backup restore: the administration runs of the "Sonstiges" menu
// for scripts and for a company nobody can reach with the program (a server, a broken desktop).

#include <cctype>
#include <iostream>
#include <iterator>
#include <string>

#include "company_ctx.h"
#include "logic/backup.h"
#include "logic/bestand.h"
#include "logic/reindex.h"

namespace zentor::cli {
namespace {

// Exactly four ASCII digits: "2024" passes, while "24" and "2O24" fail. The cast to unsigned char
// keeps isdigit defined for bytes above 0x7F.
bool fourDigits(const std::string& s) {
  if (s.size() != 4) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// `text` filled with blanks to `width` characters (labels hold umlauts: characters, not bytes).
std::string padded(const std::string& text, size_t width, bool right = false) {
  // Counts UTF-8 characters by counting the bytes that are not continuation bytes (top bits 10).
  // "Größe" is 7 bytes and 5 characters, so a width of 8 adds 3 blanks. Text longer than the width
  // is not cut.
  size_t chars = 0;
  for (unsigned char c : text) chars += (c & 0xC0) != 0x80;
  const std::string fill(chars < width ? width - chars : 0, ' ');
  return right ? fill + text : text + fill;
}

int runReindex(const Invocation& inv) {
  const std::string year = inv.args.value("year").value_or("");
  // The year is checked before the company is opened, so bad input fails without touching the
  // files. An empty year leaves the choice of sales table to logic::runReindex.
  if (!year.empty() && !fourDigits(year)) return inv.fail("--year needs four digits, not '" + year + "'");
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "reindex", &company); s != kExitOk) return s;

  // Live progress rewrites one line on a terminal. Elsewhere, each table's label gets a line of
  // its own, with no percentages.
  const bool live = progressOnTerminal(inv);
  std::string label;
  int table = 0, run = 0;
  auto show = [&] {
    if (!live) return;
    // Fixed widths, so a shorter label or figure overwrites all of the longer one before it.
    inv.err << "\r" << padded(label, 16) << padded(std::to_string(table), 3, true) << " %   Gesamt "
            << padded(std::to_string(run), 3, true) << " %" << std::flush;
  };
  // The meter's first slot stays empty. The other three receive a table's label, that table's
  // percentage and the whole run's percentage. A new label resets the table figure to 0, so the
  // previous table's percentage is not shown beside it.
  logic::ReindexMeter meter({{},
                             [&](const std::string& l) {
                               label = l;
                               table = 0;
                               if (live)
                                 show();
                               else
                                 inv.err << l << '\n';
                             },
                             [&](int p) {
                               table = p;
                               show();
                             },
                             [&](int p) {
                               run = p;
                               show();
                             }});
  auto result = logic::runReindex(company->context(), meter, year);
  // Ends the line that the carriage returns kept rewriting, before the result is printed.
  if (live) inv.err << '\n';
  if (!result.ok()) return inv.fail("reindex: " + result.status().toString());
  inv.out << "reindexed " << result.value().total << " index entries (sales table " << result.value().year << ")\n";
  if (const std::string notice = logic::reindexNotice(result.value()); !notice.empty()) inv.out << notice << '\n';
  // The run succeeded, but entries left out of the index give kExitProblems so a script can
  // notice.
  return result.value().notIndexed.empty() ? kExitOk : kExitProblems;
}

void printRow(const Invocation& inv, const std::string& label, const std::string& count) {
  inv.out << padded(label, 24) << padded(count, 8, true) << '\n';
}

int runBestand(const Invocation& inv) {
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "bestand", &company); s != kExitOk) return s;
  const logic::DataStock stock = logic::dataStock(company->env());
  // The default is the last year in the stock's list. A year passed with --year must be one of
  // those years.
  std::string year = stock.years.empty() ? std::string() : stock.years.back();
  if (auto asked = inv.args.value("year")) {
    bool known = false;
    for (const auto& y : stock.years) known = known || y == *asked;
    if (!known) return inv.fail("no sales table for the year '" + *asked + "'");
    year = *asked;
  }
  std::vector<std::string> unread;
  // A count that could not be read still yields the row's text. Its table is noted, and the
  // warnings come after all the rows.
  const auto count = [&unread](const std::string& table, const std::optional<uint32_t>& n) {
    if (!n) unread.push_back(table);
    return logic::stockCountText(n);
  };
  for (const logic::StockRow& r : stock.rows)
    printRow(inv, r.table == "APO" ? logic::positionsLabel(stock.positionsWithText) : r.label, count(r.table, r.count));
  // The sales row takes its label from the last entry of kStockTables. It shows no count when the
  // company has no sales table.
  printRow(inv, logic::kStockTables[std::size(logic::kStockTables) - 1].label,
           year.empty() ? std::string() : count("UMS" + year, logic::salesCount(company->env(), year)));
  std::string years;
  for (const auto& y : stock.years) years += (years.empty() ? "" : " ") + y;
  printRow(inv, "Jahr", year);
  for (const logic::StockRow& r : stock.einvoiceRows) printRow(inv, r.label, count(r.table, r.count));
  printRow(inv, stock.journal.label, count(stock.journal.table, stock.journal.count));
  inv.out << "sales tables: " << (years.empty() ? "none" : years) << '\n';
  for (const std::string& t : unread)
    inv.err << "zentorctl: " << t << " could not be read (open exclusively elsewhere?)\n";
  return unread.empty() ? kExitOk : kExitProblems;
}

int runRestore(const Invocation& inv) {
  dbf::Session session;
  // A fresh session with no company opened: the backup folder alone says which files are put back.
  // The code relies on the command entry below declaring one positional argument.
  auto restored = logic::restoreBackup(session, inv.args.positional[0]);
  if (!restored.ok()) return inv.fail("backup restore: " + restored.status().toString());
  for (const logic::BackupFile& f : restored.value()) inv.out << "restored " << f.original << '\n';
  return kExitOk;
}

}  // namespace

// Both company commands accept --year and the yes option. The restore command has no options and
// works from its DIR alone.
std::vector<Command> adminCommands() {
  return {
      {"reindex",
       "",
       "rebuilds the index files of the company (packs the tables; needs every table to itself)",
       0,
       0,
       {{"year", "YYYY", "the sales table to rebuild (default: this year's)"}, yesOption()},
       runReindex},
      {"bestand",
       "",
       "record counts of the company's tables, deleted records included",
       0,
       0,
       {{"year", "YYYY", "the sales table to count (default: the last one listed)"}, yesOption()},
       runBestand},
      {"backup restore",
       "DIR",
       "puts a backup folder (Sicherung/...) back over the files it was taken from",
       1,
       1,
       {},
       runRestore},
  };
}

}  // namespace zentor::cli
