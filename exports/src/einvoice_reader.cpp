/*
 * Reads a received e-invoice from raw bytes or a file into one ReceivedInvoice model, whatever
 * syntax it arrives in: CII, UBL invoice or credit note, ebInterface from version 6, or a PDF with
 * the XML embedded. readEInvoiceFile reads the bytes with a size cap, and readEInvoiceBytes
 * chooses the PDF or XML route. readEInvoiceXml parses the XML and picks a reader from the root
 * element's name and namespace. Each reader fills the same fields, so later code can ignore the
 * syntax. Amounts become Num fixed-point values through parseNum, and formatNum and germanDate
 * turn them back into German-style text. attachmentFileName and saveAttachments write the decoded
 * attachments to disk.
 */
#include "exports/einvoice_reader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/strings.h"
#include "exports/xml_reader.h"
#ifdef ZENTOR_WITH_PDFA
#include "pdfa/embedded.h"
#endif

namespace zentor::exports {

// Parses a plain decimal amount into a fixed-point Num with six fractional digits. Returns nullopt
// on empty text, a second point, any character other than digits and one leading sign, a text with
// no digits at all, or more than 12 significant integer digits. Exponents, thousands separators
// and decimal commas are rejected, not guessed.
Num parseNum(std::string_view text) {
  text = base::trim(text, " \t\r\n");
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // Takes one optional sign. A lone "-" or "+" leaves no digits, so the any check below returns
  // nullopt.
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int64_t whole = 0, frac = 0;
  int intDigits = 0, fracDigits = 0;
  // roundUp records whether the seventh fractional digit is 5 or more. Any digits after it are
  // ignored.
  bool point = false, roundUp = false, any = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    any = true;
    if (!point) {
      // Leading zeros do not count toward the digit limit, so "000000000000001" is accepted while
      // a 13-digit value is not.
      if (intDigits > 0 || c != '0') ++intDigits;
      // Twelve integer digits keep whole * kNumScale well inside int64_t.
      if (intDigits > 12) return std::nullopt;
      whole = whole * 10 + (c - '0');
    } else if (fracDigits < 6) {
      frac = frac * 10 + (c - '0');
      ++fracDigits;
    } else if (fracDigits == 6) {
      roundUp = c >= '5';
      ++fracDigits;
    }
  }
  // Rejects inputs such as "." or "-." that passed the loop without a digit.
  if (!any) return std::nullopt;
  // Pads the fraction to six digits. For "12.345", frac 345 with three digits becomes 345000, so v
  // is 12 * kNumScale + 345000.
  for (int i = std::min(fracDigits, 6); i < 6; ++i) frac *= 10;
  // The rounding unit is added before the sign is applied, so rounding goes away from zero for
  // negative values too. A carry from 999999 + 1 flows into the whole part through plain addition.
  int64_t v = whole * kNumScale + frac + (roundUp ? 1 : 0);
  return negative ? -v : v;
}

namespace {

// Keeps a unit price at the full precision of its text, since a Num drops digits beyond the sixth.
// It is only computed when parseNum succeeded, so text that parseNum rejects never yields an exact
// value.
std::optional<long double> exactOf(std::string_view text, const Num& parsed) {
  if (!parsed) return std::nullopt;
  const std::string t(base::trim(text, " \t\r\n"));
  char* end = nullptr;
  const long double v = std::strtold(t.c_str(), &end);
  // If strtold consumes nothing, the exact value falls back to the fixed-point value divided by
  // the scale.
  if (end == t.c_str()) return static_cast<long double>(*parsed) / kNumScale;
  return v;
}

}  // namespace

// Formats a Num German-style, with '.' between thousands and ',' before the decimals. It rounds
// half away from zero to maxDecimals and drops trailing zeros down to minDecimals. An empty Num
// gives an empty string.
std::string formatNum(const Num& n, int minDecimals, int maxDecimals) {
  if (!n) return {};
  int64_t v = *n;
  const bool negative = v < 0;
  if (negative) v = -v;
  // Round to maxDecimals.
  int64_t unit = 1;
  // unit is the Num step that maxDecimals still shows: 10000 for two decimals and 1 for six.
  for (int i = maxDecimals; i < 6; ++i) unit *= 10;
  // Rounds the absolute value. For 1234.56789 with two decimals, adding half a unit and truncating
  // to whole units gives 1234.57, which is printed as "1.234,57".
  v = (v + unit / 2) / unit * unit;
  const int64_t whole = v / kNumScale;
  // Adding kNumScale before to_string keeps the leading zeros of the fraction, and substr(1)
  // removes the added leading digit.
  std::string frac = std::to_string(v % kNumScale + kNumScale).substr(1);  // six digits
  frac.resize(static_cast<size_t>(std::max(maxDecimals, 0)));
  while (static_cast<int>(frac.size()) > minDecimals && frac.back() == '0') frac.pop_back();
  std::string digits = std::to_string(whole);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose distance to the end is a multiple of three:
    // "1234567" becomes "1.234.567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  // The minus sign is left off when the rounded value shows only zeros, so -0.001 with two
  // decimals prints as "0,00" and not "-0,00".
  std::string out = (negative && (whole != 0 || frac.find_first_not_of('0') != std::string::npos)) ? "-" : "";
  out += grouped;
  if (!frac.empty()) out += "," + frac;
  return out;
}

// Turns yyyy-mm-dd into dd.mm.yyyy. Any other text is returned unchanged.
std::string germanDate(std::string_view iso) {
  if (iso.size() == 10 && iso[4] == '-' && iso[7] == '-')
    return std::string(iso.substr(8, 2)) + "." + std::string(iso.substr(5, 2)) + "." + std::string(iso.substr(0, 4));
  return std::string(iso);
}

namespace {

constexpr std::string_view kNsCii = "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100";
// The UBL namespaces are OASIS names ending in the document's schema.
constexpr std::string_view kNsOasisNames = "urn:oasis:names:";
constexpr std::string_view kNsUblInvoiceEnd = ":ubl:schema:xsd:Invoice-2";
constexpr std::string_view kNsUblCreditNoteEnd = ":ubl:schema:xsd:CreditNote-2";
// Requires the OASIS prefix, the given suffix and exactly one colon-free segment between them. In
// "urn:oasis:names:specification:ubl:schema:xsd:Invoice-2", the first colon after the prefix is
// where the suffix begins.
bool isUblNamespace(std::string_view ns, std::string_view end) {
  return ns.starts_with(kNsOasisNames) && ns.ends_with(end) &&
         ns.find(':', kNsOasisNames.size()) == ns.size() - end.size();
}
constexpr std::string_view kNsEbInterface = "http://www.ebinterface.at/schema/";

std::string trimmed(std::string_view s) { return std::string(base::trim(s, " \t\r\n")); }

// CII dates (format 102, yyyymmdd) as yyyy-mm-dd; other forms kept as they are.
std::string ciiDate(const XmlElement* e) {
  // A missing date element yields an empty string, so callers can pass child() results straight
  // through.
  if (e == nullptr) return {};
  // Prefers the DateTimeString child, then DateString, then the element's own text.
  const XmlElement* s = e->child("DateTimeString");
  if (s == nullptr) s = e->child("DateString");
  const std::string t = trimmed(s != nullptr ? s->text : e->text);
  // Only an all-digit eight-character value is rewritten: "20240131" would become "2024-01-31".
  if (t.size() == 8 && base::allDigits(t)) return t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2);
  return t;
}

