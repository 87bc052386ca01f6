// An order's document by e-mail, end to end against a real SMTP server (aiosmtpd on 127.0.0.1):
// the first send numbers and posts the invoice exactly as the final print does, the message that
// arrives carries the texts and the attachments byte for byte, every send is logged, and each way
// a send fails leaves the document numbered, nothing logged as sent, and a resend possible.
#include "exports/mail_document.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/tables.h"
#include "dbf/expr.h"
#include "exports/einvoice.h"
#include "logic/einvoice_data.h"
#include "os/files.h"
#include "os/inifile.h"
#include "report/textmetrics.h"
#include "support/einvoice_orders.h"
#include "testkit/files.h"
#include "testkit/smtp_server.h"

namespace zentor::exports {
namespace {

using dbf::Value;
using logic::EInvoiceFormat;
using logic::testing::addRecord;
using logic::testing::Company;
using testkit::SmtpTestServer;

constexpr uint32_t kOrder = 501;
// SetUp registers this customer as a buyer with an e-mail address, a Leitweg-ID and the XRechnung
// CII format; the refusal test later blanks that ID to force a refusal.
constexpr uint32_t kAuthority = 10234;  // with a Leitweg-ID

// PDF bytes that say what they were made of, so the test knows what must arrive.
class FakePdf : public report::PdfMaker {
 public:
  // Hands back the member, so every caller sees the same metrics object for as long as the FakePdf
  // lives.
  const report::TextMetrics& metrics() const override { return metrics_; }
  // Puts the title and page count into the bytes, then ends with non-ASCII bytes including a NUL
  // and 0xff, so a byte-for-byte comparison at the receiving end shows the attachment was carried
  // as binary.
  base::Result<std::string> pdf(const report::Document& doc, const std::string& title) override {
    return "%PDF-1.4 plain " + title + " pages=" + std::to_string(doc.pages.size()) + "\n\xe2\x82\xac\x00\xff";
  }
  // Puts the XML after a header line, so the test can check that the PDF starts with "%PDF-1.7
  // facturx" plus its title and that the e-invoice data went into it.
  base::Result<std::string> facturX(const report::Document& doc, const std::string& xml,
                                    const std::string& title) override {
    return "%PDF-1.7 facturx " + title + " pages=" + std::to_string(doc.pages.size()) + "\n" + xml;
  }

 private:
  report::FixedTextMetrics metrics_;
};

// One company per test with seller data, customers, the order report, article 7 and the open order
// kOrder; tests change settings_ and request_ and send through the transport made here.
class DocumentMail : public ::testing::Test {
 protected:
  // The customer, article, order and buyer have to exist before any draft, because drafting reads
  // them to pick recipient, texts and attachments.
  void SetUp() override {
    testing::writeSellerData(c_);
    testing::addCustomers(c_);
    std::filesystem::copy_file(std::string(ZENTOR_SOURCE_DIR) + "/reports/AUFTRAG.RPT",
                               c_.install.programDir + "AUFTRAG.RPT");
    {
      data::DBKND knd(c_.ctx.env);
      // Customer 11, keyed as a five-wide dBASE string: seek, lock, put and commit, then unlock; a
      // failed unlock is ignored, and later readers see the committed salutation "Herrn".
      ASSERT_TRUE(knd->seek(dbf::dbaseStr(11, 5), false).ok() && knd->found());
      ASSERT_TRUE(knd->lock());
      ASSERT_TRUE(knd->put("ANREDE", Value("Herrn")).ok() && knd->commit().ok());
      knd->unlock().ignoreError();
      data::DBART art(c_.ctx.env);
      // Article 7 at 9.99 is the article that addOpenOrder puts on every position.
      addRecord(art.table(), {{"ARTNR", Value(7)}, {"TXT", "Schraube"}, {"EINHEIT", "Stk"}, {"VKP", Value(9.99)}});
    }
    // An invoice ("R") for the buyer with a Leitweg-ID, so its draft carries both a PDF and an XML
    // attachment.
    addOpenOrder(kOrder, kAuthority, "R");
    ASSERT_TRUE(logic::writeBuyer(
                    c_.ctx, {kAuthority, "rechnung@stadt.example", "04011000-12345-03", EInvoiceFormat::kXRechnungCii})
                    .ok());
    // Only host and user are fixed here; port, CA file and timeouts depend on the server each test
    // starts and are filled in by optionsFor, and the password travels in the send options.
    settings_.server.host = "127.0.0.1";
    settings_.server.user = SmtpTestServer::Options().user;
    settings_.senderAddress = "buchhaltung@mueller-soehne.example";
    settings_.senderName = "Müller & Söhne GmbH";
    settings_.signature = "Eva Müller\nMüller & Söhne GmbH";
    // Every mail kind gets its default template, which is where subjects such as "Rechnung
    // {Nummer} vom {Datum}" and the body texts come from.
    for (size_t i = 0; i < std::size(kMailKinds); ++i) settings_.templates[i] = defaultTemplate(kMailKinds[i]);
    request_.order = kOrder;
    request_.sellerName = "Müller & Söhne GmbH";
    request_.company = {1, 1};
  }

