#include "data/catalogue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/strings.h"

namespace zentor::data {
namespace {

dbf::FieldDef C(const char* n, int w) { return {n, 'C', w, 0}; }
dbf::FieldDef N(const char* n, int w, int d = 0) { return {n, 'N', w, d}; }
dbf::FieldDef D(const char* n) { return {n, 'D', 8, 0}; }
dbf::FieldDef L(const char* n) { return {n, 'L', 1, 0}; }
dbf::FieldDef M(const char* n) { return {n, 'M', 10, 0}; }

std::vector<TableDef> build() {
  using K = DirectoryKind;
  std::vector<TableDef> t;
  t.push_back(
      {"KND",
       "DBKND",
       K::kCustomer,
       "Kunden",
       false,
       {N("KNDNR", 5),       N("KGRNR", 2),    C("ANREDE", 25), C("TITEL", 10),   C("ZUNAME", 25),   C("VORNAME", 25),
        C("ZUSATZ", 25),     C("STRASSE", 25), C("LAND", 3),    C("PLZ", 5),      C("ORT", 20),      C("TEL_BUERO", 15),
        C("TEL_PRIVAT", 15), C("FAX", 15),     D("GEBURT"),     C("BEMERK", 120), N("RABATT", 2),    C("UIDNR", 12),
        N("FIBU", 5),        C("ZIEL", 8),     D("ANLDAT"),     D("LBWDAT"),      N("UMSBTO", 10, 2)},
       {{"KNDNR", "str(KNDNR,5)"},
        {"ZUNAME", "Upper(ZUNAME)"},
        {"KGRNR", "str(KGRNR,2)"},
        {"PLZ", "PLZ"},
        {"FIBU", "Str(FIBU,5)"}}});
  t.push_back({"KGR",
               "DBKGR",
               K::kCustomer,
               "Kundengruppen",
               false,
               {N("KGRNR", 2), C("TXT", 20)},
               {{"KGRNR", "str(KGRNR,2)"}}});
  t.push_back({"LND", "DBLND", K::kCustomer, "Länder", false, {C("LAND", 3), C("TXT", 25)}, {{"LAND", "LAND"}}});
  t.push_back(
      {"ART",
       "DBART",
       K::kData,
       "Artikel",
       false,
       {N("ARTNR", 5), N("AGRNR", 2), C("EINHEIT", 3), N("EKP", 9, 2), N("VKP", 9, 2), N("RABATT", 2), N("MWST", 2),
        C("TXT", 74), C("ZUSATZ", 300), D("ANLDAT"), D("LBWDAT"), N("VKMENGE", 8, 1), N("VKUMSNTO", 10, 2)},
       {{"ARTNR", "str(ARTNR,5)"}, {"TXT", "upper(left(TXT,20))"}, {"AGRNR", "str(AGRNR,2)"}}});
  t.push_back(
      {"AGR", "DBAGR", K::kData, "Artikelgruppen", false, {N("AGRNR", 2), C("TXT", 20)}, {{"AGRNR", "str(AGRNR,2)"}}});
  t.push_back({"MWS",
               "DBMWS",
               K::kData,
               "Steuersätze",
               false,
               {N("MWST", 2), N("FIBU", 5), L("DEFAULT"), L("AKTIV")},
               {{"MWST", "str(MWST,2)"}}});
  t.push_back({"TXT",
               "DBTXT",
               K::kData,
               "Texte",
               false,
               {C("TXTNR", 5), C("TXT", 74), C("ZUSATZ", 300)},
               {{"TXTNR", "TXTNR"}}});
  t.push_back({"AKO",
               "DBAKO",
               K::kData,
               "Aufträge",
               false,
               {N("AUFTRAG", 8), N("KNDNR", 5), C("LSADR1", 28), C("LSADR2", 28), C("LSADR3", 28), C("LSADR4", 28),
                C("TYP", 1), C("VERSAND", 25), D("BEDATUM"), C("BEDURCH", 25), N("RABATT", 2), C("ZUNAME", 20),
                N("MWST", 2), C("NTOBTO", 1), N("LSNR", 8), N("TYPNR", 8), D("LSDATUM"), D("TYPDATUM"), L("FIBU_DONE")},
               {{"AUFTRAG", "str(AUFTRAG,8)"}, {"ZUNAME", "upper(ZUNAME)"}, {"TYPNR", "str(TYPNR,8)"}}});
  t.push_back({"APO",
               "DBAPO",
               K::kData,
               "Positionen",
               false,
               {N("AUFTRAG", 8), N("ARTNR", 5), N("MENGE", 7, 1), C("EINHEIT", 3), C("TXT", 74), N("VKP", 9, 2),
                N("RABATT", 2), N("SORT", 4), M("ZUSATZ")},
               {{"AUFTRAG", "str(AUFTRAG,8)+str(SORT,4)"}}});
  t.push_back({"KRS",
               "DBKRS",
               K::kData,
               "",
               false,
               {N("AUNR", 8), N("ANNR", 8), N("LSNR", 8), N("RENR", 8), N("GUNR", 8)},
               {}});
  t.push_back({"UMS",
               "DBUMS",
               K::kData,
               "Umsätze",
               true,
               {D("DATUM"), N("ARTNR", 5), N("KNDNR", 5), N("MENGE", 7, 1), N("UMSNTO", 10, 2), N("MWST", 2),
                N("AUFTRAG", 8), N("TYPNR", 8)},
               {{"DATUM", "dtos(DATUM)"}, {"AUFTRAG", "str(AUFTRAG,8)"}, {"KNDNR", "str(KNDNR,5)"}}});
  // The e-invoice data the customer table has no room for, keyed by KNDNR; beside KND, so that
  // companies sharing customers share them too.
  t.push_back({"KNDERE",
               "DBKNDERE",
               K::kCustomer,
               "E-Rechnung",
               false,
               {N("KNDNR", 5), C("EADRESSE", 100), C("REFERENZ", 50), C("FORMAT", 15)},
               {{"KNDNR", "str(KNDNR,5)"}}});
  // The mappings of the program's own codes to the codes the e-invoice formats require. The keys
  // are indexed upper-cased: "stk" and "Stk" are one unit to the people typing them.
  t.push_back({"LNDISO",
               "DBLNDISO",
               K::kCustomer,
               "Ländercodes",
               false,
               {C("LAND", 3), C("ISO", 2)},
               {{"LAND", "upper(LAND)"}}});
  t.push_back({"EINHCODE",
               "DBEINHCODE",
               K::kData,
               "Einheiten",
               false,
               {C("EINHEIT", 3), C("CODE", 3)},
               {{"EINHEIT", "upper(EINHEIT)"}}});
  // The posting journal of the final print (logic/finalise.cpp): made by the first posting, kept
  // small by record recycling; no index, the journal is read whole.
  t.push_back({"BUCHUNG",
               "DBBUCHUNG",
               K::kData,
               "Buchungsjournal",
               false,
               {C("SATZ", 1), N("AUFTRAG", 8), N("TYPNR", 8), N("POS", 5), N("NR", 5), D("DATUM"), N("ALT1", 15, 2),
                N("ALT2", 15, 2), N("NEU1", 15, 2), N("NEU2", 15, 2), L("ERLEDIGT")},
               {}});
  // The invoice a credit note corrects (its number and date), keyed by the credit note's order
  // number: the order table keeps its layout.
  t.push_back({"AKOREF",
               "DBAKOREF",
               K::kData,
               "Rechnungsbezug",
               false,
               {N("AUFTRAG", 8), N("RENR", 8), D("REDATUM")},
               {{"AUFTRAG", "str(AUFTRAG,8)"}}});
  // The incoming-invoice book (logic/received_invoices.h): one record per e-invoice received and
  // filed in the company's folder Eingang/; no index, the book is read whole and sorted.
  t.push_back({"ERECHEIN",
               "DBERECHEIN",
               K::kData,
               "Eingangsrechnungen",
               false,
               {C("LIEFERANT", 60), C("RENR", 35), D("REDATUM"), N("BRUTTO", 15, 2), C("WAEHRUNG", 3), D("FAELLIG"),
                C("DATEI", 100), D("ERFASST")},
               {}});
  // E-invoice choices the customer and order tables have no room for: per customer the 0 % case
  // its orders take by default and the supplier number the customer has given us (ebInterface
  // InvoiceRecipientsBillerID), beside KND; per order the 0 % case chosen for it. STEUERFALL holds
  // the VAT category code ("E", "K", "G", "AE"); empty is "decided by the customer's country".
  t.push_back({"KNDERZ",
               "DBKNDERZ",
               K::kCustomer,
               "E-Rechnung Zusatz",
               false,
               {N("KNDNR", 5), C("STEUERFALL", 2), C("LIEFNR", 35)},
               {{"KNDNR", "str(KNDNR,5)"}}});
  t.push_back({"AKOSTEU",
               "DBAKOSTEU",
               K::kData,
               "Steuerfall",
               false,
               {N("AUFTRAG", 8), C("STEUERFALL", 2)},
               {{"AUFTRAG", "str(AUFTRAG,8)"}}});
  // The documents sent by e-mail, one record per attempt: STATUS "?" while it is under way (a
  // record left so was cut off and may or may not have arrived), "V" sent, "F" failed with FEHLER.
  t.push_back({"AKOMAIL",
               "DBAKOMAIL",
               K::kData,
               "E-Mail-Versand",
               false,
               {N("AUFTRAG", 8), C("TYP", 1), N("TYPNR", 8), C("AN", 254), D("DATUM"), C("ZEIT", 8), C("MSGID", 120),
                C("STATUS", 1), C("FEHLER", 200)},
               {{"AUFTRAG", "str(AUFTRAG,8)"}}});
  // The highest article and customer number ever given, one record each: a pack removes the
  // deleted records, and with them the only trace of their numbers, which orders and postings still
  // carry. The customer one lives beside KND, so companies sharing customers share it too.
  t.push_back({"ARTNRMAX", "DBARTNRMAX", K::kData, "", false, {N("NR", 6)}, {}});
  t.push_back({"KNDNRMAX", "DBKNDNRMAX", K::kCustomer, "", false, {N("NR", 6)}, {}});
  // ---- open items: payments and credit-note set-offs (logic/open_items.h) ----
  // The payments booked on invoices and credit notes, signed like the document's gross amount. A
  // booking of several records (a payment with its cash discount) shares one ZAHLNR and says in
  // TEILE how many records it has: a group with fewer records is one a dead process left
  // half-written and counts as not booked.
  t.push_back({"OPZAHL",
               "DBOPZAHL",
               K::kData,
               "Zahlungen",
               false,
               {N("ZAHLNR", 10), N("TEILE", 1), N("AUFTRAG", 8), C("BELEG", 10), D("DATUM"), N("BETRAG", 12, 2),
                C("ART", 1), C("NOTIZ", 60), C("BANKREF", 120), C("WER", 20), D("ERFDATUM"), C("ERFZEIT", 8)},
               {{"AUFTRAG", "str(AUFTRAG,8)"}}});
  // The invoice a credit note is set against when the user chose it by hand, keyed by the credit
  // note's order; RENR 0 sets it against none. Without a record the credit note's invoice
  // reference (AKOREF) decides.
  t.push_back({"OPVERR",
               "DBOPVERR",
               K::kData,
               "Verrechnungen",
               false,
               {N("AUFTRAG", 8), N("RENR", 8), C("WER", 20), D("DATUM")},
               {{"AUFTRAG", "str(AUFTRAG,8)"}}});
  // Dunning (logic/dunning.h). MAHNPOS: one record per item and level a dunning run reminded,
  // with the run's number; MAHNNR: the number of the last run whose records all stand (its single
  // record is also the lock that keeps two runs apart); MAHNSPER: the items (BELEG) and customers
  // (BELEG empty) kept out of dunning.
  t.push_back({"MAHNPOS",
               "DBMAHNPOS",
               K::kData,
               "Mahnstufen",
               false,
               {N("LAUF", 8), C("BELEG", 20), N("KNDNR", 5), N("STUFE", 1), D("DATUM"), N("GEBUEHR", 9, 2),
                N("ZINSEN", 9, 2), N("OFFEN", 12, 2)},
               {{"BELEG", "upper(BELEG)"}}});
  t.push_back({"MAHNNR", "DBMAHNNR", K::kData, "", false, {N("LAUF", 8)}, {}});
  t.push_back({"MAHNSPER",
               "DBMAHNSPER",
               K::kData,
               "Mahnsperren",
               false,
               {N("KNDNR", 5), C("BELEG", 20)},
               {{"KNDNR", "str(KNDNR,5)+upper(BELEG)"}}});
  return t;
}

}  // namespace

const std::vector<std::vector<std::string>>& defaultRecords(std::string_view table) {
  // The plate codes the country table holds by custom, and the ISO codes themselves for those who
  // type them; the units most invoices use.
  static const std::vector<std::vector<std::string>> countries = {
      {"A", "AT"},  {"AT", "AT"},  {"D", "DE"},   {"DE", "DE"}, {"CH", "CH"}, {"FL", "LI"}, {"LI", "LI"},
      {"B", "BE"},  {"BE", "BE"},  {"NL", "NL"},  {"L", "LU"},  {"LU", "LU"}, {"F", "FR"},  {"FR", "FR"},
      {"I", "IT"},  {"IT", "IT"},  {"E", "ES"},   {"ES", "ES"}, {"P", "PT"},  {"PT", "PT"}, {"GB", "GB"},
      {"UK", "GB"}, {"IRL", "IE"}, {"IE", "IE"},  {"DK", "DK"}, {"S", "SE"},  {"SE", "SE"}, {"N", "NO"},
      {"NO", "NO"}, {"FIN", "FI"}, {"SF", "FI"},  {"FI", "FI"}, {"PL", "PL"}, {"CZ", "CZ"}, {"SK", "SK"},
      {"H", "HU"},  {"HU", "HU"},  {"SLO", "SI"}, {"SI", "SI"}, {"HR", "HR"}, {"GR", "GR"}, {"RO", "RO"},
      {"BG", "BG"}, {"EST", "EE"}, {"EE", "EE"},  {"LV", "LV"}, {"LT", "LT"}, {"M", "MT"},  {"MT", "MT"},
      {"CY", "CY"}, {"USA", "US"}, {"US", "US"},
  };
  static const std::vector<std::vector<std::string>> units = {
      {"Stk", "H87"}, {"St", "H87"},  {"St.", "H87"}, {"h", "HUR"},   {"Std", "HUR"}, {"Min", "MIN"}, {"Tag", "DAY"},
      {"Wo", "WEE"},  {"Mon", "MON"}, {"kg", "KGM"},  {"g", "GRM"},   {"t", "TNE"},   {"m", "MTR"},   {"km", "KMT"},
      {"cm", "CMT"},  {"mm", "MMT"},  {"m2", "MTK"},  {"qm", "MTK"},  {"m3", "MTQ"},  {"l", "LTR"},   {"ml", "MLT"},
      {"Paa", "PR"},  {"Set", "SET"}, {"Pau", "LS"},  {"kWh", "KWH"}, {"Pck", "XPK"}, {"Pkg", "XPK"},
  };
  static const std::vector<std::vector<std::string>> none;
  if (base::equalsIgnoringCase(table, "LNDISO")) return countries;
  if (base::equalsIgnoringCase(table, "EINHCODE")) return units;
  return none;
}

bool TableDef::hasMemo() const {
  return std::any_of(fields.begin(), fields.end(), [](const dbf::FieldDef& f) { return f.type == 'M'; });
}

const std::vector<TableDef>& catalogue() {
  static const std::vector<TableDef> tables = build();
  return tables;
}

const TableDef* findTableDef(std::string_view name) {
  for (const TableDef& t : catalogue()) {
    if (base::equalsIgnoringCase(name, t.name)) return &t;
    if (t.yearly && name.size() == t.name.size() + 4 &&
        base::equalsIgnoringCase(name.substr(0, t.name.size()), t.name) &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(t.name.size()), name.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }))
      return &t;
  }
  return nullptr;
}

const char* numberMarkOf(std::string_view table) {
  if (base::equalsIgnoringCase(table, "ART")) return "ARTNRMAX";
  if (base::equalsIgnoringCase(table, "KND")) return "KNDNRMAX";
  return nullptr;
}

const TableDef& tableDef(std::string_view name) {
  const TableDef* t = findTableDef(name);
  if (!t) std::abort();  // a misspelt table name in code, not a run-time condition
  return *t;
}

}  // namespace zentor::data