// Maps one character to its six-bit value. It accepts both the standard and the URL-safe alphabet,
// so '+' and '-' both give 62 and '/' and '_' both give 63, and it returns -1 for anything else.
int b64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

// Decodes base64 and appends the bytes to out. Whitespace is skipped, the first '=' ends the
// input, and any other invalid character fails with out possibly already holding part of the
// bytes. Fewer than eight leftover bits at the end are dropped.
bool decodeBase64(std::string_view in, std::string& out) {
  uint32_t acc = 0;
  int bits = 0;
  for (char c : in) {
    // Padding ends decoding, and anything after the first '=' is not examined.
    if (c == '=') break;
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    const int v = b64(c);
    // Callers clear out on failure, because the bytes decoded so far stay in it.
    if (v < 0) return false;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Once eight bits have gathered, the top eight are emitted. Only the low bits still pending
    // matter, so it is harmless when older bits are shifted out of acc.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return true;
}

// Joins only the non-empty parts, so there is never a leading, trailing or doubled separator.
std::string joinNonEmpty(std::initializer_list<std::string> parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

// ---- CII ----

void ciiParty(const XmlElement* p, ReceivedParty& party) {
  // A missing party element leaves the party unchanged. Fields that are not touched keep whatever
  // the caller set.
  if (p == nullptr) return;
  party.name = p->textAt("Name");
  // Plain IDs are added as they are. GlobalIDs carry their scheme in parentheses, for example
  // "4000001123452 (0088)".
  for (const XmlElement* id : p->childrenNamed("ID")) party.ids.push_back(trimmed(id->text));
  for (const XmlElement* id : p->childrenNamed("GlobalID")) {
    const std::string scheme = id->attribute("schemeID");
    party.ids.push_back(trimmed(id->text) + (scheme.empty() ? "" : " (" + scheme + ")"));
  }
  party.legalId = p->textAt("SpecifiedLegalOrganization/ID");
  party.tradingName = p->textAt("SpecifiedLegalOrganization/TradingBusinessName");
  party.contact = p->textAt("DefinedTradeContact/PersonName");
  // Falls back to the department when the contact has no person name.
  if (party.contact.empty()) party.contact = p->textAt("DefinedTradeContact/DepartmentName");
  party.phone = p->textAt("DefinedTradeContact/TelephoneUniversalCommunication/CompleteNumber");
  party.email = p->textAt("DefinedTradeContact/EmailURIUniversalCommunication/URIID");
  if (const XmlElement* a = p->child("PostalTradeAddress")) {
    party.zip = a->textAt("PostcodeCode");
    party.street = a->textAt("LineOne");
    // Address lines two and three are merged into street2 with ", ".
    party.street2 = joinNonEmpty({a->textAt("LineTwo"), a->textAt("LineThree")}, ", ");
    party.city = a->textAt("CityName");
    party.country = a->textAt("CountryID");
  }
  party.electronicAddress = p->textAt("URIUniversalCommunication/URIID");
  // A registration whose scheme is "VA" becomes the VAT ID and every other one the tax number.
  // With several of one kind, the last one wins.
  for (const XmlElement* reg : p->childrenNamed("SpecifiedTaxRegistration")) {
    const XmlElement* id = reg->child("ID");
    if (id == nullptr) continue;
    if (id->attribute("schemeID") == "VA")
      party.vatId = trimmed(id->text);
    else
      party.taxNumber = trimmed(id->text);
  }
}

void ciiAllowance(const XmlElement* a, ReceivedAllowance& out) {
  // The charge flag is true only for the exact text "true". Anything else, including a missing
  // indicator, counts as an allowance.
  out.charge = a->textAt("ChargeIndicator/Indicator") == "true";
  out.amount = parseNum(a->textAt("ActualAmount"));
  out.base = parseNum(a->textAt("BasisAmount"));
  out.percent = parseNum(a->textAt("CalculationPercent"));
  out.reason = a->textAt("Reason");
  out.reasonCode = a->textAt("ReasonCode");
  out.vatCategory = a->textAt("CategoryTradeTax/CategoryCode");
  out.vatRate = parseNum(a->textAt("CategoryTradeTax/RateApplicablePercent"));
}

// A null binary object leaves the attachment with only its reference fields, such as the ID,
// description and URI.
void attachmentFrom(const XmlElement* bin, ReceivedAttachment& att) {
  if (bin == nullptr) return;
  att.mimeType = bin->attribute("mimeCode");
  att.fileName = bin->attribute("filename");
  // On a decode failure the partial bytes are dropped and the failure is flagged, so
  // saveAttachments skips the attachment instead of writing damaged content.
  if (!decodeBase64(bin->text, att.content)) {
    att.content.clear();
    att.decodeFailed = true;
  }
}

// Maps a CII document onto ReceivedInvoice. Header data is read first, then the line items, the
// agreement (parties and references), the delivery and the settlement (payment, VAT, totals).
// Dates are normalised through ciiDate.
ReceivedInvoice readCii(const XmlElement& root) {
  ReceivedInvoice inv;
  inv.syntax = "CII";
  inv.profile = root.textAt("ExchangedDocumentContext/GuidelineSpecifiedDocumentContextParameter/ID");
  const XmlElement* doc = root.child("ExchangedDocument");
  if (doc != nullptr) {
    inv.number = doc->textAt("ID");
    inv.typeCode = doc->textAt("TypeCode");
    inv.issueDate = ciiDate(doc->child("IssueDateTime"));
    for (const XmlElement* n : doc->childrenNamed("IncludedNote")) {
      const std::string c = n->textAt("Content");
      if (!c.empty()) inv.notes.push_back(c);
    }
  }
  // The credit-note flag comes from the document type code alone.
  inv.creditNote = inv.typeCode == "381" || inv.typeCode == "261" || inv.typeCode == "396";
  const XmlElement* tx = root.child("SupplyChainTradeTransaction");
  // Without a transaction element, the invoice keeps only its header data: no lines, parties or
  // totals.
  if (tx == nullptr) return inv;
  // Lines are kept in document order. Each of the agreement, delivery and settlement parts is
  // optional.
  for (const XmlElement* li : tx->childrenNamed("IncludedSupplyChainTradeLineItem")) {
    ReceivedLine line;
    line.id = li->textAt("AssociatedDocumentLineDocument/LineID");
    line.note = li->textAt("AssociatedDocumentLineDocument/IncludedNote/Content");
    line.name = li->textAt("SpecifiedTradeProduct/Name");
    line.description = li->textAt("SpecifiedTradeProduct/Description");
    line.sellerItemId = li->textAt("SpecifiedTradeProduct/SellerAssignedID");
    if (const XmlElement* ag = li->child("SpecifiedLineTradeAgreement")) {
      line.orderLineRef = ag->textAt("BuyerOrderReferencedDocument/LineID");
      line.grossPrice = parseNum(ag->textAt("GrossPriceProductTradePrice/ChargeAmount"));
      line.netPrice = parseNum(ag->textAt("NetPriceProductTradePrice/ChargeAmount"));
      // The exact net price is taken from the same text as netPrice, so both agree whenever a
      // value exists.
      line.netPriceExact = exactOf(ag->textAt("NetPriceProductTradePrice/ChargeAmount"), line.netPrice);
      line.priceBaseQuantity = parseNum(ag->textAt("NetPriceProductTradePrice/BasisQuantity"));
    }
    // The quantity's unit code comes from the attribute on the same element.
    if (const XmlElement* q = li->at("SpecifiedLineTradeDelivery/BilledQuantity")) {
      line.quantity = parseNum(q->text);
      line.unitCode = q->attribute("unitCode");
    }
    if (const XmlElement* st = li->child("SpecifiedLineTradeSettlement")) {
      line.vatCategory = st->textAt("ApplicableTradeTax/CategoryCode");
      line.vatRate = parseNum(st->textAt("ApplicableTradeTax/RateApplicablePercent"));
      line.periodStart = ciiDate(st->at("BillingSpecifiedPeriod/StartDateTime"));
      line.periodEnd = ciiDate(st->at("BillingSpecifiedPeriod/EndDateTime"));
      for (const XmlElement* a : st->childrenNamed("SpecifiedTradeAllowanceCharge")) {
        ciiAllowance(a, line.allowances.emplace_back());
      }
      line.lineNet = parseNum(st->textAt("SpecifiedTradeSettlementLineMonetarySummation/LineTotalAmount"));
    }
    inv.lines.push_back(std::move(line));
  }
  // Parties and references come from the header agreement. Every AdditionalReferencedDocument
  // becomes an attachment, even one that only carries a URI or an ID.
  if (const XmlElement* ag = tx->child("ApplicableHeaderTradeAgreement")) {
    inv.buyerReference = ag->textAt("BuyerReference");
    ciiParty(ag->child("SellerTradeParty"), inv.seller);
    ciiParty(ag->child("BuyerTradeParty"), inv.buyer);
    inv.orderRef = ag->textAt("BuyerOrderReferencedDocument/IssuerAssignedID");
    inv.contractRef = ag->textAt("ContractReferencedDocument/IssuerAssignedID");
    inv.projectRef = ag->textAt("SpecifiedProcuringProject/ID");
    for (const XmlElement* d : ag->childrenNamed("AdditionalReferencedDocument")) {
      ReceivedAttachment att;
      att.id = d->textAt("IssuerAssignedID");
      att.description = d->textAt("Name");
      att.uri = d->textAt("URIID");
      attachmentFrom(d->child("AttachmentBinaryObject"), att);
      inv.attachments.push_back(std::move(att));
    }
  }
  if (const XmlElement* dl = tx->child("ApplicableHeaderTradeDelivery")) {
    inv.deliveryDate = ciiDate(dl->at("ActualDeliverySupplyChainEvent/OccurrenceDateTime"));
    inv.despatchRef = dl->textAt("DespatchAdviceReferencedDocument/IssuerAssignedID");
    inv.receivingRef = dl->textAt("ReceivingAdviceReferencedDocument/IssuerAssignedID");
    if (const XmlElement* st = dl->child("ShipToTradeParty")) {
      inv.shipToName = st->textAt("Name");
      if (const XmlElement* a = st->child("PostalTradeAddress"))
        inv.shipToAddress =
            joinNonEmpty({a->textAt("LineOne"), a->textAt("LineTwo"),
                          a->textAt("PostcodeCode") + " " + a->textAt("CityName"), a->textAt("CountryID")},
                         ", ");
    }
  }
  // The settlement supplies the currency, which the tax total selection below relies on, so it
  // must be read before the monetary summation.
  if (const XmlElement* se = tx->child("ApplicableHeaderTradeSettlement")) {
    inv.paymentReference = se->textAt("PaymentReference");
    inv.currency = se->textAt("InvoiceCurrencyCode");
    inv.payeeName = se->textAt("PayeeTradeParty/Name");
    // With several payment means, the first non-empty value of each single field wins, while every
    // account number is collected.
    for (const XmlElement* pm : se->childrenNamed("SpecifiedTradeSettlementPaymentMeans")) {
      if (inv.paymentMeansCode.empty()) inv.paymentMeansCode = pm->textAt("TypeCode");
      if (inv.paymentMeansText.empty()) inv.paymentMeansText = pm->textAt("Information");
      const std::string iban = pm->textAt("PayeePartyCreditorFinancialAccount/IBANID");
      const std::string other = pm->textAt("PayeePartyCreditorFinancialAccount/ProprietaryID");
      // A proprietary account ID is used only where the payment means has no IBAN.
      if (!iban.empty())
        inv.ibans.push_back(iban);
      else if (!other.empty())
        inv.ibans.push_back(other);
      if (inv.accountName.empty()) inv.accountName = pm->textAt("PayeePartyCreditorFinancialAccount/AccountName");
      if (inv.bic.empty()) inv.bic = pm->textAt("PayeeSpecifiedCreditorFinancialInstitution/BICID");
      if (inv.debitedAccount.empty()) inv.debitedAccount = pm->textAt("PayerPartyDebtorFinancialAccount/IBANID");
    }
    // Every VAT breakdown entry is kept in document order.
    for (const XmlElement* t : se->childrenNamed("ApplicableTradeTax")) {
      ReceivedVat v;
      v.amount = parseNum(t->textAt("CalculatedAmount"));
      v.basis = parseNum(t->textAt("BasisAmount"));
      v.category = t->textAt("CategoryCode");
      v.rate = parseNum(t->textAt("RateApplicablePercent"));
      v.exemptionReason = t->textAt("ExemptionReason");
      v.exemptionCode = t->textAt("ExemptionReasonCode");
      inv.vat.push_back(std::move(v));
    }
    inv.periodStart = ciiDate(se->at("BillingSpecifiedPeriod/StartDateTime"));
    inv.periodEnd = ciiDate(se->at("BillingSpecifiedPeriod/EndDateTime"));
    for (const XmlElement* a : se->childrenNamed("SpecifiedTradeAllowanceCharge"))
      ciiAllowance(a, inv.allowances.emplace_back());
    // Descriptions from all payment terms are joined by newlines. The due date and the mandate
    // come from the first terms that give them.
    for (const XmlElement* pt : se->childrenNamed("SpecifiedTradePaymentTerms")) {
      const std::string d = pt->textAt("Description");
      if (!d.empty()) inv.paymentTerms += (inv.paymentTerms.empty() ? "" : "\n") + d;
      if (inv.dueDate.empty()) inv.dueDate = ciiDate(pt->child("DueDateDateTime"));
      if (inv.directDebitMandate.empty()) inv.directDebitMandate = pt->textAt("DirectDebitMandateID");
    }
    if (const XmlElement* m = se->child("SpecifiedTradeSettlementHeaderMonetarySummation")) {
      ReceivedTotals& t = inv.totals;
      t.lineTotal = parseNum(m->textAt("LineTotalAmount"));
      t.chargeTotal = parseNum(m->textAt("ChargeTotalAmount"));
      t.allowanceTotal = parseNum(m->textAt("AllowanceTotalAmount"));
      t.taxBasis = parseNum(m->textAt("TaxBasisTotalAmount"));
      // The VAT total in the invoice's currency (a second one may give it in the accounting currency).
      for (const XmlElement* tt : m->childrenNamed("TaxTotalAmount")) {
        const std::string cur = tt->attribute("currencyID");
        // A total without a currency, or in the invoice currency, always takes the slot. A total
        // in another currency only fills an empty slot, so a later total in the invoice currency
        // replaces it.
        if (cur.empty() || cur == inv.currency || !t.taxTotal) t.taxTotal = parseNum(tt->text);
      }
      t.rounding = parseNum(m->textAt("RoundingAmount"));
      t.grandTotal = parseNum(m->textAt("GrandTotalAmount"));
      t.prepaid = parseNum(m->textAt("TotalPrepaidAmount"));
      t.due = parseNum(m->textAt("DuePayableAmount"));
    }
    // Only the first preceding invoice reference is read.
    if (const XmlElement* r = se->child("InvoiceReferencedDocument")) {
      inv.precedingNumber = r->textAt("IssuerAssignedID");
      inv.precedingDate = ciiDate(r->child("FormattedIssueDateTime"));
    }
  }
  return inv;
}

// ---- UBL ----

void ublParty(const XmlElement* outer, ReceivedParty& party) {
  // UBL nests the actual party in a Party child of the role element. If either element is missing,
  // the party is left unchanged.
  if (outer == nullptr) return;
  const XmlElement* p = outer->child("Party");
  if (p == nullptr) return;
  party.electronicAddress = p->textAt("EndpointID");
  // IDs with a scheme carry it in parentheses, as in the CII reader.
  for (const XmlElement* pi : p->childrenNamed("PartyIdentification")) {
    const XmlElement* id = pi->child("ID");
    if (id == nullptr) continue;
    const std::string scheme = id->attribute("schemeID");
    party.ids.push_back(trimmed(id->text) + (scheme.empty() ? "" : " (" + scheme + ")"));
  }
  party.tradingName = p->textAt("PartyName/Name");
  if (const XmlElement* a = p->child("PostalAddress")) {
    party.street = a->textAt("StreetName");
    party.street2 = joinNonEmpty({a->textAt("AdditionalStreetName"), a->textAt("AddressLine/Line")}, ", ");
    party.city = a->textAt("CityName");
    party.zip = a->textAt("PostalZone");
    party.country = a->textAt("Country/IdentificationCode");
  }
  // A scheme named VAT gives the VAT ID and any other scheme the tax number. The last entry of
  // each kind wins.
  for (const XmlElement* ts : p->childrenNamed("PartyTaxScheme")) {
    if (ts->textAt("TaxScheme/ID") == "VAT")
      party.vatId = ts->textAt("CompanyID");
    else
      party.taxNumber = ts->textAt("CompanyID");
  }
  party.name = p->textAt("PartyLegalEntity/RegistrationName");
  party.legalId = p->textAt("PartyLegalEntity/CompanyID");
  // The trading name stands in for a missing legal name. A trading name equal to the name is then
  // cleared, so the view does not show the same name twice.
  if (party.name.empty()) party.name = party.tradingName;
  if (party.tradingName == party.name) party.tradingName.clear();
  party.contact = p->textAt("Contact/Name");
  party.phone = p->textAt("Contact/Telephone");
  party.email = p->textAt("Contact/ElectronicMail");
}

// In UBL the percentage is MultiplierFactorNumeric. The charge flag is true only for the exact
// text "true".
void ublAllowance(const XmlElement* a, ReceivedAllowance& out) {
  out.charge = a->textAt("ChargeIndicator") == "true";
  out.amount = parseNum(a->textAt("Amount"));
  out.base = parseNum(a->textAt("BaseAmount"));
  out.percent = parseNum(a->textAt("MultiplierFactorNumeric"));
  out.reason = a->textAt("AllowanceChargeReason");
  out.reasonCode = a->textAt("AllowanceChargeReasonCode");
  out.vatCategory = a->textAt("TaxCategory/ID");
  out.vatRate = parseNum(a->textAt("TaxCategory/Percent"));
}

// Maps a UBL Invoice or CreditNote onto ReceivedInvoice. The caller decides creditNote from the
// root element, and the flag chooses the type code, line and quantity element names that differ
// between the two schemas. Dates are kept as written, without ciiDate.
ReceivedInvoice readUbl(const XmlElement& root, bool creditNote) {
  ReceivedInvoice inv;
  inv.syntax = "UBL";
  inv.creditNote = creditNote;
  inv.profile = root.textAt("CustomizationID");
  inv.number = root.textAt("ID");
  inv.issueDate = root.textAt("IssueDate");
  inv.dueDate = root.textAt("DueDate");
  // The type code element name depends on the document kind.
  inv.typeCode = root.textAt(creditNote ? "CreditNoteTypeCode" : "InvoiceTypeCode");
  for (const XmlElement* n : root.childrenNamed("Note")) {
    const std::string t = trimmed(n->text);
    if (!t.empty()) inv.notes.push_back(t);
  }
  inv.taxPointDate = root.textAt("TaxPointDate");
  inv.currency = root.textAt("DocumentCurrencyCode");
  inv.buyerReference = root.textAt("BuyerReference");
  inv.periodStart = root.textAt("InvoicePeriod/StartDate");
  inv.periodEnd = root.textAt("InvoicePeriod/EndDate");
  inv.orderRef = root.textAt("OrderReference/ID");
  inv.precedingNumber = root.textAt("BillingReference/InvoiceDocumentReference/ID");
  inv.precedingDate = root.textAt("BillingReference/InvoiceDocumentReference/IssueDate");
  inv.despatchRef = root.textAt("DespatchDocumentReference/ID");
  inv.receivingRef = root.textAt("ReceiptDocumentReference/ID");
  inv.contractRef = root.textAt("ContractDocumentReference/ID");
  inv.projectRef = root.textAt("ProjectReference/ID");
  for (const XmlElement* d : root.childrenNamed("AdditionalDocumentReference")) {
    ReceivedAttachment att;
    att.id = d->textAt("ID");
    att.description = d->textAt("DocumentDescription");
    att.uri = d->textAt("Attachment/ExternalReference/URI");
    attachmentFrom(d->at("Attachment/EmbeddedDocumentBinaryObject"), att);
    inv.attachments.push_back(std::move(att));
  }
  ublParty(root.child("AccountingSupplierParty"), inv.seller);
  ublParty(root.child("AccountingCustomerParty"), inv.buyer);
  inv.payeeName = root.textAt("PayeeParty/PartyName/Name");
  if (const XmlElement* d = root.child("Delivery")) {
    inv.deliveryDate = d->textAt("ActualDeliveryDate");
    inv.shipToName = d->textAt("DeliveryParty/PartyName/Name");
    if (const XmlElement* a = d->at("DeliveryLocation/Address"))
      inv.shipToAddress = joinNonEmpty({a->textAt("StreetName"), a->textAt("PostalZone") + " " + a->textAt("CityName"),
                                        a->textAt("Country/IdentificationCode")},
                                       ", ");
  }
  // As in the CII reader, single payment fields take their first non-empty value across all
  // PaymentMeans, and every account ID is collected.
  for (const XmlElement* pm : root.childrenNamed("PaymentMeans")) {
    if (inv.paymentMeansCode.empty()) {
      inv.paymentMeansCode = pm->textAt("PaymentMeansCode");
      // The payment means text is the name attribute of the first non-empty code. A missing code
      // element gives an empty string.
      inv.paymentMeansText = pm->at("PaymentMeansCode") ? pm->at("PaymentMeansCode")->attribute("name") : "";
    }
    if (inv.paymentReference.empty()) inv.paymentReference = pm->textAt("PaymentID");
    const std::string iban = pm->textAt("PayeeFinancialAccount/ID");
    if (!iban.empty()) inv.ibans.push_back(iban);
    if (inv.accountName.empty()) inv.accountName = pm->textAt("PayeeFinancialAccount/Name");
    if (inv.bic.empty()) inv.bic = pm->textAt("PayeeFinancialAccount/FinancialInstitutionBranch/ID");
    if (inv.directDebitMandate.empty()) inv.directDebitMandate = pm->textAt("PaymentMandate/ID");
    if (inv.debitedAccount.empty()) inv.debitedAccount = pm->textAt("PaymentMandate/PayerFinancialAccount/ID");
  }
  for (const XmlElement* pt : root.childrenNamed("PaymentTerms")) {
    const std::string n = pt->textAt("Note");
    if (!n.empty()) inv.paymentTerms += (inv.paymentTerms.empty() ? "" : "\n") + n;
  }
  for (const XmlElement* a : root.childrenNamed("AllowanceCharge")) ublAllowance(a, inv.allowances.emplace_back());
  // The VAT total with the breakdown is in the invoice's currency; another may give the VAT in the
  // accounting currency.
  for (const XmlElement* tt : root.childrenNamed("TaxTotal")) {
    const auto subs = tt->childrenNamed("TaxSubtotal");
    const XmlElement* amount = tt->child("TaxAmount");
    // A TaxTotal counts as being in the invoice currency when it has a breakdown or its amount
    // carries the invoice's currency.
    const bool ours = !subs.empty() || (amount != nullptr && amount->attribute("currencyID") == inv.currency);
    // A total in another currency is used only while no total exists yet. A later total in the
    // invoice currency then overwrites it.
    if (!ours && inv.totals.taxTotal) continue;
    inv.totals.taxTotal = parseNum(tt->textAt("TaxAmount"));
    // The breakdown entries of each accepted TaxTotal are appended to the VAT list.
    for (const XmlElement* s : subs) {
      ReceivedVat v;
      v.basis = parseNum(s->textAt("TaxableAmount"));
      v.amount = parseNum(s->textAt("TaxAmount"));
      v.category = s->textAt("TaxCategory/ID");
      v.rate = parseNum(s->textAt("TaxCategory/Percent"));
      v.exemptionReason = s->textAt("TaxCategory/TaxExemptionReason");
      v.exemptionCode = s->textAt("TaxCategory/TaxExemptionReasonCode");
      inv.vat.push_back(std::move(v));
    }
  }
  // TaxInclusiveAmount fills grandTotal, so the gross total later used for the bookkeeping entry
  // is the amount including VAT.
  if (const XmlElement* m = root.child("LegalMonetaryTotal")) {
    ReceivedTotals& t = inv.totals;
    t.lineTotal = parseNum(m->textAt("LineExtensionAmount"));
    t.taxBasis = parseNum(m->textAt("TaxExclusiveAmount"));
    t.grandTotal = parseNum(m->textAt("TaxInclusiveAmount"));
    t.allowanceTotal = parseNum(m->textAt("AllowanceTotalAmount"));
    t.chargeTotal = parseNum(m->textAt("ChargeTotalAmount"));
    t.prepaid = parseNum(m->textAt("PrepaidAmount"));
    t.rounding = parseNum(m->textAt("PayableRoundingAmount"));
    t.due = parseNum(m->textAt("PayableAmount"));
  }
  // Credit notes keep their lines under CreditNoteLine and invoices under InvoiceLine. Lines under
  // the other name are ignored.
  for (const XmlElement* li : root.childrenNamed(creditNote ? "CreditNoteLine" : "InvoiceLine")) {
    ReceivedLine line;
    line.id = li->textAt("ID");
    line.note = li->textAt("Note");
    if (const XmlElement* q = li->child(creditNote ? "CreditedQuantity" : "InvoicedQuantity")) {
      line.quantity = parseNum(q->text);
      line.unitCode = q->attribute("unitCode");
    }
    line.lineNet = parseNum(li->textAt("LineExtensionAmount"));
    line.periodStart = li->textAt("InvoicePeriod/StartDate");
    line.periodEnd = li->textAt("InvoicePeriod/EndDate");
    line.orderLineRef = li->textAt("OrderLineReference/LineID");
    for (const XmlElement* a : li->childrenNamed("AllowanceCharge")) ublAllowance(a, line.allowances.emplace_back());
    line.name = li->textAt("Item/Name");
    line.description = li->textAt("Item/Description");
    line.sellerItemId = li->textAt("Item/SellersItemIdentification/ID");
    line.vatCategory = li->textAt("Item/ClassifiedTaxCategory/ID");
    line.vatRate = parseNum(li->textAt("Item/ClassifiedTaxCategory/Percent"));
    line.netPrice = parseNum(li->textAt("Price/PriceAmount"));
    line.netPriceExact = exactOf(li->textAt("Price/PriceAmount"), line.netPrice);
    line.priceBaseQuantity = parseNum(li->textAt("Price/BaseQuantity"));
    // The gross price is the base amount of the price's allowance, where one is given.
    line.grossPrice = parseNum(li->textAt("Price/AllowanceCharge/BaseAmount"));
    inv.lines.push_back(std::move(line));
  }
  return inv;
}

// ---- ebInterface ----

void ebParty(const XmlElement* p, ReceivedParty& party) {
  // In ebInterface the name and contact details sit inside Address. A missing party element leaves
  // the party unchanged.
  if (p == nullptr) return;
  party.vatId = p->textAt("VATIdentificationNumber");
  if (party.vatId == "00000000") party.vatId.clear();  // ebInterface's "none"
  for (const XmlElement* f : p->childrenNamed("FurtherIdentification")) {
    const std::string type = f->attribute("IdentificationType");
    party.ids.push_back(trimmed(f->text) + (type.empty() ? "" : " (" + type + ")"));
  }
  if (const XmlElement* a = p->child("Address")) {
    party.name = a->textAt("Name");
    party.street = a->textAt("Street");
    // A PO box becomes street2 with the German prefix "Postfach".
    party.street2 = a->textAt("POBox").empty() ? "" : "Postfach " + a->textAt("POBox");
    party.city = a->textAt("Town");
    party.zip = a->textAt("ZIP");
    // The country is taken from the CountryCode attribute, not from the element's text.
    if (const XmlElement* c = a->child("Country")) party.country = c->attribute("CountryCode");
    party.phone = a->textAt("Phone");
    party.email = a->textAt("Email");
  }
  party.contact = p->textAt("Contact/Name");
}

// Fills one allowance or charge from an ebInterface reduction or surcharge, with the kind given by
// the caller. Where only a base and a percentage are stated, the amount is base * percent / 100,
// rescaled once and truncated toward zero. For a base of 200.00 and 3 percent: 200 * 3 / 100 gives
// 6.00.
void ebReduction(const XmlElement* r, bool charge, ReceivedAllowance& out) {
  out.charge = charge;
  out.base = parseNum(r->textAt("BaseAmount"));
  out.percent = parseNum(r->textAt("Percentage"));
  out.amount = parseNum(r->textAt("Amount"));
  out.reason = r->textAt("Comment");
  if (const XmlElement* tp = r->at("TaxItem/TaxPercent")) {
    out.vatRate = parseNum(tp->text);
    out.vatCategory = tp->attribute("TaxCategoryCode");
  }
  // An allowance given only as a percentage of its base.
  if (!out.amount && out.base && out.percent)
    out.amount = static_cast<int64_t>((static_cast<long double>(*out.base) * *out.percent / 100 / kNumScale));
}

// Maps an ebInterface document onto ReceivedInvoice. The caller must have checked that the
// namespace begins with the ebInterface prefix, because substr below assumes that length. The
// reader derives the line total, the taxable total and the VAT total from the lines and the
// breakdown, and turns payment methods and discount terms into the shared fields.
ReceivedInvoice readEbInterface(const XmlElement& root) {
  ReceivedInvoice inv;
  inv.syntax = "ebInterface";
  // Keeps the namespace tail after the common prefix.
  const std::string ns = root.ns.substr(kNsEbInterface.size());  // "6p1/"
  // For the tail "6p1/", the text before 'p' and the text between 'p' and '/' give "6.1". This
  // only works while the major version is a single digit.
  if (ns.size() >= 3 && ns[1] == 'p') inv.syntaxVersion = ns.substr(0, 1) + "." + ns.substr(2, ns.find('/') - 2);
  const std::string type = root.attribute("DocumentType");
  inv.typeCode = type;
  // Only the document type "CreditMemo" marks a credit note.
  inv.creditNote = type == "CreditMemo";
  inv.currency = root.attribute("InvoiceCurrency");
  inv.number = root.textAt("InvoiceNumber");
  inv.issueDate = root.textAt("InvoiceDate");
  if (const XmlElement* d = root.child("Delivery")) {
    inv.deliveryDate = d->textAt("Date");
    inv.periodStart = d->textAt("Period/FromDate");
    inv.periodEnd = d->textAt("Period/ToDate");
  }
  ebParty(root.child("Biller"), inv.seller);
  ebParty(root.child("InvoiceRecipient"), inv.buyer);
  // The recipient's order reference and the customer number at the supplier are read here, after
  // ebParty has filled the buyer, so the labelled ID is added to the buyer's IDs.
  if (const XmlElement* r = root.child("InvoiceRecipient")) {
    inv.orderRef = r->textAt("OrderReference/OrderID");
    const std::string billerId = r->textAt("BillersInvoiceRecipientID");
    if (!billerId.empty()) inv.buyer.ids.push_back(billerId + " (Kundennummer beim Lieferanten)");
  }
  if (const XmlElement* b = root.child("Biller")) {
    const std::string id = b->textAt("InvoiceRecipientsBillerID");
    if (!id.empty()) inv.seller.ids.push_back(id + " (Lieferantennummer beim Empfänger)");
  }
  // Only the first related document is kept as the preceding invoice.
  for (const XmlElement* rd : root.childrenNamed("RelatedDocument")) {
    if (inv.precedingNumber.empty()) {
      inv.precedingNumber = rd->textAt("InvoiceNumber");
      inv.precedingDate = rd->textAt("InvoiceDate");
    }
  }
  if (const XmlElement* det = root.child("Details")) {
    const std::string head = det->textAt("HeaderDescription");
    if (!head.empty()) inv.notes.push_back(head);
    // Lines from every ItemList are flattened into a single list in document order.
    for (const XmlElement* list : det->childrenNamed("ItemList")) {
      for (const XmlElement* li : list->childrenNamed("ListLineItem")) {
        ReceivedLine line;
        line.id = li->textAt("PositionNumber");
        std::string desc;
        // Several descriptions are joined by newlines into the line's name. The line has no
        // separate description.
        for (const XmlElement* d : li->childrenNamed("Description"))
          desc += (desc.empty() ? "" : "\n") + trimmed(d->text);
        line.name = desc;
        line.sellerItemId = li->textAt("ArticleNumber");
        if (const XmlElement* q = li->child("Quantity")) {
          line.quantity = parseNum(q->text);
          line.unitCode = q->attribute("Unit");
        }
        if (const XmlElement* p = li->child("UnitPrice")) {
          line.netPrice = parseNum(p->text);
          line.netPriceExact = exactOf(p->text, line.netPrice);
          if (p->hasAttribute("BaseQuantity")) line.priceBaseQuantity = parseNum(p->attribute("BaseQuantity"));
        }
        if (const XmlElement* rs = li->child("ReductionAndSurchargeListLineItemDetails")) {
          // Walking all children, instead of collecting each kind apart, keeps reductions and
          // surcharges in their document order.
          for (const XmlElement& c : rs->children) {
            if (c.name == "ReductionListLineItem") ebReduction(&c, false, line.allowances.emplace_back());
            if (c.name == "SurchargeListLineItem") ebReduction(&c, true, line.allowances.emplace_back());
          }
        }
        if (const XmlElement* tp = li->at("TaxItem/TaxPercent")) {
          line.vatRate = parseNum(tp->text);
          line.vatCategory = tp->attribute("TaxCategoryCode");
        }
        line.lineNet = parseNum(li->textAt("LineItemAmount"));
        line.orderLineRef = li->textAt("InvoiceRecipientsOrderReference/OrderPositionNumber");
        line.note = li->textAt("AdditionalInformation");
        inv.lines.push_back(std::move(line));
      }
    }
    // Amounts below the line are summed into otherAmounts. The sum stays empty when none parses.
    Num below;
    for (const XmlElement* b : det->childrenNamed("BelowTheLineItem")) {
      const Num a = parseNum(b->textAt("LineItemAmount"));
      // An item whose amount does not parse still adds its description to the notes, with an empty
      // amount text.
      if (a) below = below.value_or(0) + *a;
      const std::string d = b->textAt("Description");
      if (!d.empty()) inv.notes.push_back("Zusätzlicher Betrag: " + d + " " + formatNum(a));
    }
    inv.totals.otherAmounts = below;
  }
  if (const XmlElement* rs = root.child("ReductionAndSurchargeDetails")) {
    for (const XmlElement& c : rs->children) {
      if (c.name == "Reduction") ebReduction(&c, false, inv.allowances.emplace_back());
      // Other taxes subject to VAT are kept as charges.
      if (c.name == "Surcharge" || c.name == "OtherVATableTax") ebReduction(&c, true, inv.allowances.emplace_back());
    }
  }
  if (const XmlElement* tax = root.child("Tax")) {
    // ebInterface gives no VAT total, so it is summed from the items' amounts. It stays empty when
    // no item has one.
    Num taxSum;
    for (const XmlElement* t : tax->childrenNamed("TaxItem")) {
      ReceivedVat v;
      v.basis = parseNum(t->textAt("TaxableAmount"));
      v.amount = parseNum(t->textAt("TaxAmount"));
      if (const XmlElement* tp = t->child("TaxPercent")) {
        v.rate = parseNum(tp->text);
        v.category = tp->attribute("TaxCategoryCode");
      }
      v.exemptionReason = t->textAt("Comment");
      if (v.amount) taxSum = taxSum.value_or(0) + *v.amount;
      inv.vat.push_back(std::move(v));
    }
    inv.totals.taxTotal = taxSum;
  }
  inv.totals.grandTotal = parseNum(root.textAt("TotalGrossAmount"));
  inv.totals.prepaid = parseNum(root.textAt("PrepaidAmount"));
  inv.totals.rounding = parseNum(root.textAt("RoundingAmount"));
  inv.totals.due = parseNum(root.textAt("PayableAmount"));
  // ebInterface states neither the lines' sum nor the taxable total; they follow from the lines
  // and the breakdown, and the checks compare the stated totals against them.
  {
    // Each sum stays nullopt when no value parses, so an empty invoice reports no line total
    // instead of zero.
    Num sum;
    for (const ReceivedLine& l : inv.lines)
      if (l.lineNet) sum = sum.value_or(0) + *l.lineNet;
    inv.totals.lineTotal = sum;
    Num basis;
    for (const ReceivedVat& v : inv.vat)
      if (v.basis) basis = basis.value_or(0) + *v.basis;
    inv.totals.taxBasis = basis;
  }
  // Only one branch is taken. A bank transfer also supplies accounts, BIC, owner and payment
  // reference, and the other forms set only the code.
  if (const XmlElement* pm = root.child("PaymentMethod")) {
    inv.paymentMeansText = pm->textAt("Comment");
    if (const XmlElement* ubt = pm->child("UniversalBankTransaction")) {
      // These codes stand in for the payment form in the shared paymentMeansCode field. The direct
      // debit and no-payment branches below do the same with "59" and "ZZZ".
      inv.paymentMeansCode = "58";
      for (const XmlElement* acc : ubt->childrenNamed("BeneficiaryAccount")) {
        const std::string iban = acc->textAt("IBAN");
        if (!iban.empty()) inv.ibans.push_back(iban);
        if (inv.bic.empty()) inv.bic = acc->textAt("BIC");
        if (inv.accountName.empty()) inv.accountName = acc->textAt("BankAccountOwner");
      }
      inv.paymentReference = ubt->textAt("PaymentReference");
    } else if (pm->child("DirectDebit") != nullptr) {
      inv.paymentMeansCode = "59";
    } else if (pm->child("NoPayment") != nullptr) {
      inv.paymentMeansCode = "ZZZ";
      // Prefixes the comment with "Keine Zahlung", or uses that text alone when there is no
      // comment.
      inv.paymentMeansText = joinNonEmpty({"Keine Zahlung", inv.paymentMeansText}, ": ");
    }
  }
  // Each discount becomes one German line of the payment terms. Any free-text comment is appended
  // after the discounts.
  if (const XmlElement* pc = root.child("PaymentConditions")) {
    inv.dueDate = pc->textAt("DueDate");
    for (const XmlElement* d : pc->childrenNamed("Discount")) {
      // A discount of 2 percent until 2024-03-15 gives "Skonto 2 % bis 15.03.2024". A fraction
      // shows at most two decimals.
      inv.paymentTerms += (inv.paymentTerms.empty() ? "" : "\n") + std::string("Skonto ") +
                          formatNum(parseNum(d->textAt("Percentage")), 0, 2) + " % bis " +
                          germanDate(d->textAt("PaymentDate"));
    }
    const std::string c = pc->textAt("Comment");
    if (!c.empty()) inv.paymentTerms += (inv.paymentTerms.empty() ? "" : "\n") + c;
  }
  // The document comment is added last, after the header description and the notes on amounts
  // below the line.
  const std::string comment = root.textAt("Comment");
  if (!comment.empty()) inv.notes.push_back(comment);
  // Attachments carry their base64 content in the element's own text, with no binary-object
  // wrapper, so they are decoded here directly.
  for (const XmlElement* a : root.childrenNamed("Attachment")) {
    ReceivedAttachment att;
    att.fileName = a->attribute("Name");
    att.description = a->attribute("Description");
    att.mimeType = a->attribute("MimeType");
    if (!decodeBase64(a->text, att.content)) {
      att.content.clear();
      att.decodeFailed = true;
    }
    inv.attachments.push_back(std::move(att));
  }
  return inv;
}

}  // namespace

// Parses the XML within the e-invoice size limit and hands the root to the reader for its syntax.
// Every rejection returns a status with a German message for the user.
base::Result<ReceivedInvoice> readEInvoiceXml(std::string_view bytes) {
  // The parser enforces the same byte limit that readEInvoiceFileBytes checks, so bytes that
  // arrive without a file are capped too.
  auto doc = parseXml(bytes, XmlReadLimits{.maxBytes = kMaxEInvoiceFileBytes});
  if (!doc.ok()) {
    const base::Status& s = doc.status();
    // An invalid-argument status from the parser, such as the size limit, keeps its meaning. Every
    // other parse failure is reported as corruption.
    if (s.code() == base::Status::Code::kInvalidArgument)
      return base::Status::InvalidArgument("Die Datei kann nicht gelesen werden: " + s.message() + ".");
    return base::Status::Corruption("Die Datei ist kein lesbares XML-Dokument (" + s.message() + ").");
  }
  const XmlElement& root = doc.value();
  // Syntax is decided by root name plus namespace, not by the name alone, so an unrelated
  // "Invoice" root falls through to the error at the end.
  if (root.name == "CrossIndustryInvoice" && root.ns == kNsCii) return readCii(root);
  if (root.name == "Invoice" && isUblNamespace(root.ns, kNsUblInvoiceEnd)) return readUbl(root, false);
  if (root.name == "CreditNote" && isUblNamespace(root.ns, kNsUblCreditNoteEnd)) return readUbl(root, true);
  if (root.name == "Invoice" && root.ns.rfind(kNsEbInterface, 0) == 0) {
    const std::string version = root.ns.substr(kNsEbInterface.size());
    // Only namespaces whose tail starts with a digit from 6 to 9 followed by 'p' are read. Any
    // other ebInterface version gets a message naming the version text before '/'.
    if (version.size() >= 3 && version[0] >= '6' && version[0] <= '9' && version[1] == 'p')
      return readEbInterface(root);
    return base::Status::NotSupported("ebInterface " + version.substr(0, version.find('/')) +
                                      " wird nicht gelesen, nur die Versionen ab 6.0.");
  }
  // Recognised only by root name, this gets its own message so the user knows to ask for a newer
  // format.
  if (root.name == "CrossIndustryDocument")
    return base::Status::NotSupported(
        "Die Datei ist eine ZUGFeRD-Rechnung der Version 1, die nicht mehr gelesen wird; erbitten Sie vom "
        "Lieferanten eine Rechnung nach ZUGFeRD 2 oder XRechnung.");
  // The message names the root element so the user can see what kind of XML it was.
  return base::Status::InvalidArgument("Die Datei ist keine E-Rechnung (XML-Dokument der Art \"" + root.name + "\").");
}

// Finds the invoice XML among a PDF's embedded files and reads it. All other embedded files become
// attachments. Without PDF support in the build, every PDF is refused with NotSupported.
base::Result<ReceivedInvoice> readEInvoicePdf(std::string_view bytes) {
#ifdef ZENTOR_WITH_PDFA
  auto files = pdfa::embeddedFiles(bytes);
  if (!files.ok())
    return base::Status::Corruption("Die PDF-Datei kann nicht gelesen werden (" + files.status().message() + ").");
  const pdfa::EmbeddedFile* xml = nullptr;
  for (const pdfa::EmbeddedFile& f : files.value()) {
    const std::string n = base::lowerAscii(f.name);
    // Known invoice file names are compared in lower case, and the first match in embedding order
    // wins.
    if (n == "factur-x.xml" || n == "zugferd-invoice.xml" || n == "xrechnung.xml" || n == "zugferd_invoice.xml") {
      xml = &f;
      break;
    }
  }
  if (xml == nullptr) {
    // When no known name matches, the first embedded file ending in ".xml" is used. A file named
    // only ".xml" does not count.
    for (const pdfa::EmbeddedFile& f : files.value()) {
      const std::string n = base::lowerAscii(f.name);
      if (n.size() > 4 && n.substr(n.size() - 4) == ".xml") {
        xml = &f;
        break;
      }
    }
  }
  if (xml == nullptr)
    return base::Status::InvalidArgument(
        "Die PDF-Datei enthält keine E-Rechnung (keine eingebettete XML-Datei); sie ist eine gewöhnliche "
        "PDF-Rechnung.");
  // Errors from the XML reader pass through unchanged, so an embedded non-invoice XML is reported
  // like a bare one.
  auto inv = readEInvoiceXml(xml->content);
  if (!inv.ok()) return inv.status();
  inv.value().fromPdf = true;
  for (const pdfa::EmbeddedFile& f : files.value()) {
    // The chosen XML is skipped by address, not by name, so other files with the same name still
    // become attachments.
    if (&f == xml) continue;
    ReceivedAttachment att;
    att.fileName = f.name;
    att.description = f.description.empty() ? "Anhang der PDF-Datei" : f.description;
    att.mimeType = f.mimeType;
    att.content = f.content;
    inv.value().attachments.push_back(std::move(att));
  }
  return inv;
#else
  (void)bytes;
  return base::Status::NotSupported("PDF-Rechnungen (ZUGFeRD) werden auf diesem System nicht gelesen.");
#endif
}

base::Result<ReceivedInvoice> readEInvoiceBytes(std::string_view bytes) {
  // Empty input is refused before any format detection.
  if (bytes.empty()) return base::Status::InvalidArgument("Die Datei ist leer.");
  // The PDF marker may be anywhere in the first 1024 bytes, so a PDF with leading bytes before its
  // header is still routed to the PDF reader.
  const size_t pdf = bytes.substr(0, 1024).find("%PDF-");
  if (pdf != std::string_view::npos) return readEInvoicePdf(bytes);
  return readEInvoiceXml(bytes);
}

// Reads a whole file into memory after checking its size. The file is refused before reading if it
// exceeds kMaxEInvoiceFileBytes.
base::Result<std::string> readEInvoiceFileBytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return base::Status::NotFound("Die Datei " + path + " kann nicht geöffnet werden.");
  // The sizes in the message are shifted down to whole megabytes and rounded down.
  if (size > kMaxEInvoiceFileBytes)
    return base::Status::InvalidArgument("Die Datei " + path + " ist zu groß für eine E-Rechnung (" +
                                         std::to_string(size >> 20) + " MB, höchstens " +
                                         std::to_string(kMaxEInvoiceFileBytes >> 20) + " MB).");
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Status::NotFound("Die Datei " + path + " kann nicht geöffnet werden.");
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(size));
  // A short read, for example because the file shrank after its size was taken, is reported as an
  // I/O error instead of returning zero-filled bytes.
  if (static_cast<size_t>(in.gcount()) != size)
    return base::Status::IoError("Die Datei " + path + " ist nicht lesbar.");
  return bytes;
}

