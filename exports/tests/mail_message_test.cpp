// The bytes of a mail message: headers, encoded words, quoted-printable text, base64 attachments;
// and what Python's mail parser reads back from them.
#include "exports/mail_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testkit/smtp_server.h"

namespace zentor::exports {
namespace {

// A minimal valid message; the fixed date and message id make the built bytes reproducible.
MailMessage sample() {
  MailMessage m;
  m.from = {"Müller & Söhne", "rechnung@mueller.example"};
  m.to = {{"", "kunde@example.de"}};
  m.subject = "Rechnung 2025017";
  m.text = "Guten Tag,\nanbei die Rechnung.\n";
  m.date = 1741994096;  // Fri, 14 Mar 2025 23:14:56 UTC
  m.messageId = "abc.1@mueller.example";
  return m;
}

// Headers come in a fixed order, lines end in CRLF, and the text is declared quoted-printable even
// when plain ASCII.
TEST(MailMessage, APlainMessageByteForByte) {
  MailMessage m = sample();
  // An ASCII name goes into From without an encoded word.
  m.from.name = "Buchhaltung";
  auto r = buildMessage(m);
  ASSERT_TRUE(r.ok()) << r.status().toString();
  EXPECT_EQ(r.value(),
            "Date: Fri, 14 Mar 2025 23:14:56 +0000\r\n"
            "From: Buchhaltung <rechnung@mueller.example>\r\n"
            "To: kunde@example.de\r\n"
            "Subject: Rechnung 2025017\r\n"
            "Message-ID: <abc.1@mueller.example>\r\n"
            "MIME-Version: 1.0\r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "Guten Tag,\r\n"
            "anbei die Rechnung.\r\n");
}

TEST(MailMessage, AttachmentsMakeItMultipartWithBase64Lines) {
  MailMessage m = sample();
  // 100 bytes of 0xff encode as "/" characters; 57 bytes make one 76-character line, so the first
  // base64 line is 76 slashes.
  m.attachments.push_back({"Rechnung_2025017.pdf", "application/pdf", std::string(100, '\xff')});
  auto r = buildMessage(m);
  ASSERT_TRUE(r.ok());
  const std::string& b = r.value();
  EXPECT_NE(b.find("Content-Type: multipart/mixed; boundary=\"=_zentor_"), std::string::npos);
  EXPECT_NE(b.find("Content-Type: application/pdf; name=\"Rechnung_2025017.pdf\"\r\n"
                   "Content-Disposition: attachment; filename=\"Rechnung_2025017.pdf\"\r\n"
                   "Content-Transfer-Encoding: base64\r\n\r\n" +
                   std::string(76, '/') + "\r\n"),
            std::string::npos);
  // The message ends with the closing boundary, which carries the final "--".
  EXPECT_TRUE(b.ends_with("--\r\n"));
  // The same input gives the same bytes: the boundary comes from the message id.
  EXPECT_EQ(buildMessage(m).value(), b);
  // No line is longer than the 78 characters mail is meant to hold.
  size_t start = 0;
  // Checks every CRLF-ended line; a tail without CRLF is not measured.
  for (size_t end; (end = b.find("\r\n", start)) != std::string::npos; start = end + 2)
    EXPECT_LE(end - start, 78u) << b.substr(start, end - start);
}

TEST(MailMessage, HeaderWordsAndQuotedPrintable) {
  EXPECT_EQ(encodeHeaderWord("Rechnung"), "Rechnung");
  EXPECT_EQ(encodeHeaderWord("Grüße"), "=?UTF-8?B?R3LDvMOfZQ==?=");
  // Long texts split into several words, none longer than 75 characters, no character cut.
  const std::string longText = "Sehr geehrte Frau Müller, Ihre Rechnung über 1.234,56 € für März und April";
  const std::string enc = encodeHeaderWord(longText);
  size_t words = 0, start = 0;
  // Words are separated by CRLF plus a blank, so the next word starts three characters after the
  // separator.
  for (size_t end; start < enc.size(); start = end + 3, ++words) {
    end = enc.find("\r\n ", start);
    if (end == std::string::npos) end = enc.size();
    EXPECT_LE(end - start, 75u);
  }
  EXPECT_GE(words, 2u);

  MailMessage m = sample();
  // Two trailing blanks, 80 letters and a lone "=": the last blank becomes =20, the letters break
  // after 75 with a soft "=", and "=" becomes =3D.
  m.text = "Grüße  \n" + std::string(80, 'a') + "\n=\n";
  const std::string b = buildMessage(m).value();
  EXPECT_NE(b.find("Gr=C3=BC=C3=9Fe =20\r\n"), std::string::npos) << b;  // blanks at the end kept
  EXPECT_NE(b.find(std::string(75, 'a') + "=\r\n" + std::string(5, 'a') + "\r\n"), std::string::npos);
  EXPECT_NE(b.find("\r\n=3D\r\n"), std::string::npos);
  EXPECT_NE(b.find("From: =?UTF-8?B?"), std::string::npos);
}

TEST(MailMessage, RefusesWhatWouldBreakTheHeaders) {
  struct Case {
    const char* what;
    void (*spoil)(MailMessage&);
  };
  const Case cases[] = {
      {"subject with a line break", [](MailMessage& m) { m.subject = "a\r\nBcc: x@y.de"; }},
      {"name with a line break", [](MailMessage& m) { m.to[0].name = "a\nb"; }},
      {"recipient that is no address", [](MailMessage& m) { m.to[0].address = "kunde"; }},
      {"no recipient", [](MailMessage& m) { m.to.clear(); }},
      {"bad sender", [](MailMessage& m) { m.from.address = "a b@c.de"; }},
      {"attachment name with a line break",
       [](MailMessage& m) {
         m.attachments.push_back({"a\r\nb", "x/y", ""});
       }},
  };
  for (const Case& c : cases) {
    MailMessage m = sample();
    c.spoil(m);
    EXPECT_FALSE(buildMessage(m).ok()) << c.what;
  }
}

TEST(MailMessage, AddressListsAsUsersTypeThem) {
  std::vector<std::string> bad;
  // Semicolons and commas both separate; a quoted name keeps its comma, an empty entry is skipped,
  // and what is no address goes into bad.
  const auto list = parseAddressList(" a@b.de; Eva Weiß <eva@weiss.example>,\"Meier, Hans\" <h@m.de>,, kaputt ", &bad);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].address, "a@b.de");
  EXPECT_EQ(list[1].name, "Eva Weiß");
  EXPECT_EQ(list[1].address, "eva@weiss.example");
  EXPECT_EQ(list[2].name, "Meier, Hans");
  EXPECT_EQ(bad, std::vector<std::string>{"kaputt"});
  for (const char* no : {"", "a", "@b.de", "a@", "a@b", "a@@b.de", "a b@c.de", "a@b..de", "a@.b.de", "<a@b.de>"})
    EXPECT_FALSE(validAddress(no)) << no;
  EXPECT_TRUE(validAddress("rechnung+2025@sub.example.de"));
  // Formatting joins with comma and blank and leaves a name with a comma unquoted.
  EXPECT_EQ(formatAddressList(list), "a@b.de, Eva Weiß <eva@weiss.example>, Meier, Hans <h@m.de>");

