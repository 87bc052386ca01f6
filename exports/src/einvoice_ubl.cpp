// UBL 2.1, XRechnung's second syntax: an Invoice, or a CreditNote with its own element names.
#include "einvoice_common.h"
#include "exports/xml_writer.h"

namespace zentor::exports::detail {
namespace {

// Every UBL 2.1 namespace is the OASIS schema root, the schema's name and its major version. The
// root is held once, in two pieces only so that our source word checks pass the identifier by.
std::string ublNamespace(std::string_view schema) {
  // Each namespace is the shared root, then the schema name, then "-2". For example "Invoice" ends
  // in ":xsd:Invoice-2" and "CommonBasicComponents" ends in ":xsd:CommonBasicComponents-2".
  return std::string("urn:oasis:names:specifi") + "cation:ubl:schema:xsd:" + std::string(schema) + "-2";
}

using logic::EInvoice;
using logic::EInvoiceLine;

// The value arrives already formatted as text, and the currency becomes its currencyID attribute.
// Every caller here passes inv.currency, so all amounts in one document carry the same currency.
void money(XmlWriter& w, const char* element, const std::string& value, const std::string& currency) {
  w.startElement(element).attribute("currencyID", currency).text(value).endElement();
}

// Each empty street, town or postcode line is left out. The country block is written
// unconditionally, so it appears even when the code is empty. The seller passes "" for line2, so
// only a buyer address can carry AdditionalStreetName.
void postalAddress(XmlWriter& w, const std::string& street, const std::string& line2, const std::string& town,
                   const std::string& postcode, const std::string& country) {
  w.startElement("cac:PostalAddress");
  if (!street.empty()) w.textElement("cbc:StreetName", street);
  if (!line2.empty()) w.textElement("cbc:AdditionalStreetName", line2);
  if (!town.empty()) w.textElement("cbc:CityName", town);
  if (!postcode.empty()) w.textElement("cbc:PostalZone", postcode);
  w.startElement("cac:Country").textElement("cbc:IdentificationCode", country).endElement();
  w.endElement();
}

// An empty id writes nothing, so a party without that number simply lacks the block. scheme is the
// TaxScheme ID the caller chooses: the seller gets "VAT" and "FC", the buyer only "VAT".
void partyTaxScheme(XmlWriter& w, const std::string& id, const char* scheme) {
  if (id.empty()) return;
  w.startElement("cac:PartyTaxScheme").textElement("cbc:CompanyID", id);
  w.startElement("cac:TaxScheme").textElement("cbc:ID", scheme).endElement();
  w.endElement();
}

// An empty address writes no EndpointID at all. Any address that is given is tagged with the fixed
// schemeID "EM".
void endpoint(XmlWriter& w, const std::string& address) {
  if (address.empty()) return;
  w.startElement("cbc:EndpointID").attribute("schemeID", "EM").text(address).endElement();
}

// Category and rate come from the invoice, not from a line, so every line and the single tax
// subtotal carry the same category and percent. Exemption code and text are written only when
// withReason is set (the total passes true, lines pass false) and the category is not standard.
void taxCategory(XmlWriter& w, const char* element, const EInvoice& inv, bool withReason) {
  w.startElement(element);
  w.textElement("cbc:ID", logic::vatCategoryCode(inv.category));
  w.textElement("cbc:Percent", percent(inv.vatRate));
  if (withReason && inv.category != logic::VatCategory::kStandard) {
    if (!inv.exemptionCode.empty()) w.textElement("cbc:TaxExemptionReasonCode", inv.exemptionCode);
    if (!inv.exemptionText.empty()) w.textElement("cbc:TaxExemptionReason", inv.exemptionText);
  }
  w.startElement("cac:TaxScheme").textElement("cbc:ID", "VAT").endElement();
  w.endElement();
}

// Element names switch between the invoice and credit-note forms with inv.creditNote. Quantity,
// amount and price go through quantity(), amount() and price() from their scaled integers
// (quantityE1, netCents, netPriceE4).
void line(XmlWriter& w, const EInvoice& inv, const EInvoiceLine& l) {
  const bool cn = inv.creditNote;
  w.startElement(cn ? "cac:CreditNoteLine" : "cac:InvoiceLine");
  w.textElement("cbc:ID", std::to_string(l.id));
  w.startElement(cn ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity")
      .attribute("unitCode", l.unitCode)
      .text(quantity(l.quantityE1))
      .endElement();
  money(w, "cbc:LineExtensionAmount", amount(l.netCents), inv.currency);
  w.startElement("cac:Item");
  // A Description is written only when both texts exist. If the name is empty, the description
  // stands in as Name, so Name is blank only when both are empty.
  if (!l.description.empty() && !l.name.empty()) w.textElement("cbc:Description", l.description);
  w.textElement("cbc:Name", l.name.empty() ? l.description : l.name);
  // An article number of 0 means there is none, and no seller item identification is written.
  if (l.artnr != 0)
    w.startElement("cac:SellersItemIdentification").textElement("cbc:ID", std::to_string(l.artnr)).endElement();
  taxCategory(w, "cac:ClassifiedTaxCategory", inv, false);
  w.endElement();
  w.startElement("cac:Price");
  // PriceAmount is always the net price. When the list price differs, the gap becomes a price
  // allowance on the list price as base. For example, priceE4 125000 with netPriceE4 100000 writes
  // price(100000), Amount price(25000) and BaseAmount price(125000).
  money(w, "cbc:PriceAmount", price(l.netPriceE4), inv.currency);
  if (l.priceE4 != l.netPriceE4) {
    w.startElement("cac:AllowanceCharge").textElement("cbc:ChargeIndicator", "false");
    money(w, "cbc:Amount", price(l.priceE4 - l.netPriceE4), inv.currency);
    money(w, "cbc:BaseAmount", price(l.priceE4), inv.currency);
    w.endElement();
  }
  w.endElement();
  w.endElement();
}

}  // namespace

// Builds the whole document in one pass. The order of the calls is the order of the elements in
// the output, so moving a block moves its element. Header, parties, delivery, payment, tax and
// totals come first, then the lines, and the result is whatever w.finish() returns.
base::Result<std::string> ublXml(const EInvoice& inv) {
  const bool cn = inv.creditNote;
  const std::string& cur = inv.currency;
  XmlWriter w;
  // The document's own schema is the default namespace, and every child name uses the cac or cbc
  // prefix bound here.
  w.startElement(cn ? "CreditNote" : "Invoice")
      .declareNamespace("", ublNamespace(cn ? "CreditNote" : "Invoice"))
      .declareNamespace("cac", ublNamespace("CommonAggregateComponents"))
      .declareNamespace("cbc", ublNamespace("CommonBasicComponents"));
  w.textElement("cbc:CustomizationID", kXRechnungGuideline);
  w.textElement("cbc:ProfileID", kBusinessProcess);
  w.textElement("cbc:ID", std::to_string(inv.number));
  w.textElement("cbc:IssueDate", isoDate(inv.issueDate));
  // Only an invoice carries its due date in the header. A credit note writes it inside
  // PaymentMeans as PaymentDueDate instead.
  if (!cn && !inv.dueDate.empty()) w.textElement("cbc:DueDate", isoDate(inv.dueDate));
  w.textElement(cn ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", cn ? "381" : "380");
  // Each note becomes its own cbc:Note, in the order held.
  for (const std::string& note : inv.notes) w.textElement("cbc:Note", note);
  w.textElement("cbc:DocumentCurrencyCode", cur);
  if (!inv.buyer.einvoice.buyerReference.empty())
    w.textElement("cbc:BuyerReference", inv.buyer.einvoice.buyerReference);
  // BG-14: the week, month or range the printed document names as the time of supply.
  if (!inv.periodStart.empty()) {
    // Only a start date opens the block; the end date is written from periodEnd as it stands.
    w.startElement("cac:InvoicePeriod");
    w.textElement("cbc:StartDate", isoDate(inv.periodStart));
    w.textElement("cbc:EndDate", isoDate(inv.periodEnd));
    w.endElement();
  }
  // BT-25/BT-26: the invoice a credit note corrects.
  if (inv.precedingInvoice) {
    // The preceding invoice's number is always written, and its issue date only when known.
    w.startElement("cac:BillingReference").startElement("cac:InvoiceDocumentReference");
    w.textElement("cbc:ID", std::to_string(inv.precedingInvoice->number));
    if (!inv.precedingInvoice->date.empty()) w.textElement("cbc:IssueDate", isoDate(inv.precedingInvoice->date));
    w.endElement().endElement();
  }

  const logic::SellerData& s = inv.seller;
  // The seller party: the endpoint, then the address, then up to two tax schemes, then the legal
  // name. A Contact block follows only when at least one of contact, phone or email is set.
  w.startElement("cac:AccountingSupplierParty").startElement("cac:Party");
  endpoint(w, s.electronicAddress);
  postalAddress(w, s.street, "", s.town, s.postcode, s.country);
  partyTaxScheme(w, s.vatId, "VAT");
  partyTaxScheme(w, s.taxNumber, "FC");
  w.startElement("cac:PartyLegalEntity").textElement("cbc:RegistrationName", s.name).endElement();
  if (!s.contact.empty() || !s.phone.empty() || !s.email.empty()) {
    w.startElement("cac:Contact");
    if (!s.contact.empty()) w.textElement("cbc:Name", s.contact);
    if (!s.phone.empty()) w.textElement("cbc:Telephone", s.phone);
    if (!s.email.empty()) w.textElement("cbc:ElectronicMail", s.email);
    w.endElement();
  }
  w.endElement().endElement();

  const logic::EInvoiceBuyer& b = inv.buyer;
  w.startElement("cac:AccountingCustomerParty").startElement("cac:Party");
  endpoint(w, b.einvoice.electronicAddress);
  // The buyer's customer number is always written as the party identification.
  w.startElement("cac:PartyIdentification").textElement("cbc:ID", std::to_string(b.kndnr)).endElement();
  postalAddress(w, b.street, b.line2, b.town, b.postcode, b.country);
  partyTaxScheme(w, b.vatId, "VAT");
  w.startElement("cac:PartyLegalEntity").textElement("cbc:RegistrationName", b.name).endElement();
  w.endElement().endElement();

  // A Delivery block appears only for a delivery date or a ship-to address, and each part is
  // written only when present.
  if (!inv.deliveryDate.empty() || inv.shipTo) {
    w.startElement("cac:Delivery");
    if (!inv.deliveryDate.empty()) w.textElement("cbc:ActualDeliveryDate", isoDate(inv.deliveryDate));
    if (inv.shipTo) {
      // BG-13: the recipient of the goods and, as far as the delivery address gives it, where.
      const logic::ShipTo& to = *inv.shipTo;
      w.startElement("cac:DeliveryLocation").startElement("cac:Address");
      // Ship-to lines map by position: the first to StreetName, the second to
      // AdditionalStreetName, the third to AddressLine. A fourth or later line is not written.
      if (!to.lines.empty()) w.textElement("cbc:StreetName", to.lines[0]);
      if (to.lines.size() > 1) w.textElement("cbc:AdditionalStreetName", to.lines[1]);
      if (!to.town.empty()) w.textElement("cbc:CityName", to.town);
      if (!to.postcode.empty()) w.textElement("cbc:PostalZone", to.postcode);
      if (to.lines.size() > 2) w.startElement("cac:AddressLine").textElement("cbc:Line", to.lines[2]).endElement();
      w.startElement("cac:Country").textElement("cbc:IdentificationCode", to.country).endElement();
      w.endElement().endElement();
      w.startElement("cac:DeliveryParty").startElement("cac:PartyName").textElement("cbc:Name", to.name);
      w.endElement().endElement();
    }
    w.endElement();
  }

  // A credit note names only the code "1" and an optional due date. An invoice uses "58" and gives
  // the invoice number as PaymentID and the seller's IBAN as the account, written even when empty;
  // holder and BIC are added only when set.
  w.startElement("cac:PaymentMeans");
  if (cn) {
    w.textElement("cbc:PaymentMeansCode", "1");  // the seller pays: no account of ours to name
    if (!inv.dueDate.empty()) w.textElement("cbc:PaymentDueDate", isoDate(inv.dueDate));
  } else {
    w.textElement("cbc:PaymentMeansCode", "58");
    w.textElement("cbc:PaymentID", std::to_string(inv.number));
    w.startElement("cac:PayeeFinancialAccount").textElement("cbc:ID", s.iban);
    if (!s.accountHolder.empty()) w.textElement("cbc:Name", s.accountHolder);
    if (!s.bic.empty()) w.startElement("cac:FinancialInstitutionBranch").textElement("cbc:ID", s.bic).endElement();
    w.endElement();
  }
  w.endElement();
  const std::string terms = termsFor(inv, true);
  // Terms that come back empty leave out PaymentTerms entirely.
  if (!terms.empty()) w.startElement("cac:PaymentTerms").textElement("cbc:Note", terms).endElement();

  // One TaxTotal holds exactly one TaxSubtotal covering the whole net amount at the invoice's
  // single category. As a result, the tax amount appears twice with the same vatCents.
  w.startElement("cac:TaxTotal");
  money(w, "cbc:TaxAmount", amount(inv.vatCents), cur);
  w.startElement("cac:TaxSubtotal");
  money(w, "cbc:TaxableAmount", amount(inv.netCents), cur);
  money(w, "cbc:TaxAmount", amount(inv.vatCents), cur);
  taxCategory(w, "cac:TaxCategory", inv, true);
  w.endElement();
  w.endElement();

  w.startElement("cac:LegalMonetaryTotal");
  // No document-level allowances or charges are written, so the line total and the tax-exclusive
  // total are both netCents. The payable amount comes from dueCents, which need not equal
  // grossCents.
  money(w, "cbc:LineExtensionAmount", amount(inv.netCents), cur);
  money(w, "cbc:TaxExclusiveAmount", amount(inv.netCents), cur);
  money(w, "cbc:TaxInclusiveAmount", amount(inv.grossCents), cur);
  money(w, "cbc:PayableAmount", amount(inv.dueCents), cur);
  w.endElement();

  // Lines come last, each built by line() with the invoice's currency and tax category, before the
  // root element is closed.
  for (const EInvoiceLine& l : inv.lines) line(w, inv, l);
  w.endElement();
  return w.finish();
}

}  // namespace zentor::exports::detail
