/*
 * Builds and reads back order prints for report tests. prepareCompany writes the BELEG texts into
 * the ini file, writes customer 5 into the customer table and copies AUFTRAG.RPT into the program
 * directory. addOrder then writes an order header for customer 5 and one position record per
 * Position. printOrder seeks that header by its number and prints it, keeping the new delivery
 * when the output is a PageListOutput. texts, findRun and region read text runs back from a page,
 * and amount formats a number the way the tests compare amounts.
 */
#include "support/orders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <variant>

#include "data/tables.h"
#include "os/inifile.h"

namespace zentor::reports::testing {

using logic::testing::addRecord;
using logic::testing::Company;

void prepareCompany(Company& c) {
  os::INIFILE& ini = *c.ini;
  ini.WRITESTRING("BELEG", "Werbetext1", "Tischlerei Gruber GmbH");
  ini.WRITESTRING("BELEG", "Werbetext2", "Möbel nach Maß · Innenausbau · Reparaturen");
  ini.WRITESTRING("BELEG", "Adresse", "Tischlerei Gruber GmbH · Hauptplatz 4 · 4020 Linz");
  ini.WRITESTRING("BELEG", "Bank1", "Raiffeisenbank Linz · IBAN AT12 3456 7890 1234 5678 · BIC RZOOAT2L");
  ini.WRITESTRING("BELEG", "Bank2", "Tel. 0732 123456 · office@gruber-linz.at · UID-Nr. ATU87654321");
  ini.WRITESTRING("BELEG", "Gericht", "Firmenbuch FN 123456a · Landesgericht Linz · Gerichtsstand Linz");
  ini.WRITESTRING("BELEG", "Angebotstext", "Dieses Angebot gilt vier Wochen ab Ausstellung.");
  ini.WRITESTRING("BELEG", "Grussformel", "Mit freundlichen Grüßen");
  ini.WRITESTRING("BELEG", "Unterschrift", "Franz Gruber");
  {
    data::DBKND knd(c.ctx.env);
    addRecord(knd.table(), {{"KNDNR", 5},
                            {"ANREDE", "Firma"},
                            {"ZUNAME", "Bäckerei Huber"},
                            {"ZUSATZ", "z. H. Frau Maria Huber"},
                            {"STRASSE", "Mühlgasse 12"},
                            {"PLZ", "4600"},
                            {"ORT", "Wels"},
                            {"UIDNR", "ATU12345678"},
                            {"ZIEL", "14/2/30"}});
  }
  std::filesystem::copy_file(ZENTOR_BINARY_DIR "/reports/AUFTRAG.RPT", c.install.programDir + "AUFTRAG.RPT",
                             std::filesystem::copy_options::overwrite_existing);
}

void addOrder(Company& c, const Order& o) {
  {
    data::DBAKO ako(c.ctx.env);
    // KNDNR is always 5, the customer that prepareCompany writes.
    std::vector<std::pair<std::string, dbf::Value>> f = {
        {"AUFTRAG", o.auftrag}, {"KNDNR", 5},           {"TYP", o.typ},         {"NTOBTO", o.ntobto},
        {"MWST", o.mwst},       {"LSADR1", o.lsadr1},   {"LSADR2", o.lsadr2},   {"LSADR3", o.lsadr3},
        {"LSADR4", o.lsadr4},   {"BEDURCH", o.bedurch}, {"VERSAND", o.versand}, {"ZUNAME", "Huber"}};
    // An empty bedatum leaves BEDATUM unset instead of writing an empty value.
    if (!o.bedatum.empty()) f.push_back({"BEDATUM", o.bedatum});
    addRecord(ako.table(), f);
  }
  data::DBAPO apo(c.ctx.env);
  // SORT numbers the positions 1, 2, 3 and so on, in the order of o.positions.
  int sort = 1;
  for (const Position& p : o.positions) {
    addRecord(apo.table(), {{"AUFTRAG", o.auftrag},
                            {"ARTNR", p.artnr},
                            {"MENGE", p.menge},
                            {"EINHEIT", p.einheit},
                            {"TXT", p.txt},
                            {"VKP", p.vkp},
                            {"RABATT", p.rabatt},
                            {"SORT", sort++},
                            {"ZUSATZ", p.zusatz}});
  }
}

std::vector<Position> numberedPositions(int n) {
  std::vector<Position> out;
  // For example, n = 3 gives three positions with the texts "Artikel 1" to "Artikel 3", each with
  // 1 as its first member and i as its third.
  for (int i = 1; i <= n; ++i) out.push_back({1, "Artikel " + std::to_string(i), static_cast<double>(i)});
  return out;
}

Printed printOrder(Company& c, report::Output& out, uint32_t auftrag, bool final, bool deliveryNote) {
  Printed p;
  data::DBAKO ako(c.ctx.env);
  EXPECT_TRUE(ako->selectTag("AUFTRAG").ok());
  // The key is the order number passed through dbaseStr with width 8.
  EXPECT_TRUE(ako->seek(dbf::dbaseStr(auftrag, 8), false).ok());
  EXPECT_TRUE(ako->found());
  report::RpReport r(out);
  auto* list = dynamic_cast<report::PageListOutput*>(&out);
  // Counting deliveries before the print shows whether this call added one; with any other kind of
  // Output, p.doc stays default.
  const size_t before = list ? list->deliveries.size() : 0;
  p.result = logic::DOAUFTRAGPRINT(r, c.ctx, {1, 7}, nullptr, ako.table(), final, false, "", deliveryNote);
  EXPECT_TRUE(p.result.status.ok()) << p.result.status.toString();
  if (list && list->deliveries.size() > before) p.doc = list->deliveries.back().doc;
  return p;
}

std::vector<std::string> texts(const report::Page& p) { return report::pageTexts(p); }

const report::TextRun* findRun(const report::Page& p, const std::string& text) {
  for (const report::Item& it : p.items) {
    // Only text runs are compared, and only by exact text; the first match wins.
    if (const auto* t = std::get_if<report::TextRun>(&it); t && t->text == text) return t;
  }
  return nullptr;
}

std::vector<std::string> region(const report::Page& p, double y0, double y1, double x0, double x1) {
  std::vector<const report::TextRun*> runs;
  for (const report::Item& it : p.items) {
    // The box is half-open, [y0, y1) × [x0, x1); the 1e-6 shifts let a run at y0 or x0 in despite
    // tiny float error and keep a run at y1 or x1 out.
    if (const auto* t = std::get_if<report::TextRun>(&it);
        t && t->y >= y0 - 1e-6 && t->y < y1 - 1e-6 && t->x >= x0 - 1e-6 && t->x < x1 - 1e-6)
      runs.push_back(t);
  }
  std::stable_sort(runs.begin(), runs.end(), [](const report::TextRun* a, const report::TextRun* b) {
    // Runs whose y rounds to the same tenth form one row ordered by x; for example, y 100.02 and
    // 100.04 both give 1000. Other runs are ordered by y.
    return std::round(a->y * 10) != std::round(b->y * 10) ? a->y < b->y : a->x < b->x;
  });
  std::vector<std::string> out;
  for (const report::TextRun* t : runs) {
    char buf[64];
    // Each entry is prefixed with x, y, w and h, each to one decimal.
    std::snprintf(buf, sizeof buf, "%.1f %.1f %.1f %.1f ", t->x, t->y, t->w, t->h);
    out.push_back(buf + t->text);
  }
  return out;
}

// Apart from the sign, it gives two decimals after a comma and a dot every three digits:
// -1234567.891 becomes "1234567.89", then "-1.234.567,89".
std::string amount(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(v));
  std::string s(buf);
  const size_t dot = s.find('.');
  std::string ints = s.substr(0, dot), grouped;
  for (size_t i = 0; i < ints.size(); ++i) {
    // A dot goes before each digit that has a multiple of three digits from it to the end; for
    // "1234567" that is before the 2 and before the 5.
    if (i > 0 && (ints.size() - i) % 3 == 0) grouped += '.';
    grouped += ints[i];
  }
  return (v < 0 ? "-" : "") + grouped + "," + s.substr(dot + 1);
}

}  // namespace zentor::reports::testing
