#include "logic/einvoice.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <regex>

#include "base/strings.h"
#include "data/functions.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "logic/einvoice_codes.h"
#include "logic/fibu.h"
#include "logic/money.h"
#include "logic/texts.h"
#include "logic/valuation.h"
#include "os/inifile.h"

namespace zentor::logic {
namespace {

std::string trimmed(std::string_view s) { return std::string(base::trim(s)); }

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) {
    const std::string_view t = base::trim(p);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// The order's delivery address as a ship-to: the first line names the recipient, the last line
// of the form "PLZ Ort" (with an optional plate prefix, "A-1010 Wien") gives postcode and town, the
// others are address lines. `land` maps a plate prefix to its ISO code.
template <class Land>
std::optional<ShipTo> shipToOf(const std::vector<std::string>& raw, const std::string& buyerCountry, Land land) {
  std::vector<std::string> lines;
  for (const std::string& l : raw)
    if (!base::trim(l).empty()) lines.push_back(std::string(base::trim(l)));
  if (lines.empty()) return std::nullopt;
  ShipTo to;
  to.name = lines[0];
  to.country = buyerCountry;
  static const std::regex town(R"((?:([A-Za-z]{1,3})\s*-\s*)?(\d{4,5})\s+(.+))");
  size_t townLine = 0;
  std::smatch m;
  for (size_t i = lines.size(); i-- > 1;) {
    if (std::regex_match(lines[i], m, town)) {
      townLine = i;
      to.postcode = m[2];
      to.town = trimmed(m[3].str());
      if (m[1].matched) {
        if (auto iso = land(m[1].str())) to.country = *iso;
      }
      break;
    }
  }
  for (size_t i = 1; i < lines.size(); ++i)
    if (i != townLine && to.lines.size() < 3) to.lines.push_back(lines[i]);
  return to;
}

// The cash discount percent of terms "days/percent/net days" to hundredths: "2" is 200, "2,5" and
// "2.5" are 250; what follows the second decimal is cut, as the printed sentence shows the text.
int discountPercentE2(std::string_view ziel) {
  const std::string part = data::TOKEN(ziel, 2, '/');
  const std::string_view t = base::trim(part);
  int whole = 0, frac = 0, fracDigits = 0;
  bool afterPoint = false;
  for (char c : t) {
    if (c == ',' || c == '.') {
      if (afterPoint) break;
      afterPoint = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (!afterPoint) {
      if (whole > 999) break;
      whole = whole * 10 + (c - '0');
    } else if (fracDigits < 2) {
      frac = frac * 10 + (c - '0');
      ++fracDigits;
    }
  }
  if (fracDigits == 1) frac *= 10;
  return whole * 100 + frac;
}

// Spreads the difference between the document's net and the sum of the lines' own net amounts
// over the lines, a cent each to those whose own rounding went furthest the other way, so that
// the lines sum to the net exactly and no line moves by more than a cent. `exact` holds each
// line's unrounded net times `den`.
void distribute(std::vector<EInvoiceLine>& lines, const std::vector<Int128>& exact, Int128 den, int64_t target) {
  int64_t sum = 0;
  for (const EInvoiceLine& l : lines) sum += l.netCents;
  int64_t diff = target - sum;
  if (diff == 0 || lines.empty()) return;
  std::vector<size_t> order(lines.size());
  std::iota(order.begin(), order.end(), 0);
  // Residual of line i: what its rounding dropped (positive) or added (negative), times den.
  auto residual = [&](size_t i) { return exact[i] - static_cast<Int128>(lines[i].netCents) * den; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return diff > 0 ? residual(a) > residual(b) : residual(a) < residual(b);
  });
  const int64_t step = diff > 0 ? 1 : -1;
  for (size_t k = 0; diff != 0; k = (k + 1) % order.size()) {
    lines[order[k]].netCents += step;
    diff -= step;
  }
}

std::string twoDecimals(int e2) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d.%02d", e2 / 100, e2 % 100);
  return buf;
}

}  // namespace