  MailMessage m = sample();
  m.to = {{"", "a@b.de"}};
  m.cc = {{"", "A@B.DE"}, {"", "c@d.de"}};
  m.bcc = {{"", "e@f.de"}};
  EXPECT_EQ(envelopeRecipients(m), (std::vector<std::string>{"a@b.de", "c@d.de", "e@f.de"}));
  EXPECT_EQ(buildMessage(m).value().find("e@f.de"), std::string::npos);  // Bcc stays in the envelope
}

#if !defined(_WIN32)
// Python's mail parser reads back names, subject, text and attachment bytes as they were given.
TEST(MailMessage, APythonMailParserReadsBackWhatWasPut) {
  // Skipped when readMail reports an error, so systems without the Python reader don't fail.
  MailMessage m = sample();
  m.to = {{"Dr. Jürgen Öztürk", "j@oeztuerk.example"}, {"Meier, Hans", "h@m.de"}};
  m.cc = {{"", "c@d.de"}};
  m.replyTo = {"", "antwort@mueller.example"};
  m.subject = "Ihre Rechnung Nr. 2025017 über 1.234,56 € – fällig am 14.04.2025, bitte beachten Sie die Frist";
  // 120 letters force soft line breaks, and a line with a single dot must come back unchanged.
  m.text = "Sehr geehrter Herr Dr. Öztürk,\n\n" + std::string(120, 'x') + " Ende\n.\nGrüße\n";
  std::string binary;
  // Since 7 is odd, the first 256 values of i × 7 mod 256 take each byte value once.
  for (int i = 0; i < 1000; ++i) binary.push_back(static_cast<char>(i * 7));
  m.attachments.push_back({"Rechnung_2025017.pdf", "application/pdf", binary});
  m.attachments.push_back({"Übersicht März.xml", "application/xml", "<a>ü</a>"});
  auto r = buildMessage(m);
  ASSERT_TRUE(r.ok());
  const std::string dir = testing::TempDir() + "/mail_message_parse";
  std::filesystem::create_directories(dir);
  const std::string eml = dir + "/m.eml";
  std::ofstream(eml, std::ios::binary) << r.value();
  const testkit::ReceivedMail got = testkit::readMail(eml);
  if (!got.error.empty()) GTEST_SKIP() << got.error;
  EXPECT_EQ(got.headers.at("subject"), m.subject);
  EXPECT_EQ(got.headers.at("from"), "Müller & Söhne <rechnung@mueller.example>");
  EXPECT_EQ(got.headers.at("to"), "\"Dr. Jürgen Öztürk\" <j@oeztuerk.example>, \"Meier, Hans\" <h@m.de>");
  EXPECT_EQ(got.headers.at("reply-to"), "antwort@mueller.example");
  EXPECT_EQ(got.headers.at("message-id"), "<abc.1@mueller.example>");
  // The parser must find no defects in the structure.
  EXPECT_EQ(got.headers.at("defects"), "0");
  EXPECT_EQ(got.headers.at("text"), m.text);
  ASSERT_EQ(got.attachments.size(), 2u);
  EXPECT_EQ(got.attachments[0].name, "Rechnung_2025017.pdf");
  EXPECT_EQ(got.attachments[0].bytes, binary);
  EXPECT_EQ(got.attachments[1].name, "Übersicht März.xml");
  EXPECT_EQ(got.attachments[1].type, "application/xml");
  EXPECT_EQ(got.attachments[1].bytes, "<a>ü</a>");
  // Removes the directory; an earlier failed assertion returns before this line.
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace zentor::exports