  // Header at 19 % tax dated 1 March 2025 and one position of 3 × article 7 at 9.99, so an invoice
  // totals 29.97 net and 35.66 gross (29.97 × 1.19 = 35.6643).
  void addOpenOrder(uint32_t auftrag, uint32_t kndnr, const char* typ) {
    data::DBAKO ako(c_.ctx.env);
    data::DBAPO apo(c_.ctx.env);
    addRecord(ako.table(), {{"AUFTRAG", Value(auftrag)},
                            {"KNDNR", Value(kndnr)},
                            {"TYP", typ},
                            {"NTOBTO", "N"},
                            {"MWST", Value(19)},
                            {"BEDATUM", Value(dbf::Date::fromYmd(2025, 3, 1))}});
    addRecord(apo.table(), {{"AUFTRAG", Value(auftrag)},
                            {"ARTNR", Value(7)},
                            {"MENGE", Value(3.0)},
                            {"EINHEIT", "Stk"},
                            {"TXT", "Schraube"},
                            {"VKP", Value(9.99)},
                            {"SORT", Value(1)}});
  }

  // Returns the document number stored with the order; 0 means it has not been numbered yet, which
  // is how the tests tell "numbered" from "refused before numbering".
  uint32_t typnr(uint32_t auftrag) {
    data::DBAKO ako(c_.ctx.env, true, true);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a missing order is reported and the read still goes ahead.
    EXPECT_TRUE(ako->seek(dbf::dbaseStr(auftrag, 8), false).ok() && ako->found());
    return static_cast<uint32_t>(ako->getNumber("TYPNR"));
  }

  // Counts postings as the undeleted records of the "2025" table; when that table cannot be opened
  // the count is 0.
  size_t postings() {
    data::DBUMS ums(c_.ctx.env, true, true, nullptr, 0, "2025");
    if (!ums.ok()) return 0;
    size_t n = 0;
    EXPECT_TRUE(ums->eval([&](dbf::Table& t) {
                     if (!t.deleted()) ++n;
                     return true;
                   })
                    .ok());
    return n;
  }

  // Writes the server's port, CA file and five-second timeouts into the fixture's settings_, where
  // they stay for later sends, and copies the draft's recipients, texts and format into fresh
  // options; call it again for each new server.
  DocumentMailOptions optionsFor(const DocumentMailDraft& d, const SmtpTestServer& server) {
    settings_.server.port = server.port();
    settings_.server.caFile = server.caFile();
    settings_.server.connectTimeoutSeconds = 5;
    settings_.server.stallSeconds = 5;
    DocumentMailOptions o;
    o.to = d.to;
    o.cc = d.cc;
    o.bcc = d.bcc;
    o.subject = d.subject;
    o.text = d.text;
    o.format = d.format;
    o.password = SmtpTestServer::Options().password;
    // Every send built here goes through the one real SMTP transport the fixture owns.
    o.transport = transport_.get();
    return o;
  }

