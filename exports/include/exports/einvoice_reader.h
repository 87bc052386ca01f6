// Reading e-invoices our users receive: XRechnung / EN 16931 in UN/CEFACT CII (also the XML inside
// a ZUGFeRD / Factur-X PDF) and in UBL 2.1 (Invoice and CreditNote), and ebInterface 6.x, into one
// model that the viewer prints and the checks go over. Nothing here trusts the file: every value
// is optional, numbers that do not parse stay empty (and are named by the checks), and a file that
// is no invoice at all comes back as a failed Result with a German sentence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace zentor::exports {

// A decimal read from the file, in millionths; empty when missing or not a number.
using Num = std::optional<int64_t>;
inline constexpr int64_t kNumScale = 1000000;

// "1234.5" -> 1234500000; more than six decimals are rounded, more than twelve integer digits or
// anything but digits, one point and a leading sign give nothing.
Num parseNum(std::string_view text);
// German form: "1.234,50" with at least `minDecimals` and at most six decimals.
std::string formatNum(const Num& n, int minDecimals = 2, int maxDecimals = 2);

struct ReceivedParty {
  std::string name, tradingName;
  std::vector<std::string> ids;  // seller's or buyer's identifiers (BT-29/BT-46), with scheme
  std::string legalId;           // register number (BT-30/BT-47)
  std::string vatId;             // VAT identifier (BT-31/BT-48)
  std::string taxNumber;         // tax number (BT-32)
  std::string street, street2, zip, city, country;
  std::string contact, phone, email;
  std::string electronicAddress;  // BT-34/BT-49
};

struct ReceivedAllowance {
  bool charge = false;  // false: allowance (Abschlag), true: charge (Zuschlag)
  Num amount, base, percent;
  std::string reason, reasonCode;
  std::string vatCategory;
  Num vatRate;
};

struct ReceivedLine {
  std::string id, name, description, note, sellerItemId, orderLineRef;
  Num quantity;
  std::string unitCode;
  Num netPrice, grossPrice, priceBaseQuantity;
  // The net price with every decimal it was given (prices of energy run to nine), for the line's
  // arithmetic; empty when netPrice is.
  std::optional<long double> netPriceExact;
  Num lineNet;  // the line's net amount as stated
  std::string vatCategory;
  Num vatRate;
  std::string periodStart, periodEnd;  // yyyy-mm-dd or as found
  std::vector<ReceivedAllowance> allowances;
};

struct ReceivedVat {
  std::string category;
  Num rate, basis, amount;
  std::string exemptionReason, exemptionCode;
};

struct ReceivedAttachment {
  std::string id, description, fileName, mimeType, uri;
  std::string content;  // decoded bytes; empty when only referenced
  bool decodeFailed = false;
};

struct ReceivedTotals {
  Num lineTotal, allowanceTotal, chargeTotal, taxBasis, taxTotal, grandTotal, prepaid, rounding, due;
  Num otherAmounts;  // ebInterface's items below the line, added to the amount due
};

struct ReceivedInvoice {
  std::string syntax;         // "CII", "UBL", "ebInterface"
  std::string syntaxVersion;  // ebInterface's version ("6.1"); empty otherwise
  std::string profile;        // BT-24, the rule set the invoice follows (CII guideline, UBL CustomizationID)
  bool fromPdf = false;       // the XML was taken out of a PDF
  std::string typeCode;       // UNTDID 1001 (380, 381, ...); ebInterface's DocumentType
  bool creditNote = false;
  std::string number, issueDate, dueDate, deliveryDate, periodStart, periodEnd, taxPointDate;
  std::string currency;
  std::string buyerReference, orderRef, contractRef, projectRef, despatchRef, receivingRef;
  std::string precedingNumber, precedingDate;
  std::vector<std::string> notes;
  ReceivedParty seller, buyer;
  std::string payeeName;
  std::string shipToName, shipToAddress;
  std::vector<ReceivedLine> lines;
  std::vector<ReceivedAllowance> allowances;  // document level
  std::vector<ReceivedVat> vat;
  ReceivedTotals totals;
  std::string paymentTerms;
  std::string paymentMeansCode, paymentMeansText, paymentReference;
  std::vector<std::string> ibans;
  std::string bic, accountName;
  std::string directDebitMandate, debitedAccount;
  std::vector<ReceivedAttachment> attachments;
};

// Reads an XML e-invoice. Not XML, XML of another kind, or over the size limit: a failed Result
// whose message is a German sentence for the user.
base::Result<ReceivedInvoice> readEInvoiceXml(std::string_view bytes);

// A ZUGFeRD / Factur-X / XRechnung PDF: the embedded XML (factur-x.xml, zugferd-invoice.xml,
// xrechnung.xml, or the one XML attachment), read as above; the PDF's other attachments are added
// to the invoice's. Not supported where the PDF library is missing (Windows).
base::Result<ReceivedInvoice> readEInvoicePdf(std::string_view bytes);

// Either, told apart by the first bytes.
base::Result<ReceivedInvoice> readEInvoiceBytes(std::string_view bytes);

// Reads a file (at most kMaxEInvoiceFileBytes) and then as readEInvoiceBytes.
inline constexpr size_t kMaxEInvoiceFileBytes = 32u << 20;
base::Result<ReceivedInvoice> readEInvoiceFile(const std::string& path);
// The file's bytes, refusing what is too large or unreadable with a German sentence.
base::Result<std::string> readEInvoiceFileBytes(const std::string& path);

struct EInvoiceFinding {
  bool error = true;  // false: a remark that does not make the invoice wrong
  std::string text;   // German
};

// Goes over what was read: arithmetic (line amounts, the VAT of each rate, the totals and the
// amount due), the mandatory elements and the codes. Empty when nothing is wrong.
std::vector<EInvoiceFinding> checkReceivedInvoice(const ReceivedInvoice& inv);

// A name to save an attachment under: its own file name without any directory part and without
// characters that Windows or Linux refuse, or "Anhang<n>" with an extension for its MIME type.
std::string attachmentFileName(const ReceivedAttachment& att, size_t index);

// Writes every embedded attachment into `dir` (which must exist), a name taken already getting
// " (2)", " (3)" before its extension; nothing is overwritten. The paths written, in order.
base::Result<std::vector<std::string>> saveAttachments(const ReceivedInvoice& inv, const std::string& dir);

// Names of codes for the display (German). Unknown codes come back as they are.
std::string unitName(std::string_view unitCode);
bool knownUnitCode(std::string_view unitCode);
std::string typeCodeName(std::string_view typeCode);
std::string vatCategoryName(std::string_view category);
std::string paymentMeansName(std::string_view code);
// dd.mm.yyyy for yyyy-mm-dd, otherwise the text as it is.
std::string germanDate(std::string_view isoDate);

}  // namespace zentor::exports