std::string_view vatCategoryCode(VatCategory c) {
  switch (c) {
    case VatCategory::kStandard:
      return "S";
    case VatCategory::kExempt:
      return "E";
    case VatCategory::kReverseCharge:
      return "AE";
    case VatCategory::kIntraCommunity:
      return "K";
    case VatCategory::kExport:
      return "G";
  }
  return "S";
}

bool euMemberState(std::string_view iso) {
  static constexpr std::string_view kEu[] = {"AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "ES", "FI",
                                             "FR", "GR", "HR", "HU", "IE", "IT", "LT", "LU", "LV", "MT",
                                             "NL", "PL", "PT", "RO", "SE", "SI", "SK", "XI"};
  return std::find(std::begin(kEu), std::end(kEu), iso) != std::end(kEu);
}

VatTreatment vatTreatment(int rate, ZeroRateCase chosen, std::string_view buyerCountry, bool buyerHasVatId,
                          const SellerData& seller) {
  VatTreatment t;
  if (rate > 0) return t;
  ZeroRateCase c = chosen;
  if (c == ZeroRateCase::kAuto) {
    const bool abroad = !buyerCountry.empty() && buyerCountry != seller.country;
    if (abroad && euMemberState(buyerCountry))
      c = buyerHasVatId ? ZeroRateCase::kIntraCommunity : ZeroRateCase::kExempt;
    else if (abroad)
      c = ZeroRateCase::kExport;
    else
      c = ZeroRateCase::kExempt;
  }
  // The statement the law asks of the document (in Germany § 14a UStG, in Austria § 11 UStG), the
  // same on paper and in the XML; the paragraphs differ between the countries, the words do not.
  switch (c) {
    case ZeroRateCase::kIntraCommunity:
      t = {VatCategory::kIntraCommunity, "Steuerfreie innergemeinschaftliche Lieferung", "VATEX-EU-IC"};
      break;
    case ZeroRateCase::kExport:
      t = {VatCategory::kExport, "Steuerfreie Ausfuhrlieferung", "VATEX-EU-G"};
      break;
    case ZeroRateCase::kReverseCharge:
      t = {VatCategory::kReverseCharge, "Steuerschuldnerschaft des Leistungsempfängers", "VATEX-EU-AE"};
      break;
    case ZeroRateCase::kExempt:
    case ZeroRateCase::kAuto:
      t = {VatCategory::kExempt, seller.exemptionText, ""};
      break;
  }
  return t;
}

base::Result<VatTreatment> orderVatTreatment(const Context& ctx, uint32_t auftrag) {
  auto inv = buildEInvoice(ctx, auftrag, std::string());
  if (!inv.ok()) return inv.status();
  return VatTreatment{inv.value().category, inv.value().exemptionText, inv.value().exemptionCode};
}

std::string EInvoice::termsText() const {
  std::string out;
  if (!termsSentence.empty()) out += termsSentence + "\n";
  if (discountPercentE2 > 0 && discountDays > 0)
    out += "#SKONTO#TAGE=" + std::to_string(discountDays) + "#PROZENT=" + twoDecimals(discountPercentE2) + "#\n";
  return out;
}

