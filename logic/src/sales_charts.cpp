/*
 * Computes sales figures from the yearly sales tables and turns them into charts, figure tables
 * and printed pages. computeSalesOverview reads the article, customer and group master tables for
 * names and groups, scans the requested period of one year and, when the year before has a table,
 * the same days a year earlier, and sums amounts by month, article group, customer group and
 * customer into a SalesOverview. salesChart, salesChartFigures and salesChartDocument only read
 * that overview. customerMonths and articleMonths fill a run of month slots ending at a given
 * month for one customer or one article, which monthHistoryChart draws. Amounts stay integer cents
 * and quantities tenths until they are shown.
 */
#include "logic/sales_charts.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "base/format.h"
#include "base/strings.h"
#include "data/tables.h"
#include "logic/sales_lists.h"

namespace zentor::logic {

namespace {

// A DBF number field as whole units of 10^-scale, rounded half away from zero: "  -20.00" with
// scale 2 is -2000. Read from the stored bytes, since a year's postings are a million of them.
int64_t scaledField(std::string_view raw, int scale) {
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  bool negative = false;
  if (i < raw.size() && (raw[i] == '-' || raw[i] == '+')) negative = raw[i++] == '-';
  int64_t whole = 0;
  for (; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) whole = whole * 10 + (raw[i] - '0');
  int64_t fraction = 0;
  int digits = 0;
  bool roundUp = false;
  if (i < raw.size() && raw[i] == '.') {
    for (++i; i < raw.size() && raw[i] >= '0' && raw[i] <= '9'; ++i) {
      if (digits < scale) {
        fraction = fraction * 10 + (raw[i] - '0');
        ++digits;
      } else if (digits == scale) {
        // Only the first digit past `scale` decides the rounding; later ones are read and ignored.
        // "1.005" with scale 2 gives fraction 0 and a round-up, so 101; the sign is applied
        // afterwards, making "-1.005" -101.
        roundUp = raw[i] >= '5';
        ++digits;
      }
    }
  }
  // Pads short fractions: "3.5" with scale 2 has fraction 5 after one digit, 50 after padding, so
  // 350. A blank field gives 0, and the first other character ends the number.
  for (; digits < scale; ++digits) fraction *= 10;
  int64_t unit = 1;
  for (int k = 0; k < scale; ++k) unit *= 10;
  const int64_t v = whole * unit + fraction + (roundUp ? 1 : 0);
  return negative ? -v : v;
}

int dateNumber(std::string_view raw) {
  int v = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  // Stored dates are eight digits; a blank date or any other length gives 0, which lies before any
  // nonzero start and so is filtered out by scanYear.
  return raw.size() == 8 ? v : 0;
}

int dateNumber(dbf::Date d) { return d.empty() ? 0 : d.year() * 10000 + d.month() * 100 + d.day(); }

// Halves away from zero, as every amount of the program is rounded.
int64_t roundedDiv(int64_t num, int64_t den) {
  // Needs a positive `den`. -250/100: (500 + 100) / 200 = 3, so -3; 249/100: (498 + 100) / 200 =
  // 2.
  const int64_t q = (std::llabs(num) * 2 + den) / (2 * den);
  return num < 0 ? -q : q;
}

// Gross from net and a percentage rate: 1000 cents at 19 gives 119000 / 100 = 1190; 999 at 19
// gives 1188.81, rounded to 1189.
int64_t grossCents(int64_t net, int64_t rate) { return roundedDiv(net * (100 + rate), 100); }

// One posting as integers: `tenths` is MENGE at one decimal, `cents` is UMSNTO at two, `rate` the
// MWST percentage.
struct Posting {
  int date;  // yyyymmdd
  uint32_t artnr, kndnr;
  int64_t tenths, cents;  // quantity, net amount
  int rate;
};

// Every live posting of UMS<year> dated from..to (yyyymmdd numbers), in the file's order.
template <class F>
dbf::Status scanYear(const Context& ctx, const std::string& year, int from, int to, F&& each) {
  data::DBUMS ums(ctx.env, true, true, nullptr, 0, year);
  if (!ums.ok()) return ums.status();
  dbf::Table& t = ums.table();
  // The empty tag walks records in file order rather than an index order.
  if (auto s = t.selectTag(""); !s.ok()) return s;
  // A read-ahead buffer is set for the sequential walk and reset to 0 after it.
  t.setReadAhead(256 * 1024);
  // Field positions are looked up once, and each record's values are parsed from its raw bytes by
  // position; a missing field fails the whole scan as corruption.
  const int fDatum = t.fieldIndex("DATUM"), fArt = t.fieldIndex("ARTNR"), fKnd = t.fieldIndex("KNDNR"),
            fMenge = t.fieldIndex("MENGE"), fUms = t.fieldIndex("UMSNTO"), fMwst = t.fieldIndex("MWST");
  if (fDatum < 0 || fArt < 0 || fKnd < 0 || fMenge < 0 || fUms < 0 || fMwst < 0) {
    return dbf::Status::Corruption(t.path() + ": a field of the sales table is missing");
  }
  dbf::Status s = t.goTop();
  // The loop stops at the first failing goTop or skip, and that status is what the function
  // returns.
  for (; s.ok() && !t.eof(); s = t.skip(1)) {
    const int date = dateNumber(t.rawField(fDatum));
    if (date < from || date > to) continue;
    each(Posting{date, static_cast<uint32_t>(scaledField(t.rawField(fArt), 0)),
                 static_cast<uint32_t>(scaledField(t.rawField(fKnd), 0)), scaledField(t.rawField(fMenge), 1),
                 scaledField(t.rawField(fUms), 2), static_cast<int>(scaledField(t.rawField(fMwst), 0))});
  }
  t.setReadAhead(0);
  ums.close().ignoreError();  // read only: nothing to lose
  return s;
}

bool hasYear(const Context& ctx, const std::string& year) {
  const auto years = salesYears(ctx);
  return std::find(years.begin(), years.end(), year) != years.end();
}

std::string trimmed(const dbf::Table& t, const char* field) {
  return std::string(base::trim(t.getString(field), base::kBlank));
}

// number -> (group, name) of a master table read first to last.
template <class Table>
dbf::Status readMaster(const Context& ctx, const char* numberField, const char* groupField,
                       const std::function<std::string(const dbf::Table&)>& name,
                       std::unordered_map<uint32_t, std::pair<uint32_t, std::string>>* out) {
  Table t(ctx.env, true, true);
  if (!t.ok()) return t.status();
  dbf::Status s = t->selectTag("");
  // A failed tag selection skips the loop and is returned. A number appearing twice keeps its last
  // record's group and name; without a group field the group is 0.
  for (s = s.ok() ? t->goTop() : s; s.ok() && !t->eof(); s = t->skip(1)) {
    const auto nr = static_cast<uint32_t>(t->getNumber(numberField));
    (*out)[nr] = {groupField ? static_cast<uint32_t>(t->getNumber(groupField)) : 0u, name(t.table())};
  }
  t.close().ignoreError();  // read only
  return s;
}

Ranking rank(const std::unordered_map<uint32_t, int64_t>& sums, const std::function<std::string(uint32_t)>& name,
             size_t limit) {
  std::vector<RankedEntry> all;
  all.reserve(sums.size());
  for (const auto& [nr, cents] : sums) all.push_back({nr, {}, cents});
  // Largest sums first, equal sums by lower number, so the order does not depend on the map's
  // order.
  std::sort(all.begin(), all.end(), [](const RankedEntry& a, const RankedEntry& b) {
    return a.cents != b.cents ? a.cents > b.cents : a.number < b.number;
  });
  Ranking r;
  // With limit 2 and sums {1: 500, 2: 900, 3: 500}: top is 2 then 1, the rest holds 500 in one
  // entry, the total is 1900. Names are looked up only for the top entries.
  for (size_t i = 0; i < all.size(); ++i) {
    r.totalCents += all[i].cents;
    if (i < limit) {
      all[i].name = name(all[i].number);
      r.top.push_back(std::move(all[i]));
    } else {
      r.restCents += all[i].cents;
      ++r.restCount;
    }
  }
  return r;
}

dbf::Date sameDayYearBefore(dbf::Date d) {
  if (d.empty()) return d;
  // Only February is clamped: 29 Feb 2024 becomes 28 Feb 2023; other days keep their number.
  const int day = std::min(d.day(), d.month() == 2 ? 28 : 31);
  return dbf::Date::fromYmd(d.year() - 1, d.month(), day);
}

// Code points of UTF-8 text, and its first `n` of them.
size_t utf8Length(std::string_view s) {
  // Counts each byte that is not a continuation byte of the form 10xxxxxx.
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}
std::string utf8Left(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t seen = 0; i < s.size(); ++i) {
    // Stops at the lead byte of code point n+1, so a multibyte character is never split: "Mär"
    // with n 2 ends before "r", giving "Mä". Shorter text comes back whole.
    if ((s[i] & 0xC0) != 0x80 && seen++ == n) break;
  }
  return std::string(s.substr(0, i));
}

// Chart values in euros; the sums themselves stay in integer cents.
double euros(int64_t cents) { return static_cast<double>(cents) / 100.0; }

std::string amountWord(SalesAmount a) { return a == SalesAmount::kGross ? "brutto" : "netto"; }

}  // namespace