  Company c_;
  MailSettings settings_;
  DocumentMailRequest request_;
  FakePdf pdf_;
  // Created once per test; options only borrow it through a raw pointer, so it must outlive every
  // send.
  std::unique_ptr<mail::MailTransport> transport_ = mail::newSmtpTransport();
};

// Declares the server in the caller's scope so it lives to the end of the test; when it cannot
// start, GTEST_SKIP returns from the test with the server's reason.
#define START(server, ...)                                     \
  SmtpTestServer server(SmtpTestServer::Options{__VA_ARGS__}); \
  if (!server.running()) GTEST_SKIP() << server.why()

TEST_F(DocumentMail, TheFirstSendNumbersAndPostsAndWhatArrivesIsWhatTheProgramMakes) {
  START(server, SmtpTestServer::Mode::kStartTls);
  // With bccSelf set, the draft adds the sender's own address as Bcc, which the checks below
  // require.
  settings_.bccSelf = true;
  // A first draft cannot know the number yet: it shows the placeholders and only the names of the
  // attachments, and builds no attachment bytes.
  auto draft = draftDocumentMail(c_.ctx, settings_, request_, &pdf_);
  ASSERT_TRUE(draft.ok()) << draft.status().toString();
  const DocumentMailDraft& d = draft.value();
  EXPECT_TRUE(d.problems.empty()) << d.problems.front();
  EXPECT_EQ(d.number, 0u);
  EXPECT_EQ(d.to, "rechnung@stadt.example");
  EXPECT_EQ(d.bcc, "buchhaltung@mueller-soehne.example");
  EXPECT_EQ(d.subject, "Rechnung {Nummer} vom {Datum}");  // the number comes with the send
  EXPECT_EQ(d.attachmentNames, (std::vector<std::string>{"Rechnung_{Nummer}.pdf", "Rechnung_{Nummer}.xml"}));
  EXPECT_TRUE(d.attachments.empty());

  DocumentMailOptions o = optionsFor(d, server);
  // A display name with an umlaut in Cc must arrive unchanged in the header, while the envelope
  // and the log list only the bare address.
  o.cc = "Kämmerei <kaemmerei@stadt.example>";
  size_t progressCalls = 0;
  // The callback counts its calls and always returns true, so the send is never cancelled by it.
  o.progress = [&](size_t, size_t) { return ++progressCalls > 0; };
  auto sent = sendDocumentMail(c_.ctx, settings_, request_, o, pdf_);
  ASSERT_TRUE(sent.ok()) << sent.status().toString();
  const DocumentMailResult& r = sent.value();
  ASSERT_EQ(r.outcome, DocumentMailResult::Outcome::kSent) << r.message << (r.problems.empty() ? "" : r.problems[0]);
  EXPECT_GT(progressCalls, 0u);

  // Numbered and posted as the final print does it.
  ASSERT_NE(r.number, 0u);
  // The send has to leave the same traces as the final print: the number stored on the order and
  // exactly one posting.
  EXPECT_EQ(typnr(kOrder), r.number);
  EXPECT_EQ(postings(), 1u);
  const std::string n = std::to_string(r.number);

  // The test server keeps every message it accepts as a file, so the count of files is the count
  // of delivered messages.
  const auto files = server.messageFiles();
  ASSERT_EQ(files.size(), 1u);
  const testkit::ReceivedMail got = testkit::readMail(files[0]);
  ASSERT_TRUE(got.error.empty()) << got.error;
  EXPECT_EQ(got.headers.at("subject"), "Rechnung " + n + " vom 15.03.2025");
  EXPECT_EQ(got.headers.at("from"), "Müller & Söhne GmbH <buchhaltung@mueller-soehne.example>");
  EXPECT_EQ(got.headers.at("to"), "rechnung@stadt.example");
  EXPECT_EQ(got.headers.at("cc"), "Kämmerei <kaemmerei@stadt.example>");
  // Bcc never appears in the headers; the server's envelope list shows the recipients in To, Cc,
  // Bcc order instead.
  EXPECT_EQ(got.headers.count("bcc"), 0u);
  EXPECT_EQ(got.headers.at("x-envelope-to"),
            "rechnung@stadt.example,kaemmerei@stadt.example,buchhaltung@mueller-soehne.example");
  EXPECT_EQ(got.headers.at("message-id"), "<" + r.messageId + ">");
  // The template filled in: number, date, the gross total 35,66 from the order's one position, a
  // due date 30 days after the document date, then the signature from settings_.
  EXPECT_EQ(got.headers.at("text"), "Sehr geehrte Damen und Herren,\n\nanbei erhalten Sie unsere Rechnung " + n +
                                        " vom 15.03.2025 über 35,66 EUR, fällig am 14.04.2025.\n\nVielen Dank für "
                                        "Ihren Auftrag.\n\nMit freundlichen Grüßen\nEva Müller\nMüller & Söhne GmbH\n");
  ASSERT_EQ(got.attachments.size(), 2u);
  // The ZUGFeRD PDF with the CII inside, and the XRechnung as zentorctl einvoice writes it.
  EXPECT_EQ(got.attachments[0].name, "Rechnung_" + n + ".pdf");
  EXPECT_EQ(got.attachments[0].type, "application/pdf");
  // The bytes that arrive equal the bytes the result reports, so the binary tail of the FakePdf
  // survived transfer encoding.
  EXPECT_EQ(got.attachments[0].bytes, r.attachments[0].bytes);
  EXPECT_TRUE(got.attachments[0].bytes.starts_with("%PDF-1.7 facturx Rechnung " + n));
  EXPECT_EQ(got.attachments[1].name, "Rechnung_" + n + ".xml");
  EXPECT_EQ(got.attachments[1].type, "application/xml");
  // The same order written by writeEInvoice to a file must equal the XML attachment byte for byte,
  // so mail and command produce the same e-invoice.
  EInvoiceOptions e;
  e.order = kOrder;
  e.sellerName = request_.sellerName;
  e.path = c_.install.dataDir + "xrechnung.xml";
  auto written = writeEInvoice(c_.ctx, e);
  ASSERT_TRUE(written.ok() && written.value().problems.empty());
  EXPECT_EQ(got.attachments[1].bytes, testkit::readFile(e.path));
  // The XRechnung as it arrived, before the official rules (where the validator is at hand).
  const char* validator = std::getenv("ZENTOR_EINVOICE_VALIDATOR");
  const std::string rules =
      validator && *validator ? validator : std::string(ZENTOR_SOURCE_DIR) + "/../shared/validators/einvoice/validate";
  if (std::filesystem::exists(rules)) {
    const std::string arrived = c_.install.dataDir + "arrived.xml";
    testkit::writeFile(arrived, got.attachments[1].bytes);
    std::string report;
    // Both paths go in single quotes, stderr is merged into the report, and a nonzero exit status
    // fails the test with the validator's output.
    FILE* p = ::popen(("'" + rules + "' '" + arrived + "' 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    // Reads in 4 KiB chunks until fread returns 0 at end of output.
    for (size_t k; (k = std::fread(buf, 1, sizeof buf, p)) > 0;) report.append(buf, k);
    EXPECT_EQ(::pclose(p), 0) << report;
  }

  // One log entry for one send, with the number, the document type, the message id and the
  // recipients joined by comma and blank.
  auto log = logic::readMailLog(c_.ctx, kOrder);
  ASSERT_TRUE(log.ok());
  ASSERT_EQ(log.value().size(), 1u);
  EXPECT_EQ(log.value()[0].status, logic::MailStatus::kSent);
  EXPECT_EQ(log.value()[0].number, r.number);
  EXPECT_EQ(log.value()[0].typ, "R");
  EXPECT_EQ(log.value()[0].messageId, r.messageId);
  EXPECT_EQ(log.value()[0].recipients,
            "rechnung@stadt.example, kaemmerei@stadt.example, buchhaltung@mueller-soehne.example");
  // Only the first 24 characters are compared: the wording and the date with its trailing blank.
  EXPECT_EQ(logic::sentNote(log.value()[0]).substr(0, 24), "Versendet am 15.03.2025 ");

  // Sent again: the same number, no second posting, a second log entry; the draft now shows the
  // attachments it will send with their sizes.
  auto again = draftDocumentMail(c_.ctx, settings_, request_, &pdf_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().number, r.number);
  EXPECT_EQ(again.value().subject, "Rechnung " + n + " vom 15.03.2025");
  ASSERT_EQ(again.value().attachments.size(), 2u);
  EXPECT_EQ(again.value().log.size(), 1u);
  DocumentMailOptions o2 = optionsFor(again.value(), server);
  // Hands the draft's number and attachments to the send; the checks below require the same
  // number, no second posting and a second log entry.
  o2.draftNumber = again.value().number;
  o2.draftAttachments = again.value().attachments;
  auto second = sendDocumentMail(c_.ctx, settings_, request_, o2, pdf_);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.value().outcome, DocumentMailResult::Outcome::kSent);
  EXPECT_EQ(second.value().number, r.number);
  EXPECT_EQ(postings(), 1u);
  EXPECT_EQ(server.messageFiles().size(), 2u);
  EXPECT_EQ(logic::readMailLog(c_.ctx, kOrder).value().size(), 2u);
}

// Each failure: a German message naming the server, the document numbered and posted once, the
// log saying "failed" (never "sent"), and the next send, to a working server, goes out.
TEST_F(DocumentMail, AFailedSendKeepsTheNumberAndCanBeRepeated) {
  // One failing send per case: server options, a password to use instead of the right one, whether
  // the CA file is kept, an extra recipient, and a fragment the error must contain.
  struct Case {
    const char* what;
    SmtpTestServer::Options server;
    std::string password;
    bool trustCertificate;
    std::string to;
    const char* says;
  };
  const Case cases[] = {
      {"server not running", {}, "", true, "", "ist nicht erreichbar"},
      {"wrong password", {}, "falsch", true, "", "hat die Anmeldung abgelehnt"},
      {"recipient refused",
       {SmtpTestServer::Mode::kStartTls, "buchhaltung@example.de", "Geheim 4711 ü", "127.0.0.1", {"weg@stadt.example"}},
       "",
       true,
       "weg@stadt.example",
       "hat einen Empfänger abgelehnt"},
      {"certificate refused", {}, "", false, "", "Das Zertifikat des Mail-Servers"},
      {"certificate for another name",
       {SmtpTestServer::Mode::kStartTls, "buchhaltung@example.de", "Geheim 4711 ü", "mail.example.org", {}},
       "",
       true,
       "",
       "passt nicht zum Servernamen"},
      {"connection dropped", {SmtpTestServer::Mode::kDrop}, "", true, "", "abgebrochen"},
  };
  // Each case gets a fresh order from 601 upward for customer 11, so every case starts unnumbered
  // and its log holds only its own entry.
  uint32_t auftrag = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    request_.order = ++auftrag;
    addOpenOrder(auftrag, 11, "R");
    SmtpTestServer server(c.server);
    if (!server.running()) GTEST_SKIP() << server.why();
    auto draft = draftDocumentMail(c_.ctx, settings_, request_, nullptr);
    ASSERT_TRUE(draft.ok());
    // Called before the changes below, so clearing the CA file spoils only this case; the next
    // optionsFor sets it again.
    DocumentMailOptions o = optionsFor(draft.value(), server);
    if (!c.password.empty()) o.password = c.password;
    if (!c.trustCertificate) settings_.server.caFile.clear();
    if (!c.to.empty()) o.to += ", " + c.to;
    // The dropping server needs a plain connection without login to reach the point where it cuts
    // the connection.
    if (c.server.mode == SmtpTestServer::Mode::kDrop) {
      settings_.server.security = mail::Security::kNone;
      settings_.server.user.clear();
    }
    // Stopped only after the options hold its port, so the send targets a port where nothing
    // listens.
    if (std::string(c.what) == "server not running") server.stop();
    auto r = sendDocumentMail(c_.ctx, settings_, request_, o, pdf_);
    // Security and user are restored before any assertion, so the next case starts with STARTTLS
    // and the default user.
    settings_.server.security = mail::Security::kStartTls;
    settings_.server.user = SmtpTestServer::Options().user;
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().outcome, DocumentMailResult::Outcome::kFailed);
    EXPECT_NE(r.value().message.find(c.says), std::string::npos) << r.value().message;
    // Every failure message names the server host in double quotes.
    EXPECT_NE(r.value().message.find("\"127.0.0.1\""), std::string::npos) << r.value().message;
    ASSERT_NE(r.value().number, 0u);
    EXPECT_EQ(typnr(auftrag), r.value().number);
    EXPECT_TRUE(server.messages().empty());
    auto log = logic::readMailLog(c_.ctx, auftrag);
    ASSERT_TRUE(log.ok());
    ASSERT_EQ(log.value().size(), 1u);
    EXPECT_EQ(log.value()[0].status, logic::MailStatus::kFailed);
    // The log keeps only the first 200 characters of the message as the error.
    EXPECT_EQ(log.value()[0].error, r.value().message.substr(0, 200));
    // A failed entry does not count as sent, so there is still no last sent date.
    EXPECT_FALSE(logic::lastSent(c_.ctx, auftrag).value().has_value());
  }
  // Every document was posted once; the last one goes out on the next try.
  const size_t posted = postings();
  // Numbering and posting happened before each connection failed, so there is one posting per
  // case.
  EXPECT_EQ(posted, std::size(cases));
  // request_.order still names the last case's order, which is now sent to a working server.
  START(good, SmtpTestServer::Mode::kStartTls);
  auto draft = draftDocumentMail(c_.ctx, settings_, request_, nullptr);
  ASSERT_TRUE(draft.ok());
  // Read before the send; the send must reuse this number and add no posting.
  const uint32_t number = typnr(auftrag);
  auto r = sendDocumentMail(c_.ctx, settings_, request_, optionsFor(draft.value(), good), pdf_);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().outcome, DocumentMailResult::Outcome::kSent) << r.value().message;
  EXPECT_EQ(r.value().number, number);
  EXPECT_EQ(postings(), posted);
  EXPECT_TRUE(logic::lastSent(c_.ctx, auftrag).value().has_value());
}