base::Result<EInvoice> buildEInvoice(const Context& ctx, uint32_t auftrag, const std::string& sellerName) {
  EInvoice inv;
  inv.auftrag = auftrag;
  if (ctx.ini) inv.seller = readSeller(*ctx.ini);
  inv.seller.name = trimmed(sellerName);
  if (inv.seller.electronicAddress.empty()) inv.seller.electronicAddress = inv.seller.email;

  // The order.
  std::string ziel;
  dbf::Date deliveryNoteDate;
  std::vector<std::string> deliveryLines;
  {
    data::DBAKO ako(ctx.env, true, true);
    if (!ako.ok()) return ako.status();
    if (auto s = ako->selectTag("AUFTRAG"); !s.ok()) return s;
    if (auto s = ako->seek(dbf::dbaseStr(auftrag, 8), false); !s.ok()) return s;
    if (!ako->found()) return base::Status::NotFound("order " + std::to_string(auftrag) + " does not exist");
    inv.typ = trimmed(ako->getString("TYP"));
    inv.creditNote = inv.typ == "G";
    inv.number = static_cast<uint32_t>(ako->getNumber("TYPNR"));
    inv.issueDate = ako->getDate("TYPDATUM");
    inv.supply = parseSupplyPeriod(ako->getString("VERSAND"), inv.issueDate);
    deliveryNoteDate = ako->getDate("LSDATUM");
    for (const char* f : {"LSADR1", "LSADR2", "LSADR3", "LSADR4"}) deliveryLines.push_back(ako->getString(f));
    inv.orderDate = ako->getDate("BEDATUM");
    inv.orderedBy = trimmed(ako->getString("BEDURCH"));
    inv.grossPrices = !isNetMode(ako->getString("NTOBTO"));
    inv.vatRate = static_cast<int>(ako->getNumber("MWST"));
    inv.buyer.kndnr = static_cast<uint32_t>(ako->getNumber("KNDNR"));
    ako.close().ignoreError();  // only read
  }

  // The customer.
  {
    data::DBKND knd(ctx.env, true, true);
    if (!knd.ok()) return knd.status();
    if (auto s = knd->selectTag("KNDNR"); !s.ok()) return s;
    if (knd->seek(dbf::dbaseStr(inv.buyer.kndnr, 5), false).ok() && knd->found()) {
      EInvoiceBuyer& b = inv.buyer;
      b.name = joined({knd->getString("TITEL"), knd->getString("VORNAME"), knd->getString("ZUNAME")});
      b.line2 = trimmed(knd->getString("ZUSATZ"));
      b.street = trimmed(knd->getString("STRASSE"));
      b.postcode = trimmed(knd->getString("PLZ"));
      b.town = trimmed(knd->getString("ORT"));
      b.land = trimmed(knd->getString("LAND"));
      b.vatId = base::upperAscii(trimmed(knd->getString("UIDNR")));
      b.phone = trimmed(knd->getString("TEL_BUERO"));
      ziel = knd->getString("ZIEL");
    }
    knd.close().ignoreError();  // only read
  }
  if (inv.buyer.land.empty()) {
    inv.buyer.country = inv.seller.country;  // the printed address leaves the home country out
  } else if (auto iso = isoCountry(ctx, inv.buyer.land)) {
    inv.buyer.country = *iso;
  }
  auto buyerData = readBuyer(ctx, inv.buyer.kndnr);
  if (!buyerData.ok()) return buyerData.status();
  inv.buyer.einvoice = std::move(buyerData).value();
  {
    auto chosen = readOrderZeroRate(ctx, auftrag);
    if (!chosen.ok()) return chosen.status();
    inv.zeroRate = chosen.value() != ZeroRateCase::kAuto ? chosen.value() : inv.buyer.einvoice.zeroRate;
  }
  if (inv.typ == "G") {
    auto ref = readInvoiceReference(ctx, auftrag);
    if (!ref.ok()) return ref.status();
    inv.precedingInvoice = ref.value();
  }

  // The positions, each valued as the printed document and the transfer value it.
  std::vector<Int128> exactNet;
  const Int128 hundred = 10000, rate = static_cast<Int128>(inv.vatRate) * 100;  // percent x 100
  {
    data::DBAPO apo(ctx.env, true, true);
    if (!apo.ok()) return apo.status();
    if (auto s = apo->selectTag("AUFTRAG"); !s.ok()) return s;
    const std::string key = dbf::dbaseStr(auftrag, 8);
    if (auto s = apo->setScope(key, key); !s.ok()) return s;
    if (auto s = apo->goTop(); !s.ok()) return s;
    while (!apo->eof()) {
      const double menge = apo->getNumber("MENGE");
      const double vkp = apo->getNumber("VKP");
      const double rabatt = apo->getNumber("RABATT");
      const int64_t value = apoWertCents(menge, vkp, rabatt);
      inv.positionsSumCents += value;
      const std::string txt = trimmed(apo->getString("TXT"));
      auto zusatz = apo->getChecked("ZUSATZ");
      std::string extra = zusatz.ok() ? trimmed(zusatz.value().text()) : std::string();
      if (toScaled(menge, 1) == 0 && toScaled(vkp, 2) == 0) {
        std::string note = txt;
        if (!extra.empty()) note += (note.empty() ? "" : "\n") + extra;
        if (!note.empty()) inv.notes.push_back(std::move(note));
      } else {
        EInvoiceLine l;
        l.id = static_cast<uint32_t>(inv.lines.size() + 1);
        l.artnr = static_cast<uint32_t>(apo->getNumber("ARTNR"));
        l.name = txt;
        l.description = std::move(extra);
        l.quantityE1 = toScaled(menge, 1);
        l.unit = trimmed(apo->getString("EINHEIT"));
        l.discountPercent = static_cast<int>(rabatt);
        l.valueCents = value;
        // Unit prices in ten-thousandths: net as stored for net orders, the gross price brought
        // to net for gross orders; the discounted price on top. Neither enters an amount.
        const Int128 p = static_cast<Int128>(toScaled(vkp, 2)) * 100;
        const Int128 afterDiscount = p * (100 - l.discountPercent);
        if (inv.grossPrices) {
          l.priceE4 = static_cast<int64_t>(roundDiv(p * hundred, hundred + rate));
          l.netPriceE4 = static_cast<int64_t>(roundDiv(afterDiscount * hundred, (hundred + rate) * 100));
          exactNet.push_back(static_cast<Int128>(value) * hundred);
          l.netCents = static_cast<int64_t>(roundDiv(static_cast<Int128>(value) * hundred, hundred + rate));
        } else {
          l.priceE4 = static_cast<int64_t>(p);
          l.netPriceE4 = static_cast<int64_t>(roundDiv(afterDiscount, 100));
          exactNet.push_back(static_cast<Int128>(value));
          l.netCents = value;
        }
        inv.lines.push_back(std::move(l));
      }
      if (auto s = apo->skip(1); !s.ok()) return s;
    }
    apo.close().ignoreError();  // only read
  }
  for (EInvoiceLine& l : inv.lines)
    if (auto code = unitCode(ctx, l.unit)) l.unitCode = *code;

  // Totals exactly as printed and transferred.
  const OrderTotals totals =
      orderTotalsFromSum(inv.positionsSumCents, inv.grossPrices ? "B" : "N", static_cast<double>(inv.vatRate));
  inv.netCents = toCents(totals.net);
  inv.vatCents = toCents(totals.vat);
  inv.grossCents = toCents(totals.gross);
  // Gross orders: the lines' own net amounts (each gross value brought to net by itself, as the
  // sales statistics do) may miss the document's net by a few cents; the difference is spread
  // over the lines so that they sum to it, as the formats demand, and the document keeps its
  // printed net, VAT and gross. A document-level rounding amount is never needed: the VAT the
  // program computes for a gross order (gross - net) stays within the cent the formats allow
  // against taxable amount x rate.
  distribute(inv.lines, exactNet, inv.grossPrices ? hundred + rate : Int128(1), inv.netCents);

  if (inv.grossCents < 0) {
    inv.negated = true;
    inv.creditNote = !inv.creditNote;
    inv.positionsSumCents = -inv.positionsSumCents;
    inv.netCents = -inv.netCents;
    inv.vatCents = -inv.vatCents;
    inv.grossCents = -inv.grossCents;
    for (EInvoiceLine& l : inv.lines) {
      l.quantityE1 = -l.quantityE1;
      l.netCents = -l.netCents;
      l.valueCents = -l.valueCents;
    }
  }
  // A price below zero (a voucher position) is given as a positive price of a negated quantity:
  // the formats refuse negative prices, and the line's amount stays what it is.
  for (EInvoiceLine& l : inv.lines) {
    if (l.priceE4 < 0 || (l.priceE4 == 0 && l.netPriceE4 < 0)) {
      l.priceE4 = -l.priceE4;
      l.netPriceE4 = -l.netPriceE4;
      l.quantityE1 = -l.quantityE1;
    }
  }
  inv.dueCents = inv.grossCents;

  // VAT category.
  {
    VatTreatment t = vatTreatment(inv.vatRate, inv.zeroRate, inv.buyer.country, !inv.buyer.vatId.empty(), inv.seller);
    inv.category = t.category;
    inv.exemptionText = std::move(t.reason);
    inv.exemptionCode = std::move(t.reasonCode);
  }

  // The supply, as the printed document states it.
  switch (inv.supply.kind) {
    case SupplyPeriod::Kind::kDate:
      inv.deliveryDate = inv.supply.from;
      break;
    case SupplyPeriod::Kind::kPeriod:
      inv.periodStart = inv.supply.from;
      inv.periodEnd = inv.supply.to;
      break;
    case SupplyPeriod::Kind::kText:
      // The text stands as printed; a date is only the delivery note's, never one made up.
      inv.notes.insert(inv.notes.begin(), "Lieferzeitraum: " + inv.supply.text);
      inv.deliveryDate = deliveryNoteDate;
      break;
    case SupplyPeriod::Kind::kNone:
      inv.deliveryDate = deliveryNoteDate.empty() ? inv.issueDate : deliveryNoteDate;
      break;
  }
  inv.shipTo =
      shipToOf(deliveryLines, inv.buyer.country, [&](const std::string& plate) { return isoCountry(ctx, plate); });
  // An intra-community supply names the country the goods went to; without a delivery address
  // that is the buyer's.
  if (!inv.shipTo && inv.category == VatCategory::kIntraCommunity && !inv.buyer.name.empty()) {
    ShipTo to;
    to.name = inv.buyer.name;
    if (!inv.buyer.street.empty()) to.lines.push_back(inv.buyer.street);
    if (!inv.buyer.line2.empty()) to.lines.push_back(inv.buyer.line2);
    to.postcode = inv.buyer.postcode;
    to.town = inv.buyer.town;
    to.country = inv.buyer.country;
    inv.shipTo = std::move(to);
  }

  // Terms, as printed and as the transfer dates them. A stored credit note carries none there,
  // whichever kind the document is written as.
  const FibuTerms terms = fibuTerms(ziel);
  if (inv.typ != "G") {
    inv.termsSentence = GETZIEL(ziel);
    inv.netDays = terms.netDays;
    inv.discountDays = terms.discountDays;
    inv.discountPercentE2 = terms.discountDays > 0 ? discountPercentE2(ziel) : 0;
    if (inv.discountPercentE2 == 0) inv.discountDays = 0;
  }
  inv.dueDate = inv.issueDate.empty() ? inv.issueDate : inv.issueDate.addDays(inv.netDays);
  return inv;
}

