// Dunning: reminders in up to three levels for the invoices that stay unpaid past their due date.
//
// The settings live in FDT.INI, section [MAHNWESEN] (the company data window's page "Mahnwesen").
// The proposal is a pure function of the open items, the marks already recorded, the blocks, the
// settings and the run's date, so it is tested without tables. A run records what its letters
// reminded in tables of our own (MAHNPOS, MAHNNR, MAHNSPER; the order tables keep their layouts):
//  - MAHNPOS holds one record per item and level, carrying the number of the run that wrote it;
//  - MAHNNR holds the number of the last run whose records all stand. A run writes its records
//    under the lock of that single record and raises the number last, in one record write. A run
//    killed before that leaves records of a run number above the mark, which every reader ignores
//    and the next run removes before it writes its own: a kill leaves the old state, a rerun does
//    the whole run once, and no level is ever recorded twice for an item (checked again under the
//    lock, so two workstations running at once remind an item once).
//
// Interest: default interest (Verzugszinsen, §288 BGB) of (base rate + points) percent a year on
// the open amount, counted in actual days from the day after the due date to the run's date over a
// year of 365 days (also in leap years), rounded to the cent, halves away from zero. A negative sum
// of base rate and points gives no interest. Points are a setting: 9 for businesses, 5 for
// consumers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "dbf/value.h"
#include "logic/context.h"
#include "logic/open_items.h"

namespace zentor::os {
class INIFILE;
}
namespace zentor::report {
class RpReport;
}