const std::array<std::string, 12>& germanMonthAbbreviations() {
  // Index 0 is January; the array is built once, on first call.
  static const std::array<std::string, 12> names = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                                    "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  return names;
}

dbf::Result<SalesOverview> computeSalesOverview(const Context& ctx, const SalesChartRequest& request,
                                                const SalesChartLimits& limits) {
  // The year must be four digits and both period ends set; a missing sales table for the year is
  // NotFound rather than an empty overview.
  if (request.year.size() != 4 || !base::allDigits(request.year) || request.from.empty() || request.to.empty()) {
    return dbf::Status::InvalidArgument("sales chart: no year or period");
  }
  if (!hasYear(ctx, request.year)) {
    return dbf::Status::NotFound(ctx.env.dataDir + "UMS" + request.year + ".DBF: no sales table for that year");
  }
  // Articles and customers map their number to (group number, name); the two group tables map to
  // (0, name).
  std::unordered_map<uint32_t, std::pair<uint32_t, std::string>> articles, customers, agr, kgr;
  const auto txt = [](const dbf::Table& t) { return trimmed(t, "TXT"); };
  if (auto s = readMaster<data::DBART>(ctx, "ARTNR", "AGRNR", txt, &articles); !s.ok()) return s;
  if (auto s = readMaster<data::DBAGR>(ctx, "AGRNR", nullptr, txt, &agr); !s.ok()) return s;
  if (auto s = readMaster<data::DBKGR>(ctx, "KGRNR", nullptr, txt, &kgr); !s.ok()) return s;
  const auto customerName = [](const dbf::Table& t) {
    std::string n = trimmed(t, "ZUNAME");
    const std::string first = trimmed(t, "VORNAME");
    // Surname first, then first name, with no trailing blank when the first name is empty.
    return first.empty() ? n : n + " " + first;
  };
  if (auto s = readMaster<data::DBKND>(ctx, "KNDNR", "KGRNR", customerName, &customers); !s.ok()) return s;

  SalesOverview o;
  o.request = request;
  const bool gross = request.amount == SalesAmount::kGross;
  std::unordered_map<uint32_t, int64_t> byArticle, byCustomer;
  // Gross is computed and rounded per posting from the posting's own rate, so a gross total is the
  // sum of rounded postings.
  const auto amountOf = [gross](const Posting& p) { return gross ? grossCents(p.cents, p.rate) : p.cents; };
  auto s = scanYear(ctx, request.year, dateNumber(request.from), dateNumber(request.to), [&](const Posting& p) {
    const int64_t a = amountOf(p);
    // Month slot from yyyymmdd: 20240315 / 100 = 202403, % 100 = 3, minus 1 gives slot 2 for
    // March; the final % 12 keeps the index below 12.
    o.months[static_cast<size_t>((p.date / 100) % 100 - 1) % 12] += a;
    byArticle[p.artnr] += a;
    byCustomer[p.kndnr] += a;
    o.totalCents += a;
    ++o.postings;
  });
  if (!s.ok()) return s;

  // std::stoi cannot fail here, as the year was checked to be four digits. The previous year is
  // scanned only when its table exists, and hasPrevious records that for charts and figures.
  const std::string before = std::to_string(std::stoi(request.year) - 1);
  if (hasYear(ctx, before)) {
    o.hasPrevious = true;
    s = scanYear(ctx, before, dateNumber(sameDayYearBefore(request.from)), dateNumber(sameDayYearBefore(request.to)),
                 [&](const Posting& p) {
                   const int64_t a = amountOf(p);
                   o.previousMonths[static_cast<size_t>((p.date / 100) % 100 - 1) % 12] += a;
                   o.previousTotalCents += a;
                 });
    if (!s.ok()) return s;
  }

  // Articles to groups, customers to groups: a few thousand sums instead of a lookup a posting.
  std::unordered_map<uint32_t, int64_t> byAgr, byKgr;
  for (const auto& [nr, cents] : byArticle) {
    const auto it = articles.find(nr);
    // Articles and customers missing from their master table count under group 0.
    byAgr[it == articles.end() ? 0 : it->second.first] += cents;
  }
  for (const auto& [nr, cents] : byCustomer) {
    const auto it = customers.find(nr);
    byKgr[it == customers.end() ? 0 : it->second.first] += cents;
  }
  const auto groupName = [](const auto& table) {
    // The returned function holds the map by reference; agr and kgr outlive it because rank calls
    // it within this function.
    return [&table](uint32_t nr) {
      const auto it = table.find(nr);
      // A number absent from the group table, which can include the 0 given to unmatched entries,
      // or an empty name shows as "ohne Gruppe".
      return it == table.end() || it->second.second.empty() ? std::string("ohne Gruppe") : it->second.second;
    };
  };
  o.articleGroups = rank(byAgr, groupName(agr), limits.groups);
  o.customerGroups = rank(byKgr, groupName(kgr), limits.groups);
  o.customers = rank(
      byCustomer,
      [&customers](uint32_t nr) {
        const auto it = customers.find(nr);
        // A customer missing from the master table is named by number, as "Kunde 4711".
        return it == customers.end() ? "Kunde " + std::to_string(nr) : it->second.second;
      },
      limits.customers);
  return o;
}

