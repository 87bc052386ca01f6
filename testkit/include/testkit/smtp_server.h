// A real SMTP server for the mail tests (POSIX only): Debian's aiosmtpd under /usr/bin/python3
// (the Python that has it), started on a free port of 127.0.0.1 by the constructor and stopped by
// the destructor. What it accepts lands as .eml files in a scratch folder, which readMail() takes
// apart with Python's mail parser.
#pragma once

#if !defined(_WIN32)

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace zentor::testkit {

class SmtpTestServer {
 public:
  enum class Mode { kStartTls, kTls, kPlain, kDrop };
  struct Options {
    Mode mode = Mode::kStartTls;
    std::string user = "buchhaltung@example.de";
    std::string password = "Geheim 4711 ü";
    std::string certName = "127.0.0.1";  // the name the certificate is made out to
    std::vector<std::string> refuse;     // recipients the server refuses
  };
  explicit SmtpTestServer(const Options& options);
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  // Whether the server runs (false, with why(), when Python, aiosmtpd or openssl is missing).
  bool running() const { return port_ != 0; }
  const std::string& why() const { return why_; }
  int port() const { return port_; }
  // The server's certificate, which a client trusts as its own authority.
  std::string caFile() const { return folder_ + "/server.crt"; }
  // The messages received so far, in order, as they arrived (envelope lines first).
  std::vector<std::string> messages() const;
  std::vector<std::string> messageFiles() const;
  // Stops the server now (a second stop does nothing): for "server not running".
  void stop();

 private:
  std::string folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  int port_ = 0;
  std::string why_;
};

// One received message as Python's mail parser reads it: decoded headers by lower-case name,
// "text" the decoded text part, the attachments with their decoded bytes.
struct ReceivedMail {
  std::map<std::string, std::string> headers;
  struct Attachment {
    std::string name, type, bytes;
  };
  std::vector<Attachment> attachments;
  std::string error;  // non-empty: the parser could not be run
};
ReceivedMail readMail(const std::string& emlFile);

// Where the helper scripts are.
std::string smtpScript(const char* name);

}  // namespace zentor::testkit

#endif