// What is refused before anything happens: the document keeps having no number.
TEST_F(DocumentMail, RefusalsComeBeforeTheNumbering) {
  // Keeps every message handed to it instead of sending; it must stay empty because each case is
  // refused before transport.
  mail::RecordingTransport recording;
  // One draft serves all cases; each case copies from it into fresh options.
  auto draft = draftDocumentMail(c_.ctx, settings_, request_, nullptr);
  ASSERT_TRUE(draft.ok());
  struct Case {
    const char* what;
    // Captureless lambdas convert to this function pointer; each spoils one thing in the settings,
    // the options or the company.
    void (*spoil)(MailSettings&, DocumentMailOptions&, Company&);
    const char* says;
  };
  const Case cases[] = {
      {"no server", [](MailSettings& s, DocumentMailOptions&, Company&) { s.server.host.clear(); },
       "Kein Mail-Server angegeben (Firmendaten, Seite E-Mail)"},
      {"no recipient", [](MailSettings&, DocumentMailOptions& o, Company&) { o.to.clear(); },
       "Kein Empfänger angegeben"},
      {"a bad address", [](MailSettings&, DocumentMailOptions& o, Company&) { o.to += "; rechnung at stadt"; },
       "\"rechnung at stadt\" ist keine E-Mail-Adresse"},
      {"no password", [](MailSettings&, DocumentMailOptions& o, Company&) { o.password.clear(); },
       "kein Kennwort gespeichert"},
      {"no Leitweg-ID for the XRechnung",
       [](MailSettings&, DocumentMailOptions&, Company& c) {
         // Last in the list on purpose: it changes the stored buyer for any later case, while the
         // others spoil only local copies.
         ASSERT_TRUE(
             logic::writeBuyer(c.ctx, {kAuthority, "rechnung@stadt.example", "", EInvoiceFormat::kXRechnungCii}).ok());
       },
       "Leitweg-ID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, so a spoiled server setting stays within this case.
    MailSettings s = settings_;
    DocumentMailOptions o;
    o.to = draft.value().to;
    o.subject = draft.value().subject;
    o.text = draft.value().text;
    o.format = draft.value().format;
    // Any non-empty password, so only the spoiled field can cause the refusal.
    o.password = "x";
    o.transport = &recording;
    c.spoil(s, o, c_);
    auto r = sendDocumentMail(c_.ctx, s, request_, o, pdf_);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().outcome, DocumentMailResult::Outcome::kRefused);
    std::string all;
    for (const std::string& p : r.value().problems) all += p + "\n";
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
    // After each refusal the order still has no number.
    EXPECT_EQ(typnr(kOrder), 0u);
  }
  EXPECT_TRUE(recording.sent.empty());
  EXPECT_EQ(postings(), 0u);
  EXPECT_TRUE(logic::readMailLog(c_.ctx, kOrder).value().empty());
}

