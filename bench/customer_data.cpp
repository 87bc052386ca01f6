/*
 * Makes plausible German customer records for benchmarks. Fixed pools of surnames, firm kinds,
 * first names, streets, towns, salutations, titles, payment terms and remarks are combined through
 * the caller's Rng into one record. kKndFields describes the customer table's columns by name,
 * dBase type, width and decimals, and kKndTags its index tags with their key expressions.
 * fillCustomer only puts values into the record the table currently holds; appending and
 * committing are left to the caller.
 */
#include "customer_data.h"

#include <string>

namespace zentor::bench {

using dbf::Date;
using dbf::FieldDef;
using dbf::Status;
using dbf::Table;
using dbf::Value;

namespace {

const char* const kSurnames[] = {
    "Müller",   "Schmidt",    "Schneider", "Fischer", "Weber",    "Meyer",    "Wagner",    "Becker",   "Schulz",
    "Hoffmann", "Schäfer",    "Koch",      "Bauer",   "Richter",  "Klein",    "Wolf",      "Schröder", "Neumann",
    "Schwarz",  "Zimmermann", "Braun",     "Krüger",  "Hofmann",  "Hartmann", "Lange",     "Schmitt",  "Werner",
    "Schmitz",  "Krause",     "Meier",     "Lehmann", "Schmid",   "Schulze",  "Maier",     "Köhler",   "Herrmann",
    "König",    "Walter",     "Mayer",     "Huber",   "Kaiser",   "Fuchs",    "Peters",    "Lang",     "Scholz",
    "Möller",   "Weiß",       "Jung",      "Hahn",    "Schubert", "Vogel",    "Friedrich", "Keller",   "Günther",
    "Frank",    "Berger",     "Winkler",   "Roth",    "Beck",     "Lorenz",   "Baumann",   "Franke",   "Albrecht",
    "Öztürk",   "Ührlein",    "Ackermann", "Zander",  "Yilmaz",   "Ebert",    "Ißleib",    "Nowak",    "Dietrich",
};
const char* const kCompanies[] = {
    "Bäckerei", "Elektro", "Autohaus", "Gärtnerei", "Malerbetrieb", "Sanitär", "Dachdeckerei", "Tischlerei",
};
const char* const kFirstNames[] = {
    "Anna", "Maria", "Ursula", "Monika",  "Petra",  "Sabine",   "Renate",   "Helga",  "Karin",  "Brigitte",
    "Jörg", "Peter", "Klaus",  "Michael", "Thomas", "Andreas",  "Wolfgang", "Jürgen", "Günter", "Stefan",
    "Lena", "Jonas", "Lukas",  "Sophie",  "Björn",  "Süleyman", "Zoë",      "Ömer",   "Käthe",  "Götz",
};
const char* const kStreets[] = {
    "Hauptstraße",   "Schulstraße",  "Gartenstraße",  "Bahnhofstraße",     "Dorfstraße",   "Bergstraße",
    "Birkenweg",     "Lindenstraße", "Kirchstraße",   "Waldstraße",        "Ringstraße",   "Schillerstraße",
    "Goethestraße",  "Am Mühlbach",  "Jahnstraße",    "Mühlenweg",         "Rosenweg",     "Friedhofstraße",
    "Lessingstraße", "Buchenweg",    "Am Sportplatz", "Königsallee",       "Münsterplatz", "Grüner Weg",
    "Brückenstraße", "Marktplatz",   "Höhenweg",      "Eichendorffstraße",
};
struct Town {
  const char* plz;
  const char* name;
};
const Town kTowns[] = {
    {"10115", "Berlin"},    {"20095", "Hamburg"},    {"80331", "München"},    {"50667", "Köln"},
    {"60311", "Frankfurt"}, {"70173", "Stuttgart"},  {"40213", "Düsseldorf"}, {"04109", "Leipzig"},
    {"44135", "Dortmund"},  {"45127", "Essen"},      {"28195", "Bremen"},     {"01067", "Dresden"},
    {"30159", "Hannover"},  {"90403", "Nürnberg"},   {"47051", "Duisburg"},   {"44787", "Bochum"},
    {"42103", "Wuppertal"}, {"33602", "Bielefeld"},  {"53111", "Bonn"},       {"48143", "Münster"},
    {"76133", "Karlsruhe"}, {"68159", "Mannheim"},   {"86150", "Augsburg"},   {"65183", "Wiesbaden"},
    {"79098", "Freiburg"},  {"24103", "Kiel"},       {"99084", "Erfurt"},     {"18055", "Rostock"},
    {"97070", "Würzburg"},  {"93047", "Regensburg"}, {"37073", "Göttingen"},  {"07743", "Jena"},
};
// Repeats and empty strings weight the picks: kTitles holds six empty entries against three
// titles.
const char* const kSalutations[] = {"Herr", "Frau", "Frau", "Herr", "Firma", "Familie"};
const char* const kTitles[] = {"", "", "", "", "", "", "Dr.", "Prof. Dr.", "Dipl.-Ing."};
const char* const kTerms[] = {"14T/2%", "30T", "8T/3%", "10T/2%", "30T/14T", ""};
const char* const kRemarks[] = {
    "",
    "",
    "",
    "Lieferung nur vormittags",
    "Rechnung per Post",
    "Stammkunde seit Jahren",
    "Bitte vorher anrufen",
    "Zufahrt über den Hof",
    "Ansprechpartner im Büro: Frau Groß",
};

}  // namespace

// Values from fillCustomer are kept within these widths: a phone number has at most twelve
// characters against 15, and FIBU stays at five digits.
const std::vector<FieldDef> kKndFields = {
    {"KNDNR", 'N', 5, 0},       {"KGRNR", 'N', 2, 0},    {"ANREDE", 'C', 25, 0}, {"TITEL", 'C', 10, 0},
    {"ZUNAME", 'C', 25, 0},     {"VORNAME", 'C', 25, 0}, {"ZUSATZ", 'C', 25, 0}, {"STRASSE", 'C', 25, 0},
    {"LAND", 'C', 3, 0},        {"PLZ", 'C', 5, 0},      {"ORT", 'C', 20, 0},    {"TEL_BUERO", 'C', 15, 0},
    {"TEL_PRIVAT", 'C', 15, 0}, {"FAX", 'C', 15, 0},     {"GEBURT", 'D', 8, 0},  {"BEMERK", 'C', 120, 0},
    {"RABATT", 'N', 2, 0},      {"UIDNR", 'C', 12, 0},   {"FIBU", 'N', 5, 0},    {"ZIEL", 'C', 8, 0},
    {"ANLDAT", 'D', 8, 0},      {"LBWDAT", 'D', 8, 0},   {"UMSBTO", 'N', 10, 2},
};

// Keys are dBase expressions: numbers as fixed-width strings so their text order is their numeric
// order, and the surname upper-cased so case does not change the order.
const std::vector<TagDef> kKndTags = {
    {"KNDNR", "str(KNDNR,5)"}, {"ZUNAME", "Upper(ZUNAME)"}, {"KGRNR", "str(KGRNR,2)"}, {"PLZ", "PLZ"},
    {"FIBU", "Str(FIBU,5)"},
};

namespace {

// An area code of 20 plus a draw below 980 and a number of 100000 plus a draw below 9000000 give
// at most 0999/9099999, twelve characters.
std::string phone(Rng& rng) {
  return "0" + std::to_string(20 + rng.below(980)) + "/" + std::to_string(100000 + rng.below(9000000));
}

}  // namespace

// Unlike surname, never puts a firm kind in front.
const char* plainSurname(Rng& rng) { return rng.pick(kSurnames); }

std::string surname(Rng& rng) {
  // When below(10) yields 0 a firm kind goes in front; the longest pair, Dachdeckerei Zimmermann,
  // has 23 characters and fits ZUNAME's 25.
  if (rng.below(10) == 0) return std::string(rng.pick(kCompanies)) + " " + rng.pick(kSurnames);
  return rng.pick(kSurnames);
}

Status fillCustomer(Table& t, Rng& rng, uint32_t kndnr) {
  const Town& town = rng.pick(kTowns);
  // Days stop at 28 so every month gives a valid date.
  const Date created = Date::fromYmd(2005 + static_cast<int>(rng.below(20)), 1 + static_cast<int>(rng.below(12)),
                                     1 + static_cast<int>(rng.below(28)));
  struct Put {
    const char* field;
    Value value;
  };
  // Values are drawn in the order of this list, since a braced initializer is evaluated left to
  // right, so reordering it changes every later record for the same Rng state. FIBU is 10000 plus
  // kndnr modulo 89999, e.g. kndnr 90001 gives 10002, and stays five digits.
  const Put puts[] = {
      {"KNDNR", kndnr},
      {"KGRNR", static_cast<int>(1 + rng.below(20))},
      {"ANREDE", rng.pick(kSalutations)},
      {"TITEL", rng.pick(kTitles)},
      {"ZUNAME", surname(rng)},
      {"VORNAME", rng.pick(kFirstNames)},
      {"ZUSATZ", rng.below(8) == 0 ? "c/o Hausverwaltung" : ""},
      {"STRASSE", std::string(rng.pick(kStreets)) + " " + std::to_string(1 + rng.below(180))},
      {"LAND", rng.below(20) == 0 ? "A" : "D"},
      {"PLZ", town.plz},
      {"ORT", town.name},
      {"TEL_BUERO", phone(rng)},
      {"TEL_PRIVAT", rng.below(3) == 0 ? phone(rng) : std::string()},
      {"FAX", rng.below(4) == 0 ? phone(rng) : std::string()},
      {"GEBURT", rng.below(3) == 0
                     ? Date::fromYmd(1940 + static_cast<int>(rng.below(60)), 1 + static_cast<int>(rng.below(12)),
                                     1 + static_cast<int>(rng.below(28)))
                     : Date()},
      {"BEMERK", rng.pick(kRemarks)},
      {"RABATT", static_cast<int>(rng.below(4) * 5)},
      {"UIDNR", rng.below(5) == 0 ? "DE" + std::to_string(100000000 + rng.below(899999999)) : std::string()},
      {"FIBU", static_cast<int>(10000 + kndnr % 89999)},
      {"ZIEL", rng.pick(kTerms)},
      {"ANLDAT", created},
      {"LBWDAT", created.addDays(static_cast<int32_t>(rng.below(2000)))},
      {"UMSBTO", static_cast<double>(rng.below(10000000)) / 100.0},
  };
  // Stops at the first put that fails and returns its status; values put before it stay in the
  // record.
  for (const auto& p : puts) {
    if (Status st = t.put(p.field, p.value); !st.ok()) return st;
  }
  return Status::OK();
}

}  // namespace zentor::bench