namespace zentor::logic {

inline constexpr int kDunningLevels = 3;

// The section is the page's description upper-cased, the keys its controls' descriptions; the
// per-level keys end in the level's digit ("Titel1", "Tage2", "Gebuehr3", "Text1").
inline constexpr const char* kDunningSection = "MAHNWESEN";
namespace dunkey {
inline constexpr const char* kTitle = "Titel";
inline constexpr const char* kDays = "Tage";           // level 1: days after the due date; 2, 3: after the last level
inline constexpr const char* kFee = "Gebuehr";         // "5,00"
inline constexpr const char* kText = "Text";           // line breaks stored as the byte 0xFF
inline constexpr const char* kPoints = "Zinspunkte";   // percentage points above the base rate
inline constexpr const char* kBaseRate = "Basiszins";  // the base rate in percent, as announced
inline constexpr const char* kInterestFrom = "ZinsenAbStufe";  // the first level that charges interest
inline constexpr const char* kPayWithin = "Zahlungsfrist";     // days the letter gives to pay
}  // namespace dunkey
std::string dunningKey(const char* prefix, int level);  // ("Titel", 2) -> "Titel2"

struct DunningLevel {
  std::string title;
  int days = 14;
  int64_t feeCents = 0;
  std::string text;  // line breaks as "\r\n"
};

struct DunningSettings {
  std::array<DunningLevel, kDunningLevels> levels;
  int baseRateHundredths = 0;  // 1,27 % = 127; may be negative
  int pointsHundredths = 900;  // 9 points
  int interestFromLevel = 2;   // 1..3; 4 = never
  int payWithinDays = 10;
  int rateHundredths() const { return baseRateHundredths + pointsHundredths; }
};

// What a company gets before anybody set anything: "Zahlungserinnerung", "1. Mahnung", "2. Mahnung"
// after 14 days each, fees 0,00 / 5,00 / 10,00 EUR, 9 points above a base rate of 0, interest from
// the "1. Mahnung", ten days to pay.
DunningSettings defaultDunningSettings();

// The settings from FDT.INI; a missing or blank key keeps its default. An InvalidArgument whose
// message is the German sentence to show when a value cannot be read (naming level and key).
base::Result<DunningSettings> readDunningSettings(const os::INIFILE& ini);
// The same from the values `text` gives for each key (the window's controls before saving).
base::Result<DunningSettings> dunningSettingsFromTexts(const std::function<std::string(const std::string&)>& text);

// The values as FDT.INI holds them, for the window: amounts and rates with a decimal comma.
std::map<std::string, std::string> dunningSettingTexts(const DunningSettings& s);

// Interest to the cent for `openCents` over `days` at `rateHundredths` hundredths of a percent a
// year: round(open x days x rate / 365 / 100). 0 for days <= 0 or a rate <= 0.
int64_t dunningInterestCents(int64_t openCents, int days, int rateHundredths);

// ---- marks and blocks ----

struct DunningMark {
  int level = 0;              // the highest level recorded
  dbf::Date date;             // the day of that level
  int64_t feeCents = 0;       // the fees recorded on the item over all levels
  int64_t interestCents = 0;  // the interest of the highest level (it runs from the due date)
  bool blocked = false;       // the item is blocked from dunning
};

// By document number, trimmed. Items never reminded appear only when they are blocked. Fails
// closed: an error naming the table when MAHNPOS, MAHNNR or MAHNSPER cannot be read.
base::Result<std::map<std::string, DunningMark>> readDunningMarks(const Context& ctx);

struct DunningBlocks {
  std::set<std::string> documents;
  std::set<int64_t> customers;
  bool blocks(const OpenItem& item) const;
};
base::Result<DunningBlocks> readDunningBlocks(const Context& ctx);
bool customerDunningBlocked(const DunningBlocks& blocks, int64_t customer);

// Blocks (or frees) one item, or, with an empty document, a whole customer.
base::Status setDunningBlock(const Context& ctx, int64_t customer, const std::string& document, bool blocked);

// ---- proposal ----

struct DunningLine {
  OpenItem item;
  int level = 0;                 // the level this letter brings it to
  int daysOverdue = 0;           // run date - due date
  int64_t interestCents = 0;     // interest from the due date to the run's date
  int64_t earlierFeesCents = 0;  // fees of earlier levels recorded on the item
};

struct DunningLetter {
  int64_t customer = 0;
  std::string customerName;
  int level = 0;
  std::vector<DunningLine> lines;  // by due date, then document
  int64_t openCents = 0;
  int64_t feeCents = 0;  // this level's fee, once per letter
  int64_t interestCents = 0;
  int64_t earlierFeesCents = 0;
  int64_t totalCents() const { return openCents + feeCents + interestCents + earlierFeesCents; }
};

// The letters of a run on `date`: every item of an invoice with an open amount, past its due date,
// not blocked (nor its customer), below level 3, whose next level is due (level 1: due date + days
// of level 1; later levels: the last level's date + the days of the next level), one letter per
// customer and level, by customer number then level. `marks` is what readDunningMarks gave.
std::vector<DunningLetter> proposeDunning(const std::vector<OpenItem>& items,
                                          const std::map<std::string, DunningMark>& marks, const DunningBlocks& blocks,
                                          const DunningSettings& settings, dbf::Date date);

// ---- recording ----

struct DunningRecordResult {
  int64_t run = 0;  // the run's number
  size_t letters = 0;
  size_t items = 0;
  // Items another workstation reminded at this level meanwhile, left out (document numbers).
  std::vector<std::string> skipped;
};

// Records the letters' levels, date, fees (on each letter's first item) and interest, as one run
// (see the top of this file). Waits up to `lockWait` for a run at another workstation; Locked when
// it does not end by then. An error names the table that could not be read or written; nothing of
// the run then counts.
base::Result<DunningRecordResult> recordDunning(const Context& ctx, const std::vector<DunningLetter>& letters,
                                                dbf::Date date, int lockWaitSeconds = 10);

// ---- letters ----

// The company's letterhead for the letters (FDT.INI [BELEG]) and where the report lies.
struct DunningPrint {
  std::string printerName;  // empty: the preview (a PDF output writes its file there)
  void* owner = nullptr;
};

// Lays out MAHNUNG.RPT with one letter per entry of `letters` (a scratch table of the letters'
// lines beside the data) and hands it to the report's output: the preview, or the printer named.
// NotFound when MAHNUNG.RPT is missing, InvalidArgument (its lastStatus) when it does not load.
base::Status printDunningLetters(report::RpReport& report, const Context& ctx,
                                 const std::vector<DunningLetter>& letters, const DunningSettings& settings,
                                 dbf::Date date, const DunningPrint& print);

// "Zahlungserinnerung", "1. Mahnung", ... of a level 1..3.
const std::string& dunningTitle(const DunningSettings& s, int level);

}  // namespace zentor::logic
