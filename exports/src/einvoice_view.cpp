/*
 * Turns a received, already parsed e-invoice and its check findings into a display view made of a
 * title, a subtitle, nine column names and a flat list of rows. Rows is a small writer over the
 * view's row vector: it stamps each row with a one-letter kind and the current section and pads
 * the texts to seven cells. einvoiceView walks the invoice in a fixed order of sections, so rows
 * appear in the order the sections are set. join, formatName, rate, party and allowanceText build
 * the cell strings, and findingsSummary condenses the findings for the subtitle.
 */
#include "exports/einvoice_view.h"

namespace zentor::exports {
namespace {

// Empty parts are skipped, so separators never double up, lead or trail. For example, {"Hauptstr.
// 1", "", "Berlin"} with ", " gives "Hauptstr. 1, Berlin", and parts that are all empty give "".
std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// ebInterface wins outright, with its version. Otherwise the profile is searched for lowercase
// substrings, so the match is case-sensitive, and fromPdf alone also gives the ZUGFeRD label. Only
// the exact syntax "CII" gets " (CII)"; anything else is labelled UBL. For example, an "xrechnung"
// profile in CII syntax taken from a PDF gives "XRechnung (CII) in einer PDF-Datei".
std::string formatName(const ReceivedInvoice& inv) {
  std::string name;
  if (inv.syntax == "ebInterface") return "ebInterface " + inv.syntaxVersion;
  if (inv.profile.find("xrechnung") != std::string::npos)
    name = "XRechnung";
  else if (inv.profile.find("factur-x") != std::string::npos || inv.profile.find("zugferd") != std::string::npos ||
           inv.fromPdf)
    name = "ZUGFeRD / Factur-X";
  else
    name = "EN 16931";
  name += inv.syntax == "CII" ? " (CII)" : " (UBL)";
  if (inv.fromPdf) name += " in einer PDF-Datei";
  return name;
}

// A rate that tests false gives an empty cell. Any other rate is formatted and followed by " %".
std::string rate(const Num& r) { return r ? formatNum(r, 0, 2) + " %" : std::string(); }

// Holds the caller's row vector by reference, so it must not outlive it. Every row is its kind,
// the current section, then exactly seven text cells: resize(7) pads short lists with empty
// strings.
class Rows {
 public:
  explicit Rows(std::vector<std::vector<dbf::Value>>& rows) : rows_(rows) {}
  // The section sticks until the next call and is copied into every row added meanwhile.
  void section(std::string s) { section_ = std::move(s); }
  void add(const char* kind, std::vector<std::string> t) {
    t.resize(7);
    std::vector<dbf::Value> row{dbf::Value(kind), dbf::Value(section_)};
    for (std::string& s : t) row.emplace_back(std::move(s));
    rows_.push_back(std::move(row));
  }
  // An empty value adds no row, so callers can pass optional fields unchecked.
  void kv(const std::string& label, const std::string& value) {
    if (!value.empty()) add("K", {label, value});
  }
  void text(const std::string& t) {
    if (!t.empty()) add("X", {"", t});
  }
  // A total that tests false is skipped. The first text cell holds "B" for bold rows, the second
  // the label and the seventh the amount.
  void sum(const std::string& label, const Num& n, bool bold = false) {
    if (n) add("S", {bold ? "B" : "", label, "", "", "", "", formatNum(n)});
  }

