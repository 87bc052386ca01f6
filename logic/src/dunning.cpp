/*
 * Runs dunning end to end: settings with defaults, the record of past runs, proposing letters,
 * recording a run and printing the letters. Past runs live in MAHNPOS, one record per dunned
 * document, and they count only up to MAHNNR's single LAUF value. readDunningMarks folds these
 * records into a level per document, and proposeDunning turns overdue open items into letters
 * grouped by customer and next level. recordDunning writes a run under MAHNNR's lock and raises
 * LAUF only at the end, so a run that dies halfway is never read. printDunningLetters fills a
 * scratch table for MAHNUNG.RPT and removes it afterwards; MAHNSPER holds customer and document
 * blocks.
 */
#include "logic/dunning.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/format.h"
#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "dbf/session.h"
#include "logic/money.h"
#include "logic/rules.h"
#include "os/inifile.h"
#include "report/rpreport.h"

namespace zentor::logic {
namespace {

using dbf::Value;

// The mark is two bytes long, which is why withBreaks replaces exactly two bytes per match.
const char* const kLineBreak = "\xC3\xBF";  // "ÿ": how the company data window stores a line break

std::string trimmed(std::string_view s) { return std::string(base::trim(s, base::kBlankOrTab)); }

// Marks and blocks are looked up by this key, so surrounding blanks and ASCII case do not keep two
// spellings of one document apart.
std::string documentKey(std::string_view document) { return base::upperAscii(trimmed(document)); }

std::string withBreaks(std::string text) {
  // Searching again from the start is enough, since the inserted CRLF never contains the mark.
  for (size_t at; (at = text.find(kLineBreak)) != std::string::npos;) text.replace(at, 2, "\r\n");
  return text;
}

// Also used for rates held in hundredths: 500 comes out as 5 with two decimals.
std::string centsText(int64_t cents) { return base::formatNumber(fromCents(cents), 2); }

// A whole number of days 0..999, an amount of 0..99999,99 EUR, a rate of -99,99..99,99.
std::optional<int> parseDays(const std::string& text) {
  const auto v = base::parseNumber(text);
  // A fractional value such as 14.5 fails the cast comparison and is refused, as is anything
  // outside 0..999.
  if (!v || *v < 0 || *v > 999 || *v != static_cast<int>(*v)) return std::nullopt;
  return static_cast<int>(*v);
}
std::optional<int64_t> parseHundredths(const std::string& text, double lowest, double highest) {
  const auto v = base::parseNumber(text);
  if (!v || *v < lowest || *v > highest) return std::nullopt;
  const int64_t scaled = toScaled(*v, 2);
  // Example: "2,50" scales to 250 and passes; 5.005 scales to 500 or 501, which differs from the
  // input by about 0.005 and is refused.
  if (std::abs(static_cast<double>(scaled) / 100.0 - *v) > 1e-9) return std::nullopt;  // a third decimal
  return scaled;
}

base::Status badSetting(const std::string& what, const std::string& value) {
  return base::Status::InvalidArgument(what + " ist ungültig: \"" + value + "\" (Firmendaten, Seite Mahnwesen).");
}

dbf::Status named(const std::string& table, const dbf::Status& s) { return data::aboutTable(table, s); }

// The last finished run, from MAHNNR's single record.
base::Result<int64_t> committedRun(const Context& ctx) {
  data::DBMAHNNR nr(ctx.env, true, true);
  if (!nr.ok()) return named("MAHNNR", nr.status());
  dbf::Status s = nr->goTop();
  // An empty table is reported as corruption, since every run depends on the one record.
  if (s.ok() && nr->eof()) s = dbf::Status::Corruption("no record");
  if (!s.ok()) return named("MAHNNR", s);
  const auto run = static_cast<int64_t>(nr->getNumber("LAUF"));
  nr.close().ignoreError();  // only read
  return run;
}

struct Recorded {
  int64_t run = 0;
  std::string document;
  int64_t customer = 0;
  int level = 0;
  dbf::Date date;
  int64_t feeCents = 0;
  int64_t interestCents = 0;
};

// The records of MAHNPOS of finished runs (run <= committed), and whether one of a later run than
// committed + 1 (which no run writes) showed: then MAHNNR lost its count.
base::Status readRecorded(data::DBMAHNPOS& pos, int64_t committed, std::vector<Recorded>* out) {
  // The flag is only read after the scan, so the whole table is still walked when the fault shows
  // early.
  bool beyond = false;
  dbf::Status s = pos->eval([&](dbf::Table& t) {
    if (t.deleted()) return true;
    const auto run = static_cast<int64_t>(t.getNumber("LAUF"));
    if (run > committed + 1) beyond = true;
    // Records of run committed + 1 are left out silently: they belong to a run still writing or
    // one that died before raising LAUF.
    if (run > committed) return true;
    out->push_back({run, trimmed(t.getString("BELEG")), static_cast<int64_t>(t.getNumber("KNDNR")),
                    static_cast<int>(t.getNumber("STUFE")), t.getDate("DATUM"), toCents(t.getNumber("GEBUEHR")),
                    toCents(t.getNumber("ZINSEN"))});
    return true;
  });
  if (!s.ok()) return named("MAHNPOS", s);
  if (beyond) {
    return base::Status::Corruption("MAHNPOS: records of a dunning run above the last finished run " +
                                    std::to_string(committed) + " of MAHNNR");
  }
  return base::Status::OK();
}

// Per document, fees of every level add up, while level, date and interest come from the
// highest-level record; at equal levels the first record read wins. Example: level 1 with a fee of
// 500 and level 2 with 1000 give a fee of 1500 and level 2's date.
std::map<std::string, DunningMark> marksOf(const std::vector<Recorded>& recorded) {
  std::map<std::string, DunningMark> marks;
  for (const Recorded& r : recorded) {
    DunningMark& m = marks[r.document];
    m.feeCents += r.feeCents;
    if (r.level > m.level) {
      m.level = r.level;
      m.date = r.date;
      m.interestCents = r.interestCents;
    }
  }
  return marks;
}

std::string scratchName() {
  std::random_device rd;
  std::mt19937 gen(rd());
  // A random six-digit number keeps the name at eight characters plus extension, so workstations
  // printing at once get different files.
  return "MH" + base::zeroPadded(static_cast<long long>(gen() % 1000000), 6) + ".TMP";
}

// The lines of the letters as the report reads them, one record per item.
std::vector<dbf::FieldDef> letterFields() {
  // Each record is one line of a letter and repeats that letter's totals; BRIEF numbers the
  // letters from 1 in the order they are printed.
  return {{"BRIEF", 'N', 5, 0},     {"KNDNR", 'N', 5, 0},     {"STUFE", 'N', 1, 0},    {"TITEL", 'C', 40, 0},
          {"ADRESSE", 'C', 254, 0}, {"BELEG", 'C', 20, 0},    {"BELDATUM", 'D', 8, 0}, {"FAELLIG", 'D', 8, 0},
          {"TAGE", 'N', 5, 0},      {"BETRAG", 'N', 12, 2},   {"BEZAHLT", 'N', 12, 2}, {"OFFEN", 'N', 12, 2},
          {"ZINSEN", 'N', 12, 2},   {"SUMOFFEN", 'N', 12, 2}, {"GEBUEHR", 'N', 12, 2}, {"ALTGEB", 'N', 12, 2},
          {"SUMZINS", 'N', 12, 2},  {"GESAMT", 'N', 12, 2},   {"TEXT", 'M', 10, 0}};
}

}  // namespace

// Example: a prefix followed by level 2 gives the prefix with "2" appended.
std::string dunningKey(const char* prefix, int level) { return std::string(prefix) + std::to_string(level); }

DunningSettings defaultDunningSettings() {
  DunningSettings s;
  // Three levels are filled here: no fee, then 500 and 1000 cents, each 14 days after the one
  // before.
  s.levels[0] = {"Zahlungserinnerung", 14, 0,
                 "sicher ist es Ihrer Aufmerksamkeit entgangen, dass die folgenden Rechnungen noch nicht "
                 "bezahlt sind. Bitte überweisen Sie den offenen Betrag bis zu dem unten genannten Tag. Sollten "
                 "Sie inzwischen bezahlt haben, betrachten Sie dieses Schreiben bitte als gegenstandslos."};
  s.levels[1] = {"1. Mahnung", 14, 500,
                 "leider konnten wir bis heute keinen Zahlungseingang für die folgenden Rechnungen feststellen. "
                 "Wir bitten Sie, den offenen Betrag zuzüglich Mahngebühr und Verzugszinsen bis zu dem unten "
                 "genannten Tag zu überweisen."};
  s.levels[2] = {"2. Mahnung", 14, 1000,
                 "trotz unserer Mahnung sind die folgenden Rechnungen noch immer offen. Bitte überweisen Sie den "
                 "Gesamtbetrag bis zu dem unten genannten Tag. Danach müssen wir die Forderung ohne weitere "
                 "Ankündigung gerichtlich geltend machen."};
  return s;
}

base::Result<DunningSettings> readDunningSettings(const os::INIFILE& ini) {
  return dunningSettingsFromTexts([&](const std::string& key) { return ini.GETSTRING(kDunningSection, key); });
}

// Each empty text keeps the default, so a partly filled settings page still works. The first
// invalid value ends the read with an error naming the setting and its level, and no partly
// applied settings are returned. An interest level of kDunningLevels + 1 is allowed and means no
// level charges interest, since proposed levels never exceed kDunningLevels.
base::Result<DunningSettings> dunningSettingsFromTexts(const std::function<std::string(const std::string&)>& text) {
  DunningSettings s = defaultDunningSettings();
  auto value = [&](const std::string& key) { return trimmed(text(key)); };
  for (int level = 1; level <= kDunningLevels; ++level) {
    DunningLevel& l = s.levels[level - 1];
    const std::string stufe = "Stufe " + std::to_string(level);
    if (std::string t = value(dunningKey(dunkey::kTitle, level)); !t.empty()) l.title = t;
    if (std::string t = value(dunningKey(dunkey::kDays, level)); !t.empty()) {
      const auto days = parseDays(t);
      if (!days) return badSetting("Die Anzahl Tage der " + stufe, t);
      l.days = *days;
    }
    if (std::string t = value(dunningKey(dunkey::kFee, level)); !t.empty()) {
      const auto fee = parseHundredths(t, 0, 99999.99);
      if (!fee) return badSetting("Die Mahngebühr der " + stufe, t);
      l.feeCents = *fee;
    }
    // Stored texts carry the settings window's line-break mark; letters need CRLF.
    if (std::string t = value(dunningKey(dunkey::kText, level)); !t.empty()) l.text = withBreaks(t);
  }
  if (std::string t = value(dunkey::kPoints); !t.empty()) {
    const auto p = parseHundredths(t, 0, 99.99);
    if (!p) return badSetting("Der Zinssatz über dem Basiszins", t);
    s.pointsHundredths = static_cast<int>(*p);
  }
  if (std::string t = value(dunkey::kBaseRate); !t.empty()) {
    const auto p = parseHundredths(t, -99.99, 99.99);
    if (!p) return badSetting("Der Basiszinssatz", t);
    s.baseRateHundredths = static_cast<int>(*p);
  }
  if (std::string t = value(dunkey::kInterestFrom); !t.empty()) {
    const auto n = parseDays(t);
    if (!n || *n < 1 || *n > kDunningLevels + 1) return badSetting("Die Stufe, ab der Zinsen berechnet werden,", t);
    s.interestFromLevel = *n;
  }
  if (std::string t = value(dunkey::kPayWithin); !t.empty()) {
    const auto n = parseDays(t);
    if (!n) return badSetting("Die Zahlungsfrist", t);
    s.payWithinDays = *n;
  }
  return s;
}

// Writes every key, including those still at their defaults, with fees and rates as two-decimal
// text that dunningSettingsFromTexts reads back.
std::map<std::string, std::string> dunningSettingTexts(const DunningSettings& s) {
  std::map<std::string, std::string> out;
  for (int level = 1; level <= kDunningLevels; ++level) {
    const DunningLevel& l = s.levels[level - 1];
    out[dunningKey(dunkey::kTitle, level)] = l.title;
    out[dunningKey(dunkey::kDays, level)] = std::to_string(l.days);
    out[dunningKey(dunkey::kFee, level)] = centsText(l.feeCents);
    out[dunningKey(dunkey::kText, level)] = l.text;
  }
  out[dunkey::kPoints] = centsText(s.pointsHundredths);
  out[dunkey::kBaseRate] = centsText(s.baseRateHundredths);
  out[dunkey::kInterestFrom] = std::to_string(s.interestFromLevel);
  out[dunkey::kPayWithin] = std::to_string(s.payWithinDays);
  return out;
}

int64_t dunningInterestCents(int64_t openCents, int days, int rateHundredths) {
  // A zero or negative amount, day count or rate yields no interest at all, never a negative one.
  if (days <= 0 || rateHundredths <= 0 || openCents <= 0) return 0;
  // cents x days x (rate / 100 %) / 365 / 100
  return static_cast<int64_t>(roundDiv(Int128{openCents} * days * rateHundredths, Int128{365} * 10000));
}

const std::string& dunningTitle(const DunningSettings& s, int level) {
  // Levels outside the range take the first or the last title instead of reading past the array.
  return s.levels[static_cast<size_t>(std::clamp(level, 1, kDunningLevels) - 1)].title;
}

// ---- marks and blocks ----

base::Result<std::map<std::string, DunningMark>> readDunningMarks(const Context& ctx) {
  std::vector<Recorded> recorded;
  // A run finishing between the two reads of MAHNNR could show its records beside an older count.
  for (int attempt = 0;; ++attempt) {
    auto before = committedRun(ctx);
    if (!before.ok()) return before.status();
    data::DBMAHNPOS pos(ctx.env, true, true);
    if (!pos.ok()) return named("MAHNPOS", pos.status());
    recorded.clear();
    base::Status s = readRecorded(pos, before.value(), &recorded);
    pos.close().ignoreError();  // only read
    auto after = committedRun(ctx);
    if (!after.ok()) return after.status();
    if (after.value() == before.value() && s.ok()) break;
    // After six tries, a count that kept moving reports Locked; a scan fault that persisted is
    // reported as it stands.
    if (attempt >= 5) return s.ok() ? base::Status::Locked("MAHNPOS: dunning runs keep changing it") : s;
  }
  std::map<std::string, DunningMark> marks = marksOf(recorded);
  auto blocks = readDunningBlocks(ctx);
  if (!blocks.ok()) return blocks.status();
  // Only document blocks go into the marks; customer blocks stay in DunningBlocks, which
  // proposeDunning consults on its own.
  for (const std::string& doc : blocks.value().documents) marks[doc].blocked = true;
  return marks;
}

bool DunningBlocks::blocks(const OpenItem& item) const {
  // An item is blocked when its customer is blocked as a whole or its document is, whatever
  // customer the document block was saved under.
  return customers.contains(item.customer) || documents.contains(documentKey(item.document));
}

bool customerDunningBlocked(const DunningBlocks& blocks, int64_t customer) {
  return blocks.customers.contains(customer);
}

base::Result<DunningBlocks> readDunningBlocks(const Context& ctx) {
  data::DBMAHNSPER t(ctx.env, true, true);
  if (!t.ok()) return named("MAHNSPER", t.status());
  DunningBlocks b;
  const dbf::Status s = t->eval([&](dbf::Table& r) {
    if (r.deleted()) return true;
    const std::string doc = documentKey(r.getString("BELEG"));
    // A record with an empty document blocks the whole customer; any other record blocks its
    // document, and its KNDNR is not read.
    if (doc.empty()) {
      b.customers.insert(static_cast<int64_t>(r.getNumber("KNDNR")));
    } else {
      b.documents.insert(doc);
    }
    return true;
  });
  t.close().ignoreError();  // only read
  if (!s.ok()) return named("MAHNSPER", s);
  return b;
}

base::Status setDunningBlock(const Context& ctx, int64_t customer, const std::string& document, bool blocked) {
  data::DBMAHNSPER t(ctx.env);
  if (!t.ok()) return named("MAHNSPER", t.status());
  const std::string doc = documentKey(document);
  // The key is str(KNDNR,5)+upper(BELEG); a blocked item is found by its document alone, so a
  // block set under another customer number is freed too.
  std::vector<uint32_t> found;
  dbf::Status s = t->eval([&](dbf::Table& r) {
    if (r.deleted()) return true;
    const std::string d = documentKey(r.getString("BELEG"));
    // Without a document only customer-wide blocks of this customer match; with one, every record
    // of that document matches.
    const bool same = doc.empty() ? d.empty() && static_cast<int64_t>(r.getNumber("KNDNR")) == customer : d == doc;
    if (same) found.push_back(r.recno());
    return true;
  });
  // A block is appended only when none matches, so setting it twice leaves a single record.
  if (s.ok() && blocked && found.empty()) {
    if (!t.APPENDRECYCLE()) {
      s = dbf::Status::IoError("cannot append");
    } else {
      s = t->put("KNDNR", Value(static_cast<double>(customer)));
      if (s.ok()) s = t->put("BELEG", Value(doc));
      if (s.ok()) s = t->commit();
    }
  }
  if (s.ok() && !blocked) {
    for (uint32_t recno : found) {
      s = t->go(recno);
      // WAIT4LOCK has no give-up callback here; when it fails without setting an error, the record
      // counts as locked.
      if (s.ok() && !data::WAIT4LOCK(t, ctx.pendingEvents, {}, &s) && s.ok()) s = dbf::Status::Locked("locked");
      if (s.ok() && !t->deleted()) s = t->deleteRecord();
      if (!s.ok()) break;
    }
  }
  // The unlock runs on every path; a close error is reported only when the writes themselves
  // succeeded.
  t->unlock().ignoreError();  // written or failed; the failure is reported below
  const dbf::Status closed = t.close();
  if (!s.ok()) return named("MAHNSPER", s);
  return closed.ok() ? closed : named("MAHNSPER", closed);
}

// ---- proposal ----

std::vector<DunningLetter> proposeDunning(const std::vector<OpenItem>& items,
                                          const std::map<std::string, DunningMark>& marks, const DunningBlocks& blocks,
                                          const DunningSettings& settings, dbf::Date date) {
  // Keyed by customer and next level: a customer with items at different levels gets one letter
  // per level, in customer-then-level order.
  std::map<std::pair<int64_t, int>, DunningLetter> letters;
  for (const OpenItem& item : items) {
    // An item due today is not overdue yet; credit notes, settled items and items without a due
    // date are never dunned.
    if (item.creditNote || item.openCents <= 0 || item.due.empty() || !(item.due < date)) continue;
    if (blocks.blocks(item)) continue;
    const auto m = marks.find(documentKey(item.document));
    const DunningMark mark = m == marks.end() ? DunningMark{} : m->second;
    // Items already at the top level get no further letter.
    if (mark.blocked || mark.level >= kDunningLevels) continue;
    const int next = mark.level + 1;
    const dbf::Date from = mark.level == 0 || mark.date.empty() ? item.due : mark.date;
    // The wait runs from the due date for the first letter and from the last letter's date after
    // that. Example: due 1 March with 14 days gives 15 March; dunned then, level 2 with 14 days
    // waits until 29 March.
    if (date < from.addDays(settings.levels[static_cast<size_t>(next - 1)].days)) continue;
    DunningLine line;
    line.item = item;
    line.level = next;
    // Counted from the due date, not the last letter, so interest always covers the whole overdue
    // time.
    line.daysOverdue = date.julian() - item.due.julian();
    if (next >= settings.interestFromLevel) {
      line.interestCents = dunningInterestCents(item.openCents, line.daysOverdue, settings.rateHundredths());
    }
    line.earlierFeesCents = mark.feeCents;
    DunningLetter& letter = letters[{item.customer, next}];
    letter.customer = item.customer;
    letter.level = next;
    if (letter.customerName.empty()) letter.customerName = item.customerName;
    letter.lines.push_back(std::move(line));
  }
  std::vector<DunningLetter> out;
  for (auto& [key, letter] : letters) {
    std::sort(letter.lines.begin(), letter.lines.end(), [](const DunningLine& a, const DunningLine& b) {
      if (a.item.due != b.item.due) return a.item.due < b.item.due;
      return a.item.document < b.item.document;
    });
    // The fee is charged once per letter, by the letter's level, whatever the number of lines.
    letter.feeCents = settings.levels[static_cast<size_t>(letter.level - 1)].feeCents;
    for (const DunningLine& l : letter.lines) {
      letter.openCents += l.item.openCents;
      letter.interestCents += l.interestCents;
      letter.earlierFeesCents += l.earlierFeesCents;
    }
    out.push_back(std::move(letter));
  }
  return out;
}

// ---- recording ----

base::Result<DunningRecordResult> recordDunning(const Context& ctx, const std::vector<DunningLetter>& letters,
                                                dbf::Date date, int lockWaitSeconds) {
  DunningRecordResult result;
  data::DBMAHNNR nr(ctx.env);
  if (!nr.ok()) return named("MAHNNR", nr.status());
  dbf::Status s = nr->goTop();
  if (s.ok() && nr->eof()) s = dbf::Status::Corruption("no record");
  if (!s.ok()) return named("MAHNNR", s);
  // lockWaitSeconds bounds only the wait for MAHNNR; WAIT4LOCK returns false either with an error
  // in s or because the deadline passed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(lockWaitSeconds);
  if (!data::WAIT4LOCK(
          nr, ctx.pendingEvents, [until] { return std::chrono::steady_clock::now() > until; }, &s)) {
    if (!s.ok()) return named("MAHNNR", s);
    return base::Status::Locked("MAHNNR: a dunning run at another workstation holds it");
  }
  // Rereads the record after locking, so the run number follows any run that finished while this
  // one waited.
  if (s = nr->skip(0); !s.ok()) return named("MAHNNR", s);  // the count as it stands under the lock
  const auto committed = static_cast<int64_t>(nr->getNumber("LAUF"));
  const int64_t run = committed + 1;

  data::DBMAHNPOS pos(ctx.env);
  if (!pos.ok()) return named("MAHNPOS", pos.status());
  std::vector<Recorded> recorded;
  // The marks are read again under the lock, so items another workstation dunned after the
  // proposal are detected below.
  if (base::Status r = readRecorded(pos, committed, &recorded); !r.ok()) return r;
  const std::map<std::string, DunningMark> marks = marksOf(recorded);

  // What a run killed before its end left: records of this run's number that never counted.
  std::vector<uint32_t> leftovers;
  s = pos->eval([&](dbf::Table& t) {
    if (!t.deleted() && static_cast<int64_t>(t.getNumber("LAUF")) == run) leftovers.push_back(t.recno());
    return true;
  });
  // The leftovers must go before writing, or marksOf would merge them with this run's records once
  // LAUF is raised.
  for (size_t i = 0; s.ok() && i < leftovers.size(); ++i) {
    s = pos->go(leftovers[i]);
    if (s.ok() && !data::WAIT4LOCK(pos, ctx.pendingEvents, {}, &s) && s.ok()) s = dbf::Status::Locked("locked");
    if (s.ok() && !pos->deleted()) s = pos->deleteRecord();
  }
  if (!s.ok()) return named("MAHNPOS", s);

  for (const DunningLetter& letter : letters) {
    bool feeBooked = false;
    size_t written = 0;
    for (const DunningLine& line : letter.lines) {
      const std::string doc = documentKey(line.item.document);
      const auto m = marks.find(doc);
      const int level = m == marks.end() ? 0 : m->second.level;
      // A line is written only when the document still stands exactly one level below the proposed
      // one; otherwise it is returned in skipped. Example: a line for level 2 whose document was
      // meanwhile dunned to level 2 is skipped.
      if (level != line.level - 1) {
        result.skipped.push_back(trimmed(line.item.document));
        continue;
      }
      if (!pos.APPENDRECYCLE()) return named("MAHNPOS", dbf::Status::IoError("cannot append"));
      // The letter's fee goes onto its first written line only, so adding up GEBUEHR per document
      // counts it once.
      const int64_t fee = feeBooked ? 0 : letter.feeCents;
      feeBooked = true;
      s = pos->put("LAUF", Value(static_cast<double>(run)));
      if (s.ok()) s = pos->put("BELEG", Value(trimmed(line.item.document)));
      if (s.ok()) s = pos->put("KNDNR", Value(static_cast<double>(line.item.customer)));
      if (s.ok()) s = pos->put("STUFE", Value(line.level));
      if (s.ok()) s = pos->put("DATUM", Value(date));
      if (s.ok()) s = pos->put("GEBUEHR", Value(fromCents(fee)));
      if (s.ok()) s = pos->put("ZINSEN", Value(fromCents(line.interestCents)));
      if (s.ok()) s = pos->put("OFFEN", Value(fromCents(line.item.openCents)));
      if (s.ok()) s = pos->commit();
      if (!s.ok()) return named("MAHNPOS", s);
      ++written;
    }
    result.items += written;
    // A letter counts only when at least one of its lines was written.
    if (written > 0) ++result.letters;
  }
  pos->unlock().ignoreError();  // every record is committed
  if (s = pos.close(); !s.ok()) return named("MAHNPOS", s);

  // The one write that makes the run count.
  s = nr->put("LAUF", Value(static_cast<double>(run)));
  if (s.ok()) s = nr->commit();
  nr->unlock().ignoreError();  // committed or failed
  const dbf::Status closed = nr.close();
  if (!s.ok()) return named("MAHNNR", s);
  if (!closed.ok()) return named("MAHNNR", closed);
  result.run = run;
  return result;
}

// ---- letters ----

base::Status printDunningLetters(report::RpReport& report, const Context& ctx,
                                 const std::vector<DunningLetter>& letters, const DunningSettings& settings,
                                 dbf::Date date, const DunningPrint& print) {
  const std::string reportPath = data::reportFile(ctx.env, "MAHNUNG.RPT");
  std::error_code ec;
  // Checked before any table is created, so a missing report leaves nothing behind.
  if (reportPath.empty() || !std::filesystem::exists(reportPath, ec)) {
    return base::Status::NotFound("MAHNUNG.RPT: no such report file");
  }
  dbf::Session& session = *ctx.env.session;
  const std::string path = ctx.env.dataDir + scratchName();
  if (auto s = dbf::Table::create(session, path, letterFields(), true); !s.ok()) return s;
  // The memo file's extension case is not known here, so both spellings are removed; errors are
  // swallowed through ec.
  auto removeScratch = [&] {
    std::filesystem::remove(path, ec);
    std::filesystem::path memo(path);
    for (const char* ext : {".FPT", ".fpt"}) std::filesystem::remove(memo.replace_extension(ext), ec);
  };

  // The customers' addresses as the invoice prints them.
  data::DBKND knd(ctx.env, true, true);
  // A failed open of KND is carried in s, so the scratch table is not opened and the cleanup below
  // runs.
  dbf::Status s = knd.ok() ? knd->selectTag("KNDNR") : named("KND", knd.status());
  {
    auto opened = s.ok() ? dbf::Table::open(session, path, dbf::OpenOptions{false, false})
                         : dbf::Result<std::unique_ptr<dbf::Table>>(s);
    if (!opened.ok()) {
      knd.close().ignoreError();
      removeScratch();
      return opened.status();
    }
    dbf::Table& out = *opened.value();
    int number = 0;
    for (const DunningLetter& letter : letters) {
      ++number;
      // The name from the open item stands in when the customer is not found in KND.
      std::string address = letter.customerName;
      // The key is the customer number as a five-wide string, as the KNDNR tag stores it.
      if (s = knd->seek(dbf::dbaseStr(static_cast<double>(letter.customer), 5), false); !s.ok()) break;
      if (knd->found()) {
        auto a = GETREADR(ctx, knd.table());
        if (!a.ok()) {
          s = a.status();
          break;
        }
        address = a.value();
      }
      const DunningLevel& level = settings.levels[static_cast<size_t>(letter.level - 1)];
      for (const DunningLine& line : letter.lines) {
        // Every line's record repeats the letter's totals and the level's title and text, so the
        // report can print the head and sums from any record of a letter.
        const std::vector<std::pair<const char*, Value>> values = {
            {"BRIEF", Value(number)},
            {"KNDNR", Value(static_cast<double>(letter.customer))},
            {"STUFE", Value(letter.level)},
            {"TITEL", Value(level.title)},
            {"ADRESSE", Value(address)},
            {"BELEG", Value(trimmed(line.item.document))},
            {"BELDATUM", Value(line.item.date)},
            {"FAELLIG", Value(line.item.due)},
            {"TAGE", Value(line.daysOverdue)},
            {"BETRAG", Value(fromCents(line.item.grossCents))},
            {"BEZAHLT", Value(fromCents(line.item.paidCents))},
            {"OFFEN", Value(fromCents(line.item.openCents))},
            {"ZINSEN", Value(fromCents(line.interestCents))},
            {"SUMOFFEN", Value(fromCents(letter.openCents))},
            {"GEBUEHR", Value(fromCents(letter.feeCents))},
            {"ALTGEB", Value(fromCents(letter.earlierFeesCents))},
            {"SUMZINS", Value(fromCents(letter.interestCents))},
            {"GESAMT", Value(fromCents(letter.totalCents()))},
            {"TEXT", Value(level.text)},
        };
        s = out.append();
        for (size_t i = 0; s.ok() && i < values.size(); ++i) s = out.put(values[i].first, values[i].second);
        if (s.ok()) s = out.commit();
        if (!s.ok()) break;
      }
      if (!s.ok()) break;
    }
    // The scratch table is closed even after a failure; its close error counts only when
    // everything before succeeded.
    const dbf::Status closed = out.close();
    if (s.ok()) s = closed;
  }
  knd.close().ignoreError();  // only read
  if (!s.ok()) {
    removeScratch();
    return s;
  }

  // The report reads the scratch table under the alias MAHN.
  report.Init(print.owner, reportPath, ctx.env.dataDir, {{"MAHN", path, ""}});
  if (!report.IsValid()) {
    const dbf::Status why = report.lastStatus();
    report.Close();
    removeScratch();
    return base::Status::InvalidArgument(why.toString());
  }
  // Sender details come from the BELEG section of the INI file; without one they are empty.
  auto setting = [&](const char* key) {
    return ctx.ini ? withBreaks(trimmed(ctx.ini->GETSTRING("BELEG", key))) : std::string();
  };
  report.SetVariableValue("dDatum", Value(date));
  // The payment deadline the letters name is the dunning date plus payWithinDays.
  report.SetVariableValue("dFrist", Value(date.addDays(settings.payWithinDays)));
  report.SetVariableValue("cZinssatz", Value(centsText(settings.rateHundredths())));
  report.SetVariableValue("cWerbetext1", Value(setting("Werbetext1")));
  report.SetVariableValue("cWerbetext2", Value(setting("Werbetext2")));
  report.SetVariableValue("cAdresse", Value(setting("Adresse")));
  report.SetVariableValue("cBank1", Value(setting("Bank1")));
  report.SetVariableValue("cBank2", Value(setting("Bank2")));
  report.SetVariableValue("cGericht", Value(setting("Gericht")));
  const char* title = "Mahnungen";
  // No printer name means a preview; a named printer that cannot be chosen fails without printing.
  if (print.printerName.empty()) {
    s = report.PrintPreview("MAHNUNG", "MAHNUNG.PRN", title, "Bericht in Bearbeitung...");
  } else if (!report.PrinterDevice().SetPrinterByName(print.printerName)) {
    s = dbf::Status::NotFound("no printer " + print.printerName);
  } else {
    s = report.Print("MAHNUNG", "MAHNUNG.PRN", title, "Bericht in Bearbeitung...");
  }
  // The report is closed before the scratch table is removed, on success and on failure alike.
  report.Close();
  removeScratch();
  return s;
}

}  // namespace zentor::logic
