/*
 * Implements the transports declared in the header. RecordingTransport keeps what it is asked to
 * send. When built with ZENTOR_WITH_CURL, CurlTransport checks the server and envelope, sets up
 * one libcurl easy handle per send and runs it; otherwise NoTransport answers every send with
 * kNotBuilt. During a curl send, one Transfer record is shared by three callbacks: readMessage
 * feeds the message bytes, onProgress reports them to the caller and can stop the send, and
 * onDebug collects the server's reply lines. Afterwards classify turns libcurl's code and error
 * text into a Failure, and a stop asked for by the caller takes precedence.
 */
#include "mail/smtp.h"

#include <algorithm>
#include <mutex>

#ifdef ZENTOR_WITH_CURL
#include <curl/curl.h>
#endif

namespace zentor::mail {

// A positive port is used as given. A zero or negative port falls back to the default of the
// security mode: kTls with port 0 gives 465.
int effectivePort(const SmtpServer& server) {
  if (server.port > 0) return server.port;
  switch (server.security) {
    case Security::kTls:
      return 465;
    case Security::kNone:
      return 25;
    case Security::kStartTls:
      break;
  }
  // Reached for kStartTls and for any value outside the listed enumerators.
  return 587;
}

SendOutcome RecordingTransport::send(const SmtpServer& server, const Envelope& envelope, std::string_view message,
                                     const SendProgress& progress) {
  // The callback is asked once, with the whole message counted as sent. A caller that answers
  // false gets kCancelled, and nothing is recorded.
  if (progress && !progress(message.size(), message.size())) return {Failure::kCancelled, "cancelled", {}};
  // Only a successful answer records the send, so a test that sets a failing answer sees an empty
  // list.
  if (answer.ok()) sent.push_back({server, envelope, std::string(message)});
  return answer;
}

namespace {

#ifdef ZENTOR_WITH_CURL

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Host, sender and recipients end up in SMTP command lines, so a CR or LF in any of them is
// refused; otherwise a recipient could carry an extra command. The checks run in the order server,
// recipient list, sender, each recipient, and the first problem found decides the detail text.
SendOutcome checkInput(const SmtpServer& server, const Envelope& envelope) {
  if (server.host.empty() || hasLineBreak(server.host)) return {Failure::kBadInput, "no server", {}};
  if (envelope.recipients.empty()) return {Failure::kBadInput, "no recipient", {}};
  if (envelope.from.empty() || hasLineBreak(envelope.from)) return {Failure::kBadInput, "no sender", {}};
  for (const std::string& r : envelope.recipients)
    if (r.empty() || hasLineBreak(r)) return {Failure::kBadInput, "bad recipient", {}};
  return {};
}

// State shared by the three libcurl callbacks of one send. It lives on send's stack and must
// outlive curl_easy_perform. `message` views the caller's bytes without owning them.
struct Transfer {
  std::string_view message;
  // How many message bytes readMessage has handed to libcurl so far; onProgress reports this as
  // `sent`.
  size_t offset = 0;
  const SendProgress* progress = nullptr;
  bool cancelled = false;
  std::string lastReply;   // the server's last reply line
  std::string errorReply;  // its last refusal (4xx, 5xx): the QUIT after it says nothing
};

// Copies at most size*count bytes from the current offset and returns 0 once the end is reached,
// which libcurl takes as the end of the upload. For example, a 300-byte message read through a
// 256-byte buffer arrives as 256 bytes, then 44, then 0.
size_t readMessage(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = std::min(size * count, t->message.size() - t->offset);
  std::copy_n(t->message.data() + t->offset, n, buffer);
  t->offset += n;
  return n;
}

// Ignores libcurl's own counters and reports offset against the message size. When the caller
// answers false, cancelled is set and a nonzero value is returned, which makes libcurl abort with
// CURLE_ABORTED_BY_CALLBACK.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->progress && *t->progress && !(*t->progress)(t->offset, t->message.size())) {
    t->cancelled = true;
    return 1;
  }
  return 0;
}

// The server's replies reach libcurl as incoming header data; the last complete line is the one
// that explains a refusal.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  // Only incoming header data carries server replies; all other verbose output is dropped here.
  if (type != CURLINFO_HEADER_IN) return 0;
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (!line.empty()) t->lastReply = line;
  // A reply beginning with 4 or 5 is a refusal. It is kept apart because the reply to the QUIT
  // that follows would overwrite lastReply.
  if (!line.empty() && (line[0] == '4' || line[0] == '5')) t->errorReply = line;
  return 0;
}

