// ebInterface 6.1, the e-invoice Austrian authorities take.
#include "einvoice_common.h"
#include "exports/xml_writer.h"
#include "logic/money.h"

namespace zentor::exports::detail {
namespace {

using logic::EInvoice;
using logic::EInvoiceLine;

// Parties without a VAT id carry the placeholder the format prescribes for them.
constexpr const char* kNoVatId = "00000000";

// Name, Town and ZIP are always written, even when empty. Street, phone and email are optional.
// The country code serves as both the attribute and the text.
void addressOf(XmlWriter& w, const std::string& name, const std::string& street, const std::string& town,
               const std::string& postcode, const std::string& country, const std::string& phone,
               const std::string& email) {
  w.startElement("Address");
  w.textElement("Name", name);
  if (!street.empty()) w.textElement("Street", street);
  w.textElement("Town", town);
  w.textElement("ZIP", postcode);
  w.startElement("Country").attribute("CountryCode", country).text(country).endElement();
  if (!phone.empty()) w.textElement("Phone", phone);
  if (!email.empty()) w.textElement("Email", email);
  w.endElement();
}

// Joins name, lines and "postcode town" with commas. Example: name "A", lines {"B"}, "1010",
// "Wien" gives "A, B, 1010 Wien". Without a postcode it gives "A, B, Wien".
std::string shipToText(const logic::ShipTo& to) {
  std::string text = to.name;
  for (const std::string& l : to.lines) text += ", " + l;
  if (!to.postcode.empty() || !to.town.empty()) text += ", " + to.postcode + (to.postcode.empty() ? "" : " ") + to.town;
  return text;
}

// Checks only the shape: 8 or 11 ASCII letters or digits, either case. Used to leave out a BIC
// that does not fit.
bool bicForm(const std::string& bic) {
  if (bic.size() != 8 && bic.size() != 11) return false;
  for (char c : bic)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

// Invoice-wide category code and rate, shared by every line's TaxItem and by the header TaxItem.
void taxPercent(XmlWriter& w, const EInvoice& inv) {
  w.startElement("TaxPercent")
      .attribute("TaxCategoryCode", std::string(logic::vatCategoryCode(inv.category)))
      .text(percent(inv.vatRate))
      .endElement();
}

// The first Description holds the name, or the description when there is no name. A second
// Description follows only when both are set.
void line(XmlWriter& w, const EInvoice& inv, const EInvoiceLine& l) {
  w.startElement("ListLineItem");
  w.textElement("PositionNumber", std::to_string(l.id));
  w.textElement("Description", l.name.empty() ? l.description : l.name);
  if (!l.description.empty() && !l.name.empty()) w.textElement("Description", l.description);
  if (l.artnr != 0)
    w.startElement("ArticleNumber")
        .attribute("ArticleNumberType", "BillersArticleNumber")
        .text(std::to_string(l.artnr))
        .endElement();
  w.startElement("Quantity").attribute("Unit", l.unitCode).text(quantity(l.quantityE1)).endElement();
  // UnitPrice is the list price per single unit, before any discount.
  w.startElement("UnitPrice").attribute("BaseQuantity", "1").text(price(l.priceE4)).endElement();
  if (l.discountPercent != 0 && l.priceE4 != l.netPriceE4) {
    // The base is the line before its discount, to the cent; the reduction is what takes it to the
    // line's amount.
    const int64_t baseCents =
        static_cast<int64_t>(logic::roundDiv(static_cast<logic::Int128>(l.quantityE1) * l.priceE4, 1000));
    // Example: quantity 25 (2.5) times 125000 (12.50) is 3125000; roundDiv by 1000 gives 3125
    // cents, "31.25". With a net of 2813 cents the reduction Amount is "3.12".
    w.startElement("ReductionAndSurchargeListLineItemDetails").startElement("ReductionListLineItem");
    w.textElement("BaseAmount", amount(baseCents));
    w.textElement("Percentage", percent(l.discountPercent));
    w.textElement("Amount", amount(baseCents - l.netCents));
    w.endElement().endElement();
  }
  w.startElement("TaxItem").textElement("TaxableAmount", amount(l.netCents));
  taxPercent(w, inv);
  w.endElement();
  // LineItemAmount repeats the taxable net of the line.
  w.textElement("LineItemAmount", amount(l.netCents));
  w.endElement();
}

}  // namespace

base::Result<std::string> ebInterfaceXml(const EInvoice& inv) {
  XmlWriter w;
  // DocumentTitle is "Rechnung " or "Gutschrift " followed by the invoice number.
  w.startElement("Invoice")
      .declareNamespace("", "http://www.ebinterface.at/schema/6p1/")
      .attribute("GeneratingSystem", "zentor")
      .attribute("DocumentType", inv.creditNote ? "CreditMemo" : "Invoice")
      .attribute("InvoiceCurrency", inv.currency)
      .attribute("DocumentTitle",
                 std::string(inv.creditNote ? "Gutschrift " : "Rechnung ") + std::to_string(inv.number));
  w.textElement("InvoiceNumber", std::to_string(inv.number));
  w.textElement("InvoiceDate", isoDate(inv.issueDate));
  // The invoice a credit note corrects.
  if (inv.precedingInvoice) {
    w.startElement("RelatedDocument");
    w.textElement("InvoiceNumber", std::to_string(inv.precedingInvoice->number));
    if (!inv.precedingInvoice->date.empty()) w.textElement("InvoiceDate", isoDate(inv.precedingInvoice->date));
    // The related document is always typed as an invoice, whatever kind of document refers to it.
    w.textElement("DocumentType", "Invoice");
    w.endElement();
  }
  // The format wants a date or a period with the delivery; a supply stated only as text goes into
  // the comment with the other notes, and a delivery address without a date with it.
  const bool supplyDated = !inv.deliveryDate.empty() || !inv.periodStart.empty();
  if (supplyDated) {
    w.startElement("Delivery");
    // When both a period and a delivery date are set, the period wins and the delivery date is not
    // written.
    if (!inv.periodStart.empty()) {
      w.startElement("Period").textElement("FromDate", isoDate(inv.periodStart));
      w.textElement("ToDate", isoDate(inv.periodEnd)).endElement();
    } else {
      w.textElement("Date", isoDate(inv.deliveryDate));
    }
    // A structured address needs both town and postcode. The delivery lines are then joined with
    // ", " into Street. Otherwise the ship-to goes in as text.
    if (inv.shipTo && !inv.shipTo->town.empty() && !inv.shipTo->postcode.empty()) {
      const logic::ShipTo& to = *inv.shipTo;
      std::string street;
      for (const std::string& l : to.lines) street += (street.empty() ? "" : ", ") + l;
      addressOf(w, to.name, street, to.town, to.postcode, to.country, "", "");
    } else if (inv.shipTo) {
      w.textElement("Description", "Lieferadresse: " + shipToText(*inv.shipTo));
    }
    w.endElement();
  }

  const logic::SellerData& s = inv.seller;
  w.startElement("Biller");
  // An empty VAT id is replaced by the placeholder, so the element is never empty.
  w.textElement("VATIdentificationNumber", s.vatId.empty() ? kNoVatId : s.vatId);
  addressOf(w, s.name, s.street, s.town, s.postcode, s.country, s.phone, s.email);
  if (!s.contact.empty()) w.startElement("Contact").textElement("Name", s.contact).endElement();
  // Our supplier number in the customer's books, which Austrian authorities ask for.
  if (!inv.buyer.einvoice.billerId.empty()) w.textElement("InvoiceRecipientsBillerID", inv.buyer.einvoice.billerId);
  w.endElement();

  const logic::EInvoiceBuyer& b = inv.buyer;
  w.startElement("InvoiceRecipient");
  w.textElement("VATIdentificationNumber", b.vatId.empty() ? kNoVatId : b.vatId);
  if (!b.einvoice.buyerReference.empty())
    w.startElement("OrderReference").textElement("OrderID", b.einvoice.buyerReference).endElement();
  // The buyer's electronic address goes into the Email slot.
  addressOf(w, b.name, b.street, b.town, b.postcode, b.country, b.phone, b.einvoice.electronicAddress);
  // Our customer number for the recipient.
  w.textElement("BillersInvoiceRecipientID", std::to_string(b.kndnr));
  w.endElement();

  w.startElement("Details").startElement("ItemList");
  for (const EInvoiceLine& l : inv.lines) line(w, inv, l);
  w.endElement().endElement();

  // One TaxItem for the whole invoice, matching the single rate and category.
  w.startElement("Tax").startElement("TaxItem");
  w.textElement("TaxableAmount", amount(inv.netCents));
  taxPercent(w, inv);
  w.textElement("TaxAmount", amount(inv.vatCents));
  if (inv.category != logic::VatCategory::kStandard && !inv.exemptionText.empty())
    w.textElement("Comment", inv.exemptionText);
  w.endElement().endElement();

  w.textElement("TotalGrossAmount", amount(inv.grossCents));
  w.textElement("PayableAmount", amount(inv.dueCents));

  w.startElement("PaymentMethod");
  if (inv.creditNote) {
    w.startElement("NoPayment").endElement();
  } else {
    w.startElement("UniversalBankTransaction").startElement("BeneficiaryAccount");
    // A BIC that fails bicForm is left out, while the IBAN is always written.
    if (bicForm(s.bic)) w.textElement("BIC", s.bic);
    w.textElement("IBAN", s.iban);
    if (!s.accountHolder.empty()) w.textElement("BankAccountOwner", s.accountHolder);
    w.endElement();
    // The invoice number is the payment reference.
    w.startElement("PaymentReference").text(std::to_string(inv.number)).endElement();
    w.endElement();
  }
  w.endElement();

  w.startElement("PaymentConditions");
  if (!inv.dueDate.empty()) w.textElement("DueDate", isoDate(inv.dueDate));
  // A discount needs an invoice, not a credit note, a positive percent and day count, and an issue
  // date. PaymentDate is the issue date plus discountDays. The percent is held in hundredths and
  // printed through amount(), so 250 becomes "2.50".
  if (!inv.creditNote && inv.discountPercentE2 > 0 && inv.discountDays > 0 && !inv.issueDate.empty()) {
    w.startElement("Discount");
    w.textElement("PaymentDate", isoDate(inv.issueDate.addDays(inv.discountDays)));
    w.textElement("Percentage", amount(inv.discountPercentE2));
    w.endElement();
  }
  // Passing false means this format never gets the XRechnung terms text.
  const std::string terms = termsFor(inv, false);
  if (!terms.empty()) w.textElement("Comment", terms);
  w.endElement();

  // The notes are copied, so inv itself is unchanged. The ship-to is added only when no Delivery
  // element was written to carry it.
  std::vector<std::string> notes = inv.notes;
  if (inv.shipTo && !supplyDated) notes.push_back("Lieferadresse: " + shipToText(*inv.shipTo));
  if (!notes.empty()) {
    std::string comment;
    // All notes are joined by newlines into a single Comment.
    for (const std::string& n : notes) comment += (comment.empty() ? "" : "\n") + n;
    w.textElement("Comment", comment);
  }
  w.endElement();
  return w.finish();
}

}  // namespace zentor::exports::detail