std::string salesChartTitle(SalesChartKind kind) {
  switch (kind) {
    case SalesChartKind::kMonths:
      return "Umsatz nach Monaten";
    case SalesChartKind::kArticleGroups:
      return "Umsatz nach Artikelgruppen";
    case SalesChartKind::kCustomerGroups:
      return "Umsatz nach Kundengruppen";
    case SalesChartKind::kCustomers:
      return "Die zehn größten Kunden";
  }
  return {};
}

std::string salesPeriodText(const SalesChartRequest& request) {
  return "Zeitraum " + base::formatDate(request.from) + " bis " + base::formatDate(request.to) + ", " +
         amountWord(request.amount);
}

namespace {

// The months of the period, first to last.
std::pair<int, int> periodMonths(const SalesChartRequest& r) {
  // An empty end means January or December, and `last` never precedes `first`. A period from 15
  // March to 20 June gives months 3 to 6.
  const int first = r.from.empty() ? 1 : r.from.month();
  const int last = r.to.empty() ? 12 : r.to.month();
  return {first, std::max(first, last)};
}

// Names longer than an axis label should be are cut with an ellipsis; the figures keep them whole.
std::string axisLabel(const std::string& name, size_t number, bool withNumber) {
  std::string s = withNumber ? std::to_string(number) + " " + name : name;
  constexpr size_t kMax = 26;
  // Lengths count code points, so an umlaut counts once: a 30-character name becomes its first 25
  // characters plus the ellipsis, 26 in all.
  if (utf8Length(s) <= kMax) return s;
  return utf8Left(s, kMax - 1) + "…";
}

std::string previousYear(const SalesOverview& o) { return std::to_string(std::stoi(o.request.year) - 1); }

std::string share(int64_t part, int64_t total) {
  // Empty when the total is 0, avoiding a division by zero; otherwise the percentage with one
  // decimal and " %".
  if (total == 0) return "";
  return base::formatNumber(100.0 * static_cast<double>(part) / static_cast<double>(total), 1) + " %";
}

const Ranking& rankingOf(const SalesOverview& o, SalesChartKind kind) {
  // Any kind other than the two group kinds, kMonths included, yields the customer ranking; both
  // callers handle kMonths before calling.
  return kind == SalesChartKind::kArticleGroups    ? o.articleGroups
         : kind == SalesChartKind::kCustomerGroups ? o.customerGroups
                                                   : o.customers;
}

}  // namespace