// Builds a file name for an attachment from its stated name, keeping only the last path part.
// Control characters and <>:"|?* are removed, and the name is trimmed of spaces and dots. If
// nothing is left, a numbered name is built from the index and the MIME type.
std::string attachmentFileName(const ReceivedAttachment& att, size_t index) {
  std::string name = att.fileName;
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string clean;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Dropping control characters and these reserved characters keeps the name usable as a file
    // name on Windows as well.
    if (u < 0x20 || std::string_view("<>:\"|?*").find(c) != std::string_view::npos) continue;
    clean += c;
  }
  // Trimming dots also turns names such as "." or ".." into the empty name, so they use the
  // fallback below.
  base::trimInPlace(clean, " .");
  if (!clean.empty()) return clean;
  const std::string& m = att.mimeType;
  const char* ext = m == "application/pdf"                       ? ".pdf"
                    : m == "image/png"                           ? ".png"
                    : m == "image/jpeg"                          ? ".jpg"
                    : m == "text/csv"                            ? ".csv"
                    : m == "text/xml" || m == "application/xml"  ? ".xml"
                    : m.find("spreadsheet") != std::string::npos ? ".xlsx"
                                                                 : ".bin";
  // The number is one-based: the first attachment with no usable name and type image/png becomes
  // "Anhang1.png".
  return "Anhang" + std::to_string(index + 1) + ext;
}