 private:
  std::vector<std::vector<dbf::Value>>& rows_;
  std::string section_;
};

// Every empty field vanishes through kv. The nested join keeps postcode and city together. For
// example, "Hauptstr. 1", "10115", "Berlin", "DE" gives "Hauptstr. 1, 10115 Berlin, DE".
void party(Rows& r, const ReceivedParty& p) {
  r.kv("Name", p.name);
  r.kv("Handelsname", p.tradingName);
  r.kv("Anschrift", join({p.street, p.street2, join({p.zip, p.city}, " "), p.country}, ", "));
  r.kv("USt-IdNr.", p.vatId);
  r.kv("Steuernummer", p.taxNumber);
  r.kv("Kennung", join(p.ids, ", "));
  r.kv("Registernummer", p.legalId);
  r.kv("Ansprechpartner", join({p.contact, p.phone, p.email}, ", "));
  r.kv("Elektronische Adresse", p.electronicAddress);
}

// The text is built as kind, then an optional reason, then the percent with its base, then the
// VAT. For example, an allowance with reason "Skonto" and nothing else gives "Abschlag (Skonto)".
// The percent part appears only when both percent and base are set.
std::string allowanceText(const ReceivedAllowance& a) {
  std::string t = a.charge ? "Zuschlag" : "Abschlag";
  const std::string reason = join({a.reason, a.reasonCode.empty() ? "" : "Code " + a.reasonCode}, ", ");
  if (!reason.empty()) t += " (" + reason + ")";
  if (a.percent && a.base) t += ": " + formatNum(a.percent, 0, 4) + " % von " + formatNum(a.base);
  if (!a.vatCategory.empty() || a.vatRate) t += ", USt " + rate(a.vatRate.value_or(0));
  return t;
}

}  // namespace

std::string findingsSummary(const std::vector<EInvoiceFinding>& findings) {
  size_t errors = 0, remarks = 0;
  // The ternary picks which counter to increment for each finding.
  for (const EInvoiceFinding& f : findings) (f.error ? errors : remarks)++;
  if (errors + remarks == 0) return "Keine Beanstandungen";
  std::vector<std::string> parts;
  if (errors > 0) parts.push_back(std::to_string(errors) + " Fehler");
  // Only remarks change form for one versus many; "Fehler" reads the same. For example, 2 errors
  // and 1 remark give "2 Fehler, 1 Hinweis".
  if (remarks > 0) parts.push_back(std::to_string(remarks) + (remarks == 1 ? " Hinweis" : " Hinweise"));
  return join(parts, ", ");
}

EInvoiceView einvoiceView(const ReceivedInvoice& inv, const std::vector<EInvoiceFinding>& findings,
                          const std::string& fileName) {
  EInvoiceView v;
  v.fileName = fileName;
  // When no type code is given, "381" or "380" is chosen by creditNote. The resulting name serves
  // both the title and the "Art" row.
  const std::string kind = typeCodeName(inv.typeCode.empty() ? (inv.creditNote ? "381" : "380") : inv.typeCode);
  v.title = kind + " " + (inv.number.empty() ? "ohne Nummer" : inv.number);
  // A missing seller or date drops out through join, so the subtitle may begin directly with the
  // separator and the format.
  v.subtitle = join({inv.seller.name.empty() ? "" : "von " + inv.seller.name,
                     inv.issueDate.empty() ? "" : "vom " + germanDate(inv.issueDate)},
                    " ") +
               "  ·  " + formatName(inv) + "  ·  Prüfung: " + findingsSummary(findings);
  // The nine names match the row layout written by Rows: kind, section and seven text cells.
  v.columns = {"ER.ART", "ER.SEK", "ER.T1", "ER.T2", "ER.T3", "ER.T4", "ER.T5", "ER.T6", "ER.T7"};
  Rows r(v.rows);

  r.section("Prüfung");
  if (findings.empty())
    r.text("Keine Beanstandungen: die Beträge gehen auf, die Pflichtangaben sind vorhanden und die Codes bekannt.");
  // Two passes list every error before any remark, and each group keeps the findings' order.
  for (bool errors : {true, false})
    for (const EInvoiceFinding& f : findings)
      if (f.error == errors) r.add("F", {f.error ? "Fehler" : "Hinweis", f.text});

  r.section("Rechnungsangaben");
  r.kv("Art", kind);
  r.kv("Rechnungsnummer", inv.number);
  r.kv("Rechnungsdatum", germanDate(inv.issueDate));
  r.kv("Fällig am", germanDate(inv.dueDate));
  r.kv("Lieferdatum", germanDate(inv.deliveryDate));
  if (!inv.periodStart.empty() || !inv.periodEnd.empty())
    r.kv("Abrechnungszeitraum", germanDate(inv.periodStart) + " bis " + germanDate(inv.periodEnd));
  r.kv("Steuerzeitpunkt", germanDate(inv.taxPointDate));
  r.kv("Währung", inv.currency);
  r.kv("Käuferreferenz", inv.buyerReference);
  r.kv("Bestellung", inv.orderRef);
  r.kv("Vertrag", inv.contractRef);
  r.kv("Projekt", inv.projectRef);
  r.kv("Lieferschein", inv.despatchRef);
  r.kv("Wareneingang", inv.receivingRef);
  if (!inv.precedingNumber.empty())
    r.kv("Zu Rechnung",
         inv.precedingNumber + (inv.precedingDate.empty() ? "" : " vom " + germanDate(inv.precedingDate)));
  r.kv("Format", formatName(inv));
  r.kv("Profil", inv.profile);

  r.section("Verkäufer");
  party(r, inv.seller);
  r.kv("Zahlungsempfänger", inv.payeeName);
  r.section("Käufer");
  party(r, inv.buyer);
  if (!inv.shipToName.empty() || !inv.shipToAddress.empty()) {
    r.section("Lieferanschrift");
    r.kv("Name", inv.shipToName);
    r.kv("Anschrift", inv.shipToAddress);
  }

  r.section("Positionen");
  for (size_t i = 0; i < inv.lines.size(); ++i) {
    const ReceivedLine& l = inv.lines[i];
    // A line identifier too long for the number column (some senders repeat the name there)
    // goes into the description instead.
    const bool longId = l.id.size() > 4;
    // The description cell gathers the name and every extra detail, one per line through "\n".
    // join drops an empty name.
    std::vector<std::string> desc{l.name};
    if (longId && l.id != l.name) desc.push_back("Pos.-Nr. " + l.id);
    if (!l.description.empty() && l.description != l.name) desc.push_back(l.description);
    if (!l.sellerItemId.empty()) desc.push_back("Art.-Nr. " + l.sellerItemId);
    if (!l.orderLineRef.empty()) desc.push_back("Bestellposition " + l.orderLineRef);
    if (!l.periodStart.empty() || !l.periodEnd.empty())
      desc.push_back("Zeitraum " + germanDate(l.periodStart) + " bis " + germanDate(l.periodEnd));
    // The list price is shown only when both prices are present and differ.
    if (l.grossPrice && l.netPrice && *l.grossPrice != *l.netPrice)
      desc.push_back("Listenpreis " + formatNum(l.grossPrice, 2, 6));
    for (const ReceivedAllowance& a : l.allowances) desc.push_back(allowanceText(a) + " " + formatNum(a.amount));
    if (!l.note.empty()) desc.push_back(l.note);
    std::string price = formatNum(l.netPrice, 2, 6);
    // Only a base quantity other than kNumScale adds " / base" after the price.
    if (l.priceBaseQuantity && *l.priceBaseQuantity != kNumScale) price += " / " + formatNum(l.priceBaseQuantity, 0, 6);
    const std::string unit = l.unitCode.empty() ? "" : unitName(l.unitCode);
    r.add("P", {l.id.empty() || longId ? std::to_string(i + 1) : l.id, join(desc, "\n"), formatNum(l.quantity, 0, 6),
                unit, price, rate(l.vatRate), formatNum(l.lineNet)});
  }

  if (!inv.allowances.empty()) {
    r.section("Ab- und Zuschläge der Rechnung");
    for (const ReceivedAllowance& a : inv.allowances)
      r.add("S", {"", allowanceText(a), "", "", "", "",
                  a.amount ? formatNum(a.charge ? *a.amount : -*a.amount) : std::string()});
  }

  r.section("Umsatzsteuer");
  for (const ReceivedVat& t : inv.vat) {
    // A breakdown without a rate goes through value_or(0) before rate().
    std::string label = rate(t.rate.value_or(0));
    if (!t.category.empty()) label += " " + vatCategoryName(t.category);
    if (t.basis) label += " auf " + formatNum(t.basis);
    r.add("S", {"", label, "", "", "", "", formatNum(t.amount)});
    if (!t.exemptionReason.empty() || !t.exemptionCode.empty())
      r.text("Befreiungsgrund: " + join({t.exemptionReason, t.exemptionCode}, ", "));
  }

  r.section("Summen");
  const ReceivedTotals& s = inv.totals;
  // Only the gross and payable labels carry the currency suffix.
  const std::string cur = inv.currency.empty() ? "" : " (" + inv.currency + ")";
  r.sum("Summe der Positionen", s.lineTotal);
  // Allowance and prepaid totals are negated so they read as deductions. Optional totals equal to
  // zero are skipped here, and sum itself skips totals that test false.
  if (s.allowanceTotal && *s.allowanceTotal != 0) r.sum("Abschläge", Num(-*s.allowanceTotal));
  if (s.chargeTotal && *s.chargeTotal != 0) r.sum("Zuschläge", s.chargeTotal);
  r.sum("Nettobetrag", s.taxBasis);
  r.sum("Umsatzsteuer", s.taxTotal);
  r.sum("Bruttobetrag" + cur, s.grandTotal, true);
  if (s.prepaid && *s.prepaid != 0) r.sum("bereits gezahlt", Num(-*s.prepaid));
  if (s.rounding && *s.rounding != 0) r.sum("Rundung", s.rounding);
  if (s.otherAmounts && *s.otherAmounts != 0) r.sum("Zusätzliche Beträge", s.otherAmounts);
  r.sum("Zahlbetrag" + cur, s.due, true);

  r.section("Zahlung");
  if (!inv.paymentMeansCode.empty() || !inv.paymentMeansText.empty())
    r.kv(
        "Zahlungsart",
        join({inv.paymentMeansCode.empty() ? "" : paymentMeansName(inv.paymentMeansCode), inv.paymentMeansText}, ", "));
  for (const std::string& iban : inv.ibans) r.kv("IBAN", iban);
  r.kv("BIC", inv.bic);
  r.kv("Kontoinhaber", inv.accountName);
  r.kv("Verwendungszweck", inv.paymentReference);
  r.kv("Zahlungsbedingungen", inv.paymentTerms);
  r.kv("Lastschriftmandat", inv.directDebitMandate);
  r.kv("Belastetes Konto", inv.debitedAccount);
  // The fallback text appears only when code, IBAN and terms are all missing, even if BIC or
  // account holder rows were written.
  if (inv.paymentMeansCode.empty() && inv.ibans.empty() && inv.paymentTerms.empty())
    r.text("Keine Angaben zur Zahlung.");

  if (!inv.notes.empty()) {
    r.section("Bemerkungen");
    for (const std::string& n : inv.notes) r.text(n);
  }
  if (!inv.attachments.empty()) {
    r.section("Anhänge");
    for (const ReceivedAttachment& a : inv.attachments) {
      // The shown name falls back from the file name to the id, then to "Anhang".
      const std::string name = a.fileName.empty() ? (a.id.empty() ? "Anhang" : a.id) : a.fileName;
      std::string what = a.description;
      // The size is rounded up to whole KB: 1 byte gives 1 KB, 1024 bytes give 1 KB, 1025 bytes
      // give 2 KB. Content, then decode failure, then URI is the order of precedence.
      if (!a.content.empty())
        what = join({what, std::to_string((a.content.size() + 1023) / 1024) + " KB, eingebettet"}, ", ");
      else if (a.decodeFailed)
        what = join({what, "eingebettet, aber nicht lesbar"}, ", ");
      else if (!a.uri.empty())
        what = join({what, "Verweis: " + a.uri}, ", ");
      else
        what = join({what, "nur Referenz, keine Datei"}, ", ");
      r.kv(name, what);
    }
  }
  return v;
}

}  // namespace zentor::exports