TEST_F(DocumentMail, TheMessageCanBeWrittenToAFileInstead) {
  // A quotation ("A") for customer 11, the customer SetUp gave the salutation "Herrn".
  request_.order = 700;
  addOpenOrder(700, 11, "A");
  auto draft = draftDocumentMail(c_.ctx, settings_, request_, nullptr);
  ASSERT_TRUE(draft.ok());
  EXPECT_FALSE(draft.value().format.has_value());  // quotations carry no e-invoice
  DocumentMailOptions o;
  o.to = "dr.oeztuerk@example.de";
  o.subject = draft.value().subject;
  o.text = draft.value().text;
  // With a file path set, the message is written there and not handed to a transport.
  o.emlPath = c_.install.dataDir + "angebot.eml";
  auto r = sendDocumentMail(c_.ctx, settings_, request_, o, pdf_);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().outcome, DocumentMailResult::Outcome::kWritten) << r.value().message;
  EXPECT_EQ(testkit::readFile(o.emlPath), r.value().bytes);
  ASSERT_EQ(r.value().attachments.size(), 1u);
  // The single attachment is the PDF, named with the number the result reports.
  EXPECT_EQ(r.value().attachments[0].fileName, "Angebot_" + std::to_string(r.value().number) + ".pdf");
  // The body is quoted-printable, so the greeting appears with its non-ASCII letters in =XX form.
  EXPECT_NE(r.value().bytes.find("Sehr geehrter Herr Dr. =C3=96zt=C3=BCrk & Partner,"), std::string::npos);
  EXPECT_TRUE(logic::readMailLog(c_.ctx, 700).value().empty());  // written, not sent
}