// Writes each attachment that has content into dir and returns the paths written, as UTF-8. The
// first failed write stops the loop and returns an error, while the files already written stay on
// disk.
base::Result<std::vector<std::string>> saveAttachments(const ReceivedInvoice& inv, const std::string& dir) {
  namespace fs = std::filesystem;
  // Converts a path back to a UTF-8 std::string for messages and the result list, whatever the
  // platform's native path encoding is.
  auto utf8Of = [](const fs::path& p) {
    const std::u8string u = p.u8string();
    return std::string(u.begin(), u.end());
  };
  std::vector<std::string> written;
  for (size_t i = 0; i < inv.attachments.size(); ++i) {
    const ReceivedAttachment& a = inv.attachments[i];
    // Attachments with no bytes are skipped, such as reference-only entries or those whose
    // decoding failed. Their indices still count toward fallback names.
    if (a.content.empty()) continue;
    const std::string name = attachmentFileName(a, i);
    // Building the path from u8strings treats dir and the name as UTF-8, so non-ASCII names
    // survive on platforms whose native encoding differs.
    const fs::path wanted =
        fs::path(std::u8string(dir.begin(), dir.end())) / fs::path(std::u8string(name.begin(), name.end()));
    fs::path target = wanted;
    std::error_code ec;
    // Existing files are never overwritten. "Rechnung.pdf" becomes "Rechnung (2).pdf", then
    // "Rechnung (3).pdf", until the name is free.
    for (int n = 2; fs::exists(target, ec); ++n)
      target = wanted.parent_path() / (wanted.stem().u8string() + u8" (" + fs::path(std::to_string(n)).u8string() +
                                       u8")" + wanted.extension().u8string());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(a.content.data(), static_cast<std::streamsize>(a.content.size()));
    out.close();
    // The stream state is checked after close, so a failure while flushing is also reported.
    if (!out) return base::Status::IoError("Der Anhang " + utf8Of(target) + " kann nicht geschrieben werden.");
    written.push_back(utf8Of(target));
  }
  return written;
}

// Combines the size-checked file read with format detection. A read error is returned before any
// parsing starts.
base::Result<ReceivedInvoice> readEInvoiceFile(const std::string& path) {
  auto bytes = readEInvoiceFileBytes(path);
  if (!bytes.ok()) return bytes.status();
  return readEInvoiceBytes(bytes.value());
}

}  // namespace zentor::exports
