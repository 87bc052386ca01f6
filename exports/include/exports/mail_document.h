// An order's document by e-mail: the order window's "E-Mail...", batch sending and
// `zentorctl mail` run these functions.
//
// The document is the printed one (DOAUFTRAGPRINT through AUFTRAG.RPT). A document without a
// number is numbered and posted on its first send by the very final print of the order window, so
// a sent invoice is never unnumbered; a send that fails afterwards leaves it numbered and posted,
// and it can be sent again. The attachments follow the customer's e-invoice format: a plain PDF
// without one, the ZUGFeRD PDF for ZUGFeRD, the ZUGFeRD PDF and the XRechnung XML for XRechnung,
// the PDF and the ebInterface XML for ebInterface (invoices and credit notes only).
// Every send is logged in AKOMAIL before the message leaves and completed after.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "exports/mail_message.h"
#include "exports/mail_settings.h"
#include "logic/batch_print.h"
#include "logic/context.h"
#include "logic/einvoice_data.h"
#include "logic/mail_log.h"
#include "logic/print.h"
#include "mail/smtp.h"
#include "report/pdf_maker.h"

namespace zentor::exports {

struct DocumentMailRequest {
  uint32_t order = 0;
  bool deliveryNote = false;  // the invoice's delivery note instead of its own document
  std::string sellerName;     // the company's name (the registry's)
  logic::CompanyValues company;
};

// What the dialog shows before sending.
struct DocumentMailDraft {
  uint32_t order = 0;
  std::string kind;     // "R", "G", "A" or "L"
  uint32_t number = 0;  // 0: numbered when it is sent
  uint32_t customer = 0;
  std::string to;  // the customer's e-invoice address, or empty
  std::string cc;
  std::string bcc;  // the sender's own address when the settings ask for it
  std::string subject;
  std::string text;
  std::optional<logic::EInvoiceFormat> format;  // the customer's; nothing for quotations and delivery notes
  // The attachments' names; with a number, also their bytes (`attachments`), which are then sent
  // as shown.
  std::vector<std::string> attachmentNames;
  std::vector<MailAttachment> attachments;
  std::vector<logic::MailLogEntry> log;  // earlier sends of the document
  // Why it cannot be sent, each a German sentence: settings missing, no positions, the e-invoice
  // data incomplete. Empty: "Senden" may be offered.
  std::vector<std::string> problems;
};

// The draft of the order's message. `pdf` may be null (no attachment bytes then). Errors: a
// table that cannot be read, an order that does not exist.
base::Result<DocumentMailDraft> draftDocumentMail(const logic::Context& ctx, const MailSettings& settings,
                                                  const DocumentMailRequest& request, report::PdfMaker* pdf);

// The attachments' names of a document of `kind` with `number` in `format`.
std::vector<std::string> attachmentNames(const std::string& kind, uint32_t number,
                                         std::optional<logic::EInvoiceFormat> format);

struct DocumentMailOptions {
  std::string to, cc, bcc;  // address lists as typed (see parseAddressList)
  std::string subject, text;
  std::optional<logic::EInvoiceFormat> format;
  bool complete = false;  // "Komplett?", handed to the report
  std::string password;
  mail::MailTransport* transport = nullptr;  // null: nothing is sent (with `emlPath`)
  std::string emlPath;                       // non-empty: the message is written there instead
  mail::SendProgress progress;
  // Attachments of the draft (numbered documents): sent as they are when the document still has
  // that number.
  uint32_t draftNumber = 0;
  std::vector<MailAttachment> draftAttachments;
};

struct DocumentMailResult {
  enum class Outcome {
    kSent,     // the server took the message; logged as sent
    kWritten,  // --eml: the message is in the file
    kRefused,  // nothing numbered, written or sent: see `problems`
    kFailed,   // the send failed (see `message`); the document keeps a number it received
  };
  Outcome outcome = Outcome::kRefused;
  std::vector<std::string> problems;  // German, for kRefused
  std::string message;                // German, for kFailed
  std::string warning;                // German: sent, but the posting broke off (as the print says)
  uint32_t number = 0;
  dbf::Date date;
  std::string kind;
  std::string messageId;
  std::string bytes;  // the message as sent or written
  std::vector<MailAttachment> attachments;
  std::vector<std::string> recipients;
  mail::SendOutcome send;
};

// Numbers the document when it has no number yet (the final print's numbering and posting), makes
// the attachments, builds the message and sends or writes it. Checks first, before anything is
// numbered: the settings, the addresses, the order's positions, the e-invoice data and the log
// table. An error is a table that cannot be read at all.
base::Result<DocumentMailResult> sendDocumentMail(const logic::Context& ctx, const MailSettings& settings,
                                                  const DocumentMailRequest& request,
                                                  const DocumentMailOptions& options, report::PdfMaker& pdf);

// Batch printing's "send instead of print": every document of a range to its customer.
struct BatchMailOptions {
  logic::BatchKind kind = logic::BatchKind::kOpen;  // open orders by AUFTRAG (numbered when sent) or
                                                    // numbered documents by TYPNR
  uint32_t from = 0, to = 0;
  std::string password;
  mail::MailTransport* transport = nullptr;
  // Called before each order; false stops the run before it.
  std::function<bool(uint32_t order)> next;
};

struct BatchMailItem {
  enum class Outcome {
    kSent,
    kNoAddress,  // the customer has no e-mail address: to be printed instead
    kRefused,    // not sent, nothing numbered (see `text`)
    kFailed,     // not sent; a number it received stays (see `text`)
  };
  uint32_t order = 0;
  Outcome outcome = Outcome::kSent;
  uint32_t number = 0;
  std::string text;  // German: the problems or the failure
};

struct BatchMailResult {
  std::vector<BatchMailItem> items;        // in the order of the run
  std::vector<uint32_t> withoutPositions;  // left out, as batch printing leaves them out
  bool stopped = false;
};

// Sends each document of the range as the order window's dialog would with its proposals (the
// customer's address and format, the templates). Errors: AKO cannot be read.
base::Result<BatchMailResult> sendBatchMail(const logic::Context& ctx, const MailSettings& settings,
                                            const DocumentMailRequest& common, const BatchMailOptions& options,
                                            report::PdfMaker& pdf);

// The German summary of a run for the dialog: how many were sent, which failed and why, which were
// printed for want of an address.
std::string batchMailSummary(const BatchMailResult& result);

// A test message to the sender ("Test senden" of the company data window): the German failure, or
// empty when the server took it.
std::string sendTestMail(const MailSettings& settings, const std::string& password, mail::MailTransport& transport,
                         const std::string& companyName);

}  // namespace zentor::exports