// Codes not listed here become kOther.
Failure classify(CURLcode code, const std::string& detail) {
  switch (code) {
    case CURLE_OK:
      return Failure::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
      return Failure::kResolve;
    case CURLE_COULDNT_CONNECT:
      return Failure::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return Failure::kTimeout;
    case CURLE_USE_SSL_FAILED:
      return Failure::kTlsRequired;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return Failure::kCertificate;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return Failure::kTls;
    case CURLE_LOGIN_DENIED:
      return Failure::kLogin;
    case CURLE_ABORTED_BY_CALLBACK:
      return Failure::kCancelled;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_WEIRD_SERVER_REPLY:
      // libcurl reports a refused envelope as a send error and names the command.
      if (detail.find("RCPT") != std::string::npos) return Failure::kRecipient;
      if (detail.find("MAIL") != std::string::npos) return Failure::kSender;
      // When neither command is named, a malformed reply counts as the message being refused, and
      // every other code in this group counts as a dropped connection.
      if (code == CURLE_WEIRD_SERVER_REPLY) return Failure::kRejected;
      return Failure::kDropped;
    default:
      return Failure::kOther;
  }
}

// curl_global_init runs once per process, on the first send rather than at load time.
std::once_flag curlInitialised;

class CurlTransport : public MailTransport {
 public:
  SendOutcome send(const SmtpServer& server, const Envelope& envelope, std::string_view message,
                   const SendProgress& progress) override {
    // Bad input fails before libcurl is touched, so no connection is attempted.
    if (SendOutcome bad = checkInput(server, envelope); !bad.ok()) return bad;
    std::call_once(curlInitialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = curl_easy_init();
    if (!curl) return {Failure::kOther, "libcurl could not be initialised", {}};

    const bool v6 = server.host.find(':') != std::string::npos;
    const std::string host = v6 ? "[" + server.host + "]" : server.host;
    const std::string url = std::string(server.security == Security::kTls ? "smtps://" : "smtp://") + host + ":" +
                            std::to_string(effectivePort(server));
    const std::string from = "<" + envelope.from + ">";
    curl_slist* rcpt = nullptr;
    for (const std::string& r : envelope.recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());

    Transfer t;
    t.message = message;
    t.progress = &progress;
    char error[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // kStartTls and kTls both demand TLS, so a server without STARTTLS fails with
    // CURLE_USE_SSL_FAILED, which classify turns into kTlsRequired. Only kNone switches encryption
    // off.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(server.security == Security::kNone ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    // Peer and host-name verification are set on for every mode; a caFile, when given, only
    // changes which CA certificates libcurl loads.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!server.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, server.caFile.c_str());
    // Credentials are passed only when a user is set, so a password without a user is ignored.
    if (!server.user.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    // Upload mode with a known size makes libcurl pull the message through readMessage as the body
    // of DATA.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(curl, CURLOPT_READDATA, &t);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    // libcurl calls no progress function unless this is switched off, so onProgress depends on it.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);  // for the replies only: onDebug writes nothing out
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &t);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(server.connectTimeoutSeconds));
    // A limit of 1 byte per second over stallSeconds ends a transfer that moves nothing for that
    // long with CURLE_OPERATION_TIMEDOUT, which classify turns into kTimeout.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(server.stallSeconds));

    const CURLcode code = curl_easy_perform(curl);
    // The handle and recipient list are freed before the outcome is built. The error buffer and
    // the Transfer are locals and stay valid.
    curl_easy_cleanup(curl);
    curl_slist_free_all(rcpt);

    SendOutcome out;
    // libcurl's error buffer is more specific; if it stayed empty, the generic text for the code
    // is used.
    out.detail = error[0] != 0 ? std::string(error) : std::string(curl_easy_strerror(code));
    // A refusal is preferred over the last reply, which is usually the answer to QUIT.
    out.serverReply = t.errorReply.empty() ? t.lastReply : t.errorReply;
    // A stop by the caller is reported as kCancelled whatever code libcurl returned.
    out.failure = t.cancelled ? Failure::kCancelled : classify(code, out.detail);
    // On success the detail is cleared, but serverReply keeps the last reply.
    if (out.ok()) out.detail.clear();
    return out;
  }
};

#else

// Compiled when ZENTOR_WITH_CURL is not defined. It checks nothing and fails every send.
class NoTransport : public MailTransport {
 public:
  SendOutcome send(const SmtpServer&, const Envelope&, std::string_view, const SendProgress&) override {
    return {Failure::kNotBuilt, "built without an SMTP client", {}};
  }
};

#endif

}  // namespace

// The choice is made at compile time; smtpBuilt tells callers in advance whether a send can
// succeed.
std::unique_ptr<MailTransport> newSmtpTransport() {
#ifdef ZENTOR_WITH_CURL
  return std::make_unique<CurlTransport>();
#else
  return std::make_unique<NoTransport>();
#endif
}

bool smtpBuilt() {
#ifdef ZENTOR_WITH_CURL
  return true;
#else
  return false;
#endif
}

}  // namespace zentor::mail