std::shared_ptr<const report::Chart> salesChart(const SalesOverview& o, SalesChartKind kind) {
  auto c = std::make_shared<report::Chart>();
  c->valueTitle = "Umsatz " + amountWord(o.request.amount) + " in €";
  // The month chart has bars for the year and, when it was read, the previous year, plus the
  // running sums of both as lines titled "kumuliert".
  if (kind == SalesChartKind::kMonths) {
    const auto [first, last] = periodMonths(o.request);
    report::ChartSeries current{o.request.year, {}, report::ChartSeries::Kind::kBar, report::ChartStyle::kMain, false};
    report::ChartSeries before{
        previousYear(o), {}, report::ChartSeries::Kind::kBar, report::ChartStyle::kCompare, false};
    report::ChartSeries sum{
        o.request.year + " kumuliert", {}, report::ChartSeries::Kind::kLine, report::ChartStyle::kMain, true};
    report::ChartSeries sumBefore{
        previousYear(o) + " kumuliert", {}, report::ChartSeries::Kind::kLine, report::ChartStyle::kCompare, true};
    int64_t running = 0, runningBefore = 0;
    // Only the months of the period are drawn, and the running sums start at the first of them,
    // matching the cumulative column of salesChartFigures.
    for (int m = first; m <= last; ++m) {
      const auto i = static_cast<size_t>(m - 1);
      c->categories.push_back(germanMonthAbbreviations()[i]);
      current.values.push_back(euros(o.months[i]));
      before.values.push_back(euros(o.previousMonths[i]));
      running += o.months[i];
      runningBefore += o.previousMonths[i];
      sum.values.push_back(euros(running));
      sumBefore.values.push_back(euros(runningBefore));
    }
    // Previous-year series are added only when that year was read, each before its current-year
    // counterpart.
    if (o.hasPrevious) c->series.push_back(std::move(before));
    c->series.push_back(std::move(current));
    if (o.hasPrevious) c->series.push_back(std::move(sumBefore));
    c->series.push_back(std::move(sum));
    c->secondaryTitle = "kumuliert in €";
    return c;
  }
  const Ranking& r = rankingOf(o, kind);
  const bool customers = kind == SalesChartKind::kCustomers;
  c->horizontal = true;
  c->stacked = true;
  c->legend = false;
  // Both series hold a value for every category, one of them 0, so the stacked bars show one bar
  // per row, with the rest in its own style.
  report::ChartSeries named{"Umsatz", {}, report::ChartSeries::Kind::kBar, report::ChartStyle::kMain, false};
  report::ChartSeries rest{"Sonstige", {}, report::ChartSeries::Kind::kBar, report::ChartStyle::kRest, false};
  for (const RankedEntry& e : r.top) {
    c->categories.push_back(axisLabel(e.name, e.number, customers));
    named.values.push_back(euros(e.cents));
    rest.values.push_back(0);
  }
  // The groups' rest is a bar of its own; the customers' rest would dwarf the ten it is set
  // beside, so it stands only in the figures.
  if (!customers && r.restCount > 0) {
    c->categories.push_back("Sonstige");
    named.values.push_back(0);
    rest.values.push_back(euros(r.restCents));
  }
  c->series.push_back(std::move(named));
  if (!customers && r.restCount > 0) c->series.push_back(std::move(rest));
  return c;
}

