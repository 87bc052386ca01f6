/*
 * Drafts and sends one order's document (invoice, credit note or delivery note) by e-mail, sends a
 * range of orders in a batch, and sends a test mail. readFacts reads the order, its positions and
 * its customer once. The draft path expands the templates and lists problems without numbering
 * anything. The send path runs every refusing check first. Only then does it run the final print,
 * which numbers and posts the document, and build the PDF and optional e-invoice XML from it. The
 * send is recorded in AKOMAIL before it goes out, and the outcome is written to that entry
 * afterwards.
 */
#include "exports/mail_document.h"

#include <algorithm>
#include <ctime>

#include "base/format.h"
#include "base/strings.h"
#include "data/tables.h"
#include "dbf/expr.h"
#include "exports/einvoice.h"
#include "logic/einvoice.h"
#include "os/files.h"
#include "report/rpreport.h"

namespace zentor::exports {

using logic::EInvoiceFormat;

namespace {

std::string trimmed(const std::string& s) { return std::string(base::trim(s)); }

// What the order's records say, read once.
struct OrderFacts {
  std::string typ;   // AKO.TYP
  std::string kind;  // typ, or "L" for the delivery note
  // LSNR for a delivery note, TYPNR otherwise; 0 means the document has not been numbered yet.
  uint32_t number = 0;
  dbf::Date date;
  uint32_t customer = 0;
  std::string priceMode;
  // The order's MWST truncated to a whole percent.
  int vatRate = 0;
  // True when the position table has at least one row under the order's key.
  bool hasPositions = false;
  double gross = 0;
  std::string anrede, titel, vorname, zuname;
  logic::BuyerData buyer;
};

// Each table is opened in its own block and closed before the next one opens. An unknown order is
// NotFound. An unknown customer is not an error: the name fields stay empty, and readBuyer is
// still asked for that customer number.
base::Result<OrderFacts> readFacts(const logic::Context& ctx, uint32_t order, bool deliveryNote) {
  OrderFacts f;
  {
    data::DBAKO ako(ctx.env, true, true);
    if (!ako.ok()) return ako.status();
    base::Status s = ako->selectTag("AUFTRAG");
    if (s.ok()) s = ako->seek(dbf::dbaseStr(order, 8), false);
    if (!s.ok()) return s;
    if (!ako->found()) return base::Status::NotFound("order " + std::to_string(order) + " does not exist");
    // Only the first character of the trimmed TYP is kept, so the "R" and "G" comparisons below
    // see one letter.
    f.typ = trimmed(ako->getString("TYP")).substr(0, 1);
    f.kind = deliveryNote ? "L" : f.typ;
    f.number = static_cast<uint32_t>(ako->getNumber(deliveryNote ? "LSNR" : "TYPNR"));
    f.date = ako->getDate(deliveryNote ? "LSDATUM" : "TYPDATUM");
    f.customer = static_cast<uint32_t>(ako->getNumber("KNDNR"));
    f.priceMode = trimmed(ako->getString("NTOBTO"));
    f.vatRate = static_cast<int>(ako->getNumber("MWST"));
    ako.close().ignoreError();  // only read
  }
  {
    data::DBAPO apo(ctx.env, true, true);
    if (!apo.ok()) return apo.status();
    if (base::Status s = apo->seek(dbf::dbaseStr(order, 8), false); !s.ok()) return s;
    f.hasPositions = apo->found();
    auto totals = logic::printedTotals(apo.table(), order, f.priceMode, f.vatRate);
    apo.close().ignoreError();
    // The table is closed before the totals' status is checked, so it is closed on both paths.
    if (!totals.ok()) return totals.status();
    f.gross = totals.value().gross;
  }
  {
    data::DBKND knd(ctx.env, true, true);
    if (!knd.ok()) return knd.status();
    if (base::Status s = knd->seek(dbf::dbaseStr(f.customer, 5), false); !s.ok()) return s;
    if (knd->found()) {
      f.anrede = trimmed(knd->getString("ANREDE"));
      f.titel = trimmed(knd->getString("TITEL"));
      f.vorname = trimmed(knd->getString("VORNAME"));
      f.zuname = trimmed(knd->getString("ZUNAME"));
    }
    knd.close().ignoreError();
  }
  auto buyer = logic::readBuyer(ctx, f.customer);
  if (!buyer.ok()) return buyer.status();
  f.buyer = buyer.value();
  return f;
}

// Only invoices ("R") and credit notes ("G") get e-invoice data; a delivery note has kind "L" and
// never does.
bool carriesEInvoice(const OrderFacts& f) { return f.kind == "R" || f.kind == "G"; }

// An unnumbered document gets the literal "{Nummer}" in its name, so a draft can show the name
// before numbering. Number 1234 gives kindName(kind) + "_1234.pdf".
std::string pdfName(const std::string& kind, uint32_t number) {
  return kindName(kind) + "_" + (number == 0 ? std::string("{Nummer}") : std::to_string(number)) + ".pdf";
}

std::string xmlName(const std::string& kind, uint32_t number) {
  return kindName(kind) + "_" + (number == 0 ? std::string("{Nummer}") : std::to_string(number)) + ".xml";
}

// Builds the placeholder values for the subject and text. It is called again after printing, so
// the number and date of a freshly numbered document appear there.
MailValues valuesOf(const logic::Context& ctx, const MailSettings& settings, const DocumentMailRequest& request,
                    const OrderFacts& f) {
  MailValues v;
  v.kind = kindName(f.kind);
  v.number = f.number == 0 ? std::string() : std::to_string(f.number);
  v.date = base::formatDate(f.date);
  v.gross = base::formatNumber(f.gross, 2, true);
  // "Anna" and "Berg" give "Anna Berg". An empty first name gives "Berg", and both empty give "".
  v.name = trimmed((f.vorname.empty() ? std::string() : f.vorname + " ") + f.zuname);
  v.salutation = salutation(f.anrede, f.titel, f.zuname);
  v.signature = settings.signature;
  v.company = request.sellerName;
  v.order = std::to_string(request.order);
  // The due date comes from the e-invoice data, and only for a numbered invoice. A failing build
  // is ignored, and the document date then stands in as the due date.
  if (f.number != 0 && f.kind == "R") {
    auto inv = logic::buildEInvoice(ctx, request.order, request.sellerName);
    if (inv.ok() && !inv.value().dueDate.empty()) v.due = base::formatDate(inv.value().dueDate);
  }
  if (v.due.empty()) v.due = v.date;
  return v;
}

// The e-invoice check before anything is numbered: the data must pass for the number to be worth
// drawing. The document's own number and date are what the numbering will give.
base::Result<std::vector<std::string>> preflight(const logic::Context& ctx, const DocumentMailRequest& request,
                                                 const OrderFacts& f, std::optional<EInvoiceFormat> format) {
  std::vector<std::string> out;
  if (!format || !carriesEInvoice(f)) return out;
  auto inv = logic::buildEInvoice(ctx, request.order, request.sellerName);
  if (!inv.ok()) return inv.status();
  logic::EInvoice e = inv.value();
  // An unnumbered document would fail checks on a missing number or date. It gets number 1 and
  // today's date because the numbering will supply real ones.
  if (e.number == 0) {
    e.number = 1;
    e.issueDate = ctx.today();
  }
  // The XRechnung formats are also checked as ZUGFeRD, because makeAttachments embeds a ZUGFeRD
  // XML in the PDF for every format but ebInterface.
  std::vector<EInvoiceFormat> formats = {*format};
  if (*format == EInvoiceFormat::kXRechnungCii || *format == EInvoiceFormat::kXRechnungUbl)
    formats.push_back(EInvoiceFormat::kZugferd);
  // Problems reported by both formats appear once, in the order first seen.
  for (EInvoiceFormat fmt : formats)
    for (const std::string& p : logic::preflightEInvoice(e, fmt))
      if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  return out;
}

// The print's output, kept instead of shown.
class CaptureOutput : public report::Output {
 public:
  // Both preview and print store the laid-out document, so it is captured whichever route the
  // report takes.
  explicit CaptureOutput(const report::TextMetrics& m) : metrics_(m) {}
  const report::TextMetrics& metrics() const override { return metrics_; }
  dbf::Status preview(void*, const report::Document& doc, const report::OutputTexts&) override {
    document = doc;
    return dbf::Status::OK();
  }
  // Reporting every printer as present keeps the final print from stopping for a printer this
  // station lacks.
  bool hasPrinter(const std::string&) const override { return true; }
  dbf::Status print(void*, const report::Document& doc, const std::string&, const report::OutputTexts&) override {
    document = doc;
    return dbf::Status::OK();
  }
  std::optional<report::Document> document;

