// The UN/CEFACT Cross Industry Invoice: XRechnung's first syntax and the XML inside a ZUGFeRD PDF.
#include "einvoice_common.h"
#include "exports/xml_writer.h"

namespace zentor::exports::detail {
namespace {

using logic::EInvoice;
using logic::EInvoiceLine;

void dateTime(XmlWriter& w, const char* element, const dbf::Date& d) {
  w.startElement(element).startElement("udt:DateTimeString").attribute("format", "102").text(date102(d));
  w.endElement().endElement();
}

// Each optional part is left out when empty, but CountryID is always written, even when the
// country string is empty. The seller has no second address line, so it passes "" and gets no
// LineTwo.
void address(XmlWriter& w, const std::string& postcode, const std::string& street, const std::string& line2,
             const std::string& town, const std::string& country) {
  w.startElement("ram:PostalTradeAddress");
  if (!postcode.empty()) w.textElement("ram:PostcodeCode", postcode);
  if (!street.empty()) w.textElement("ram:LineOne", street);
  if (!line2.empty()) w.textElement("ram:LineTwo", line2);
  if (!town.empty()) w.textElement("ram:CityName", town);
  w.textElement("ram:CountryID", country);
  w.endElement();
}

// BG-13: the recipient of the goods and, as far as the delivery address gives it, where.
void shipTo(XmlWriter& w, const logic::ShipTo& to) {
  w.startElement("ram:ShipToTradeParty");
  w.textElement("ram:Name", to.name);
  w.startElement("ram:PostalTradeAddress");
  if (!to.postcode.empty()) w.textElement("ram:PostcodeCode", to.postcode);
  static const char* const kLines[] = {"ram:LineOne", "ram:LineTwo", "ram:LineThree"};
  // At most three delivery lines are written, each to its own element; any lines after the third
  // are dropped. The array index matches the line index.
  for (size_t i = 0; i < to.lines.size() && i < 3; ++i) w.textElement(kLines[i], to.lines[i]);
  if (!to.town.empty()) w.textElement("ram:CityName", to.town);
  w.textElement("ram:CountryID", to.country);
  w.endElement();
  w.endElement();
}

// Writes nothing for an empty id, so callers can call it unconditionally. The caller's scheme
// value tells a VAT id apart from a tax number.
void taxRegistration(XmlWriter& w, const char* scheme, const std::string& id) {
  if (id.empty()) return;
  w.startElement("ram:SpecifiedTaxRegistration").startElement("ram:ID").attribute("schemeID", scheme).text(id);
  w.endElement().endElement();
}

// Skipped when empty. The scheme attribute is fixed, so every address is written under the same
// scheme.
void electronicAddress(XmlWriter& w, const std::string& address) {
  if (address.empty()) return;
  w.startElement("ram:URIUniversalCommunication").startElement("ram:URIID").attribute("schemeID", "EM");
  w.text(address).endElement().endElement();
}

// Writes one line item in four groups: product, agreement (prices), delivery (quantity) and
// settlement (tax and line total). Tax category and rate come from the invoice rather than the
// line, so every line carries the same pair.
void line(XmlWriter& w, const EInvoice& inv, const EInvoiceLine& l) {
  w.startElement("ram:IncludedSupplyChainTradeLineItem");
  w.startElement("ram:AssociatedDocumentLineDocument").textElement("ram:LineID", std::to_string(l.id)).endElement();
  w.startElement("ram:SpecifiedTradeProduct");
  if (l.artnr != 0) w.textElement("ram:SellerAssignedID", std::to_string(l.artnr));
  // Name falls back to the description. Description is then written only when both are present, so
  // the same text never appears twice.
  w.textElement("ram:Name", l.name.empty() ? l.description : l.name);
  if (!l.description.empty() && !l.name.empty()) w.textElement("ram:Description", l.description);
  w.endElement();

  w.startElement("ram:SpecifiedLineTradeAgreement");
  // The gross price and its allowance appear only when list and net price differ. The allowance is
  // the per-unit difference. Example: 125000 and 112500 give a gross of "12.50", an allowance of
  // "1.25" and a net of "11.25".
  if (l.priceE4 != l.netPriceE4) {
    w.startElement("ram:GrossPriceProductTradePrice").textElement("ram:ChargeAmount", price(l.priceE4));
    w.startElement("ram:AppliedTradeAllowanceCharge");
    w.startElement("ram:ChargeIndicator").textElement("udt:Indicator", "false").endElement();
    w.textElement("ram:ActualAmount", price(l.priceE4 - l.netPriceE4));
    w.endElement().endElement();
  }
  w.startElement("ram:NetPriceProductTradePrice").textElement("ram:ChargeAmount", price(l.netPriceE4)).endElement();
  w.endElement();

  w.startElement("ram:SpecifiedLineTradeDelivery");
  // The quantity is kept in tenths: 25 is written as "2.5" with the line's own unit code.
  w.startElement("ram:BilledQuantity").attribute("unitCode", l.unitCode).text(quantity(l.quantityE1)).endElement();
  w.endElement();

  w.startElement("ram:SpecifiedLineTradeSettlement");
  w.startElement("ram:ApplicableTradeTax");
  w.textElement("ram:TypeCode", "VAT");
  w.textElement("ram:CategoryCode", logic::vatCategoryCode(inv.category));
  w.textElement("ram:RateApplicablePercent", percent(inv.vatRate));
  w.endElement();
  // The line total is taken from the line's netCents as stored; it is not recomputed from price
  // times quantity.
  w.startElement("ram:SpecifiedTradeSettlementLineMonetarySummation")
      .textElement("ram:LineTotalAmount", amount(l.netCents))
      .endElement();
  w.endElement();
  w.endElement();
}

}  // namespace

// Builds the whole CII document in one pass. The xrechnung flag adds the business-process
// parameter, picks the guideline id and, through termsFor, the terms text. Everything else is
// identical for both uses.
base::Result<std::string> ciiXml(const EInvoice& inv, bool xrechnung) {
  XmlWriter w;
  w.startElement("rsm:CrossIndustryInvoice")
      .declareNamespace("rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100")
      .declareNamespace("ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100")
      .declareNamespace("qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100")
      .declareNamespace("udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100");

  w.startElement("rsm:ExchangedDocumentContext");
  if (xrechnung) {
    w.startElement("ram:BusinessProcessSpecifiedDocumentContextParameter")
        .textElement("ram:ID", kBusinessProcess)
        .endElement();
  }
  w.startElement("ram:GuidelineSpecifiedDocumentContextParameter")
      .textElement("ram:ID", xrechnung ? kXRechnungGuideline : kEn16931Guideline)
      .endElement();
  w.endElement();

  w.startElement("rsm:ExchangedDocument");
  // The invoice number serves as the document ID and, for invoices, again as the payment
  // reference.
  w.textElement("ram:ID", std::to_string(inv.number));
  w.textElement("ram:TypeCode", inv.creditNote ? "381" : "380");
  dateTime(w, "ram:IssueDateTime", inv.issueDate);
  for (const std::string& note : inv.notes)
    w.startElement("ram:IncludedNote").textElement("ram:Content", note).endElement();
  w.endElement();

  w.startElement("rsm:SupplyChainTradeTransaction");
  // All line items come first inside the transaction, followed by the header agreement, delivery
  // and settlement groups.
  for (const EInvoiceLine& l : inv.lines) line(w, inv, l);

  // Agreement: the parties.
  const logic::SellerData& s = inv.seller;
  const logic::EInvoiceBuyer& b = inv.buyer;
  w.startElement("ram:ApplicableHeaderTradeAgreement");
  if (!b.einvoice.buyerReference.empty()) w.textElement("ram:BuyerReference", b.einvoice.buyerReference);
  w.startElement("ram:SellerTradeParty");
  w.textElement("ram:Name", s.name);
  // The contact block is written only if at least one of name, phone or email is set; each part
  // inside it is optional.
  if (!s.contact.empty() || !s.phone.empty() || !s.email.empty()) {
    w.startElement("ram:DefinedTradeContact");
    if (!s.contact.empty()) w.textElement("ram:PersonName", s.contact);
    if (!s.phone.empty())
      w.startElement("ram:TelephoneUniversalCommunication").textElement("ram:CompleteNumber", s.phone).endElement();
    if (!s.email.empty())
      w.startElement("ram:EmailURIUniversalCommunication").textElement("ram:URIID", s.email).endElement();
    w.endElement();
  }
  address(w, s.postcode, s.street, "", s.town, s.country);
  electronicAddress(w, s.electronicAddress);
  taxRegistration(w, "VA", s.vatId);
  taxRegistration(w, "FC", s.taxNumber);
  w.endElement();
  w.startElement("ram:BuyerTradeParty");
  // The buyer is identified by the customer number.
  w.textElement("ram:ID", std::to_string(b.kndnr));
  w.textElement("ram:Name", b.name);
  address(w, b.postcode, b.street, b.line2, b.town, b.country);
  electronicAddress(w, b.einvoice.electronicAddress);
  taxRegistration(w, "VA", b.vatId);
  w.endElement();
  w.endElement();

  w.startElement("ram:ApplicableHeaderTradeDelivery");
  // The delivery group is always opened, so it stays empty when there is neither a ship-to nor a
  // delivery date.
  if (inv.shipTo) shipTo(w, *inv.shipTo);
  if (!inv.deliveryDate.empty()) {
    w.startElement("ram:ActualDeliverySupplyChainEvent");
    dateTime(w, "ram:OccurrenceDateTime", inv.deliveryDate);
    w.endElement();
  }
  w.endElement();

  // Settlement: payment, VAT, terms, totals.
  w.startElement("ram:ApplicableHeaderTradeSettlement");
  if (!inv.creditNote) w.textElement("ram:PaymentReference", std::to_string(inv.number));
  w.textElement("ram:InvoiceCurrencyCode", inv.currency);
  w.startElement("ram:SpecifiedTradeSettlementPaymentMeans");
  // A credit note names no bank account; only invoices carry the IBAN, account holder and BIC.
  if (inv.creditNote) {
    w.textElement("ram:TypeCode", "1");  // the seller pays: no account of ours to name
  } else {
    w.textElement("ram:TypeCode", "58");
    // IBANID is written whatever s.iban holds. The account name and the BIC are added only when
    // present.
    w.startElement("ram:PayeePartyCreditorFinancialAccount").textElement("ram:IBANID", s.iban);
    if (!s.accountHolder.empty()) w.textElement("ram:AccountName", s.accountHolder);
    w.endElement();
    if (!s.bic.empty())
      w.startElement("ram:PayeeSpecifiedCreditorFinancialInstitution").textElement("ram:BICID", s.bic).endElement();
  }
  w.endElement();

  w.startElement("ram:ApplicableTradeTax");
  w.textElement("ram:CalculatedAmount", amount(inv.vatCents));
  w.textElement("ram:TypeCode", "VAT");
  // ExemptionReason is limited to non-standard categories with text. ExemptionReasonCode, by
  // contrast, is written whenever a code is set, whatever the category.
  if (!inv.exemptionText.empty() && inv.category != logic::VatCategory::kStandard)
    w.textElement("ram:ExemptionReason", inv.exemptionText);
  // There is a single tax group: the whole net is the basis and vatCents the tax, because an
  // invoice has one category and rate.
  w.textElement("ram:BasisAmount", amount(inv.netCents));
  w.textElement("ram:CategoryCode", logic::vatCategoryCode(inv.category));
  if (!inv.exemptionCode.empty()) w.textElement("ram:ExemptionReasonCode", inv.exemptionCode);
  w.textElement("ram:RateApplicablePercent", percent(inv.vatRate));
  w.endElement();

  // BG-14: the week, month or range the printed document names as the time of supply.
  if (!inv.periodStart.empty()) {
    // Only the start date is tested; the end date is written from whatever periodEnd holds.
    w.startElement("ram:BillingSpecifiedPeriod");
    dateTime(w, "ram:StartDateTime", inv.periodStart);
    dateTime(w, "ram:EndDateTime", inv.periodEnd);
    w.endElement();
  }

  const std::string terms = termsFor(inv, xrechnung);
  // The payment-terms element is always present, even when it has neither a description nor a due
  // date.
  w.startElement("ram:SpecifiedTradePaymentTerms");
  if (!terms.empty()) w.textElement("ram:Description", terms);
  if (!inv.dueDate.empty()) dateTime(w, "ram:DueDateDateTime", inv.dueDate);
  w.endElement();

  w.startElement("ram:SpecifiedTradeSettlementHeaderMonetarySummation");
  // Line total and tax basis are both the invoice net, since no document-level allowances or
  // charges are written. dueCents is printed as given and may differ from the gross.
  w.textElement("ram:LineTotalAmount", amount(inv.netCents));
  w.textElement("ram:TaxBasisTotalAmount", amount(inv.netCents));
  w.startElement("ram:TaxTotalAmount").attribute("currencyID", inv.currency).text(amount(inv.vatCents)).endElement();
  w.textElement("ram:GrandTotalAmount", amount(inv.grossCents));
  w.textElement("ram:DuePayableAmount", amount(inv.dueCents));
  w.endElement();
  // BT-25/BT-26: the invoice a credit note corrects.
  if (inv.precedingInvoice) {
    w.startElement("ram:InvoiceReferencedDocument");
    w.textElement("ram:IssuerAssignedID", std::to_string(inv.precedingInvoice->number));
    if (!inv.precedingInvoice->date.empty()) {
      w.startElement("ram:FormattedIssueDateTime").startElement("qdt:DateTimeString").attribute("format", "102");
      w.text(date102(inv.precedingInvoice->date)).endElement().endElement();
    }
    w.endElement();
  }
  w.endElement();

  w.endElement();  // transaction
  w.endElement();  // root
  return w.finish();
}

}  // namespace zentor::exports::detail