bool validIban(std::string_view iban) {
  if (iban.size() < 15 || iban.size() > 34) return false;
  for (size_t i = 0; i < iban.size(); ++i) {
    const char c = iban[i];
    const bool letter = c >= 'A' && c <= 'Z', digit = c >= '0' && c <= '9';
    if (i < 2 ? !letter : (i < 4 ? !digit : !(letter || digit))) return false;
  }
  // Mod 97 of the number formed by the rearranged IBAN with letters as 10..35.
  int rest = 0;
  const std::string moved = std::string(iban.substr(4)) + std::string(iban.substr(0, 4));
  for (char c : moved) {
    const int v = c >= 'A' ? c - 'A' + 10 : c - '0';
    rest = v >= 10 ? (rest * 100 + v) % 97 : (rest * 10 + v) % 97;
  }
  return rest == 1;
}

std::vector<std::string> preflightEInvoice(const EInvoice& inv, EInvoiceFormat format) {
  std::vector<std::string> p;
  const std::string order = std::to_string(inv.auftrag);
  const std::string customer = std::to_string(inv.buyer.kndnr);
  const bool xrechnung = format == EInvoiceFormat::kXRechnungCii || format == EInvoiceFormat::kXRechnungUbl;

  // The document.
  if (inv.typ != "R" && inv.typ != "G") {
    p.push_back("Auftrag " + order +
                " ist keine Rechnung und keine Gutschrift; nur diese werden als E-Rechnung "
                "geschrieben");
    return p;  // nothing else of it is an e-invoice's business
  }
  if (inv.number == 0 || inv.issueDate.empty())
    p.push_back("Auftrag " + order + " hat noch keine Belegnummer (Auftrag, Beleg endgültig drucken)");
  if (inv.lines.empty()) p.push_back("Auftrag " + order + " hat keine Positionen mit Menge oder Preis (Auftrag)");

  // The seller.
  const SellerData& s = inv.seller;
  const std::string company = " (Firmendaten, Seite E-Rechnung)";
  auto sellerMissing = [&](const std::string& value, const char* what) {
    if (value.empty()) p.push_back(std::string(what) + " der Firma fehlt" + company);
  };
  if (s.name.empty()) p.push_back("Name der Firma fehlt (Firmenverwaltung)");
  sellerMissing(s.street, "Straße");
  sellerMissing(s.postcode, "PLZ");
  sellerMissing(s.town, "Ort");
  if (s.country.empty())
    p.push_back("Land der Firma fehlt" + company);
  else if (!knownCountryCode(s.country))
    p.push_back("Land der Firma \"" + s.country + "\" ist kein ISO-Ländercode (ISO 3166-1)" + company);
  // The rules of EN 16931 identify the seller by the VAT id (BR-CO-26); the tax number alone is
  // refused in every file. ebInterface takes either.
  const bool en16931 = format != EInvoiceFormat::kEbInterface;
  const bool zeroRateNeedsVatId = inv.category == VatCategory::kReverseCharge ||
                                  inv.category == VatCategory::kIntraCommunity || inv.category == VatCategory::kExport;
  if (s.vatId.empty() && en16931) {
    p.push_back(
        "USt-IdNr. der Firma fehlt; die Regeln der E-Rechnung (EN 16931) verlangen sie, die Steuernummer "
        "allein genügt nicht" +
        company);
  } else if (s.vatId.empty() && zeroRateNeedsVatId) {
    p.push_back("USt-IdNr. der Firma fehlt, die eine Rechnung ohne Umsatzsteuer an Kunden im Ausland tragen muss" +
                company);
  } else if (s.vatId.empty() && s.taxNumber.empty()) {
    p.push_back("USt-IdNr. oder Steuernummer der Firma fehlt" + company);
  } else if (!s.vatId.empty()) {
    if (auto why = vatIdProblem(s.vatId)) p.push_back("USt-IdNr. der Firma \"" + s.vatId + "\" " + *why + company);
  }
  if (!inv.creditNote) {
    if (s.iban.empty())
      p.push_back("IBAN der Firma fehlt" + company);
    else if (!validIban(s.iban))
      p.push_back("IBAN der Firma \"" + s.iban + "\" ist ungültig" + company);
  }
  if (!s.bic.empty() && !validBic(s.bic))
    p.push_back("BIC der Firma \"" + s.bic + "\" ist ungültig: 8 oder 11 Zeichen, Bank und Land in Buchstaben" +
                company);
  if (xrechnung) {
    sellerMissing(s.contact, "Ansprechpartner");
    sellerMissing(s.phone, "Telefon");
    sellerMissing(s.email, "E-Mail");
  }
  if (inv.category == VatCategory::kExempt && inv.exemptionText.empty())
    p.push_back("Befreiungsgrund für Rechnungen mit 0 % Umsatzsteuer fehlt" + company);

  // The buyer.
  const EInvoiceBuyer& b = inv.buyer;
  const std::string atCustomer = " beim Kunden " + customer;
  if (b.name.empty()) {
    p.push_back("Kunde " + customer + " des Auftrags " + order + " fehlt oder hat keinen Namen (Kunden / Verwalten)");
  } else {
    if (b.postcode.empty()) p.push_back("PLZ fehlt" + atCustomer + " (Kunden / Verwalten, Feld Land/Plz/Ort)");
    if (b.town.empty()) p.push_back("Ort fehlt" + atCustomer + " (Kunden / Verwalten, Feld Land/Plz/Ort)");
    if (b.country.empty())
      p.push_back("Land \"" + b.land + "\"" + atCustomer +
                  " hat keinen ISO-Ländercode (Basisdaten, Länder-Codes (ISO))");
    else if (!knownCountryCode(b.country))
      p.push_back("Land \"" + b.land + "\"" + atCustomer + " hat den ungültigen ISO-Ländercode \"" + b.country +
                  "\" (Basisdaten, Länder-Codes (ISO))");
  }
  const std::string uid = " (Kunden / Verwalten, Feld UidNr)";
  if (zeroRateNeedsVatId && inv.category != VatCategory::kExport && b.vatId.empty())
    p.push_back("USt-IdNr. fehlt" + atCustomer + uid);
  if (!b.vatId.empty()) {
    if (auto why = vatIdProblem(b.vatId)) p.push_back("USt-IdNr. \"" + b.vatId + "\"" + atCustomer + " " + *why + uid);
  }
  // The 0 % case must fit the customer's country.
  const std::string zeroCase = " (Auftrag, 0 %-Fall, oder Kunden / Verwalten, E-Rechnung: 0 %-Fall)";
  const bool abroad = !b.country.empty() && b.country != s.country;
  if (inv.category == VatCategory::kIntraCommunity && !b.country.empty() && !(abroad && euMemberState(b.country)))
    p.push_back("Innergemeinschaftliche Lieferung an Kunden " + customer + " in \"" + b.country +
                "\" ist nicht möglich: nur an Unternehmen in einem anderen EU-Land" + zeroCase);
  if (inv.category == VatCategory::kExport && !b.country.empty() && !(abroad && !euMemberState(b.country)))
    p.push_back("Ausfuhrlieferung an Kunden " + customer + " in \"" + b.country +
                "\" ist nicht möglich: nur in Länder außerhalb der EU" + zeroCase);
  if (inv.category == VatCategory::kIntraCommunity && inv.deliveryDate.empty() && inv.periodStart.empty())
    p.push_back("Auftrag " + order + ": eine innergemeinschaftliche Lieferung braucht das Lieferdatum; \"" +
                inv.supply.text + "\" ist kein Datum, keine Kalenderwoche und kein Monat (Auftrag, Lieferzeitr.)");
  if (xrechnung && b.einvoice.buyerReference.empty())
    p.push_back("Leitweg-ID fehlt" + atCustomer + " (Kunden / Verwalten, E-Rechnung: Leitweg-ID/Referenz)");
  if (auto why = leitwegIdProblem(b.einvoice.buyerReference))
    p.push_back(*why + " (Kunden / Verwalten, Kunde " + customer + ", E-Rechnung: Leitweg-ID/Referenz)");
  // XRechnung wants town and postcode of a delivery address (BR-DE-10, BR-DE-11).
  if (xrechnung && inv.shipTo && (inv.shipTo->postcode.empty() || inv.shipTo->town.empty()))
    p.push_back("Die Lieferadresse des Auftrags " + order +
                " hat keine Zeile mit PLZ und Ort, wie \"12345 Musterstadt\" (Auftrag, Lieferadresse)");
  if (inv.shipTo && !knownCountryCode(inv.shipTo->country) && !b.country.empty())
    p.push_back("Die Lieferadresse des Auftrags " + order + " hat keinen gültigen Ländercode (Auftrag, Lieferadresse)");

  // The lines.
  for (const EInvoiceLine& l : inv.lines) {
    if (l.unitCode.empty() && l.unit.empty())
      p.push_back("Position " + std::to_string(l.id) +
                  " hat keine Einheit; geben Sie der leeren Einheit einen Einheitencode, z. B. C62 für Stück "
                  "(Basisdaten, Einheiten-Codes (UN/ECE))");
    else if (l.unitCode.empty())
      p.push_back("Einheit \"" + l.unit + "\" der Position " + std::to_string(l.id) + " hat keinen Einheitencode " +
                  "(Basisdaten, Einheiten-Codes (UN/ECE))");
    else if (!knownUnitCode(l.unitCode))
      p.push_back("Einheit \"" + l.unit + "\" der Position " + std::to_string(l.id) + " hat den ungültigen Code \"" +
                  l.unitCode + "\" (Basisdaten, Einheiten-Codes (UN/ECE))");
  }
  for (const EInvoiceLine& l : inv.lines)
    if (l.name.empty() && l.description.empty())
      p.push_back("Position " + std::to_string(l.id) + " des Auftrags " + order + " hat keinen Text (Auftrag)");
  return p;
}

}  // namespace zentor::logic