 private:
  const report::TextMetrics& metrics_;
};

// The document through the order window's final print: numbers and posts it when it has no
// number yet. `refusal` is set when the print stopped.
struct Printed {
  // Set only when the print reached output and the capture received a document.
  std::optional<report::Document> document;
  logic::PrintResult print;
  std::string refusal;
};

// Opens the order table for writing, because the final print may number and post the order through
// it. Each non-output outcome is turned into the German text shown to the user.
base::Result<Printed> printDocument(const logic::Context& ctx, const DocumentMailRequest& request, bool complete,
                                    const report::TextMetrics& metrics) {
  data::DBAKO ako(ctx.env);
  if (!ako.ok()) return ako.status();
  base::Status s = ako->selectTag("AUFTRAG");
  if (s.ok()) s = ako->seek(dbf::dbaseStr(request.order, 8), false);
  if (!s.ok()) return s;
  if (!ako->found()) return base::Status::NotFound("order " + std::to_string(request.order) + " does not exist");
  CaptureOutput output(metrics);
  report::RpReport rpt(output);
  Printed p;
  p.print = logic::DOAUFTRAGPRINT(rpt, ctx, request.company, nullptr, ako.table(), true, complete, std::string(),
                                  request.deliveryNote);
  ako.close().ignoreError();  // the print committed the order itself
  using Outcome = logic::PrintResult::Outcome;
  using Numbering = logic::NumberingResult::Outcome;
  switch (p.print.outcome) {
    case Outcome::kOutput:
      p.document = std::move(output.document);
      if (!p.document) p.refusal = "Der Beleg konnte nicht aufbereitet werden (AUFTRAG.RPT).";
      break;
    case Outcome::kNoReport:
      p.refusal = "Der Beleg kann nicht aufbereitet werden: Die Berichtsdatei AUFTRAG.RPT fehlt oder ist fehlerhaft.";
      break;
    case Outcome::kStopped:
      // The print's own message takes precedence. Otherwise a numbering lock failure gets its own
      // text, and any other stop is taken to mean another station numbered the document meanwhile.
      if (!p.print.message.empty())
        p.refusal = p.print.message;
      else if (p.print.numbering.outcome == Numbering::kLocked)
        p.refusal = "Auftrag kann nicht gesperrt werden";
      else
        p.refusal = "Der Beleg wurde inzwischen an einem anderen Arbeitsplatz nummeriert.";
      break;
    case Outcome::kOutputFailed:
      p.refusal = p.print.message;
      break;
  }
  return p;
}

base::Result<std::string> einvoiceXml(const logic::Context& ctx, const DocumentMailRequest& request,
                                      EInvoiceFormat format) {
  EInvoiceOptions o;
  o.order = request.order;
  o.format = format;
  o.sellerName = request.sellerName;
  auto r = writeEInvoice(ctx, o);
  if (!r.ok()) return r.status();
  // Only the first problem reported by the writer is passed on, as an InvalidArgument status.
  if (!r.value().problems.empty()) return base::Status::InvalidArgument(r.value().problems.front());
  return r.value().xml;
}

// The attachments of the numbered document `doc`.
base::Result<std::vector<MailAttachment>> makeAttachments(const logic::Context& ctx, const DocumentMailRequest& request,
                                                          const OrderFacts& f, uint32_t number,
                                                          std::optional<EInvoiceFormat> format,
                                                          const report::Document& doc, report::PdfMaker& maker) {
  std::vector<MailAttachment> out;
  const std::string title = kindName(f.kind) + " " + std::to_string(number);
  const bool einvoice = format && carriesEInvoice(f);
  std::optional<std::string> facturXml;
  // ebInterface gets a plain PDF. Every other e-invoice format gets a PDF with the ZUGFeRD XML
  // embedded.
  if (einvoice && *format != EInvoiceFormat::kEbInterface) {
    auto xml = einvoiceXml(ctx, request, EInvoiceFormat::kZugferd);
    if (!xml.ok()) return xml.status();
    facturXml = xml.value();
  }
  base::Result<std::string> pdf = facturXml ? maker.facturX(doc, *facturXml, title) : maker.pdf(doc, title);
  // A build that cannot embed the XML still sends the document, and the XML beside it.
  if (!pdf.ok() && facturXml && pdf.status().code() == base::Status::Code::kNotSupported) pdf = maker.pdf(doc, title);
  if (!pdf.ok()) return pdf.status();
  out.push_back({pdfName(f.kind, number), "application/pdf", pdf.value()});
  // Every format but ZUGFeRD also gets its XML as a separate attachment. XRechnung thus sends an
  // embedded ZUGFeRD XML plus the XRechnung file, and ebInterface a plain PDF plus its XML.
  if (einvoice && *format != EInvoiceFormat::kZugferd) {
    auto xml = einvoiceXml(ctx, request, *format);
    if (!xml.ok()) return xml.status();
    // Line ends as the file `zentorctl einvoice` writes: the customer gets the same bytes.
    std::string bytes;
    for (char c : xml.value()) {
      // A bare LF becomes CRLF, and an LF already preceded by CR is left alone: "a\nb\r\nc"
      // becomes "a\r\nb\r\nc".
      if (c == '\n' && (bytes.empty() || bytes.back() != '\r')) bytes += '\r';
      bytes += c;
    }
    out.push_back({xmlName(f.kind, number), "application/xml", bytes});
  }
  return out;
}

}  // namespace

// Must produce the same names and the same choice of XML as makeAttachments, since the draft shows
// these names before any attachment exists.
std::vector<std::string> attachmentNames(const std::string& kind, uint32_t number,
                                         std::optional<EInvoiceFormat> format) {
  std::vector<std::string> out = {pdfName(kind, number)};
  const bool einvoice = format && (kind == "R" || kind == "G");
  if (einvoice && *format != EInvoiceFormat::kZugferd) out.push_back(xmlName(kind, number));
  return out;
}

// Numbers nothing and sends nothing. Attachments are built only when a maker is given, the
// document is already numbered, no problem was found and it is not a delivery note. A failed
// layout or attachment build just leaves the list empty.
base::Result<DocumentMailDraft> draftDocumentMail(const logic::Context& ctx, const MailSettings& settings,
                                                  const DocumentMailRequest& request, report::PdfMaker* maker) {
  auto facts = readFacts(ctx, request.order, request.deliveryNote);
  if (!facts.ok()) return facts.status();
  const OrderFacts& f = facts.value();
  DocumentMailDraft d;
  d.order = request.order;
  d.kind = f.kind;
  d.number = f.number;
  d.customer = f.customer;
  d.to = f.buyer.electronicAddress;
  if (settings.bccSelf) d.bcc = settings.senderAddress;
  // The format is the buyer's preferred one, and only for documents that can carry an e-invoice.
  if (carriesEInvoice(f)) d.format = f.buyer.preferred;
  const MailValues values = valuesOf(ctx, settings, request, f);
  const MailTemplate& t = settings.templateFor(f.kind);
  d.subject = expandPlaceholders(t.subject, values);
  d.text = expandPlaceholders(t.text, values);
  d.attachmentNames = attachmentNames(f.kind, f.number, d.format);
  d.problems = checkMailSettings(settings);
  if (!f.hasPositions) d.problems.push_back("Keine Positionen vorhanden");
  auto pre = preflight(ctx, request, f, d.format);
  if (!pre.ok()) return pre.status();
  for (const std::string& p : pre.value()) d.problems.push_back(p);
  auto log = logic::readMailLog(ctx, request.order);
  // A log that cannot be read leaves the history empty instead of failing the draft. Only entries
  // of the same document kind are kept.
  if (log.ok()) {
    for (const logic::MailLogEntry& e : log.value())
      if (e.typ == f.kind) d.log.push_back(e);
  }
  if (maker && f.number != 0 && d.problems.empty()) {
    auto doc = logic::layOutDocument(ctx, request.company, request.order, maker->metrics());
    if (doc.ok() && !request.deliveryNote) {
      auto att = makeAttachments(ctx, request, f, f.number, d.format, doc.value(), *maker);
      if (att.ok()) d.attachments = std::move(att).value();
    }
  }
  return d;
}

base::Result<DocumentMailResult> sendDocumentMail(const logic::Context& ctx, const MailSettings& settings,
                                                  const DocumentMailRequest& request,
                                                  const DocumentMailOptions& options, report::PdfMaker& maker) {
  DocumentMailResult r;
  auto facts = readFacts(ctx, request.order, request.deliveryNote);
  if (!facts.ok()) return facts.status();
  OrderFacts f = facts.value();
  r.kind = f.kind;
  // An EML path turns the send into writing the message to that file. The password, transport and
  // AKOMAIL checks then do not apply.
  const bool sending = options.emlPath.empty();

  // Everything that can refuse does so before the document is numbered.
  r.problems = checkMailSettings(settings);
  std::vector<std::string> bad;
  MailMessage m;
  // Invalid entries from all three lists collect in one vector, so each is reported once, with its
  // text.
  m.to = parseAddressList(options.to, &bad);
  m.cc = parseAddressList(options.cc, &bad);
  m.bcc = parseAddressList(options.bcc, &bad);
  for (const std::string& b : bad) r.problems.push_back("\"" + b + "\" ist keine E-Mail-Adresse");
  // "No recipient" is reported only when nothing invalid was entered, so an address that failed to
  // parse is not reported twice.
  if (m.to.empty() && bad.empty()) r.problems.push_back("Kein Empfänger angegeben");
  if (request.deliveryNote && f.typ != "R") r.problems.push_back("Nur Rechnungen haben einen Lieferschein");
  if (!f.hasPositions) r.problems.push_back("Keine Positionen vorhanden");
  if (sending && !settings.server.user.empty() && options.password.empty())
    r.problems.push_back(
        "Für den Mail-Server ist an diesem Arbeitsplatz kein Kennwort gespeichert (Firmendaten, Seite E-Mail)");
  if (sending && !options.transport) r.problems.push_back("Der E-Mail-Versand ist nicht verfügbar");
  auto pre = preflight(ctx, request, f, options.format);
  if (!pre.ok()) return pre.status();
  for (const std::string& p : pre.value()) r.problems.push_back(p);
  if (sending) {
    // The log must take the send, or no send happens: one that is not recorded could go twice.
    data::DBAKOMAIL log(ctx.env);
    if (!log.ok())
      r.problems.push_back("Die Tabelle AKOMAIL (E-Mail-Versand) kann nicht geöffnet werden: " +
                           log.status().toString());
    else
      log.close().ignoreError();
  }
  // Any problem returns here, before the print, so a refused mail leaves the order unnumbered.
  if (!r.problems.empty()) return r;

  // The document as the final print makes it.
  std::vector<MailAttachment> attachments;
  // Attachments made by the draft are reused only when the order still has the number the draft
  // saw. For example, draft 1234 and order 1234 skip the print, and a printing in between forces a
  // new print.
  if (f.number != 0 && f.number == options.draftNumber && !options.draftAttachments.empty()) {
    attachments = options.draftAttachments;
    r.number = f.number;
    r.date = f.date;
  } else {
    auto printed = printDocument(ctx, request, options.complete, maker.metrics());
    if (!printed.ok()) return printed.status();
    if (!printed.value().refusal.empty()) {
      r.problems.push_back(printed.value().refusal);
      r.number = printed.value().print.numbering.number;
      // A number drawn before the output failed stays: then it is a failure, not a refusal.
      if (r.number != 0 && f.number == 0) {
        r.outcome = DocumentMailResult::Outcome::kFailed;
        r.message = printed.value().refusal;
      }
      return r;
    }
    r.warning = printed.value().print.message;
    r.number = printed.value().print.numbering.number;
    r.date = printed.value().print.numbering.date;
    // The facts take the new number and date so the texts and attachment names show them.
    f.number = r.number;
    f.date = r.date;
    auto att = makeAttachments(ctx, request, f, r.number, options.format, *printed.value().document, maker);
    if (!att.ok()) {
      r.outcome = DocumentMailResult::Outcome::kFailed;
      r.message = "Die Anhänge konnten nicht erstellt werden: " + att.status().toString();
      return r;
    }
    attachments = std::move(att).value();
  }

  // The texts, now with the number.
  const MailValues values = valuesOf(ctx, settings, request, f);
  m.from = {settings.senderName, settings.senderAddress};
  if (!settings.replyTo.empty()) m.replyTo = {"", settings.replyTo};
  m.subject = expandPlaceholders(options.subject, values);
  // A line break coming from a template or placeholder value would split the subject header, so
  // each one becomes a space.
  for (char& c : m.subject)
    if (c == '\r' || c == '\n') c = ' ';
  m.text = expandPlaceholders(options.text, values);
  m.attachments = attachments;
  m.date = std::time(nullptr);
  m.messageId = newMessageId(settings.senderAddress);
  auto bytes = buildMessage(m);
  if (!bytes.ok()) {
    r.outcome = DocumentMailResult::Outcome::kFailed;
    r.message = "Die E-Mail kann nicht erstellt werden: " + bytes.status().toString();
    return r;
  }
  r.bytes = std::move(bytes).value();
  r.messageId = m.messageId;
  r.attachments = std::move(attachments);
  r.recipients = envelopeRecipients(m);

  if (!sending) {
    if (base::Status s = os::replaceFileAtomically(options.emlPath, r.bytes); !s.ok()) {
      r.outcome = DocumentMailResult::Outcome::kFailed;
      r.message = "Die Datei " + options.emlPath + " kann nicht geschrieben werden: " + s.toString();
      return r;
    }
    r.outcome = DocumentMailResult::Outcome::kWritten;
    return r;
  }

  logic::MailLogEntry entry;
  entry.auftrag = request.order;
  entry.typ = f.kind;
  entry.number = r.number;
  std::string list;
  for (const std::string& a : r.recipients) list += (list.empty() ? "" : ", ") + a;
  entry.recipients = list;
  entry.messageId = r.messageId;
  auto recno = logic::startMailLog(ctx, entry);
  // The entry is written before the transport is called. If it cannot be written, nothing is sent,
  // so an unrecorded mail cannot go out twice.
  if (!recno.ok()) {
    r.outcome = DocumentMailResult::Outcome::kFailed;
    r.message = "Die E-Mail wurde nicht gesendet: Der Versand kann nicht in AKOMAIL vermerkt werden (" +
                recno.status().toString() + ")";
    return r;
  }
  mail::SmtpServer server = settings.server;
  // The password comes from the station's options; the shared settings do not supply it.
  server.password = options.password;
  r.send = options.transport->send(server, {settings.senderAddress, r.recipients}, r.bytes, options.progress);
  if (r.send.ok()) {
    r.outcome = DocumentMailResult::Outcome::kSent;
    // The mail has already gone at this point. A failure to record that becomes a warning, so the
    // caller does not send it again.
    if (base::Status s = logic::finishMailLog(ctx, recno.value(), logic::MailStatus::kSent, ""); !s.ok())
      r.warning += (r.warning.empty() ? "" : "\n") +
                   std::string("Die E-Mail wurde gesendet, aber der Versand konnte nicht vermerkt werden: ") +
                   s.toString();
    return r;
  }
  r.outcome = DocumentMailResult::Outcome::kFailed;
  r.message = mailFailureMessage(server, r.send);
  // The failure text is recorded as far as possible; a failing record does not change the result.
  logic::finishMailLog(ctx, recno.value(), logic::MailStatus::kFailed, r.message).ignoreError();
  return r;
}

// An empty or reversed range returns an empty result. The open kind walks AUFTRAG numbers and
// keeps unnumbered orders; the other kinds walk TYPNR and keep numbered ones. Deleted orders are
// skipped.
base::Result<BatchMailResult> sendBatchMail(const logic::Context& ctx, const MailSettings& settings,
                                            const DocumentMailRequest& common, const BatchMailOptions& options,
                                            report::PdfMaker& pdf) {
  BatchMailResult out;
  if (options.to < options.from || options.to == 0) return out;
  const bool open = options.kind == logic::BatchKind::kOpen;
  // The orders first, read in one pass: sending numbers documents and would move them in TYPNR.
  std::vector<uint32_t> orders;
  {
    data::DBAKO ako(ctx.env, true, true);
    if (!ako.ok()) return ako.status();
    base::Status s = ako->selectTag(open ? "AUFTRAG" : "TYPNR");
    if (s.ok()) s = ako->seek(dbf::dbaseStr(options.from, 8), true);
    const char* key = open ? "AUFTRAG" : "TYPNR";
    // With the open kind, from 100 to 105 walks orders 100 to 105 and keeps those whose TYPNR is
    // 0.
    while (s.ok() && !ako->eof() && ako->getNumber(key) <= options.to) {
      const bool numbered = ako->getNumber("TYPNR") != 0;
      if (!ako->deleted() && numbered != open) orders.push_back(static_cast<uint32_t>(ako->getNumber("AUFTRAG")));
      s = ako->skip(1);
    }
    ako.close().ignoreError();
    if (!s.ok()) return s;
  }
  for (uint32_t order : orders) {
    // The caller's callback can stop the batch before any order; orders already handled keep their
    // results.
    if (options.next && !options.next(order)) {
      out.stopped = true;
      break;
    }
    DocumentMailRequest request = common;
    request.order = order;
    request.deliveryNote = false;
    // The draft is made without a PDF maker, so it only supplies addresses, texts, format and
    // problems. Its error status aborts the whole batch.
    auto draft = draftDocumentMail(ctx, settings, request, nullptr);
    if (!draft.ok()) return draft.status();
    const DocumentMailDraft& d = draft.value();
    BatchMailItem item;
    item.order = order;
    item.number = d.number;
    // Orders without positions are listed apart and get no item.
    if (std::find(d.problems.begin(), d.problems.end(), "Keine Positionen vorhanden") != d.problems.end()) {
      out.withoutPositions.push_back(order);
      continue;
    }
    // An order whose customer has no e-mail address is recorded as kNoAddress, which the summary
    // reports as printed instead.
    if (d.to.empty()) {
      item.outcome = BatchMailItem::Outcome::kNoAddress;
      out.items.push_back(item);
      continue;
    }
    DocumentMailOptions o;
    o.to = d.to;
    o.cc = d.cc;
    o.bcc = d.bcc;
    o.subject = d.subject;
    o.text = d.text;
    o.format = d.format;
    o.password = options.password;
    o.transport = options.transport;
    auto r = sendDocumentMail(ctx, settings, request, o, pdf);
    if (!r.ok()) return r.status();
    item.number = r.value().number;
    switch (r.value().outcome) {
      case DocumentMailResult::Outcome::kSent:
      // A message written to a file counts as sent in the batch.
      case DocumentMailResult::Outcome::kWritten:
        item.outcome = BatchMailItem::Outcome::kSent;
        break;
      case DocumentMailResult::Outcome::kRefused:
        item.outcome = BatchMailItem::Outcome::kRefused;
        for (const std::string& p : r.value().problems) item.text += (item.text.empty() ? "" : "; ") + p;
        break;
      case DocumentMailResult::Outcome::kFailed:
        item.outcome = BatchMailItem::Outcome::kFailed;
        item.text = r.value().message;
        break;
    }
    out.items.push_back(item);
  }
  return out;
}

// Counts the sent items and lists the others. For example, one sent item reads "1 Beleg wurde per
// E-Mail gesendet.", while two read "2 Belege wurden …".
std::string batchMailSummary(const BatchMailResult& result) {
  size_t sent = 0;
  std::string problems, printed;
  for (const BatchMailItem& i : result.items) {
    switch (i.outcome) {
      case BatchMailItem::Outcome::kSent:
        ++sent;
        break;
      case BatchMailItem::Outcome::kNoAddress:
        printed += (printed.empty() ? "" : ", ") + std::to_string(i.order);
        break;
      case BatchMailItem::Outcome::kRefused:
      case BatchMailItem::Outcome::kFailed:
        problems += "\nAuftrag " + std::to_string(i.order) + ": " + i.text;
        break;
    }
  }
  std::string out = std::to_string(sent) + (sent == 1 ? " Beleg wurde" : " Belege wurden") + " per E-Mail gesendet.";
  if (!printed.empty()) out += "\nOhne E-Mail-Adresse, daher gedruckt: Aufträge " + printed;
  if (!problems.empty()) out += "\nNicht gesendet:" + problems;
  if (result.stopped) out += "\nDer Lauf wurde abgebrochen.";
  return out;
}

// Sends a short mail from the configured sender to itself, naming the host, effective port and
// security in the text. It returns the first settings problem, a build error, or
// mailFailureMessage's text for the send outcome.
std::string sendTestMail(const MailSettings& settings, const std::string& password, mail::MailTransport& transport,
                         const std::string& companyName) {
  std::vector<std::string> problems = checkMailSettings(settings);
  if (!problems.empty()) return problems.front();
  MailMessage m;
  m.from = {settings.senderName, settings.senderAddress};
  m.to = {{settings.senderName, settings.senderAddress}};
  m.subject = "Test-E-Mail von Lumo-Zentor (" + companyName + ")";
  m.text = "Diese E-Mail wurde zum Test der Einstellungen gesendet.\nServer: " + settings.server.host + ", Port " +
           std::to_string(mail::effectivePort(settings.server)) + ", " + securityName(settings.server.security) + "\n";
  m.date = std::time(nullptr);
  m.messageId = newMessageId(settings.senderAddress);
  auto bytes = buildMessage(m);
  if (!bytes.ok()) return "Die Test-E-Mail kann nicht erstellt werden: " + bytes.status().toString();
  mail::SmtpServer server = settings.server;
  server.password = password;
  const mail::SendOutcome o =
      transport.send(server, {settings.senderAddress, {settings.senderAddress}}, bytes.value(), {});
  return mailFailureMessage(server, o);
}

}  // namespace zentor::exports
