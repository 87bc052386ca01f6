/*
 * Runs a Python SMTP test server (smtp_server.py) as a child process and reads back what it
 * received. The constructor makes a scratch folder, starts the script with the mode, the
 * credentials, the certificate name and the refused values, keeps a pipe to the script's stdin in
 * input_, and expects "PORT n" as its first line of output. On any failure it sets why_ instead of
 * a port. stop closes stdin and terminates and reaps the child, and the destructor then removes
 * the folder. messageFiles and messages return the .eml files the server wrote, and readMail has
 * read_mail.py split one of them into headers and attachments.
 */
#include "testkit/smtp_server.h"

#if !defined(_WIN32)

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zentor::testkit {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// kStartTls, and any value outside the enum, leave the switch and give "starttls".
const char* modeName(SmtpTestServer::Mode m) {
  switch (m) {
    case SmtpTestServer::Mode::kTls:
      return "tls";
    case SmtpTestServer::Mode::kPlain:
      return "plain";
    case SmtpTestServer::Mode::kDrop:
      return "drop";
    case SmtpTestServer::Mode::kStartTls:
      break;
  }
  return "starttls";
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Undoes backslash escapes: "\n" becomes a newline, "\r" a carriage return, and any other escaped
// character stands for itself. A trailing lone backslash is kept.
std::string unescape(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '\\' && i + 1 < v.size()) {
      const char c = v[++i];
      out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c);
    } else {
      out.push_back(v[i]);
    }
  }
  return out;
}

}  // namespace

std::string smtpScript(const char* name) { return std::string(ZENTOR_SMTP_SCRIPTS) + "/" + name; }

SmtpTestServer::SmtpTestServer(const Options& o) {
  char tmpl[] = "/tmp/zentor-smtp-XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so tmpl then holds the path it created.
  if (!mkdtemp(tmpl)) {
    why_ = "no scratch folder";
    return;
  }
  folder_ = tmpl;
  // Checked before forking, so a missing interpreter gives a readable reason rather than exit
  // status 127.
  if (access(kPython, X_OK) != 0) {
    why_ = std::string(kPython) + " is missing (package python3-aiosmtpd)";
    return;
  }
  std::vector<std::string> args = {kPython,       smtpScript("smtp_server.py"),
                                   "--mode",      modeName(o.mode),
                                   "--folder",    folder_,
                                   "--user",      o.user,
                                   "--password",  o.password,
                                   "--cert-name", o.certName};
  for (const std::string& r : o.refuse) {
    args.push_back("--refuse");
    args.push_back(r);
  }
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) {
    why_ = "no pipe";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // Closing the child's copy of the stdin write end lets the script see end of input once stop()
    // closes input_.
    close(in[1]);
    close(out[0]);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(kPython, argv.data());
    // When exec fails the child exits, the parent's read below hits end of file, and why_ reports
    // that the server did not start.
    _exit(127);
  }
  close(in[0]);
  // Without this close the parent would hold a write end itself, and the read would block forever
  // if the child died before writing.
  close(out[1]);
  input_ = in[1];
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  close(out[0]);
  // For example "PORT 2525" gives port 2525; only the first line, up to its newline, is read.
  if (line.rfind("PORT ", 0) == 0) {
    port_ = std::atoi(line.c_str() + 5);
  } else {
    why_ = "the SMTP test server did not start (is python3-aiosmtpd installed?)";
    // stop() reaps the failed child, so no zombie is left.
    stop();
  }
}

void SmtpTestServer::stop() {
  if (input_ >= 0) close(input_);
  input_ = -1;
  if (pid_ > 0) {
    // Blocks until the script exits. Resetting pid_ afterwards makes a second stop, or the
    // destructor's, do nothing.
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

SmtpTestServer::~SmtpTestServer() {
  stop();
  std::error_code ec;
  // folder_ is empty only when mkdtemp failed.
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::vector<std::string> SmtpTestServer::messageFiles() const {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code form gives an empty list for a missing folder instead of throwing.
  for (const auto& e : fs::directory_iterator(folder_, ec))
    if (e.path().extension() == ".eml") files.push_back(e.path().string());
  // Sorted by path, so files come in name order rather than directory order.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> SmtpTestServer::messages() const {
  std::vector<std::string> out;
  for (const std::string& f : messageFiles()) out.push_back(readFile(f));
  return out;
}

ReceivedMail readMail(const std::string& emlFile) {
  ReceivedMail mail;
  const std::string parts = emlFile + ".parts";
  const std::string cmd =
      std::string(kPython) + " '" + smtpScript("read_mail.py") + "' '" + emlFile + "' '" + parts + "'";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) {
    mail.error = "cannot run " + cmd;
    return mail;
  }
  std::string all;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) all.append(buf, n);
  // Even after a failure, whatever lines the script printed are still parsed.
  if (pclose(p) != 0) mail.error = "read_mail.py failed on " + emlFile;
  std::istringstream lines(all);
  std::string line;
  // Each line is "key<TAB>value", and lines without a tab are skipped. For a repeated header key
  // the last value wins.
  while (std::getline(lines, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab);
    // An attachment line carries the name, the type and a file path separated by tabs, and the
    // bytes are read from that path.
    if (key == "attachment") {
      std::istringstream f(line.substr(tab + 1));
      ReceivedMail::Attachment a;
      std::string path;
      std::getline(f, a.name, '\t');
      std::getline(f, a.type, '\t');
      std::getline(f, path);
      a.bytes = readFile(path);
      mail.attachments.push_back(std::move(a));
    } else {
      mail.headers[key] = unescape(line.substr(tab + 1));
    }
  }
  return mail;
}

}  // namespace zentor::testkit

#endif
