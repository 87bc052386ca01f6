/*
 * Turns a free-text supply period into a SupplyPeriod with its trimmed text, a kind (text, single
 * date or period) and, unless it is text, the first and last day. parseSupplyPeriod tries the
 * forms in a fixed order (a range of two dates, one date, a calendar week, a month), and the first
 * that yields valid dates wins. Anything else stays text. A week or month given without a year
 * takes its year from the document's issue date through guessYear.
 */
#include "logic/supply_period.h"

#include <array>
#include <cstdlib>
#include <regex>

#include "base/strings.h"

namespace zentor::logic {
namespace {

using Kind = SupplyPeriod::Kind;

int number(const std::string& s) { return s.empty() ? 0 : std::atoi(s.c_str()); }

// A two-digit year is of this century.
int fullYear(const std::string& y) {
  if (y.empty()) return 0;
  const int n = number(y);
  // "26" gives 2026 and a four-digit year stands as it is. An empty year gives 0, which callers
  // read as "no year given".
  return y.size() <= 2 ? 2000 + n : n;
}

// The year of a week or month given without one: the document's, or the one before when the
// period would begin more than half a year after the document.
template <class StartOf>
int guessYear(const dbf::Date& issued, StartOf startOf) {
  const int y = issued.year();
  const dbf::Date start = startOf(y);
  // The month "Dezember" on a document of 15.01.2026 would start on 01.12.2026, 320 days later, so
  // it becomes December 2025.
  if (!start.empty() && start.julian() - issued.julian() > 183) return y - 1;
  return y;
}

dbf::Date isoWeekMonday(int year, int week) {
  const dbf::Date jan4 = dbf::Date::fromYmd(year, 1, 4);
  if (jan4.empty()) return {};
  // The mapping turns a count with Sunday as 1 and Saturday as 7 into ISO numbering.
  const int isoDow = (jan4.dayOfWeek() + 5) % 7 + 1;  // Monday 1 ... Sunday 7
  // 4 January always lies in ISO week 1, so its Monday plus whole weeks gives any week. For 2026,
  // 4 January is a Sunday, so week 1 starts on 29.12.2025.
  const dbf::Date monday = jan4.addDays(-(isoDow - 1) + (week - 1) * 7);
  // Week 53 exists only in the years whose 53rd Thursday is still theirs.
  if (week < 1 || week > 53 || monday.addDays(3).year() != year) return {};
  return monday;
}

dbf::Date lastOfMonth(int year, int month) {
  // The first of the next month minus one day handles 28 to 31 days and leap years, and December
  // rolls over into the next year.
  const dbf::Date first = month == 12 ? dbf::Date::fromYmd(year + 1, 1, 1) : dbf::Date::fromYmd(year, month + 1, 1);
  return first.empty() ? dbf::Date() : first.addDays(-1);
}

int monthOfName(const std::string& raw) {
  std::string n = base::lowerUtf8(raw);
  // "Nov." and "nov" compare alike.
  if (!n.empty() && n.back() == '.') n.pop_back();
  struct Name {
    const char* full;
    int month;
  };
  // "maerz" is a spelling of March without the umlaut. Lengths are counted in UTF-8 bytes, so a
  // two-letter "mä" already passes the three-letter prefix test and matches "märz".
  static constexpr std::array<Name, 14> kNames{{{"januar", 1},
                                                {"jänner", 1},
                                                {"februar", 2},
                                                {"märz", 3},
                                                {"april", 4},
                                                {"mai", 5},
                                                {"juni", 6},
                                                {"juli", 7},
                                                {"august", 8},
                                                {"september", 9},
                                                {"oktober", 10},
                                                {"november", 11},
                                                {"dezember", 12},
                                                {"maerz", 3}}};
  for (const Name& m : kNames) {
    const std::string full = m.full;
    if (n == full) return m.month;
    // "Nov", "Sept", "Jän": a beginning of three letters or more.
    if (n.size() >= 3 && full.compare(0, n.size(), n) == 0) return m.month;
  }
  return 0;
}

// "15.12.2026", "15.12.26", "2026-12-15"; "15.12." takes `defaultYear` (0: none).
dbf::Date parseDate(const std::string& s, int defaultYear) {
  static const std::regex german(R"((\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})?)");
  static const std::regex iso(R"((\d{4})-(\d{2})-(\d{2}))");
  std::smatch m;
  if (std::regex_match(s, m, iso)) return dbf::Date::fromYmd(number(m[1]), number(m[2]), number(m[3]));
  if (std::regex_match(s, m, german)) {
    const int year = m[3].matched ? fullYear(m[3]) : defaultYear;
    // "15.12." with neither its own year nor a default is no date.
    if (year == 0) return {};
    return dbf::Date::fromYmd(year, number(m[2]), number(m[1]));
  }
  return {};
}

SupplyPeriod period(const dbf::Date& from, const dbf::Date& to, const std::string& text) {
  SupplyPeriod p;
  p.text = text;
  // A period with a missing end, or one that ends before it begins, keeps only its text.
  if (from.empty() || to.empty() || to < from) {
    p.kind = Kind::kText;
    return p;
  }
  p.kind = from == to ? Kind::kDate : Kind::kPeriod;
  p.from = from;
  p.to = to;
  return p;
}

}  // namespace

SupplyPeriod parseSupplyPeriod(std::string_view raw, const dbf::Date& issued) {
  const std::string text(base::trim(raw));
  SupplyPeriod none;
  if (text.empty()) return none;
  SupplyPeriod asText;
  asText.kind = Kind::kText;
  asText.text = text;
  std::smatch m;

  // A range of two dates; the first may leave out the year the second gives.
  static const std::regex range(R"((\S+)\s*(?:-|–|bis)\s*(\S+))", std::regex::icase);
  // An ISO date such as "2026-12-15" also matches here, splitting into "2026-12" and "15". Neither
  // part parses, so it falls through to the single-date test.
  if (std::regex_match(text, m, range)) {
    const dbf::Date to = parseDate(m[2], 0);
    // The end is parsed first so that its year can fill in the start. "01.12.-15.12.2026" gives
    // 01.12.2026 to 15.12.2026.
    const dbf::Date from = parseDate(m[1], to.empty() ? 0 : to.year());
    if (!from.empty() && !to.empty()) return period(from, to, text);
  }
  if (const dbf::Date d = parseDate(text, 0); !d.empty()) return period(d, d, text);

  // A calendar week: "KW 46", "KW46/2026", "KW 46 26", "46. KW 2026".
  static const std::regex week1(R"(KW\.?\s*(\d{1,2})(?:\s*[/.\s]\s*(\d{4}|\d{2}))?)", std::regex::icase);
  static const std::regex week2(R"((\d{1,2})\.?\s*KW(?:\s*[/.\s]?\s*(\d{4}|\d{2}))?)", std::regex::icase);
  if (std::regex_match(text, m, week1) || std::regex_match(text, m, week2)) {
    const int week = number(m[1]);
    int year = fullYear(m[2]);
    if (year == 0) {
      if (issued.empty()) return asText;
      year = guessYear(issued, [week](int y) { return isoWeekMonday(y, week); });
    }
    const dbf::Date monday = isoWeekMonday(year, week);
    // Week 0, weeks above 53, and week 53 in a year without one all end as text.
    if (monday.empty()) return asText;
    return period(monday, monday.addDays(6), text);
  }

  // A month: "November 2026", "Nov. 26", "Jänner", "11/2026", "11.2026".
  static const std::regex named(R"(([^\d\s/]+)\s*(\d{4}|\d{2})?)");
  static const std::regex numbered(R"((\d{1,2})\s*[/.]\s*(\d{4}))");
  int month = 0, year = 0;
  // The numbered form is tried first and needs a four-digit year, as in "11/2026".
  if (std::regex_match(text, m, numbered)) {
    month = number(m[1]);
    year = number(m[2]);
  } else if (std::regex_match(text, m, named)) {
    month = monthOfName(m[1]);
    year = fullYear(m[2]);
  }
  // An unknown month word (0) or a number such as 13 leaves the text as it is.
  if (month >= 1 && month <= 12) {
    if (year == 0) {
      if (issued.empty()) return asText;
      year = guessYear(issued, [month](int y) { return dbf::Date::fromYmd(y, month, 1); });
    }
    return period(dbf::Date::fromYmd(year, month, 1), lastOfMonth(year, month), text);
  }
  return asText;
}

}  // namespace zentor::logic