// A recipient the server refuses, the rest delivered as the recording transport does.
class RefusingTransport : public mail::RecordingTransport {
 public:
  // Keeps the one address this transport refuses.
  explicit RefusingTransport(std::string refused) : refused_(std::move(refused)) {}
  // Compares each envelope recipient exactly with the refused address; a match fails the whole
  // send with a 550 reply and records nothing, otherwise the base class records the send.
  mail::SendOutcome send(const mail::SmtpServer& server, const mail::Envelope& envelope, std::string_view message,
                         const mail::SendProgress& progress) override {
    for (const std::string& r : envelope.recipients)
      if (r == refused_) return {mail::Failure::kRecipient, "", "550 5.1.1 unknown user"};
    return RecordingTransport::send(server, envelope, message, progress);
  }

 private:
  std::string refused_;
};

// Batch printing's "send instead of print": each order of the range goes to its customer's
// address; one without an address is left unnumbered for the printer, one without positions is
// left out as printing leaves it out, and a refused send keeps its number and is named.
TEST_F(DocumentMail, TheBatchSendsWhatHasAnAddressAndLeavesTheRestToThePrinter) {
  // 502 for customer 11, 503 for customer 13, 504 as a header without positions, 505 for customer
  // 12.
  addOpenOrder(502, 11, "R");
  addOpenOrder(503, 13, "R");
  addRecord(data::DBAKO(c_.ctx.env).table(),
            {{"AUFTRAG", Value(504)}, {"KNDNR", Value(11)}, {"TYP", "R"}, {"NTOBTO", "N"}, {"MWST", Value(19)}});
  addOpenOrder(505, 12, "R");
  // Customer 13 gets no e-mail address and is left for the printer; customer 12's address is the
  // one the transport refuses.
  ASSERT_TRUE(logic::writeBuyer(c_.ctx, {13, "", "AW-1", std::nullopt}).ok());
  ASSERT_TRUE(logic::writeBuyer(c_.ctx, {12, "weg@kunde.example", "EK-77", std::nullopt}).ok());
  RefusingTransport transport("weg@kunde.example");
  BatchMailOptions o;
  // The range runs to 510, but only 501 to 505 exist, so the callback is announced five times.
  o.from = 500;
  o.to = 510;
  o.password = "x";
  o.transport = &transport;
  std::vector<uint32_t> announced;
  // Records each order as it is announced and returns true, so the run goes on.
  o.next = [&](uint32_t order) {
    announced.push_back(order);
    return true;
  };
  auto run = sendBatchMail(c_.ctx, settings_, request_, o, pdf_);
  ASSERT_TRUE(run.ok()) << run.status().toString();
  const BatchMailResult& r = run.value();
  EXPECT_EQ(announced, (std::vector<uint32_t>{501, 502, 503, 504, 505}));
  // Four items: 504 is announced but gets no item and is listed under withoutPositions.
  ASSERT_EQ(r.items.size(), 4u);
  using O = BatchMailItem::Outcome;
  const std::pair<uint32_t, O> expected[] = {{501, O::kSent}, {502, O::kSent}, {503, O::kNoAddress}, {505, O::kFailed}};
  for (size_t i = 0; i < r.items.size(); ++i) {
    EXPECT_EQ(r.items[i].order, expected[i].first);
    EXPECT_EQ(r.items[i].outcome, expected[i].second) << r.items[i].order << ": " << r.items[i].text;
    // An item's number is what the order stores, 0 for the order left to the printer.
    EXPECT_EQ(r.items[i].number, typnr(r.items[i].order));
  }
  EXPECT_NE(typnr(501), 0u);
  EXPECT_NE(typnr(505), 0u);  // numbered and posted before the server refused
  EXPECT_EQ(typnr(503), 0u);  // the printer numbers it
  EXPECT_EQ(typnr(504), 0u);
  EXPECT_EQ(r.withoutPositions, std::vector<uint32_t>{504});
  EXPECT_FALSE(r.stopped);
  // Three postings: 501, 502 and 505; 503 and 504 stay unnumbered.
  EXPECT_EQ(postings(), 3u);
  ASSERT_EQ(transport.sent.size(), 2u);
  EXPECT_EQ(transport.sent[0].envelope.recipients, std::vector<std::string>{"rechnung@stadt.example"});
  EXPECT_EQ(transport.sent[1].envelope.recipients, std::vector<std::string>{"einkauf@kunde.example"});
  EXPECT_NE(r.items[3].text.find("hat einen Empfänger abgelehnt"), std::string::npos) << r.items[3].text;
  // The summary counts the sent documents, names the printed ones and ends with the failed ones
  // and their messages.
  EXPECT_EQ(batchMailSummary(r),
            "2 Belege wurden per E-Mail gesendet.\nOhne E-Mail-Adresse, daher gedruckt: "
            "Aufträge 503\nNicht gesendet:\nAuftrag 505: " +
                r.items[3].text);
  EXPECT_TRUE(logic::lastSent(c_.ctx, 502).value().has_value());
  EXPECT_FALSE(logic::lastSent(c_.ctx, 505).value().has_value());

  // Sent again by number: the same documents, no new number or posting; stopped after the first.
  transport.sent.clear();
  // Reprint chooses documents by number, so the range runs from 501's number to 505's.
  o.kind = logic::BatchKind::kReprint;
  o.from = typnr(501);
  o.to = typnr(505);
  // Returns true only on the first call, so the run stops after the first document and reports
  // itself stopped.
  o.next = [calls = 0](uint32_t) mutable { return ++calls == 1; };
  run = sendBatchMail(c_.ctx, settings_, request_, o, pdf_);
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run.value().items.size(), 1u);
  EXPECT_EQ(run.value().items[0].order, 501u);
  EXPECT_EQ(run.value().items[0].outcome, O::kSent);
  // The reprint keeps 501's number, which is the range's start.
  EXPECT_EQ(run.value().items[0].number, o.from);
  EXPECT_TRUE(run.value().stopped);
  EXPECT_EQ(transport.sent.size(), 1u);
  EXPECT_EQ(postings(), 3u);
  EXPECT_EQ(batchMailSummary(run.value()), "1 Beleg wurde per E-Mail gesendet.\nDer Lauf wurde abgebrochen.");
}

}  // namespace
}  // namespace zentor::exports
