// The checks of a received e-invoice and the names of its codes.
//
// The code lists are kept here as data: ISO 3166-1 alpha-2 (with XI and 1A, which EN 16931
// accepts), ISO 4217, the invoice types of UNTDID 1001 that EN 16931 allows, the VAT categories of
// UNTDID 5305 and the payment means of UNTDID 4461. Units: a short list of the UN/ECE
// Recommendation 20/21 codes seen on the invoices of small firms, with German names; a code not
// on it is shown as it stands and named as a remark, not as an error, since the full list holds
// some two thousand codes.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/strings.h"
#include "exports/einvoice_reader.h"

namespace zentor::exports {
namespace {

// Space-separated codes searched by inList, which accepts only whole tokens. An entry can
// therefore never match part of a neighbouring code.
constexpr std::string_view kCountries =
    "AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ "
    "CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO "
    "FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT JE "
    "JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN MO "
    "MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW "
    "PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM "
    "TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW XI 1A";

constexpr std::string_view kCurrencies =
    "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BRL BSD BTN BWP BYN BZD CAD CDF "
    "CHF CLP CNY COP CRC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL "
    "HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL "
    "MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON "
    "RSD RUB RWF SAR SBD SCR SDG SEK SGD SHP SLE SLL SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS "
    "UAH UGX USD UYU UZS VES VND VUV WST XAF XCD XCG XOF XPF YER ZAR ZMW ZWG ZWL";

// The type codes are compared as text, so "0380" does not match "380".
constexpr std::string_view kInvoiceTypes =
    "71 80 81 82 83 84 102 130 202 203 204 211 218 219 261 262 295 296 308 325 326 331 380 381 382 383 384 385 386 "
    "387 388 389 390 393 394 395 396 420 456 457 458 527 532 553 575 623 633 751 780 817 870 875 876 877 935";

// A code and its German name, both views of string literals, so pointers into these static tables
// never dangle.
struct CodeName {
  std::string_view code, name;
};

// Several codes share one name; for example, C62, H87, EA and XPP all give "Stück". The mapping
// therefore runs only from code to name.
constexpr CodeName kUnits[] = {
    {"C62", "Stück"},        {"H87", "Stück"},
    {"EA", "Stück"},         {"XPP", "Stück"},
    {"NAR", "Anzahl"},       {"NPR", "Paar"},
    {"PR", "Paar"},          {"SET", "Satz"},
    {"LS", "pauschal"},      {"XPK", "Packung"},
    {"XPA", "Päckchen"},     {"XBX", "Schachtel"},
    {"XCT", "Karton"},       {"XBG", "Beutel"},
    {"XRO", "Rolle"},        {"XPX", "Palette"},
    {"XBO", "Flasche"},      {"XCR", "Kiste"},
    {"XSA", "Sack"},         {"XTU", "Tube"},
    {"SEC", "Sekunde"},      {"MIN", "Minute"},
    {"HUR", "Stunde"},       {"DAY", "Tag"},
    {"WEE", "Woche"},        {"MON", "Monat"},
    {"QAN", "Quartal"},      {"ANN", "Jahr"},
    {"MMT", "Millimeter"},   {"CMT", "Zentimeter"},
    {"MTR", "Meter"},        {"KMT", "Kilometer"},
    {"MTK", "Quadratmeter"}, {"MTQ", "Kubikmeter"},
    {"MLT", "Milliliter"},   {"LTR", "Liter"},
    {"GRM", "Gramm"},        {"KGM", "Kilogramm"},
    {"TNE", "Tonne"},        {"KWH", "Kilowattstunde"},
    {"KWT", "Kilowatt"},     {"MWH", "Megawattstunde"},
    {"P1", "Prozent"},       {"E48", "Leistungseinheit"},
    {"D64", "Block"},        {"ZZ", "nach Vereinbarung"},
    {"XST", "Blatt"},        {"E49", "Arbeitstag"},
};

// Holds both numeric codes and word-form type names, so either spelling gets a German name.
// typeCodeName names a code not listed as "Rechnung (Typ …)".
constexpr CodeName kTypeNames[] = {
    {"380", "Rechnung"},
    {"381", "Gutschrift"},
    {"384", "Rechnungskorrektur"},
    {"389", "Gutschrift (Selbstfakturierung)"},
    {"261", "Gutschrift (Selbstfakturierung)"},
    {"326", "Teilrechnung"},
    {"386", "Vorauszahlungsrechnung"},
    {"875", "Teilschlussrechnung"},
    {"876", "Teilrechnung (Bau)"},
    {"877", "Schlussrechnung"},
    {"751", "Rechnungsinformation"},
    {"Invoice", "Rechnung"},
    {"FinalSettlement", "Schlussrechnung"},
    {"InvoiceForAdvancePayment", "Vorauszahlungsrechnung"},
    {"InvoiceForPartialDelivery", "Teilrechnung"},
    {"SubsequentCredit", "Gutschrift"},
    {"SubsequentDebit", "Nachbelastung"},
    {"CreditMemo", "Gutschrift"},
    {"SelfBilling", "Gutschrift (Selbstfakturierung)"},
};

// Besides naming, this table decides validity: codes() reports any category not listed here as an
// error.
constexpr CodeName kVatCategories[] = {
    {"S", "Normalsatz"},
    {"AA", "ermäßigter Satz"},
    {"H", "erhöhter Satz"},
    {"Z", "Nullsatz"},
    {"E", "steuerbefreit"},
    {"AE", "Steuerschuldnerschaft des Leistungsempfängers"},
    {"K", "innergemeinschaftliche Lieferung"},
    {"G", "Ausfuhr"},
    {"O", "nicht steuerbar"},
    {"L", "Kanarische Inseln (IGIC)"},
    {"M", "Ceuta und Melilla (IPSI)"},
};

// An unlisted payment means is only a remark, not an error.
constexpr CodeName kPaymentMeans[] = {
    {"1", "nicht festgelegt"},     {"10", "Barzahlung"},     {"20", "Scheck"},
    {"30", "Überweisung"},         {"31", "Überweisung"},    {"42", "Zahlung auf ein Bankkonto"},
    {"48", "Kartenzahlung"},       {"49", "Lastschrift"},    {"54", "Kreditkarte"},
    {"55", "Debitkarte"},          {"57", "Dauerauftrag"},   {"58", "SEPA-Überweisung"},
    {"59", "SEPA-Lastschrift"},    {"68", "Online-Zahlung"}, {"97", "Verrechnung"},
    {"ZZZ", "andere Zahlungsart"},
};

// Every hit of find is accepted only at token boundaries; otherwise the search resumes one
// character later. For example, "E" is found inside "AE" but rejected there, and matches only as a
// token of its own. An empty code, or one containing a blank, never matches.
bool inList(std::string_view list, std::string_view code) {
  if (code.empty() || code.find(' ') != std::string_view::npos) return false;
  size_t at = 0;
  while ((at = list.find(code, at)) != std::string_view::npos) {
    const bool startOk = at == 0 || list[at - 1] == ' ';
    const bool endOk = at + code.size() == list.size() || list[at + code.size()] == ' ';
    if (startOk && endOk) return true;
    ++at;
  }
  return false;
}

// Linear search, and the first entry with the code wins.
template <size_t N>
const CodeName* find(const CodeName (&table)[N], std::string_view code) {
  for (const CodeName& c : table)
    if (c.code == code) return &c;
  return nullptr;
}

// Amounts are compared at the cent: the formats allow two decimals for amounts.
int64_t cents(int64_t micro) {
  // The input is in millionths, so dividing by 10000 gives cents, which llround rounds half away
  // from zero. For example, 12,345,678 becomes 1234.5678, which rounds to 1235 cents.
  const long double c = static_cast<long double>(micro) / 10000.0L;
  return static_cast<int64_t>(std::llround(c));
}

// Takes the same millionths as cents(), which is why the cent results below are multiplied by
// 10000 before they are shown.
std::string money(int64_t micro) { return formatNum(micro, 2, 2); }

bool validDate(std::string_view d) {
  // Only the form YYYY-MM-DD passes. The digit check runs before std::stoi, so stoi always gets
  // digits.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (d[i] < '0' || d[i] > '9') return false;
  const int y = std::stoi(std::string(d.substr(0, 4)));
  const int m = std::stoi(std::string(d.substr(5, 2)));
  const int day = std::stoi(std::string(d.substr(8, 2)));
  if (m < 1 || m > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The Gregorian rule: a year divisible by 400 is a leap year, and one divisible by 100 but not
  // by 400 is not.
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return day <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// Blanks are dropped and letters uppercased. Length must be 15 to 34 and the first two characters
// letters, then the ISO 13616 mod-97 test requires a remainder of 1.
bool validIban(std::string_view raw) {
  std::string iban;
  for (char c : raw)
    if (c != ' ') iban += base::upperAscii(c);
  if (iban.size() < 15 || iban.size() > 34) return false;
  if (!std::isalpha(static_cast<unsigned char>(iban[0])) || !std::isalpha(static_cast<unsigned char>(iban[1])))
    return false;
  // The country code and check digits move to the end before the remainder is taken.
  const std::string moved = iban.substr(4) + iban.substr(0, 4);
  int rest = 0;
  for (char c : moved) {
    if (c >= '0' && c <= '9') {
      // The remainder is folded in per character, so the int never exceeds 99 × 100 + 35. A letter
      // stands for two digits (A = 10 … Z = 35), hence the factor 100.
      rest = (rest * 10 + (c - '0')) % 97;
    } else if (c >= 'A' && c <= 'Z') {
      const int v = c - 'A' + 10;
      rest = (rest * 100 + v) % 97;
    } else {
      return false;
    }
  }
  return rest == 1;
}

// Collects findings in out_: error() marks a finding with true, remark() with false.
// checkReceivedInvoice makes a fresh Checker for each call, and run() moves out_ away, so each
// Checker is run once.
class Checker {
 public:
  explicit Checker(const ReceivedInvoice& inv) : inv_(inv) {}

  // The findings come out in the order of these four passes.
  std::vector<EInvoiceFinding> run() {
    mandatory();
    codes();
    lines();
    totals();
    return std::move(out_);
  }

 private:
  void error(std::string t) { out_.push_back({true, std::move(t)}); }
  void remark(std::string t) { out_.push_back({false, std::move(t)}); }

  // ebInterface documents get relaxed checks: no type code, buyer country, unit, line category,
  // line total or tax-basis total is required, and VAT is grouped by rate alone.
  bool ebi() const { return inv_.syntax == "ebInterface"; }
  bool xrechnung() const { return inv_.profile.find("xrechnung") != std::string::npos; }

  void mandatory() {
    if (inv_.number.empty()) error("Die Rechnungsnummer fehlt.");
    if (inv_.issueDate.empty())
      error("Das Rechnungsdatum fehlt.");
    else if (!validDate(inv_.issueDate))
      error("Das Rechnungsdatum \"" + inv_.issueDate + "\" ist kein gültiges Datum.");
    // A missing value is reported here. A value that is present but wrong is reported in codes()
    // or totals().
    if (!ebi() && inv_.typeCode.empty()) error("Die Art des Dokuments (Rechnungstyp) fehlt.");
    if (inv_.currency.empty()) error("Die Währung fehlt.");
    if (inv_.seller.name.empty()) error("Der Name des Verkäufers fehlt.");
    if (inv_.seller.country.empty()) error("Das Land des Verkäufers fehlt.");
    if (inv_.buyer.name.empty()) error("Der Name des Käufers fehlt.");
    if (!ebi() && inv_.buyer.country.empty()) error("Das Land des Käufers fehlt.");
    if (inv_.lines.empty()) error("Die Rechnung hat keine Positionen.");
    if (inv_.vat.empty()) error("Die Aufschlüsselung der Umsatzsteuer fehlt.");
    if (!inv_.totals.grandTotal) error("Der Bruttobetrag (Gesamtbetrag mit Umsatzsteuer) fehlt.");
    if (!inv_.totals.due) error("Der fällige Betrag fehlt.");
    if (!ebi() && !inv_.totals.lineTotal) error("Die Summe der Positionen fehlt.");
    if (!ebi() && !inv_.totals.taxBasis) error("Der Gesamtbetrag ohne Umsatzsteuer fehlt.");
    // Any breakdown row in one of these categories requires a seller VAT id or tax number. A row
    // with any other category, such as O, requires neither.
    const bool taxed = std::any_of(inv_.vat.begin(), inv_.vat.end(), [](const ReceivedVat& v) {
      return v.category == "S" || v.category == "AA" || v.category == "Z" || v.category == "E" || v.category == "AE" ||
             v.category == "K" || v.category == "G" || v.category == "L" || v.category == "M";
    });
    if (taxed && inv_.seller.vatId.empty() && inv_.seller.taxNumber.empty())
      error("Weder die Umsatzsteuer-Identifikationsnummer noch die Steuernummer des Verkäufers ist angegeben.");
    for (const ReceivedVat& v : inv_.vat) {
      const bool needsReason =
          v.category == "E" || v.category == "AE" || v.category == "K" || v.category == "G" || v.category == "O";
      // The reason may be given as text or as a code; either one is enough.
      if (needsReason && v.exemptionReason.empty() && v.exemptionCode.empty())
        error("Für die Steuerkategorie \"" + vatCategoryName(v.category) + "\" fehlt der Befreiungsgrund.");
      if ((v.category == "AE" || v.category == "K") && inv_.buyer.vatId.empty())
        error("Bei \"" + vatCategoryName(v.category) +
              "\" muss die Umsatzsteuer-Identifikationsnummer des Käufers angegeben sein.");
    }
    // Only a positive amount due needs a due date or payment terms; zero or a credit balance does
    // not.
    if (inv_.totals.due && cents(*inv_.totals.due) > 0 && inv_.dueDate.empty() && inv_.paymentTerms.empty())
      error("Es ist ein Betrag fällig, aber weder ein Fälligkeitsdatum noch Zahlungsbedingungen sind angegeben.");
    if (!inv_.dueDate.empty() && !validDate(inv_.dueDate))
      error("Das Fälligkeitsdatum \"" + inv_.dueDate + "\" ist kein gültiges Datum.");
    // xrechnung() tests whether the profile contains "xrechnung", so these four extra fields are
    // demanded only then.
    if (xrechnung()) {
      if (inv_.buyerReference.empty()) error("Die Käuferreferenz (Leitweg-ID) fehlt, die eine XRechnung verlangt.");
      if (inv_.seller.city.empty() || inv_.seller.zip.empty())
        error("Ort oder Postleitzahl des Verkäufers fehlen, die eine XRechnung verlangt.");
      if (inv_.seller.contact.empty() && inv_.seller.phone.empty() && inv_.seller.email.empty())
        error("Der Ansprechpartner des Verkäufers (Name, Telefon, E-Mail) fehlt, den eine XRechnung verlangt.");
      if (inv_.paymentMeansCode.empty()) error("Die Zahlungsart fehlt, die eine XRechnung verlangt.");
    }
  }

  void codes() {
    if (!inv_.currency.empty() && !inList(kCurrencies, inv_.currency))
      error("Der Währungscode \"" + inv_.currency + "\" ist unbekannt (ISO 4217).");
    if (!ebi() && !inv_.typeCode.empty() && !inList(kInvoiceTypes, inv_.typeCode))
      error("Der Rechnungstyp \"" + inv_.typeCode + "\" ist unbekannt (UNTDID 1001).");
    // One pass for seller and buyer; the first element is the genitive form used in the messages.
    for (const auto& [who, party] : {std::pair{"Verkäufers", &inv_.seller}, std::pair{"Käufers", &inv_.buyer}}) {
      if (!party->country.empty() && !inList(kCountries, party->country))
        error(std::string("Der Ländercode \"") + party->country + "\" des " + who + " ist unbekannt (ISO 3166).");
      const std::string& vat = party->vatId;
      // A VAT id must have at least four characters and start with two letters. The letters are
      // not looked up in kCountries.
      if (!vat.empty() && (vat.size() < 4 || !std::isalpha(static_cast<unsigned char>(vat[0])) ||
                           !std::isalpha(static_cast<unsigned char>(vat[1]))))
        error(std::string("Die Umsatzsteuer-Identifikationsnummer \"") + vat + "\" des " + who +
              " beginnt nicht mit einem Ländercode.");
    }
    for (const std::string& iban : inv_.ibans) {
      // A value starting with two letters is checked as an IBAN. Under payment means 58 every
      // value is checked, so a bare account number is then rejected.
      const bool looksLikeIban = iban.size() >= 2 && std::isalpha(static_cast<unsigned char>(iban[0])) &&
                                 std::isalpha(static_cast<unsigned char>(iban[1]));
      if ((inv_.paymentMeansCode == "58" || looksLikeIban) && !validIban(iban))
        error("Die IBAN \"" + iban + "\" ist ungültig (Prüfziffer oder Form).");
    }
    if (!inv_.paymentMeansCode.empty() && find(kPaymentMeans, inv_.paymentMeansCode) == nullptr)
      remark("Die Zahlungsart \"" + inv_.paymentMeansCode + "\" ist nicht unter den bekannten Codes.");
    // Categories from the breakdown and from the lines are merged in a set, so each unknown
    // category is reported once.
    std::set<std::string> categories;
    for (const ReceivedVat& v : inv_.vat) categories.insert(v.category);
    for (const ReceivedLine& l : inv_.lines) categories.insert(l.vatCategory);
    for (const std::string& c : categories)
      if (!c.empty() && find(kVatCategories, c) == nullptr)
        error("Die Steuerkategorie \"" + c + "\" ist unbekannt (UNTDID 5305).");
    std::set<std::string> units;
    // The set's insert result means each unknown unit gives one remark, however many lines use it.
    for (const ReceivedLine& l : inv_.lines)
      if (!l.unitCode.empty() && !knownUnitCode(l.unitCode) && units.insert(l.unitCode).second)
        remark("Die Einheit \"" + l.unitCode +
               "\" steht nicht in der Liste der geläufigen Einheiten; angezeigt wird der Code.");
    auto date = [&](const std::string& d, const char* what) {
      if (!d.empty() && !validDate(d)) error(std::string(what) + " \"" + d + "\" ist kein gültiges Datum.");
    };
    date(inv_.deliveryDate, "Das Lieferdatum");
    date(inv_.periodStart, "Der Beginn des Abrechnungszeitraums");
    date(inv_.periodEnd, "Das Ende des Abrechnungszeitraums");
    // With both dates in the form YYYY-MM-DD, comparing the strings orders them as dates.
    if (validDate(inv_.periodStart) && validDate(inv_.periodEnd) && inv_.periodEnd < inv_.periodStart)
      error("Der Abrechnungszeitraum endet vor seinem Beginn.");
  }

  std::string lineName(size_t i) const {
    const std::string& id = inv_.lines[i].id;
    // Uses the line's own id when it has one, otherwise its 1-based position.
    return "Position " + (id.empty() ? std::to_string(i + 1) : id);
  }

  void lines() {
    for (size_t i = 0; i < inv_.lines.size(); ++i) {
      const ReceivedLine& l = inv_.lines[i];
      if (l.name.empty() && l.description.empty()) error(lineName(i) + ": die Bezeichnung fehlt.");
      if (!l.quantity) error(lineName(i) + ": die Menge fehlt.");
      if (!ebi() && l.unitCode.empty()) error(lineName(i) + ": die Einheit fehlt.");
      if (!l.netPrice) error(lineName(i) + ": der Preis fehlt.");
      if (l.netPrice && *l.netPrice < 0) error(lineName(i) + ": der Preis ist negativ.");
      if (!l.lineNet) error(lineName(i) + ": der Nettobetrag fehlt.");
      if (!ebi() && l.vatCategory.empty()) error(lineName(i) + ": die Steuerkategorie fehlt.");
      if (l.priceBaseQuantity && *l.priceBaseQuantity <= 0)
        error(lineName(i) + ": die Preiseinheit (Basismenge) ist nicht größer als null.");
      // The arithmetic check needs quantity, price and net amount; any missing one has already
      // been reported above.
      if (!l.quantity || !l.netPrice || !l.lineNet) continue;
      // Quantity and price base share one scale, so dividing by the base, or by kNumScale when
      // none is given, leaves the line amount in the price's scale. An exact price is brought to
      // that scale first.
      const long double base =
          l.priceBaseQuantity && *l.priceBaseQuantity > 0 ? static_cast<long double>(*l.priceBaseQuantity) : kNumScale;
      const long double price = l.netPriceExact ? *l.netPriceExact * kNumScale : static_cast<long double>(*l.netPrice);
      long double expected = static_cast<long double>(*l.quantity) * price / base;
      for (const ReceivedAllowance& a : l.allowances) {
        if (!a.amount) {
          error(lineName(i) + ": ein " + std::string(a.charge ? "Zuschlag" : "Abschlag") + " hat keinen Betrag.");
          continue;
        }
        expected += a.charge ? *a.amount : -*a.amount;
      }
      const auto exp = static_cast<int64_t>(std::llround(expected));
      // Up to one cent of difference is tolerated for rounding.
      if (std::llabs(cents(exp) - cents(*l.lineNet)) > 1)
        error(lineName(i) + ": Menge × Preis" + std::string(l.allowances.empty() ? "" : " mit Ab- und Zuschlägen") +
              " ergibt " + money(exp) + ", angegeben sind " + money(*l.lineNet) + ".");
    }
  }

  void totals() {
    const ReceivedTotals& t = inv_.totals;
    // Sums are kept in cents. A line without a net amount makes linesComplete false, which skips
    // every check that needs the sum of all lines.
    int64_t lineSum = 0;
    bool linesComplete = true;
    for (const ReceivedLine& l : inv_.lines) {
      if (l.lineNet)
        lineSum += cents(*l.lineNet);
      else
        linesComplete = false;
    }
    int64_t allowances = 0, charges = 0;
    for (const ReceivedAllowance& a : inv_.allowances) {
      if (!a.amount) {
        error(std::string("Ein ") + (a.charge ? "Zuschlag" : "Abschlag") + " der Rechnung hat keinen Betrag.");
        continue;
      }
      (a.charge ? charges : allowances) += cents(*a.amount);
    }
    // differs() is false when no value is stated, so a missing total is reported only by
    // mandatory(). say() turns its cent figure back into millionths for money().
    auto differs = [](const Num& stated, int64_t centsExpected) { return stated && cents(*stated) != centsExpected; };
    auto say = [&](const std::string& what, int64_t expectedCents, const Num& stated, const std::string& how) {
      error(what + " ist mit " + money(*stated) + " angegeben, " + how + " ergibt " + money(expectedCents * 10000) +
            ".");
    };
    if (!ebi() && linesComplete && differs(t.lineTotal, lineSum))
      say("Die Summe der Positionen", lineSum, t.lineTotal, "die Addition der Positionen");
    // Checked when a total is stated or the computed sum is not zero; a missing stated total
    // counts as 0.
    if (!ebi() && (t.allowanceTotal || allowances != 0) && cents(t.allowanceTotal.value_or(0)) != allowances)
      say("Die Summe der Abschläge", allowances, Num(t.allowanceTotal.value_or(0)), "die Addition der Abschläge");
    if (!ebi() && (t.chargeTotal || charges != 0) && cents(t.chargeTotal.value_or(0)) != charges)
      say("Die Summe der Zuschläge", charges, Num(t.chargeTotal.value_or(0)), "die Addition der Zuschläge");
    // The stated line total is preferred over the sum. For example, 100.00 minus 10.00 of
    // allowances plus 5.00 of charges gives 9500 cents.
    const int64_t basisExpected = (t.lineTotal ? cents(*t.lineTotal) : lineSum) - allowances + charges;
    if ((t.lineTotal || linesComplete) && differs(t.taxBasis, basisExpected))
      say(ebi() ? "Die Summe der steuerpflichtigen Beträge" : "Der Gesamtbetrag ohne Umsatzsteuer", basisExpected,
          t.taxBasis, ebi() ? "die Summe der Positionen mit Ab- und Zuschlägen" : "Positionen − Abschläge + Zuschläge");

    // The VAT of each category and rate: its base from the lines and the document's allowances and
    // charges, its amount from the base.
    struct Key {
      std::string category;
      int64_t rate;
      bool operator<(const Key& o) const { return std::tie(category, rate) < std::tie(o.category, o.rate); }
    };
    // Net base per category and rate in cents, built the same way as the breakdown is keyed, so
    // the two can be matched row by row.
    std::map<Key, int64_t> bases;
    bool basesComplete = linesComplete;
    for (const ReceivedLine& l : inv_.lines)
      if (l.lineNet) bases[{ebi() ? std::string() : l.vatCategory, l.vatRate.value_or(0)}] += cents(*l.lineNet);
    for (const ReceivedAllowance& a : inv_.allowances) {
      if (!a.amount) {
        basesComplete = false;
        continue;
      }
      // Allowances lower a group's base and charges raise it. An allowance without an amount makes
      // every base uncertain, so basesComplete turns false.
      bases[{ebi() ? std::string() : a.vatCategory, a.vatRate.value_or(0)}] +=
          a.charge ? cents(*a.amount) : -cents(*a.amount);
    }
    int64_t vatSum = 0;
    bool vatComplete = true;
    std::set<Key> stated;
    for (const ReceivedVat& v : inv_.vat) {
      const Key k{ebi() ? std::string() : v.category, v.rate.value_or(0)};
      stated.insert(k);
      const std::string name = "Umsatzsteuer " + formatNum(v.rate.value_or(0), 0, 2) + " %" +
                               (v.category.empty() ? "" : " (" + vatCategoryName(v.category) + ")");
      if (!v.basis) error(name + ": der Nettobetrag fehlt.");
      if (!v.amount) {
        error(name + ": der Steuerbetrag fehlt.");
        vatComplete = false;
      } else {
        vatSum += cents(*v.amount);
      }
      // A breakdown row with no lines in its group is expected to have a base of 0.
      if (v.basis && basesComplete) {
        const auto it = bases.find(k);
        const int64_t expected = it == bases.end() ? 0 : it->second;
        if (cents(*v.basis) != expected)
          error(name + ": der Nettobetrag ist mit " + money(*v.basis) + " angegeben, die Positionen ergeben " +
                money(expected * 10000) + ".");
      }
      if (v.basis && v.amount) {
        // The rate is held in kNumScale units, so cents × rate / 100 / kNumScale gives cents of
        // tax. For example, 10000 cents at 19 % gives 1900, with one cent of tolerance.
        const long double tax = static_cast<long double>(cents(*v.basis)) * v.rate.value_or(0) / 100.0L / kNumScale;
        const int64_t expected = std::llround(tax);
        if (std::llabs(expected - cents(*v.amount)) > 1)
          error(name + ": der Steuerbetrag ist mit " + money(*v.amount) + " angegeben, " + money(*v.basis) + " × " +
                formatNum(v.rate.value_or(0), 0, 2) + " % ergibt " + money(expected * 10000) + ".");
      }
    }
    // Every group the lines and allowances produce must have a row in the breakdown.
    for (const auto& [k, sum] : bases) {
      if (stated.count(k) == 0)
        error("Für Positionen mit " + formatNum(k.rate, 0, 2) + " % Umsatzsteuer" +
              (k.category.empty() ? "" : " (" + vatCategoryName(k.category) + ")") +
              " fehlt die Zeile in der Aufschlüsselung der Umsatzsteuer.");
    }
    // The tax total is compared only when every row has an amount, so a missing one is not
    // reported twice.
    if (!ebi() && vatComplete && !inv_.vat.empty() && differs(t.taxTotal, vatSum))
      say("Die Umsatzsteuer", vatSum, t.taxTotal, "die Summe der Aufschlüsselung");
    // The gross check uses the stated tax total when there is one, otherwise the sum of the
    // breakdown.
    const int64_t taxTotal = t.taxTotal ? cents(*t.taxTotal) : vatSum;
    if (t.taxBasis && differs(t.grandTotal, cents(*t.taxBasis) + taxTotal))
      say("Der Bruttobetrag", cents(*t.taxBasis) + taxTotal, t.grandTotal, "Nettobetrag + Umsatzsteuer");
    if (t.grandTotal) {
      // Amount due = gross − prepaid + rounding + other amounts, each missing part counting as 0.
      const int64_t due = cents(*t.grandTotal) - cents(t.prepaid.value_or(0)) + cents(t.rounding.value_or(0)) +
                          cents(t.otherAmounts.value_or(0));
      if (differs(t.due, due)) say("Der fällige Betrag", due, t.due, "Bruttobetrag − Anzahlungen + Rundung");
    }
  }

  const ReceivedInvoice& inv_;
  std::vector<EInvoiceFinding> out_;
};

}  // namespace

// Returns an empty vector when nothing is wrong.
std::vector<EInvoiceFinding> checkReceivedInvoice(const ReceivedInvoice& inv) { return Checker(inv).run(); }

// An unknown code is shown as it stands, so no unit is left blank.
std::string unitName(std::string_view code) {
  const CodeName* c = find(kUnits, code);
  return c == nullptr ? std::string(code) : std::string(c->name);
}

bool knownUnitCode(std::string_view code) { return find(kUnits, code) != nullptr; }

std::string typeCodeName(std::string_view code) {
  const CodeName* c = find(kTypeNames, code);
  return c == nullptr ? "Rechnung (Typ " + std::string(code) + ")" : std::string(c->name);
}

// An unknown category is returned as its code; the error message in codes() relies on this.
std::string vatCategoryName(std::string_view code) {
  const CodeName* c = find(kVatCategories, code);
  return c == nullptr ? std::string(code) : std::string(c->name);
}

std::string paymentMeansName(std::string_view code) {
  const CodeName* c = find(kPaymentMeans, code);
  return c == nullptr ? std::string(code) : std::string(c->name);
}

}  // namespace zentor::exports
