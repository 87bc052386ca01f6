// When the goods were delivered or the service done, as the order's "Lieferzeitr."/"Leistungsz."
// text (AKO.VERSAND) gives it on the printed document. An e-invoice must carry the same: a date
// as the date of supply, a period as the invoicing period, and any other text as it stands.
#pragma once

#include <string>
#include <string_view>

#include "dbf/value.h"

namespace zentor::logic {

struct SupplyPeriod {
  enum class Kind {
    kNone,    // the text is empty
    kDate,    // one day: `from`
    kPeriod,  // `from` to `to`, both included
    kText,    // a text that names neither: kept as it is
  };
  Kind kind = Kind::kNone;
  dbf::Date from, to;
  std::string text;  // the text, trimmed
};

// Reads "15.12.2026", "15.12.26", "2026-12-15" (a date), "KW 46", "KW 46/2026", "46. KW 2026" (a
// calendar week after ISO 8601, Monday to Sunday), "November 2026", "Nov. 26", "11/2026" (a month),
// "01.11.2026 - 15.11.2026", "1.11. bis 15.11.2026" (a range). A week or month without its year is
// the one of `issued` (the document's date), or the year before when that would lie more than half
// a year after it; without `issued` such a text stays a text.
SupplyPeriod parseSupplyPeriod(std::string_view text, const dbf::Date& issued);

}  // namespace zentor::logic