FigureTable salesChartFigures(const SalesOverview& o, SalesChartKind kind) {
  FigureTable t;
  if (kind == SalesChartKind::kMonths) {
    // Month rows carry the month's amount, the previous year's or a blank, and the running sum;
    // the closing Summe row leaves the cumulative cell empty.
    t.heading = {"Monat", o.request.year, previousYear(o), "kumuliert"};
    t.rightAligned = {false, true, true, true};
    const auto [first, last] = periodMonths(o.request);
    int64_t running = 0;
    for (int m = first; m <= last; ++m) {
      const auto i = static_cast<size_t>(m - 1);
      running += o.months[i];
      t.rows.push_back({germanMonthAbbreviations()[i], formatCents(o.months[i]),
                        o.hasPrevious ? formatCents(o.previousMonths[i]) : "", formatCents(running)});
    }
    t.rows.push_back({"Summe", formatCents(o.totalCents), o.hasPrevious ? formatCents(o.previousTotalCents) : "", ""});
    return t;
  }
  const Ranking& r = rankingOf(o, kind);
  const bool customers = kind == SalesChartKind::kCustomers;
  t.heading = {customers ? "Kunde" : "Gruppe", "Bezeichnung", "Umsatz", "Anteil"};
  t.rightAligned = {true, false, true, true};
  for (const RankedEntry& e : r.top) {
    // Group numbers are zero-padded to two digits; customer numbers are printed as they are.
    t.rows.push_back({customers ? std::to_string(e.number) : base::zeroPadded(e.number, 2), e.name,
                      formatCents(e.cents), share(e.cents, r.totalCents)});
  }
  // Unlike the chart, the figures show the rest for customers too, with the count of customers it
  // covers.
  if (r.restCount > 0) {
    t.rows.push_back({"",
                      customers ? "Übrige Kunden (" + std::to_string(r.restCount) + ")"
                                : "Sonstige (" + std::to_string(r.restCount) + ")",
                      formatCents(r.restCents), share(r.restCents, r.totalCents)});
  }
  // Shares are of the ranking's total, top entries and rest together, so the rows above add up to
  // this Summe.
  t.rows.push_back({"", "Summe", formatCents(r.totalCents), r.totalCents == 0 ? "" : "100,0 %"});
  return t;
}

