// zentorctl mail: an order's document by e-mail, through the same functions as the order window's
// "E-Mail..."; --eml writes the message into a file instead. mail-password stores the mail
// server's password of this workstation user; mail-log lists what was sent.

#include <iostream>
#include <string>

#include "base/format.h"
#include "company_ctx.h"
#include "exports/mail_document.h"
#include "exports/mail_settings.h"
#include "logic/einvoice_data.h"
#include "logic/mail_log.h"
#include "mail/smtp.h"
#include "os/user_secrets.h"
#ifdef ZENTOR_WITH_REPORTS
#include "headless_gui.h"
#include "report/qt/pdf_maker.h"
#endif

namespace zentor::cli {
namespace {

// All diagnostics go to standard error with the program prefix, keeping standard output for
// results that scripts read.
void writeMessage(const Invocation& inv, const std::string& message) { inv.err << "zentorctl: " << message << '\n'; }

#ifdef ZENTOR_WITH_REPORTS

int runMail(const Invocation& inv) {
  const auto order = parseOrderNumber(inv.args.positional[0]);
  if (!order) return inv.fail("ORDER must be an order number of 1 to 8 digits");
  // The optional is nested to hold three states. An empty outer value means --format was not
  // given, and the draft's format is used later. An empty inner value means "none", which
  // explicitly asks for no e-invoice.
  std::optional<std::optional<logic::EInvoiceFormat>> format;
  if (const auto f = inv.args.value("format")) {
    if (*f == "none") {
      format = std::optional<logic::EInvoiceFormat>();
    } else if (auto parsed = logic::formatFromName(*f)) {
      format = parsed;
    } else {
      return inv.fail("--format is none, xrechnung-cii, xrechnung-ubl, zugferd or ebinterface, not '" + *f + "'");
    }
  }
  HeadlessGui gui;  // the PDF's fonts are measured and painted by Qt
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "mail", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  // The mail settings come from the company's INI file. Sending, the password lookup and the test
  // mail all depend on them.
  const exports::MailSettings settings = exports::readMailSettings(*ctx.ini);

  exports::DocumentMailRequest request;
  request.order = *order;
  request.deliveryNote = inv.args.has("delivery-note");
  request.sellerName = company->entry().cFirma;
  request.company = {company->globals().gnMandant, company->globals().gnFirma};
  report::qt::QtPdfMaker maker;
  // The draft supplies the defaults for recipients, subject, text and format. The options below
  // override only what the command line gives.
  auto draft = exports::draftDocumentMail(ctx, settings, request, nullptr);
  if (!draft.ok()) return inv.fail("order " + std::to_string(*order) + ": " + draft.status().toString());

  exports::DocumentMailOptions options;
  options.to = inv.args.value("to").value_or(draft.value().to);
  options.cc = inv.args.value("cc").value_or(draft.value().cc);
  options.bcc = inv.args.value("bcc").value_or(draft.value().bcc);
  options.subject = draft.value().subject;
  options.text = draft.value().text;
  // Example: without --format the draft's format is taken; with --format none, format holds an
  // empty inner value and no e-invoice format is used.
  options.format = format ? *format : draft.value().format;
  options.emlPath = inv.args.value("eml").value_or("");
  std::unique_ptr<mail::MailTransport> transport;
  // The password and the SMTP transport are needed only for real sending, so --eml works without a
  // stored password. options holds a raw pointer, and transport owns the connection until
  // sendDocumentMail returns.
  if (options.emlPath.empty()) {
    auto password = exports::mailPassword(ctx.env.dataDir, settings);
    if (!password.ok()) return inv.fail("the mail password cannot be read: " + password.status().toString());
    options.password = password.value();
    transport = mail::newSmtpTransport();
    options.transport = transport.get();
  }
  auto r = exports::sendDocumentMail(ctx, settings, request, options, maker);
  if (!r.ok()) return inv.fail("order " + std::to_string(*order) + ": " + r.status().toString());
  using Outcome = exports::DocumentMailResult::Outcome;
  switch (r.value().outcome) {
    // A refused mail lists each problem on standard output, prefixed with the order, and ends with
    // kExitProblems.
    case Outcome::kRefused:
      for (const std::string& p : r.value().problems) inv.out << "Auftrag " << *order << ": " << p << '\n';
      writeMessage(inv, "order " + std::to_string(*order) + " not sent");
      return kExitProblems;
    case Outcome::kFailed:
      writeMessage(inv, r.value().message);
      // A non-zero number means the document was already numbered before sending failed, so a
      // retry uses the same number.
      if (r.value().number != 0)
        inv.err << "zentorctl: the document keeps its number " << r.value().number << "; it can be sent again\n";
      return kExitFailure;
    case Outcome::kWritten:
    case Outcome::kSent:
      break;
  }
  // Both kWritten and kSent reach this point. The first output line is the document number and its
  // date, for scripts to read.
  inv.out << r.value().number << ' ' << base::formatDate(r.value().date) << '\n';
  for (const exports::MailAttachment& a : r.value().attachments)
    inv.out << "attachment: " << a.fileName << " (" << a.bytes.size() << " bytes)\n";
  if (r.value().outcome == Outcome::kWritten) {
    inv.out << "written: " << options.emlPath << '\n';
  } else {
    inv.out << "sent to";
    for (const std::string& a : r.value().recipients) inv.out << ' ' << a;
    inv.out << "\nmessage id: " << r.value().messageId << '\n';
  }
  // A warning after a successful send or write still makes the exit status kExitProblems, even
  // though the message went out.
  if (!r.value().warning.empty()) {
    writeMessage(inv, r.value().warning);
    return kExitProblems;
  }
  return kExitOk;
}

#else

int runMail(const Invocation& inv) {
  return inv.fail("this zentorctl was built without the report renderer (configure with -DZENTOR_GUI=ON)");
}

#endif

// The password comes on standard input (one line), never on the command line where other users
// of the machine could read it in the process list.
int runMailPassword(const Invocation& inv) {
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "mail-password", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  const exports::MailSettings settings = exports::readMailSettings(*ctx.ini);
  std::string password;
  if (!inv.args.has("clear")) {
    // Only the first line of standard input is read.
    std::getline(std::cin, password);
    // A trailing carriage return from CRLF input is stripped, so "geheim\r" is stored as "geheim".
    // A line holding only a carriage return ends up empty and fails.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) return inv.fail("no password on standard input (use --clear to remove it)");
  }
  // With --clear, password stays empty and is passed on as it is; the output line below then says
  // "removed".
  if (base::Status s = exports::storeMailPassword(ctx.env.dataDir, settings, password); !s.ok())
    return inv.fail("cannot store the password: " + s.toString());
  inv.out << (password.empty() ? "removed: " : "stored: ")
          << os::userSecretPath(exports::passwordKey(ctx.env.dataDir, settings)) << '\n';
  return kExitOk;
}

int runMailTest(const Invocation& inv) {
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "mail-test", &company); s != kExitOk) return s;
  const logic::Context& ctx = company->context();
  const exports::MailSettings settings = exports::readMailSettings(*ctx.ini);
  auto password = exports::mailPassword(ctx.env.dataDir, settings);
  if (!password.ok()) return inv.fail("the mail password cannot be read: " + password.status().toString());
  auto transport = mail::newSmtpTransport();
  // sendTestMail reports success with an empty string; any other text is the failure shown to the
  // user.
  const std::string failure = exports::sendTestMail(settings, password.value(), *transport, company->entry().cFirma);
  if (!failure.empty()) {
    writeMessage(inv, failure);
    return kExitFailure;
  }
  inv.out << "sent to " << settings.senderAddress << '\n';
  return kExitOk;
}

