// Handing a finished mail message to an SMTP server. The message is built elsewhere (exports);
// this module only delivers its bytes to the envelope's recipients over a connection whose
// certificate is checked, and says in values, not sentences, what went wrong.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentor::mail {

enum class Security {
  kStartTls,  // plain connection upgraded by STARTTLS, which the server must offer
  kTls,       // TLS from the first byte ("SMTPS", usually port 465)
  kNone,      // no encryption at all: only for a server in the own network, on request
};

struct SmtpServer {
  std::string host;
  int port = 0;  // 0: 587 for STARTTLS, 465 for TLS, 25 without encryption
  Security security = Security::kStartTls;
  std::string user;  // empty: no login
  std::string password;
  // Certificates to trust besides the system's (a company's own authority); empty: only the
  // system's. The certificate is always checked, also against the host name.
  std::string caFile;
  int connectTimeoutSeconds = 20;
  // A transfer that moves no byte for this long is broken off.
  int stallSeconds = 60;
};

struct Envelope {
  std::string from;                     // the sender's address, without name or brackets
  std::vector<std::string> recipients;  // To, Cc and Bcc together, addresses only
};

enum class Failure {
  kNone,
  kNotBuilt,     // this build has no SMTP client
  kBadInput,     // no server, no recipient, a line break in an address
  kResolve,      // the server's name is unknown
  kConnect,      // nothing answers on that host and port
  kTimeout,      // no answer in time, or the transfer stalled
  kTlsRequired,  // the server does not offer STARTTLS
  kTls,          // the TLS handshake failed
  kCertificate,  // the server's certificate is not trusted or does not match its name
  kLogin,        // user name or password refused
  kSender,       // the sender address refused (MAIL FROM)
  kRecipient,    // a recipient refused (RCPT TO)
  kRejected,     // the server refused the message after receiving it
  kDropped,      // the connection broke off
  kCancelled,    // the caller asked to stop
  kOther,
};

struct SendOutcome {
  Failure failure = Failure::kNone;
  std::string detail;       // libcurl's explanation
  std::string serverReply;  // the server's last reply line, such as "550 5.1.1 unknown user"
  bool ok() const { return failure == Failure::kNone; }
};

// Bytes of the message handed over so far and its size; returning false stops the send.
using SendProgress = std::function<bool(size_t sent, size_t total)>;

class MailTransport {
 public:
  virtual ~MailTransport() = default;
  // Delivers `message` (a complete RFC 5322 message with CR LF line ends) to every recipient of
  // `envelope`, or to none: a refused recipient fails the whole send.
  virtual SendOutcome send(const SmtpServer& server, const Envelope& envelope, std::string_view message,
                           const SendProgress& progress) = 0;
};

// The SMTP client of this build (libcurl); without one, every send fails with kNotBuilt.
std::unique_ptr<MailTransport> newSmtpTransport();
bool smtpBuilt();

// The port used when `server.port` is 0.
int effectivePort(const SmtpServer& server);

// Keeps what it is given instead of sending; answers with `answer`. For tests and previews.
class RecordingTransport : public MailTransport {
 public:
  struct Sent {
    SmtpServer server;
    Envelope envelope;
    std::string message;
  };
  SendOutcome send(const SmtpServer& server, const Envelope& envelope, std::string_view message,
                   const SendProgress& progress) override;
  std::vector<Sent> sent;
  SendOutcome answer;
};

}  // namespace zentor::mail
