// The SMTP client against a real server (aiosmtpd on 127.0.0.1): delivery over STARTTLS, implicit
// TLS and, on request, no encryption, and every way a send fails, each told apart.
#include "mail/smtp.h"

#include <gtest/gtest.h>

#include "testkit/smtp_server.h"

namespace zentor::mail {
namespace {

using testkit::SmtpTestServer;

// The second body line starts with a dot, so the client must double it in transit and the server
// must strip it again; the exact comparison below checks both.
const std::string kMessage =
    "From: a@example.de\r\nTo: b@example.de\r\nSubject: Test\r\n\r\nZeile 1\r\n.Punkt am Anfang\r\n";

// Points at the test server's port and CA file and uses the credentials of default Options, with
// 5-second timeouts so that failing cases end quickly.
SmtpServer serverFor(const SmtpTestServer& s, Security security) {
  SmtpServer out;
  out.host = "127.0.0.1";
  out.port = s.port();
  out.security = security;
  out.user = SmtpTestServer::Options().user;
  out.password = SmtpTestServer::Options().password;
  out.caFile = s.caFile();
  out.connectTimeoutSeconds = 5;
  out.stallSeconds = 5;
  return out;
}

Envelope envelope(std::vector<std::string> to = {"b@example.de"}) { return {"a@example.de", std::move(to)}; }

// Starts a server from the given Options fields and skips the test, with the server's reason, when
// it cannot run.
#define START(server, ...)                                     \
  SmtpTestServer server(SmtpTestServer::Options{__VA_ARGS__}); \
  if (!server.running()) GTEST_SKIP() << server.why()

TEST(Smtp, DeliversOverStartTlsAndImplicitTlsWithLogin) {
  // Both TLS modes go through the same checks, each against a fresh server.
  for (auto [mode, security] : {std::pair{SmtpTestServer::Mode::kStartTls, Security::kStartTls},
                                std::pair{SmtpTestServer::Mode::kTls, Security::kTls}}) {
    START(server, mode);
    auto transport = newSmtpTransport();
    size_t lastSent = 0;
    const SendOutcome r = transport->send(serverFor(server, security), envelope({"b@example.de", "c@example.de"}),
                                          kMessage, [&](size_t sent, size_t total) {
                                            EXPECT_EQ(total, kMessage.size());
                                            lastSent = sent;
                                            return true;
                                          });
    ASSERT_TRUE(r.ok()) << r.detail << " / " << r.serverReply;
    const auto got = server.messages();
    ASSERT_EQ(got.size(), 1u);
    // The dot at the start of a line went through the transparency rule and came back as it was.
    EXPECT_EQ(got[0], "X-Envelope-From: a@example.de\r\nX-Envelope-To: b@example.de,c@example.de\r\n" + kMessage);
    // The last progress call saw the whole message handed over.
    EXPECT_EQ(lastSent, kMessage.size());
  }
}

TEST(Smtp, SendsWithoutEncryptionOnlyWhenAskedTo) {
  START(server, SmtpTestServer::Mode::kPlain);
  auto transport = newSmtpTransport();
  SmtpServer s = serverFor(server, Security::kStartTls);
  // A server without STARTTLS must make a kStartTls send fail rather than continue unencrypted.
  const SendOutcome refused = transport->send(s, envelope(), kMessage, {});
  EXPECT_EQ(refused.failure, Failure::kTlsRequired) << refused.detail;
  s.security = Security::kNone;
  const SendOutcome sent = transport->send(s, envelope(), kMessage, {});
  EXPECT_TRUE(sent.ok()) << sent.detail;
  EXPECT_EQ(server.messages().size(), 1u);
}

TEST(Smtp, EachFailureIsToldApartAndNothingArrives) {
  auto transport = newSmtpTransport();
  {
    START(server, SmtpTestServer::Mode::kStartTls, "buchhaltung@example.de", "richtig");
    SmtpServer s = serverFor(server, Security::kStartTls);
    s.password = "falsch";
    const SendOutcome r = transport->send(s, envelope(), kMessage, {});
    EXPECT_EQ(r.failure, Failure::kLogin) << r.detail;
    // 535 is the SMTP reply code for rejected authentication; it must survive the QUIT that
    // follows.
    EXPECT_NE(r.serverReply.find("535"), std::string::npos) << r.serverReply;

    s.password = "richtig";
    s.caFile.clear();  // a self-made certificate the system does not trust
    const SendOutcome untrusted = transport->send(s, envelope(), kMessage, {});
    EXPECT_EQ(untrusted.failure, Failure::kCertificate) << untrusted.detail;
    // Neither failed attempt delivered anything.
    EXPECT_TRUE(server.messages().empty());
  }
  {
    START(server, SmtpTestServer::Mode::kTls, "u", "p", "mail.example.org");
    SmtpServer s = serverFor(server, Security::kTls);
    // The login matches this server, so only the host-name check can fail the send.
    s.user = "u";
    s.password = "p";
    const SendOutcome r = transport->send(s, envelope(), kMessage, {});
    EXPECT_EQ(r.failure, Failure::kCertificate) << r.detail;  // made out to another name
    EXPECT_TRUE(server.messages().empty());
  }
  {
    // The last option lists an address this server refuses at RCPT TO, while the other recipient
    // would be accepted.
    START(server, SmtpTestServer::Mode::kStartTls, "buchhaltung@example.de", "Geheim 4711 ü", "127.0.0.1",
          {"niemand@example.de"});
    const SendOutcome r = transport->send(serverFor(server, Security::kStartTls),
                                          envelope({"b@example.de", "niemand@example.de"}), kMessage, {});
    EXPECT_EQ(r.failure, Failure::kRecipient) << r.detail;
    // The refusal reply, not the reply to QUIT, is returned, and it names the refused address.
    EXPECT_NE(r.serverReply.find("niemand@example.de"), std::string::npos) << r.serverReply;
    EXPECT_TRUE(server.messages().empty());  // not even to the one it would have taken
  }
  {
    START(server, SmtpTestServer::Mode::kDrop);
    SmtpServer s = serverFor(server, Security::kNone);
    // No login and no TLS, so nothing but the broken connection can fail the send.
    s.user.clear();
    const std::string big = kMessage + std::string(200000, 'x') + "\r\n";
    const SendOutcome r = transport->send(s, envelope(), big, {});
    EXPECT_EQ(r.failure, Failure::kDropped) << r.detail;
  }
  {
    START(server, SmtpTestServer::Mode::kStartTls);
    SmtpServer s = serverFor(server, Security::kStartTls);
    // The stopped server leaves its port closed, so the connection is refused.
    server.stop();
    const SendOutcome r = transport->send(s, envelope(), kMessage, {});
    EXPECT_EQ(r.failure, Failure::kConnect) << r.detail;
  }
}

TEST(Smtp, TheCallerCanStopASend) {
  START(server, SmtpTestServer::Mode::kStartTls);
  auto transport = newSmtpTransport();
  const SendOutcome r = transport->send(serverFor(server, Security::kStartTls), envelope(), kMessage,
                                        [](size_t, size_t) { return false; });
  EXPECT_EQ(r.failure, Failure::kCancelled) << r.detail;
  EXPECT_TRUE(server.messages().empty());
}

TEST(Smtp, RefusesAnEnvelopeThatWouldInjectCommands) {
  auto transport = newSmtpTransport();
  SmtpServer s;
  s.host = "127.0.0.1";
  // Port 1 would not answer, so getting kBadInput shows the input check runs before any
  // connection.
  s.port = 1;
  EXPECT_EQ(transport->send(s, {"a@example.de", {"b@example.de\r\nRCPT TO:<x@y.de>"}}, kMessage, {}).failure,
            Failure::kBadInput);
  // An empty recipient list is bad input as well.
  EXPECT_EQ(transport->send(s, {"a@example.de", {}}, kMessage, {}).failure, Failure::kBadInput);
}

}  // namespace
}  // namespace zentor::mail