// kUnderWay, and any value outside the enum, prints as "unknown".
const char* statusText(logic::MailStatus s) {
  switch (s) {
    case logic::MailStatus::kSent:
      return "sent";
    case logic::MailStatus::kFailed:
      return "failed";
    case logic::MailStatus::kUnderWay:
      break;
  }
  return "unknown";
}

int runMailLog(const Invocation& inv) {
  // order stays 0 when no ORDER is given, and 0 is passed to readMailLog as it is.
  uint32_t order = 0;
  if (!inv.args.positional.empty()) {
    const auto n = parseOrderNumber(inv.args.positional[0]);
    if (!n) return inv.fail("ORDER must be an order number of 1 to 8 digits");
    order = *n;
  }
  std::unique_ptr<CompanySession> company;
  if (int s = openCompany(inv, "mail-log", &company); s != kExitOk) return s;
  auto log = logic::readMailLog(company->context(), order);
  if (!log.ok()) return inv.fail("cannot read AKOMAIL: " + log.status().toString());
  // Each entry is one tab-separated line, with date and time in one field separated by a space.
  // The error column is appended only when there is an error text, so the number of columns
  // varies.
  for (const logic::MailLogEntry& e : log.value()) {
    inv.out << e.auftrag << '\t' << e.typ << '\t' << e.number << '\t' << base::formatDate(e.date) << ' ' << e.time
            << '\t' << statusText(e.status) << '\t' << e.recipients << '\t' << e.messageId;
    if (!e.error.empty()) inv.out << '\t' << e.error;
    inv.out << '\n';
  }
  return kExitOk;
}

}  // namespace

std::vector<Command> mailCommands() {
  return {
      {"mail",
       "ORDER",
       "sends the order's document by e-mail as the order window does (a document without a number is numbered "
       "and posted first); --eml writes the message into a file instead",
       1,
       1,
       {{"to", "ADDR", "the recipients (\",\" between several); default: the customer's e-invoice address"},
        {"cc", "ADDR", "copies"},
        {"bcc", "ADDR", "blind copies; default: the sender when the settings ask for it"},
        {"format", "FORMAT", "none, xrechnung-cii, xrechnung-ubl, zugferd or ebinterface; default: the customer's"},
        {"delivery-note", "", "the invoice's delivery note instead"},
        {"eml", "FILE", "write the message into FILE instead of sending it"},
        yesOption()},
       runMail},
      {"mail-password",
       "",
       "stores the mail server's password for this workstation user (read from standard input)",
       0,
       0,
       {{"clear", "", "remove the stored password"}, yesOption()},
       runMailPassword},
      {"mail-test", "", "sends a test message to the sender address", 0, 0, {yesOption()}, runMailTest},
      {"mail-log", "[ORDER]", "lists the documents sent by e-mail (of one order)", 0, 1, {yesOption()}, runMailLog},
  };
}

}  // namespace zentor::cli