report::Document salesChartDocument(const SalesOverview& o, const std::vector<SalesChartKind>& kinds,
                                    const std::string& company) {
  report::Document doc;  // A4 portrait
  constexpr double kLeft = 20, kWidth = 175, kTop = 12;
  const report::Font title{"Sans", 12, true}, heading{"Sans", 11, true}, note{"Sans", 8}, cell{"Sans", 9},
      bold{"Sans", 9, true};
  // One page per requested kind, numbered "Seite p von n".
  const size_t n = kinds.size();
  for (size_t p = 0; p < n; ++p) {
    report::Page page;
    const auto text = [&page](double x, double y, double w, double h, std::string s, const report::Font& f,
                              report::Align a = report::Align::kLeft) {
      page.items.emplace_back(report::TextRun{x, y, w, h, std::move(s), f, a});
    };
    text(kLeft, kTop, 130, 6, company, title);
    text(kLeft + 130, kTop + 1, 45, 4, "Seite " + std::to_string(p + 1) + " von " + std::to_string(n), note,
         report::Align::kRight);
    text(kLeft, kTop + 6.5, kWidth, 5, "Umsatzübersicht: " + salesChartTitle(kinds[p]), heading);
    text(kLeft, kTop + 12, kWidth, 4, salesPeriodText(o.request), note);
    page.items.emplace_back(report::LineItem{kLeft, kTop + 17, kLeft + kWidth, kTop + 17, 0.2});
    // The chart box is 115 high and sits below the header rule; the figures start at kTop + 140
    // beneath it.
    page.items.emplace_back(report::ChartItem{kLeft, kTop + 20, kWidth, 115, salesChart(o, kinds[p])});

    // The figures under the chart.
    const FigureTable t = salesChartFigures(o, kinds[p]);
    const bool months = kinds[p] == SalesChartKind::kMonths;
    // Both width sets add up to kWidth, 175; a cell past the last width is not printed.
    const std::vector<double> widths =
        months ? std::vector<double>{40, 45, 45, 45} : std::vector<double>{20, 100, 35, 20};
    double y = kTop + 140;
    // A rectangle one row high is laid behind the heading row.
    page.items.emplace_back(report::RectItem{kLeft, y, kWidth, 5, 0, 230});
    const auto row = [&](const std::vector<std::string>& cells, const report::Font& f) {
      double x = kLeft;
      for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
        const bool right = t.rightAligned[i];
        // Left-aligned cells are inset by 1, and each cell is 1 narrower than its column; each row
        // moves y down by 5.
        text(right ? x : x + 1, y + 0.6, widths[i] - 1, 4, cells[i], f,
             right ? report::Align::kRight : report::Align::kLeft);
        x += widths[i];
      }
      y += 5;
    };
    row(t.heading, bold);
    for (size_t i = 0; i < t.rows.size(); ++i) {
      const bool last = i + 1 == t.rows.size();
      // The last row, the sum, gets a rule above it, 1 of extra space and the bold font.
      if (last) page.items.emplace_back(report::LineItem{kLeft, y + 0.5, kLeft + kWidth, y + 0.5, 0.3});
      if (last) y += 1;
      row(t.rows[i], last ? bold : cell);
    }
    doc.pages.push_back(std::move(page));
  }
  return doc;
}

