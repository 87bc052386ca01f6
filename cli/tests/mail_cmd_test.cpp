// zentorctl mail on the demo installation: the message written with --eml, then sent to a real
// SMTP server (aiosmtpd on 127.0.0.1) with the password of the user's own store, and logged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "exports/mail_settings.h"
#include "os/inifile.h"
#include "support/cli_support.h"
#include "support/company_support.h"
#include "testkit/files.h"
#include "testkit/scratch_dir.h"
#include "testkit/smtp_server.h"

namespace zentor::cli::test {
namespace {

using testkit::ScratchDir;
using testkit::SmtpTestServer;

// Returns the order number of the first invoice (TYP "R") that has no invoice number yet (TYPNR
// 0). Returns empty if there is none; the caller asserts against that.
std::string firstOpenInvoice(const std::string& dataDir) {
  for (const Row& r : dumpRows(dataDir + "AKO.DBF"))
    if (r.at("TYP") == "R" && scaled(r.at("TYPNR"), 1) == 0) return r.at("AUFTRAG");
  return {};
}

TEST(MailCommand, WritesTheMessageThenSendsItAndLogsIt) {
#ifndef ZENTOR_WITH_REPORTS
  GTEST_SKIP() << "built without the report renderer, which makes the document's PDF";
#endif
  detachStandardInput();
  SmtpTestServer server(SmtpTestServer::Options{});
  // If the local SMTP test server could not start, the test is skipped and the server's reason is
  // reported.
  if (!server.running()) GTEST_SKIP() << server.why();
  ScratchDir home, config;
  ASSERT_EQ(installDemo(home.path()).exitCode, 0);
  const std::string data = home.path() + "/FIRMA01/";
  const std::string order = firstOpenInvoice(data);
  ASSERT_FALSE(order.empty());
  {
    // Company 01's mail settings are pointed at the test server: host, port, user and CA file.
    os::INIFILE ini(data + "FDT.INI");
    exports::MailSettings s = exports::readMailSettings(ini);
    s.server.host = "127.0.0.1";
    s.server.port = server.port();
    s.server.user = SmtpTestServer::Options().user;
    s.server.caFile = server.caFile();
    s.senderAddress = "buchhaltung@demo.example";
    s.senderName = "Demo";
    ASSERT_TRUE(exports::writeMailSettings(ini, s));
    // The password as the company data window stores it, in this test's own config folder.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    setenv("ZENTOR_SECRETS", "file", 1);  // not into the keyring of whoever runs the tests
    // setenv makes storeMailPassword, run in this process, put the password into a file under the
    // test's own config folder.
    ASSERT_TRUE(exports::storeMailPassword(data, s, SmtpTestServer::Options().password).ok());
  }
  // The same two variables are passed to every zentorctl run, so each run finds the password in
  // that same store.
  const RunOptions env{{{"XDG_CONFIG_HOME", config.path()}, {"ZENTOR_SECRETS", "file"}}};
  const auto mail = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--home", home.path(), "--company", "1", "mail", order};
    args.insert(args.end(), more.begin(), more.end());
    return runZentorctl(args, env);
  };

  const std::string eml = home.file("rechnung.eml");
  // With --eml the message is only written to the file; the server must not receive anything.
  auto r = mail({"--to", "kunde@example.de", "--format", "none", "--eml", eml});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto lines = splitLines(r.out);
  ASSERT_GE(lines.size(), 3u);
  // The first output line starts with the number assigned at this send, followed by a space.
  const std::string number = lines[0].substr(0, lines[0].find(' '));
  EXPECT_NE(number, "0");  // numbered as the final print numbers
  EXPECT_EQ(lines[1].rfind("attachment: Rechnung_" + number + ".pdf (", 0), 0u) << lines[1];
  EXPECT_EQ(lines.back(), "written: " + eml);
  const testkit::ReceivedMail written = testkit::readMail(eml);
  ASSERT_TRUE(written.error.empty()) << written.error;
  EXPECT_EQ(written.headers.at("to"), "kunde@example.de");
  ASSERT_EQ(written.attachments.size(), 1u);
  EXPECT_TRUE(written.attachments[0].bytes.starts_with("%PDF"));
  EXPECT_TRUE(server.messages().empty());

  r = mail({"--to", "kunde@example.de", "--format", "none"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The real send reuses the number given by the --eml run rather than drawing a new one.
  EXPECT_EQ(splitLines(r.out)[0].substr(0, number.size() + 1), number + " ");  // the same number
  ASSERT_EQ(server.messageFiles().size(), 1u);
  const testkit::ReceivedMail got = testkit::readMail(server.messageFiles()[0]);
  EXPECT_EQ(got.headers.at("subject").rfind("Rechnung " + number + " vom ", 0), 0u) << got.headers.at("subject");

  // mail-log prints one tab-separated line per attempt, with its status and recipient. Only the
  // real send counts, so there is one line.
  r = runZentorctl({"--home", home.path(), "--company", "1", "mail-log", order}, env);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto log = splitLines(r.out);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("\tsent\tkunde@example.de\t"), std::string::npos) << log[0];

  // A wrong password: a German message naming the server, exit 2, logged as failed.
  ASSERT_TRUE(
      exports::storeMailPassword(data, exports::readMailSettings(os::INIFILE(data + "FDT.INI")), "falsch").ok());
  // The stored password is now "falsch". The settings are read back from FDT.INI, so the same
  // server and user get the wrong password.
  r = mail({"--to", "kunde@example.de", "--format", "none"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("Der Mail-Server \"127.0.0.1\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("hat die Anmeldung abgelehnt"), std::string::npos) << r.err;
  r = runZentorctl({"--home", home.path(), "--company", "1", "mail-log", order}, env);
  // The refused attempt adds a second line to the log, marked failed.
  ASSERT_EQ(splitLines(r.out).size(), 2u);
  EXPECT_NE(splitLines(r.out)[1].find("\tfailed\t"), std::string::npos);
}

}  // namespace
}  // namespace zentor::cli::test