// ---- one customer's or one article's months ----

namespace {

std::vector<MonthFigure> emptyMonths(dbf::Date until, int count) {
  // Slots end with until's month, oldest first, filled backwards: until in February 2024 with
  // count 3 gives 2023-12, 2024-01, 2024-02. A count of 0 or below gives no slots.
  std::vector<MonthFigure> out(static_cast<size_t>(std::max(count, 0)));
  int y = until.year(), m = until.month();
  for (auto it = out.rbegin(); it != out.rend(); ++it) {
    it->year = y;
    it->month = m;
    if (--m == 0) {
      m = 12;
      --y;
    }
  }
  return out;
}

MonthFigure* slotOf(std::vector<MonthFigure>& months, int date) {
  const int y = date / 10000, m = (date / 100) % 100;
  if (months.empty()) return nullptr;
  // Month distance from the first slot: first 2023-12 and date 20240215 give 1 * 12 + (2 - 12) =
  // 2, the third slot; dates outside the slots give nullptr.
  const int index = (y - months.front().year) * 12 + (m - months.front().month);
  if (index < 0 || index >= static_cast<int>(months.size())) return nullptr;
  return &months[static_cast<size_t>(index)];
}

}  // namespace

dbf::Result<std::vector<MonthFigure>> customerMonths(const Context& ctx, uint32_t kndnr, dbf::Date until, int count) {
  if (until.empty()) return dbf::Status::InvalidArgument("customer months: no date");
  std::vector<MonthFigure> months = emptyMonths(until, count);
  if (months.empty()) return months;
  const auto years = salesYears(ctx);
  std::string key = std::to_string(kndnr);
  // The key is the customer number right-aligned in five characters, 42 as "   42"; longer numbers
  // stay unchanged.
  if (key.size() < 5) key.insert(0, 5 - key.size(), ' ');
  // Each calendar year the slots span is read from its own sales table; years without one are
  // skipped.
  for (int y = months.front().year; y <= months.back().year; ++y) {
    const std::string year = std::to_string(y);
    if (std::find(years.begin(), years.end(), year) == years.end()) continue;
    data::DBUMS ums(ctx.env, true, true, nullptr, 0, year);
    if (!ums.ok()) return ums.status();
    dbf::Table& t = ums.table();
    // The customer's postings stand together in the KNDNR order; without the index every
    // posting of the year is looked at.
    const bool indexed = t.selectTag("KNDNR").ok();
    dbf::Status s = indexed ? t.seek(key, true) : t.goTop();
    const int fDatum = t.fieldIndex("DATUM"), fKnd = t.fieldIndex("KNDNR"), fMenge = t.fieldIndex("MENGE"),
              fUms = t.fieldIndex("UMSNTO");
    for (; s.ok() && !t.eof(); s = t.skip(1)) {
      // Along the index a posting of another customer ends this customer's run, so the loop
      // breaks; in file order it is only skipped. Postings outside the slots are dropped by
      // slotOf.
      if (scaledField(t.rawField(fKnd), 0) != static_cast<int64_t>(kndnr)) {
        if (indexed) break;
        continue;
      }
      if (MonthFigure* f = slotOf(months, dateNumber(t.rawField(fDatum)))) {
        f->cents += scaledField(t.rawField(fUms), 2);
        f->quantityTenths += scaledField(t.rawField(fMenge), 1);
      }
    }
    ums.close().ignoreError();  // read only
    if (!s.ok()) return s;
  }
  return months;
}

dbf::Result<std::vector<MonthFigure>> articleMonths(const Context& ctx, uint32_t artnr, dbf::Date until, int count) {
  if (until.empty()) return dbf::Status::InvalidArgument("article months: no date");
  std::vector<MonthFigure> months = emptyMonths(until, count);
  if (months.empty()) return months;
  const auto years = salesYears(ctx);
  // Bounds as yyyymmdd numbers from day 1 of the first slot to day 31 of the last, applied
  // unchanged to each year's scan.
  const int from = months.front().year * 10000 + months.front().month * 100 + 1;
  const int to = months.back().year * 10000 + months.back().month * 100 + 31;
  for (int y = months.front().year; y <= months.back().year; ++y) {
    const std::string year = std::to_string(y);
    if (std::find(years.begin(), years.end(), year) == years.end()) continue;
    // No article index is used: each posting of each year is read and compared with artnr, and
    // amounts are summed as net cents.
    auto s = scanYear(ctx, year, from, to, [&](const Posting& p) {
      if (p.artnr != artnr) return;
      if (MonthFigure* f = slotOf(months, p.date)) {
        f->cents += p.cents;
        f->quantityTenths += p.tenths;
      }
    });
    if (!s.ok()) return s;
  }
  return months;
}

std::shared_ptr<const report::Chart> monthHistoryChart(const std::vector<MonthFigure>& months, bool withQuantity) {
  auto c = std::make_shared<report::Chart>();
  c->valueTitle = "Umsatz netto in €";
  report::ChartSeries revenue{"Umsatz netto", {}, report::ChartSeries::Kind::kBar, report::ChartStyle::kMain, false};
  report::ChartSeries quantity{"Menge", {}, report::ChartSeries::Kind::kLine, report::ChartStyle::kCompare, true};
  for (const MonthFigure& m : months) {
    // Categories read like "Mär 24": month abbreviation and the year's last two digits.
    c->categories.push_back(germanMonthAbbreviations()[static_cast<size_t>(m.month - 1)] + " " +
                            base::zeroPadded(m.year % 100, 2));
    revenue.values.push_back(euros(m.cents));
    quantity.values.push_back(static_cast<double>(m.quantityTenths) / 10.0);
  }
  c->series.push_back(std::move(revenue));
  // The quantity line, its axis title and the legend appear only with withQuantity.
  if (withQuantity) {
    c->series.push_back(std::move(quantity));
    c->secondaryTitle = "Menge";
  }
  c->legend = withQuantity;
  return c;
}

}  // namespace zentor::logic
